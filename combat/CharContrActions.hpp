// The action queue of one character: every change a character makes to the world
// (a blow, a block, a dodge, using or eating something, a stance change) is requested
// here with DoActions. The queue decides whether the action is available now, charges
// the action energy of its pool, makes the character busy for a while and schedules the
// action's effect as a delayed job that runs in a later physics step, in the middle of
// the animation. Animation, the weapon trail, the fatality camera and the HUD listen to
// its events.
//
// The queue reaches its body through IActionsOwner: the character controller's adapter
// in the game (ReInit(CharacterController*)), a plain stand-in in tools and tests. This
// header only forward-declares the controller, so the character code may include it
// without a cycle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/Event.hpp"
#include "core/records/RecordEnums.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class CharacterController;
class CharContrActions;
class DamageParameters;
class HumanoidObject;
class LifeObject;

enum class CCSingleActions : std::int32_t {
    none = 0,
    AttackToBlock = 3,
    SimpleAttack = 5,
    Revive = 6,
    StartUseObject = 7,
    Activate = 8,
    Damage = 9,
    Death = 10,
    Drop = 11,
    ToMeleeFight = 12,
    ToNoFight = 13,
    ToShooting = 14,
    Eating = 15,
    StopUseObject = 16,
    CounterBlock = 17,
    BreackedAttack = 18,
    DodgeForward = 21,
    DodgeBack = 22,
    DodgeRight = 23,
    DodgeLeft = 24,
};

// The member's name as written above ("SimpleAttack"); empty for a value outside the set.
std::string_view EnumName(CCSingleActions action);
// The member named exactly so, or nothing.
std::optional<CCSingleActions> ParseCCSingleActions(std::string_view name);
bool IsDodge(CCSingleActions action);

// What the queue needs of the body it acts for.
class IActionsOwner {
  public:
    virtual ~IActionsOwner() = default;
    // The controller behind this owner; nullptr for stand-ins.
    virtual CharacterController* Controller() { return nullptr; }
    // The world record; nullptr while unbound.
    virtual LifeObject* Params() = 0;
    virtual int SelectedObjID() = 0;
    virtual void SetSelectedObjID(int id) = 0;
    // Position of the selected object's scene object, when it has one.
    virtual std::optional<engine::Vector3> SelectedObjectPosition() = 0;
    // Surface state is `onGround`.
    virtual bool OnGround() = 0;
    virtual engine::Vector3 BodyPosition() = 0;
    virtual engine::Vector3 BodyForward() = 0;
    virtual engine::Vector3 BodyRight() = 0;
    virtual engine::Vector3 MoveVector() = 0;
    // Straight push and push around a centre.
    virtual void Push(const engine::Vector3& v, float duration) = 0;
    virtual void Push(const engine::Vector3& center, const engine::Vector3& v, float duration) = 0;
    // The last damage taken, or nullptr.
    virtual const DamageParameters* LastDamage() = 0;
    // The physics clock and its step (the engine's fixed-step clock by default).
    virtual float PhysicsTime();
    virtual float FixedStep();
};

// One group of actions that share an energy pool.
class ActionsEnergy {
  public:
    static constexpr float Cost = 0.2f;

    std::vector<CCSingleActions> ActionTypes;
    float Current = 1.0f;
    float MaxEnergy = 1.0f;
    float RefreshDuration = 10.0f;
    float RefreshTimer = 0.0f;
    // New `Current`.
    Event<float> OnChanged;
    // Refill progress 0-1.
    Event<float> OnRefreshChanged;

    ActionsEnergy() = default;
    explicit ActionsEnergy(std::vector<CCSingleActions> types) : ActionTypes(std::move(types)) {}

    // Index 0 dodges (also walking speed), 1 attack, 2 block.
    static std::vector<ActionsEnergy> Create();

    bool Covers(CCSingleActions action) const;
    bool CanUse(CCSingleActions action) const;
    bool TryUse(CCSingleActions action);
    void Deduct(float value);
    void Update(float dt);
};

// Base of the delayed effects.
class ActionJob {
  public:
    ActionJob(CharContrActions& actions, float time) : _actions(&actions), _time(time) {}
    virtual ~ActionJob() = default;

    // ---- virtual operations, in slot order ----------------------------------------
    // True = finished, remove from the list. The base answers whether the job is due.
    virtual bool TryExecute();
    // Called for every later accepted action while the job waits.
    virtual void OnDoAction(CCSingleActions /*action*/) {}

