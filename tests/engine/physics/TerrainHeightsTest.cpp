// Terrain heights from authored shaping steps, alone and through a height-field collider.
#include "engine/physics/TerrainHeights.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/physics/Physics.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

using namespace engine;
using Json = nlohmann::json;

namespace {

// An 11 x 11 grid of 1 m cells whose sample (0, 0) lies at (-5, -5) of the steps' frame.
constexpr TerrainGrid kGrid{11, 11, 1.0f, 1.0f};
// Samples are stored row by row: z picks the row, x the column, and adding 5 undoes the origin of
// -5. At(h, 2, -3) reads index 2 * 11 + 7 = 29. Both coordinates must stay within -5 to 5, since
// the index is not checked.
float At(const std::vector<float>& h, int x, int z) {  // x, z in the steps' frame
    return h[static_cast<std::size_t>(z + 5) * 11 + static_cast<std::size_t>(x + 5)];
}
// Splices the steps, given as the text of a JSON array, into a terrain object with a base of 1. A
// sample that no step touches therefore reads 1, which is how the tables below tell untouched
// ground from ground set to 0.
std::vector<float> Generate(const char* steps) {
    return GenerateTerrainHeights(kGrid, Json::parse(std::string(R"({"origin": [-5, -5], "base": 1, "steps": )") +
                                                      steps + "}"));
}

}  // namespace

// Each case generates a fresh grid from its own steps and checks a few samples picked at centres,
// edges, fades and just outside a shape. Where a case has several steps, they run in array order
// on the same heights.
TEST(TerrainHeights, StepsShapeTheGridInOrder) {
    // Integer coordinates land exactly on grid samples, so the expected heights involve no
    // interpolation between neighbours.
    struct Sample {
        int x, z;
        float height;
    };
    struct Case {
        const char* name;
        const char* steps;
        std::vector<Sample> samples;
    };
    // Height gained per metre on a 30 degree slope. The plane that starts at x = -2 has climbed 2
    // * tan30 at x = 0 and 4 * tan30 at x = 2.
    const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
    // Worked values: the wave at (2, 0) is a quarter of its 8 m length along x, so 1 + 2 * sin 90
    // * sin 90 = 3; at z = 4 the second factor turns to -1, giving -1. Flatten at distance 3 is
    // halfway through its falloff, midway between 5 and 1. The -z plane climbs from z = 3 and
    // would reach 6 at z = -3, but the clamp holds it at 4. Profile pairs are distance and offset
    // from the centre's height, the third number: 2 - 3 = -1 at the centre, and 1.5 at distance 4,
    // halfway from 2 back to 1.
    const Case cases[] = {
        {"no steps: the base", "[]", {{0, 0, 1}, {-5, 5, 1}}},
        {"wave", R"([{"op": "wave", "amplitude": 2, "wavelength": [8, 8], "phase": [0, 90]}])",
         {{0, 0, 1}, {2, 0, 3}, {-2, 0, -1}, {2, 4, -1}}},
        {"flatten: full inside the radius, fading over the falloff, untouched beyond",
         R"([{"op": "flatten", "center": [0, 0], "radius": 2, "falloff": 2, "height": 5}])",
         {{0, 0, 5}, {2, 0, 5}, {3, 0, 3}, {4, 0, 1}, {5, 5, 1}}},
        {"plane rising toward +x from its edge, samples on the edges included",
         R"([{"op": "plane", "min": [-2, -1], "max": [2, 1], "height": 0, "angle": 30, "rising": "+x"}])",
         {{-2, 0, 0}, {0, 1, 2 * tan30}, {2, -1, 4 * tan30}, {3, 0, 1}, {0, 2, 1}}},
        {"plane rising toward -z, clamped",
         R"([{"op": "plane", "min": [-1, -3], "max": [1, 3], "height": 0, "angle": 45, "rising": "-z", "clamp": [0, 4]}])",
         {{0, 3, 0}, {0, 0, 3}, {0, -3, 4}}},
        {"profile around a point: set inside, fading out over the falloff",
         R"([{"op": "profile", "center": [0, 0, 2], "profile": [[0, -3], [2, -3], [3, 0]], "falloff": 2}])",
         {{0, 0, -1}, {2, 0, -1}, {0, 3, 2}, {4, 0, 1.5f}, {5, 0, 1}}},
        {"profile along a segment follows the segment's height",
         R"([{"op": "profile", "from": [-4, 0, 0], "to": [4, 0, 8], "profile": [[0, -1], [1, -1]]}])",
         {{-4, 0, -1}, {0, 0, 3}, {4, 0, 7}, {0, 1, 3}, {0, 2, 1}, {5, 0, 7}, {5, 1, 1}}},
        {"min only digs, max only raises, add adds",
         R"([{"op": "profile", "center": [-3, 0, 0], "profile": [[0, 5], [1, 5]], "mode": "min"},
             {"op": "profile", "center": [3, 0, 0], "profile": [[0, 0], [1, 0]], "mode": "max"},
             {"op": "profile", "center": [0, 3, 0], "profile": [[0, 2], [1, 2]], "mode": "add"},
             {"op": "profile", "center": [0, -3, 0], "profile": [[0, -4], [1, -4]], "mode": "min"}])",
         {{-3, 0, 1}, {3, 0, 1}, {0, 3, 3}, {0, -3, -4}}},
        {"ribbon: a bent road keeps each leg's grade and takes the nearest leg's section",
         R"([{"op": "ribbon", "points": [[-4, -4, 0], [0, -4, 4], [0, 4, 0]], "profile": [[0, 0], [1, 0]]}])",
         {{-4, -4, 0}, {-2, -4, 2}, {0, -4, 4}, {0, 0, 2}, {1, -2, 3}, {0, 4, 0}, {-2, -3, 2}, {-3, 0, 1},
          {4, 4, 1}}},
        {"ribbon digging a bed only where the ground is higher",
         R"([{"op": "ribbon", "points": [[-5, 0, 2], [5, 0, -2]], "profile": [[0, -1], [1, -1], [2, 0]], "mode": "min"}])",
         {{-5, 0, 1}, {5, 0, -3}, {0, 0, -1}, {5, 2, -2}, {-5, 2, 1}, {0, 3, 1}}},
        {"a later step works on what the earlier left",
         R"([{"op": "flatten", "center": [0, 0], "radius": 10, "height": 4},
             {"op": "profile", "center": [0, 0, 0], "profile": [[0, 1], [9, 1]], "mode": "add"}])",
         {{0, 0, 5}, {5, 5, 5}}},
    };
    // For the ribbons, (1, -2) lies a quarter of the way down the second leg, which falls from 4
    // to 0 over 8 m, so it reads 3. The dug bed is 2 - 1 = 1 at x = -5, level with the base, and
    // -2 - 1 = -3 at x = 5. Past the end of a segment the nearest end point counts: (5, 0) is 1 m
    // from it and reads 8 - 1 = 7, while (5, 1) is about 1.41 m away and keeps the base.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = Generate(c.steps);
        // 11 * 11 samples. A wrong size ends the test here, before At could index past the end.
        ASSERT_EQ(h.size(), 121u);
        for (const Sample& s : c.samples) EXPECT_NEAR(At(h, s.x, s.z), s.height, 1e-4f) << s.x << ", " << s.z;
    }
}

