// Navigation mesh build and route queries on a 400 x 300 m height field with 500
// static boxes (the scale of the game world).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/navigation/NavMesh.hpp"
#include "engine/platform/Random.hpp"

namespace {

using engine::Vector3;

// Gives heights from -3 to 3 m in closed form, so boxes and query points can be set on the ground
// at any x and z without reading the sampled grid.
float Terrain(float x, float z) {
    return 3.0f * std::sin(x / 25.0f) * std::cos(z / 30.0f);
}

// Builds the geometry on the first call and returns the same object afterwards. That first call
// also reseeds the shared random generator, which matters to callers that seed it themselves.
const engine::NavMeshGeometry& World() {
    static const engine::NavMeshGeometry geometry = [] {
        engine::NavMeshGeometry g;
        engine::Random::InitState(42);
        const int cols = 401, rows = 301;
        std::vector<float> h(cols * rows);
        // Rows run along z with x fastest, so the sample at x = 2, z = 1 lands at index 403.
        for (int z = 0; z < rows; ++z)
            for (int x = 0; x < cols; ++x) h[z * cols + x] = Terrain(x, z);
        g.AddHeightGrid({0, 0, 0}, cols, rows, 1.0f, 1.0f, h);
        for (int i = 0; i < 500; ++i) {
            const float x = engine::Random::Range(5.0f, 395.0f), z = engine::Random::Range(5.0f, 295.0f);
            const Vector3 size(engine::Random::Range(1.0f, 6.0f), engine::Random::Range(1.0f, 4.0f),
                               engine::Random::Range(1.0f, 6.0f));
            // The position is the box's centre, hence half the height: a 4 m box on ground at 1 m
            // is centred at 3 m.
            g.AddBox({x, Terrain(x, z) + size.y * 0.5f, z}, size,
                     engine::Quaternion::Euler(0, engine::Random::Range(0.0f, 360.0f), 0));
        }
        return g;
    }();
    return geometry;
}

const engine::NavMesh& Mesh() {
    static const std::unique_ptr<engine::NavMesh> mesh = [] {
        auto m = std::make_unique<engine::NavMesh>();
        m->Build(World());
        return m;
    }();
    return *mesh;
}

void BM_NavMeshBuild(benchmark::State& state) {
    engine::NavMeshBuildSettings s;
    s.maxThreads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new mesh each iteration keeps builds independent; its destruction is timed as well.
        engine::NavMesh mesh;
        mesh.Build(World(), s);
        benchmark::DoNotOptimize(mesh.polygonCount());
    }
}
BENCHMARK(BM_NavMeshBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Pairs of mesh points whose straight distance lies in [minD, maxD].
std::vector<std::pair<Vector3, Vector3>> Routes(float minD, float maxD) {
    // Fetch the mesh before seeding: its first use may build World, which reseeds with 42 and
    // would change the routes drawn here.
    const auto& mesh = Mesh();
    engine::Random::InitState(7);
    std::vector<std::pair<Vector3, Vector3>> out;
    while (out.size() < 256) {
        engine::NavMeshHit a, b;
        const Vector3 p(engine::Random::Range(0.0f, 400.0f), 0, engine::Random::Range(0.0f, 300.0f));
        const float ang = engine::Random::Range(0.0f, 6.283f), d = engine::Random::Range(minD, maxD);
        // The distance is horizontal and taken before snapping. From x = 390, 29 m along x gives
        // 419, off the field, so the pair is drawn again.
        const Vector3 q = p + Vector3(std::sin(ang), 0, std::cos(ang)) * d;
        if (!mesh.SamplePosition({p.x, Terrain(p.x, p.z), p.z}, a, 2.0f, 1)) continue;
        if (!mesh.SamplePosition({q.x, Terrain(q.x, q.z), q.z}, b, 2.0f, 1)) continue;
        out.emplace_back(a.position, b.position);
    }
    return out;
}

void RunRoutes(benchmark::State& state, float minD, float maxD) {
    const auto routes = Routes(minD, maxD);
    const auto& mesh = Mesh();
    engine::NavMeshPath path;
    std::size_t i = 0, complete = 0;
    for (auto _ : state) {
        // The mask cycles through the routes and relies on there being exactly 256, a power of
        // two.
        const auto& r = routes[i++ & 255];
        mesh.CalculatePath(r.first, r.second, 1, path);
        complete += path.status == engine::NavMeshPathStatus::PathComplete;
    }
    state.counters["complete"] = static_cast<double>(complete) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_RouteShort(benchmark::State& state) {
    RunRoutes(state, 10.0f, 29.0f);
}
void BM_RouteLong(benchmark::State& state) {
    RunRoutes(state, 201.0f, 300.0f);
}
BENCHMARK(BM_RouteShort);
BENCHMARK(BM_RouteLong);

void BM_SamplePosition(benchmark::State& state) {
    const auto& mesh = Mesh();
    std::vector<Vector3> pts(1024);
    // The height is fixed at 1 m while the ground varies, so some queries miss: ground at -3 m is
    // far beyond the 1.5 m reach.
    for (auto& p : pts) p = {engine::Random::Range(0.0f, 400.0f), 1.0f, engine::Random::Range(0.0f, 300.0f)};
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        engine::NavMeshHit hit;
        hits += mesh.SamplePosition(pts[i++ & 1023], hit, 1.5f, 1);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SamplePosition);

}  // namespace
