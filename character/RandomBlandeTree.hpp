// A state script for death states: on entering the state, "AnimNumDeath" gets a random
// integer in [0, RandomMax), so the death blend tree shows one of its poses.
// Content form (in a controller's state): { "type": "RandomBlandeTree", "RandomMax": 3 }.
#pragma once

#include "engine/animation/Animator.hpp"

namespace QVTPC {

class RandomBlandeTree : public engine::AnimatorStateScript {
  public:
    int RandomMax = 3;

    void Configure(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void OnStateEnter(engine::Animator& animator, int layer) override;

    // Registers the script type under its name; calling again does nothing.
    static void RegisterType();
};

}  // namespace QVTPC
