// Body and actions to animator parameters.
#include "character/CharAnimation.hpp"

#include <algorithm>
#include <cmath>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/Animals.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {
namespace {

// Angle about the vertical from one direction to the other, positive from +z toward +x and wrapped
// to the short way: from 170 to -170 the raw difference is -340, which becomes 20.
float SignedYaw(const engine::Vector3& from, const engine::Vector3& to) {
    const float a = std::atan2(from.x, from.z), b = std::atan2(to.x, to.z);
    float d = (b - a) * 180.0f / 3.14159265f;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

}  // namespace

float CharAnimation::TargetYaw(const engine::Vector3& bodyForward, const engine::Vector3& v, bool reversal) {
    const engine::Vector3 h{v.x, 0, v.z};
    // The limit is on the squared length, so anything slower than about 0.32 turns the model back
    // to face along the body.
    if (h.sqrMagnitude() < 0.1f) return 0;
    float target = SignedYaw(bodyForward, h);
    // With reversal the model backs up instead of turning round: a target of 120 becomes -60 and
    // one of -120 becomes 60, so the result stays within 90 degrees either way.
    if (reversal && std::abs(target) > 90) target += target > 0 ? -180.0f : 180.0f;
    return target;
}

void CharAnimation::OnEnable() {
    _antr = node()->GetComponent<engine::Animator>();
    _cc = node()->GetComponentInParent<CharacterController>();
    if (!_antr) {
        engine::Debug::LogError("ERROR: There is no animator for character.");
        return;
    }
    // Leaving here keeps bound_ false, so OnDisable will not try to remove subscriptions that were
    // never made.
    if (!_cc || !_cc->RecordAlive()) return;
    _needAlignSurf = dynamic_cast<AllEatAnimalObj*>(_cc->Params()) != nullptr;
    // Presetting inAir makes the call below apply any other starting state in full; a character
    // that starts in the air is skipped there as unchanged.
    _prevSurfState = SurfaseStates::inAir;
    OnSurfaceChanged(_cc->CurSurfState());
    surfToken_ = _cc->OnCurrentSurfStateChanged.Subscribe([this](SurfaseStates s) { OnSurfaceChanged(s); });
    climbToken_ = _cc->OnClimbingUp.Subscribe([this] { _antr->SetFloat("MoveForward", 1); });
    stepToken_ = _cc->OnFixedUpdated.Subscribe([this] { FixedStep(CharacterController::FixedStep()); });
    actionsToken_ = _cc->AvalibleActions().OnActions.Subscribe([this](CCSingleActions a) { OnAction(a); });
    fightToken_ = _cc->Params()->OnFightingStateChanged.Subscribe([this](enums::FightingStates s) { OnFightingStateChanged(s); });
    bound_ = true;
    // The subscriptions report only later changes, so the current fighting state and a death that
    // already happened are passed to the animator by hand.
    OnFightingStateChanged(_cc->Params()->CurrentFightState());
    if (_cc->Params()->IsDead()) _antr->SetTrigger("Death");
    _prevCCPos = _cc->Position();
    // Shortly after the start the animator is run on by three seconds, so the transitions set off
    // above are past their beginnings, for instance the fall of a character that was dead already.
    Invoke(0.01f, [this] {
        if (_antr) _antr->Advance(3.0f);
    });
}

void CharAnimation::OnDisable() {
    if (!bound_) return;
    // Cleared before unsubscribing, so a second call does nothing.
    bound_ = false;
    if (_cc) {
        _cc->OnCurrentSurfStateChanged.Unsubscribe(surfToken_);
        _cc->OnClimbingUp.Unsubscribe(climbToken_);
        _cc->OnFixedUpdated.Unsubscribe(stepToken_);
        _cc->AvalibleActions().OnActions.Unsubscribe(actionsToken_);
        // The record may be gone already (removed before its scene object).
        if (_cc->RecordAlive()) _cc->Params()->OnFightingStateChanged.Unsubscribe(fightToken_);
    }
}

// Sends the surface and the fighting state to the animator again. The previous surface is reset
// first, because OnSurfaceChanged ignores a state equal to the last one.
void CharAnimation::OnRebindAnimator() {
    if (!_cc || !_antr || !_cc->RecordAlive()) return;
    _prevSurfState = SurfaseStates::inAir;
    OnSurfaceChanged(_cc->CurSurfState());
    OnFightingStateChanged(_cc->Params()->CurrentFightState());
}

void CharAnimation::OnSurfaceChanged(SurfaseStates state) {
    if (!_antr || state == _prevSurfState) return;
    // The node's local rotation and currentLocalYAngle describe the same turn and must be reset
    // together, or the next TurnByVel would jump back to the old angle.
    node()->SetLocalRotation(engine::Quaternion::identity());
    currentLocalYAngle = 0;
    _prevVelocity = {};
    switch (state) {
        case SurfaseStates::underWater:
        case SurfaseStates::onWater: updater = Updater::Swiming; break;
        case SurfaseStates::onConerClimb: updater = Updater::ConerClimb; break;
        case SurfaseStates::Interaction:
            updater = Updater::Interaction;
            // Rearms the exit trigger, which FixedStep fires once per interaction.
            _interactionExitin = false;
            break;
        default: updater = Updater::Walking; break;
    }
    // The old state is sent before _prevSurfState is overwritten, and the trigger comes last, when
    // both numbers it goes with are in place.
    _antr->SetInteger("PrevSurfaceType", static_cast<int>(_prevSurfState));
    _antr->SetInteger("SurfaceType", static_cast<int>(state));
    _prevSurfState = state;
    _antr->SetTrigger("SurfaceTypeSwitch");
}

void CharAnimation::OnFightingStateChanged(enums::FightingStates state) {
    if (!_antr || !_cc) return;
    // Only humanoids have weapon poses; other beings leave the parameter untouched.
    HumanoidObject* h = _cc->HumanObj();
    if (!h) return;
    using E = enums::EquipTypes;
    switch (state) {
        case enums::FightingStates::none: _antr->SetFloat("CurrentWeapon", -1); break;
        case enums::FightingStates::melee:
            // The one-hand slot is asked first, so it wins if both are filled; with neither, 0
            // stands for fighting without such a weapon.
            _antr->SetFloat("CurrentWeapon", h->GetCurrentEquiped(E::meleeOneHand) ? 1.0f
                                             : h->GetCurrentEquiped(E::meleeTwoHand) ? 2.0f
                                                                                     : 0.0f);
            break;
        case enums::FightingStates::shoot:
            // With no bow equipped the parameter keeps its last value.
            if (WeaponObject* bow = h->GetCurrentEquiped(E::bow))
                _antr->SetFloat("CurrentWeapon", bow->WeaponType() == enums::WeaponTypes::bows ? 3.0f : 4.0f);
            break;
    }
}

void CharAnimation::OnAction(CCSingleActions action) {
    if (!_antr) return;
    // Several actions share one trigger and are told apart by ActionType, which therefore has to
    // be set before the trigger.
    auto generic = [this](float type) {
        _antr->SetFloat("ActionType", type);
        _antr->SetTrigger("ActionTrigger");
    };
    using A = CCSingleActions;
    switch (action) {
        case A::AttackToBlock:
        case A::CounterBlock: _antr->SetTrigger("CounterBlock"); break;
        case A::SimpleAttack:
            if (_cc) {
                const float d = _cc->AvalibleActions().AttacksDuration();
                // Playback speed is the inverse of the attack's duration: 0.5 s gives a multiplier
                // of 2. A duration of zero or less is skipped, which avoids the division and keeps
                // the former multiplier.
                if (d > 0) _antr->SetFloat("AttackMultiplier", 1.0f / d);
            }
            _antr->SetTrigger("SimpleAttack");
            break;
        case A::Revive: _antr->SetTrigger("Revive"); break;
        case A::Death: _antr->SetTrigger("Death"); break;
        case A::BreackedAttack: _antr->SetTrigger("BreackAttack"); break;
        case A::DodgeRight: _antr->SetTrigger("DodgeRight"); break;
        case A::DodgeLeft: _antr->SetTrigger("DodgeLeft"); break;
        case A::StartUseObject:
            // Only a selected TakebleObject gets this gesture; for anything else the cast yields
            // null and no animation is triggered.
            if (_cc && dynamic_cast<TakebleObject*>(TPCObjectsManager::Get(_cc->SelectedObjID()))) generic(1);
            break;
        case A::Activate:
        case A::Drop: generic(2); break;
        case A::Damage: generic(3); break;
        case A::ToMeleeFight:
        case A::ToShooting: generic(4); break;
        case A::ToNoFight: generic(5); break;
        case A::Eating: generic(6); break;
        default: break;
    }
}

// Turns the model inside the body toward its movement, by at most kTurnSpeed * dt per call. The
// difference is wrapped first, so from 170 to -170 it turns 20 degrees forward rather than 340
// back.
void CharAnimation::TurnByVel(const engine::Vector3& velocity, bool reversal, float dt) {
    const float target = TargetYaw(_cc->Forward(), velocity, reversal);
    float delta = target - currentLocalYAngle;
    while (delta > 180) delta -= 360;
    while (delta < -180) delta += 360;
    const float step = kTurnSpeed * dt;
    currentLocalYAngle += std::clamp(delta, -step, step);
    // Sets the whole local rotation, not an increment, so any tilt from the step before is
    // discarded here.
    node()->SetLocalRotation(engine::Quaternion::Euler(0, currentLocalYAngle, 0));
}

// Runs on the controller's fixed-update event: turns the body's velocity into animator parameters
// for the current mode, then advances the animator.
void CharAnimation::FixedStep(float dt) {
    if (!_antr || !_cc || !_cc->RigBody()) return;
    const engine::Vector3 vel = _cc->RigBody()->velocity();
    const engine::Vector3 scale = node()->lossyScale();
    auto local = [&](const engine::Vector3& v) {
        const engine::Vector3 l = node()->InverseTransformDirection(v);
        return engine::Vector3{l.x * scale.x, l.y * scale.y, l.z * scale.z};
    };
    switch (updater) {
        case Updater::Walking:
            if (_cc->HumanObj()) {
                // Velocity is taken in the model's own axes, so as the model turns into its
                // movement the strafe part shrinks and the forward part grows.
                const engine::Vector3 v = local(vel);
                _antr->SetFloat("MoveForward", v.z / _defMaxSpeed, kDamping, dt);
                _antr->SetFloat("MoveStrafe", v.x / _defMaxSpeed, kDamping, dt);
                TurnByVel(vel, false, dt);
            } else {
                const engine::Vector3 h{vel.x, 0, vel.z};
                _antr->SetFloat("MoveForward", h.magnitude() / _defMaxSpeed, kDamping, dt);
                // The velocity is passed as a fraction of _defMaxSpeed, so TargetYaw's limit here
                // means about 0.32 of that speed rather than an absolute one.
                TurnByVel(h / _defMaxSpeed, true, dt);
                if (_needAlignSurf) {
                    // Has to follow TurnByVel, which has just rewritten the rotation; the tilt
                    // onto the ground is thus applied afresh in each step and does not pile up.
                    const engine::Quaternion tilt = engine::Quaternion::FromToRotation(_cc->node()->up(), _cc->SurfaceNormal());
                    node()->SetRotation(tilt * node()->rotation());
                }
            }
            break;
        case Updater::Swiming: {
            // The stream is subtracted so that drifting with the current does not look like
            // swimming.
            const engine::Vector3 v = local(vel - _cc->WaterStream());
            _antr->SetFloat("MoveForward", v.z / 3.5f, kDamping, dt);
            if (_cc->HumanObj()) _antr->SetFloat("MoveStrafe", v.x / 3.5f, kDamping, dt);
            TurnByVel(vel - _cc->WaterStream(), false, dt);
            break;
        }
        case Updater::ConerClimb: {
            _antr->SetFloat("MoveForward", 0);
            const engine::Vector3 l = _cc->node()->InverseTransformDirection(vel);
            if (_cc->HumanObj()) _antr->SetFloat("MoveStrafe", l.x * scale.x, kDamping, dt);
            break;
        }
        case Updater::Interaction:
            // Fires when the humanoid no longer has an interaction object, shown by a negative ID.
            // The flag holds the trigger to one shot, as this branch runs in every step.
            if (!_interactionExitin && _cc->HumanObj() && _cc->HumanObj()->CurrentInterObject() < 0) {
                _interactionExitin = true;
                _antr->SetTrigger("ActionTrigger");
            }
            break;
    }
    _prevCCPos = _cc->Position();
    // Comes after the parameters, so they take effect in this step. The animator is in manual mode
    // and depends on this call to move.
    _antr->Advance(dt);
}

// Appends a step on every call, so call it once; a second registration would equip each view
// twice.
void CharAnimation::InstallViewStep() {
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node&, engine::Node* view, LifeObject& record) {
        if (!view) return;
        const bool humanoid = dynamic_cast<HumanoidObject*>(&record) != nullptr;
        // Only models with bones to move: the humanoid skeleton's hips or an animal's legs.
        if (!(humanoid ? view->FindChild("Hips") : view->FindChild("LeftFrontLeg"))) return;
        // The Animator is added and given its controller before CharAnimation, whose OnEnable
        // looks for it on the same node and gives up with an error if there is none.
        auto& animator = view->AddComponent<engine::Animator>();
        animator.updateMode = engine::Animator::UpdateMode::Manual;  // stepped with the body
        animator.SetController(engine::AnimatorController::Load(humanoid ? "animation/controllers/Humanoid"
                                                                         : "animation/controllers/Animal"));
        view->AddComponent<CharAnimation>();
    });
}

}  // namespace QVTPC
