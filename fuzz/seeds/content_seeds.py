"""Small seeds for the catalogue and dialogs fuzz targets, cut from the shipped files.
Whole files are tens of kilobytes and every input would pay for parsing all of them;
the loaders check each entry by itself, so a document of a few entries reaches the same
code. Usage: content_seeds.py catalogue|dialogs CONTENT_DIR OUT_DIR"""
import json, os, sys

kind, content, out = sys.argv[1:4]
os.makedirs(out, exist_ok=True)


def emit(label, doc):
    with open(os.path.join(out, f"seed-{label}.json"), "w") as f:
        f.write(json.dumps(doc, separators=(",", ":"), ensure_ascii=False))


if kind == "catalogue":
    db = json.load(open(os.path.join(content, "GameDataBase.json")))
    # Every field that is not a list of templates, together; then each list by itself,
    # in slices of three (the quest table whole: its conditions name other quests).
    emit("fields", {k: v for k, v in db.items() if not isinstance(v, list) or k in ("_baseVoices", "_comixes")})
    for key, value in db.items():
        if not isinstance(value, list) or not value:
            continue
        if key == "_questes":
            emit(key, {key: value})
            continue
        for i in range(0, len(value), 3):
            emit(f"{key}-{i}", {key: value[i:i + 3]})
elif kind == "dialogs":
    data = json.load(open(os.path.join(content, "DialogsData.json")))
    by_id = {d["id"]: d for d in data["AllDialogs"]}
    def closure(starts):
        seen, todo = [], list(starts)
        while todo:
            i = todo.pop()
            if i in seen or i not in by_id:
                continue
            seen.append(i)
            todo += [a.get("nextDialogID", -1) for a in by_id[i].get("answers", [])]
        return [by_id[i] for i in sorted(seen)]

    # One speaker at a time with every dialog its start dialogs lead to.
    for npc in data["NpcDatas"]:
        emit(f"npc-{npc['NpcID']}", {"AllDialogs": closure(npc.get("StartDialogs", [])), "NpcDatas": [npc]})
    # And the dialogs nobody starts by talking (they start by themselves), with theirs.
    started = {i for n in data["NpcDatas"] for i in n.get("StartDialogs", [])}
    rest = [d["id"] for d in data["AllDialogs"] if d["id"] not in started]
    for i in range(0, len(rest), 4):
        emit(f"rest-{i}", {"AllDialogs": closure(rest[i:i + 4]), "NpcDatas": []})
