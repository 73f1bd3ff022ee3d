// Navigation mesh built from a scene's static colliders.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/navigation/NavMesh.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

using namespace engine;

TEST(NavMeshScene, StaticCollidersOnWalkableLayersBecomeTheMesh) {
    Scene scene("nav");
    SceneManager::SetActiveScene(&scene);
    Node* terrain = scene.CreateNode("terrain");
    terrain->SetPosition({-20, 0, -20});
    terrain->AddComponent<HeightFieldCollider>().SetHeights(41, 41, 1.0f, 1.0f,
                                                            std::vector<float>(41 * 41, 0.0f));
    Node* wall = scene.CreateNode("wall");  // on the walkable layer too: its top is an unreachable island
    wall->SetPosition({0, 1.5f, 0});
    wall->AddComponent<BoxCollider>().SetSize({12, 3, 3});
    Node* character = scene.CreateNode("character");  // bodies are not part of the mesh
    character->SetLayer(1);
    character->SetPosition({0, 1, -8});
    character->AddComponent<CapsuleCollider>();
    character->AddComponent<Rigidbody>();
    Node* pond = scene.CreateNode("water");  // another layer: it blocks, nobody walks on it
    pond->SetLayer(4);
    pond->SetPosition({12, 0.5f, 12});
    pond->AddComponent<BoxCollider>().SetSize({4, 1, 4});

    NavMesh::Of(scene).BuildFromScene(scene);
    NavMesh* mesh = NavMesh::active();
    ASSERT_NE(mesh, nullptr);
    ASSERT_FALSE(mesh->empty());

    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -8}, {0, 0, 8}, 1, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_GT(path.length(), 17.0f);
    ASSERT_TRUE(mesh->CalculatePath({0, 0, -8}, {0, 3, 0}, 1, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);

    NavMeshHit hit;
    EXPECT_TRUE(mesh->SamplePosition({0, 0, -8}, hit, 0.5f, 1));    // under the character
    EXPECT_FALSE(mesh->SamplePosition({12, 1, 12}, hit, 0.5f, 1));  // on the water box
    SceneManager::SetActiveScene(nullptr);
}
