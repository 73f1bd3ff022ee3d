// Heights of a regular terrain grid computed from an authored list of shaping steps, so a
// level's ground is a short description in content instead of thousands of numbers.
//
// Content form (the "terrain" field of a HeightFieldCollider):
//   { "origin": [x, z],      where grid sample (0, 0) lies in the steps' frame (default [0, 0])
//     "base": 0,             height every sample starts at
//     "steps": [ ... ],      applied in order; each one reshapes the heights left by the last
//     "bare": [ ... ] }      where the ground carries no grass (roads, water beds, lava, halls)
// Steps ("op"):
//   "wave"    h += amplitude * sin(360 x / wavelength[0] + phase[0]) * sin(360 z / wavelength[1] + phase[1])
//             (wavelengths in metres, phases in degrees): rolling hills.
//   "flatten" blends toward "height": fully within "radius" of "center" [x, z], fading out
//             over "falloff" metres beyond it (smoothstep).
//   "plane"   sets every sample inside the rectangle "min" [x, z] .. "max" [x, z] to
//             "height" + tan("angle") * t, t the distance from the rectangle's edge opposite
//             "rising" ("+x", "-x", "+z" or "-z"); "clamp" [lo, hi] bounds it. Rectangles on
//             sample lines give exact planar faces (ramps, cliffs, plateaus).
//   "profile" a cross-section by distance: around "center" [x, z, y], or along the segment
//             "from" [x, z, y] .. "to" [x, z, y] (its y interpolated along it), "profile" is
//             [[distance, dy], ...] with increasing distances; the target is y + dy. "mode"
//             "set" (default), "min" (only digs), "max" (only raises) or "add" (adds dy);
//             beyond the last distance the effect fades out over "falloff" metres (default 0).
//   "ribbon"  the same cross-section ("profile", "mode", "falloff") swept along a polyline
//             "points" [[x, z, y], ...]: each sample takes the nearest point of the line, its
//             y interpolated along that leg. Roads, river beds and ridges.
// Bare ground ("bare", in the steps' frame): {"circle": [x, z, radius]},
// {"rect": [minX, minZ, maxX, maxZ]} or {"line": [[x, z], ...], "halfWidth": w}; a sample
// inside any of them is bare.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct TerrainGrid {
    int columns = 2;
    int rows = 2;
    float spacingX = 1.0f;
    float spacingZ = 1.0f;
};

// Heights in row order (heights[z * columns + x]). Throws std::invalid_argument naming the
// step and field that is wrong; the result is always finite.
std::vector<float> GenerateTerrainHeights(const TerrainGrid& grid, const nlohmann::json& terrain);

// One flag per sample in the same order, 1 where the ground is bare; empty when the terrain
// names no bare ground (all of it carries grass). Throws std::invalid_argument naming the
// shape that is wrong.
std::vector<std::uint8_t> GenerateTerrainBare(const TerrainGrid& grid, const nlohmann::json& terrain);

}  // namespace engine
