// Animation cost per frame: 100 humanoid models with the game's controller, each on its
// own bone nodes, walking at their own speed and strafing through the locomotion blend
// tree, some attacking, some talking over the upper body layer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/animation/Animator.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/EnvironmentComponents.hpp"

namespace {

void BM_Animate100Characters(benchmark::State& state) {
    QVTPC::RegisterEnvironmentComponents();
    engine::Scene scene;
    auto controller = engine::AnimatorController::Load("animation/controllers/Humanoid");
    std::vector<engine::Animator*> animators;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        engine::Node* model = scene.CreateNode("Character");
        for (const auto& bone : controller->clips->skeleton->bones()) {
            engine::Node* parent = bone.parent < 0 ? model : model->FindChild(controller->clips->skeleton->bones()[static_cast<std::size_t>(bone.parent)].name);
            scene.CreateNode(bone.name, parent);
        }
        auto& a = model->AddComponent<engine::Animator>();
        a.updateMode = engine::Animator::UpdateMode::Manual;
        a.SetController(controller);
        a.SetFloat("MoveForward", 0.3f + 0.007f * static_cast<float>(i));
        a.SetFloat("MoveStrafe", i % 3 == 0 ? 0.25f : 0.0f);
        a.SetFloat("CurrentWeapon", 1);
        a.SetBool("Talking", i % 5 == 0);
        animators.push_back(&a);
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (std::size_t i = 0; i < animators.size(); ++i) {
            if ((frame + static_cast<int>(i)) % 90 == 0) animators[i]->SetTrigger("SimpleAttack");
            animators[i]->Advance(1.0f / 30.0f);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Animate100Characters)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
