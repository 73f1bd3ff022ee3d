#!/usr/bin/env python3
"""Writes content/scenes/world/Land.json: the world's terrain, roads, river, lake, lava,
climbing ledges, woods and grass.

The land is authored here as numbers a person can read (places, road waypoints, river
legs) and turned into the scene's shaping steps and nodes, so that the roads keep an even
grade and every water surface lines up with the bed dug for it. Tree heights come from a
file of `ground X Z` answers (tools/land/tree_heights.json) written by a headless run of the
land without trees; run with --trees-from to refresh it.

  python3 tools/land/make_land.py            # writes Land.json
"""
import json
import math
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "content", "scenes", "world", "Land.json")
TREES = os.path.join(ROOT, "tools", "land", "tree_heights.json")

# Grid: x -220..230, z -320..30 at 1 m.
X0, Z0, COLS, ROWS = -220, -320, 451, 351

# The seven places: centre (x, z), height, plateau radius, edge falloff.
PLACES = {
    "Farm": ((0, 0), 0.0, 45, 8),
    "City": ((60, -124), 16.0, 50, 6),
    "Diriz": ((-168, -30), 0.0, 35, 8),
    "Monastir": ((-70, -278), 20.22, 32, 6),
    "Hell": ((-44, -127), -36.059, 30, 3),
    "Tower": ((191, -176), 41.0, 16, 4),
    "Rock": ((-85, -171), 62.0, 12, 1.5),
}


def r(v, n=3):
    return round(float(v), n)


def edge(place, toward):
    """The point of a place's plateau rim facing `toward`, at the plateau's height."""
    (cx, cz), h, rad, _ = PLACES[place]
    dx, dz = toward[0] - cx, toward[1] - cz
    d = math.hypot(dx, dz)
    return (cx + dx / d * rad, cz + dz / d * rad, h)


