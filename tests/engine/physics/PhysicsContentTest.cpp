// Physics components built from scene content.
#include <gtest/gtest.h>

#include "engine/physics/Physics.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

using namespace engine;

// Builds nodes with physics components from JSON and checks that the fields arrive and take effect
// in the simulation. The first test follows a template into a live node and then into a copy of
// that node, using raycasts and fixed steps; its scene is made active because the static queries
// take no scene argument. The second feeds in components with one bad field each and expects a
// ContentError that mentions where it was found.
TEST(PhysicsContent, TemplatesCarryCollidersAndBodies) {
    Scene scene("content");
    SceneManager::SetActiveScene(&scene);
    const auto tmpl = nlohmann::json::parse(R"({
        "name": "Crate", "layer": 0, "position": [0, 5, 10],
        "components": [
            {"type": "BoxCollider", "size": [2, 2, 2], "center": [0, 1, 0],
             "material": {"dynamicFriction": 0.1, "bounciness": 0.5, "bounceCombine": "Maximum"}},
            {"type": "Rigidbody", "mass": 3, "useGravity": false, "freezeRotation": true}
        ],
        "children": [
            {"name": "Zone", "components": [{"type": "SphereCollider", "radius": 3, "isTrigger": true}]}
        ]
    })");
    Node* crate = scene.Instantiate(tmpl);
    auto* box = crate->GetComponent<BoxCollider>();
    auto* rb = crate->GetComponent<Rigidbody>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(box->size(), Vector3(2, 2, 2));
    EXPECT_FLOAT_EQ(box->material().bounciness, 0.5f);
    EXPECT_EQ(box->material().bounceCombine, PhysicMaterialCombine::Maximum);
    EXPECT_FLOAT_EQ(rb->mass(), 3.0f);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_EQ(box->attachedRigidbody(), rb);

    RaycastHit hit;
    // Triggers are ignored because the child's sphere has radius 3: centred on the crate's node it
    // would reach y = 8 and be met before the box top at 7.
    ASSERT_TRUE(
        Physics::Raycast({0, 20, 10}, Vector3::down(), hit, 30.0f, 1, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.point.y, 7.0f, 1e-3f);  // node at 5, centre 1 m up, half height 1 m
    EXPECT_EQ(hit.rigidbody, rb);
    scene.FixedStep(0.03f);
    EXPECT_EQ(crate->position(), Vector3(0, 5, 10));  // no gravity

    // A copy of the live tree gets its own body.
    Node* copy = scene.Instantiate(*crate);
    // The copy is moved 10 m sideways so that the ray at x = 10 can meet only it and not the
    // original.
    copy->SetPosition({10, 5, 10});
    scene.FixedStep(0.03f);
    EXPECT_TRUE(
        Physics::Raycast({10, 20, 10}, Vector3::down(), hit, 30.0f, 1, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.node, copy);
    // The scene is a local object, so the active pointer is cleared before it goes away.
    SceneManager::SetActiveScene(nullptr);
}

TEST(PhysicsContent, BadFieldsNameThePlace) {
    Scene scene("bad");
    // Among the broken rules: a size needs three components, none negative; triangle index 1 needs
    // a second vertex where only one is given; a 2 by 2 height field needs 4 heights, not 3; and a
    // mass of 0 is refused.
    const char* bad[] = {
        R"({"components": [{"type": "BoxCollider", "size": [1, 2]}]})",
        R"({"components": [{"type": "BoxCollider", "size": [1, -2, 1]}]})",
        R"({"components": [{"type": "SphereCollider", "isTrigger": "yes"}]})",
        R"({"components": [{"type": "CapsuleCollider", "direction": 3}]})",
        R"({"components": [{"type": "MeshCollider", "vertices": [[0,0,0]], "triangles": [0, 0, 1]}]})",
        R"({"components": [{"type": "HeightFieldCollider", "columns": 2, "rows": 2, "heights": [1, 2, 3]}]})",
        R"({"components": [{"type": "BoxCollider", "material": {"frictionCombine": "Sometimes"}}]})",
        R"({"components": [{"type": "Rigidbody", "mass": 0}]})",
    };
    for (const char* text : bad) {
        try {
            scene.Instantiate(nlohmann::json::parse(text));
            // This failure is not fatal, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find("components"), std::string::npos) << e.what();
        }
    }
}
