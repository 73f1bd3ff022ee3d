// Physics world through scene components: queries, bodies, triggers.
#include "engine/physics/Physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

using namespace engine;

namespace {

// Builds small scenes, advances them in fixed steps of 0.03 s and checks what queries, bodies and
// trigger callbacks report. The fixture makes a fresh scene active for each test, and the static
// Physics queries work on that active scene. Box places static colliders, Steps moves time
// forward, and TriggerProbe records callbacks so that tests can compare counts. Tests that compare
// separate runs build scenes of their own and step them directly.
constexpr float kStep = 0.03f;
// These are bit positions, not masks: layer 4 is selected by 1 << 4 = 16, and layer 0 by the mask
// 1 that many queries below pass.
constexpr int kGround = 0, kCharacters = 1, kWater = 4;

// The scene is owned here, while world is a plain pointer obtained from it and must not be used
// after TearDown.
class PhysicsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = std::make_unique<Scene>("physics");
        SceneManager::SetActiveScene(scene.get());
        world = &PhysicsWorld::Of(*scene);
    }
    void TearDown() override {
        // The active pointer is cleared first so that it does not refer to a destroyed scene.
        SceneManager::SetActiveScene(nullptr);
        scene.reset();
    }

    // The position is the centre of the box: at y = -0.5 with height 1, its top lies at y = 0. No
    // Rigidbody is added, so the box stays where it is put.
    Node* Box(const char* name, Vector3 pos, Vector3 size, int layer = kGround) {
        Node* n = scene->CreateNode(name);
        n->SetLayer(layer);
        n->SetPosition(pos);
        n->AddComponent<BoxCollider>().SetSize(size);
        return n;
    }
    // Simulated time is n * 0.03 s, so Steps(10) covers 0.3 s and Steps(100) covers 3 s.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene->FixedStep(kStep);
    }

    std::unique_ptr<Scene> scene;
    PhysicsWorld* world = nullptr;
};

// Counts trigger callbacks on its node.
struct TriggerProbe : Component {
    // The pointers are kept for counting and comparing; the probe does not own the colliders.
    std::vector<Collider*> entered, exited;
    void OnTriggerEnter(Collider& other) override { entered.push_back(&other); }
    void OnTriggerExit(Collider& other) override { exited.push_back(&other); }
};

}  // namespace

TEST_F(PhysicsFixture, RaysFollowLayerMasks) {
    // The tops are the centres plus half the heights: ground 0, water 2 + 0.1 = 2.1 and character
    // 5 + 0.5 = 5.5. These are the y values expected in the table.
    Node* ground = Box("ground", {0, -0.5f, 0}, {20, 1, 20}, kGround);
    Node* water = Box("water", {0, 2, 0}, {20, 0.2f, 20}, kWater);
    Node* body = Box("character", {0, 5, 0}, {1, 1, 1}, kCharacters);
    struct Case {
        const char* what;
        int mask;
        Node* expected;
        float y;
    } cases[] = {
        {"mask 1 hits ground only", 1, ground, 0.0f},
        {"mask 16 hits water", 1 << kWater, water, 2.1f},
        {"character layer", 1 << kCharacters, body, 5.5f},
        {"everything: the nearest", Physics::AllLayers, body, 5.5f},
        {"ground or water: water is nearer", 1 | (1 << kWater), water, 2.1f},
        {"a layer with nothing on it", 1 << 7, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool got = Physics::Raycast({0, 10, 0}, Vector3::down(), hit, 50.0f, c.mask);
        EXPECT_EQ(got, c.expected != nullptr) << c.what;
        // A miss leaves nothing to compare, so the detail checks run only when a hit was both
        // expected and found.
        if (!got || !c.expected) continue;
        EXPECT_EQ(hit.node, c.expected) << c.what;
        EXPECT_EQ(hit.collider, c.expected->GetComponent<Collider>()) << c.what;
        EXPECT_NEAR(hit.point.y, c.y, 1e-3f) << c.what;
        EXPECT_NEAR(hit.distance, 10.0f - c.y, 1e-3f) << c.what;
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f) << c.what;
    }
    // Range ends the ray; a zero direction finds nothing.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::down(), 9.9f, 1));
    // The direction has length 0.1, yet a range of 10.1 still reaches the ground. The range is
    // therefore in metres and not in multiples of the direction's length.
    EXPECT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::down() * 0.1f, 10.1f, 1));
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::zero(), 50.0f, -1));
}