def graded(points, y0, y1):
    """Waypoints (x, z) from a height y0 to y1 at one even grade over the whole length."""
    lengths = [0.0]
    for a, b in zip(points, points[1:]):
        lengths.append(lengths[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
    total = lengths[-1]
    return [(p[0], p[1], y0 + (y1 - y0) * l / total) for p, l in zip(points, lengths)], total


ROAD_SECTION = [[0, 0], [2.5, 0], [3.2, -0.15]]
ROADS = []  # (name, [(x, z, y)...])


def road(name, a, b, waypoints, centre_a=True, centre_b=True, end_b=None):
    """A road from place a to place b (or to the point end_b) through waypoints (x, z)."""
    start = edge(a, waypoints[0])
    end = end_b if end_b else edge(b, waypoints[-1])
    pts, total = graded([start[:2]] + waypoints + [end[:2]], start[2], end[2])
    line = []
    if centre_a:
        (cx, cz), h, _, _ = PLACES[a]
        line.append((cx, cz, h))
    line += pts
    if b and centre_b and not end_b:
        (cx, cz), h, _, _ = PLACES[b]
        line.append((cx, cz, h))
    grade = math.degrees(math.atan2(abs(end[2] - start[2]), total))
    ROADS.append((name, line, grade, total))
    return line


# ---- roads -------------------------------------------------------------------------------
road("FarmCity", "Farm", "City", [(14, -72), (-6, -100), (0, -124)])
road("CityTower", "City", "Tower", [(128, -100), (160, -106), (184, -124), (206, -146)])
road("CityMonastir", "City", "Monastir", [(30, -196), (0, -228), (-25, -252)])
road("FarmDiriz", "Farm", "Diriz", [(-60, -18), (-110, -26)])
road("FarmHell", "Farm", "Hell", [(-70, -55), (-100, -85), (-106, -118), (-92, -141)])
LANDING = (-85, -192, 50.0)  # the foot of the ledges under the Rock's north face
road("MonastirRock", "Monastir", None,
     [(-62, -240), (-95, -232), (-75, -215), (-100, -203)], centre_b=False, end_b=LANDING)
road("DirizLake", "Diriz", None, [(-172, -62)], centre_b=False, end_b=(-176, -66, 0.0))

# A track down into the east cave's hollow from the heights west of it.
_cave_track, _len = graded([(145, -232), (170, -240), (190, -229)], 14.5, 0.0)
ROADS.append(("EastCaveTrack", _cave_track, math.degrees(math.atan2(14.5, _len)), _len))

# ---- river: legs of water surface (x, z) -> (x, z), surface heights; falls between ----
RIVER = [
    ((-160, -312), (-150, -272), 17.5, 16.5),
    ((-150, -271), (-156, -245), 14.5, 13.8),
    ((-156, -244), (-158, -222), 10.8, 10.2),
    ((-158, -221), (-155, -200), 6.7, 6.1),
    ((-155, -199), (-158, -170), 2.6, 1.6),
    ((-158, -170), (-166, -142), 1.6, 0.5),
    ((-166, -142), (-174, -116), 0.5, -0.5),
]
RIVER_WIDTH = 9.0
LAKE = ((-178, -92), -0.5, 26)
LAVA = ((-16, -166), -37.2, 16)

steps = []
# Rolling hills everywhere.
steps += [
    {"op": "wave", "amplitude": 3.0, "wavelength": [131, 109], "phase": [20, 60]},
    {"op": "wave", "amplitude": 1.6, "wavelength": [57, 61], "phase": [75, 10]},
    {"op": "wave", "amplitude": 0.6, "wavelength": [23, 29], "phase": [0, 45]},
]
# The northern heights: the land rises 18 m from z -170 to z -250.
steps.append({"op": "ribbon", "points": [[-300, -330, 0], [320, -330, 0]],
              "profile": [[0, 18], [80, 18], [160, 0]], "mode": "add"})
# Eastern heights round the Tower and a ridge along the east.
steps.append({"op": "profile", "center": [191, -176, 41], "mode": "max",
              "profile": [[16, 0], [24, -3], [45, -20], [75, -41]]})
steps.append({"op": "ribbon", "points": [[229, -30, 10], [229, -110, 24], [229, -300, 30]], "mode": "max",
              "profile": [[0, 0], [8, -4], [30, -26]]})
# The City's hill.
steps.append({"op": "profile", "center": [60, -124, 16], "mode": "max",
              "profile": [[50, 0], [62, -4], [100, -16]]})
# Hills of the woods: east of the Farm, south-west and between City and Monastir.
for c, h, rad in [((80, -30), 9, 35), ((-60, 10), 6, 30), ((-20, -205), 22, 30), ((130, -250), 30, 45),
                  ((-125, -160), 12, 25)]:
    steps.append({"op": "profile", "center": [c[0], c[1], h], "mode": "max",
                  "profile": [[0, 0], [rad * 0.3, -1], [rad, -h]]})
# The Rock: a crag of sheer faces above Hell, and the massif north of it the path climbs.
steps.append({"op": "profile", "center": [-88, -216, 38], "mode": "max",
              "profile": [[8, 0], [45, -18]]})
steps.append({"op": "profile", "center": [-85, -171, 62], "mode": "max",
              "profile": [[12, 0], [13, -8], [20, -30], [34, -52], [60, -62]]})
# Clearings of the wild places (the bandits' camp, the golem's ring, the two caves, the field east
# of the Farm, a mushroom glade on the northern wood's hill) at the
# height their camps and caves were laid out for, fading into the land round them.
for (cx, cz), h, rad, fall in [((136, -146), 0.0, 16, 22), ((-130, -192), 0.0, 14, 20), ((-150, -120), 0.0, 10, 12),
                               ((198, -226), 0.0, 10, 14), ((62, 12), 0.0, 9, 14),
                               ((-30, -195), 15.858, 4, 4)]:
    steps.append({"op": "flatten", "center": [cx, cz], "radius": rad, "falloff": fall, "height": h})
# The landing at the foot of the ledges.
steps.append({"op": "plane", "min": [-92, -198], "max": [-78, -184], "height": LANDING[2]})
# Roads: a 5 m bed with shoulders fading into the land over 4 m (cuttings and banks).
for name, line, grade, total in ROADS:
    steps.append({"op": "ribbon", "points": [[r(x), r(z), r(y)] for x, z, y in line],
                  "profile": ROAD_SECTION, "falloff": 4})
(lx, lz), ly, lr = LAKE
# The lake's shores always rise above its water (before the river, which cuts its mouth).
steps.append({"op": "profile", "center": [lx, lz, ly], "mode": "max", "falloff": 10,
              "profile": [[0, -20], [lr - 1, -20], [lr + 2, 0.5], [lr + 10, 0.9]]})
# The river bed: 2 m of water, banks 0.6 m over it, fading out over 7 m.
river_line = []
for (a, b, ya, yb) in RIVER:
    river_line.append([a[0], a[1], ya])
    river_line.append([b[0], b[1], yb])
steps.append({"op": "ribbon", "points": river_line,
              "profile": [[0, -2.0], [2.5, -2.0], [4.5, -0.4], [5.5, 0.6]], "falloff": 7})
# The lake: a basin 3.5 m deep under its surface.
steps.append({"op": "profile", "center": [lx, lz, ly], "mode": "min", "falloff": 6,
              "profile": [[0, -3.5], [lr - 10, -3.0], [lr - 4, -1.2], [lr, -0.3], [lr + 3, 0.5]]})
# The plateaus of the places, last, so nothing above changes them.
for name, ((cx, cz), h, rad, fall) in PLACES.items():
    steps.append({"op": "flatten", "center": [cx, cz], "radius": rad, "falloff": fall, "height": h})
# The lava pool beside Hell's floor, dug after the floor so it never reaches it.
(vx, vz), vy, vr = LAVA
steps.append({"op": "profile", "center": [vx, vz, vy], "mode": "min", "falloff": 2,
              "profile": [[0, -1.3], [vr, -1.3]]})


def box(name, pos, size, color, rot=None, layer=None, trigger=False, comps=None, renderer=True, children=None):
    n = {"name": name, "position": [r(v) for v in pos]}
    if rot:
        n["rotation"] = [r(v) for v in rot]
    if layer is not None:
        n["layer"] = layer
    c = [{"type": "BoxCollider", "size": [r(v) for v in size]}]
    if trigger:
        c[0]["isTrigger"] = True
    if renderer:
        c.append({"type": "MeshRenderer", "primitive": "box", "size": [r(v) for v in size], "color": color})
    n["components"] = c + (comps or [])
    if children:
        n["children"] = children
    return n


def water_plane(name, pos, size, rot, stream):
    effect = {"type": "StreamRiverEffectController" if stream else "WaterSurfaceEffectsController",
              "center": [0, 1 if stream else 3, 0],
              "extents": [r(size[0] / 2), 1 if stream else 2.5, r(size[1] / 2)]}
    n = {"name": name, "position": [r(v) for v in pos], "layer": 4}
    if rot:
        n["rotation"] = [r(v, 4) for v in rot]
    n["components"] = [
        effect,
        {"type": "BoxCollider", "isTrigger": True, "size": [r(size[0]), 0.2, r(size[1])], "center": [0, -0.1, 0]},
        {"type": "MeshRenderer", "primitive": "plane", "size": [r(size[0]), 1, r(size[1])],
         "color": "#4a8fdcc0", "castShadows": False},
    ]
    return n


# ---- water nodes ----
water_children = []
for i, (a, b, ya, yb) in enumerate(RIVER):
    dx, dz = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dz)
    yaw = math.degrees(math.atan2(-dz, dx))  # local +x along the flow
    tilt = math.degrees(math.atan2(ya - yb, length))
    mid = ((a[0] + b[0]) / 2, (ya + yb) / 2, (a[1] + b[1]) / 2)
    water_children.append(water_plane("River%d" % (i + 1), mid, (length + 1.0, RIVER_WIDTH), [0, yaw, -tilt], True))
water_children.append(water_plane("Lake", (lx, ly, lz), (2 * lr + 2, 2 * lr + 2), None, False))

water = {"name": "Water",
         "components": [{"type": "WaterCirclesEffectController", "capacity": 64, "lifeTime": 2},
                        {"type": "GrassGenerator"}],
         "children": water_children}

# ---- lava: a killing pool on the water layer, so walkers keep out of it ----
lava_size = vr * 2 * 0.68
lava = {"name": "Lava", "position": [vx, vy, vz], "layer": 4, "components": [
    {"type": "BoxCollider", "isTrigger": True, "size": [r(lava_size), 1.0, r(lava_size)], "center": [0, -0.5, 0]},
    {"type": "KillerTrigger"},
    {"type": "MeshRenderer", "primitive": "plane", "size": [r(lava_size), 1, r(lava_size)], "color": "#ff6010",
     "castShadows": False},
    {"type": "LavaMaterialsEffect", "maxColor": "#ff7020", "minColor": "#801000"},
]}

# ---- the ledges up the Rock's north face: four 3 m steps a jump reaches ----
ledges = []
lx0, lz0 = LANDING[0], -189.0
for k in range(4):
    top = LANDING[2] + 3 * (k + 1)
    depth = 1.5
    z = lz0 + depth * k + depth / 2
    height = top - (LANDING[2] - 2)
    ledges.append(box("Ledge%d" % (k + 1), (lx0, top - height / 2, z), (4, height, depth), "#77736b"))
climb = {"name": "RockLedges", "children": ledges}

# ---- woods ----
trees_node = {"name": "Woods", "children": []}
if os.path.exists(TREES):
    with open(TREES) as f:
        spots = json.load(f)
    for i, s in enumerate(spots):
        x, y, z, scale = s["x"], s["y"], s["z"], s["scale"]
        trunk_h = 4.0 * scale
        trees_node["children"].append({
            "name": "Tree%03d" % (i + 1), "position": [r(x, 2), r(y - 0.2, 2), r(z, 2)],
            "components": [
                {"type": "CapsuleCollider", "radius": r(0.3 * scale), "height": r(trunk_h), "center": [0, r(trunk_h / 2), 0]},
                {"type": "MeshRenderer", "primitive": "cylinder", "size": [r(0.5 * scale), r(trunk_h), r(0.5 * scale)],
                 "color": "#5b4030", "center": [0, r(trunk_h / 2), 0]},
            ],
            "children": [{"name": "Crown", "position": [0, r(trunk_h + 1.0 * scale), 0], "components": [
                {"type": "MeshRenderer", "primitive": "sphere", "size": [r(3.2 * scale)] * 3,
                 "color": s.get("color", "#2f6b32")}]}],
        })

# ---- the roads' surface: packed earth drawn on each straight piece of road bed (the bed is a
# plane along each leg, so the strip lies on it); inside the places their owners pave.
def outside_places(x, z):
    for (c, h, rad, fall) in PLACES.values():
        if math.hypot(x - c[0], z - c[1]) < rad + 2:
            return False
    (lx_, lz_), ly_, lr_ = LAKE
    return math.hypot(x - lx_, z - lz_) > lr_ + 4


road_nodes = []
for name, line, grade, total in ROADS:
    k = 0
    for a, b in zip(line, line[1:]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        pieces = max(1, int(math.ceil(length / 8.0)))
        for i in range(pieces):
            t0, t1 = i / pieces, (i + 1) / pieces
            p0 = [a[j] + (b[j] - a[j]) * t0 for j in range(3)]
            p1 = [a[j] + (b[j] - a[j]) * t1 for j in range(3)]
            mid = [(p0[j] + p1[j]) / 2 for j in range(3)]
            if not (outside_places(p0[0], p0[1]) and outside_places(p1[0], p1[1])):
                continue
            seg = math.hypot(p1[0] - p0[0], p1[1] - p0[1])
            yaw = math.degrees(math.atan2(-(p1[1] - p0[1]), p1[0] - p0[0]))
            rise = math.degrees(math.atan2(p1[2] - p0[2], seg))
            k += 1
            road_nodes.append({"name": "%s%02d" % (name, k), "position": [r(mid[0]), r(mid[2] + 0.04), r(mid[1])],
                               "rotation": [0, r(yaw, 3), r(rise, 3)], "components": [
                                   {"type": "MeshRenderer", "primitive": "plane", "size": [r(seg + 0.4), 1, 5],
                                    "color": "#8a7654", "castShadows": False}]})
roads_node = {"name": "Roads", "children": road_nodes}

# ---- bare ground: where no grass grows. The roads' beds and shoulders, the river's bed and
# banks, the lake's basin and shore, the lava pool and the whole floor of Hell's pit (its halls
# stand on it). Houses keep grass off their floors by their roofs.
bare = [{"line": [[r(x), r(z)] for x, z, y in line], "halfWidth": 3.5} for name, line, grade, total in ROADS]
bare += [{"line": [[a[0], a[1]], [b[0], b[1]]], "halfWidth": 5.0} for (a, b, ya, yb) in RIVER]
bare.append({"circle": [LAKE[0][0], LAKE[0][1], LAKE[2] + 2]})
bare.append({"circle": [LAVA[0][0], LAVA[0][1], LAVA[2] + 1]})
(hx, hz), _, hrad, hfall = PLACES["Hell"]
bare.append({"circle": [hx, hz, hrad + hfall]})

# ---- the edge of the world: unseen walls just outside the height field ----
x1, z1 = X0 + COLS - 1, Z0 + ROWS - 1
wall_h, wall_y = 240.0, 50.0
bounds = {"name": "Bounds", "children": [
    box("West", (X0 - 1.0, wall_y, (Z0 + z1) / 2), (1, wall_h, ROWS + 4), "", renderer=False),
    box("East", (x1 + 1.0, wall_y, (Z0 + z1) / 2), (1, wall_h, ROWS + 4), "", renderer=False),
    box("North", ((X0 + x1) / 2, wall_y, Z0 - 1.0), (COLS + 4, wall_h, 1), "", renderer=False),
    box("South", ((X0 + x1) / 2, wall_y, z1 + 1.0), (COLS + 4, wall_h, 1), "", renderer=False),
]}

land = {
    "name": "Land",
    "children": [
        {"name": "Ground", "position": [X0, 0, Z0], "components": [{
            "type": "HeightFieldCollider", "columns": COLS, "rows": ROWS, "spacing": 1,
            "terrain": {"origin": [X0, Z0], "base": 2, "steps": steps, "bare": bare}}]},
        water, lava, climb, trees_node, roads_node, bounds,
    ],
}

if __name__ == "__main__":
    with open(OUT, "w") as f:
        json.dump(land, f, indent=1)
        f.write("\n")
    for name, line, grade, total in ROADS:
        print("%-14s %5.0f m  grade %4.1f deg" % (name, total, grade), file=sys.stderr)
