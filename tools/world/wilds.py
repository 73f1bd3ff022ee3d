#!/usr/bin/env python3
"""Writes the wild places of the world scene: scenes/world/{Monastir,Hell,Tower,Rock,Wilds,
Music,Areas}.json.

    python3 tools/world/wilds.py           # writes the files
    python3 tools/world/wilds.py --probe   # first asks the built game for the ground's
                                           # heights (`ground X Z`), keeps them in
                                           # tools/world/ground.json, then writes

Template identities: 5000 bed, 5001 straw bed, 5002 chest, 5003 iron chest, 5004 barrel;
4000 mushroom, 4001 meat, 4002 corn, 4003 bread, 4004 apple, 4005 cheese, 4006 fish,
4007 honey; 1000 gold (25), 1001 arrows (10), 1003 gold (5); weapons from 2000.
"""
import json
import math
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import (GROUND, GROUND_CACHE, ROOT, box, chest, footing, group, house, look, marker,  # noqa: E402
                    person, pillar, record, roof, spawn, trigger, walls, write)

# Templates
MONK, ABBOT, DWELLER, WARDEN, HUNTER, MAGE, HERMIT, PRIESTESS = 13, 14, 15, 16, 17, 21, 22, 24
BANDIT, CHIEF, TOWNSMAN = 11, 12, 1
BED, STRAWBED, CHEST, IRONCHEST, BARREL = 5000, 5001, 5002, 5003, 5004
MUSHROOM, MEAT, CORN, BREAD, APPLE, CHEESE, FISH, HONEY = 4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007
GOLD, ARROWS, BOLTS, COINS = 1000, 1001, 1002, 1003
SHORTSWORD, DAGGER, HATCHET, WOODSHIELD, LONGSWORD, MACE, SABRE, WARAXE = 2000, 2001, 2002, 2003, 2005, 2006, 2007, 2008
MORNINGSTAR, BROADSWORD, FALCHION, FLAIL, KNIGHTSWORD, WARHAMMER = 2009, 2010, 2011, 2012, 2013, 2014
IRONSHIELD, KITESHIELD, HUNTINGBOW, LONGBOW = 2018, 2019, 2020, 2021
WOODAXE, BATTLEAXE, HALBERD, GREATSWORD = 2023, 2024, 2025, 2026
LIGHTCROSSBOW = 2035
GHOUL, GOLEM, SKELETON, SKELETONKNIGHT = 6000, 6001, 6002, 6003
TOWERKEY, CHIEFKEY = 7016, 7012

STONE, DARKSTONE, WOOD, PLANK, THATCH, SLATE = "#9a958a", "#4a3f3a", "#7a5a3a", "#8d6e4a", "#b49a5a", "#4f5560"

# ==== Monastir ===============================================================================
MON = (-70.0, 20.22, -278.0)