TEST_F(PhysicsFixture, RaycastAllIsSortedAndHasOneHitPerCollider) {
    // The boxes are made out of distance order, so returning them in creation order would fail.
    // The one at x = 10 spans 9.5 to 10.5 and lies off the ray.
    Box("far", {0, 0, 30}, {4, 4, 1});
    Box("near", {0, 0, 10}, {4, 4, 1});
    Box("mid", {0, 0, 20}, {4, 4, 1});
    Box("beside", {10, 0, 15}, {1, 1, 1});
    auto hits = Physics::RaycastAll({0, 0, 0}, Vector3::forward(), 100.0f, 1);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].node->name(), "near");
    EXPECT_EQ(hits[1].node->name(), "mid");
    EXPECT_EQ(hits[2].node->name(), "far");
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-4f);
    // The front faces are at 9.5, 19.5 and 29.5, so a range of 15 reaches only the first.
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, Vector3::forward(), 15.0f, 1).size(), 1u);
    RaycastHit nearest;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), nearest, 100.0f, 1));
    EXPECT_EQ(nearest.node->name(), "near");
}

TEST_F(PhysicsFixture, RayStartingInsideAColliderDoesNotHitIt) {
    Box("wall", {0, 0, 0}, {2, 2, 2});
    Box("behind", {0, 0, 5}, {2, 2, 2});
    RaycastHit hit;
    // The ray starts at the centre of the first box. Its far side is not reported either, so the
    // next box along the ray is the result.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 10.0f, 1));
    EXPECT_EQ(hit.node->name(), "behind");
}

TEST_F(PhysicsFixture, DisabledOrInactiveCollidersAreNotHit) {
    Node* wall = Box("wall", {0, 0, 5}, {4, 4, 1});
    auto* box = wall->GetComponent<BoxCollider>();
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    // No step runs between these changes and the queries, so enabling, disabling and destroying
    // must take effect at once.
    box->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    box->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    wall->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    // The node is made active again first, so the miss that follows can only come from destroying
    // it.
    wall->SetActive(true);
    scene->DestroyImmediate(wall);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    // Destroying the node must also remove its collider from the world's count, not just hide it
    // from rays.
    EXPECT_EQ(world->colliderCount(), 0u);
}

TEST_F(PhysicsFixture, TriggersCanBeSkippedByQueries) {
    Node* volume = Box("volume", {0, 0, 5}, {4, 4, 1});
    volume->GetComponent<BoxCollider>()->SetIsTrigger(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1, QueryTriggerInteraction::Ignore));
    // A query without an explicit choice follows this world setting. Collide and Ignore override
    // it, as the queries on either side of this change show.
    world->queriesHitTriggers = false;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f, 1, QueryTriggerInteraction::Collide));
}

