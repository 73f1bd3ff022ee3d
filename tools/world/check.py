#!/usr/bin/env python3
"""Looks for records of the wild places standing inside walls, furniture or each other
(footprints on the ground plan, heights overlapping), and for a bed's getting-up spot
(1.5 m to its right) blocked. Prints what it finds; exit code 1 when anything."""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORLD = os.path.normpath(os.path.join(HERE, "..", "..", "content", "scenes", "world"))
SIZES = {5000: (1.0, 0.45, 2.0), 5001: (0.9, 0.25, 1.9), 5002: (0.9, 0.6, 0.55), 5003: (1.0, 0.65, 0.6), 5004: (0.6, 0.9, 0.6)}


def nodes(n, path, out):
    out.append((path, n))
    for c in n.get("children", []):
        nodes(c, path + "/" + c["name"], out)


def rect(cx, cz, sx, sz, yaw):
    a = math.radians(yaw)
    hx, hz = sx / 2, sz / 2
    ex = abs(math.cos(a)) * hx + abs(math.sin(a)) * hz
    ez = abs(math.sin(a)) * hx + abs(math.cos(a)) * hz
    return (cx - ex, cz - ez, cx + ex, cz + ez)


def overlap(a, b, m=0.0):
    return a[0] < b[2] - m and b[0] < a[2] - m and a[1] < b[3] - m and b[1] < a[3] - m


def main(files):
    solids, things, posts = [], [], []
    for f in files:
        root = json.load(open(f if os.path.isabs(f) else os.path.join(WORLD, f + ".json")))
        lst = []
        nodes(root, "World/" + root["name"], lst)
        for path, n in lst:
            pos = n.get("position")
            yaw = n.get("rotation", [0, 0, 0])[1]
            for c in n.get("components", []):
                if c["type"] == "BoxCollider" and pos and not c.get("isTrigger"):
                    sx, sy, sz = c["size"]
                    solids.append((path, rect(pos[0], pos[2], sx, sz, yaw), (pos[1] - sy / 2, pos[1] + sy / 2)))
                if c["type"] == "CapsuleCollider" and pos:
                    posts.append((path, pos[0], pos[2], c.get("radius", 0.5)))
                if c["type"] == "ObjectCreator" and pos:
                    t = c["id"]
                    if t in SIZES:
                        sx, sy, sz = SIZES[t]
                        things.append((path, rect(pos[0], pos[2], sx, sz, yaw), (pos[1], pos[1] + sy), t, yaw, pos))
                    elif t < 100 or 3000 <= t < 4000 or 6000 <= t < 7000:
                        things.append((path, rect(pos[0], pos[2], 0.7, 0.7, 0), (pos[1], pos[1] + 1.8), t, yaw, pos))
    bad = 0
    for i, (p, r, h, t, yaw, pos) in enumerate(things):
        for sp, sr, sh in solids:
            if overlap(r, sr, 0.02) and h[0] < sh[1] - 0.05 and sh[0] < h[1] - 0.05:
                print("inside:", p, "in", sp)
                bad += 1
        for q, r2, h2, *_ in things[i + 1:]:
            if overlap(r, r2, 0.02) and h[0] < h2[1] and h2[0] < h[1]:
                print("overlap:", p, "and", q)
                bad += 1
        if t in (5000, 5001):
            a = math.radians(yaw)
            gx, gz = pos[0] + 1.5 * math.cos(a), pos[2] - 1.5 * math.sin(a)
            spot = (gx - 0.35, gz - 0.35, gx + 0.35, gz + 0.35)
            for sp, sr, sh in solids:
                if overlap(spot, sr) and sh[0] < pos[1] + 1.7 and pos[1] < sh[1] - 0.05:
                    print("bed exit blocked:", p, "by", sp)
                    bad += 1
    # Trees and posts (capsules) standing in a building or on a record.
    for q, x, z, r in posts:
        if "/Woods/" not in q:
            continue
        spot = (x - r, z - r, x + r, z + r)
        for p, rr, *_ in things:
            if overlap(spot, rr):
                print("tree on a record:", q, "and", p)
                bad += 1
        for sp, sr, sh in solids:
            if overlap(spot, sr) and "/Woods/" not in sp:
                print("tree in:", q, "and", sp)
                bad += 1
    print("%d records, %d solids, %d problems" % (len(things), len(solids), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["Monastir", "Hell", "Tower", "Rock", "Wilds"]))
