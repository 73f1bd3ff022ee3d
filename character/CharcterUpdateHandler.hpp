// The per-step routines of a character's body: the base class of the surface detector
// and of the movement handler of each surface state. The controller owns exactly one
// movement handler (replaced on every surface-state change, so its fields never survive
// a change) and one surface detector.
#pragma once

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class CharacterController;

class CharcterUpdateHandler {
  public:
    explicit CharcterUpdateHandler(CharacterController* cc) : _cc(cc) {}
    virtual ~CharcterUpdateHandler() = default;
    CharcterUpdateHandler(const CharcterUpdateHandler&) = delete;
    CharcterUpdateHandler& operator=(const CharcterUpdateHandler&) = delete;

    // ---- virtual operations, in slot order ------------------------------------------
    // Once per physics step.
    virtual void Update() {}
    // The controller is replacing this handler.
    virtual void OnDestroy() {}

    CharacterController* Controller() const { return _cc; }

    // Freeze time in seconds; the ground handler does not walk while it is positive
    // (landing recovery, stun of a blow).
    float DelayToWork = 0.0f;

  protected:
    CharacterController* _cc;
};

// Walking: turns toward the look vector, eases the velocity toward the move vector,
// keeps melee spacing; stands still while frozen or while the action queue forbids it.
class MoveOnGroundUpdHandler : public CharcterUpdateHandler {
  public:
    using CharcterUpdateHandler::CharcterUpdateHandler;
    void Update() override;
};

// Falling: gravity and momentum move the body.
class InAirUpdHandler : public CharcterUpdateHandler {
  public:
    using CharcterUpdateHandler::CharcterUpdateHandler;
};

// Swimming at the surface and diving, at half walking speed, drifting with the stream.
// Making one puts the character's weapons away.
class SwimOnSurfaceUpdHandler : public CharcterUpdateHandler {
  public:
    explicit SwimOnSurfaceUpdHandler(CharacterController* cc);
    void Update() override;
};

// Hanging on a ledge (shuffling along it) and climbing over it.
class ConerClimbingUpdHandler : public CharcterUpdateHandler {
  public:
    explicit ConerClimbingUpdHandler(CharacterController* cc);
    void Update() override;

    bool ClimbingUp() const { return updater == &ConerClimbingUpdHandler::ClimbUp; }
    float DelayForUp() const { return _delayForUp; }

  private:
    void Move();
    void ClimbUp();

    void (ConerClimbingUpdHandler::*updater)() = &ConerClimbingUpdHandler::Move;
    float _delayForUp = 1.0f;
    engine::Vector3 _climbUpEndPoint;
};

// Lying in a bed: slides the body into the pose the bed gave the record, and out again
// when the humanoid stops using the bed.
class InteractionUpdHandler : public CharcterUpdateHandler {
  public:
    explicit InteractionUpdHandler(CharacterController* cc);
    void Update() override;

    bool Exiting() const { return _exiting; }

  private:
    engine::Vector3 _targetPos;
    engine::Quaternion _targetRot;
    engine::Vector3 _prevPos;
    engine::Quaternion _prevRot;
    float _lerpPosTime = 0.0f;
    bool _exiting = false;
};

}  // namespace QVTPC