TEST_F(PhysicsFixture, MovedAndRotatedCollidersAreSeenAfterAStep) {
    Node* wall = Box("wall", {0, 0, 5}, {6, 2, 0.2f});
    wall->GetComponent<BoxCollider>()->SetCenter({0, 0, 1});  // the shape sits 1 m in front of the node
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20.0f, 1));
    // The centre is at z = 5 + 1 = 6 and half the thickness is 0.1, so the near face is at 5.9.
    EXPECT_NEAR(hit.distance, 5.9f, 1e-3f);
    // Yaw 90 turns the node's forward into world right: the shape now sits at x = +1.
    wall->SetRotation(Quaternion::Euler(0, 90, 0));
    wall->SetPosition({0, 0, 5});
    // The step lets the world take over the node's new pose before the next query.
    Steps(1);
    // After the turn the wall is thin along x and covers only 0.9 to 1.1, so a ray at x = 0 passes
    // it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20.0f, 1));
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, Vector3::forward(), hit, 20.0f, 1));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);  // a 6 m wide wall turned along z spans z = 2..8
    wall->SetLayer(3);
    // A layer change is checked after a step too. From then on mask 1 misses the wall and 1 << 3
    // finds it.
    Steps(1);
    EXPECT_FALSE(Physics::Raycast({1, 0, 0}, Vector3::forward(), 20.0f, 1));
    EXPECT_TRUE(Physics::Raycast({1, 0, 0}, Vector3::forward(), 20.0f, 1 << 3));
}

TEST_F(PhysicsFixture, SphereCastHitsWhatARayWouldMiss) {
    // The post covers x = 0.4 to 0.8. A ray at x = 0 misses it, a sphere of radius 0.5 overlaps it
    // by 0.1, and one of radius 0.1 passes by.
    Box("post", {0.6f, 0, 10}, {0.4f, 4, 0.4f});
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20.0f, 1));
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, Vector3::forward(), hit, 20.0f, 1));
    EXPECT_EQ(hit.node->name(), "post");
    // The distance is how far the sphere's centre travels. It touches the post's edge at x = 0.4,
    // z = 9.8 when the centre is sqrt(0.25 - 0.16) = 0.3 short of it, at about 9.5.
    EXPECT_GT(hit.distance, 9.0f);
    EXPECT_LT(hit.distance, 9.8f);
    EXPECT_NEAR(hit.point.x, 0.4f, 0.05f);
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.5f, Vector3::forward(), hit, 20.0f, 1 << kCharacters));
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.1f, Vector3::forward(), hit, 20.0f, 1));
}

TEST_F(PhysicsFixture, HeightFieldAndMeshAreHitWhereTheirSurfaceIs) {
    Node* terrain = scene->CreateNode("terrain");
    terrain->SetPosition({-10, 0, -10});
    // 21 samples at 1 m spacing span 20 m, and with the node at -10 the field covers -10 to 10 on
    // both axes. Samples are stored row by row, with x running fastest.
    std::vector<float> heights(21 * 21);
    for (int z = 0; z <= 20; ++z)
        for (int x = 0; x <= 20; ++x) heights[z * 21 + x] = 0.25f * x;  // slope rising to +x
    auto& hf = terrain->AddComponent<HeightFieldCollider>();
    hf.SetHeights(21, 21, 1.0f, 1.0f, heights);
    for (float x : {-8.0f, -2.5f, 0.0f, 7.3f}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({x, 20, 1.5f}, Vector3::down(), hit, 40.0f, 1)) << x;
        // Adding 10 turns world x into a distance from the field's edge: at x = -8 the surface is
        // at 0.25 * 2 = 0.5. The other x values include points between samples, so interpolation
        // is checked as well.
        EXPECT_NEAR(hit.point.y, 0.25f * (x + 10), 1e-3f) << x;
        float h = 0;
        // SampleHeight takes world coordinates, the same x and z as the ray, and must agree with
        // the height the ray found.
        ASSERT_TRUE(hf.SampleHeight(x, 1.5f, h));
        EXPECT_NEAR(h, hit.point.y, 1e-3f) << x;
        EXPECT_GT(hit.normal.y, 0.9f);
        EXPECT_LT(hit.normal.x, 0.0f);  // faces back down the slope
    }
    // x = 15 is past the field's edge at 10, so there is nothing to hit.
    EXPECT_FALSE(Physics::Raycast({15, 20, 0}, Vector3::down(), 40.0f, 1));

    Node* ramp = scene->CreateNode("ramp");
    ramp->SetPosition({0, 0, 30});
    // Two triangles form a square that rises from 0 at x = -2 to 2 at x = 2. At x = 1 the height
    // is 3 * 0.5 = 1.5.
    ramp->AddComponent<MeshCollider>().SetMesh({{-2, 0, -2}, {2, 2, -2}, {2, 2, 2}, {-2, 0, 2}},
                                               {0, 1, 2, 0, 2, 3});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 10, 30}, Vector3::down(), hit, 20.0f, 1));
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
    EXPECT_EQ(hit.node, ramp);
}

