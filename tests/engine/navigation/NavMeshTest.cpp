// Navigation mesh build and queries on small hand-made worlds.
#include "engine/navigation/NavMesh.hpp"

#include <cmath>
#include <string>

#include "engine/physics/Collider.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

#include <gtest/gtest.h>

#include <cmath>

using engine::NavMesh;
using engine::NavMeshBuildSettings;
using engine::NavMeshGeometry;
using engine::NavMeshHit;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Builds small worlds out of boxes, height grids and volumes in a NavMeshGeometry, turns them into
// a NavMesh and checks what SamplePosition and CalculatePath answer. A query gets its data in two
// steps: Build, or BuildFromScene in the water test, fills the mesh, and the queries then read it
// through an area mask. Building again on the same object replaces the earlier mesh, which several
// tests rely on. Expected figures come from the box sizes, with tolerances for voxel rounding and
// for the border that the agent radius takes off walkable ground.
constexpr int kWalkable = 1;

// 40 x 40 m floor centred on the origin, as a 0.1 m thick box.
void AddFloor(NavMeshGeometry& g, Vector3 center = {0, -0.05f, 0}, Vector3 size = {40, 0.1f, 40}) {
    g.AddBox(center, size, Quaternion::identity());
}

// A 12 m long, 3 m high wall across the floor at z = 0, blocking only.
void AddWall(NavMeshGeometry& g) {
    g.AddBox({0, 1.5f, 0}, {12, 3, 1}, Quaternion::identity(), NavMeshGeometry::kNotWalkable);
}

}  // namespace

// The first query starts 1 m above the floor with a 2 m radius, so the hit keeps x and z and only
// drops in height. The second starts 1.5 m beyond the edge at x = 20.
TEST(NavMesh, SamplePositionFindsNearestWalkablePointWithinRadius) {
    NavMeshGeometry g;
    AddFloor(g);
    NavMesh mesh;
    mesh.Build(g);
    ASSERT_FALSE(mesh.empty());

    NavMeshHit hit;
    ASSERT_TRUE(mesh.SamplePosition({3, 1, 4}, hit, 2.0f, kWalkable));
    EXPECT_NEAR(hit.position.x, 3, 0.05f);
    EXPECT_NEAR(hit.position.z, 4, 0.05f);
    EXPECT_NEAR(hit.position.y, 0, 0.35f);  // the mesh floats about a cell above the floor
    EXPECT_NEAR(hit.distance, Vector3::Distance(hit.position, {3, 1, 4}), 1e-4f);
    EXPECT_EQ(hit.mask, 1);

    // Off the edge: the nearest point is on the (eroded) border of the floor.
    ASSERT_TRUE(mesh.SamplePosition({21.5f, 0, 0}, hit, 3.0f, kWalkable));
    // The 3 m radius reaches back to x = 18.5, so the border is in range. Below 20 shows that the
    // edge was eroded, above 19 that the erosion stayed under a metre.
    EXPECT_LT(hit.position.x, 20.0f);
    EXPECT_GT(hit.position.x, 19.0f);
}

TEST(NavMesh, SamplePositionMissesOutsideRadiusOrArea) {
    NavMeshGeometry g;
    AddFloor(g);
    NavMesh mesh;
    mesh.Build(g);
    // Each row fails for one reason: distance, area or radius. In the diagonal row the floor's
    // edge is 1.8 m away along x and 1.8 m down, each less than the radius of 2, but the true
    // distance is about 2.55 m.
    struct Case {
        const char* what;
        Vector3 point;
        float radius;
        int mask;
    } cases[] = {
        {"far above", {0, 10, 0}, 2.0f, kWalkable},
        {"beside the floor", {30, 0, 0}, 2.0f, kWalkable},
        {"diagonal outside the sphere but inside its box", {21.8f, 1.8f, 0}, 2.0f, kWalkable},
        {"another area", {0, 0.5f, 0}, 2.0f, 1 << 3},
        {"negative radius", {0, 0.5f, 0}, -1.0f, kWalkable},
    };
    for (const Case& c : cases) {
        NavMeshHit hit;
        // Set beforehand so that the check below proves a miss clears the flag, not merely that it
        // started out false.
        hit.hit = true;
        EXPECT_FALSE(mesh.SamplePosition(c.point, hit, c.radius, c.mask)) << c.what;
        EXPECT_FALSE(hit.hit) << c.what;
    }
}

