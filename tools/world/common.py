"""Building blocks for the world scene's area files (scenes/world/*.json).

The area files are node trees of plain JSON; writing them by hand means hundreds of walls,
beds and spawn points with positions that must agree with each other and with the ground.
These helpers make the nodes; the area scripts (wilds.py) say what stands where.

Every node an area script makes carries a world position: the area templates are included
under World without a transform of their own, and group nodes here have none either, so a
child's local position is its world position.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WORLD = os.path.join(ROOT, "content", "scenes", "world")
GROUND_CACHE = os.path.join(HERE, "ground.json")


# ---- the ground ---------------------------------------------------------------------------

def _smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


class Ground:
    """Heights of the terrain at (x, z).

    The heights the game itself reports (the `ground X Z` command) are kept in ground.json
    by `wilds.py --probe`; a point not in it is worked out from the flatten steps of Land.json
    (exact while the land is the flat skeleton with its plateaus)."""

    def __init__(self):
        self.known = {}
        if os.path.exists(GROUND_CACHE):
            with open(GROUND_CACHE) as f:
                self.known = {k: v for k, v in json.load(f).items()}
        with open(os.path.join(WORLD, "Land.json")) as f:
            land = json.load(f)
        self.steps = []
        self.base = 0.0

        def walk(n):
            for c in n.get("components", []):
                if c.get("type") == "HeightFieldCollider" and "terrain" in c:
                    self.base = c["terrain"].get("base", 0.0)
                    self.steps = c["terrain"].get("steps", [])
            for ch in n.get("children", []):
                walk(ch)

        walk(land)
        self.asked = set()

    @staticmethod
    def key(x, z):
        return "%.2f,%.2f" % (x, z)

    def skeleton(self, x, z):
        h = self.base
        for s in self.steps:
            if s.get("op") != "flatten":
                continue
            d = math.hypot(x - s["center"][0], z - s["center"][1])
            r, fo = s["radius"], s.get("falloff", 0.0)
            w = 1.0 if d <= r else (0.0 if fo <= 0 else 1.0 - _smoothstep((d - r) / fo))
            h += (s["height"] - h) * w
        return h

    def __call__(self, x, z):
        k = self.key(x, z)
        self.asked.add((round(x, 2), round(z, 2)))
        if k in self.known and self.known[k] is not None:
            return self.known[k]
        return self.skeleton(x, z)


GROUND = Ground()


def r3(v):
    return [round(float(a), 3) for a in v]


# ---- nodes ----------------------------------------------------------------------------------

def group(name, children):
    return {"name": name, "children": children}


def box(name, pos, size, color, collider=True, yaw=None, shadows=True, layer=None, pitch=None):
    """A solid block (wall, floor, table) standing at pos (its centre)."""
    comps = []
    if collider:
        comps.append({"type": "BoxCollider", "size": r3(size)})
    mr = {"type": "MeshRenderer", "primitive": "box", "size": r3(size), "color": color}
    if not shadows:
        mr["castShadows"] = False
    comps.append(mr)
    n = {"name": name, "position": r3(pos), "components": comps}
    if yaw or pitch:
        n["rotation"] = [round(pitch or 0, 2), round(yaw or 0, 2), 0]
    if layer is not None:
        n["layer"] = layer
    return n


# Roofs are pitched steeper than anything walks up (the navigation mesh takes slopes up to
# 45 degrees): a flat roof would be walkable ground nobody can reach, and spawn points
# would put their animals up there.
ROOF_PITCH = 50.0


def roof(prefix, cx, cz, eaves, length, depth, color, yaw=0.0, overhang=0.3, thick=0.3):
    """A gabled roof over a `length` x `depth` footprint (the ridge along the length, turned
    by yaw), its eaves at height `eaves`."""
    hd = depth / 2 + overhang
    t = math.radians(ROOF_PITCH)
    rise = hd * math.tan(t)
    slab = hd / math.cos(t)
    a = math.radians(yaw)
    out = []
    for side, s in (("A", 1.0), ("B", -1.0)):
        # across the ridge: local +z turned by yaw is (sin a, cos a)
        off = s * hd / 2
        x, z = cx + off * math.sin(a), cz + off * math.cos(a)
        out.append(box(prefix + side, [x, eaves + rise / 2 + thick / 2, z], [length + 2 * overhang, thick, slab], color,
                       yaw=yaw, pitch=s * ROOF_PITCH))
    return out


def look(name, pos, primitive, size, color, shadows=True):
    """Something seen but not walked into (a crop row, a flame, a banner)."""
    mr = {"type": "MeshRenderer", "primitive": primitive, "size": r3(size), "color": color}
    if not shadows:
        mr["castShadows"] = False
    return {"name": name, "position": r3(pos), "components": [mr]}


def pillar(name, pos, radius, height, color):
    """A round post or column standing on pos (its foot)."""
    x, y, z = pos
    return {"name": name, "position": r3([x, y + height / 2, z]),
            "components": [{"type": "CapsuleCollider", "radius": round(radius, 3), "height": round(max(height, 2 * radius + 0.01), 3)},
                           {"type": "MeshRenderer", "primitive": "cylinder", "size": r3([2 * radius, height, 2 * radius]), "color": color}]}


def marker(name, pos):
    return {"name": name, "position": r3(pos), "components": [{"type": "SceneMarker"}]}


def record(name, template, pos=None, yaw=None, children=None, **extra):
    comp = {"type": "ObjectCreator", "id": template}
    comp.update(extra)
    n = {"name": name}
    if pos is not None:
        n["position"] = r3(pos)
    if yaw:
        n["rotation"] = [0, round(yaw, 2), 0]
    n["components"] = [comp]
    if children:
        n["children"] = children
    return n


def carried(name, template):
    """An item in the inventory of the record whose node is the parent."""
    return {"name": name, "components": [{"type": "ObjectCreator", "id": template}]}


def person(name, template, pos, yaw, owns, items=(), home=4.0, level=-1, roles=None):
    """A humanoid with its carried items and its knowledge: what it owns (bed first),
    how far it strolls round home and, for the strong ones, a level of its own."""
    kids = [carried("%s%s%d" % (name, "Item", i + 1), t) for i, t in enumerate(items)]
    life = {"type": "AdderAIOwnObjs", "_objCreators": list(owns), "RandomHomePosition": home}
    if level > 0:
        life["AlternativeLevel"] = level
    comps = [life]
    if roles:
        comps.insert(0, {"type": "AdderAITemplate", "_templates": list(roles)})
    kids.append({"name": name + "Life", "components": comps})
    return record(name, template, pos, yaw, kids)


def chest(name, template, pos, yaw, contents, key=None, consume=False):
    kids = [carried("%sLoot%d" % (name, i + 1), t) for i, t in enumerate(contents)]
    extra = {}
    if key:
        extra["linkToOtherObject"] = key
        extra["consumeKey"] = consume
    return record(name, template, pos, yaw, kids, **extra)


def spawn(name, pos, kind, interval=None, limit=None, variants=None):
    c = {"type": "ObjectsReplenisher", "kind": kind}
    if variants:
        c["prefubVariants"] = list(variants)
    if interval is not None:
        c["interval"] = interval
    if limit is not None:
        c["maxCountLimit"] = limit
    return {"name": name, "position": r3(pos), "components": [c]}


def trigger(name, pos, scale, yaw=None):
    n = {"name": name, "position": r3(pos), "scale": r3(scale), "components": [{"type": "WorldTrigger"}]}
    if yaw:
        n["rotation"] = [0, round(yaw, 2), 0]
    return n


# ---- buildings --------------------------------------------------------------------------------

def walls(prefix, x0, z0, x1, z1, y, height, color, doors=(), thick=0.4, door_h=2.4):
    """The four walls of an axis-aligned room standing on the floor at height y, from
    (x0, z0) to (x1, z1) (outer faces). doors: (side, centre along the side, width) with
    side one of 'N' (z0), 'S' (z1), 'W' (x0), 'E' (x1); above each opening a lintel."""
    out = []
    sides = {
        "N": ("x", x0, x1, z0 + thick / 2),
        "S": ("x", x0, x1, z1 - thick / 2),
        "W": ("z", z0 + thick, z1 - thick, x0 + thick / 2),
        "E": ("z", z0 + thick, z1 - thick, x1 - thick / 2),
    }
    for side, (axis, a0, a1, fixed) in sides.items():
        gaps = sorted([(c - w / 2, c + w / 2) for s, c, w in doors if s == side])
        cuts = []
        start = a0
        for g0, g1 in gaps:
            if g0 > start + 0.05:
                cuts.append((start, g0, 0.0, height))
            if height > door_h + 0.05:
                cuts.append((g0, g1, door_h, height))
            start = g1
        if a1 > start + 0.05:
            cuts.append((start, a1, 0.0, height))
        for i, (c0, c1, h0, h1) in enumerate(cuts):
            mid, length, hh = (c0 + c1) / 2, c1 - c0, h1 - h0
            cy = y + h0 + hh / 2
            if axis == "x":
                out.append(box("%sWall%s%d" % (prefix, side, i + 1), [mid, cy, fixed], [length, hh, thick], color))
            else:
                out.append(box("%sWall%s%d" % (prefix, side, i + 1), [fixed, cy, mid], [thick, hh, length], color))
    return out


def house(prefix, x0, z0, x1, z1, y, color, roof_color, doors, height=3.2, floor=None):
    """A one-room house: walls with their doors, a flat roof a little wider than the walls
    and, when given, a floor colour (a thin slab, so the floor inside reads as a floor)."""
    parts = walls(prefix, x0, z0, x1, z1, y, height, color, doors)
    w, d = x1 - x0, z1 - z0
    if w >= d:
        parts += roof(prefix + "Roof", (x0 + x1) / 2, (z0 + z1) / 2, y + height, w, d, roof_color)
    else:
        parts += roof(prefix + "Roof", (x0 + x1) / 2, (z0 + z1) / 2, y + height, d, w, roof_color, yaw=90.0)
    if floor:
        parts.append(look(prefix + "Floor", [(x0 + x1) / 2, y + 0.01, (z0 + z1) / 2], "plane",
                          [x1 - x0 - 0.8, 0, z1 - z0 - 0.8], floor, shadows=False))
    return parts


def tree(name, x, z, height=6.0, crown=3.2, kind="broad"):
    y = GROUND(x, z)
    trunk_h = height * 0.55
    parts = [{"name": "Trunk", "position": r3([0, trunk_h / 2, 0]),
              "components": [{"type": "CapsuleCollider", "radius": 0.25, "height": round(trunk_h, 3)},
                             {"type": "MeshRenderer", "primitive": "cylinder", "size": [0.45, round(trunk_h, 3), 0.45], "color": "#5b4025"}]}]
    if kind == "pine":
        for i, (s, h) in enumerate([(1.0, 0.45), (0.72, 0.65), (0.45, 0.85)]):
            parts.append(look("Crown%d" % (i + 1), [0, height * h, 0], "sphere", [crown * s, crown * 0.55 * s + 0.4, crown * s], "#2f5a33"))
    else:
        parts.append(look("Crown", [0, height * 0.78, 0], "sphere", [crown, crown * 0.85, crown], "#3f7a34"))
    return {"name": name, "position": r3([x, y, z]), "children": parts}


def write(name, root):
    path = os.path.join(WORLD, name + ".json")
    with open(path, "w") as f:
        json.dump(root, f, indent=1)
        f.write("\n")
    return path


def footing(prefix, x0, z0, x1, z1, doors=(), color="#6f6a60"):
    """The floor height for a building on uneven ground and what it stands on.

    The floor is laid at the highest ground under the footprint, so the ground never shows
    through it; where the ground falls away a stone footing fills the gap down into it, and
    steps lead from each door down to the ground outside (walkers climb at most 0.45 m)."""
    pts = [(x, z) for x in (x0, (x0 + x1) / 2, x1) for z in (z0, (z0 + z1) / 2, z1)]
    hs = [GROUND(x, z) for x, z in pts]
    floor = max(hs) + 0.02
    parts = []
    if floor - min(hs) > 0.08:
        depth = floor - min(hs) + 0.6
        parts.append(box(prefix + "Footing", [(x0 + x1) / 2, floor - depth / 2, (z0 + z1) / 2], [x1 - x0 + 0.4, depth, z1 - z0 + 0.4], color))
    for d, (side, c, w) in enumerate(doors):
        out = {"N": (0, -1), "S": (0, 1), "W": (-1, 0), "E": (1, 0)}[side]
        ex = {"N": (c, z0 - 0.2), "S": (c, z1 + 0.2), "W": (x0 - 0.2, c), "E": (x1 + 0.2, c)}[side]
        k = 0
        top = floor
        while True:
            k += 1
            sx, sz = ex[0] + out[0] * (0.5 * k - 0.25), ex[1] + out[1] * (0.5 * k - 0.25)
            g = GROUND(sx, sz)
            top -= 0.25
            if top <= g + 0.05 or k > 24:
                break
            h = top - (g - 0.5)
            size = [w + 0.4, h, 0.5] if out[0] == 0 else [0.5, h, w + 0.4]
            parts.append(box("%sDoor%dStep%02d" % (prefix, d + 1, k), [sx, top - h / 2, sz], size, color))
    return floor, parts