TEST_F(PhysicsFixture, BodyFallsUnderGravityAndRestsOnTheGround) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    Node* n = scene->CreateNode("ball");
    n->SetPosition({0, 5, 0});
    n->AddComponent<SphereCollider>().SetRadius(0.5f);
    auto& rb = n->AddComponent<Rigidbody>();
    Steps(10);  // 0.3 s
    // Free fall over 0.3 s is about 0.44 m. The tolerance of 0.1 leaves room for stepping, where
    // velocity changes only once per step.
    EXPECT_NEAR(n->position().y, 5.0f - 0.5f * 9.81f * 0.3f * 0.3f, 0.1f);
    EXPECT_LT(rb.velocity().y, -2.5f);
    // Three more seconds are ample for the fall of 4.5 m, which takes just under one. The ball
    // then rests with its centre one radius above the ground.
    Steps(100);
    EXPECT_NEAR(n->position().y, 0.5f, 0.05f);
    EXPECT_NEAR(rb.velocity().y, 0.0f, 0.1f);
}

TEST_F(PhysicsFixture, GravitySwitchVelocityAndImpulses) {
    Node* n = scene->CreateNode("body");
    n->SetLayer(kCharacters);
    n->AddComponent<CapsuleCollider>();
    auto& rb = n->AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetFreezeRotation(true);
    Steps(20);
    // With gravity off and no velocity the body must not drift at all, so the position is compared
    // without a tolerance.
    EXPECT_EQ(n->position(), Vector3::zero());

    rb.SetVelocity({2, 0, 0});
    Steps(10);
    // 2 m/s for 0.3 s gives 0.6 m.
    EXPECT_NEAR(n->position().x, 0.6f, 1e-3f);
    // VelocityChange adds to the velocity without regard to mass, and the result is readable
    // before any step. The x part must be left alone.
    rb.AddForce({0, 0, 3}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb.velocity().z, 3.0f, 1e-5f);
    EXPECT_NEAR(rb.velocity().x, 2.0f, 1e-5f);
    rb.SetMass(2.0f);
    rb.AddForce({0, 4, 0}, ForceMode::Impulse);  // 4 N·s on 2 kg
    EXPECT_NEAR(rb.velocity().y, 2.0f, 1e-5f);
    EXPECT_NEAR(rb.velocity().x, 2.0f, 1e-5f);  // kept across the property change

    // Velocity is reset first so that the final check sees only what gravity adds in 0.3 s, about
    // -2.94 m/s.
    rb.SetVelocity(Vector3::zero());
    rb.SetUseGravity(true);
    Steps(10);
    EXPECT_NEAR(rb.velocity().y, -9.81f * 0.3f, 0.01f);
    EXPECT_EQ(n->rotation(), Quaternion::identity());
}

