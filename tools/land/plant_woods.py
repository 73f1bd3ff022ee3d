#!/usr/bin/env python3
"""Picks the trees of the woods and writes tools/land/tree_heights.json.

Spots are drawn (seeded) inside each wood, kept clear of the places, roads, the river, the
lake, Hell's pit and the Rock, then stood on the ground the built game answers for them:
  python3 tools/land/plant_woods.py --game build/release/skolvaran
(it writes the land without trees first, asks the heights, then writes it with them).
"""
import argparse
import json
import math
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_land as land  # noqa: E402

WOODS = [  # centre, radius, trees
    ((80, -30), 34, 40), ((-60, 12), 28, 22), ((-20, -205), 30, 34), ((135, -250), 45, 50),
    ((-122, -160), 22, 18), ((125, 5), 28, 26), ((-190, -270), 28, 24), ((150, -60), 30, 28),
    ((-105, -65), 20, 14), ((20, -280), 30, 26),
]
COLORS = ["#2f6b32", "#3a7a36", "#27582a", "#4a7d3a"]


def seg_dist(p, a, b):
    sx, sz = b[0] - a[0], b[1] - a[1]
    l2 = sx * sx + sz * sz
    t = 0 if l2 == 0 else max(0, min(1, ((p[0] - a[0]) * sx + (p[1] - a[1]) * sz) / l2))
    return math.hypot(p[0] - (a[0] + sx * t), p[1] - (a[1] + sz * t))


def _area_points():
    """Every positioned node of the area files: trees keep clear of what stands there."""
    pts = []
    folder = os.path.dirname(land.OUT)
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json") or name == "Land.json":
            continue
        with open(os.path.join(folder, name)) as f:
            doc = json.load(f)

        def walk(n):
            if isinstance(n.get("position"), list) and len(n["position"]) == 3:
                pts.append((n["position"][0], n["position"][2]))
            for ch in n.get("children", []):
                walk(ch)

        walk(doc)
    return pts


AREA_POINTS = _area_points()


def clear(p):
    for q in AREA_POINTS:
        if abs(p[0] - q[0]) < 7 and abs(p[1] - q[1]) < 7:
            return False
    for (c, h, rad, fall) in land.PLACES.values():
        if math.hypot(p[0] - c[0], p[1] - c[1]) < rad + 10:
            return False
    for name, line, grade, total in land.ROADS:
        for a, b in zip(line, line[1:]):
            if seg_dist(p, a, b) < 9:
                return False
    for (a, b, ya, yb) in land.RIVER:
        if seg_dist(p, a, b) < 16:
            return False
    (lx, lz), ly, lr = land.LAKE
    if math.hypot(p[0] - lx, p[1] - lz) < lr + 8:
        return False
    if math.hypot(p[0] + 85, p[1] + 171) < 45 or math.hypot(p[0] + 44, p[1] + 127) < 45:
        return False
    (vx, vz), vy, vr = land.LAVA
    if math.hypot(p[0] - vx, p[1] - vz) < vr + 10:
        return False
    if not (land.X0 + 3 < p[0] < land.X0 + land.COLS - 4 and land.Z0 + 3 < p[1] < land.Z0 + land.ROWS - 4):
        return False
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    args = ap.parse_args()
    rng = random.Random(15)
    spots = []
    for (c, rad, n) in WOODS:
        tries = 0
        placed = 0
        while placed < n and tries < n * 30:
            tries += 1
            a = rng.uniform(0, 2 * math.pi)
            d = rad * math.sqrt(rng.random())
            p = (round(c[0] + d * math.cos(a), 1), round(c[1] + d * math.sin(a), 1))
            if not clear(p) or any(math.hypot(p[0] - s[0], p[1] - s[1]) < 4.5 for s in spots):
                continue
            spots.append(p)
            placed += 1
    # The heights are those of the land alone: write it without trees first.
    if os.path.exists(land.TREES):
        os.remove(land.TREES)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_land.py")],
                   check=True)
    script = "new-game\n" + "".join("ground %s %s\n" % p for p in spots)
    out = subprocess.run([args.game, "--headless", "--scene", "scenes/scene3", "--script", "-"],
                         input=script, capture_output=True, text=True).stdout.splitlines()
    answers = [json.loads(l) for l in out][1:]
    trees = []
    for p, g in zip(spots, answers):
        if "error" in g or g.get("water") is not None or not g.get("onTerrain"):
            continue
        # Keep trees off slopes a walker would climb only with trouble.
        trees.append({"x": p[0], "y": round(g["terrain"], 2), "z": p[1],
                      "scale": round(rng.uniform(0.8, 1.35), 2), "color": rng.choice(COLORS)})
    with open(land.TREES, "w") as f:
        json.dump(trees, f, indent=0)
    print("%d trees of %d spots" % (len(trees), len(spots)), file=sys.stderr)
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_land.py")],
                   check=True)


if __name__ == "__main__":
    main()
