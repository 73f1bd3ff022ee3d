// 100 people with brains on the test valley around the player: half of them walk to
// points of their own, half fight each other in pairs, all through their character
// controllers and action queues. One physics step of their AI (states, path finders,
// requested actions) together with their controllers' logic, the physics world's own
// step and the proximity tables left out; and the AI alone. One core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "ai/CharacterControllerAI.hpp"
#include "character/CharacterController.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using namespace QVTPC;
using engine::Vector3;

struct BusyValley {
    BusyValley() {
        dir = std::filesystem::temp_directory_path() / ("skv-ai-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies);
        if (game->Execute("new-game").contains("error")) return;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const Vector3 p{-12.0f + 2.5f * i, 0.0f, -12.0f + 2.5f * j};
                auto* r = TPCObjectsManager::CreatNewHuman(p, 0.0f, 1);
                ObjectsHandlers::AddVisibleHandler(r->UniqID());
                auto* cc = CharacterController::GetController(r);
                if (!cc) continue;
                auto* ai = cc->node()->GetComponent<CharacterControllerAI>();
                if (!ai) continue;
                people.push_back({r, cc, ai});
            }
        // Fighters in pairs: every even one of the first half with the next.
        for (std::size_t k = 0; k + 1 < people.size() / 2; k += 2) {
            Give(k, AIJobData(AIJobTypes::kill, people[k + 1].human->UniqID()));
            Give(k + 1, AIJobData(AIJobTypes::kill, people[k].human->UniqID()));
        }
        Refill(0);
        game->Execute("run 0.5");
    }
    ~BusyValley() {
        game.reset();
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    bool ok() const { return game->scene() && people.size() == 100; }
    void Give(std::size_t k, AIJobData job) {
        auto& kb = people[k].human->HumAiKnowelegeBase();
        while (kb.CurrentAiJob().JobType() != AIJobTypes::none) kb.CompleteCurrentAIJob();
        kb.SetCurrentAIJob(std::move(job));
    }
    // Walkers that arrived get a new point 12 m away; fallen fighters stand up again.
    void Refill(int step) {
        for (std::size_t k = 0; k < people.size(); ++k) {
            HumanoidObject& h = *people[k].human;
            if (h.IsDead()) h.Resurrection();
            if (h.HumAiKnowelegeBase().CurrentAiJob().JobType() != AIJobTypes::none) continue;
            if (k < people.size() / 2) {
                Give(k, AIJobData(AIJobTypes::kill, people[k ^ 1].human->UniqID()));
            } else {
                const float a = 0.7f * static_cast<float>(k) + 0.01f * static_cast<float>(step);
                Give(k, AIJobData(AIJobTypes::moveTo, Vector3(12.0f * std::cos(a), 0.0f, 12.0f * std::sin(a))));
            }
        }
    }
    struct Person {
        HumanoidObject* human;
        CharacterController* cc;
        CharacterControllerAI* ai;
    };
    std::filesystem::path dir;
    std::unique_ptr<HeadlessGame> game;
    std::vector<Person> people;
};

template <bool WithControllers>
void RunAI(benchmark::State& state) {
    BusyValley v;
    if (!v.ok()) {
        state.SkipWithError("the crowd did not get its bodies and brains");
        return;
    }
    engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(*v.game->scene());
    int step = 0;
    for (auto _ : state) {
        for (auto& p : v.people) {
            p.ai->FixedUpdate();
            if (WithControllers) p.cc->FixedUpdate();
        }
        state.PauseTiming();
        if (!WithControllers)
            for (auto& p : v.people) p.cc->FixedUpdate();
        physics.Step(0.03f);
        // The proximity tables, as the loop refreshes them every 200 ms.
        if (++step % 7 == 0) TPCObjectsManager::RunCalculatorCycle();
        if (step % 30 == 0) v.Refill(step);
        state.ResumeTiming();
    }
    state.counters["people"] = static_cast<double>(v.people.size());
}

void BM_HundredPeopleAIAndControllers(benchmark::State& state) {
    RunAI<true>(state);
}
BENCHMARK(BM_HundredPeopleAIAndControllers)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_HundredPeopleAIOnly(benchmark::State& state) {
    RunAI<false>(state);
}
BENCHMARK(BM_HundredPeopleAIOnly)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