TEST(NavMesh, RouteGoesAroundObstacle) {
    NavMeshGeometry g;
    AddFloor(g);
    AddWall(g);
    NavMesh mesh;
    mesh.Build(g);
    NavMeshPath path;
    const Vector3 from{0, 0, -8}, to{0, 0, 8};
    ASSERT_TRUE(mesh.CalculatePath(from, to, kWalkable, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // Start, end and at least one bend between them. Two corners would mean a straight line
    // through the wall.
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_NEAR(path.corners.front().z, -8, 0.05f);
    EXPECT_NEAR(path.corners.back().z, 8, 0.05f);
    // The straight line is 16 m. Going round the wall's end at x = 6 takes about 20 m, so the one
    // metre margin is met with room to spare.
    EXPECT_GT(path.length(), Vector3::Distance(from, to) + 1.0f);
    // Some corner passes beyond the wall's end (6 m + agent radius).
    bool roundTheEnd = false;
    for (const Vector3& c : path.corners) roundTheEnd |= std::fabs(c.x) > 6.2f && std::fabs(c.z) < 1.0f;
    EXPECT_TRUE(roundTheEnd);

    // The same route without the wall is a straight line.
    NavMeshGeometry open;
    AddFloor(open);
    // Reuses the mesh that held the wall. The two-corner route below holds only if nothing of the
    // first build survives.
    mesh.Build(open);
    ASSERT_TRUE(mesh.CalculatePath(from, to, kWalkable, path));
    EXPECT_EQ(path.corners.size(), 2u);
    EXPECT_NEAR(path.length(), 16.0f, 0.1f);
}

// A partial route still makes CalculatePath return true, so a caller has to read the status to
// know whether the target was reached. The island spans x = 35 to 45 and the main floor ends at
// 20, so the last corner lies on the floor's eroded border, between 19 and 20.
TEST(NavMesh, RouteToIslandIsPartialAndEndsNearestTheTarget) {
    NavMeshGeometry g;
    AddFloor(g);
    AddFloor(g, {40, -0.05f, 0}, {10, 0.1f, 10});  // separate island across a 15 m gap
    NavMesh mesh;
    mesh.Build(g);
    NavMeshPath path;
    ASSERT_TRUE(mesh.CalculatePath({0, 0, 0}, {40, 0, 0}, kWalkable, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    EXPECT_GT(path.corners.back().x, 19.0f);
    EXPECT_LT(path.corners.back().x, 20.0f);
}

TEST(NavMesh, RouteIsInvalidWhenAnEndIsOffTheMesh) {
    NavMeshGeometry g;
    AddFloor(g);
    NavMesh mesh;
    mesh.Build(g);
    NavMeshPath path;
    // A leftover corner from an earlier use of the path: a failed query must empty the list, or a
    // caller would walk a stale route.
    path.corners.push_back({1, 2, 3});
    EXPECT_FALSE(mesh.CalculatePath({0, 0, 0}, {0, 0, 60}, kWalkable, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
    // Both points lie on the floor, but the mask leaves out its area, so neither end can be placed
    // on the mesh.
    EXPECT_FALSE(mesh.CalculatePath({0, 0, 0}, {5, 0, 5}, 1 << 2, path));
}

// Area n answers to mask bit 1 << n. The two boxes meet at x = 0, so one route can cross from the
// default area into area 2.
TEST(NavMesh, AreasMapToMaskBits) {
    NavMeshGeometry g;
    AddFloor(g, {-10, -0.05f, 0}, {20, 0.1f, 20});
    g.AddBox({5, -0.05f, 0}, {10, 0.1f, 20}, Quaternion::identity(), 2);  // area 2 -> mask 4
    NavMesh mesh;
    mesh.Build(g);
    NavMeshHit hit;
    // The point is 6 m inside area 2, so the 1 m radius cannot reach the default floor and the
    // mask alone decides the result.
    EXPECT_FALSE(mesh.SamplePosition({6, 0, 0}, hit, 1.0f, kWalkable));
    ASSERT_TRUE(mesh.SamplePosition({6, 0, 0}, hit, 1.0f, 4));
    EXPECT_EQ(hit.mask, 4);
    EXPECT_TRUE(mesh.SamplePosition({6, 0, 0}, hit, 1.0f, NavMesh::kAllAreas));
    NavMeshPath path;
    ASSERT_TRUE(mesh.CalculatePath({-10, 0, 0}, {6, 0, 0}, NavMesh::kAllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The end lies on area 2, which this mask excludes, so the call fails instead of giving a
    // partial route up to the boundary.
    EXPECT_FALSE(mesh.CalculatePath({-10, 0, 0}, {6, 0, 0}, kWalkable, path));
}

TEST(NavMesh, TiledBuildIsIndependentOfWorkerCountAndConnectsTiles) {
    NavMeshGeometry g;
    // 41 samples a side at 1 m spacing span 40 m, stored row by row along z. The waves stay at
    // roughly 10 degrees or less, so slope does not break up the surface.
    std::vector<float> heights(41 * 41);
    for (int z = 0; z <= 40; ++z)
        for (int x = 0; x <= 40; ++x) heights[z * 41 + x] = 0.5f * std::sin(x * 0.3f) * std::cos(z * 0.2f);
    g.AddHeightGrid({-20, 0, -20}, 41, 41, 1.0f, 1.0f, heights);
    AddWall(g);
    NavMeshBuildSettings s;
    s.tileSize = 32;  // 8 m tiles: the route crosses several
    s.maxThreads = 1;
    NavMesh one, many;
    one.Build(g, s);
    s.maxThreads = 4;
    many.Build(g, s);
    EXPECT_GT(one.tileCount(), 4);
    EXPECT_EQ(one.tileCount(), many.tileCount());
    EXPECT_EQ(one.polygonCount(), many.polygonCount());
    NavMeshPath a, b;
    ASSERT_TRUE(one.CalculatePath({-15, 0, -15}, {15, 0, 15}, kWalkable, a));
    ASSERT_TRUE(many.CalculatePath({-15, 0, -15}, {15, 0, 15}, kWalkable, b));
    EXPECT_EQ(a.status, NavMeshPathStatus::PathComplete);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the first
    // one's size.
    ASSERT_EQ(a.corners.size(), b.corners.size());
    for (std::size_t i = 0; i < a.corners.size(); ++i) EXPECT_EQ(a.corners[i], b.corners[i]);
}

// Both queries accept all areas, so a miss cannot come from the mask. The box top is at y = 2,
// only 0.2 m below its query point, and the ramp's surface passes within 0.3 m of the other, while
// the floor is out of reach of both.
TEST(NavMesh, SteepSlopesAndBlockingGeometryAreNotWalkable) {
    NavMeshGeometry g;
    AddFloor(g);
    // A 60 degree ramp and a tall blocking box: neither gets a walkable top or face.
    g.AddBox({10, 2, 10}, {4, 0.1f, 8}, Quaternion::Euler(60, 0, 0));
    g.AddBox({-10, 1, -10}, {4, 2, 4}, Quaternion::identity(), NavMeshGeometry::kNotWalkable);
    NavMesh mesh;
    mesh.Build(g);
    NavMeshHit hit;
    ASSERT_TRUE(mesh.SamplePosition({-10, 2.2f, -10}, hit, 0.5f, NavMesh::kAllAreas) == false);
    ASSERT_TRUE(mesh.SamplePosition({10, 2.5f, 10}, hit, 1.0f, NavMesh::kAllAreas) == false);
}

TEST(NavMesh, EmptyOrUnwalkableInputGivesAnEmptyMesh) {
    NavMesh mesh;
    NavMeshHit hit;
    NavMeshPath path;
    // Queried before the first Build: a mesh without content answers with a miss.
    EXPECT_FALSE(mesh.SamplePosition({0, 0, 0}, hit, 10, kWalkable));
    mesh.Build(NavMeshGeometry{});
    EXPECT_TRUE(mesh.empty());
    NavMeshGeometry g;
    AddWall(g);
    mesh.Build(g);
    EXPECT_TRUE(mesh.empty());
    EXPECT_FALSE(mesh.CalculatePath({0, 0, 0}, {1, 0, 1}, kWalkable, path));
}

TEST(NavMesh, SettingsOutsideRecastLimitsAreRejected) {
    struct Case {
        const char* field;
        void (*apply)(NavMeshBuildSettings&);
    } cases[] = {
        {"cellSize", [](NavMeshBuildSettings& s) { s.cellSize = 0; }},
        {"cellHeight", [](NavMeshBuildSettings& s) { s.cellHeight = -1; }},
        {"agentHeight", [](NavMeshBuildSettings& s) { s.agentHeight = 0.3f; }},
        {"agentMaxSlope", [](NavMeshBuildSettings& s) { s.agentMaxSlope = 90; }},
        {"tileSize", [](NavMeshBuildSettings& s) { s.tileSize = 8; }},
        {"maxVertsPerPoly", [](NavMeshBuildSettings& s) { s.maxVertsPerPoly = 7; }},
        {"detailSampleDistance", [](NavMeshBuildSettings& s) { s.detailSampleDistance = 0.5f; }},
        {"agentRadius", [](NavMeshBuildSettings& s) { s.agentRadius = NAN; }},
    };
    NavMeshGeometry g;
    AddFloor(g);
    // Starts from default settings in each round, so one field alone is out of range. The NAN row
    // matters because NaN makes ordered comparisons false, so a check written only as "less than
    // the minimum" would let it pass.
    for (const Case& c : cases) {
        NavMeshBuildSettings s;
        c.apply(s);
        NavMesh mesh;
        try {
            mesh.Build(g, s);
            ADD_FAILURE() << c.field << " accepted";
        } catch (const std::invalid_argument& e) {
            // The message has to name the spoilt field, which shows that the intended check
            // refused the settings and not another one.
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
}

// In order: index 3 with only three vertices, an index count that is not a multiple of three, area
// 16, a NaN coordinate, and a 3 x 3 grid given 8 heights instead of 9.
TEST(NavMeshGeometry, RejectsBadInput) {
    NavMeshGeometry g;
    EXPECT_THROW(
        g.AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}, {}, Quaternion::identity(), {1, 1, 1}),
        std::invalid_argument);
    EXPECT_THROW(g.AddMesh({{0, 0, 0}}, {0, 0}, {}, Quaternion::identity(), {1, 1, 1}),
                 std::invalid_argument);
    EXPECT_THROW(g.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 16), std::invalid_argument);
    EXPECT_THROW(g.AddTriangle({NAN, 0, 0}, {1, 0, 0}, {0, 0, 1}), std::invalid_argument);
    EXPECT_THROW(g.AddHeightGrid({}, 3, 3, 1, 1, std::vector<float>(8)), std::invalid_argument);
}

TEST(NavMesh, UnwalkableVolumesKeepWalkersOffTheGroundInside) {
    NavMeshGeometry g;
    AddFloor(g);
    // A pool across the middle, open at both ends of z: walkers go round through the gaps.
    g.AddUnwalkableVolume({-6, -10, -15}, {6, 0.5f, 15});
    NavMesh mesh;
    mesh.Build(g);
    NavMeshHit hit;
    EXPECT_FALSE(mesh.SamplePosition({0, 0, 0}, hit, 1.0f, 1));
    NavMeshPath path;
    ASSERT_TRUE(mesh.CalculatePath({-10, 0, 0}, {10, 0, 0}, 1, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    for (const Vector3& c : path.corners) EXPECT_FALSE(c.x > -5.9f && c.x < 5.9f && std::fabs(c.z) < 14.9f);
    // The volume ends at z = 15 and the floor at 20, leaving 5 m gaps. The way round is about 15.5
    // + 12 + 15.5 = 43 m, against 20 m straight across.
    EXPECT_GT(path.length(), 30.0f);
    // A volume above the floor's surface leaves it walkable.
    NavMeshGeometry high;
    AddFloor(high);
    high.AddUnwalkableVolume({-6, 1, -6}, {6, 3, 6});
    mesh.Build(high);
    EXPECT_TRUE(mesh.SamplePosition({0, 0, 0}, hit, 0.5f, 1));
    // The minimum x of 1 exceeds the maximum of 0; the next call has an infinite bound.
    EXPECT_THROW(g.AddUnwalkableVolume({1, 0, 0}, {0, 1, 1}), std::invalid_argument);
    EXPECT_THROW(g.AddUnwalkableVolume({0, 0, 0}, {1, INFINITY, 1}), std::invalid_argument);
    NavMeshBuildSettings bad;
    bad.maxWaterDepth = -1;
    EXPECT_THROW(mesh.Build(g, bad), std::invalid_argument);
}

TEST(NavMesh, WaterSurfacesOfTheSceneKeepWalkersOutOfDeepWaterOnly) {
    // A 40 m ramp falling 5 degrees toward +x under a stream surface that follows it, 0.2 m
    // (wadeable) or 1 m (swum) above the ground: the water's own tilt must not count as depth.
    for (const float depth : {0.2f, 1.0f}) {
        SCOPED_TRACE(depth);
        engine::Scene scene("stream");
        engine::SceneManager::SetActiveScene(&scene);
        // The box is 1 m thick, so its top is 0.5 above its centre. The 0.2 m thick water is
        // centred at 0.4 + depth, which puts its surface at 0.5 + depth, exactly depth above the
        // ramp. Along 40 m both fall about 3.5 m, so depth taken from the stream's highest point
        // would make even the shallow case look deep.
        const std::string ground =
            R"({"name": "Ramp", "rotation": [0, 0, -5], "components": [{"type": "BoxCollider", "size": [40, 1, 10]}]})";
        const std::string water = R"({"name": "Stream", "layer": 4, "rotation": [0, 0, -5], "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [40, 0.2, 8], "center": [0, )" +
                                  std::to_string(0.4f + depth) + R"(, 0]}]})";
        scene.Instantiate(nlohmann::json::parse(ground));
        scene.Instantiate(nlohmann::json::parse(water));
        NavMesh mesh;
        // The last two arguments are layer masks: layer 0 is walked on and layer 4 is water.
        mesh.BuildFromScene(scene, {}, 1, 1 << 4);
        for (const float x : {-15.0f, 0.0f, 15.0f}) {
            const Vector3 onRamp{x, 0.5f - x * std::tan(5.0f * 3.14159265f / 180.0f), 0};
            NavMeshHit hit;
            // The water is 8 m wide, so the dry strips beside it start 4 m from these points,
            // beyond the 0.5 m radius. Only wading depth can produce a hit.
            EXPECT_EQ(mesh.SamplePosition(onRamp, hit, 0.5f, 1), depth < 0.35f) << x;
        }
        // Without water layers the stream is ignored.
        mesh.BuildFromScene(scene);
        NavMeshHit hit;
        EXPECT_TRUE(mesh.SamplePosition({15, 0.5f - 15 * std::tan(5.0f * 3.14159265f / 180.0f), 0}, hit, 0.5f, 1));
        // Must run before the scene goes out of scope at the end of the round, or the manager
        // would keep a pointer to a destroyed scene.
        engine::SceneManager::SetActiveScene(nullptr);
    }
}
