"""Seeds for scene_fuzz: every top-level node of the shipped scenes and every child of the
world's area templates as a scene of its own, and every node template (prefab) as the one
node of a scene. Small inputs reach each component kind's configuration at a fraction of
the cost of a whole scene file. Usage: scene_seeds.py CONTENT_DIR OUT_DIR [MAX_BYTES]"""
import json, os, sys

content, out = sys.argv[1], sys.argv[2]
limit = int(sys.argv[3]) if len(sys.argv) > 3 else 8192
os.makedirs(out, exist_ok=True)
count = 0

def shrink_terrains(node):
    """A terrain grid of a few hundred samples a side costs tens of milliseconds an input;
    the same steps over 17 x 17 samples of the same extent reach the same code."""
    for c in node.get("components", []):
        if c.get("type") == "HeightFieldCollider" and isinstance(c.get("columns"), int):
            cols, rows = c["columns"], c.get("rows", c["columns"])
            sp = c.get("spacing", 1)
            sx, sz = (sp, sp) if not isinstance(sp, list) else sp
            if cols > 17 or rows > 17:
                c["spacing"] = [sx * (cols - 1) / 16, sz * (rows - 1) / 16]
                c["columns"] = c["rows"] = 17
    for child in node.get("children", []):
        shrink_terrains(child)


def emit(label, node):
    shrink_terrains(node)
    global count
    text = json.dumps({"nodes": [node]}, separators=(",", ":"), ensure_ascii=False)
    if len(text.encode()) <= limit:
        with open(os.path.join(out, "seed-" + label.replace("/", "_")), "w") as f:
            f.write(text)
        count += 1

for name in sorted(os.listdir(os.path.join(content, "scenes"))):
    path = os.path.join(content, "scenes", name)
    if name.endswith(".json"):
        for i, node in enumerate(json.load(open(path)).get("nodes", [])):
            emit(f"{name[:-5]}-{i}", node)
    elif os.path.isdir(path):
        for area in sorted(os.listdir(path)):
            if area.endswith(".json"):
                tree = json.load(open(os.path.join(path, area)))
                for i, node in enumerate(tree.get("children", [])):
                    emit(f"{name}-{area[:-5]}-{i}", node)
for root, _, files in os.walk(os.path.join(content, "prefabs")):
    for f in sorted(files):
        if f.endswith(".json"):
            rel = os.path.relpath(os.path.join(root, f), content)[:-5]
            emit(rel, json.load(open(os.path.join(content, rel + ".json"))))
print(count, "scene seeds")
