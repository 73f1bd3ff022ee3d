// Cost of the frame loop itself: one frame (1/60 s, fixed steps included) over a scene of
// N nodes, each with one component whose callbacks do nothing.
#include <benchmark/benchmark.h>

#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

namespace {

class Idle : public engine::Component {
  public:
    void Update() override {}
    void FixedUpdate() override {}
    void LateUpdate() override {}
};

void BM_FrameLoop(benchmark::State& state) {
    engine::Time::Reset();
    engine::Scene scene("bench");
    engine::GameLoop loop(scene);
    const auto n = state.range(0);
    // A shallow hierarchy as a level would have: groups of 10 under parents.
    engine::Node* group = nullptr;
    for (int64_t i = 0; i < n; ++i) {
        if (i % 10 == 0) group = scene.CreateNode("Group");
        scene.CreateNode("Node", group)->AddComponent<Idle>();
    }
    loop.RunFrame(1.0f / 60.0f);  // run the Starts outside the measurement
    for (auto _ : state) loop.RunFrame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["nodes"] = static_cast<double>(scene.nodeCount());
    engine::Time::Reset();
}
BENCHMARK(BM_FrameLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
