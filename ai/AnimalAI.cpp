// Roaming, target search by faction, the warning, combos and backing off.
#include "ai/AnimalAI.hpp"

#include <cmath>

#include "ai/FractionConfig.hpp"
#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/Animals.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

using engine::Vector3;
using DP = LifeObject::DependetParams;

namespace {

constexpr float kPathReplanInterval = 1.0f;

}  // namespace

const char* AnimalAI::StateName(States s) {
    switch (s) {
        case States::freeMoving:
            return "freeMoving";
        case States::preparingAttack:
            return "preparingAttack";
        case States::attacking:
            return "attacking";
    }
    return "freeMoving";
}

float AnimalAI::Now() {
    return CharacterController::PhysicsTime();
}

AnimalAI* AnimalAI::Of(int id) {
    engine::Node* n = ObjectsHandlers::Get(id);
    return n ? n->GetComponent<AnimalAI>() : nullptr;
}

// Asks the controller whether its record is still alive before taking the pointer, so callers get
// nullptr instead of a record that is gone. A dead being can still come back from here, which is
// why callers test IsDead separately.
LifeObject* AnimalAI::Me() const {
    return _cc && _cc->RecordAlive() ? _cc->Params() : nullptr;
}

// ---- the target -------------------------------------------------------------------------

LifeObject* AnimalAI::ObjectTargetAttack() const {
    if (_targetId < 0) return nullptr;
    // The record may have left the registry (and its identity been given to another).
    auto* r = TPCObjectsManager::GetAs<LifeObject>(_targetId);
    // The stored pointer is compared and not dereferenced, so it may dangle. If identity 12 was
    // freed and given to another being, the pointers differ and the target counts as gone.
    return r == _target ? r : nullptr;
}

void AnimalAI::SetObjectTargetAttack(LifeObject* target) {
    const int id = target ? target->UniqID() : -1;
    // Compares the pointer as well as the identity, so a new being under a reused identity is
    // taken as a new target.
    if (id == _targetId && target == _target) return;
    _targetId = id;
    _target = target;
    if (!_cc) return;
    // Only an animal that is after the player counts among the player's attackers; one
    // that turned to somebody else no longer keeps the player "under attack".
    if (target && id == GlobalSettings::PlayerUniqID)
        UserController::AddAttacker(_cc);
    else
        UserController::RemoveAttacker(_cc);
}

// ---- lifecycle ----------------------------------------------------------------------------

void AnimalAI::OnEnable() {
    // The controller must already be on the node. Without it or its record the brain stays without
    // a path finder, and Step and OnAnyDamage then return at once.
    _cc = node()->GetComponent<CharacterController>();
    LifeObject* me = Me();
    if (!me) return;
    me->SetCurrentFightState(LifeObject::FightingStates::melee);
    _pathFinder = std::make_unique<PathFinder>(kPathReplanInterval);
    const engine::Random::State world = engine::Random::state();
    std::seed_seq seed{world[0], world[1], world[2], world[3], static_cast<std::uint32_t>(me->UniqID())};
    _random.seed(seed);
    _state = States::freeMoving;
    _subscribed = me;
    _subscribedId = me->UniqID();
    // Two subscriptions with different jobs: the own event answers blows to this animal, the
    // global one blows to beings its faction may protect. Both capture this, so OnDisable has to
    // release them.
    _ownDamageToken = me->OnDamage.Subscribe([this](DamageParameters& d) { OnAnyDamage(d, true); });
    _globalDamageToken = LifeObject::GlobalOnDamage.Subscribe([this](DamageParameters& d) { OnAnyDamage(d, false); });
    const float level = me->GetParametr(DP::level);
    if (level > 2) {
        // The upper bound is exclusive, so 4 and 5 give exactly 4 blows per combo from level 3 on,
        // against 2 with the defaults of 2 and 3.
        attaksInComboCountMin = 4;
        attaksInComboCountMax = 5;
    }
    if (level > 4) {
        comboIntervalMin = 2.0f;
        comboIntervalMax = 5.0f;
    }
}

void AnimalAI::OnDisable() {
    // The record may have been destroyed first. Its event is touched only if the registry still
    // returns the same record under the remembered identity.
    if (_subscribed && TPCObjectsManager::Get(_subscribedId) == _subscribed)
        _subscribed->OnDamage.Unsubscribe(_ownDamageToken);
    LifeObject::GlobalOnDamage.Unsubscribe(_globalDamageToken);
    _subscribed = nullptr;
    _ownDamageToken = _globalDamageToken = 0;
    // Without this the player's attacker list would keep a controller whose brain no longer runs.
    if (_cc) UserController::RemoveAttacker(_cc);
}

// Appends a step on each call and does not look for an existing brain, so it should be called
// once. The controller test skips views the brain could not drive.
void AnimalAI::InstallViewStep() {
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node& character, engine::Node*, LifeObject& record) {
        if (record.UniqID() == GlobalSettings::PlayerUniqID || dynamic_cast<HumanoidObject*>(&record)) return;
        if (!character.GetComponent<CharacterController>()) return;
        character.AddComponent<AnimalAI>();
    });
}

