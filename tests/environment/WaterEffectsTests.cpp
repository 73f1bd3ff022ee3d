/*
 * Checks the arithmetic behind the water, grass and lava effects, mostly without a running world.
 * Ground, water and walls are small ray functions handed to the code under test, so the right
 * answer can be worked out by hand. Random generators have fixed seeds, and the checks on them use
 * bounds and counts more than exact places. Bake functions turn rays into points, and an emitter
 * then draws particles from such points near the camera. Further tests cover content errors, event
 * subscriptions and the search for a node by name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "character/GlobalTPCEvents.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/TransformHelper.hpp"
#include "environment/WaterSurfaceEffects.hpp"

namespace QVTPC {
namespace {

TEST(RipplePool, BoundedNearTheCameraAndExpiring) {
    std::mt19937 rng(1);
    RipplePool pool(4, 2.0f);
    const Vector3 cam{0, 0, 0};
    // Ripples farther than 20 units from the camera are refused, so 25 is turned down and 15 below
    // is taken.
    EXPECT_FALSE(pool.Spawn({25, 0, 0}, Vector3::up(), cam, rng));  // too far from the camera
    // The normal has length 3 on purpose: used as it is, it would lift the ripple by 0.15 instead
    // of 0.05.
    EXPECT_TRUE(pool.Spawn({15, 0, 0}, {0, 3, 0}, cam, rng));
    ASSERT_EQ(pool.Active().size(), 1u);
    // Lifted off the surface along the normalised normal; a whole-degree turn.
    EXPECT_NEAR(pool.Active()[0].position.y, 0.05f, 1e-5f);
    const float a = pool.Active()[0].angle;
    EXPECT_EQ(a, std::floor(a));
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
    // Ageing the first ripple by a second makes it clearly the oldest before the pool is filled.
    pool.Tick(1.0f);
    // Ten spawns go into a pool of four, all of them within reach of the camera. A full pool takes
    // its oldest slot again and does not refuse, so the ripple at x = 15 must be gone.
    for (int i = 0; i < 10; ++i) pool.Spawn({static_cast<float>(i), 0, 0}, Vector3::up(), cam, rng);
    EXPECT_EQ(pool.Active().size(), 4u);
    for (const auto& c : pool.Active()) EXPECT_NE(c.position.x, 15.0f) << "the oldest ripple is reused first";
    // At 1.9 s the new ripples are still inside their life of 2 s; the next 0.2 s brings them to
    // 2.1 and ends them.
    pool.Tick(1.9f);
    EXPECT_EQ(pool.Active().size(), 4u);
    pool.Tick(0.2f);
    EXPECT_TRUE(pool.Active().empty());
}

TEST(RipplePool, ControllerListensOnlyWhileEnabled) {
    // The events are static. Handlers left over from another test would spoil the subscriber count
    // checked at the end.
    GlobalTPCEvents::Reset();
    WaterCirclesEffectController c;
    c.Configure({{"capacity", 8}, {"lifeTime", 3}});
    c.OnEnable();
    GlobalTPCEvents::OnWaterCircle({1, 0, 1}, Vector3::up());
    GlobalTPCEvents::OnWaterCircle({30, 0, 0}, Vector3::up());  // beyond 20 units of the camera
    EXPECT_EQ(c.Pool().Active().size(), 1u);
    c.OnDisable();
    GlobalTPCEvents::OnWaterCircle({2, 0, 2}, Vector3::up());
    // Disabling stops new ripples but leaves the one already in the pool; the count of 0 below
    // shows that the handler really came off the event.
    EXPECT_EQ(c.Pool().Active().size(), 1u);
    EXPECT_EQ(GlobalTPCEvents::OnWaterCircle.count(), 0u);
    GlobalTPCEvents::Reset();
}

// A number a field cannot hold is refused with the place of the field, as any other bad
// content is: a ripple capacity of 6e94 once reached an unsigned conversion unchecked.
TEST(WaterComponents, NumbersOutOfRangeForTheirFieldAreContentErrors) {
    // Instantiate finds components by their type name, so without the registration every case
    // would fail for the wrong reason.
    RegisterWaterComponents();
    struct Case {
        const char* type;
        const char* field;
        nlohmann::json value;
    };
    // The values fail in different ways: -1 and 2.5 are no whole counts, 1e20 is above the largest
    // unsigned 64-bit number of about 1.8e19, 1e39 and 1e300 are above the largest float of about
    // 3.4e38, and "soon" is no number at all.
    const Case cases[] = {
        {"WaterCirclesEffectController", "capacity", 6.4e94},
        {"WaterCirclesEffectController", "capacity", -1},
        {"WaterCirclesEffectController", "capacity", 2.5},
        {"WaterCirclesEffectController", "lifeTime", 1e300},
        {"GrassGenerator", "capacity", 1e20},
        {"GrassGenerator", "Delay", "soon"},
        {"WaterSurfaceEffectsController", "center", {0, 1e300, 0}},
        {"StreamRiverEffectController", "stepWave", 1e39},
        {"LavaMaterialsEffect", "offsetMultiplier", 1e300},
        // Start would probe every point of the box's grid: 1e23 of them never finished.
        {"StreamRiverEffectController", "extents", {21.5, 8.9e22, 3.2}},
        {"WaterSurfaceEffectsController", "extents", {2000, 2, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field + " = " + c.value.dump());
        engine::Scene scene;
        // The doubled braces matter: the inner pair makes the object with type and field, the
        // outer one the array that holds it as its only component.
        const nlohmann::json node = {{"components", {{{"type", c.type}, {c.field, c.value}}}}};
        // A plain EXPECT_THROW would not look at the message. The catch does, because the error
        // has to name the field to be of use to whoever wrote the content.
        try {
            scene.Instantiate(node);
            ADD_FAILURE() << "taken";
        } catch (const engine::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
    // In range, the same fields are taken.
    engine::Scene scene;
    EXPECT_NO_THROW(scene.Instantiate(
        {{"components", {{{"type", "WaterCirclesEffectController"}, {"capacity", 8}, {"lifeTime", 3}}}}}));
}

// Flat ground at y = 0; grass triangles only where x > 0.
std::optional<Vector3> GrassOnEast(const Vector3& o, float len) {
    // A downward ray reaches y = 0 only if it starts at or above the ground and is long enough. At
    // x = 0 or less it finds no grass, so half of the field must stay bare.
    if (o.y < 0.0f || o.y - len > 0.0f || o.x <= 0.0f) return {};
    return Vector3{o.x, 0.0f, o.z};
}

TEST(GrassField, PlacesOnGrassTrianglesAroundTheCameraAndRecycles) {
    std::mt19937 rng(7);
    GrassField g;
    g.StepsDiameter = 20;
    g.Step = 2.0f;
    g.capacity = 600;
    const float radius = g.Radius();
    // Ten steps of 2 to each side and one step more: 20 + 2 = 22.
    EXPECT_FLOAT_EQ(radius, 22.0f);
    const Vector3 cam{0, 0.5f, 0};
    const int first = g.Run(cam, true, GrassOnEast, rng);
    EXPECT_GT(first, 100);
    EXPECT_LE(g.SpawnedCount(), 600u);
    // Spawned holds indices into Blades and not the blades themselves, as blades are reused and
    // keep their slot.
    for (size_t i : g.Spawned()) {
        const auto& b = g.Blades()[i];
        EXPECT_GT(b.position.x, 0.0f);
        // A blade may stand up to one step outside the radius, hence the added Step.
        EXPECT_LE(std::abs(b.position.x - cam.x), radius + g.Step);
        EXPECT_LE(std::abs(b.position.z - cam.z), radius + g.Step);
    }
    EXPECT_EQ(g.Run(cam + Vector3{2, 0, 0}, true, GrassOnEast, rng), 0) << "under 5 units: no run";
    const size_t before = g.SpawnedCount();
    // The move of 10 units passes the 5 that start a new run. The old and new spheres of radius 22
    // overlap widely, so only the cells newly reached get blades.
    const int moved = g.Run(cam + Vector3{10, 0, 0}, true, GrassOnEast, rng);
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, first) << "cells of the previous sphere are skipped";
    EXPECT_LE(g.SpawnedCount(), before + static_cast<size_t>(moved));
    // Every blade made is either standing or waiting in the pool; a blade lost or held twice would
    // break this sum.
    EXPECT_EQ(g.Blades().size(), g.SpawnedCount() + g.PoolCount());
    EXPECT_EQ(g.Run(cam, false, GrassOnEast, rng), 0);
    EXPECT_EQ(g.SpawnedCount(), 0u) << "below high quality all grass goes back";
}

TEST(GrassField, NeverMakesMoreThanItsCapacity) {
    std::mt19937 rng(3);
    GrassField g;
    g.StepsDiameter = 30;
    g.capacity = 200;
    auto everywhere = [](const Vector3& o, float len) -> std::optional<Vector3> {
        if (o.y < 0.0f || o.y - len > 0.0f) return {};
        return Vector3{o.x, 0.0f, o.z};
    };
    g.Run({0, 0.5f, 0}, true, everywhere, rng);
    EXPECT_EQ(g.SpawnedCount(), 200u);
    // All 200 blades made are in use: the field stopped making blades at its capacity instead of
    // making more and hiding them.
    EXPECT_EQ(g.Blades().size(), 200u);
}

// Water at y = 0 between two walls x = west and x = east (each facing the water), open in z.
struct Basin {
    float west, east;
    int calls = 0;
    std::optional<WaterRayHit> operator()(const Vector3& o, const Vector3& d, float len, int mask) {
        ++calls;
        // A mostly downward ray looks for water. It needs the water layer in its mask and a start
        // strictly between the walls, so outside the basin there is none.
        if (d.y < -0.5f) {
            if ((mask & kWaterLayerMask) && o.y >= 0.0f && o.y - len <= 0.0f && o.x > west && o.x < east)
                return WaterRayHit{{o.x, 0.0f, o.z}, Vector3::up()};
            return {};
        }
        // A level ray meets the east wall after (east - x) / d.x: from x = 30 straight toward a
        // wall at 40 that is 10. The bound on d.x avoids dividing by nearly zero, and the small
        // gap keeps a ray that starts at the wall from hitting it again.
        if (d.x > 1e-4f && o.x < east - 1e-3f) {
            const float t = (east - o.x) / d.x;
            if (t <= len) return WaterRayHit{o + d * t, {-1, 0, 0}};
        }
        // The same for the west wall, where both the difference and d.x are negative, so t is
        // positive again; the normal points to +x, into the water.
        if (d.x < -1e-4f && o.x > west + 1e-3f) {
            const float t = (west - o.x) / d.x;
            if (t <= len) return WaterRayHit{o + d * t, {1, 0, 0}};
        }
        return {};
    }
};

TEST(ShoreWaves, PointsFaceTheShoreAndNeedOpenWater) {
    struct Case {
        float west, east;
        bool expectPoints;
    };
    // The first basin is 80 wide and has room for waves from both shores. The second is only 12
    // wide: a point ten units out from the east wall would be at x = 30, 2 from the west wall, so
    // none is made.
    for (const Case& k : {Case{-40, 40, true}, Case{28, 40, false}}) {
        Basin b{k.west, k.east};
        auto ray = [&b](const Vector3& o, const Vector3& d, float l, int m) { return b(o, d, l, m); };
        const auto pts = BakeShoreWaves({0, 2, 0}, {40, 2, 20}, 5.0f, 15.0f, 10.0f, ray);
        EXPECT_EQ(!pts.empty(), k.expectPoints) << k.west;
        for (const auto& p : pts) {
            EXPECT_FLOAT_EQ(p.speed, 1.0f);
            // The walls face along x and the water is open in z, so a wave heading for a shore
            // moves along x only.
            EXPECT_NEAR(std::abs(p.direction.x), 1.0f, 1e-5f);
            // Ten units out from the shore, heading toward it.
            if (p.direction.x > 0) EXPECT_NEAR(p.startPosition.x, k.east - 10.0f, 1e-3f);
            else EXPECT_NEAR(p.startPosition.x, k.west + 10.0f, 1e-3f);
            EXPECT_FLOAT_EQ(p.rotation3d.x, 90.0f);
        }
    }
}

TEST(StreamFoam, FlowsDownTheSlopeWithStrengthFromSteepness) {
    // A slope of 2 degrees gives s = 0.0349 and so a speed of 0.0349 * 50 = 1.745, below the cap
    // of 5; a much steeper one would test only the cap. The normal keeps length 1 through the
    // square root.
    const float s = std::sin(2.0f * 3.14159265f / 180.0f);
    const Vector3 n = Vector3{s, std::sqrt(1 - s * s), 0};  // falls toward +x
    auto sloped = [&](const Vector3& o, const Vector3& d, float len, int) -> std::optional<WaterRayHit> {
        if (d.y < -0.5f && o.y >= 0.0f && o.y - len <= 0.0f) return WaterRayHit{{o.x, 0, o.z}, n};
        return {};
    };
    const auto pts = BakeStreamFoam({0, 0.5f, 0}, {3, 0.5f, 2}, 1.0f, sloped);
    // The box reaches 3 to each side in x and 2 in z. At a step of 1 that is 6 by 4 points, so one
    // end of each axis is left out.
    ASSERT_EQ(pts.size(), 6u * 4u);
    for (const auto& p : pts) {
        EXPECT_GT(p.direction.x, 0.99f);
        // The foam moves within the surface, at right angles to its normal, and does not fall
        // straight down.
        EXPECT_NEAR(Vector3::Dot(p.direction, n), 0.0f, 1e-5f);
        EXPECT_NEAR(p.speed, std::min(5.0f, s * 50.0f), 1e-4f);
        // Each point is lifted 0.1 along the normal, so its height is 0.1 times the normal's y.
        EXPECT_NEAR(p.startPosition.y, n.y * 0.1f, 1e-5f);
    }
    // Level water has no downhill direction, so a hit with an upright normal gives no point even
    // though each ray hits.
    auto flat = [](const Vector3& o, const Vector3&, float, int) -> std::optional<WaterRayHit> {
        return WaterRayHit{o, Vector3::up()};
    };
    EXPECT_TRUE(BakeStreamFoam({0, 0.5f, 0}, {3, 0.5f, 2}, 1.0f, flat).empty());
}

// At 1e8 a float holds only every eighth metre, so adding a step of 1 m leaves the
// coordinate where it was; the grid still ends, with no more probes than its size allows.
TEST(StreamFoam, AGridFarFromTheOriginEnds) {
    int probes = 0;
    // Each probe misses, so the results are empty and only the number of calls matters. A loop
    // that waited for the coordinate to pass its end would not come back.
    auto counting = [&](const Vector3&, const Vector3&, float, int) -> std::optional<WaterRayHit> {
        ++probes;
        return {};
    };
    EXPECT_TRUE(BakeStreamFoam({1e8f, 0.5f, 0}, {10, 0.5f, 2}, 1.0f, counting).empty());
    EXPECT_GT(probes, 0);
    // The limit is one more than twice the half size for each axis: 21 in x, 2 in y and 5 in z,
    // 210 probes. For the shore box below, 5 * 21 * 5 gives 525.
    EXPECT_LE(probes, 21 * 2 * 5);
    probes = 0;
    EXPECT_TRUE(BakeShoreWaves({0, 1e8f, 0}, {2, 10, 2}, 1.0f, 15.0f, 10.0f, counting).empty());
    EXPECT_GT(probes, 0);
    EXPECT_LE(probes, 5 * 21 * 5);
    // Flat along one axis: no points, however far the box reaches along the others.
    probes = 0;
    EXPECT_TRUE(BakeStreamFoam({0, 0, 0}, {1e30f, 0, 1e30f}, 1.0f, counting).empty());
    EXPECT_EQ(probes, 0);
}

TEST(WaterPointEmitter, BatchesNearTheCameraAndThrottles) {
    std::mt19937 rng(5);
    WaterPointEmitter e;
    e.spawnByFrame = 3;
    e.spawnDist = 50;
    // The points lie one unit apart along x from 0 to 399, so only the first 51 are within 50
    // units of the camera at the origin. Each moves along z with speed 2.
    for (int i = 0; i < 400; ++i) e.bakedPoints.push_back({{static_cast<float>(i), 0, 0}, {0, 0, 1}, {}, 2.0f});
    double t = 0;
    e.Tick(t, 0.0f, {}, rng);  // the first batch is drawn
    EXPECT_TRUE(e.Particles().empty());
    ASSERT_FALSE(e.Batch().empty());
    EXPECT_LE(e.Batch().size(), 100u);
    for (const auto& p : e.Batch()) EXPECT_LE(p.startPosition.x, 50.0f);
    // The second tick spawns spawnByFrame particles from the batch. The next comes only 0.01 s
    // later and adds none; the one at t = 0.12 is past the 0.1 s wait and adds three more.
    e.Tick(t += 0.01, 0.01f, {}, rng);
    EXPECT_EQ(e.Particles().size(), 3u);
    e.Tick(t += 0.01, 0.01f, {}, rng);
    EXPECT_EQ(e.Particles().size(), 3u) << "a step every 0.1 s";
    e.Tick(t += 0.1, 0.1f, {}, rng);
    EXPECT_EQ(e.Particles().size(), 6u);
    EXPECT_NEAR(e.Particles()[0].velocity.z, 2.0f, 1e-6f);

    // With no baked points there is nothing to draw a batch from, and repeated ticks must leave
    // the emitter empty without failing.
    WaterPointEmitter none;
    for (int i = 0; i < 5; ++i) none.Tick(i * 0.2, 0.2f, {}, rng);
    EXPECT_TRUE(none.Particles().empty());
}

TEST(LavaAndWaterLook, FollowTimeAndQuality) {
    const engine::Color hi{1, 0.5f, 0, 1}, lo{0.2f, 0.1f, 0, 1};
    const LavaLook a = LavaAt(0.0f, hi, lo);
    EXPECT_FLOAT_EQ(a.offsetX, 0.0f);
    // At time 0 the glow is midway between the two colours: (1 + 0.2) / 2 = 0.6. A quarter wave
    // later it is wholly the low one, 0.2.
    EXPECT_NEAR(a.emisColor.r, 0.6f, 1e-5f);
    const LavaLook b = LavaAt(3.14159265f / 2.0f, hi, lo);
    EXPECT_NEAR(b.emisColor.r, 0.2f, 1e-5f);
    EXPECT_NEAR(b.offsetX, 0.1f, 1e-5f);
    // The y offset runs at 0.8 of the speed of x: at the same moment it is 0.1 * sin(1.2566),
    // about 0.095, so the two drift apart.
    EXPECT_NEAR(b.offsetY, 0.1f * std::sin(3.14159265f / 2.0f * 0.8f), 1e-5f);
    EXPECT_TRUE(WaterLookFor(true).reflections);
    EXPECT_FALSE(WaterLookFor(false).highMaterial);
}

TEST(TransformHelper, FindsTheFirstNodeOfANameDepthFirstRootIncluded) {
    engine::Scene scene;
    engine::Node* root = scene.CreateNode("Hips");
    engine::Node* spine = scene.CreateNode("Spine", root);
    engine::Node* hand = scene.CreateNode("Hand", spine);
    // This Hand lies directly under the root, a level above the other one. A search level by level
    // would find it first, so getting the one below Spine shows that the search goes depth first.
    engine::Node* laterHand = scene.CreateNode("Hand", root);
    (void)laterHand;
    EXPECT_EQ(TransformHelper::FindTransform(root, "Hips"), root);
    EXPECT_EQ(TransformHelper::FindTransform(root, "Hand"), hand);
    // The search only goes down from the node it is given: Hips is the parent of Spine and is not
    // found from there. A null start below gives null.
    EXPECT_EQ(TransformHelper::FindTransform(spine, "Hips"), nullptr);
    EXPECT_EQ(TransformHelper::FindTransform(nullptr, "Hand"), nullptr);
}

}  // namespace
}  // namespace QVTPC
