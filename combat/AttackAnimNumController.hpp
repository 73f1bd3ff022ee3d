// A state script for the attack states of a character's animator: each time an attack
// state is left, "AnimNum" steps to the next attack animation of the current weapon
// ("CurrentWeapon" picks the limit in `_limits`) and starts again at 0 past that limit,
// so successive blows play the weapon's attack animations in turn.
// Content form (in a controller's state): { "type": "AttackAnimNumController", "_limits": [2, 1, 0] }.
#pragma once

#include <vector>

#include "engine/animation/Animator.hpp"

namespace QVTPC {

class AttackAnimNumController : public engine::AnimatorStateScript {
  public:
    // The highest attack animation number of each weapon index.
    std::vector<float> _limits;
    // The number written last.
    int targetAnimNum = 0;

    void Configure(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void OnStateExit(engine::Animator& animator, int layer) override;

    // The number after `current` for weapon index `weapon` (clamped to the limits).
    int Next(float current, float weapon) const;

    // Registers the script type under its name; calling again does nothing.
    static void RegisterType();
};

}  // namespace QVTPC
