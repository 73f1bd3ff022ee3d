// 100 characters walking on the test valley: one physics step of their bodies (surface
// detection, movement handlers, action queues) and of the physics world, and each of the
// two halves alone, on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "character/CharacterController.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using QVTPC::CharacterController;
using engine::Vector3;

// Fixture the benchmarks here share: it starts a headless game on a temporary folder, places the
// crowd and keeps a raw, non-owning pointer to each controller, valid only while the game lives. A
// benchmark checks ok() first, then calls Steer before each step so the crowd keeps moving.
struct WalkingValley {
    explicit WalkingValley(int crowd = 100) {
        // The process id keeps parallel runs apart; fixtures within one process reuse the name, so
        // they must not overlap in time.
        dir = std::filesystem::temp_directory_path() / ("skv-body-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        // Leaves controllers empty, so ok() with the default crowd of 100 fails and the benchmark
        // is skipped.
        if (game->Execute("new-game").contains("error")) return;
        // A 10 x 10 crowd 2 m apart around the player, every one with a body.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10 && i * 10 + j < crowd; ++j) {
                // Both axes run from -10 to 8. A crowd of 25 fills i = 0 and 1 and stops after j =
                // 4 of i = 2; a crowd of 0 places nobody.
                const Vector3 p{-10.0f + 2.0f * i, 0.0f, -10.0f + 2.0f * j};
                auto* r = QVTPC::TPCObjectsManager::CreatNewHuman(p, 0.0f, 1);
                QVTPC::ObjectsHandlers::AddVisibleHandler(r->UniqID());
                // A record without a controller is left out, which ok() then notices as a short
                // count.
                if (auto* cc = CharacterController::GetController(r)) controllers.push_back(cc);
            }
        game->Execute("run 0.5");
    }
    // The game goes before the registry and handlers are emptied, and the folder it was given for
    // its data goes last.
    ~WalkingValley() {
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    // The crowd must be the number given to the constructor. The scene is tested too because the
    // benchmarks dereference it.
    bool ok(std::size_t crowd = 100) const { return game->scene() && controllers.size() == crowd; }
    // Everyone walks a slow circle of their own.
    void Steer(int step) {
        // The same 0.03 s as the physics step, so headings turn 0.5 radians per simulated second:
        // a full circle takes about 12.6 s, or 419 steps. Adding k radians gives each walker a
        // different heading.
        const float t = step * 0.03f;
        for (std::size_t k = 0; k < controllers.size(); ++k) {
            const float a = t * 0.5f + static_cast<float>(k);
            const Vector3 move{std::cos(a), 0.0f, std::sin(a)};
            controllers[k]->SetSteering(move, move);
        }
    }
    std::filesystem::path dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::vector<CharacterController*> controllers;
};

void BM_HundredWalkersFixedStep(benchmark::State& state) {
    WalkingValley w;
    if (!w.ok()) {
        state.SkipWithError("the crowd did not get its bodies");
        return;
    }
    engine::Scene& scene = *w.game->scene();
    int step = 0;
    for (auto _ : state) {
        // Steering lies inside the timed region here, so its cost is part of the figure.
        w.Steer(step++);
        scene.FixedStep(0.03f);
    }
    state.counters["characters"] = static_cast<double>(w.controllers.size());
}
BENCHMARK(BM_HundredWalkersFixedStep)->Unit(benchmark::kMicrosecond);

void BM_HundredWalkersControllersOnly(benchmark::State& state) {
    WalkingValley w;
    if (!w.ok()) {
        state.SkipWithError("the crowd did not get its bodies");
        return;
    }
    engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(*w.game->scene());
    int step = 0;
    for (auto _ : state) {
        w.Steer(step++);
        for (CharacterController* cc : w.controllers) cc->FixedUpdate();
        // Physics still has to step, off the clock, so that the controllers meet moved bodies in
        // the next iteration.
        state.PauseTiming();
        physics.Step(0.03f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HundredWalkersControllersOnly)->Unit(benchmark::kMicrosecond);

void BM_HundredWalkersPhysicsOnly(benchmark::State& state) {
    WalkingValley w;
    if (!w.ok()) {
        state.SkipWithError("the crowd did not get its bodies");
        return;
    }
    engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(*w.game->scene());
    int step = 0;
    for (auto _ : state) {
        // The mirror image of the controllers-only case: steering and controller logic run
        // unmeasured, yet they must run to give the physics step its input.
        state.PauseTiming();
        w.Steer(step++);
        for (CharacterController* cc : w.controllers) cc->FixedUpdate();
        state.ResumeTiming();
        physics.Step(0.03f);
    }
}
BENCHMARK(BM_HundredWalkersPhysicsOnly)->Unit(benchmark::kMicrosecond);

// The valley's own step without the crowd (traps, doors, the other records): what the
// figures above include besides the hundred walkers.
void BM_ValleyFixedStepWithoutCrowd(benchmark::State& state) {
    // Zero must be passed to ok() as well, since its default expects 100 controllers.
    WalkingValley w(0);
    if (!w.ok(0)) {
        state.SkipWithError("the valley does not load");
        return;
    }
    engine::Scene& scene = *w.game->scene();
    for (auto _ : state) scene.FixedStep(0.03f);
}
BENCHMARK(BM_ValleyFixedStepWithoutCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace
