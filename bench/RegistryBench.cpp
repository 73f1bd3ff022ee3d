// Proximity calculator cost: one cycle over a 10,000-record world with 3,000 living
// beings (2,000 humanoids, 1,000 animals), 6,000 items of which two thirds are carried,
// and 1,000 chests, beds and house volumes, spread evenly over 400 x 300 m (the size of
// the game world) or gathered in towns. Visibility factors are the catalogue's: 1.5 for
// animals, 1 for the rest; house volumes sit at the origin as their records do. The
// all-pairs reference is measured on the same world for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "core/registry/ProximityCalculator.hpp"

namespace {

using QVTPC::ProximityRecord;
using QVTPC::ProximitySnapshot;

ProximitySnapshot BenchWorld(bool towns) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> ux(-200, 200), uz(-150, 150), yaw(0, 360), spread(-25, 25);
    std::vector<engine::Vector3> townCentres;
    for (int i = 0; i < 12; ++i) townCentres.push_back({ux(rng), 0, uz(rng)});
    auto place = [&]() -> engine::Vector3 {
        if (towns && rng() % 4 != 0) {
            const auto& c = townCentres[rng() % townCentres.size()];
            return {c.x + spread(rng), 0, c.z + spread(rng)};
        }
        return {ux(rng), 0, uz(rng)};
    };
    ProximitySnapshot s;
    s.visibleDistance = 30.0f;
    for (int id = 0; id < 10000; ++id) {
        ProximityRecord r;
        r.id = id;
        r.hasTemplate = true;
        if (id < 2000) {
            r.kinds = QVTPC::kProximityLife | QVTPC::kProximityHumanoid | QVTPC::kProximityInteractive;
        } else if (id < 3000) {
            r.kinds = QVTPC::kProximityLife | QVTPC::kProximityInteractive;
            r.visibilityMultiplier = 1.5f;
        } else if (id < 9000) {
            r.kinds = QVTPC::kProximityInteractive | QVTPC::kProximityTakeble;
            r.carried = id % 3 != 0;
        } else if (id < 9800) {
            r.kinds = QVTPC::kProximityInteractive;  // chests and beds
        }
        r.position = id < 9800 ? place() : engine::Vector3{};
        r.rotation = engine::Quaternion::Euler(0, yaw(rng), 0);
        s.records.push_back(r);
    }
    std::shuffle(s.records.begin(), s.records.end(), rng);
    return s;
}

// The second argument pins the vector form: 0 the widest the processor has, 1 four lanes
// (SSE2), 2 eight lanes on AVX2, 3 eight lanes with the 512-bit extensions.
void BM_ProximityCycle(benchmark::State& state) {
    const auto world = BenchWorld(state.range(0) != 0);
    if (!QVTPC::SetProximityVectors(static_cast<QVTPC::ProximityVectors>(state.range(1)))) {
        state.SkipWithError("this processor lacks that vector form");
        return;
    }
    std::size_t nearTotal = 0;
    for (auto _ : state) {
        auto tables = QVTPC::ComputeProximity(world);
        nearTotal = tables.nearFlat.size();
        benchmark::DoNotOptimize(tables);
    }
    QVTPC::SetProximityVectors(QVTPC::ProximityVectors::kWidest);
    state.counters["near_per_being"] = static_cast<double>(nearTotal) / 3000.0;
}
BENCHMARK(BM_ProximityCycle)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"towns", "vectors"})
    ->Unit(benchmark::kMillisecond);

// The same cycle on a world that changes between cycles as the game's does: every being
// takes a step of up to 0.3 m (a walk over the calculator's period), so lists change
// order and records cross cells. Nothing carried over from the last cycle may make the
// static world above look cheaper than this one.
void BM_ProximityCycleMovingWorld(benchmark::State& state) {
    auto world = BenchWorld(false);
    if (!QVTPC::SetProximityVectors(static_cast<QVTPC::ProximityVectors>(state.range(0)))) {
        state.SkipWithError("this processor lacks that vector form");
        return;
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> step(-0.3f, 0.3f);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& r : world.records)
            if (r.Is(QVTPC::kProximityLife)) {
                r.position.x = std::clamp(r.position.x + step(rng), -200.0f, 200.0f);
                r.position.z = std::clamp(r.position.z + step(rng), -150.0f, 150.0f);
            }
        state.ResumeTiming();
        benchmark::DoNotOptimize(QVTPC::ComputeProximity(world));
    }
    QVTPC::SetProximityVectors(QVTPC::ProximityVectors::kWidest);
}
BENCHMARK(BM_ProximityCycleMovingWorld)->ArgName("vectors")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The player's far list, built on request from one cycle's tables.
void BM_ProximityFarListOfPlayer(benchmark::State& state) {
    const auto world = BenchWorld(false);
    const auto tables = QVTPC::ComputeProximity(world);
    const int player = tables.BeingIndex(0);
    for (auto _ : state) benchmark::DoNotOptimize(tables.Far(static_cast<std::size_t>(player)));
}
BENCHMARK(BM_ProximityFarListOfPlayer)->Unit(benchmark::kMicrosecond);

void BM_ProximityReferenceAllPairs(benchmark::State& state) {
    const auto world = BenchWorld(false);
    for (auto _ : state) benchmark::DoNotOptimize(QVTPC::ProximityReference(world));
}
BENCHMARK(BM_ProximityReferenceAllPairs)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
