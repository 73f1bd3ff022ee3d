// The movement handlers: walking, swimming, hanging on and climbing over a ledge, and
// lying in a bed.
#include "character/CharcterUpdateHandler.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/Node.hpp"

namespace QVTPC {

using engine::Mathf;
using engine::Physics;
using engine::Quaternion;
using engine::RaycastHit;
using engine::Vector3;

namespace {

constexpr int kGroundMask = 1;
// Walking speeds up toward the target by at most this (m/s²); stopping is immediate.
constexpr float kWalkAcceleration = 10.0f;
constexpr float kTurnRate = 5.0f;
constexpr float kPushTurnRate = 250.0f;
// Walking slows to this share of normal speed while the dodge energy is spent.
constexpr float kTiredSpeed = 0.33f;

// One velocity component eased toward its target: starting from rest, slowing down and
// reversing are immediate, speeding up in the direction already moving is gradual.
float Ease(float c, float t, float maxDelta) {
    if (std::fabs(c - t) < Mathf::Epsilon || std::fabs(c) < 0.01f || t / c <= 1.0f) return t;
    return Mathf::MoveTowards(c, t, maxDelta);
}

// The opponent walks on the ground in melee with `cc` selected: it runs the same
// spacing rule in the same step.
bool KeepsSpacingFrom(engine::Node* opponent, CharacterController& cc) {
    auto* other = opponent->GetComponent<CharacterController>();
    if (!other || other == &cc || !other->RecordAlive()) return false;
    return other->SelectedObject() == cc.node() && other->CurSurfState() == SurfaseStates::onGround &&
           other->Params()->CurrentFightState() == LifeObject::FightingStates::melee;
}

}  // namespace

// ---- walking -------------------------------------------------------------------------

void MoveOnGroundUpdHandler::Update() {
    CharacterController& cc = *_cc;
    LifeObject& record = *cc.Params();
    engine::Rigidbody* body = cc.RigBody();
    if (!body) return;
    CharContrActions& actions = cc.AvalibleActions();
    const float dt = CharacterController::FixedStep();
    const bool dialog = CharacterController::DialogInProgress();

    if (actions.CanRotate() && !dialog) cc.RotateToward(cc.LookVector(), cc.InPushing() ? kPushTurnRate : kTurnRate);
    if (cc.InPushing()) return;

    const float f = actions.GetEnergyData(CCSingleActions::DodgeBack).Current > 0.0f ? 1.0f : kTiredSpeed;
    const Vector3 t = cc.MoveVector() * (record.GetParametr(LifeObject::DependetParams::maxMoveSpeed) * f);

    if (DelayToWork > 0.0f) DelayToWork -= dt;
    if (DelayToWork > 0.0f || !actions.CanMove() || dialog) {
        body->SetVelocity(Vector3::zero());
        return;
    }

    const Vector3 c = body->velocity();
    const float maxDelta = kWalkAcceleration * dt;
    Vector3 v(Ease(c.x, t.x, maxDelta), Ease(c.y, t.y, maxDelta), Ease(c.z, t.z, maxDelta));

    // Melee spacing: never closer than 1.2 m to the opponent.
    if (engine::Node* selected = cc.SelectedObject();
        selected && record.CurrentFightState() == LifeObject::FightingStates::melee) {
        const Vector3 pos = cc.Position();
        const Vector3 other = selected->position();
        if (Vector3::Distance(pos + v * dt, other) < CharacterController::MeleeSpacing) {
            const Vector3 toOther = (other - pos).normalized();
            Vector3 gap = (other - toOther * CharacterController::MeleeSpacing) - pos;
            // Two fighters keeping their distance from each other share the gap; each
            // closing all of it at once would overshoot and rock them back and forth.
            if (KeepsSpacingFrom(selected, cc)) gap *= 0.5f;
            v = Vector3::ClampMagnitude(gap / dt, 5.0f);
        }
    }
    body->SetVelocity(v);
}

// ---- swimming ------------------------------------------------------------------------

SwimOnSurfaceUpdHandler::SwimOnSurfaceUpdHandler(CharacterController* cc) : CharcterUpdateHandler(cc) {
    // Nobody fights in water.
    if (cc && cc->Params()) cc->Params()->SetCurrentFightState(LifeObject::FightingStates::none);
}

void SwimOnSurfaceUpdHandler::Update() {
    CharacterController& cc = *_cc;
    engine::Rigidbody* body = cc.RigBody();
    if (!body) return;
    Vector3 m = cc.MoveVector();
    if (cc.CurSurfState() == SurfaseStates::onWater && m.y > 0.0f) m.y = 0.0f;
    RaycastHit hit;
    // The bottom is within half a metre below the feet: no diving into it.
    if (m.y < 0.0f && Physics::Raycast(cc.Position() + Vector3::up(), Vector3::down(), hit, 1.5f, kGroundMask))
        m.y = 0.0f;
    const float speed = cc.Params()->GetParametr(LifeObject::DependetParams::maxMoveSpeed);
    body->AddForce(m * (speed * 0.5f) - body->velocity() + cc.WaterStream(), engine::ForceMode::VelocityChange);
    cc.RotateToward(cc.LookVector(), kTurnRate);
}

// ---- ledges --------------------------------------------------------------------------

ConerClimbingUpdHandler::ConerClimbingUpdHandler(CharacterController* cc) : CharcterUpdateHandler(cc) {
    if (cc && cc->Params()) cc->Params()->SetCurrentFightState(LifeObject::FightingStates::none);
}

void ConerClimbingUpdHandler::Update() {
    (this->*updater)();
}

void ConerClimbingUpdHandler::Move() {
    CharacterController& cc = *_cc;
    engine::Rigidbody* body = cc.RigBody();
    if (!body) return;
    const float dt = CharacterController::FixedStep();
    if (_delayForUp > 0.0f) _delayForUp -= dt;
    const Vector3 m = cc.MoveVector();
    if (m.y > 0.0f && _delayForUp <= 0.0f) {
        cc.OnClimbingUp();
        _climbUpEndPoint = cc.Position() + Vector3::up() * (cc.Height() + 0.5f) + cc.Forward() * 1.0f;
        // The climb follows its path alone; a shuffle along the ledge does not carry on.
        body->SetVelocity(Vector3::zero());
        updater = &ConerClimbingUpdHandler::ClimbUp;
        return;
    }
    // A quarter of walking speed along the ledge, stopped by a wall in the way.
    Vector3 v = m * (cc.Params()->GetParametr(LifeObject::DependetParams::maxMoveSpeed) * 0.25f);
    RaycastHit hit;
    if (v.sqrMagnitude() > 0.0f &&
        Physics::Raycast(cc.Position(), v, hit, std::max(0.3f, v.magnitude()), kGroundMask))
        v = Vector3::zero();
    body->SetVelocity(v);
}

void ConerClimbingUpdHandler::ClimbUp() {
    CharacterController& cc = *_cc;
    engine::Rigidbody* body = cc.RigBody();
    if (!body) return;
    const float dt = CharacterController::FixedStep();
    body->SetVelocity(Vector3::zero());
    const Vector3 pos = cc.Position();
    if (std::fabs(pos.y - _climbUpEndPoint.y) > 0.1f) {
        body->SetPosition(Vector3::MoveTowards(pos, Vector3(pos.x, _climbUpEndPoint.y, pos.z), 5.0f * dt));
    } else if (Vector3::Distance(pos, _climbUpEndPoint) > 0.1f) {
        body->SetPosition(Vector3::MoveTowards(pos, _climbUpEndPoint, 3.0f * dt));
    } else {
        _delayForUp = 1.0f;
        updater = &ConerClimbingUpdHandler::Move;
    }
}

// ---- beds ----------------------------------------------------------------------------

InteractionUpdHandler::InteractionUpdHandler(CharacterController* cc) : CharcterUpdateHandler(cc) {
    if (!cc || !cc->node()) return;
    _prevPos = cc->Position();
    _prevRot = cc->node()->rotation();
    // The bed has just placed the record where the body should lie.
    if (LifeObject* record = cc->Params()) {
        _targetPos = record->Position();
        _targetRot = record->Rotation();
    } else {
        _targetPos = _prevPos;
        _targetRot = _prevRot;
    }
}

void InteractionUpdHandler::Update() {
    CharacterController& cc = *_cc;
    engine::Rigidbody* body = cc.RigBody();
    if (!body) return;
    if (_lerpPosTime < 1.0f) {
        _lerpPosTime += CharacterController::FixedStep() * 4.0f;
        body->SetPosition(Vector3::Lerp(_prevPos, _targetPos, Mathf::Clamp01(_lerpPosTime)));
        body->SetRotation(Quaternion::Lerp(_prevRot, _targetRot, _lerpPosTime));
    }
    HumanoidObject* hum = cc.HumanObj();
    if (!_exiting && hum && hum->CurrentInterObject() < 0) {
        // Out of the bed: slide to where the bed put the record on leaving.
        _exiting = true;
        _prevPos = cc.Position();
        _prevRot = cc.node()->rotation();
        _targetPos = hum->Position();
        _targetRot = hum->Rotation();
        _lerpPosTime = 0.0f;
    }
}

}  // namespace QVTPC