TEST_F(PhysicsFixture, FrozenRotationSurvivesOffCentreHits) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    // The box is dropped tilted so that a corner lands first and the contact pushes it round.
    // Without the tilt both variants might land flat and show no difference.
    auto drop = [&](bool freeze) {
        Node* n = scene->CreateNode("box");
        n->SetPosition({0, 1, 0});
        n->SetRotation(Quaternion::Euler(20, 0, 30));
        n->AddComponent<BoxCollider>();
        n->AddComponent<Rigidbody>().SetFreezeRotation(freeze);
        return n;
    };
    Node* frozen = drop(true);
    // Taken before any step. It also serves for the second box, which starts with the same
    // rotation.
    const Quaternion start = frozen->rotation();
    Steps(60);
    EXPECT_LT(Quaternion::Angle(frozen->rotation(), start), 0.01f);
    // The first box is removed so that the second one falls on bare ground from the same place.
    scene->DestroyImmediate(frozen);
    Node* free = drop(false);
    Steps(60);
    EXPECT_GT(Quaternion::Angle(free->rotation(), start), 5.0f);
}

TEST_F(PhysicsFixture, TeleportingTheNodeMovesTheBody) {
    Node* n = scene->CreateNode("body");
    n->AddComponent<SphereCollider>();
    auto& rb = n->AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    // The move comes after the body was added, so the step must carry the node's position to the
    // body and not overwrite it with the old one.
    n->SetPosition({5, 5, 5});
    Steps(1);
    EXPECT_EQ(n->position(), Vector3(5, 5, 5));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({5, 20, 5}, Vector3::down(), hit, 30.0f));
    EXPECT_EQ(hit.rigidbody, &rb);
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
}

TEST_F(PhysicsFixture, LayerCollisionMatrixLetsBodiesPassThrough) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    Node* n = scene->CreateNode("ghost");
    n->SetLayer(kCharacters);
    n->SetPosition({0, 1, 0});
    n->AddComponent<SphereCollider>();
    n->AddComponent<Rigidbody>();
    world->IgnoreLayerCollision(kGround, kCharacters);
    // The pair is asked for in the opposite order to show that the setting holds both ways round.
    EXPECT_TRUE(world->GetIgnoreLayerCollision(kCharacters, kGround));
    Steps(30);
    // 0.9 s of free fall from y = 1 ends near -3. Had the ground stopped the sphere, it would have
    // stayed at about 0.5.
    EXPECT_LT(n->position().y, -1.0f);
}

TEST_F(PhysicsFixture, BouncinessMakesBodiesBounce) {
    auto height = [&](float bounciness) {
        // Each run gets a scene of its own, so nothing carries over from one bounciness to the
        // next. It need not be active, because no static query is made.
        auto s = std::make_unique<Scene>("bounce");
        Node* g = s->CreateNode("ground");
        g->SetPosition({0, -0.5f, 0});
        auto& gc = g->AddComponent<BoxCollider>();
        gc.SetSize({20, 1, 20});
        Node* n = s->CreateNode("ball");
        n->SetPosition({0, 3, 0});
        auto& c = n->AddComponent<SphereCollider>();
        PhysicMaterial m;
        m.bounciness = bounciness;
        // Maximum takes the larger of the two surfaces' values, so the ball's 0.9 is not averaged
        // down by the ground's material.
        m.bounceCombine = PhysicMaterialCombine::Maximum;
        c.SetMaterial(m);
        n->AddComponent<Rigidbody>();
        float best = 0;
        // Peaks count only once the ball has come near the ground, where its centre rests at 0.5.
        // Otherwise the starting height of 3 would be taken for a bounce.
        bool fell = false;
        for (int i = 0; i < 100; ++i) {
            s->FixedStep(kStep);
            if (n->position().y < 0.7f) fell = true;
            if (fell) best = std::max(best, n->position().y);
        }
        return best;
    };
    EXPECT_LT(height(0.0f), 0.7f);
    EXPECT_GT(height(0.9f), 1.5f);
}