// Each terrain holds one mistake, and the refusal must be a std::invalid_argument whose text
// points at it. Unknown keys such as "sea", "slope" and "width" are refused too, so a misspelt
// field can't be silently ignored.
TEST(TerrainHeights, BadStepsAreRefusedNamingTheStepAndField) {
    struct Case {
        const char* terrain;
        // A piece of text that must occur somewhere in the exception's message; the rest of the
        // wording is free to change.
        const char* mentions;
    };
    // The last case has valid fields throughout: 1e38 fits a float, whose largest value is about
    // 3.4e38, but four such waves stacked on one another go beyond it. That refusal has to come
    // from the resulting heights rather than from checking a single field.
    const Case cases[] = {
        {R"([])", "must be an object"},
        {R"({"steps": {}})", "\"steps\""},
        {R"({"sea": 1})", "\"sea\""},
        {R"({"steps": [{"op": "lift"}]})", "step 0"},
        {R"({"steps": [7]})", "step 0"},
        {R"({"steps": [{"op": "wave", "amplitude": 1, "wavelength": [0, 5]}]})", "wavelength"},
        {R"({"steps": [{"op": "wave", "amplitude": "big", "wavelength": [5, 5]}]})", "amplitude"},
        {R"({"steps": [{"op": "flatten", "center": [0, 0], "radius": -1, "height": 0}]})", "radius"},
        {R"({"steps": [{"op": "flatten", "center": [0], "radius": 1, "height": 0}]})", "center"},
        {R"({"steps": [{"op": "plane", "min": [1, 0], "max": [0, 1], "height": 0}]})", "min"},
        {R"({"steps": [{"op": "plane", "min": [0, 0], "max": [1, 1], "height": 0, "angle": 90}]})", "angle"},
        {R"({"steps": [{"op": "plane", "min": [0, 0], "max": [1, 1], "height": 0, "rising": "up"}]})", "rising"},
        {R"({"steps": [{"op": "plane", "min": [0, 0], "max": [1, 1], "height": 0, "slope": 3}]})", "slope"},
        {R"({"steps": [{"op": "profile", "center": [0, 0, 0], "profile": []}]})", "profile"},
        {R"({"steps": [{"op": "profile", "center": [0, 0, 0], "profile": [[2, 0], [1, 0]]}]})", "increase"},
        {R"({"steps": [{"op": "profile", "center": [0, 0, 0], "from": [0, 0, 0], "to": [1, 1, 1],
                        "profile": [[0, 0]]}]})", "either"},
        {R"({"steps": [{"op": "profile", "center": [0, 0, 0], "profile": [[0, 0]], "mode": "lift"}]})", "mode"},
        {R"({"steps": [{"op": "ribbon", "points": [[0, 0, 0]], "profile": [[0, 0]]}]})", "points"},
        {R"({"steps": [{"op": "ribbon", "points": [[0, 0, 0], [1, 1]], "profile": [[0, 0]]}]})", "points"},
        {R"({"steps": [{"op": "ribbon", "points": [[0, 0, 0], [1, 1, 1]], "profile": [[1, 0], [1, 0]]}]})",
         "increase"},
        {R"({"steps": [{"op": "ribbon", "points": [[0, 0, 0], [1, 1, 1]], "profile": [[0, 0]], "width": 3}]})",
         "width"},
        {R"({"steps": [{"op": "wave", "amplitude": 1e38, "wavelength": [5, 5]},
                       {"op": "wave", "amplitude": 1e38, "wavelength": [5, 5]},
                       {"op": "wave", "amplitude": 1e38, "wavelength": [5, 5]},
                       {"op": "wave", "amplitude": 1e38, "wavelength": [5, 5]}]})", "finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terrain);
        // Caught by hand because the message is checked as well as the type. An exception of
        // another type, including a parse error from a mistyped case, isn't caught here and fails
        // the test.
        try {
            GenerateTerrainHeights(kGrid, Json::parse(c.terrain));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// Takes the steps through a collider built from scene JSON, then checks the surface both by direct
// sampling and by a ray.
TEST(TerrainHeights, HeightFieldColliderIsShapedByItsTerrain) {
    Scene scene("terrain");
    SceneManager::SetActiveScene(&scene);
    // A 20 x 20 m field whose node sits at (-10, 0, -10), so the steps' frame is the world's.
    Node* ground = scene.Instantiate(Json::parse(R"({
        "name": "Ground", "position": [-10, 0, -10],
        "components": [{"type": "HeightFieldCollider", "columns": 21, "rows": 21, "spacing": 1,
                        "terrain": {"origin": [-10, -10], "steps": [
                            {"op": "plane", "min": [2, -3], "max": [5, 3], "height": 0, "angle": 56, "rising": "+x"}]}}]
    })"));
    auto* hf = ground->GetComponent<HeightFieldCollider>();
    ASSERT_NE(hf, nullptr);
    // Starts at a value the ground doesn't have, so the 0 expected below must have been written by
    // SampleHeight. The point (-4, 4) lies outside the plane, and this terrain gives no base, so 0
    // is also the default base.
    float h = -1;
    ASSERT_TRUE(hf->SampleHeight(-4, 4, h));
    EXPECT_FLOAT_EQ(h, 0.0f);
    RaycastHit hit;
    // The ray comes down at x = 3.5, which is 1.5 m past the plane's low edge at x = 2, so the
    // height is 1.5 * tan 56, about 2.22. The point is in the middle of a cell, but on an even
    // slope the values between samples lie on the same plane.
    ASSERT_TRUE(Physics::Raycast({3.5f, 20, 0.5f}, Vector3::down(), hit, 40.0f));
    EXPECT_NEAR(hit.point.y, 1.5f * std::tan(56.0f * 3.14159265f / 180.0f), 1e-3f);
    // For a unit normal, y is the cosine of the angle to straight up, so acos gives back the
    // slope's own angle.
    EXPECT_NEAR(std::acos(hit.normal.y) * 180.0f / 3.14159265f, 56.0f, 0.05f);
    EXPECT_LT(hit.normal.x, 0.0f);  // the face looks back down the slope, toward -x
    // Only one way of giving the heights.
    EXPECT_ANY_THROW(scene.Instantiate(Json::parse(R"({"components": [{"type": "HeightFieldCollider",
        "columns": 2, "rows": 2, "height": 1, "terrain": {}}]})")));
    // The scene is a local, so the manager must let go of it before it is destroyed at the end of
    // the test.
    SceneManager::SetActiveScene(nullptr);
}