// ---- each physics step ----------------------------------------------------------------------

void AnimalAI::FixedUpdate() {
    Step(CharacterController::FixedStep());
}

// The search runs before the state update, so a target found or lost takes effect in the same
// step. The states go from freeMoving through preparingAttack to attacking, and back to freeMoving
// when the target is gone or dead.
void AnimalAI::Step(float elapsed) {
    LifeObject* me = Me();
    if (!me || !_pathFinder) return;
    if (me->IsDead()) {
        // Dropping the target also takes a dead animal off the player's attacker list.
        SetObjectTargetAttack(nullptr);
        return;
    }
    DetectTarget();
    _pathFinder->UpdateMyPos(me->Position());
    switch (_state) {
        case States::freeMoving:
            UpdateFreeMoving(elapsed);
            break;
        case States::preparingAttack:
            UpdatePreparingAttack(elapsed);
            break;
        case States::attacking:
            UpdateAttacking(elapsed);
            break;
    }
}

// Runs at most once per _interval and replaces the target with its result, even when that is
// nobody. This is how an animal loses interest: a target beyond 10 units, or outside the near
// list, is dropped at the next search.
void AnimalAI::DetectTarget() {
    const float now = Now();
    if (now < _nextTimeDetectEnemie) return;
    _nextTimeDetectEnemie = now + _interval;
    LifeObject* me = Me();
    const FractionConfig* mine = Fractions::Of(*me);
    LifeObject* best = nullptr;
    float bestDist = 0.0f;
    for (int id : TPCObjectsManager::GetVisible(me->UniqID(), VisibleCount)) {
        auto* other = TPCObjectsManager::GetAs<LifeObject>(id);
        if (!other || other == me || other->IsDead()) continue;
        const float d = Vector3::Distance(me->Position(), other->Position());
        if (d > distToPreperAttack) continue;
        if (FExt::GetAttitudeTo(mine, Fractions::Of(*other)) != FractionConfig::Attitudes::aggressive) continue;
        // The first aggressive match within 5 units wins at once, without comparing the rest.
        // Setting the delay to zero lets a warning already under way end in this step, since
        // UpdatePreparingAttack then subtracts the elapsed time and falls below zero.
        if (d < CloseTargetDist) {
            best = other;
            _delayBeforeAttack = 0.0f;
            break;
        }
        if (!best || d < bestDist) {
            best = other;
            bestDist = d;
        }
    }
    SetObjectTargetAttack(best);
}

// Ignored while the animal has a target, so blows from others do not make it switch. A negative
// source means there is nobody to strike back at.
void AnimalAI::OnAnyDamage(const DamageParameters& damage, bool own) {
    LifeObject* me = Me();
    if (!me || me->IsDead() || !_pathFinder) return;
    if (ObjectTargetAttack() || damage.Source < 0) return;
    // The global event also carries the animal's own blows; only the own event answers those.
    if (!own && damage.Target == me->UniqID()) return;
    LifeObject* attacker = nullptr;
    if (own)
        attacker = TPCObjectsManager::GetAs<LifeObject>(damage.Source);
    else
        attacker = FExt::CheckAttackTarget(*me, damage);
    if (!attacker || attacker == me || attacker->IsDead()) return;
    // Holds the search off for 5 seconds. Otherwise the next one could drop an attacker the
    // faction is not aggressive to, since the search accepts aggressive attitudes alone.
    _nextTimeDetectEnemie = Now() + GrudgeTime;
    SetObjectTargetAttack(attacker);
    FeedPath();
    // Skips the warning and draws no combo here. With no blows left and no rest running, the first
    // attacking step takes delayToNextCombo below zero and draws one, so striking can start on the
    // step after.
    _state = States::attacking;
}

void AnimalAI::FeedPath() {
    LifeObject* me = Me();
    LifeObject* target = ObjectTargetAttack();
    if (me && target) _pathFinder->Update(me->Position(), target->Position());
}

void AnimalAI::DrawCombo() {
    attckCount = RandomRange(attaksInComboCountMin, attaksInComboCountMax);
}

float AnimalAI::RandomRange(float min, float max) {
    // An empty or reversed range, or a NaN bound, gives min, because the distribution requires
    // ordered bounds.
    if (!(max > min)) return min;
    return std::uniform_real_distribution<float>(min, max)(_random);
}

int AnimalAI::RandomRange(int min, int max) {
    // With max exclusive, a range such as 2 to 3 holds the single value 2, so it is returned
    // without drawing.
    if (max <= min + 1) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(_random);
}

// A point RoamRadius from home in a whole-degree direction, on the nearest walkable ground.
Vector3 AnimalAI::RandomRoamPoint(const Vector3& home) {
    // Angle 0 points along +Z and 90 along +X, as sine feeds x and cosine feeds z. If no mesh lies
    // within RoamRadius of the point, the raw point is returned.
    const float degrees = static_cast<float>(RandomRange(0, 360));
    const float rad = degrees * 3.14159265f / 180.0f;
    const Vector3 p = home + Vector3(std::sin(rad), 0.0f, std::cos(rad)) * RoamRadius;
    engine::NavMeshHit hit;
    if (PathFinder::MeshService().SamplePosition(p, hit, RoamRadius, PathFinder::_areaMask)) return hit.position;
    return p;
}

