// The test valley's ground: its named places stand where their names say, the water is as
// deep as claimed, the ledge is in reach of a jump, the inn is closed but for its door and
// the navigation mesh covers the terrain and buildings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using engine::Vector3;
using nlohmann::json;

namespace {

constexpr int kGround = 1;  // layer 0: ground, walls, ledges
constexpr int kWater = 16;  // layer 4: water surfaces
constexpr float kPi = 3.14159265f;

float Degrees(float radians) {
    return radians * 180.0f / kPi;
}

}  // namespace

class ValleyGroundTest : public ValleyTest {
  protected:

    struct Marker {
        Vector3 pos;
        Vector3 facing;
    };
    Marker Where(const std::string& name) {
        json a = game->Execute("where " + name);
        EXPECT_FALSE(a.contains("error")) << a.dump();
        if (a.contains("error")) return {};
        EXPECT_EQ(a["name"], name);
        const float yaw = a["yaw"].get<float>() * kPi / 180.0f;
        return {{a["pos"][0].get<float>(), a["pos"][1].get<float>(), a["pos"][2].get<float>()},
                {std::sin(yaw), 0, std::cos(yaw)}};
    }
    engine::PhysicsWorld& Physics() { return engine::PhysicsWorld::Of(*game->scene()); }
    engine::NavMesh& Nav() { return engine::NavMesh::Of(*game->scene()); }
    // The first surface straight below `p` (from 3 m above it) on the layers of `mask`.
    std::optional<engine::RaycastHit> Below(const Vector3& p, int mask) {
        engine::RaycastHit hit;
        if (!Physics().Raycast(p + Vector3{0, 3, 0}, Vector3::down(), hit, 20.0f, mask)) return std::nullopt;
        return hit;
    }
    float Ray(const Vector3& from, const Vector3& dir, float length, int mask = kGround) {
        engine::RaycastHit hit;
        return Physics().Raycast(from, dir, hit, length, mask) ? hit.distance : -1.0f;
    }

};

TEST_F(ValleyGroundTest, WhereAnswersMarkersAndRefusesOthers) {
    json ledge = game->Execute("where ledge");
    ASSERT_TRUE(ledge["pos"].is_array()) << ledge.dump();
    EXPECT_EQ(ledge["pos"].size(), 3u);
    EXPECT_TRUE(ledge["yaw"].is_number());
    for (const char* bad : {"where", "where ledge stairs", "where nowhere", "where Player"}) {
        json a = game->Execute(bad);
        EXPECT_TRUE(a.contains("error")) << bad << " -> " << a.dump();
    }
    // The refusal lists what there is, so a typo is easy to fix.
    const std::string why = game->Execute("where pnd")["error"];
    EXPECT_NE(why.find("pond"), std::string::npos) << why;
    HeadlessGame idle(RegisterAllCommandFamilies);
    EXPECT_TRUE(idle.Execute("where pond").contains("error"));
}

TEST_F(ValleyGroundTest, GroundMarkersStandOnGroundOfTheirSlope) {
    struct Case {
        const char* name;
        float slopeDegrees;
    };
    for (const Case& c : {Case{"flat", 0}, Case{"shallows", 0}, Case{"slope56", 56}, Case{"slope45", 45},
                          Case{"ledge", 0}, Case{"stairs", 0}}) {
        SCOPED_TRACE(c.name);
        const Marker m = Where(c.name);
        auto ground = Below(m.pos, kGround);
        ASSERT_TRUE(ground);
        EXPECT_NEAR(ground->point.y, m.pos.y, 0.05f);
        EXPECT_NEAR(Degrees(std::acos(std::clamp(ground->normal.y, -1.0f, 1.0f))), c.slopeDegrees, 0.5f);
    }
    // Steeper than the 55 degrees that still count as ground; the gentler one is ground.
    auto steep = Below(Where("slope56").pos, kGround), gentle = Below(Where("slope45").pos, kGround);
    ASSERT_TRUE(steep && gentle);
    EXPECT_LT(steep->normal.y, 0.5736f);
    EXPECT_GT(gentle->normal.y, 0.5736f);
}