// Bare ground (no grass) is marked by circles, rectangles and wide lines in the steps' frame;
// the collider answers it by world point, and a bad shape is refused by its index.
TEST(TerrainHeights, BareGroundIsMarkedByItsShapesAndRefusedWhenMalformed) {
    const auto bare = GenerateTerrainBare(kGrid, Json::parse(R"({"origin": [-5, -5], "bare": [
        {"circle": [-3, -3, 1.5]}, {"rect": [2, -5, 3, -4]}, {"line": [[-5, 4], [5, 4]], "halfWidth": 0.5}]})"));
    ASSERT_EQ(bare.size(), 121u);
    // Same row and column arithmetic as At, but over the bare flags instead of heights.
    auto at = [&](int x, int z) { return bare[static_cast<std::size_t>(z + 5) * 11 + static_cast<std::size_t>(x + 5)]; };
    struct Sample {
        int x, z;
        bool bare;
    };
    // Edges count as inside: (2, -5) and (3, -4) are corners of the rectangle. (-2, -2) is about
    // 1.41 from the circle's centre and within its 1.5, while (-1, -3) is 2 away. (0, 3) is 1 m
    // from a line that reaches only 0.5 to each side.
    for (const Sample s : {Sample{-3, -3, true}, {-2, -3, true}, {-2, -2, true}, {-1, -3, false}, {2, -5, true},
                           {3, -4, true}, {4, -4, false}, {-5, 4, true}, {5, 4, true}, {0, 3, false}, {0, 0, false}}) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.z));
        EXPECT_EQ(at(s.x, s.z) != 0, s.bare);
    }
    // Without a "bare" entry the result is an empty vector, not 121 zeros, so callers must handle
    // both sizes.
    EXPECT_TRUE(GenerateTerrainBare(kGrid, Json::parse(R"({"steps": []})")).empty()) << "nothing bare: all grass";
    // Shapes far beyond the grid, or reaching past the largest float, mark nothing or the
    // whole grid: their bounds are no index an int could hold.
    struct FarCase {
        const char* shape;
        std::size_t bareSamples;
    };
    // A shape that marks nothing still yields all 121 flags. The rectangle's sides are 6e38 long,
    // more than a float can hold, though each corner fits.
    for (const FarCase c : {FarCase{R"({"circle": [-1e22, 0, 1]})", 0}, {R"({"circle": [1e22, 1e22, 5]})", 0},
                            {R"({"rect": [-3e38, -3e38, 3e38, 3e38]})", 121}, {R"({"circle": [0, 0, 3e38]})", 121}}) {
        SCOPED_TRACE(c.shape);
        const auto far = GenerateTerrainBare(kGrid, Json::parse(std::string(R"({"bare": [)") + c.shape + "]}"));
        ASSERT_EQ(far.size(), 121u);
        // Counts flags equal to exactly 1, so a marked sample must hold 1 and not just something
        // other than zero.
        EXPECT_EQ(static_cast<std::size_t>(std::count(far.begin(), far.end(), 1)), c.bareSamples);
    }

    // Covers a wrong container, a negative radius, swapped corners, a line without points or
    // without a half width, an unknown shape and an extra key.
    for (const char* bad : {R"({"bare": {}})", R"({"bare": [{"circle": [0, 0, -1]}]})", R"({"bare": [{"rect": [1, 1, 0, 0]}]})",
                            R"({"bare": [{"line": [], "halfWidth": 1}]})", R"({"bare": [{"line": [[0, 0]]}]})",
                            R"({"bare": [{"square": [0, 0, 1]}]})", R"({"bare": [{"circle": [0, 0, 1], "x": 1}]})"}) {
        SCOPED_TRACE(bad);
        try {
            GenerateTerrainBare(kGrid, Json::parse(bad));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("bare"), std::string::npos) << e.what();
        }
    }

    Scene scene("bare");
    SceneManager::SetActiveScene(&scene);
    // The node's position and the terrain's origin are both -10, so the circle's centre (4, 4) is
    // also a world position.
    Node* ground = scene.Instantiate(Json::parse(R"({
        "name": "Ground", "position": [-10, 0, -10],
        "components": [{"type": "HeightFieldCollider", "columns": 21, "rows": 21, "spacing": 1,
                        "terrain": {"origin": [-10, -10], "bare": [{"circle": [4, 4, 2]}]}}]
    })"));
    auto* hf = ground->GetComponent<HeightFieldCollider>();
    ASSERT_NE(hf, nullptr);
    // About 0.22 m from the centre and between samples, so the query must accept points that
    // aren't on the grid.
    EXPECT_TRUE(hf->IsBare(4.2f, 3.9f));
    EXPECT_FALSE(hf->IsBare(-4, -4));
    EXPECT_FALSE(hf->IsBare(40, 40)) << "off the grid";
    SceneManager::SetActiveScene(nullptr);
}
