// The path finder on a real navigation mesh: a 40 x 40 m floor with a wall across it
// and a separate island, a clock the test moves, and counts of the mesh queries.
#include "ai/PathFinder.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/navigation/NavMesh.hpp"
#include "engine/platform/Random.hpp"

namespace {

using engine::Vector3;
using QVTPC::PathFinder;

class CountingMesh : public PathFinder::IMeshService {
  public:
    explicit CountingMesh(const engine::NavMesh* mesh) : mesh_(mesh) {}
    bool SamplePosition(const Vector3& s, engine::NavMeshHit& hit, float r, int mask) override {
        ++samples;
        return IMeshService::SamplePosition(s, hit, r, mask);
    }
    bool CalculatePath(const Vector3& a, const Vector3& b, int mask, engine::NavMeshPath& p) override {
        ++routes;
        return IMeshService::CalculatePath(a, b, mask, p);
    }
    float GameTime() override { return now; }

    float now = 5.0f;
    int samples = 0;
    int routes = 0;

  protected:
    const engine::NavMesh* Mesh() override { return mesh_; }

  private:
    const engine::NavMesh* mesh_;
};

// The wall: 12 m long across x at z = 0, 1 m thick.
bool InsideWall(const Vector3& p) {
    return std::fabs(p.x) < 6.0f && std::fabs(p.z) < 0.5f;
}

class PathFinderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        engine::NavMeshGeometry g;
        g.AddBox({0, -0.05f, 0}, {40, 0.1f, 40}, engine::Quaternion::identity());
        g.AddBox({0, 1.5f, 0}, {12, 3, 1}, engine::Quaternion::identity(), engine::NavMeshGeometry::kNotWalkable);
        g.AddBox({100, -0.05f, 0}, {10, 0.1f, 10}, engine::Quaternion::identity());  // island
        mesh_ = new engine::NavMesh();
        mesh_->Build(g);
    }
    static void TearDownTestSuite() {
        delete mesh_;
        mesh_ = nullptr;
    }
    void SetUp() override {
        engine::Random::InitState(5);
        PathFinder::SetMeshService(&service);
    }
    void TearDown() override { PathFinder::SetMeshService(nullptr); }

    static float Length(const std::vector<Vector3>& pts) {
        float d = 0;
        for (std::size_t i = 1; i < pts.size(); ++i) d += Vector3::Distance(pts[i - 1], pts[i]);
        return d;
    }

    static inline engine::NavMesh* mesh_ = nullptr;
    CountingMesh service{mesh_};
};

TEST_F(PathFinderTest, RouteRunsFromTheWalkerAroundTheWallToTheTrueTarget) {
    PathFinder pf(1.0f);
    const Vector3 from{-2, 0.5f, -5}, to{2, 0.5f, 5};
    pf.Update(from, to);
    // The walker's own point and its snapped point lie straight below/at it: direction
    // skips them and points at the first corner around the wall.
    const auto& route = pf.CalculatedPath();
    ASSERT_GE(route.size(), 3u);
    EXPECT_EQ(route.back(), to);
    EXPECT_NE(route.front(), from);
    bool aroundAnEnd = false;
    for (const auto& p : route) aroundAnEnd |= std::fabs(p.x) >= 6.0f;
    EXPECT_TRUE(aroundAnEnd) << "the route goes round one end of the wall";
    const Vector3 toFirst = Vector3(route.front().x - from.x, 0, route.front().z - from.z).normalized();
    EXPECT_NEAR(Vector3::Distance(pf.GetDirection(), toFirst), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pf.GetDirection().y, 0.0f);
    // Straight across would be ~10.8 m; round the wall's end it is more.
    EXPECT_GT(pf.GetDistance(), 14.0f);
    EXPECT_LT(pf.GetDistance(), 25.0f);
    EXPECT_EQ(pf.RouteStatus(), engine::NavMeshPathStatus::PathComplete);
    EXPECT_TRUE(PathFinder::HasPath(from, to));
    EXPECT_FALSE(PathFinder::HasPath(from, {100, 0, 0})) << "the island is not reachable";
    PathFinder island(1.0f);
    island.Update(from, {100, 0.5f, 0});
    EXPECT_EQ(island.RouteStatus(), engine::NavMeshPathStatus::PathPartial);
    EXPECT_EQ(island.CalculatedPath().back(), Vector3(100, 0.5f, 0)) << "still ends at the true target";
}