TEST_F(ValleyGroundTest, WaterIsAsDeepAsItsMarkersSay) {
    struct Case {
        const char* name;
        float minDepth, maxDepth;  // water over ground, metres
    };
    for (const Case& c : {Case{"pond", 2.0f, 10.0f}, Case{"shallows", 0.25f, 0.35f}, Case{"stream", 0.9f, 3.0f}}) {
        SCOPED_TRACE(c.name);
        const Vector3 p = Where(c.name).pos;
        auto water = Below(p, kWater);
        auto ground = Below(p, kGround);
        ASSERT_TRUE(water && ground);
        EXPECT_EQ(water->node->layer(), 4);
        EXPECT_EQ(ground->node->layer(), 0);
        const float depth = water->point.y - ground->point.y;
        EXPECT_GE(depth, c.minDepth);
        EXPECT_LE(depth, c.maxDepth);
        // Water never stops a body: its surfaces are only seen by rays.
        EXPECT_TRUE(water->collider->isTrigger());
    }
    // The pond and stream markers float on the surface; the shallows marker stands on the bed.
    EXPECT_NEAR(Below(Where("pond").pos, kWater)->point.y, Where("pond").pos.y, 0.02f);
    EXPECT_NEAR(Below(Where("stream").pos, kWater)->point.y, Where("stream").pos.y, 0.02f);
}

TEST_F(ValleyGroundTest, StreamSurfaceTiltsDownhillTowardThePond) {
    const Vector3 s = Where("stream").pos;
    auto water = Below(s, kWater);
    ASSERT_TRUE(water);
    const Vector3 downhill{water->normal.x, 0, water->normal.z};
    // A swimmer drifts at 50 times the surface's horizontal tilt, at most 5 m/s.
    const float current = std::min(downhill.magnitude() * 50.0f, 5.0f);
    EXPECT_GE(current, 1.0f);
    const Vector3 flow = downhill.normalized();
    // The surface is lower where the tilt points, and it points at the pond.
    auto ahead = Below(s + flow * 8.0f, kWater), behind = Below(s - flow * 8.0f, kWater);
    ASSERT_TRUE(ahead && behind);
    EXPECT_LT(ahead->point.y, behind->point.y - 0.3f);
    const Vector3 toPond = (Where("pond").pos - s);
    EXPECT_GT(Vector3::Dot(flow, Vector3{toPond.x, 0, toPond.z}.normalized()), 0.95f);
    // Deep enough to swim along its whole length.
    for (float along = -18; along <= 18; along += 3) {
        const Vector3 p = s + flow * along;
        auto w = Below(p, kWater), g = Below(p, kGround);
        ASSERT_TRUE(w && g) << along;
        EXPECT_GE(w->point.y - g->point.y, 0.9f) << along;
    }
}

TEST_F(ValleyGroundTest, LedgeTopIsFlatAndInReachOfAJumpOnly) {
    const Marker m = Where("ledge");
    const float h = game->Execute("get height 0")["value"].get<float>();
    ASSERT_GT(h, 1.0f);
    // The player's ledge check at one height of its jump: a wall at head height, free space a
    // metre above it and a flat top within that metre. Answers the top's height.
    auto grab = [&](float lift) -> std::optional<float> {
        const Vector3 pos = m.pos + Vector3{0, lift, 0};
        const Vector3 head = pos + Vector3{0, h, 0}, above = pos + Vector3{0, h + 1, 0};
        if (Ray(above, m.facing, 1.0f) >= 0) return std::nullopt;  // no room over the ledge
        if (Ray(head, m.facing, 1.0f) < 0) return std::nullopt;    // no wall
        engine::RaycastHit top;
        if (!Physics().Raycast(above + m.facing, Vector3::down(), top, 1.0f, kGround) || top.normal.y < 0.8f)
            return std::nullopt;
        return top.point.y;
    };
    // A jump adds 6 m/s upward; gravity brings it back.
    const float g = -Physics().gravity().y;
    ASSERT_GT(g, 0.0f);
    const float apex = 36.0f / (2.0f * g);
    EXPECT_FALSE(grab(0.0f)) << "grabbed standing on the ground";
    std::optional<float> top;
    for (float lift = 0; lift <= apex && !top; lift += 0.05f) top = grab(lift);
    ASSERT_TRUE(top) << "no height of a " << apex << " m jump reaches the ledge";
    // The top is flat and deep enough to climb onto: the climb ends a metre past the wall.
    auto onTop = Below(Vector3{m.pos.x, *top, m.pos.z} + m.facing * 1.6f, kGround);
    ASSERT_TRUE(onTop);
    EXPECT_NEAR(onTop->point.y, *top, 0.01f);
    EXPECT_GT(onTop->normal.y, 0.99f);
    // The marker stands in front of the wall, facing it.
    const float wall = Ray(m.pos + Vector3{0, 1, 0}, m.facing, 3.0f);
    EXPECT_GT(wall, 0.3f);
    EXPECT_LT(wall, 1.0f);
}

