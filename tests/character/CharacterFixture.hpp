// A small world for the character tests: a registry, the handler table with the
// controller installed on every "Character" scene object, a scene whose physics world
// serves the ray casts, and helpers that build ground, walls and water out of boxes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "character/SurfaceCheckerUpdHandler.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/math/Quaternion.hpp"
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
#include "objects/ObjectsLinks.hpp"
#include "simulation/Invoker.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/SimulationComponents.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"

class CharacterTest : public ::testing::Test {
  protected:
    static constexpr float kStep = 0.03f;
    static constexpr int kPlayerTemplate = 0;
    static constexpr int kTownsmanTemplate = 1;
    static constexpr int kBoarTemplate = 3000;
    static constexpr int kWaterLayer = 4;

    void SetUp() override {
        ResetAll();
        engine::RegisterPhysicsComponents();
        engine::RegisterRenderComponents();
        QVTPC::RegisterSimulationComponents();
        QVTPC::CharacterViewFactory::InstallDefaults();
        QVTPC::CharacterController::InstallViewStep();
        engine::Random::InitState(1234);
        scene = std::make_unique<engine::Scene>("character-test");
        engine::SceneManager::SetActiveScene(scene.get());
        engine::PhysicsWorld::Of(*scene);
        loop = std::make_unique<engine::GameLoop>(*scene);
        QVTPC::ObjectsHandlers::SetScene(scene.get());
        // As in the game: a record leaving the registry takes its handler and scene object.
        QVTPC::TPCObjectsManager::OnRemoved.Subscribe([](int id) { QVTPC::ObjectsHandlers::OnDestroy(id); });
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
        QVTPC::Invoker::Reset();
        QVTPC::GameGlobalTimer::Reset();
        QVTPC::LifeObject::ResetStaticEvents();
        QVTPC::CharacterViewFactory::Reset();
        QVTPC::CharacterController::ResetStatics();
        QVTPC::GlobalTPCEvents::Reset();
        QVTPC::GlobalSettings::PlayerModifications = {};
        engine::Time::Reset();
    }

    // A static box on layer 0 (ground, walls, ledges) with its top face centre at `top`.
    engine::Node* Box(const engine::Vector3& center, const engine::Vector3& size, int layer = 0,
                      const engine::Quaternion& rot = engine::Quaternion::identity()) {
        engine::Node* g = scene->CreateNode("Box");
        g->SetLayer(layer);
        g->SetPosition(center);
        g->SetRotation(rot);
        g->AddComponent<engine::BoxCollider>().SetSize(size);
        return g;
    }
    // Flat ground whose surface is at height y.
    engine::Node* Ground(float y = 0.0f, float half = 50.0f) {
        return Box({0, y - 0.5f, 0}, {2 * half, 1, 2 * half});
    }
    // A water volume (trigger on the water layer) whose surface is at `surfaceY`.
    engine::Node* Water(const engine::Vector3& center, const engine::Vector3& size) {
        engine::Node* w = Box(center, size, kWaterLayer);
        w->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
        return w;
    }

    // A record with its scene object and controller, as the handlers make it.
    QVTPC::CharacterController& Spawn(QVTPC::LifeObject* record) {
        const int id = record->UniqID();
        QVTPC::ObjectsHandlers::OnCreated(id);
        QVTPC::ObjectsHandlers::AddVisibleHandler(id);
        engine::Node* n = QVTPC::ObjectsHandlers::Get(id);
        EXPECT_NE(n, nullptr);
        auto* cc = n->GetComponent<QVTPC::CharacterController>();
        EXPECT_NE(cc, nullptr);
        return *cc;
    }
    QVTPC::CharacterController& SpawnHuman(const engine::Vector3& pos, int tmpl, float yaw = 0.0f) {
        return Spawn(QVTPC::TPCObjectsManager::CreatNewHuman(pos, yaw, tmpl));
    }

    // Fixed steps: one 0.03 s frame each.
    void Steps(int n) { loop->RunFrames(n, kStep); }
    void Seconds(float s) { Steps(static_cast<int>(s / kStep + 0.5f)); }

    std::unique_ptr<engine::Scene> scene;
    std::unique_ptr<engine::GameLoop> loop;
};

namespace QVTPC {
// Surface states by name in test failures.
inline void PrintTo(SurfaseStates s, std::ostream* os) {
    *os << EnumName(s);
}
}  // namespace QVTPC
