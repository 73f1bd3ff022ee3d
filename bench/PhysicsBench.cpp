// Ray and sphere casts against an open-world sized scene: a 400 x 300 m height field
// with 500 static boxes on it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace {

using engine::Vector3;

// Heights stay within 3 m of zero, and the casts below depend on that: boxes reach at most 7 m,
// under the 10 m origins.
float Terrain(float x, float z) {
    return 3.0f * std::sin(x / 25.0f) * std::cos(z / 30.0f);
}

// Each caller owns a fresh scene. Seeding here fixes the boxes and also the draws that callers
// make afterwards, so build the world before drawing any rays.
std::unique_ptr<engine::Scene> BuildWorld() {
    auto scene = std::make_unique<engine::Scene>("bench");
    engine::Random::InitState(42);
    engine::Node* t = scene->CreateNode("terrain");
    const int cols = 401, rows = 301;
    std::vector<float> h(cols * rows);
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < cols; ++x) h[z * cols + x] = Terrain(x, z);
    t->AddComponent<engine::HeightFieldCollider>().SetHeights(cols, rows, 1.0f, 1.0f, h);
    for (int i = 0; i < 500; ++i) {
        engine::Node* b = scene->CreateNode("box");
        const float x = engine::Random::Range(5.0f, 395.0f), z = engine::Random::Range(5.0f, 295.0f);
        const Vector3 size(engine::Random::Range(1.0f, 6.0f), engine::Random::Range(1.0f, 4.0f),
                           engine::Random::Range(1.0f, 6.0f));
        b->SetPosition({x, Terrain(x, z) + size.y * 0.5f, z});
        b->SetRotation(engine::Quaternion::Euler(0, engine::Random::Range(0.0f, 360.0f), 0));
        b->AddComponent<engine::BoxCollider>().SetSize(size);
    }
    // One fixed step runs before the scene is handed out, so no query meets a world that has never
    // been stepped.
    scene->FixedStep(0.03f);
    return scene;
}

// Ray origins 10 m up, spread over the whole height field.
std::vector<Vector3> OriginsAboveTheWorld() {
    // The count must stay a power of two, because callers wrap their index with & 1023.
    std::vector<Vector3> origins(1024);
    for (auto& o : origins)
        o = {engine::Random::Range(0.0f, 400.0f), 10.0f, engine::Random::Range(0.0f, 300.0f)};
    return origins;
}

void BM_RaycastDown(benchmark::State& state) {
    auto scene = BuildWorld();
    auto& world = engine::PhysicsWorld::Of(*scene);
    const std::vector<Vector3> origins = OriginsAboveTheWorld();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        // From 10 m up, a 20 m ray ends at -10 m, well below the lowest ground at -3 m.
        hits += world.Raycast(origins[i++ & 1023], Vector3::down(), hit, 20.0f, 1);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastDown);

void BM_RaycastHorizontal100m(benchmark::State& state) {
    auto scene = BuildWorld();
    auto& world = engine::PhysicsWorld::Of(*scene);
    std::vector<std::pair<Vector3, Vector3>> rays(1024);
    for (auto& r : rays) {
        // Starting at least 50 m inside the edges keeps much of each ray over the field, though
        // one from x = 350 heading along x leaves it halfway.
        const float x = engine::Random::Range(50.0f, 350.0f), z = engine::Random::Range(50.0f, 250.0f);
        const float a = engine::Random::Range(0.0f, 6.283f);
        // The direction has unit length, so 100 is in metres. A ray from a 3 m crest runs at 4 m,
        // above all the terrain, and only a box can stop it; one from a hollow can meet rising
        // ground.
        r = {{x, Terrain(x, z) + 1.0f, z}, {std::sin(a), 0, std::cos(a)}};
    }
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto& r = rays[i++ & 1023];
        engine::RaycastHit hit;
        hits += world.Raycast(r.first, r.second, hit, 100.0f, 1);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastHorizontal100m);

void BM_SphereCast(benchmark::State& state) {
    auto scene = BuildWorld();
    auto& world = engine::PhysicsWorld::Of(*scene);
    const std::vector<Vector3> origins = OriginsAboveTheWorld();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        // The origins are drawn just as for the downward rays, so the difference in time comes
        // from sweeping a 0.3 m sphere instead of a line.
        hits += world.SphereCast(origins[i++ & 1023], 0.3f, Vector3::down(), hit, 20.0f, 1);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereCast);

}  // namespace