    float Time() const { return _time; }
    bool IsBrecked() const { return _isBrecked; }
    void SetBrecked() { _isBrecked = true; }
    CharContrActions& Actions() const { return *_actions; }
    // The acting controller (nullptr for a stand-in owner).
    CharacterController* Controller() const;

  protected:
    CharContrActions* _actions;
    float _time;
    bool _isBrecked = false;
};

// Runs an optional callback when due.
class DoSomthing : public ActionJob {
  public:
    DoSomthing(CharContrActions& actions, float time, std::function<void()> action = {})
        : ActionJob(actions, time), action(std::move(action)) {}
    bool TryExecute() override;
    std::function<void()> action;
};

// Starts using (taking, opening, talking to) an interactive record.
class TakeJob : public ActionJob {
  public:
    TakeJob(CharContrActions& actions, float time, int takeObjectID);
    bool TryExecute() override;
    int TakeObjectID() const { return _takeObjectID; }

  private:
    int _takeObjectID;
};

// Ends the humanoid's current interaction (leaves the bed and the like).
class StopUseJob : public ActionJob {
  public:
    using ActionJob::ActionJob;
    bool TryExecute() override;
};

// Eats a carried food record; creating the job clears the owner's selection.
class Eating : public ActionJob {
  public:
    Eating(CharContrActions& actions, float time, int selected);
    bool TryExecute() override;
    int Selected() const { return _selected; }

  private:
    int _selected;
};

// The blow of `SimpleAttack`, due at half the attack duration. Before it is due a paid
// blow in melee lunges toward its selected opponent (or steps back to 1 m when closer);
// when due, a melee blow picks the nearest living being in the 40-degree cone within
// reach and is dodged, blocked (maybe countered) or lands with a knock-back and a damage
// record; a blow that finds nobody is a miss that may cost time and attack energy. In
// the shooting stance the same job releases the shot through ShootHandler.
class AttackJob : public ActionJob {
  public:
    static constexpr float MaxPushDist = 2.0f;
    // The lunge starts this long before the blow lands and lasts LungeTime.
    static constexpr float LungeWindow = 0.15f;
    static constexpr float LungeTime = 0.1f;
    // Half-angle of the cone a blow reaches, and of the facing a block needs (degrees).
    static constexpr float ConeAngle = 40.0f;
    static constexpr float KnockBackTime = 0.2f;
    static constexpr float KnockBackMax = 5.0f;
    // Cut damage of a god-mode attacker, before the victim's defence.
    static constexpr float GodModeDamage = 100000.0f;
    static constexpr float MissEnergyCost = 0.2f;
    // Lunge length for a distance between the fighters (negative below 1 m: step back).
    static float GetPushDist(float d) { return std::min(MaxPushDist, d - 1.0f); }
    // How far a hit throws its victim back: 0.8 of the attacker's melee reach minus the
    // distance between them, within 0-5 m.
    static float KnockBackDist(float attackerMeleeReach, float distance);

    AttackJob(CharContrActions& actions, float time, bool canPush)
        : ActionJob(actions, time), pushCompleted(!canPush) {}
    bool TryExecute() override;
    void OnDoAction(CCSingleActions action) override;

    // True from the start when the blow was not paid for, so it never lunges.
    bool pushCompleted;

    // The victim of a blow of `owner`'s character: the first living being of its near
    // list (nearest first, by the positions of now) closer than `attackDist` whose
    // direction from the attacker is within the cone of the body's forward. Friend or
    // foe; the selection plays no part.
    static LifeObject* GetTargetForDamage(IActionsOwner& owner, float attackDist);
    static LifeObject* GetTargetForDamage(CharacterController& controller, float attackDist);
    // The chance that `defenderRecord` (with its body `defender`, or none) blocks a blow
    // of `attacker` whose body faces `attackerForward`: 0 without a body or when the
    // defender does not face the attacker; the plain block chance while the defender's
    // own blow is pending (a parry); twice that behind a raised guard; else 0.
    static float GetBaseBlockChance(LifeObject& attacker, const engine::Vector3& attackerForward,
                                    CharacterController* defender, LifeObject& defenderRecord);