bool AnimalAI::TargetGoneOrDead() {
    LifeObject* t = ObjectTargetAttack();
    return !t || t->IsDead();
}

// ---- states -----------------------------------------------------------------------------------

void AnimalAI::UpdateFreeMoving(float) {
    LifeObject* me = Me();
    if (ObjectTargetAttack()) {
        // The full warning is set on entry, replacing any delay the search left behind.
        _delayBeforeAttack = WarningTime;
        FeedPath();
        _cc->SetMoveVector(Vector3::zero());  // it stops where it noticed the target
        _state = States::preparingAttack;
        return;
    }
    _backingOff = false;
    if (_pathFinder->GetDistance() > RoamArrived) {
        const Vector3 move = _pathFinder->GetDirection() * RoamSpeed;
        _cc->SetMoveVector(move);
        if (move.sqrMagnitude() > 1e-8f) _cc->SetLookVector(move);
    } else {
        _cc->SetMoveVector(Vector3::zero());
    }
    const float now = Now();
    if (now > _nextTimeRandomMove) {
        // A new roam point comes every 8 to 12 seconds, whether or not the last was reached. The
        // timer starts at 0, so the first is drawn almost at once.
        _nextTimeRandomMove = now + 8.0f + 4.0f * RandomRange(0.0f, 1.0f);
        Vector3 home = me->Position();
        if (auto* animal = dynamic_cast<Animals*>(me)) home = animal->HomePosition();
        _pathFinder->SetTarget(RandomRoamPoint(home));
    }
}

void AnimalAI::UpdatePreparingAttack(float elapsed) {
    // With a warning of 2 and steps of 0.5, the delay runs 1.5, 1.0, 0.5, 0.0, -0.5: the test is
    // strictly below zero, so the attack begins on the fifth step.
    _delayBeforeAttack -= elapsed;
    if (TargetGoneOrDead()) {
        SetObjectTargetAttack(nullptr);
        _state = States::freeMoving;
        return;
    }
    LifeObject* me = Me();
    LifeObject* target = ObjectTargetAttack();
    const Vector3 toTarget = target->Position() - me->Position();
    if (toTarget.sqrMagnitude() > 1e-8f) _cc->SetLookVector(toTarget);
    _cc->SetMoveVector(Vector3::zero());
    if (_delayBeforeAttack < 0.0f) {
        _cc->AvalibleActions().DoActions(CCSingleActions::ToMeleeFight);
        DrawCombo();
        FeedPath();
        _state = States::attacking;
    }
}

// Alternates between a combo, while attckCount is above zero, and a rest, while it is not. In a
// combo the animal closes in until within reach and then stands to strike.
void AnimalAI::UpdateAttacking(float elapsed) {
    if (TargetGoneOrDead()) {
        _cc->SetSelectedObjID(-1);
        SetObjectTargetAttack(nullptr);
        _backingOff = false;
        _state = States::freeMoving;
        return;
    }
    LifeObject* me = Me();
    LifeObject* target = ObjectTargetAttack();
    _cc->SetSelectedObjID(target->UniqID());
    const Vector3 dir = _pathFinder->GetDirection();
    if (dir.sqrMagnitude() > 1e-8f) _cc->SetLookVector(dir);
    _pathFinder->SetTarget(target->Position());
    // The 0.1 makes it stop slightly inside its attack distance. With a distance of 1.5, reach is
    // 1.4, and a strong animal backs off while nearer than 2.8.
    const float reach = me->GetParametr(DP::attackDistCurrent) - 0.1f;
    const float d = Vector3::Distance(me->Position(), target->Position());
    _backingOff = false;
    if (attckCount <= 0) {
        delayToNextCombo -= elapsed;
        // Backing off needs level 5 or more and mesh behind the animal; otherwise it rests where
        // it stands. It moves against dir while still looking along it, so it keeps facing its
        // path to the target.
        if (d < 2.0f * reach && me->GetParametr(DP::level) > 4 && _pathFinder->HasBackNavMesh()) {
            _cc->SetMoveVector(dir * -1.0f);
            _backingOff = true;
        } else {
            _cc->SetMoveVector(Vector3::zero());
        }
        if (delayToNextCombo < 0.0f) DrawCombo();
        return;
    }
    if (d >= reach) {
        _cc->SetMoveVector(dir);
        return;
    }
    _cc->SetMoveVector(Vector3::zero());
    // A blow is counted only when the action could be started, so waiting for a swing to finish
    // does not use up the combo.
    if (_cc->AvalibleActions().IsAvalible(CCSingleActions::SimpleAttack)) {
        _cc->AvalibleActions().DoActions(CCSingleActions::SimpleAttack);
        --attckCount;
        // Redrawn after each blow, so the rest that counts is the one drawn with the last blow of
        // the combo.
        delayToNextCombo = RandomRange(comboIntervalMin, comboIntervalMax);
    }
}

}  // namespace QVTPC
