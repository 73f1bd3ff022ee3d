// The path finder's re-plan (snap both ends, plan, clean, measure, steer) against the
// bare route query of the navigation mesh for the same pairs of points, on a 400 x 300 m
// height field with 500 static boxes. The ratio of the two is the path finder's own cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/PathFinder.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/platform/Random.hpp"

namespace {

using engine::Vector3;

// Shapes the grid and also gives the heights for boxes and sampled points, so a change here moves
// all of them together.
float Terrain(float x, float z) {
    return 3.0f * std::sin(x / 25.0f) * std::cos(z / 30.0f);
}

// Builds the mesh once, on first use, and keeps it until the program ends, so pointers to it stay
// valid across benchmarks. The input geometry is local and goes away after the build.
const engine::NavMesh& Mesh() {
    static const std::unique_ptr<engine::NavMesh> mesh = [] {
        engine::NavMeshGeometry g;
        engine::Random::InitState(42);
        // 401 x 301 samples at 1 m spacing have 400 x 300 gaps between them, which gives the field
        // its size in metres.
        const int cols = 401, rows = 301;
        std::vector<float> h(cols * rows);
        for (int z = 0; z < rows; ++z)
            for (int x = 0; x < cols; ++x) h[z * cols + x] = Terrain(static_cast<float>(x), static_cast<float>(z));
        g.AddHeightGrid({0, 0, 0}, cols, rows, 1.0f, 1.0f, h);
        for (int i = 0; i < 500; ++i) {
            const float x = engine::Random::Range(5.0f, 395.0f), z = engine::Random::Range(5.0f, 295.0f);
            const Vector3 size(engine::Random::Range(1.0f, 6.0f), engine::Random::Range(1.0f, 4.0f),
                               engine::Random::Range(1.0f, 6.0f));
            g.AddBox({x, Terrain(x, z) + size.y * 0.5f, z}, size,
                     engine::Quaternion::Euler(0, engine::Random::Range(0.0f, 360.0f), 0));
        }
        auto m = std::make_unique<engine::NavMesh>();
        m->Build(g);
        return m;
    }();
    return *mesh;
}

class BenchMesh : public QVTPC::PathFinder::IMeshService {
  protected:
    // The leading :: is needed: inside the class a plain Mesh() would name this method and call
    // itself without end.
    const engine::NavMesh* Mesh() override { return &::Mesh(); }
};

// Walker and target pairs whose straight distance lies in [minD, maxD]: the walker
// stands at body height above the mesh, the target on it.
std::vector<std::pair<Vector3, Vector3>> Pairs(float minD, float maxD) {
    // This comes before the seeding because a first call builds the mesh and seeds with 42.
    // Seeding with 7 afterwards gives both benchmarks of a distance band the same pairs.
    const auto& mesh = Mesh();
    engine::Random::InitState(7);
    std::vector<std::pair<Vector3, Vector3>> out;
    while (out.size() < 256) {
        engine::NavMeshHit a, b;
        const Vector3 p(engine::Random::Range(0.0f, 400.0f), 0, engine::Random::Range(0.0f, 300.0f));
        const float ang = engine::Random::Range(0.0f, 6.283f), d = engine::Random::Range(minD, maxD);
        const Vector3 q = p + Vector3(std::sin(ang), 0, std::cos(ang)) * d;
        // Both ends must snap to the mesh or the whole pair is dropped, so the loop may draw far
        // more than 256 times.
        if (!mesh.SamplePosition({p.x, Terrain(p.x, p.z), p.z}, a, 2.0f, 1)) continue;
        if (!mesh.SamplePosition({q.x, Terrain(q.x, q.z), q.z}, b, 2.0f, 1)) continue;
        // Only the walker is lifted: a start snapped at 1.2 m is stored at 1.5 m. The bare query
        // receives this raised start too, which keeps the inputs equal.
        out.emplace_back(a.position + Vector3(0, 0.3f, 0), b.position);
    }
    return out;
}

void RawRoute(benchmark::State& state, float minD, float maxD) {
    const auto pairs = Pairs(minD, maxD);
    const auto& mesh = Mesh();
    engine::NavMeshPath path;
    std::size_t i = 0;
    float length = 0;
    for (auto _ : state) {
        const auto& r = pairs[i++ & 255];
        mesh.CalculatePath(r.first, r.second, 1, path);
        // Measuring the route is part of the timed work here, as GetDistance is in the path
        // finder's loop.
        length += path.length();
    }
    benchmark::DoNotOptimize(length);
    state.SetItemsProcessed(state.iterations());
}

void PathFinderRoute(benchmark::State& state, float minD, float maxD) {
    const auto pairs = Pairs(minD, maxD);
    BenchMesh service;
    // The service is a local handed over by address, so it must be detached again before this
    // function returns.
    QVTPC::PathFinder::SetMeshService(&service);
    QVTPC::PathFinder pf(1.0f);
    std::size_t i = 0;
    float length = 0;
    for (auto _ : state) {
        const auto& r = pairs[i++ & 255];
        // Resetting before each update makes the timed work a new plan rather than a continuation
        // of the previous pair's route.
        pf.Reset();
        pf.Update(r.first, r.second);
        length += pf.GetDistance();
    }
    benchmark::DoNotOptimize(length);
    QVTPC::PathFinder::SetMeshService(nullptr);
    state.SetItemsProcessed(state.iterations());
}

// The bounds must match those of the path finder's benchmark for the same band, or the ratio would
// compare different routes.
void BM_RawRouteShort(benchmark::State& state) {
    RawRoute(state, 10.0f, 29.0f);
}
void BM_PathFinderRouteShort(benchmark::State& state) {
    PathFinderRoute(state, 10.0f, 29.0f);
}
void BM_RawRouteLong(benchmark::State& state) {
    RawRoute(state, 201.0f, 300.0f);
}
void BM_PathFinderRouteLong(benchmark::State& state) {
    PathFinderRoute(state, 201.0f, 300.0f);
}
BENCHMARK(BM_RawRouteShort);
BENCHMARK(BM_PathFinderRouteShort);
BENCHMARK(BM_RawRouteLong);
BENCHMARK(BM_PathFinderRouteLong);

}  // namespace