TEST_F(ValleyGroundTest, StairsRiseInWalkableStepsToTheLedgeTop) {
    const Marker m = Where("stairs");
    float last = m.pos.y, highest = last;
    for (float d = 0.1f; d <= 10.0f; d += 0.1f) {
        auto g = Below(m.pos + m.facing * d + Vector3{0, highest, 0}, kGround);
        ASSERT_TRUE(g) << d;
        EXPECT_LE(g->point.y - last, 0.3f) << "step at " << d << " m";
        last = g->point.y;
        highest = std::max(highest, last);
    }
    const Vector3 ledgeTop = Where("ledge").pos + Where("ledge").facing * 1.5f;
    EXPECT_NEAR(highest, Below(ledgeTop + Vector3{0, 4, 0}, kGround)->point.y, 0.05f);
    // Walkers reach the ledge top by the stairs.
    engine::NavMeshHit start, end;
    ASSERT_TRUE(Nav().SamplePosition(m.pos, start, 1.0f, engine::NavMesh::kAllAreas));
    ASSERT_TRUE(Nav().SamplePosition(ledgeTop + Vector3{0, highest, 0}, end, 1.0f, engine::NavMesh::kAllAreas));
    engine::NavMeshPath path;
    ASSERT_TRUE(Nav().CalculatePath(start.position, end.position, engine::NavMesh::kAllAreas, path));
    EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
}

TEST_F(ValleyGroundTest, InnIsClosedButForItsDoor) {
    auto beds = TPCObjectsManager::GetAll<BedRepairIntrObj>(true);
    ASSERT_FALSE(beds.empty());
    BedRepairIntrObj* bed = beds.front();
    // The bed's user gets up on its +x side.
    const Vector3 bedSide = bed->Position() + Vector3{1.5f, 0, 0};
    // Seen from every side the inside is behind a wall at chest height.
    for (const Vector3 outside : {Vector3{12, 0, 20}, Vector3{12, 0, 40}, Vector3{0, 0, 30}, Vector3{24, 0, 30}}) {
        const Vector3 from = outside + Vector3{0, 1.2f, 0};
        const Vector3 to = bedSide + Vector3{0, 1.2f, 0};
        EXPECT_GE(Ray(from, to - from, Vector3::Distance(from, to)), 0.0f) << outside.x << " " << outside.z;
    }
    // Yet the route from the square goes in: through a gap, never through a wall, and
    // longer than the straight line.
    engine::NavMeshHit a, b;
    ASSERT_TRUE(Nav().SamplePosition({12, 0, 20}, a, 1.0f, 1));
    ASSERT_TRUE(Nav().SamplePosition(bedSide, b, 1.0f, 1));
    engine::NavMeshPath path;
    ASSERT_TRUE(Nav().CalculatePath(a.position, b.position, 1, path));
    EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
    EXPECT_LT(Vector3::Distance(path.corners.back(), b.position), 0.1f);
    EXPECT_GT(path.length(), Vector3::Distance(a.position, b.position) + 0.5f);
    for (std::size_t i = 1; i < path.corners.size(); ++i) {
        const Vector3 p = path.corners[i - 1] + Vector3{0, 1.0f, 0}, q = path.corners[i] + Vector3{0, 1.0f, 0};
        EXPECT_LT(Ray(p, q - p, Vector3::Distance(p, q)), 0.0f) << "corner " << i << " goes through a wall";
    }
}