TEST_F(PathFinderTest, RePlansAtMostOncePerIntervalUnlessAPointOnThePathIsAsked) {
    PathFinder pf(1.0f);
    pf.Update({-2, 0, -5}, {2, 0, 5});
    EXPECT_EQ(service.routes, 1);
    for (int i = 0; i < 30; ++i) {
        service.now += 0.03f;
        pf.UpdateMyPos({-2, 0, -5.0f + 0.01f * i});
    }
    EXPECT_EQ(service.routes, 1);
    service.now += 0.2f;
    pf.SetTarget({3, 0, 5});
    EXPECT_EQ(service.routes, 2);
    // Right after that plan, for the same ends: the route is what a re-plan would give,
    // and asking for points plans nothing more.
    const auto planned = pf.CalculatedPath();
    pf.GetPointOnPath(1.0f);
    pf.GetPointOnPath(0.5f);
    EXPECT_EQ(service.routes, 2);
    EXPECT_EQ(pf.CalculatedPath(), planned);
    // Once the walker has moved, asking for a point re-plans at once, inside the interval.
    pf.UpdateMyPos({-2, 0, -4.5f});
    EXPECT_EQ(service.routes, 2);
    pf.GetPointOnPath(1.0f);
    EXPECT_EQ(service.routes, 3) << "asking for a point re-plans at once";
    PathFinder fresh(1.0f);
    fresh.Update({-2, 0, -4.5f}, {3, 0, 5});
    EXPECT_EQ(pf.CalculatedPath(), fresh.CalculatedPath());
    EXPECT_EQ(pf.GetDistance(), fresh.GetDistance());
    // And later, even at the same spot.
    service.now += 0.01f;
    pf.GetPointOnPath(1.0f);
    EXPECT_EQ(service.routes, 5);
    pf.Reset();
    EXPECT_TRUE(pf.CalculatedPath().empty());
    pf.UpdateMyPos({-2, 0, -5});
    EXPECT_EQ(service.routes, 6) << "a reset re-plans at the next update";
}

// A plan whose steering had to draw a random heading is made again when a point is
// asked: that second plan draws again, and the game's random stream moves on as it did.
TEST_F(PathFinderTest, APointAskedAfterARandomHeadingStillRePlansAndDraws) {
    PathFinder pf(1.0f);
    const Vector3 at = PathFinder::GetClosestNavPoint({-2, 0, -10}, 2);
    // The target straight above the walker: every route point lies under it.
    pf.Update(at, at + Vector3(0, 3, 0));
    ASSERT_GT(pf.GetDistance(), 0.5f);
    ASSERT_NEAR(pf.GetDirection().magnitude(), 1.0f, 1e-5f);
    const int routes = service.routes;
    const auto before = engine::Random::state();
    pf.GetPointOnPath(1.0f);
    EXPECT_EQ(service.routes, routes + 1);
    EXPECT_NE(engine::Random::state(), before);
}

TEST_F(PathFinderTest, PointsOnThePath) {
    PathFinder pf(1.0f);
    const Vector3 from{-2, 0.5f, -10}, to{-2, 0.5f, -4};  // straight, clear of the wall
    pf.Update(from, to);
    const float length = pf.GetDistance();
    EXPECT_NEAR(length, 6.0f, 1.0f);

    EXPECT_EQ(pf.GetPointOnPath(0.0f), pf.AgentPos());
    EXPECT_EQ(pf.GetPointOnPath(-3.0f), pf.AgentPos());
    EXPECT_EQ(pf.GetPointOnPath(std::nanf("")), pf.AgentPos());
    EXPECT_EQ(pf.GetPointOnPath(length + 5.0f), to);
    // Measured from the walker, also after its own points were dropped from the route.
    const Vector3 mid = pf.GetPointOnPath(3.0f);
    EXPECT_NEAR(mid.z, -7.0f, 0.2f);
    EXPECT_NEAR(mid.x, -2.0f, 0.05f);

    // Exactly at the next corner answers that corner, not the end of the route.
    PathFinder round(1.0f);
    round.Update({-2, 0.5f, -5}, {2, 0.5f, 5});
    const Vector3 corner = round.CalculatedPath().front();
    ASSERT_GE(std::fabs(corner.x), 5.0f) << "the first point is a corner at the wall's end";
    EXPECT_EQ(round.GetPointOnPath(Vector3::Distance(round.AgentPos(), corner)), corner);
}