    // Raised when a blow that was not broken falls due, before its effect.
    static inline Event<AttackJob&> GlobalOnBlow;
    // Raised when a melee blow is blocked: (attacker, defender).
    static inline Event<LifeObject&, LifeObject&> GlobalOnBlocked;
    // The shot of a blow in the shooting stance (arrow or bolt, the ammunition, the
    // shot events); the ranged code installs it. Without one a shot does nothing.
    static inline std::function<void(AttackJob&)> ShootHandler;

  private:
    void Lunge(IActionsOwner& owner, LifeObject& me);
    void Fire(IActionsOwner& owner, LifeObject& me);
    void Miss(IActionsOwner& owner, LifeObject& me);
};

class CharContrActions {
  public:
    // Raised for every accepted action of any character.
    static inline Event<CharContrActions&, CCSingleActions> GlobalOnCharAction;
    // Analytics the queue asks for: the event name and whether it is sent once per
    // user ("SimpleAttack" ... for the player's actions, "TakeJob").
    static inline Event<std::string_view, bool> GlobalOnAnalyticsEvent;
    static void ResetStaticEvents();

    explicit CharContrActions(CharacterController* controller = nullptr);
    explicit CharContrActions(std::unique_ptr<IActionsOwner> owner);
    ~CharContrActions();
    CharContrActions(const CharContrActions&) = delete;
    CharContrActions& operator=(const CharContrActions&) = delete;

    // Rebinds the owner (the jobs and energies stay).
    void ReInit(CharacterController* controller);
    void ReInit(std::unique_ptr<IActionsOwner> owner);

    bool DoActions(CCSingleActions action);
    bool IsAvalible(CCSingleActions action);
    bool CanUse(CCSingleActions action) const;
    bool TryUse(CCSingleActions action);
    // The first pool that covers the action; throws std::invalid_argument for one that
    // no pool covers.
    ActionsEnergy& GetEnergyData(CCSingleActions action);

    bool InProcess() const { return _delayProcess > 0; }
    bool CanMove();
    bool CanRotate();
    bool InDodge() const;
    CCSingleActions CurrentAction() const { return _delayProcess > 0 ? _currentAction : CCSingleActions::none; }
    float AttacksDuration();
    void AddDelay(float d) { _delayProcess = _delayProcess < 0 ? d : _delayProcess + d; }
    // Each physics step: energies, busy time, then the due jobs.
    void Update();

    // Raised for every accepted action of this character.
    Event<CCSingleActions> OnActions;
    std::vector<ActionsEnergy> ActionsEnergies;

    IActionsOwner* Owner() const { return _owner.get(); }
    CharacterController* Controller() const { return _owner ? _owner->Controller() : nullptr; }
    LifeObject* Params() const { return _owner ? _owner->Params() : nullptr; }
    HumanoidObject* HumanObj() const;
    float DelayProcess() const { return _delayProcess; }
    float AttackDurationMultiplier() const { return _attackDurationMultiplier; }
    float PrevDodgeTime() const { return _prevDodgeTime; }
    CCSingleActions LastAction() const { return _currentAction; }
    const std::vector<std::shared_ptr<ActionJob>>& Jobs() const { return _jobs; }
    // A blow of this character's own is pending (it could parry by a counter-block).
    bool HasAttackJob() const;
    // Why the last refused request was refused ("dead", "busy", ...); empty after an
    // accepted one.
    std::string_view LastRefusal() const { return _lastRefusal; }

  private:
    std::unique_ptr<IActionsOwner> _owner;
    float _delayProcess = -1.0f;
    float _attackDurationMultiplier = 1.0f;
    float _prevDodgeTime = 0.0f;
    CCSingleActions _currentAction = CCSingleActions::none;
    std::vector<std::shared_ptr<ActionJob>> _jobs;
    std::string_view _lastRefusal;

    bool Available(CCSingleActions action, std::string_view& why);
    void RemoveAttackJobs();
    void AddJob(std::shared_ptr<ActionJob> job) { _jobs.push_back(std::move(job)); }
    void SetFightState(enums::FightingStates state);
    void StartDodge(CCSingleActions action);
    void ActionsHandler();
    float Now() const;
};

// The adapter between a character controller and its queue; defined beside the
// controller's code so that this header needs only its name.
std::unique_ptr<IActionsOwner> MakeControllerActionsOwner(CharacterController& controller);

}  // namespace QVTPC
