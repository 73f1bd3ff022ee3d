// The game's world (scene 3): its navigation mesh build over the whole land, and the start
// of a new game up to the first frame (the scene, the mesh, the records, the first frame of
// play), with the mesh built and with it read from the on-disk cache.
#include <benchmark/benchmark.h>

#include "bench/BenchGame.hpp"
#include "engine/navigation/NavMesh.hpp"

namespace {

struct World : skv_bench::BenchGame {
    World() : BenchGame("world", QVTPC::HeadlessGame::kWorldScene) {}
};

void BM_WorldNavMeshBuild(benchmark::State& state) {
    World w;
    if (w.game->Execute("new-game").contains("error")) {
        state.SkipWithError("the world does not load");
        return;
    }
    engine::NavMeshBuildSettings s;
    s.maxThreads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        engine::NavMesh mesh;
        mesh.BuildFromScene(*w.game->scene(), s, 1 << 0, 1 << 4);
        benchmark::DoNotOptimize(mesh.polygonCount());
    }
}
BENCHMARK(BM_WorldNavMeshBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Start-up: StartWorld builds the scene, the mesh and the records and runs the first second
// of play (the pre-handler shows the player after half a second). Arg 1 reads the mesh from
// a cache written by a start before the timing.
void BM_WorldStartToFirstFrame(benchmark::State& state) {
    World w;
    const bool cached = state.range(0) != 0;
    if (cached) {
        w.game->SetNavMeshCacheDir(w.dir / "cache");
        if (w.game->Execute("new-game").contains("error")) {
            state.SkipWithError("the world does not load");
            return;
        }
    }
    bool fromCache = true;
    for (auto _ : state) {
        w.game->StartWorld(-1);
        fromCache = fromCache && w.game->navMeshFromCache();
    }
    if (cached && !fromCache) state.SkipWithError("the mesh was not read from the cache");
    if (!cached && w.game->navMeshFromCache()) state.SkipWithError("the mesh came from a cache");
}
BENCHMARK(BM_WorldStartToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
