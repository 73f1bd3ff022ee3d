// The test valley: its navigation mesh build from the terrain and buildings (done at every
// world start), a second of play and a whole new-game start of the headless world.
#include <benchmark/benchmark.h>

#include "bench/BenchGame.hpp"
#include "engine/navigation/NavMesh.hpp"

namespace {

struct ValleyWorld : skv_bench::BenchGame {
    ValleyWorld() : BenchGame("valley") {}
};

void BM_ValleyNavMeshBuild(benchmark::State& state) {
    ValleyWorld w;
    if (w.game->Execute("new-game").contains("error")) {
        state.SkipWithError("the valley does not load");
        return;
    }
    engine::NavMeshBuildSettings s;
    s.maxThreads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        engine::NavMesh mesh;
        mesh.BuildFromScene(*w.game->scene(), s);
        benchmark::DoNotOptimize(mesh.polygonCount());
    }
}
BENCHMARK(BM_ValleyNavMeshBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// One second of the headless valley (30 frames, physics steps included): water volumes lie in
// the terrain, characters stand on it.
void BM_ValleySecond(benchmark::State& state) {
    ValleyWorld w;
    if (w.game->Execute("new-game").contains("error")) {
        state.SkipWithError("the valley does not load");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(w.game->Execute("run 1"));
}
BENCHMARK(BM_ValleySecond)->Unit(benchmark::kMillisecond);

void BM_ValleyNewGame(benchmark::State& state) {
    ValleyWorld w;
    for (auto _ : state) benchmark::DoNotOptimize(w.game->Execute("new-game"));
}
BENCHMARK(BM_ValleyNewGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
