// Cycling the attack animations.
#include "combat/AttackAnimNumController.hpp"

#include <algorithm>
#include <cmath>

#include "engine/platform/JsonRead.hpp"

namespace QVTPC {

namespace {

constexpr const char* kAnimNum = "AnimNum";
constexpr const char* kCurrentWeapon = "CurrentWeapon";

// Animator numbers may be declared as floats or integers; either is read and written.
bool IsInt(const engine::Animator& animator, const char* name) {
    const engine::AnimatorController* c = animator.controller();
    // A missing controller or an unknown name gives -1, which counts as not an integer, so the
    // callers take the float path.
    const int p = c ? c->ParameterIndex(name) : -1;
    return p >= 0 && c->parameters[static_cast<std::size_t>(p)].type == engine::AnimatorParameterType::Int;
}

float Read(const engine::Animator& animator, const char* name) {
    return IsInt(animator, name) ? static_cast<float>(animator.GetInteger(name)) : animator.GetFloat(name);
}

}  // namespace

void AttackAnimNumController::Configure(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    // Cleared first, so configuring again replaces the limits. Without the key the list stays
    // empty and Next returns 0.
    _limits.clear();
    if (!config.contains("_limits")) return;
    const auto& limits = engine::json::RequireArray(config, "_limits", place);
    for (std::size_t i = 0; i < limits.size(); ++i) {
        if (!limits[i].is_number() || !std::isfinite(limits[i].get<double>()))
            engine::json::Fail(place / "_limits" / i, "must be a number");
        _limits.push_back(limits[i].get<float>());
    }
}

// With limits 2, 1, 0 and weapon 0 the numbers run 0, 1, 2, 0; weapon 2 stays at 0.
int AttackAnimNumController::Next(float current, float weapon) const {
    if (_limits.empty()) return 0;
    const float w = std::isfinite(weapon) ? weapon : 0.0f;
    // Clamped while still a float, because converting a negative or far too large float to an
    // unsigned index is undefined. Weapon 7 of three limits uses index 2, and 1.9 is cut to 1.
    const auto i = static_cast<std::size_t>(std::clamp(w, 0.0f, static_cast<float>(_limits.size() - 1)));
    // A number that is not finite becomes -1 + 1 = 0 and restarts the cycle. Fractions are dropped
    // first, so 1.6 leads to 2.
    const float n = (std::isfinite(current) ? std::floor(current) : -1.0f) + 1.0f;
    return n > _limits[i] ? 0 : static_cast<int>(n);
}

void AttackAnimNumController::OnStateExit(engine::Animator& animator, int) {
    // The current number is read back from the animator, not from targetAnimNum, so a value set
    // elsewhere is continued from.
    targetAnimNum = Next(Read(animator, kAnimNum), Read(animator, kCurrentWeapon));
    if (IsInt(animator, kAnimNum))
        animator.SetInteger(kAnimNum, targetAnimNum);
    else
        animator.SetFloat(kAnimNum, static_cast<float>(targetAnimNum));
}

void AttackAnimNumController::RegisterType() {
    if (!engine::AnimatorStateScript::Registered("AttackAnimNumController"))
        engine::AnimatorStateScript::Register("AttackAnimNumController",
                                              [] { return std::make_unique<AttackAnimNumController>(); });
}

}  // namespace QVTPC