TEST_F(PhysicsFixture, TriggerEnterFiresOncePerEntryOnBothNodes) {
    Node* volume = Box("trap", {0, 0, 0}, {2, 2, 2});
    // The volume has no body; the walker's Rigidbody is what makes the pair report. Both nodes
    // carry a probe because each side should receive its own callback.
    volume->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto& trapProbe = volume->AddComponent<TriggerProbe>();

    Node* walker = scene->CreateNode("walker");
    walker->SetLayer(kCharacters);
    walker->SetPosition({-5, 0, 0});
    auto& capsule = walker->AddComponent<CapsuleCollider>();
    auto& rb = walker->AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    auto& walkerProbe = walker->AddComponent<TriggerProbe>();

    rb.SetVelocity({5, 0, 0});
    Steps(60);  // 9 m: through the middle of the volume, then out of it
    rb.SetVelocity(Vector3::zero());
    EXPECT_GT(walker->position().x, 1.5f);
    // One entry is expected although the walker spent many steps inside. Each side is handed the
    // other's collider, not its own.
    ASSERT_EQ(trapProbe.entered.size(), 1u);
    EXPECT_EQ(trapProbe.entered[0], &capsule);
    ASSERT_EQ(walkerProbe.entered.size(), 1u);
    EXPECT_EQ(walkerProbe.entered[0], volume->GetComponent<Collider>());
    EXPECT_EQ(trapProbe.exited.size(), 1u);

    // Standing inside does not fire again; leaving and coming back does.
    walker->SetPosition({0, 0, 0});
    // Twenty steps inside the volume add just one entry to the earlier one.
    Steps(20);
    EXPECT_EQ(trapProbe.entered.size(), 2u);
    walker->SetPosition({10, 0, 0});
    // This step is what lets the world notice the departure. Without it the two moves would amount
    // to one from inside to inside, and no new entry would be due.
    Steps(1);
    walker->SetPosition({0.5f, 0, 0});
    Steps(5);
    EXPECT_EQ(trapProbe.entered.size(), 3u);
    EXPECT_EQ(walkerProbe.entered.size(), 3u);
    // One exit came from walking through and one from the jump to x = 10. The last visit has not
    // ended, so exits trail entries by one.
    EXPECT_EQ(trapProbe.exited.size(), 2u);
}

TEST_F(PhysicsFixture, DisabledCollidersAndStaticPairsDoNotFireTriggers) {
    Node* volume = Box("trap", {0, 0, 0}, {2, 2, 2});
    volume->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto& probe = volume->AddComponent<TriggerProbe>();
    Box("static wall inside", {0, 0, 0}, {1, 1, 1});  // no body: never an entry

    Node* walker = scene->CreateNode("walker");
    walker->SetPosition({0, 0, 0});
    auto& sphere = walker->AddComponent<SphereCollider>();
    // Disabled before the first step, so the body starts inside the trigger without ever having
    // entered it.
    sphere.SetEnabled(false);
    // A kinematic body is held in place, so the later changes in the count come from switching and
    // moving and not from physics.
    walker->AddComponent<Rigidbody>().SetIsKinematic(true);
    Steps(5);
    EXPECT_TRUE(probe.entered.empty());

    // Enabling it inside the volume is an entry; disabling and enabling again is another.
    sphere.SetEnabled(true);
    Steps(3);
    EXPECT_EQ(probe.entered.size(), 1u);
    sphere.SetEnabled(false);
    Steps(3);
    EXPECT_TRUE(probe.exited.empty());  // a disabled collider leaves silently
    sphere.SetEnabled(true);
    Steps(3);
    EXPECT_EQ(probe.entered.size(), 2u);

    // A disabled trigger reports nothing either.
    volume->GetComponent<BoxCollider>()->SetEnabled(false);
    walker->SetPosition({10, 0, 0});
    Steps(2);
    walker->SetPosition({0, 0, 0});
    Steps(2);
    // The sphere was moved out and back in while the trigger was off, and the count stays where it
    // was.
    EXPECT_EQ(probe.entered.size(), 2u);
}