TEST_F(PathFinderTest, DirectionRulesAtTheEndOfTheRoute) {
    struct Case {
        Vector3 from, to;
        bool random;
    } cases[] = {{{-2, 0, -10}, {-2, 0, -6}, true}, {{-2, 0, -10}, {-2, 0, -9.6f}, false}};
    for (auto c : cases) {
        // On the mesh's own height, so the length is the horizontal one.
        c.from = PathFinder::GetClosestNavPoint(c.from, 2);
        c.to = PathFinder::GetClosestNavPoint(c.to, 2);
        PathFinder pf(1.0f);
        pf.Update(c.from, c.to);
        ASSERT_EQ(pf.GetDistance() > 0.5f, c.random);
        // Walk onto every point of the route within the interval: each is dropped as it
        // is reached, and the stale length stays.
        for (int guard = 0; guard < 20 && pf.CalculatedPath().size() > 1; ++guard) {
            service.now += 0.01f;
            pf.UpdateMyPos(pf.CalculatedPath().front());
        }
        ASSERT_EQ(pf.CalculatedPath().size(), 1u);
        ASSERT_EQ(pf.AgentPos().x, c.to.x);
        ASSERT_EQ(pf.AgentPos().z, c.to.z);
        if (c.random) {
            EXPECT_NEAR(pf.GetDirection().magnitude(), 1.0f, 1e-5f) << "a stale length above 0.5: some direction";
            EXPECT_FLOAT_EQ(pf.GetDirection().y, 0.0f);
        } else {
            EXPECT_EQ(pf.GetDirection(), Vector3::zero());
        }
    }
}

TEST_F(PathFinderTest, AWalkerOnItsNextPointSteersForTheOneAfter) {
    PathFinder pf(1.0f);
    pf.Update({-2, 0.5f, -5}, {2, 0.5f, 5});
    const auto route = pf.CalculatedPath();
    ASSERT_GE(route.size(), 2u);
    // Standing within 0.1 m of the next point drops it: steering turns to the next one.
    service.now += 0.1f;
    pf.UpdateMyPos(route[0] + Vector3(0.05f, 0, 0));
    ASSERT_EQ(pf.CalculatedPath().size(), route.size() - 1);
    const Vector3 off = route[1] - (route[0] + Vector3(0.05f, 0, 0));
    EXPECT_NEAR(Vector3::Distance(pf.GetDirection(), Vector3(off.x, 0, off.z).normalized()), 0.0f, 1e-4f);
}

TEST_F(PathFinderTest, ClosestNavPointWidensItsSearchWithinItsBound) {
    EXPECT_EQ(PathFinder::GetClosestNavPoint({3, 7, 3}, 0), Vector3(3, 7, 3));
    EXPECT_EQ(service.samples, 0) << "dist 0 asks nothing";

    // 2.4 m above the floor: out of reach of the point itself; the first probe of the unit
    // cube (x, y and z all one lower) finds the floor.
    const Vector3 p = PathFinder::GetClosestNavPoint({3, 2.4f, 3}, 2);
    EXPECT_LT(p.y, 0.5f);
    EXPECT_NEAR(p.x, 2.0f, 0.05f);
    EXPECT_NEAR(p.z, 2.0f, 0.05f);
    EXPECT_EQ(service.samples, 2);
    EXPECT_LE(service.samples, 28);

    service.samples = 0;
    const Vector3 nowhere{3, 30, 3};
    EXPECT_EQ(PathFinder::GetClosestNavPoint(nowhere, 2), nowhere);
    EXPECT_EQ(service.samples, 28);
    service.samples = 0;
    EXPECT_EQ(PathFinder::GetClosestNavPoint(nowhere, 4), nowhere);
    EXPECT_EQ(service.samples, 1 + 27 + 125 + 343);

    service.samples = 0;
    const Vector3 bad{std::nanf(""), 0, 0};
    EXPECT_TRUE(std::isnan(PathFinder::GetClosestNavPoint(bad, 3).x));
    EXPECT_EQ(service.samples, 0);
}