def monastir():
    cx, y, cz = MON
    nodes = []
    # The outer wall, its gate to the south (towards the road down the heights).
    # The road from the city comes in from the east, the path to the Rock leaves west, the
    # old way down the heights south.
    nodes += walls("Outer", cx - 22, cz - 22, cx + 22, cz + 22, y, 4.0, STONE,
                   doors=[("S", cx + 13, 3.4), ("E", cz + 16, 3.4), ("W", cz + 18, 3.0)], thick=0.6, door_h=3.2)
    nodes.append(box("GateTowerWest", [cx + 9.8, y + 2.8, cz + 22.2], [1.6, 5.6, 1.6], STONE))
    nodes.append(box("GateTowerEast", [cx + 16.2, y + 2.8, cz + 22.2], [1.6, 5.6, 1.6], STONE))
    # The chapel in the north: its nave, the altar, the benches, the bell tower.
    nodes += house("Chapel", cx - 8, cz - 19, cx + 8, cz - 7, y, "#c8c0ae", SLATE, [("S", cx, 2.0)], height=5.5, floor="#8a8478")
    nodes.append(box("Altar", [cx, y + 0.5, cz - 17.2], [2.4, 1.0, 1.0], "#e6ddc8"))
    nodes.append(look("AltarCloth", [cx, y + 1.02, cz - 17.2], "box", [2.5, 0.04, 1.05], "#8a1f2a"))
    for i in range(4):
        for side, sx in (("W", -3.2), ("E", 3.2)):
            nodes.append(box("ChapelBench%s%d" % (side, i + 1), [cx + sx, y + 0.25, cz - 14.5 + 1.6 * i], [3.4, 0.5, 0.5], WOOD))
    nodes.append(box("BellTower", [cx + 6.5, y + 4.5, cz - 20.2], [2.2, 9.0, 2.2], "#c8c0ae"))
    nodes += roof("BellTowerRoof", cx + 6.5, cz - 20.2, y + 9.0, 2.2, 2.2, SLATE)
    nodes.append(look("Bell", [cx + 6.5, y + 9.4, cz - 20.2], "sphere", [0.9, 0.9, 0.9], "#b08a30"))
    nodes.append(marker("monastery", [cx + 2, y, cz + 10]))
    nodes.append(marker("monasteryChapel", [cx, y, cz - 10]))

    people = []
    # The monks' cells: a long house along the west wall, four cells of two opening to the
    # east; north of it, in the corner behind the chapel, the brothers' graves and the crypt.
    x0, x1 = cx - 21.4, cx - 14.4
    z0, z1 = cz - 4, cz + 14
    cell = (z1 - z0) / 4
    doors = [("E", z0 + cell * (i + 0.5) - 1.0, 1.3) for i in range(4)]
    nodes += house("Cells", x0, z0, x1, z1, y, "#b7ae98", THATCH, doors, height=3.0)
    for i in range(1, 4):
        nodes.append(box("CellsWallBetween%d" % i, [(x0 + x1) / 2, y + 1.5, z0 + cell * i], [x1 - x0 - 0.8, 3.0, 0.2], "#b7ae98"))
    monk_food = [[BREAD, BREAD, APPLE], [BREAD], [APPLE, CORN], [BREAD, CHEESE, CORN], [], [BREAD, APPLE], [CORN], [BREAD, BREAD, HONEY]]
    for i in range(8):
        zc = z0 + cell * (i // 2 + 0.5)
        bx = x0 + (1.0 if i % 2 == 0 else 4.0)
        nodes.append(record("Cell%dBed" % (i + 1), STRAWBED, [bx, y, zc + 0.6]))
        nodes.append(chest("Cell%dChest" % (i + 1), CHEST, [bx, y, zc - 1.45], 0, [COINS] if i % 2 == 0 else [BREAD]))
        path = "World/Monastir/Buildings/Cell%d" % (i + 1)
        people.append(person("Monk%d" % (i + 1), MONK, [x1 + 2.2, y, zc - 1.6 + 1.6 * (i % 2)], 90, [path + "Bed", path + "Chest"], monk_food[i], home=5))
    for i, (gx, gz) in enumerate([(-19.5, -19.0), (-16.0, -19.0), (-19.5, -8.0), (-16.0, -12.0), (-12.5, -8.5), (-12.5, -13.0),
                                  (-15.5, -8.0), (-21.0, -15.0)]):
        nodes.append(box("Grave%d" % (i + 1), [cx + gx, y + 0.45, cz + gz], [0.7, 0.9, 0.2], "#8f8a80"))
    nodes += walls("Crypt", cx - 13.6, cz - 21.0, cx - 10.4, cz - 18.0, y, 2.6, "#7a756c", thick=0.4)
    nodes += roof("CryptRoof", cx - 12.0, cz - 19.5, y + 2.6, 3.2, 3.0, "#5f5a52")
    nodes.append(look("CryptDoor", [cx - 12.0, y + 1.0, cz - 17.95], "box", [1.2, 2.0, 0.1], "#2a2420"))
    # The abbot's house in the north-east corner, the priestess's and the refectory below it.
    nodes += house("AbbotHouse", cx + 12, cz - 20.5, cx + 21, cz - 12, y, "#c8c0ae", SLATE, [("W", cz - 14.5, 1.4)], floor="#6e5a44")
    nodes.append(record("AbbotBed", BED, [cx + 13.2, y, cz - 18.5]))
    nodes.append(chest("AbbotChest", CHEST, [cx + 19.5, y, cz - 19.6], 0, [GOLD, GOLD, BREAD, HONEY]))
    nodes.append(box("AbbotDesk", [cx + 17.0, y + 0.4, cz - 15.0], [1.6, 0.8, 0.8], WOOD))
    people.append(person("Abbot", ABBOT, [cx + 9.8, y, cz - 14.5], 270, ["World/Monastir/Buildings/AbbotBed", "World/Monastir/Buildings/AbbotChest"], [BREAD, CHEESE], home=3, level=4))
    nodes += house("PriestessHouse", cx + 12, cz - 10.5, cx + 21, cz - 2.5, y, "#c8c0ae", SLATE, [("W", cz - 6.5, 1.4)], floor="#6e5a44")
    nodes.append(record("PriestessBed", BED, [cx + 13.2, y, cz - 8.6]))
    nodes.append(chest("PriestessChest", CHEST, [cx + 19.5, y, cz - 9.6], 0, [COINS, COINS, HONEY]))
    people.append(person("Priestess", PRIESTESS, [cx + 9.8, y, cz - 6.5], 270, ["World/Monastir/Buildings/PriestessBed", "World/Monastir/Buildings/PriestessChest"], [APPLE, BREAD], home=4, level=3))
    nodes += house("Refectory", cx + 10, cz - 0.5, cx + 21, cz + 8.5, y, "#b7ae98", THATCH, [("W", cz + 4.0, 1.6)], floor="#6e5a44")
    nodes.append(box("RefectoryTable", [cx + 15.5, y + 0.4, cz + 4.0], [6.0, 0.8, 1.2], WOOD))
    nodes.append(chest("RefectoryBarrel1", BARREL, [cx + 19.8, y, cz + 0.8], 0, [CORN, CORN, APPLE]))
    nodes.append(chest("RefectoryBarrel2", BARREL, [cx + 19.8, y, cz + 7.2], 0, [BREAD, BREAD, CHEESE]))
    # The well and the garden: corn rows and, in the shade by the chapel, a mushroom bed.
    nodes.append(pillar("Well", [cx - 2, y, cz + 2], 0.9, 0.9, STONE))
    nodes.append(look("WellRoof", [cx - 2, y + 2.4, cz + 2], "box", [2.2, 0.15, 2.2], THATCH))
    gx, gz = cx - 6, cz + 14
    for i in range(5):
        nodes.append(look("GardenRow%d" % (i + 1), [gx, y + 0.12, gz - 4 + 2 * i], "box", [9.0, 0.24, 0.7], "#5f4a2a", shadows=False))
        nodes.append(look("GardenCrop%d" % (i + 1), [gx, y + 0.55, gz - 4 + 2 * i], "box", [8.6, 0.6, 0.35], "#8aa63a"))
    nodes.append(spawn("GardenCorn", [gx, y, gz], "corn", interval=90, limit=4))
    nodes.append(spawn("CloisterMushrooms", [cx - 9, y, cz - 2], "mashroms", interval=90, limit=3))
    nodes.append(marker("monasteryGarden", [gx, y, gz]))
    return {"name": "Monastir", "children": [group("Buildings", nodes), group("Brothers", people)]}


# ==== Hell ====================================================================================
HELL = (-44.0, -36.059, -127.0)


def hell():
    cx, y, cz = HELL
    nodes, people, beasts = [], [], []
    ROCKWALL, EMBER = "#3a2a26", "#c0441a"
    # The warden's hall, the deepest place, cut into the north of the cavern.
    hx0, hx1, hz0, hz1 = cx - 10, cx + 10, cz - 27, cz - 14
    nodes += house("WardenHall", hx0, hz0, hx1, hz1, y, ROCKWALL, "#2a1e1a", [("S", cx, 2.4)], height=5.0, floor="#3a2620")
    nodes.append(box("Throne", [cx, y + 0.6, hz0 + 1.4], [1.6, 1.2, 1.2], "#5a1a14"))
    for i, sx in enumerate((-6, 6)):
        nodes.append(pillar("HallPillar%d" % (i + 1), [cx + sx, y, cz - 19], 0.45, 5.0, "#2e2220"))
        nodes.append(look("Brazier%d" % (i + 1), [cx + sx * 0.5, y + 1.3, hz1 - 1.2], "sphere", [0.6, 0.5, 0.6], EMBER, shadows=False))
    nodes.append(record("WardenBed", BED, [hx1 - 3.5, y, hz0 + 2.5]))
    nodes.append(chest("WardenChest", IRONCHEST, [hx0 + 2.0, y, hz0 + 1.2], 0, [GOLD, GOLD, GOLD, MEAT, WARHAMMER]))
    people.append(person("Warden", WARDEN, [cx, y, hz1 + 2.5], 180, ["World/Hell/Halls/WardenBed", "World/Hell/Halls/WardenChest"],
                         [FALCHION, IRONSHIELD, MEAT, MEAT], home=3, level=8))
    # The dwellers' barracks: one in the east of the cavern, one in the south; the road comes
    # down into the cavern from the west and keeps its way to the middle free.
    beds = []
    ex0, ex1, ez0, ez1 = cx + 17, cx + 27, cz - 12, cz + 8
    nodes += house("EastBarracks", ex0, ez0, ex1, ez1, y, ROCKWALL, "#2a1e1a", [("W", cz - 2, 1.8)], height=3.4, floor="#3a2620")
    for i in range(5):
        bz = ez0 + 2.2 + 3.9 * i
        nodes.append(record("EastBed%d" % (i + 1), STRAWBED, [ex1 - 3.0, y, bz]))
        beds.append(("EastBed%d" % (i + 1), "EastStores", [ex0 - 2.6, y, bz], 270))
    nodes.append(chest("EastStores", BARREL, [ex0 + 1.0, y, ez1 - 1.0], 0, [MEAT, MEAT, MUSHROOM]))
    sx0, sx1, sz0, sz1 = cx - 10, cx + 10, cz + 14, cz + 24
    nodes += house("SouthBarracks", sx0, sz0, sx1, sz1, y, ROCKWALL, "#2a1e1a", [("N", cx, 1.8)], height=3.4, floor="#3a2620")
    for i in range(5):
        bx = sx0 + 2.0 + 3.8 * i
        nodes.append(record("SouthBed%d" % (i + 1), STRAWBED, [bx, y, sz1 - 1.5]))
        beds.append(("SouthBed%d" % (i + 1), "SouthStores", [bx, y, sz0 - 2.6], 180))
    nodes.append(chest("SouthStores", BARREL, [sx0 + 1.0, y, sz0 + 1.0], 0, [MEAT, MUSHROOM, MUSHROOM]))
    weapons = [[SABRE, MEAT], [WARAXE, MEAT, MUSHROOM], [MACE, WOODSHIELD], [SHORTSWORD, MEAT, MEAT], [BROADSWORD],
               [HATCHET, MEAT], [FLAIL, MUSHROOM], [SABRE, IRONSHIELD, MEAT], [BATTLEAXE], [MORNINGSTAR, MEAT, MEAT]]
    for i, (bed, stores, pos, yaw) in enumerate(beds):
        people.append(person("Dweller%d" % (i + 1), DWELLER, pos, yaw, ["World/Hell/Halls/" + bed, "World/Hell/Halls/" + stores],
                             weapons[i], home=5))
    nodes.append(marker("hellHalls", [cx, y, cz - 4]))
    nodes.append(marker("hellDepths", [cx, y, cz - 20]))
    # The dead that walk: knights before the hall, ghouls in the cavern's dark corners.
    for i, (dx, dz, yaw) in enumerate([(-4, -10, 180), (4, -10, 180)]):
        beasts.append(record("SkeletonKnight%d" % (i + 1), SKELETONKNIGHT, [cx + dx, y, cz + dz], yaw))
    for i, (dx, dz) in enumerate([(-20, 16), (8, 2), (-20, -18)]):
        beasts.append(record("Ghoul%d" % (i + 1), GHOUL, [cx + dx, y, cz + dz], 360 * i / 3))
    beasts.append(spawn("CavernSkeletonsWest", [cx - 16, y, cz + 18], "scelets", limit=2))
    beasts.append(spawn("CavernSkeletonsEast", [cx + 16, y, cz + 18], "scelets", limit=2))
    # Cave rats: what the dwellers hunt for meat without leaving the cavern.
    beasts.append(spawn("RatHoleWest", [cx - 22, y, cz + 14], "boars", interval=120, limit=3, variants=[3012]))
    beasts.append(spawn("RatHoleEast", [cx + 22, y, cz + 14], "boars", interval=120, limit=3, variants=[3012]))
    beasts.append(spawn("CaveMushrooms", [cx + 14, y, cz + 20], "mashroms", interval=120, limit=3))
    return {"name": "Hell", "children": [group("Halls", nodes), group("Dwellers", people), group("Dead", beasts)]}


# ==== Tower ===================================================================================
TOWER = (191.0, 41.0, -176.0)


def tower():
    cx, y, cz = TOWER
    nodes = []
    x0, x1, z0, z1 = cx - 5, cx + 5, cz - 5, cz + 5
    t = 0.4
    # Three storeys of 4 m under a parapet; the door faces south.
    nodes += walls("Tower", x0, z0, x1, z1, y, 12.0, "#6d6a75", doors=[("S", cx - 1.5, 1.6)], thick=t)
    for i, (px, pz) in enumerate([(x0, z0), (x1, z0), (x0, z1), (x1, z1)]):
        nodes.append(box("Buttress%d" % (i + 1), [px, y + 6.5, pz], [1.2, 13.0, 1.2], "#5d5a65"))
    ix0, ix1, iz0, iz1 = x0 + t, x1 - t, z0 + t, z1 - t
    # Storeys of 3.6 m, each flight of 12 steps over 6 m. Walkers go up a ramp under the
    # steps (what is seen are the steps): the navigation mesh takes one even slope of 31
    # degrees where twelve ledges of 0.3 m come out broken at its cell height.
    sw, rise, run, steps = 1.6, 0.3, 0.5, 12
    slope = math.degrees(math.atan2(rise * steps, run * steps))
    ramp_len = math.hypot(rise * steps, run * steps)

    def flight(prefix, x, z_foot, base, north):
        d = -1.0 if north else 1.0
        out = []
        for k in range(1, steps + 1):
            top = rise * k
            out.append(look("%s%02d" % (prefix, k), [x, base + top / 2, z_foot + d * run * (k - 0.5)], "box", [sw, top, run], "#5a5058"))
        zc = z_foot + d * run * steps / 2
        ramp = box(prefix + "Ramp", [x, base + rise * steps / 2 - 0.1 / math.cos(math.radians(slope)), zc], [sw, 0.2, ramp_len], "#5a5058",
                   yaw=180.0 if north else 0.0, pitch=-slope)
        ramp["components"] = ramp["components"][:1]  # the steps are what is seen
        out.append(ramp)
        return out

    # First flight along the east wall, south to north, up to the first floor.
    nodes += flight("StairUp", ix1 - sw / 2, iz1 - 1.2, y, True)
    f1 = y + rise * steps
    # The floors keep half a metre clear of the flight below them (a floor beside a ramp
    # leaves the ramp no headroom at its edge, and the mesh breaks there); the landing at
    # the top of each flight joins the flight to its floor.
    gap = 0.5
    nodes.append(box("FirstFloor", [(ix0 + ix1 - sw - gap) / 2, f1 - 0.1, (iz0 + iz1) / 2], [ix1 - ix0 - sw - gap, 0.2, iz1 - iz0], PLANK))
    top1 = iz1 - 1.2 - run * steps
    nodes.append(box("FirstLanding", [ix1 - (sw + gap) / 2, f1 - 0.1, (iz0 + top1) / 2], [sw + gap, 0.2, top1 - iz0], PLANK))
    # Second flight along the west wall of the first floor, north to south.
    nodes += flight("StairHigh", ix0 + sw / 2, iz0 + 1.2, f1, False)
    f2 = f1 + rise * steps
    nodes.append(box("SecondFloor", [(ix0 + sw + gap + ix1) / 2, f2 - 0.1, (iz0 + iz1) / 2], [ix1 - ix0 - sw - gap, 0.2, iz1 - iz0], PLANK))
    top2 = iz0 + 1.2 + run * steps
    nodes.append(box("SecondLanding", [ix0 + (sw + gap) / 2, f2 - 0.1, (top2 + iz1) / 2], [sw + gap, 0.2, iz1 - top2], PLANK))
    nodes += roof("TowerRoof", cx, cz, y + 12.0, 10.0, 10.0, SLATE)
    # The ground floor: the mage's bed, his table and shelves.
    nodes.append(record("MageBed", BED, [ix0 + 0.7, y, iz0 + 1.2]))
    nodes.append(box("MageTable", [cx - 0.5, y + 0.4, cz - 1.5], [1.8, 0.8, 1.0], WOOD))
    nodes.append(box("MageShelves", [ix0 + 0.3, y + 1.1, cz + 2.3], [0.5, 2.2, 2.4], "#4a3420"))
    nodes.append(chest("MagePantry", BARREL, [ix0 + 0.5, y, iz1 - 0.6], 0, [BREAD, CHEESE, HONEY]))
    # The library on the first floor; the locked chest under the roof.
    nodes.append(box("Lectern", [cx, f1 + 0.6, cz + 1.5], [0.6, 1.2, 0.6], WOOD))
    nodes.append(box("LibraryShelves", [cx + 1.0, f1 + 1.1, iz1 - 0.3], [4.0, 2.2, 0.5], "#4a3420"))
    nodes.append(chest("MageChest", IRONCHEST, [cx + 1.5, f2, iz0 + 0.9], 0, [GOLD, GOLD, GOLD, GOLD, LONGBOW, ARROWS, ARROWS],
                       key="World/Tower/Mage/MageItem4"))
    nodes.append(look("Orb", [cx, f2 + 1.1, cz + 1.0], "sphere", [0.5, 0.5, 0.5], "#6fb4ff"))
    nodes.append(box("OrbStand", [cx, f2 + 0.45, cz + 1.0], [0.4, 0.9, 0.4], "#3a3440"))
    nodes.append(marker("tower", [cx, y, z1 + 3]))
    nodes.append(marker("towerTop", [cx + 1.5, f2, cz - 2]))
    mage = person("Mage", MAGE, [cx + 1.5, y, z1 + 2.0], 180, ["World/Tower/Building/MageBed", "World/Tower/Building/MagePantry", "World/Tower/Building/MageChest"],
                  [BREAD, APPLE, CHEESE, TOWERKEY], home=3, level=7)
    # The mage gathers on his hill when his pantry runs low: herbs in the shade of the
    # tower, a patch of corn on the sunny side (far enough apart that one is always in reach).
    herbs = spawn("TowerHerbs", [cx - 9, y, cz + 8], "mashroms", interval=120, limit=2)
    corn = spawn("TowerCorn", [cx + 9, y, cz - 8], "corn", interval=120, limit=2)
    return {"name": "Tower", "children": [group("Building", nodes), mage, herbs, corn]}


# ==== Rock ====================================================================================
ROCK = (-85.0, 62.0, -171.0)


def rock():
    cx, y, cz = ROCK
    nodes = []
    nodes += house("Hut", cx - 5.5, cz - 4.5, cx - 1.0, cz + 1.0, y, "#6a5038", THATCH, [("E", cz - 1.5, 1.3)], height=2.6)
    nodes.append(record("HermitBed", STRAWBED, [cx - 4.4, y, cz - 2.0]))
    nodes.append(chest("HermitChest", CHEST, [cx - 2.4, y, cz - 3.7], 0, [MUSHROOM, HONEY, COINS]))
    nodes.append(look("Campfire", [cx + 2.5, y + 0.12, cz + 2.5], "cylinder", [1.0, 0.24, 1.0], "#5a3a1a"))
    nodes.append(look("CampfireFlame", [cx + 2.5, y + 0.45, cz + 2.5], "sphere", [0.5, 0.6, 0.5], "#ff8a2a", shadows=False))
    for i, a in enumerate((0, 120, 240)):
        nodes.append(box("SittingStone%d" % (i + 1), [cx + 2.5 + 1.6 * math.sin(math.radians(a)), y + 0.2, cz + 2.5 + 1.6 * math.cos(math.radians(a))], [0.6, 0.4, 0.6], STONE))
    nodes.append(marker("rock", [cx + 4, y, cz - 5]))
    hermit = person("Hermit", HERMIT, [cx + 4, y, cz - 2], 270, ["World/Rock/Hut/HermitBed", "World/Rock/Hut/HermitChest"], [MUSHROOM, APPLE], home=3, level=5)
    moss = spawn("MossGarden", [cx - 3, y, cz + 8], "mashroms", interval=120, limit=2)
    moss2 = spawn("LichenLedge", [cx + 6, y, cz - 6], "mashroms", interval=120, limit=2)
    return {"name": "Rock", "children": [group("Hut", nodes), hermit, moss, moss2]}


# ==== Wilds ===================================================================================

def G(x, z):
    return GROUND(x, z)


def at(x, z):
    return [x, G(x, z), z]


# Where the buildings of the open land stand: clear of the roads and the woods, and agreed
# with the land, which keeps clearings round the camp, the golem's ring and the caves.
SITES = {
    "BanditCamp": (136.0, -146.0),
    "Lodge": (-89.0, -42.0),
    "Hut": (164.0, -251.0),
    "Cabin": (122.0, -32.0),
    "GolemRing": (-130.0, -192.0),
    "WestCave": (-150.0, -120.0),
    "EastCave": (200.0, -226.0),
}


def camp_site():
    return SITES["BanditCamp"]


def bandit_camp():
    cx, cz = camp_site()
    y = G(cx, cz)
    nodes = [look("CampFire", [cx, y + 0.12, cz], "cylinder", [1.2, 0.24, 1.2], "#4a2e16"),
             look("CampFlame", [cx, y + 0.5, cz], "sphere", [0.6, 0.7, 0.6], "#ff7a22", shadows=False)]
    people = []
    # A palisade round the camp, open towards the road in the south.
    for i in range(11):
        a = math.radians(240 + 24 * i)
        px, pz = cx + 14 * math.sin(a), cz - 14 * math.cos(a)
        nodes.append(box("Palisade%02d" % (i + 1), [px, G(px, pz) + 1.2, pz], [0.5, 3.4, 5.4], "#5b4025", yaw=90 - math.degrees(a)))
    # Eight tents in a ring, each over a straw bed, opening towards the fire.
    bandit_items = [[SHORTSWORD, MEAT, MEAT], [HATCHET, MEAT], [SABRE, WOODSHIELD, MEAT, MEAT], [HUNTINGBOW, ARROWS, ARROWS, DAGGER],
                    [MACE, MEAT], [WARAXE, MEAT, MEAT, MEAT], [LIGHTCROSSBOW, BOLTS, SHORTSWORD]]
    for i in range(8):
        a = math.radians(45 * i + 22.5)
        yaw = math.degrees(a)
        bx, bz = cx + 10.0 * math.sin(a), cz + 10.0 * math.cos(a)
        by = G(bx, bz)
        name = "Bed%d" % (i + 1) if i < 7 else "ChiefBed"
        nodes.append(record(name, STRAWBED, [bx, by, bz], yaw))
        n = look("Tent%dCloth" % (i + 1), [bx, by + 2.1, bz], "box", [2.8, 0.12, 3.2], "#7a6a4a" if i % 2 else "#6a3a2a")
        n["rotation"] = [0, round(yaw, 2), 0]
        nodes.append(n)
        for j, (u, v) in enumerate([(-1.3, -1.5), (1.3, -1.5), (-1.3, 1.5), (1.3, 1.5)]):
            # poles at the tent's corners (across u, along v), turned with the tent
            px = bx + u * math.cos(a) + v * math.sin(a)
            pz = bz - u * math.sin(a) + v * math.cos(a)
            nodes.append(look("Tent%dPole%d" % (i + 1, j + 1), [px, G(px, pz) + 1.05, pz], "cylinder", [0.1, 2.1, 0.1], "#4a3420"))
        px, pz = cx + 5.0 * math.sin(a), cz + 5.0 * math.cos(a)
        if i < 7:
            people.append(person("Bandit%d" % (i + 1), BANDIT, [px, G(px, pz), pz], yaw + 180, ["World/Wilds/BanditCamp/Camp/" + name],
                                 bandit_items[i], home=4))
        else:
            people.append(person("BanditChief", CHIEF, [px, G(px, pz), pz], yaw + 180,
                                 ["World/Wilds/BanditCamp/Camp/ChiefBed", "World/Wilds/BanditCamp/Camp/LootChest"],
                                 [BROADSWORD, KITESHIELD, MEAT, MEAT, CHIEFKEY], home=3, level=7))
    lx, lz = cx, cz - 2.6
    nodes.append(chest("LootChest", CHEST, [lx, G(lx, lz), lz], 0, [GOLD, GOLD, GOLD, COINS, LONGSWORD, CHEESE, FISH],
                       key="World/Wilds/BanditCamp/Band/BanditChief/BanditChiefItem5"))
    nodes.append(marker("banditCamp", [cx, G(cx, cz + 17), cz + 17]))
    nodes.append(marker("banditFire", [cx + 1.8, G(cx + 1.8, cz + 1.8), cz + 1.8]))
    return {"name": "BanditCamp", "children": [group("Camp", nodes), group("Band", people)]}


HUNTER_KITS = [[HUNTINGBOW, ARROWS, ARROWS, HATCHET, MEAT], [LONGBOW, ARROWS, SHORTSWORD], [HUNTINGBOW, ARROWS, DAGGER, MEAT, MUSHROOM],
               [HATCHET, MEAT], [HUNTINGBOW, ARROWS, ARROWS, SHORTSWORD, MEAT, MEAT], [WOODAXE, MEAT]]


def lodge(name, area, count, kits, tmpl=HUNTER, extra_chest=(MEAT, MEAT, ARROWS, COINS)):
    """A lodge: one long room with a bed for each of its people, a chest, a rack outside;
    its people stand before the door, each owning a bed and the chest."""
    w = 3.0 * count + 1.0
    cx, cz = SITES[name]
    x0, x1, z0, z1 = cx - w / 2, cx + w / 2, cz - 3.0, cz + 3.0
    doors = [("S", cx, 1.6)]
    y, nodes = footing(name, x0, z0, x1, z1, doors)
    nodes += house(name, x0, z0, x1, z1, y, WOOD, THATCH, doors, height=3.0)
    for i in range(count):
        nodes.append(record("%sBed%d" % (name, i + 1), BED, [x0 + 1.0 + 3.0 * i, y, z0 + 1.6]))
    nodes.append(chest(name + "Chest", CHEST, [x1 - 0.9, y, z1 - 0.8], 0, list(extra_chest)))
    nodes.append(box(name + "Rack", [x1 + 1.6, G(x1 + 1.6, cz) + 0.9, cz], [0.3, 1.8, 2.4], "#5b4025"))
    people = []
    base = "World/Wilds/%s/%s/" % (area, name)
    for i in range(count):
        hx, hz = cx - 1.5 * (count - 1) + 3.0 * i, z1 + 3.0
        people.append(person("%s%d" % ("Hunter" if tmpl == HUNTER else "Woodcutter", i + 1) if area != "TrappersHut" else "Trapper%d" % (i + 1),
                             tmpl, [hx, G(hx, hz), hz], 180, [base + "%sBed%d" % (name, i + 1), base + name + "Chest"], kits[i], home=5))
    return nodes, people, (cx, G(cx, z1 + 5), z1 + 5)


def cave(prefix, facing):
    """A low cave of piled rock: three walls and a roof, its mouth towards `facing` degrees."""
    cx, cz = SITES[prefix]
    a = math.radians(facing)
    fx, fz = math.sin(a), math.cos(a)  # towards the mouth
    rx, rz = fz, -fx
    w, d, h = 9.0, 10.0, 3.6

    def p(u, v):  # u across, v along (towards the mouth), on the ground
        x, z = cx + rx * u + fx * v, cz + rz * u + fz * v
        return x, z

    top = max(G(*p(u, v)) for u in (-w / 2, 0, w / 2) for v in (-d / 2, 0, d / 2))
    low = min(G(*p(u, v)) for u in (-w / 2, 0, w / 2) for v in (-d / 2, 0, d / 2))
    parts = []
    wall_h = top - low + h + 1.0
    for nm, (u, v), size in (("Back", (0, -d / 2), [w + 2, wall_h, 1.4]), ("Left", (-w / 2 - 0.7, 0), [1.4, wall_h, d]),
                             ("Right", (w / 2 + 0.7, 0), [1.4, wall_h, d])):
        x, z = p(u, v)
        parts.append(box(prefix + nm, [x, low - 1.0 + wall_h / 2, z], size, DARKSTONE, yaw=facing))
    x, z = p(0, -0.5)
    # piled rock over the cave, its ridge running from the back to the mouth
    parts += roof(prefix + "Roof", x, z, top + h, d + 1.0, w + 2.8, DARKSTONE, yaw=facing + 90.0, thick=1.0)
    for i, (u, v, s) in enumerate([(-3, -3, 1.2), (2.5, -2, 0.9), (-2, 2.5, 0.7)]):
        x, z = p(u, v)
        parts.append(look(prefix + "Web%d" % (i + 1), [x, top + h - 0.3, z], "box", [s * 1.8, 0.05, s * 1.8], "#d8d8d0", shadows=False))
    ix, iz = p(0, 0)
    mx, mz = p(0, d / 2 + 4)
    return parts, [ix, G(ix, iz), iz], [mx, G(mx, mz), mz]


def field(prefix, cx, cz, rows=5, length=10.0):
    out = []
    for i in range(rows):
        zr = cz - rows + 1 + 2 * i
        out.append(look("%sRow%d" % (prefix, i + 1), [cx, G(cx, zr) + 0.1, zr], "box", [length, 0.2, 0.8], "#5f4a2a", shadows=False))
        out.append(look("%sCrop%d" % (prefix, i + 1), [cx, G(cx, zr) + 0.7, zr], "box", [length - 0.5, 1.0, 0.4], "#c9b44a"))
    return out, [cx, G(cx, cz), cz]


def wilds():
    out = []
    # ---- the bandits' camp beside the road from the city to the tower
    out.append(bandit_camp())

    # ---- the hunters' lodge between the roads west of the farm; the trappers' hut on the
    # eastern heights; the woodcutters by the eastern wood
    nodes, people, mark = lodge("Lodge", "HuntersLodge", 4, HUNTER_KITS[:4])
    nodes.append(marker("huntersLodge", list(mark)))
    out.append({"name": "HuntersLodge", "children": [group("Lodge", nodes), group("Hunters", people)]})
    nodes, people, mark = lodge("Hut", "TrappersHut", 2, HUNTER_KITS[4:])
    nodes.append(marker("trappersHut", list(mark)))
    out.append({"name": "TrappersHut", "children": [group("Hut", nodes), group("Trappers", people)]})
    nodes, people, mark = lodge("Cabin", "Woodcutters", 2, [[WOODAXE, BREAD], [HATCHET, BREAD, APPLE]], tmpl=TOWNSMAN,
                                extra_chest=(BREAD, BREAD, COINS))
    nodes.append(marker("woodcutters", list(mark)))
    out.append({"name": "Woodcutters", "children": [group("Cabin", nodes), group("Folk", people)]})

    # ---- the stone golem's ring below the Rock, round an old iron chest
    gx, gz = SITES["GolemRing"]
    gy = G(gx, gz)
    ring = []
    for i in range(8):
        if i == 2:
            continue  # the fallen stone: the way in
        a = math.radians(45 * i)
        px, pz = gx + 7.5 * math.sin(a), gz + 7.5 * math.cos(a)
        ring.append(box("Stone%d" % (i + 1), [px, G(px, pz) + 1.2, pz], [1.2, 4.0, 0.9], "#7d7a72", yaw=math.degrees(a)))
    ring.append(box("FallenStone", [gx + 10.0, G(gx + 10.0, gz - 1.5) + 0.3, gz - 1.5], [3.0, 0.8, 1.0], "#7d7a72", yaw=20))
    ring.append(chest("GolemHoard", IRONCHEST, [gx, gy, gz - 1.5], 0, [GOLD, GOLD, GOLD, GOLD, GOLD, KNIGHTSWORD, KITESHIELD]))
    ring.append(record("StoneGolem", GOLEM, [gx + 2.5, G(gx + 2.5, gz + 1.5), gz + 1.5], 90))
    ring.append(marker("golemRing", at(gx + 14, gz)))
    out.append(group("GolemRing", ring))

    # ---- what lives in the woods, the hills and the caves
    beasts = [
        # Boars and deer in the woods (the hunters' grounds).
        spawn("BoarsEastWood", at(85, -35), "boars", interval=90, limit=3),
        spawn("DeerEastWood", at(70, -18), "boars", interval=120, limit=3, variants=[3002]),
        spawn("BoarsWestWood", at(-105, -65), "boars", interval=90, limit=3),
        spawn("DeerWestWood", at(-102, -72), "boars", interval=120, limit=3, variants=[3002, 3003]),
        spawn("DeerSouthWood", at(-60, 12), "boars", interval=120, limit=3, variants=[3002, 3003]),
        # Diriz's own hunting ground, south-west of the huts by the lake: its hunter never walks
        # the road east, where the highwaymen wait, and it lies farther from their haunts (the
        # road, the reeds) than the west wood, so they never hunt through the village.
        spawn("DeerDirizWood", at(-212, -60), "boars", interval=120, limit=3, variants=[3002, 3003]),
        # The City's: north of its walls, nearer than the rats of Hell's cavern below.
        spawn("DeerCityWood", at(75, -72), "boars", interval=120, limit=3, variants=[3002, 3003]),
        spawn("BoarsNorthWood", at(-20, -205), "boars", interval=90, limit=3),
        spawn("DeerNorthWood", at(-6, -214), "boars", interval=120, limit=3, variants=[3002, 3006]),
        spawn("BoarsNorthEastWood", at(135, -250), "boars", interval=90, limit=3),
        spawn("DeerNorthEastWood", at(118, -238), "boars", interval=120, limit=3, variants=[3002, 3007]),
        spawn("BoarsRockWood", at(-122, -160), "boars", interval=90, limit=3),
        spawn("BoarsFarEastWood", at(125, 5), "boars", interval=90, limit=3, variants=[3000, 3009]),
        spawn("BoarsEastHillWood", at(150, -60), "boars", interval=90, limit=3),
        # Wolves in the hills; black wolves in the northern heights; a lynx in the far north.
        spawn("WolvesNorthWestHills", at(-190, -270), "boars", interval=150, limit=3, variants=[3001]),
        spawn("WolvesEastRidge", at(200, -95), "boars", interval=150, limit=3, variants=[3001, 3004]),
        spawn("WolvesNorthEastHills", at(205, -262), "boars", interval=150, limit=2, variants=[3001]),
        spawn("BlackWolvesNorth", at(20, -280), "boars", interval=200, limit=2, variants=[3010, 3008]),
        # The dead walk round the pit of Hell.
        spawn("SkeletonsHellRoad", at(-88, -112), "scelets", limit=3),
        spawn("SkeletonsHellEast", at(0, -120), "scelets", limit=3),
        spawn("SkeletonsHellNorth", at(-50, -180), "scelets", limit=3),
        # Mushrooms in the woods, for whoever gathers without a blade.
        spawn("MushroomsEastWood", at(75, -45), "mashroms", interval=60, limit=3),
        spawn("MushroomsWestWood", at(-100, -55), "mashroms", interval=60, limit=3),
        spawn("MushroomsSouthWood", at(-52, 20), "mashroms", interval=60, limit=3),
        spawn("MushroomsNorthWood", at(-27, -200), "mashroms", interval=60, limit=3),
        spawn("MushroomsNorthEastWood", at(128, -262), "mashroms", interval=60, limit=3),
        spawn("MushroomsNorthHeights", at(10, -268), "mashroms", interval=60, limit=3),
    ]
    caves = []
    for name, facing in (("WestCave", 90.0), ("EastCave", 250.0)):
        parts, inside, mouth = cave(name, facing)
        caves.append(group(name, parts + [spawn(name + "Spiders", inside, "giantSpider", limit=3),
                                          marker(name[0].lower() + name[1:], mouth)]))
    out.append(group("Caves", caves))
    # Diriz has a second field behind the village, where its people gather instead of at the
    # one by the reeds' wolves and the road (the highwaymen's, now).
    crops = []
    for name, cx, cz in (("FarmEastField", 62.0, 12.0), ("DirizField", -128.0, -8.0), ("CityField", 25.0, -70.0),
                         ("MonasteryField", -50.0, -240.0), ("DirizNorthField", -200.0, 18.0)):
        rows, centre = field(name, cx, cz)
        crops.append(group(name, rows + [spawn(name + "Corn", centre, "corn", interval=60, limit=4)]))
    out.append(group("Fields", crops))
    out.append(group("Creatures", beasts))
    out += [marker("westWood", at(-105, -65)), marker("northWood", at(-20, -205)), marker("eastWood", at(85, -35))]
    return {"name": "Wilds", "children": out}


# ==== Music ===================================================================================

def music():
    def zone(name, pos, scale, day, night, override=False):
        c = {"type": "MusicZone", "clips": ["music/" + d for d in day], "clipsForNight": ["music/" + n for n in night]}
        if override:
            c["OverrideBattle"] = True
        return {"name": name, "position": pos, "scale": scale, "components": [c]}

    zones = [
        # The first zone is the default: the open land between the places.
        zone("Wilds", [0, -1000, 0], [1, 1, 1], ["wilds_day1"], ["wilds_night1"]),
        zone("Farm", [0, 0, 0], [110, 50, 110], ["valley_day1", "valley_day2"], ["valley_night1"]),
        zone("City", [60, 16, -124], [130, 70, 130], ["city_day1", "town_day1"], ["city_night1", "town_night1"]),
        zone("Diriz", [-168, 0, -30], [100, 40, 100], ["diriz_day1"], ["diriz_night1"]),
        zone("Monastir", [-70, 20.22, -278], [90, 50, 90], ["monastir_day1"], ["monastir_night1"]),
        zone("Hell", [-44, -36.059, -127], [90, 46, 90], ["hell1"], ["hell_night1"], override=True),
        zone("Tower", [191, 41, -176], [50, 50, 50], ["heights_day1"], ["heights_night1"]),
        zone("Rock", [-85, 62, -171], [40, 30, 40], ["heights_day1"], ["heights_night1"]),
    ]
    # The lake south of Diriz sounds like the village.
    zones[3]["children"] = [{"name": "Lake", "position": [-0.1, 0, -0.62], "scale": [0.7, 1, 0.7]}]
    return {"name": "Music", "components": [{"type": "MusicController", "combatTracks": ["music/combat1", "music/combat2"], "deathClips": ["music/death1"]}],
            "children": zones}


# ==== Areas ===================================================================================

def areas():
    # The walled city on its hill (walls x 26..94, z -158..-90): the main gate in the west
    # wall where the road from the farm arrives, the low town of the inn, the market and the
    # smithy in the south, the entrance to the square of the town hall, and the upper town of
    # the town hall, the school and the barracks along the north wall.
    bx, bz = camp_site()
    zones = [
        ("townMainGate", trigger("CityMainGate", [26, 18, -124], [10, 8, 8])),
        ("townLowLevel", trigger("CityLowTown", [60, 22, -114], [68, 24, 48])),
        ("townElitGate", trigger("CityElitGate", [60, 18, -139], [14, 8, 4])),
        ("townElitArea", trigger("CityElitArea", [60, 22, -149], [68, 24, 18])),
        ("cityArea", trigger("CityArea", [60, 24, -124], [76, 40, 76])),
        ("dirizTerritory", trigger("DirizTerritory", [-168, 6, -30], [80, 30, 80])),
        ("farmArea", trigger("FarmArea", [0, 6, 0], [90, 30, 90])),
        ("monastirArea", trigger("MonastirArea", [-70, 30, -278], [64, 30, 64])),
        ("hellArea", trigger("HellArea", [-44, -28, -127], [60, 24, 60])),
        ("towerArea", trigger("TowerArea", [191, 51, -176], [32, 30, 32])),
        ("rockArea", trigger("RockArea", [-85, 68, -171], [24, 16, 24])),
        ("banditCamp", trigger("BanditCampArea", [bx, G(bx, bz) + 4, bz], [30, 16, 30])),
    ]
    data = [{"type": t, "zone": z["name"]} for t, z in zones]
    # Saving is refused in the depths of Hell: the warden's hall and the cavern before it,
    # from the knights at its door to the back wall.
    nosave = {"name": "NoSave", "components": [{"type": "NoSaveAreas"}],
              "children": [trigger("HellDepths", [-44, -33, -143.5], [28, 10, 25])]}
    return {"name": "Areas", "components": [{"type": "WorldAreasData", "datas": data}], "children": [z for _, z in zones] + [nosave]}


# ==== the ground from the game ===================================================================

def probe(points):
    """Asks the built game for the terrain's height at each point (`ground X Z` answers
    {"terrain": h, ...}) and adds the answers to ground.json."""
    exe = os.path.join(ROOT, "build", "skolvaran")
    pts = sorted(points)
    script = "new-game\n" + "".join("ground %.2f %.2f\n" % p for p in pts)
    res = subprocess.run([exe, "--headless", "--scene", "scenes/scene3", "--script", "-"], input=script,
                         capture_output=True, text=True, cwd=ROOT, timeout=900)
    answers = [json.loads(l) for l in res.stdout.splitlines() if l.startswith("{")][1:]
    if len(answers) != len(pts):
        sys.exit("ground: %d answers for %d points" % (len(answers), len(pts)))
    known = dict(GROUND.known)
    for p, a in zip(pts, answers):
        if "terrain" not in a:
            sys.exit("ground %.2f %.2f: %s" % (p[0], p[1], json.dumps(a)))
        known["%.2f,%.2f" % p] = a["terrain"]
    with open(GROUND_CACHE, "w") as f:
        json.dump(known, f, indent=0, sort_keys=True)
        f.write("\n")


def build():
    files = {"Monastir": monastir(), "Hell": hell(), "Tower": tower(), "Rock": rock(), "Wilds": wilds(),
             "Music": music(), "Areas": areas()}
    return files


if __name__ == "__main__":
    if "--probe" in sys.argv:
        # Where a building stands depends on the heights, and what is asked on where it
        # stands: ask until every height used is one the game gave.
        for _ in range(4):
            GROUND.asked.clear()
            build()
            missing = {p for p in GROUND.asked if GROUND.key(*p) not in GROUND.known}
            if not missing:
                break
            probe(missing)
            GROUND.__init__()
    for name, root in build().items():
        print(write(name, root))
