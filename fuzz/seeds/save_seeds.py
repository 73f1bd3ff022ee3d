"""Small seeds for the save fuzz targets: the reference worlds cut to their first few
records (links to the records cut away are mended on loading, so most still load all the
way). A world of two dozen records makes every input pay for reading, dumping, writing and
loading all of them. Usage: save_seeds.py SAVES_DIR OUT_DIR json|sav [SKOLVARAN_SAVE]"""
import json, os, subprocess, sys, tempfile

saves, out, kind = sys.argv[1:4]
tool = sys.argv[4] if len(sys.argv) > 4 else None
os.makedirs(out, exist_ok=True)
for ref in ("reference_list", "reference_array"):
    world = json.load(open(os.path.join(saves, ref + ".json")))
    for keep in (1, 2, 3, 5, 8):
        cut = dict(world, records=world["records"][:keep])
        text = json.dumps(cut, separators=(",", ":"))
        name = f"seed-{ref}-{keep}"
        if kind == "json":
            open(os.path.join(out, name + ".json"), "w").write(text)
        elif tool:
            with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
                f.write(text)
                f.flush()
                subprocess.run([tool, "build", "--unchecked", f.name, os.path.join(out, name + ".sav")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