TEST_F(ValleyGroundTest, NavigationMeshCoversTheTerrainAndGoesAroundTheInn) {
    EXPECT_FALSE(Nav().empty());
    engine::NavMeshHit hit;
    for (const char* name : {"flat", "ledge", "stairs"}) {
        EXPECT_TRUE(Nav().SamplePosition(Where(name).pos, hit, 0.5f, 1)) << name;
        EXPECT_NEAR(hit.position.y, Where(name).pos.y, 0.3f) << name;
    }
    // Too steep to walk: no walkable polygon near the middle of the 56-degree face.
    const Vector3 steep = Where("slope56").pos;
    if (Nav().SamplePosition(steep, hit, 1.0f, 1)) {
        EXPECT_GT(Vector3::Distance(hit.position, steep), 0.8f);
    }
    // West of the inn to east of it: around the building, not through it.
    engine::NavMeshHit w, e;
    ASSERT_TRUE(Nav().SamplePosition({3, 0, 30}, w, 1.0f, 1));
    ASSERT_TRUE(Nav().SamplePosition({21, 0, 30}, e, 1.0f, 1));
    engine::NavMeshPath path;
    ASSERT_TRUE(Nav().CalculatePath(w.position, e.position, 1, path));
    EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
    EXPECT_GT(path.length(), 20.0f);
    for (const Vector3& c : path.corners) EXPECT_FALSE(c.x > 7.2f && c.x < 16.8f && c.z > 26.2f && c.z < 33.8f);
    // Gentle hills far from the town are walkable too.
    const Vector3 hills{90, 0, -80};
    float groundY = 0;
    ASSERT_TRUE(game->scene()->Find("Ground")->GetComponent<engine::HeightFieldCollider>()->SampleHeight(
        hills.x, hills.z, groundY));
    EXPECT_GT(std::fabs(groundY), 0.5f);  // not the flat town
    EXPECT_TRUE(Nav().SamplePosition({hills.x, groundY, hills.z}, hit, 0.5f, 1));
}

TEST_F(ValleyGroundTest, WalkersWadeTheShallowsButGoAroundDeepWater) {
    engine::NavMeshHit hit;
    const Vector3 shallows = Where("shallows").pos, pond = Where("pond").pos;
    ASSERT_TRUE(Nav().SamplePosition(shallows, hit, 0.5f, 1));
    EXPECT_NEAR(hit.position.y, shallows.y, 0.3f);
    const Vector3 bottom = Below(pond, kGround)->point;
    EXPECT_FALSE(Nav().SamplePosition(bottom, hit, 1.5f, 1)) << "the deep pond's bed is walkable";
    const Vector3 streamBed = Below(Where("stream").pos, kGround)->point;
    EXPECT_FALSE(Nav().SamplePosition(streamBed, hit, 0.5f, 1)) << "the stream's bed is walkable";
    // Across the pond from north to south: round it, never over the deep middle.
    engine::NavMeshHit n, s;
    ASSERT_TRUE(Nav().SamplePosition(pond + Vector3{0, 0.6f, 22}, n, 1.0f, 1));
    ASSERT_TRUE(Nav().SamplePosition(pond + Vector3{0, 0.6f, -22}, s, 1.0f, 1));
    engine::NavMeshPath path;
    ASSERT_TRUE(Nav().CalculatePath(n.position, s.position, 1, path));
    EXPECT_EQ(path.status, engine::NavMeshPathStatus::PathComplete);
    for (std::size_t i = 1; i < path.corners.size(); ++i) {
        // Nearest approach of the leg to the pond's middle, on the ground plane.
        const Vector3 a{path.corners[i - 1].x, 0, path.corners[i - 1].z}, b{path.corners[i].x, 0, path.corners[i].z};
        const Vector3 c{pond.x, 0, pond.z}, ab = b - a;
        const float t = std::clamp(Vector3::Dot(c - a, ab) / std::max(ab.sqrMagnitude(), 1e-6f), 0.0f, 1.0f);
        auto bed = Below(a + ab * t + Vector3{0, pond.y, 0}, kGround);
        ASSERT_TRUE(bed);
        EXPECT_LT(pond.y - bed->point.y, 0.5f) << "leg " << i << " wades " << pond.y - bed->point.y << " m deep";
    }
}

TEST_F(ValleyGroundTest, EverythingPlacedStandsOnTheGround) {
    auto* terrain = game->scene()->Find("Ground")->GetComponent<engine::HeightFieldCollider>();
    ASSERT_NE(terrain, nullptr);
    int checked = 0;
    for (int id : TPCObjectsManager::GetAll()) {
        BaseTPCGameObject* r = TPCObjectsManager::Get(id);
        auto* item = dynamic_cast<TakebleObject*>(r);
        // Carried things go where their holder goes; houses are volumes, not things on the ground.
        const bool placed = item ? item->TakedBy() < 0 : dynamic_cast<InteractiveObject*>(r) != nullptr;
        if (!placed) continue;
        float y = 0;
        ASSERT_TRUE(terrain->SampleHeight(r->Position().x, r->Position().z, y)) << id;
        EXPECT_NEAR(r->Position().y, y, 0.2f) << "record " << id << " at " << r->Position().x << ", "
                                               << r->Position().z;
        ++checked;
    }
    EXPECT_GE(checked, 8);
}
