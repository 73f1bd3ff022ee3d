// A whole world day of the game's world scene, headless: every person, creature and
// spawn point of every place lives through 24 hours of the world clock (1,728 s of game
// time at 50 clock seconds a game second) while the player stands awake at the Farm.
// One iteration is one day from a new world; the frames run back to back.
//
// Counters: the wall-clock seconds the day took, the world-clock seconds simulated per
// wall-clock second, the mean and the worst frame, and what lived in the world at the
// end. Argument 1 runs the registry's proximity calculator on the main thread (the
// headless game's own mode: one core does all the work); 0 gives it its own thread, as
// the game in the window does, so that the CPU column is the main thread's cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/records/Animals.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"

using namespace QVTPC;

namespace {

constexpr double kFrame = 1.0 / 30.0;
constexpr double kDayGameSeconds = 24.0 * 3600.0 / 50.0;

void BM_WorldDayHeadless(benchmark::State& state) {
    engine::Application::SetPersistentDataPath("/tmp/skv-worldday-bench");
    double wall = 0.0, worst = 0.0;
    std::int64_t frames = 0;
    int people = 0, animals = 0, records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies, "scenes/scene3", 7);
        game->Execute("new-game");
        TPCObjectsPreHandler::SetSynchronousProximity(state.range(0) != 0);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (double t = 0.0; t < kDayGameSeconds; t += kFrame) {
            const auto f0 = std::chrono::steady_clock::now();
            game->Run(kFrame);
            const double f = std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
            worst = std::max(worst, f);
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        people = static_cast<int>(TPCObjectsManager::GetAll<HumanoidObject>(true).size());
        animals = static_cast<int>(TPCObjectsManager::GetAll<Animals>(true).size());
        records = static_cast<int>(TPCObjectsManager::Count());
        game.reset();
        state.ResumeTiming();
    }
    const double days = static_cast<double>(state.iterations());
    state.counters["wallSecondsPerDay"] = wall / days;
    state.counters["clockSecondsPerSecond"] = days * 24.0 * 3600.0 / wall;
    state.counters["meanFrameUs"] = wall / static_cast<double>(frames) * 1e6;
    state.counters["worstFrameMs"] = worst * 1e3;
    state.counters["people"] = people;
    state.counters["animalsAndMonsters"] = animals;
    state.counters["records"] = records;
    state.SetLabel(state.range(0) ? "proximity on the main thread" : "proximity on its thread");
}
BENCHMARK(BM_WorldDayHeadless)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