TEST_F(PathFinderTest, OffMeshTargetLeavesAStraightRouteToIt) {
    PathFinder pf(1.0f);
    const Vector3 target{0, 0, 60};  // far off the floor
    pf.Update({-2, 0.5f, -10}, target);
    const auto& route = pf.CalculatedPath();
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back(), target);
    EXPECT_GT(pf.GetDirection().z, 0.0f);
    EXPECT_FALSE(PathFinder::HasPath({-2, 0.5f, -10}, target));
}

TEST_F(PathFinderTest, BackMeshAndRandomPoints) {
    PathFinder pf(1.0f);
    pf.Update({0, 0.5f, -19}, {0, 0.5f, -10});  // at the floor's edge, facing inward
    ASSERT_GT(pf.GetDirection().z, 0.5f);
    EXPECT_FALSE(pf.HasBackNavMesh());
    pf.Reset();
    pf.Update({0, 0.5f, -10}, {0, 0.5f, -5});
    EXPECT_TRUE(pf.HasBackNavMesh());

    for (int i = 0; i < 10; ++i) {
        const Vector3 r = PathFinder::RandomPoint({-5, 0, -10}, 3.0f);
        EXPECT_LT(std::fabs(r.y), 0.5f);
        EXPECT_NEAR(Vector3::Distance({r.x, 0, r.z}, {-5, 0, -10}), 3.0f, 0.2f);
    }
    // Nowhere near the mesh: the unsnapped point.
    const Vector3 far = PathFinder::RandomPoint({0, 50, 0}, 2.0f);
    EXPECT_FLOAT_EQ(far.y, 50.0f);
    EXPECT_NEAR(Vector3::Distance(far, {0, 50, 0}), 2.0f, 1e-4f);
}

TEST_F(PathFinderTest, AWalkerFollowingTheRouteGetsRoundTheWallToItsTarget) {
    PathFinder pf(1.0f);
    Vector3 pos{1, 0.2f, -6};
    const Vector3 target{-1, 0.2f, 6};
    pf.Update(pos, target);
    const int routesAtStart = service.routes;
    constexpr float kStep = 0.03f, kSpeed = 3.0f;
    float t = 0;
    for (; t < 30.0f && Vector3::Distance(Vector3(pos.x, 0, pos.z), Vector3(target.x, 0, target.z)) > 0.3f;
         t += kStep) {
        service.now += kStep;
        pos = pos + pf.GetDirection() * (kSpeed * kStep);
        ASSERT_FALSE(InsideWall(pos)) << "walked into the wall at " << pos.x << ", " << pos.z;
        pf.UpdateMyPos(pos);
    }
    EXPECT_LT(t, 30.0f) << "never reached the target";
    // The route is planned again about once a second of walking.
    EXPECT_NEAR(service.routes - routesAtStart, static_cast<int>(t), 2);
}

TEST_F(PathFinderTest, NoMeshMeansStraightForTheTarget) {
    PathFinder::SetMeshService(nullptr);  // the active scene's mesh: there is none
    PathFinder pf(1.0f);
    pf.Update({0, 0, 0}, {0, 0, 10});
    EXPECT_EQ(pf.GetDirection(), Vector3(0, 0, 1));
    EXPECT_NEAR(pf.GetDistance(), 10.0f, 1e-4f);
    EXPECT_FALSE(PathFinder::HasPath({0, 0, 0}, {0, 0, 10}));
}

}  // namespace