TEST_F(PhysicsFixture, TriggerCallbackMayDisableTheOtherCollider) {
    struct Disabler : Component {
        int calls = 0;
        void OnTriggerEnter(Collider& other) override {
            ++calls;
            // This changes a collider while entries are still being delivered, so the world must
            // check the state again before each callback.
            other.SetEnabled(false);
        }
    };
    Node* volume = Box("killer", {0, 0, 0}, {4, 4, 4});
    volume->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto& killer = volume->AddComponent<Disabler>();
    std::vector<TriggerProbe*> probes;
    for (int i = 0; i < 3; ++i) {
        Node* n = scene->CreateNode("victim");
        // The centres are at x = -1, 0 and 1 with radius 0.3. That leaves 0.4 m between
        // neighbours, and all three are well inside the box, which reaches to 2.
        n->SetPosition({static_cast<float>(i) - 1.0f, 0, 0});
        n->AddComponent<SphereCollider>().SetRadius(0.3f);
        n->AddComponent<Rigidbody>().SetUseGravity(false);
        probes.push_back(&n->AddComponent<TriggerProbe>());
    }
    Steps(3);
    // Three steps with three victims still give three calls, because a disabled collider does not
    // enter again.
    EXPECT_EQ(killer.calls, 3);
    // The victims' own collider was disabled before their side of the entry was sent.
    for (auto* p : probes) EXPECT_TRUE(p->entered.empty());
}

TEST_F(PhysicsFixture, OverlapSphereFindsCollidersTouchingIt) {
    Box("a", {0, 0, 0}, {1, 1, 1});
    Box("b", {3, 0, 0}, {1, 1, 1});
    Box("c", {0, 0, 3}, {1, 1, 1}, kCharacters);
    // The centre is 1 m from the nearest face of both "a" and "b", so a radius of 1.2 touches each
    // while staying short of their centres.
    auto found = Physics::OverlapSphere({1.5f, 0, 0}, 1.2f, 1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->node()->name(), "a");
    EXPECT_EQ(found[1]->node()->name(), "b");
    // The sphere sits right on "c", but that box is on another layer. Leaving the mask out, as in
    // the next check, finds it.
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 3}, 1.0f, 1).empty());
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 3}, 1.0f).size(), 1u);
}

TEST(Physics, QueriesWithoutAnActiveWorldFindNothing) {
    // With no active scene the queries must return an empty result and not fail.
    SceneManager::SetActiveScene(nullptr);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::down(), hit, 10.0f, -1));
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, Vector3::down(), 10.0f, -1).empty());
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 1.0f, Vector3::down(), hit, 10.0f, -1));
}

TEST(Physics, SameSeedSameStepsSameWorld) {
    auto run = [] {
        Scene s("determinism");
        Node* g = s.CreateNode("ground");
        g->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>().SetSize({30, 1, 30});
        std::vector<Node*> boxes;
        for (int i = 0; i < 12; ++i) {
            Node* n = s.CreateNode("box");
            // Integer division and remainder lay the boxes out in rows of four. For i = 5 the
            // position is x = 0.7, y = 5.5, z = 0.6. The spacing is tight and the rotations
            // differ, so the boxes collide in many ways.
            n->SetPosition({(i % 4) * 0.7f, 1.0f + i * 0.9f, (i / 4) * 0.6f});
            n->SetRotation(Quaternion::Euler(i * 7.0f, i * 13.0f, i * 3.0f));
            n->AddComponent<BoxCollider>();
            n->AddComponent<Rigidbody>();
            boxes.push_back(n);
        }
        for (int i = 0; i < 150; ++i) s.FixedStep(kStep);
        std::vector<Vector3> out;
        // Positions are copied out by value because the scene and its nodes are gone once the
        // lambda returns.
        for (Node* n : boxes) out.push_back(n->position());
        return out;
    };
    // Each call builds its own world and simulates 4.5 s, so state leaking between worlds or an
    // unstable contact order could show up as a difference in the final positions.
    EXPECT_EQ(run(), run());
}
