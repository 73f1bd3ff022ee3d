// The on-screen AI states. Each carries out one side of the current job for a character
// with a body: the movement states steer it (walking to a point or a record, closing in
// on an opponent), the action states ask its action queue for what the job needs
// (fighting, taking an item, looting, sleeping, eating, walking the player into a
// conversation, ending a walk that makes no progress).
#pragma once

#include <limits>

#include "ai/EntityAIState.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class AIJobData;
class CharacterController;
class CharacterControllerAI;
class DamageParameters;
class HumAIKnowelegeBase;
class HumanoidObject;
class LifeObject;

// The base of every on-screen state; as itself, the idle state: it only keeps the
// weapon stance of the character's faction.
class EntityCharAIState : public EntityAIState {
  public:
    explicit EntityCharAIState(CharacterControllerAI& ai) : _ai(ai) {}
    void Update(float deltaTime) override;
    const char* StateName() const override { return "EntityCharAIState"; }

  protected:
    HumanoidObject& Human() const;
    CharacterController& Cc() const;
    CharContrActions& Actions() const;
    HumAIKnowelegeBase& Kb() const;
    AIJobData& Job() const;
    bool Do(CCSingleActions action) const;
    // Melee drawn for a faction that always fights, weapons away for everyone else.
    void DefaultWeaponStance() const;

    CharacterControllerAI& _ai;
};

class WalkToAIState : public EntityCharAIState {
  public:
    // Below this path length the walker stands; below kCreepDist it creeps; walking to
    // the player for a dialog it runs beyond kRunDist.
    static constexpr float kArriveDist = 1.0f;
    static constexpr float kCreepDist = 2.0f;
    static constexpr float kRunDist = 8.0f;
    static constexpr float kCreep = 0.15f;
    static constexpr float kWalk = 0.3f;
    static constexpr float kRun = 1.0f;

    explicit WalkToAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) { _aiStateType = AiStateTypes::walkTo; }
    void Update(float deltaTime) override;
    void Breack() override;
    const char* StateName() const override { return "WalkToAIState"; }
};

class MoveToCompleterAIState : public EntityCharAIState {
  public:
    // A window of this length in which the walker covers less than kMinProgress ends
    // the walk.
    static constexpr float kWindow = 1.0f;
    static constexpr float kMinProgress = 1.0f;

    explicit MoveToCompleterAIState(CharacterControllerAI& ai);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "MoveToCompleterAIState"; }

  private:
    engine::Vector3 _prevPos;
    float timer = 0.0f;
    float dist = 0.0f;
};

class FightingMovingAIState : public EntityCharAIState {
  public:
    explicit FightingMovingAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) {
        _aiStateType = AiStateTypes::fightingMove;
    }
    void Start() override;
    void Update(float deltaTime) override;
    void Breack() override;
    const char* StateName() const override { return "FightingMovingAIState"; }
};

class FightingAIState : public EntityCharAIState {
  public:
    // A friendly within this angle of the shooter's forward, or this close to the
    // shooter or the target, holds its fire.
    static constexpr float kHoldFireAngle = 20.0f;
    static constexpr float kHoldFireDist = 3.0f;
    // A friendly within this angle of the forward and the reach plus kSwingMargin is in
    // the swing.
    static constexpr float kSwingAngle = 50.0f;
    static constexpr float kSwingMargin = 1.0f;
    // The sight ray toward the target stops this short of it.
    static constexpr float kSightShort = 0.6f;

    explicit FightingAIState(CharacterControllerAI& ai);
    ~FightingAIState() override;
    void Update(float deltaTime) override;
    void Breack() override;
    const char* StateName() const override { return "FightingAIState"; }

    CCSingleActions NextMeleeAction() const { return nextMeleeAction; }
    bool DodgeTrigger() const { return dodgeTrigger; }
    float ShootingDelay() const { return shootingDelay; }

  private:
    void OnGlobalDamage(const DamageParameters& damage);
    void ShootingStep(float deltaTime, bool shootingAvailable, const LifeObject& target);
    void MeleeStep(float deltaTime);
    bool SightBlocked(float length) const;
    void Release();
    void SetTarget(int id);

    float shootingDelay = 0.0f;
    float shootingTimer = 0.0f;
    float lastDodgeTime = std::numeric_limits<float>::max();
    int targetId = -1;  // the living record; looked up each step, it may leave the registry
    bool dodgeTrigger = false;
    engine::Vector3 targetLocalPos;
    float distToTarget = 0.0f;
    CCSingleActions nextMeleeAction = CCSingleActions::none;
    Event<DamageParameters&>::Token _damageToken = 0;
    bool _attacker = false;
};

class LootingAIState : public EntityCharAIState {
  public:
    explicit LootingAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) {
        _aiStateType = AiStateTypes::lootAction;
    }
    void Update(float deltaTime) override;
    const char* StateName() const override { return "LootingAIState"; }
};

class SleepingAIState : public EntityCharAIState {
  public:
    explicit SleepingAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) {
        _aiStateType = AiStateTypes::sleepAction;
    }
    void Update(float deltaTime) override;
    const char* StateName() const override { return "SleepingAIState"; }
};

class EatAIState : public EntityCharAIState {
  public:
    explicit EatAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) { _aiStateType = AiStateTypes::eat; }
    void Update(float deltaTime) override;
    const char* StateName() const override { return "EatAIState"; }
};

class TakeAIState : public EntityCharAIState {
  public:
    explicit TakeAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) { _aiStateType = AiStateTypes::take; }
    void Update(float deltaTime) override;
    const char* StateName() const override { return "TakeAIState"; }
};

class AutoUseAIState : public EntityCharAIState {
  public:
    explicit AutoUseAIState(CharacterControllerAI& ai);
    void Update(float deltaTime) override;
    const char* StateName() const override { return "AutoUseAIState"; }

  private:
    int _humTarget = -1;  // the player, by identity
};

}  // namespace QVTPC
