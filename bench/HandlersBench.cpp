// Main-thread cost of the object handlers per frame, and how much world time a headless
// world with the player asleep simulates per wall-clock second.
#include <benchmark/benchmark.h>

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "simulation/ObjectsHandlers.hpp"

using namespace QVTPC;

namespace {

void Populate(int humanoids, int animals) {
    TPCObjectsManager::ResetForTests();
    ObjectsHandlers::Reset();
    for (int i = 0; i < humanoids; ++i)
        TPCObjectsManager::CreatNewHuman({float(i % 100) * 3.0f, 0, float(i / 100) * 3.0f}, 0,
                                         i == 0 ? 0 : 1);
    for (int i = 0; i < animals; ++i)
        TPCObjectsManager::CreatNewAnimal({float(i % 100) * 3.0f + 1, 0, float(i / 100) * 3.0f + 1}, 0, 3000);
    for (int id : TPCObjectsManager::GetAll()) ObjectsHandlers::OnCreated(id);
}

// One frame of the round robin with N records (no scene objects: all far away).
void BM_HandlersFrame(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Populate(n / 2, n - n / 2);
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 30.0;
        ObjectsHandlers::Update(t);
    }
    state.SetLabel(std::to_string(n) + " records");
    ObjectsHandlers::Reset();
    TPCObjectsManager::ResetForTests();
}
BENCHMARK(BM_HandlersFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 2,000 humanoids and 3,000 animals, the player asleep: frames of 1/30 s through the
// engine loop; reports simulated world seconds per wall-clock second.
void BM_SleepingWorld(benchmark::State& state) {
    engine::Time::Reset();
    engine::Scene scene("bench");
    engine::SceneManager::SetActiveScene(&scene);
    engine::GameLoop loop(scene);
    Populate(2000, 3000);
    BaseObjectHandler::UpdateTimeMultiplier = BaseObjectHandler::SleepTimeMultiplier;
    std::int64_t frames = 0;
    for (auto _ : state) {
        loop.RunFrame(1.0f / 30.0f);
        ObjectsHandlers::Update();
        ++frames;
    }
    // Each frame advances game time by 1/30 s and records see it x100; the world clock
    // turns that into 50 times as many calendar seconds.
    const double recordSeconds = static_cast<double>(frames) * (100.0 / 30.0);
    state.counters["recordSecondsPerSecond"] = benchmark::Counter(recordSeconds, benchmark::Counter::kIsRate);
    state.counters["clockSecondsPerSecond"] = benchmark::Counter(
        recordSeconds * GameGlobalTimer::kWorldSecondsPerSecond, benchmark::Counter::kIsRate);
    ObjectsHandlers::Reset();
    TPCObjectsManager::ResetForTests();
    engine::SceneManager::SetActiveScene(nullptr);
    engine::Time::Reset();
}
BENCHMARK(BM_SleepingWorld)->Unit(benchmark::kMicrosecond);

}  // namespace
