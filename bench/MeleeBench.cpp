// Fifty sword fighters in pairs on the valley's town ground, exchanging blows: a whole
// fixed step of the world with them (bodies, physics, queues, blows), and the combat
// logic of the worst step alone, when every fighter's blow falls due at once (victim
// search in the cone, block roll, knock-back, damage record, the victim's hit reaction).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/time/GameLoop.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using QVTPC::CCSingleActions;
using QVTPC::CharacterController;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using engine::Vector3;

constexpr int kPairs = 25;
constexpr int kTownsman = 1;
constexpr int kShortSword = 2000;

struct Arena {
    Arena() {
        dir = std::filesystem::temp_directory_path() / ("skv-melee-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        game->SetAutoSave(false);
        if (game->Execute("new-game").contains("error")) return;
        // Pairs 1.5 m apart, facing each other, on a 5 x 5 grid round the town's flat.
        const Vector3 flat(-15.0f, 0.0f, -10.0f);
        std::vector<QVTPC::HumanoidObject*> records;
        for (int p = 0; p < kPairs; ++p) {
            const Vector3 base = flat + Vector3(static_cast<float>(p % 5 - 2) * 3.0f, 0.0f,
                                                static_cast<float>(p / 5 - 2) * 3.0f);
            for (int side = 0; side < 2; ++side) {
                auto* hum = TPCObjectsManager::CreatNewHuman(base + Vector3(0, 0, side * 1.5f), side ? 180.0f : 0.0f,
                                                             kTownsman);
                auto* sword = TPCObjectsManager::CreatNewWeapon(hum->Position(), engine::Quaternion::identity(),
                                                                kShortSword);
                sword->StartUse(hum->UniqID());
                hum->TryEquip(*sword);
                hum->SetCurrentFightState(LifeObject::FightingStates::melee);
                records.push_back(hum);
            }
        }
        game->Run(1.5);  // the handlers give them bodies
        for (auto* r : records)
            if (CharacterController* cc = CharacterController::GetController(r)) fighters.push_back(cc);
        for (std::size_t i = 0; i + 1 < fighters.size(); i += 2) {
            fighters[i]->SetSelectedObjID(fighters[i + 1]->Params()->UniqID());
            fighters[i + 1]->SetSelectedObjID(fighters[i]->Params()->UniqID());
        }
        game->Run(0.5);
    }
    ~Arena() {
        game.reset();
        TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    // What a simple brain does each step: the free swing, every third fighter guards;
    // the fallen get up whole so the exchange goes on.
    void Brains() {
        ++tick;
        for (std::size_t i = 0; i < fighters.size(); ++i) {
            CharacterController* cc = fighters[i];
            LifeObject* me = cc->Params();
            if (!me) continue;
            if (me->IsDead()) {
                me->Resurrection();
                continue;
            }
            auto& q = cc->AvalibleActions();
            if (q.InProcess()) continue;
            q.DoActions((i + tick / 40) % 3 == 0 ? CCSingleActions::AttackToBlock : CCSingleActions::SimpleAttack);
        }
    }
    bool ok() const { return fighters.size() == 2 * kPairs; }

    std::filesystem::path dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::vector<CharacterController*> fighters;
    std::size_t tick = 0;
};

// One fixed step (0.03 s) of the valley with the fifty fighters.
void BM_MeleeFightersWorldStep(benchmark::State& state) {
    Arena a;
    if (!a.ok()) {
        state.SkipWithError("the fighters got no bodies");
        return;
    }
    int blows = 0;
    auto token = QVTPC::AttackJob::GlobalOnBlow.Subscribe([&](QVTPC::AttackJob&) { ++blows; });
    for (auto _ : state) {
        a.Brains();
        a.game->loop()->RunFrames(1, 0.03f);
    }
    QVTPC::AttackJob::GlobalOnBlow.Unsubscribe(token);
    state.counters["blows/step"] = benchmark::Counter(blows, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MeleeFightersWorldStep)->Unit(benchmark::kMicrosecond);

// The combat logic of the step in which all fifty blows fall due.
void BM_MeleeFiftyBlowsFallDue(benchmark::State& state) {
    Arena a;
    if (!a.ok()) {
        state.SkipWithError("the fighters got no bodies");
        return;
    }
    std::vector<std::unique_ptr<QVTPC::AttackJob>> jobs;
    for (CharacterController* cc : a.fighters)
        jobs.push_back(std::make_unique<QVTPC::AttackJob>(cc->AvalibleActions(), -1.0f, false));
    for (auto _ : state) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            LifeObject* me = a.fighters[i]->Params();
            me->SetParametr(LifeObject::SpecifedParams::currentHealth, 1000.0f);
            benchmark::DoNotOptimize(jobs[i]->TryExecute());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(jobs.size()));
}
BENCHMARK(BM_MeleeFiftyBlowsFallDue)->Unit(benchmark::kMicrosecond);

}  // namespace
