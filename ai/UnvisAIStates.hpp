// The states of the off-screen AI (see UnvisibleAIController.hpp). Each carries out one
// side of the current job on the record alone: the walker moves the record's position,
// the fighter deals periodic blows, the others use the shared steps of BaseAIFunctions.
#pragma once

#include "ai/EntityAIState.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class HumanoidObjectHandler;
class HumanoidObject;
class AIJobData;
class UnvisibleAIController;

// The base of the off-screen states, and the idle one. Making any of them puts the
// humanoid's weapons away: nobody holds a drawn weapon without a body.
class EntityUnvisAIState : public EntityAIState {
  public:
    explicit EntityUnvisAIState(HumanoidObjectHandler& handler);
    const char* StateName() const override { return "EntityUnvisAIState"; }

  protected:
    HumanoidObject& Human() const;
    AIJobData& Job() const;
    UnvisibleAIController* Controller() const;

    HumanoidObjectHandler& _humObjHandler;
};

// Walks along the route to the job's target (also the closing-in of a fight).
class WalkToUnvisAIState : public EntityUnvisAIState {
  public:
    // Cap on one visit's walk, and the shares of it tried when the ground is missing.
    static constexpr float kMaxStep = 3.0f;
    static constexpr float kStepShares[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    // The ground ray: from this far above the route point, this long, on the ground layer.
    static constexpr float kRayLift = 1.0f;
    static constexpr float kRayLength = 2.0f;
    static constexpr int kGroundMask = 1;

    explicit WalkToUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "WalkToUnvisAIState"; }
};

// Ends a walk job when the walker is within 2 units of the point or has not moved for
// six visits in a row.
class WalkToCompleterUnvisAIState : public EntityUnvisAIState {
  public:
    static constexpr float kArrivedDistance = 2.0f;
    static constexpr int kStayLimit = 5;

    explicit WalkToCompleterUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "WalkToCompleterUnvisAIState"; }

    engine::Vector3 prevPos;
    int staiCounter = 0;
};

// Settles a fight by one blow every damagInterval seconds of the humanoid's clock while
// the target stands within 5 units.
class FightUnvisAIState : public EntityUnvisAIState {
  public:
    static constexpr float kBlowDistance = 5.0f;
    static constexpr float kStunTime = 0.5f;

    explicit FightUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "FightUnvisAIState"; }

    float damagInterval = 10.0f;
    double nextTimeDamage = 0.0;
};

// The action states that wait for the walker to bring the character within reach of a
// record. A walker that cannot get there (no ground under its route) would wait for
// ever: after six visits and 10 s standing still, not using anything, the job is given
// up and the generator chooses another.
class ReachingUnvisAIState : public EntityUnvisAIState {
  public:
    static constexpr int kStuckVisits = 6;
    static constexpr float kStuckSeconds = 10.0f;

    explicit ReachingUnvisAIState(HumanoidObjectHandler& handler);

  protected:
    // Counts a visit without movement; true when the job should be given up.
    bool Stuck(float deltaTime);

  private:
    engine::Vector3 _lastPos;
    int _stillVisits = 0;
    float _stillSeconds = 0.0f;
};

class LootUnvisAIState : public ReachingUnvisAIState {
  public:
    explicit LootUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "LootUnvisAIState"; }
};

class SleepUnvisAIState : public ReachingUnvisAIState {
  public:
    explicit SleepUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "SleepUnvisAIState"; }
};

class EatUnvisAIState : public EntityUnvisAIState {
  public:
    explicit EatUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "EatUnvisAIState"; }
};

class TakeUnvisAIState : public EntityUnvisAIState {
  public:
    explicit TakeUnvisAIState(HumanoidObjectHandler& handler);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "TakeUnvisAIState"; }
};

}  // namespace QVTPC
