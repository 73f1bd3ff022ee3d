// Thirty archers on the valley's town ground shooting outward, past a ring of deer, as fast
// as their queues allow: one fixed physics step of the whole headless world per
// iteration (combat logic, the projectiles' flight with their wall rays and hit tests,
// the bodies and everything else the world runs), against the same world with the archers
// standing idle in the shooting stance.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "character/CharacterController.hpp"
#include "combat/ArrowController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/time/GameLoop.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using engine::Vector3;
using QVTPC::CCSingleActions;
using QVTPC::CharacterController;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;

constexpr int kArchers = 30;
constexpr int kDeerCount = 10;
constexpr int kHuntingBow = 2020;
constexpr int kDeer = 3002;
constexpr float kStep = 0.03f;

struct ArcheryRange {
    ArcheryRange() {
        dir = std::filesystem::temp_directory_path() / ("skv-ranged-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        game->SetAutoSave(false);
        ok = !game->Execute("new-game").contains("error");
        if (!ok) return;
        // A ring of archers 6 m around the town's flat, facing out; deer 16 m out in front
        // of every third archer.
        const nlohmann::json flat = game->Execute("where flat");
        const Vector3 c{flat["pos"][0].get<float>(), flat["pos"][1].get<float>(), flat["pos"][2].get<float>()};
        for (int i = 0; i < kArchers; ++i) {
            const float yaw = 360.0f * static_cast<float>(i) / kArchers;
            const Vector3 out{std::sin(yaw * 0.0174533f), 0.0f, std::cos(yaw * 0.0174533f)};
            auto* hum = TPCObjectsManager::CreatNewHuman(c + out * 6.0f, yaw, 1);
            hum->SetParametr(LifeObject::SpecifedParams::dexterity, 5.0f);
            auto* bow = TPCObjectsManager::CreatNewWeapon(hum->Position(), engine::Quaternion::identity(), kHuntingBow);
            bow->StartUse(hum->UniqID());
            hum->TryEquip(*bow);
            hum->AddCollectebleCount(QVTPC::enums::CollectebleTypes::arrows, 1000000);
            hum->SetCurrentFightState(LifeObject::FightingStates::shoot);
            archers.push_back(hum->UniqID());
            if (i % 3 == 0 && static_cast<int>(deer.size()) < kDeerCount)
                deer.push_back(TPCObjectsManager::CreatNewAnimal(c + out * 16.0f, yaw + 180.0f, kDeer)->UniqID());
        }
        game->Run(1.5);  // bodies near the player, settled
        for (int id : archers) {
            auto* cc = CharacterController::GetController(TPCObjectsManager::GetAs<LifeObject>(id));
            if (!cc) {
                ok = false;
                return;
            }
            bodies.push_back(cc);
            cc->SetLookVector(cc->Forward());
        }
    }
    ~ArcheryRange() {
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    // One fixed step; with `shoot` every free archer looses an arrow first, and fallen
    // deer get up again so that there is always something to hit.
    void Step(bool shoot) {
        if (shoot) {
            for (CharacterController* cc : bodies) cc->AvalibleActions().DoActions(CCSingleActions::SimpleAttack);
            for (int id : deer)
                if (auto* d = TPCObjectsManager::GetAs<LifeObject>(id); d && d->IsDead()) d->Resurrection();
        }
        game->loop()->RunFrame(kStep);
    }
    std::filesystem::path dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::vector<int> archers, deer;
    std::vector<CharacterController*> bodies;
    bool ok = false;
};

void BM_ThirtyArchersStep(benchmark::State& state) {
    const bool shoot = state.range(0) != 0;
    ArcheryRange range;
    if (!range.ok) {
        state.SkipWithError("the archery range does not build");
        return;
    }
    // Warm up to a steady stream of arrows in the air.
    for (int i = 0; i < 100; ++i) range.Step(shoot);
    double flying = 0.0;
    for (auto _ : state) {
        range.Step(shoot);
        flying += static_cast<double>(QVTPC::ArrowController::Flying().size());
    }
    state.counters["flying"] = benchmark::Counter(flying, benchmark::Counter::kAvgIterations);
    state.counters["stuck"] = static_cast<double>(QVTPC::ArrowObject::arrows().size());
}
BENCHMARK(BM_ThirtyArchersStep)->ArgName("shooting")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
