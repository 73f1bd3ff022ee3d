// The action queue: availability, energy, busy time and the delayed jobs.
#include "combat/CharContrActions.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/time/Time.hpp"
#include "objects/ObjectsLinks.hpp"
#include "objects/UseRules.hpp"

namespace QVTPC {

using A = CCSingleActions;
using FightingStates = enums::FightingStates;

namespace {

// Serves both directions of the name lookup. An action without a row here has an empty name and
// cannot be parsed; a new row also needs the array size raised.
constexpr std::array<std::pair<A, std::string_view>, 20> kNames{{
    {A::none, "none"},
    {A::AttackToBlock, "AttackToBlock"},
    {A::SimpleAttack, "SimpleAttack"},
    {A::Revive, "Revive"},
    {A::StartUseObject, "StartUseObject"},
    {A::Activate, "Activate"},
    {A::Damage, "Damage"},
    {A::Death, "Death"},
    {A::Drop, "Drop"},
    {A::ToMeleeFight, "ToMeleeFight"},
    {A::ToNoFight, "ToNoFight"},
    {A::ToShooting, "ToShooting"},
    {A::Eating, "Eating"},
    {A::StopUseObject, "StopUseObject"},
    {A::CounterBlock, "CounterBlock"},
    {A::BreackedAttack, "BreackedAttack"},
    {A::DodgeForward, "DodgeForward"},
    {A::DodgeBack, "DodgeBack"},
    {A::DodgeRight, "DodgeRight"},
    {A::DodgeLeft, "DodgeLeft"},
}};

// Seconds of physics time a dodge start blocks further blocks and dodges.
constexpr float kDodgeCoolDown = 1.0f;
// Shorter than the push: the character can act again after 0.4 s while the body still moves until
// 0.6 s. InDodge follows this value, so the last 0.2 s of the slide no longer evade a blow.
constexpr float kDodgeBusy = 0.4f;
constexpr float kDodgePushLength = 2.0f;
constexpr float kDodgePushTime = 0.6f;
bool DialogInProgress() {
    return ObjectsLinks::Conversation().DialogInProgress();
}

}  // namespace

// The views point at string literals, so callers may keep them. A value outside the table gives an
// empty view.
std::string_view EnumName(CCSingleActions action) {
    for (const auto& [value, name] : kNames)
        if (value == action) return name;
    return {};
}

// The match is exact, including case. An unknown name gives nullopt, which differs from the valid
// name "none".
std::optional<CCSingleActions> ParseCCSingleActions(std::string_view name) {
    for (const auto& [value, n] : kNames)
        if (n == name) return value;
    return std::nullopt;
}

bool IsDodge(CCSingleActions action) {
    return action == A::DodgeForward || action == A::DodgeBack || action == A::DodgeRight ||
           action == A::DodgeLeft;
}

float IActionsOwner::PhysicsTime() {
    return engine::Time::fixedTime();
}

float IActionsOwner::FixedStep() {
    return engine::Time::fixedDeltaTime();
}

// ---- ActionsEnergy -----------------------------------------------------------------

std::vector<ActionsEnergy> ActionsEnergy::Create() {
    std::vector<ActionsEnergy> out;
    // The four dodges draw on one shared pool, while attack and block have their own. No action
    // appears in two pools, which TryUse on the queue relies on.
    out.emplace_back(std::vector<A>{A::DodgeBack, A::DodgeForward, A::DodgeLeft, A::DodgeRight});
    out.emplace_back(std::vector<A>{A::SimpleAttack});
    out.emplace_back(std::vector<A>{A::AttackToBlock});
    return out;
}

bool ActionsEnergy::Covers(CCSingleActions action) const {
    return std::find(ActionTypes.begin(), ActionTypes.end(), action) != ActionTypes.end();
}

bool ActionsEnergy::CanUse(CCSingleActions action) const {
    // An action outside this pool is free as far as the pool is concerned, so the queue can ask
    // its pools in turn without knowing which one applies.
    return !Covers(action) || Current >= Cost;
}

bool ActionsEnergy::TryUse(CCSingleActions action) {
    if (!Covers(action)) return true;
    // A refusal leaves the pool untouched and raises no event.
    if (Current < Cost) return false;
    Current -= Cost;
    OnChanged(Current);
    return true;
}

void ActionsEnergy::Deduct(float value) {
    // No check against zero: the pool may go negative, and CanUse then fails until the refill.
    Current -= value;
    OnChanged(Current);
}

void ActionsEnergy::Update(float dt) {
    // A full pool holds its timer at zero, so the wait begins with the first spending.
    if (Current >= MaxEnergy) {
        RefreshTimer = 0;
        return;
    }
    RefreshTimer += dt;
    OnRefreshChanged(RefreshTimer / RefreshDuration);
    // Energy comes back in one step, not gradually. Spending more during the wait does not restart
    // the timer, and the refill sets the maximum whatever the debt was.
    if (RefreshTimer >= RefreshDuration) {
        RefreshTimer = 0;
        Current = MaxEnergy;
        OnChanged(MaxEnergy);
        OnRefreshChanged(Current);
    }
}

// ---- jobs --------------------------------------------------------------------------

bool ActionJob::TryExecute() {
    // Without an owner there is no clock to wait for, so the job counts as due and does not linger
    // in the queue.
    return _actions->Owner() == nullptr || _actions->Owner()->PhysicsTime() >= _time;
}

CharacterController* ActionJob::Controller() const {
    return _actions->Controller();
}

bool DoSomthing::TryExecute() {
    if (!ActionJob::TryExecute()) return false;
    // An empty action is allowed: such a job merely occupies _jobs until its time, which keeps
    // CanRotate false for a busy melee fighter.
    if (action) action();
    return true;
}

TakeJob::TakeJob(CharContrActions& actions, float time, int takeObjectID)
    : ActionJob(actions, time), _takeObjectID(takeObjectID) {
    if (LifeObject* me = actions.Params(); me && me->UniqID() == GlobalSettings::PlayerUniqID)
        CharContrActions::GlobalOnAnalyticsEvent("TakeJob", false);
}

bool TakeJob::TryExecute() {
    if (!ActionJob::TryExecute()) return false;
    LifeObject* me = _actions->Params();
    // The object was fixed when the action was accepted, so a later change of selection does not
    // redirect the use. A negative id finishes the job without effect.
    if (!me || _takeObjectID < 0) return true;
    // A person's use that does not take (moved out of reach meanwhile, a person with
    // nothing to say) tells the player why, rather than ending in silence.
    if (HumanoidObject* hum = _actions->HumanObj())
        UseRules::StartAndTell(*hum, _takeObjectID);
    else if (auto* target = TPCObjectsManager::GetAs<InteractiveObject>(_takeObjectID))
        target->StartUse(me->UniqID());
    return true;
}

bool StopUseJob::TryExecute() {
    if (!ActionJob::TryExecute()) return false;
    HumanoidObject* hum = _actions->HumanObj();
    // What is being used is read now, not at the request; if the use has already ended, the job
    // finishes quietly.
    if (hum && hum->CurrentInterObject() >= 0) {
        if (auto* used = TPCObjectsManager::GetAs<InteractiveObject>(hum->CurrentInterObject()))
            used->StopUse(hum->UniqID());
    }
    return true;
}

Eating::Eating(CharContrActions& actions, float time, int selected) : ActionJob(actions, time), _selected(selected) {
    // The food id is already stored in _selected, so the selection can be cleared at once without
    // losing what is to be eaten.
    if (IActionsOwner* owner = actions.Owner()) owner->SetSelectedObjID(-1);
}

bool Eating::TryExecute() {
    if (!ActionJob::TryExecute()) return false;
    LifeObject* me = _actions->Params();
    if (me && _selected >= 0) {
        // Only what the eater still carries: food handed over meanwhile feeds nobody.
        auto* food = TPCObjectsManager::GetAs<FoodObject>(_selected);
        if (food && food->TakedBy() == me->UniqID()) food->Eat();
    }
    return true;
}

// ---- CharContrActions --------------------------------------------------------------

void CharContrActions::ResetStaticEvents() {
    // These events are static and outlive a single character, so listeners would otherwise carry
    // over into the next session.
    GlobalOnCharAction.Clear();
    GlobalOnAnalyticsEvent.Clear();
    AttackJob::GlobalOnBlow.Clear();
    AttackJob::GlobalOnBlocked.Clear();
}

CharContrActions::CharContrActions(CharacterController* controller) : ActionsEnergies(ActionsEnergy::Create()) {
    ReInit(controller);
}

CharContrActions::CharContrActions(std::unique_ptr<IActionsOwner> owner)
    : ActionsEnergies(ActionsEnergy::Create()), _owner(std::move(owner)) {}

CharContrActions::~CharContrActions() = default;

void CharContrActions::ReInit(CharacterController* controller) {
    // Swaps the owner and nothing else: queued jobs, energy and busy time carry over to the new
    // one. A null controller leaves the queue without an owner.
    _owner = controller ? MakeControllerActionsOwner(*controller) : nullptr;
}

void CharContrActions::ReInit(std::unique_ptr<IActionsOwner> owner) {
    _owner = std::move(owner);
}

HumanoidObject* CharContrActions::HumanObj() const {
    return dynamic_cast<HumanoidObject*>(Params());
}

float CharContrActions::Now() const {
    return _owner ? _owner->PhysicsTime() : engine::Time::fixedTime();
}

bool CharContrActions::CanUse(CCSingleActions action) const {
    for (const auto& e : ActionsEnergies)
        if (!e.CanUse(action)) return false;
    return true;
}

bool CharContrActions::TryUse(CCSingleActions action) {
    // Stops at the first pool that refuses. Since the pools made by Create do not overlap, no
    // other pool has been charged for the same action by then.
    for (auto& e : ActionsEnergies)
        if (!e.TryUse(action)) return false;
    return true;
}

ActionsEnergy& CharContrActions::GetEnergyData(CCSingleActions action) {
    for (auto& e : ActionsEnergies)
        if (e.Covers(action)) return e;
    // Callers must pass an action that has a pool, such as SimpleAttack; others throw instead of
    // returning a dummy.
    throw std::invalid_argument("no action energy covers " + std::string(EnumName(action)));
}

bool CharContrActions::CanMove() {
    LifeObject* me = Params();
    // An interaction in progress holds the character even after the busy time has run out.
    if (me && me->CurrentInteractionIo() != enums::InteractionType::none) return false;
    return _delayProcess <= 0;
}

bool CharContrActions::CanRotate() {
    if (CanMove()) return true;
    LifeObject* me = Params();
    if (!me) return false;
    // Turning is freer than moving: a shooter may keep aiming while busy, and a melee fighter may
    // turn once no job is queued.
    return me->CurrentFightState() == FightingStates::shoot ||
           (me->CurrentFightState() == FightingStates::melee && _jobs.empty());
}

bool CharContrActions::InDodge() const {
    // The busy time must be tested too, because _currentAction still names the dodge after it has
    // ended.
    return _delayProcess > 0 && IsDodge(_currentAction);
}

float CharContrActions::AttacksDuration() {
    LifeObject* me = Params();
    const float attackTime = me ? me->GetParametr(LifeObject::DependetParams::attackTime) : 1.0f;
    // The multiplier is 2 after an unpaid action: an attack time of 0.8 then lasts 1.6.
    return attackTime * _attackDurationMultiplier;
}

bool CharContrActions::HasAttackJob() const {
    // Looks at queued jobs rather than at the current action, so a blow still counts as pending
    // after its owner has been hit.
    for (const auto& j : _jobs)
        if (dynamic_cast<const AttackJob*>(j.get())) return true;
    return false;
}

void CharContrActions::RemoveAttackJobs() {
    // Safe to call from inside a running job: the snapshot in ActionsHandler shares ownership, so
    // the erased job is not freed under its own feet.
    std::erase_if(_jobs, [](const std::shared_ptr<ActionJob>& j) { return dynamic_cast<AttackJob*>(j.get()) != nullptr; });
}

bool CharContrActions::IsAvalible(CCSingleActions action) {
    std::string_view why;
    return Available(action, why);
}

bool CharContrActions::Available(CCSingleActions action, std::string_view& why) {
    // The order of the tests below sets the priorities: an action let through early is not subject
    // to the later ones. Revive comes first because the dead test would refuse it.
    if (action == A::Revive) return true;
    LifeObject* me = Params();
    if (!me) {
        why = "the queue has no character";
        return false;
    }
    const bool dead = me->IsDead();
    if (dead && action != A::Death) {
        why = "dead";
        return false;
    }
    HumanoidObject* hum = HumanObj();
    // Stopping a use is decided before the busy and ground tests, so it works in the middle of
    // another action. A dialog holds back the player here, but not other characters.
    if (!dead && action == A::StopUseObject) {
        if (DialogInProgress() && me->UniqID() == GlobalSettings::PlayerUniqID) {
            why = "a dialog is in progress";
            return false;
        }
        if (hum && hum->CurrentInterObject() >= 0) return true;
        why = "not using anything";
        return false;
    }
    // This refuses what is left regardless of who is talking, Damage and Death included.
    if (DialogInProgress()) {
        why = "a dialog is in progress";
        return false;
    }
    // Hits and death do not wait for the busy time or the ground.
    if (action == A::Damage || action == A::Death) return true;
    // Must precede the busy test: the pending blow this action cancels is itself what keeps the
    // character busy.
    if (action == A::CounterBlock) {
        if (HasAttackJob()) return true;
        why = "no blow of its own is pending";
        return false;
    }
    if (_delayProcess > 0) {
        why = "busy";
        return false;
    }
    const bool onGround = _owner->OnGround();
    // Sets the reason along with the result, so the cases below can return it directly.
    auto ground = [&] {
        if (!onGround) why = "not on the ground";
        return onGround;
    };
    const FightingStates fight = me->CurrentFightState();
    switch (action) {
        case A::AttackToBlock:
        case A::DodgeForward:
        case A::DodgeBack:
        case A::DodgeRight:
        case A::DodgeLeft:
            if (!hum) {
                why = "only people block and dodge";
                return false;
            }
            // For blocks and dodges a lack of energy is a refusal; for SimpleAttack it is not
            // tested here and makes the attack slower instead.
            if (!CanUse(action)) {
                why = "not enough energy";
                return false;
            }
            // A dodge begun at 10.0 bars blocks and further dodges until 11.0, longer than its own
            // 0.4 s of busy time.
            if (Now() - _prevDodgeTime < kDodgeCoolDown) {
                why = "too soon after a dodge";
                return false;
            }
            return ground();
        case A::SimpleAttack:
            if (fight == FightingStates::shoot) {
                // Weapon and ammunition must match: arrows do not help a crossbow. A shooter who
                // passes is not asked to stand on the ground.
                WeaponObject* w = hum ? hum->GetCurrentEquiped(enums::EquipTypes::bow) : nullptr;
                if (w && w->WeaponType() == enums::WeaponTypes::bows &&
                    hum->GetCollectebleCount(enums::CollectebleTypes::arrows) >= 1)
                    return true;
                if (w && w->WeaponType() == enums::WeaponTypes::crossBow &&
                    hum->GetCollectebleCount(enums::CollectebleTypes::bolts) >= 1)
                    return true;
                why = "nothing to shoot";
                return false;
            }
            return ground();
        case A::StartUseObject:
        case A::Drop:
            if (_owner->SelectedObjID() == -1) {
                why = "nothing selected";
                return false;
            }
            return ground();
        case A::ToMeleeFight:
            if (fight == FightingStates::melee) {
                why = "already in melee";
                return false;
            }
            return ground();
        case A::ToNoFight:
            if (fight == FightingStates::none) {
                why = "weapons already away";
                return false;
            }
            return ground();
        case A::ToShooting:
            // The bow test applies to humanoids; a creature of another kind goes on to the state
            // and ground tests.
            if (hum && hum->GetCurrentEquipedID(enums::EquipTypes::bow) < 0) {
                why = "no bow or crossbow equipped";
                return false;
            }
            if (fight == FightingStates::shoot) {
                why = "already shooting";
                return false;
            }
            return ground();
        case A::Eating: {
            auto* food = TPCObjectsManager::GetAs<FoodObject>(_owner->SelectedObjID());
            if (!food || food->TakedBy() != me->UniqID()) {
                why = "the selection is no food this character carries";
                return false;
            }
            return ground();
        }
        // Actions without a case of their own, BreackedAttack among them, need the character idle
        // and on the ground.
        default:
            return ground();
    }
}

void CharContrActions::SetFightState(FightingStates state) {
    if (LifeObject* me = Params()) me->SetCurrentFightState(state);
}

void CharContrActions::StartDodge(CCSingleActions action) {
    _prevDodgeTime = Now();
    // Replaces the general 1 s that DoActions has just set.
    _delayProcess = kDodgeBusy;
    const engine::Vector3 f = _owner->BodyForward();
    const engine::Vector3 r = _owner->BodyRight();
    // Forward is the default, so DodgeForward needs no test of its own.
    engine::Vector3 d = f;
    if (action == A::DodgeBack) d = f * -1.0f;
    if (action == A::DodgeRight) d = r;
    if (action == A::DodgeLeft) d = r * -1.0f;
    if (auto center = _owner->SelectedObjectPosition())
        _owner->Push(*center, d * kDodgePushLength, kDodgePushTime);
    else
        _owner->Push(d * kDodgePushLength, kDodgePushTime);
}

bool CharContrActions::DoActions(CCSingleActions action) {
    std::string_view why;
    if (!Available(action, why)) {
        // The reason is kept for whoever asks after a refusal, and cleared again by the next
        // accepted action.
        _lastRefusal = why;
        return false;
    }
    _lastRefusal = {};
    GlobalOnCharAction(*this, action);
    if (LifeObject* me = Params(); me && me->UniqID() == GlobalSettings::PlayerUniqID)
        GlobalOnAnalyticsEvent(EnumName(action), true);

    // Payment is tried after acceptance, and failure does not cancel the action. It doubles the
    // attack duration, and the attack job is told whether it was paid.
    const bool paid = TryUse(action);
    _attackDurationMultiplier = paid ? 1.0f : 2.0f;
    // By index: a job's reaction never adds or removes jobs, but a listener might.
    for (std::size_t i = 0; i < _jobs.size(); ++i) _jobs[i]->OnDoAction(action);
    // Queued jobs hear of the action before the switch below adds a new one, so a new job does not
    // react to the action that created it.
    OnActions(action);

    const float now = Now();
    if (action == A::Damage) {
        LifeObject* me = Params();
        const DamageParameters* last = _owner ? _owner->LastDamage() : nullptr;
        // The record of the last hit decides, so it must be up to date before Damage is requested.
        // In the other cases a hit changes the current action but leaves busy time and jobs as
        // they are.
        if (me && last && last->MeleeWeaponAttack && _owner->OnGround() &&
            me->CurrentFightState() == FightingStates::shoot) {
            // A shooter hit in melee draws the melee weapon.
            _delayProcess = 1.0f;
            AddJob(std::make_shared<DoSomthing>(*this, now + 0.5f, [this] { SetFightState(FightingStates::melee); }));
            _currentAction = A::ToMeleeFight;
        } else {
            _currentAction = A::Damage;
        }
        return true;
    }
    if (action == A::Death) {
        _currentAction = A::Death;
        // Drops whatever was planned, including a blow about to land. When a running job causes
        // the death, ActionsHandler finds its later jobs missing and skips them.
        _jobs.clear();
        return true;
    }

    // One second is the general busy time; cases that need another value overwrite it. State
    // changes run at 0.5 s, halfway through.
    _delayProcess = 1.0f;
    switch (action) {
        case A::AttackToBlock:
            _delayProcess = 0.6f;
            AddJob(std::make_shared<DoSomthing>(*this, now + 0.6f));
            break;
        case A::SimpleAttack: {
            const float duration = AttacksDuration();
            // The blow lands at half the duration. An attack time of 1 paid for means busy for 1 s
            // and a hit at 0.5 s; unpaid, busy for 2 s and a hit at 1 s.
            _delayProcess = duration;
            AddJob(std::make_shared<AttackJob>(*this, now + duration * 0.5f, paid));
            break;
        }
        case A::Revive:
            AddJob(std::make_shared<DoSomthing>(*this, now + 0.5f));
            break;
        case A::StartUseObject:
            AddJob(std::make_shared<TakeJob>(*this, now + 0.5f, _owner->SelectedObjID()));
            break;
        case A::ToMeleeFight:
            AddJob(std::make_shared<DoSomthing>(*this, now + 0.5f, [this] { SetFightState(FightingStates::melee); }));
            break;
        case A::ToNoFight:
            AddJob(std::make_shared<DoSomthing>(*this, now + 0.5f, [this] { SetFightState(FightingStates::none); }));
            break;
        case A::ToShooting:
            AddJob(std::make_shared<DoSomthing>(*this, now + 0.5f, [this] { SetFightState(FightingStates::shoot); }));
            break;
        case A::Eating:
            AddJob(std::make_shared<Eating>(*this, now + 0.5f, _owner->SelectedObjID()));
            break;
        case A::StopUseObject:
            // Due immediately, but run by the next pass of ActionsHandler, not inside this call.
            AddJob(std::make_shared<StopUseJob>(*this, now));
            break;
        case A::CounterBlock:
            // The counter-blocker is free to act at once. BreackedAttack also removes the blow but
            // keeps the full second of busy time.
            _delayProcess = 0.0f;
            RemoveAttackJobs();
            break;
        case A::BreackedAttack:
            RemoveAttackJobs();
            break;
        case A::DodgeForward:
        case A::DodgeBack:
        case A::DodgeRight:
        case A::DodgeLeft:
            StartDodge(action);
            break;
        default:
            break;
    }
    // Assigned last, so during the events and the job reactions above the previous action is still
    // the current one.
    _currentAction = action;
    return true;
}

void CharContrActions::Update() {
    const float step = _owner ? _owner->FixedStep() : engine::Time::fixedDeltaTime();
    for (auto& e : ActionsEnergies) e.Update(step);
    // Runs on below zero while idle, which is why the tests compare with 0 rather than look for
    // equality. Jobs come afterwards and see the reduced value.
    _delayProcess -= step;
    ActionsHandler();
}

void CharContrActions::ActionsHandler() {
    if (_jobs.empty()) return;
    // Jobs added during the pass wait for the next one; jobs dropped during it (a death
    // caused by a job) do not run.
    const auto snapshot = _jobs;
    for (const auto& job : snapshot) {
        // Looked up afresh because an earlier job in this pass may have removed it.
        auto it = std::find(_jobs.begin(), _jobs.end(), job);
        if (it == _jobs.end()) continue;
        if (job->TryExecute()) {
            // The job may have changed _jobs while running, which invalidates the first iterator;
            // a blow that led to its owner's death is no longer there to erase.
            it = std::find(_jobs.begin(), _jobs.end(), job);
            if (it != _jobs.end()) _jobs.erase(it);
        }
    }
}

}  // namespace QVTPC
