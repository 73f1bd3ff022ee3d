// Drives a character model's animator from its body and its action queue, in the physics
// step: the locomotion blend values from the body's velocity in the model's frame (damped
// over 0.1 s, 7 m/s mapping to 1; 3.5 m/s in water), the surface-state switch, the weapon
// stance, a trigger per action, and the model's own yaw toward the way it moves (at most
// 180 degrees a second; animals walk backward rather than turn round). A model spawned
// dead falls at once and is fast-forwarded to its settled pose. The view step gives every
// character model with bones an Animator (the humanoid or animal controller) and this.
#pragma once

#include <cstdint>

#include "character/SurfaseStates.hpp"
#include "core/records/RecordEnums.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace engine {
class Animator;
}

namespace QVTPC {

class CharacterController;
enum class CCSingleActions : std::int32_t;

class CharAnimation : public engine::Component {
  public:
    static constexpr float _defMaxSpeed = 7.0f;
    static constexpr float kDamping = 0.1f;
    static constexpr float kTurnSpeed = 180.0f;  // degrees per second

    engine::Animator* _antr = nullptr;
    CharacterController* _cc = nullptr;
    engine::Vector3 _prevCCPos;
    bool _needAlignSurf = false;
    SurfaseStates _prevSurfState = SurfaseStates::inAir;
    bool _interactionExitin = false;
    engine::Vector3 _prevVelocity;
    float currentLocalYAngle = 0;
    enum class Updater { Walking, Swiming, ConerClimb, Interaction } updater = Updater::Walking;

    void OnEnable() override;
    void OnDisable() override;
    // Re-applies the surface and fighting states (after the model's clothing is rebuilt).
    void OnRebindAnimator();

    // The step's work (the controller's OnFixedUpdated calls it).
    void FixedStep(float dt);
    void OnSurfaceChanged(SurfaseStates state);
    void OnFightingStateChanged(enums::FightingStates state);
    void OnAction(CCSingleActions action);
    // The signed yaw from the body's forward to the horizontal velocity `h` (0 below
    // |h|^2 = 0.1), reduced by 180 beyond +-90 with reversal.
    static float TargetYaw(const engine::Vector3& bodyForward, const engine::Vector3& h, bool reversal);

    static void InstallViewStep();

  private:
    void TurnByVel(const engine::Vector3& velocity, bool reversal, float dt);
    std::uint64_t surfToken_ = 0, climbToken_ = 0, stepToken_ = 0, actionsToken_ = 0, fightToken_ = 0;
    bool bound_ = false;
};

}  // namespace QVTPC
