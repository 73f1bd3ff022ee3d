// A fresh world for the simulation tests: an empty registry, handler table and clocks,
// a scene that is the active one (its physics world serves ray casts and triggers) and
// a loop that advances it at 30 frames per second.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "character/ClothControllers.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Random.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "simulation/Invoker.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "simulation/SimulationComponents.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"
#include "simulation/WorldTrigger.hpp"

class SimulationTest : public ::testing::Test {
  protected:
    static constexpr float kFrame = 1.0f / 30.0f;

    void SetUp() override {
        ResetAll();
        engine::RegisterPhysicsComponents();
        engine::RegisterRenderComponents();
        QVTPC::RegisterClothComponents();  // character models carry their cloth and tints
        QVTPC::RegisterSimulationComponents();
        QVTPC::CharacterViewFactory::InstallDefaults();
        engine::Random::InitState(1234);
        scene = std::make_unique<engine::Scene>("test");
        engine::SceneManager::SetActiveScene(scene.get());
        engine::PhysicsWorld::Of(*scene);
        loop = std::make_unique<engine::GameLoop>(*scene);
        QVTPC::ObjectsHandlers::SetScene(scene.get());
    }
    void TearDown() override {
        loop.reset();
        scene.reset();
        engine::SceneManager::SetActiveScene(nullptr);
        ResetAll();
    }
    static void ResetAll() {
        QVTPC::ObjectsHandlers::Reset();
        QVTPC::TPCObjectsManager::ResetForTests();
        QVTPC::TPCObjectsPreHandler::ResetStatics();
        QVTPC::ObjectsReplenisher::ResetStatics();
        QVTPC::WorldAreasData::Reset();
        QVTPC::NoSaveAreas::Reset();
        QVTPC::Invoker::Reset();
        QVTPC::GameGlobalTimer::Reset();
        QVTPC::LifeObject::ResetStaticEvents();
        QVTPC::CharacterViewFactory::Reset();
        engine::Time::Reset();
    }

    // A flat static ground on layer 0 around the origin.
    engine::Node* AddGround(float half = 60.0f) {
        engine::Node* g = scene->CreateNode("Ground");
        g->SetPosition({0, -0.5f, 0});
        g->AddComponent<engine::BoxCollider>().SetSize({2 * half, 1, 2 * half});
        return g;
    }
    // A pre-handler that has already run its Init (the player is looked up at the next frame).
    QVTPC::TPCObjectsPreHandler& AddPreHandler() {
        engine::Node* n = scene->CreateNode("Camera");
        auto& p = n->AddComponent<QVTPC::TPCObjectsPreHandler>();
        p.Init();
        return p;
    }
    void Run(float seconds) {
        int frames = static_cast<int>(seconds / kFrame + 0.5f);
        loop->RunFrames(frames, kFrame);
    }

    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::GameLoop> loop;
};
