/*
 * Drives an on-screen character's body through its current job: walking, fighting, looting,
 * sleeping, eating, taking things and opening a conversation with the player. On each update a
 * state reads the job from the knowledge base, then sets the controller's move and look vectors or
 * asks for an action, and a finished or hopeless job is reported with CompleteCurrentAIJob. Moving
 * and acting are separate states that work on the same job, body, path finder and selected object:
 * one brings the character near while the other waits for reach. Actions can be refused, so
 * requests are repeated on later updates rather than assumed done.
 */
#include "ai/VisibleAIStates.hpp"

#include <cmath>

#include "ai/BaseAIFunctions.hpp"
#include "ai/CharacterControllerAI.hpp"
#include "ai/FractionConfig.hpp"
#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

using engine::Vector3;
using A = CCSingleActions;
using FS = enums::FightingStates;
using DP = LifeObject::DependetParams;
using Att = FractionConfig::Attitudes;

namespace {

Vector3 Flat(const Vector3& v) {
    return {v.x, 0.0f, v.z};
}

const GameplaySettings& GP() {
    return GlobalSettings::Inst().GPSettings;
}

// The angle between the body's forward and a point in its own frame, about the vertical.
float AngleOffForward(const Vector3& local) {
    const Vector3 f = Flat(local);
    // A point straight above or below has no heading and counts as dead ahead. Otherwise height is
    // ignored: (1, 5, 1) flattens to (1, 0, 1), which is 45 degrees off.
    if (f.sqrMagnitude() < 1e-8f) return 0.0f;
    return Vector3::Angle(Vector3::forward(), f);
}

}  // namespace

// ---- the idle state and the shared helpers --------------------------------------------

HumanoidObject& EntityCharAIState::Human() const {
    return _ai.Human();
}
CharacterController& EntityCharAIState::Cc() const {
    return _ai.Cc();
}
CharContrActions& EntityCharAIState::Actions() const {
    return _ai.Cc().AvalibleActions();
}
HumAIKnowelegeBase& EntityCharAIState::Kb() const {
    return Human().HumAiKnowelegeBase();
}
AIJobData& EntityCharAIState::Job() const {
    return Kb().CurrentAiJobMutable();
}
// Passes on the answer of DoActions. Eating, taking and the conversation complete their job on
// true; the stance requests ignore it, since a later update asks again.
bool EntityCharAIState::Do(CCSingleActions action) const {
    return Actions().DoActions(action);
}

void EntityCharAIState::DefaultWeaponStance() const {
    const FractionConfig* f = _ai.Fraction();
    // A character without a faction takes the peaceful branch. The action is requested only when
    // the stance differs, so repeated calls do not keep the body busy; for a faction that always
    // fights, a shooting stance is also brought back to melee.
    if (f && f->alwaysFightingState) {
        if (Human().CurrentFightState() != FS::melee) Do(A::ToMeleeFight);
    } else if (Human().CurrentFightState() != FS::none) {
        Do(A::ToNoFight);
    }
}

void EntityCharAIState::Update(float) {
    DefaultWeaponStance();
}

// ---- walking --------------------------------------------------------------------------

void WalkToAIState::Update(float) {
    DefaultWeaponStance();
    CharacterController& cc = Cc();
    AIJobData& job = Job();
    const Vector3 me = cc.Position();
    QVTPC::PathFinder& pf = _ai.PathFinder();
    pf.Update(me, job.GetTargetPos(me));
    // The length of the route, not the straight line, so a target behind a wall still counts as
    // far.
    const float d = pf.GetDistance();
    // Arrival stops the body but leaves the job open; MoveToCompleterAIState ends it once it sees
    // no more progress.
    if (d < kArriveDist) {
        cc.SetMoveVector(Vector3::zero());
        if (job.UseTargetRot()) cc.SetLookVector(job.GetTargetForward());
        return;
    }
    // Creeping near the target is tested first. Running is kept for the walk to a conversation,
    // and then only beyond kRunDist.
    float speed = kWalk;
    if (d < kCreepDist)
        speed = kCreep;
    else if (job.JobType() == AIJobTypes::autoActivateDialog && d > kRunDist)
        speed = kRun;
    const Vector3 dir = pf.GetDirection();
    cc.SetMoveVector(dir * speed);
    // On the last stretch the body already turns to the facing the job asks for while it still
    // moves. A zero direction leaves the look vector as it was.
    if (d < kCreepDist && job.UseTargetRot())
        cc.SetLookVector(job.GetTargetForward());
    else if (dir.sqrMagnitude() > 1e-8f)
        cc.SetLookVector(dir);
}

// Clears the vector Update set last, so that it is not left behind for the next state.
void WalkToAIState::Breack() {
    Cc().SetMoveVector(Vector3::zero());
}

MoveToCompleterAIState::MoveToCompleterAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) {
    _aiStateType = AiStateTypes::walkinToComleter;
    _prevPos = Cc().Position();
}

// Ends a walk by lack of progress, which covers both a walker that has arrived and stands and one
// that is stuck.
void MoveToCompleterAIState::Update(float deltaTime) {
    const Vector3 p = Cc().Position();
    // Adds up the moves between updates, not the distance from the window's start, so a detour
    // that leads back still counts as progress.
    dist += Vector3::Distance(p, _prevPos);
    _prevPos = p;
    timer += deltaTime;
    // Both values restart after a check, so a window is judged on its own and earlier walking does
    // not excuse standing still.
    if (timer > kWindow) {
        if (dist < kMinProgress) Kb().CompleteCurrentAIJob();
        timer = 0.0f;
        dist = 0.0f;
    }
}

// ---- fighting -------------------------------------------------------------------------

void FightingMovingAIState::Start() {
    // Selects the foe on the controller; Breack clears the selection with -1.
    Cc().SetSelectedObjID(Job().TargetId());
}

void FightingMovingAIState::Update(float) {
    CharacterController& cc = Cc();
    // A kill job may give way to another one (a new attacker) without the slot changing.
    if (cc.SelectedObjID() != Job().TargetId()) cc.SetSelectedObjID(Job().TargetId());
    const Vector3 me = cc.Position();
    QVTPC::PathFinder& pf = _ai.PathFinder();
    pf.Update(me, Job().GetTargetPos(me));
    const float d = pf.GetDistance();
    // The stance decides how close to come: a shooter stops within AIShootingMaxDist of route, a
    // melee fighter within its current attack distance. With no stance yet the move vector is left
    // alone.
    switch (Human().CurrentFightState()) {
        case FS::shoot:
            cc.SetMoveVector(d > GP().AIShootingMaxDist ? pf.GetDirection() : Vector3::zero());
            break;
        case FS::melee:
            cc.SetMoveVector(d > Human().GetParametr(DP::attackDistCurrent) ? pf.GetDirection() : Vector3::zero());
            break;
        case FS::none:
            break;
    }
}

void FightingMovingAIState::Breack() {
    Cc().SetSelectedObjID(-1);
    Cc().SetMoveVector(Vector3::zero());
}

FightingAIState::FightingAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) {
    _aiStateType = AiStateTypes::fighting;
    SetTarget(Job().TargetId());
    // The handler captures this, so the subscription must end before the object does; Release sees
    // to that.
    _damageToken = LifeObject::GlobalOnDamage.Subscribe([this](DamageParameters& d) { OnGlobalDamage(d); });
}

// Release zeroes what it gives up, so running here after Breack does nothing twice.
FightingAIState::~FightingAIState() {
    Release();
}

// Leaves the player's attackers before the id changes and joins again if the new target is the
// player; _attacker remembers whether there is an entry to remove. A queued melee action was
// chosen against the old target and is dropped.
void FightingAIState::SetTarget(int id) {
    if (_attacker) UserController::RemoveAttacker(&Cc());
    _attacker = false;
    targetId = id;
    nextMeleeAction = A::none;
    if (UserController::PlayerLifeObj() && targetId == GlobalSettings::PlayerUniqID) {
        UserController::AddAttacker(&Cc());
        _attacker = true;
    }
}

void FightingAIState::Release() {
    if (_damageToken) LifeObject::GlobalOnDamage.Unsubscribe(_damageToken);
    _damageToken = 0;
    if (_attacker) UserController::RemoveAttacker(&Cc());
    _attacker = false;
}

void FightingAIState::Breack() {
    Release();
}

// Hears damage dealt to anyone. A blow of the fighter's own restarts the count of fruitless
// shooting, whoever it struck; a blow received arms the defence in MeleeStep, even when it has no
// source.
void FightingAIState::OnGlobalDamage(const DamageParameters& damage) {
    const int me = Human().UniqID();
    if (damage.Source == me) shootingTimer = 0.0f;
    if (damage.Target != me) return;
    dodgeTrigger = true;
    // Struck by an enemy other than the target while the target is out of reach (a
    // fleeing deer, a foe behind others): the fighter turns on the attacker rather than be struck down
    // chasing; the old fight waits in front of the queue.
    if (damage.Source < 0 || damage.Source == me || damage.Source == targetId) return;
    auto* attacker = TPCObjectsManager::GetAs<LifeObject>(damage.Source);
    if (!attacker || attacker->IsDead() || Human().IsDead()) return;
    // A friend's stray blow is no reason to turn on it.
    const FractionConfig* mine = Fractions::Of(Human());
    const FractionConfig* theirs = Fractions::Of(*attacker);
    // Hostility on either side is enough to go on; the blow is ignored only when neither faction
    // is aggressive to the other.
    if (FExt::GetAttitudeTo(mine, theirs) != Att::aggressive && FExt::GetAttitudeTo(theirs, mine) != Att::aggressive)
        return;
    // Uses the distance from the last Update: a target still within reach is not abandoned.
    if (distToTarget <= Human().GetParametr(DP::attackDistCurrent)) return;
    if (Kb().CurrentAiJob().JobType() != AIJobTypes::kill) return;
    // targetId is not touched here; the next Update finds that the job names another target and
    // calls SetTarget.
    Kb().SetCurrentAIJob(AIJobData(AIJobTypes::kill, damage.Source));
}

// Looks along the current look vector, which the previous Update aimed. The caller shortens the
// length by kSightShort so that the ray ends before the target; a foe nearer than that gives no
// length and counts as in sight.
bool FightingAIState::SightBlocked(float length) const {
    if (length <= 0.0f) return false;
    CharacterController& cc = Cc();
    const Vector3 dir = cc.LookVector();
    for (const auto& hit : engine::Physics::RaycastAll(cc.ShootPoint(), dir, length,
                                                        engine::Physics::DefaultRaycastLayers,
                                                        engine::QueryTriggerInteraction::Ignore)) {
        // The ray starts at the shooter, so its own body may be among the hits and is passed over.
        // Another hit of whatever kind blocks the shot.
        if (RecordView::IdOf(hit.node) == Human().UniqID()) continue;
        return true;
    }
    return false;
}

void FightingAIState::Update(float deltaTime) {
    // Follows a job replaced since the last update, for example by OnGlobalDamage, before anything
    // below uses targetId.
    if (Job().TargetId() != targetId) SetTarget(Job().TargetId());
    if (shootingDelay > 0.0f) shootingDelay -= deltaTime;
    auto* target = TPCObjectsManager::GetAs<LifeObject>(targetId);
    // A target that left the world counts as dead: nothing is left to fight.
    if (!target || target->IsDead()) {
        Kb().CompleteCurrentAIJob();
        return;
    }
    CharacterController& cc = Cc();
    HumanoidObject& me = Human();
    const Vector3 targetPos = target->Position();
    targetLocalPos = cc.node()->InverseTransformPoint(targetPos);
    distToTarget = targetLocalPos.magnitude();

    // Shooting needs distance, the record's consent and no running delay; otherwise melee is
    // requested, which is how a failed archer comes to close in.
    const bool shootingAvailable =
        distToTarget > GP().AIShootingMinDist && me.IsShootAvalible() && shootingDelay <= 0.0f;
    Do(shootingAvailable ? A::ToShooting : A::ToMeleeFight);

    // The stance is read back after the request, because a refused switch leaves the old one. An
    // archer whose view is blocked goes through MeleeStep, which does nothing out of reach.
    if (me.CurrentFightState() == FS::shoot && !SightBlocked(distToTarget - kSightShort)) {
        ShootingStep(deltaTime, shootingAvailable, *target);
    } else {
        shootingTimer = 0.0f;
        MeleeStep(deltaTime);
    }

    if (me.CurrentFightState() == FS::shoot) {
        // An archer aims from its bow at the middle of the target's body.
        auto* life = TPCObjectsManager::GetAs<LifeObject>(targetId);
        // A missing, zero or non-finite height falls back to 1.8, which puts the aim 0.9 above the
        // target's position; a height of 2 puts it 1 above.
        const float h = life ? life->GetParametr(LifeObject::SpecifedParams::height) : 1.8f;
        const Vector3 aim = targetPos + Vector3::up() * (0.5f * (std::isfinite(h) && h > 0 ? h : 1.8f));
        const Vector3 v = aim - cc.ShootPoint();
        if (v.sqrMagnitude() > 1e-8f) cc.SetLookVector(v.normalized());
    } else {
        const Vector3 v = targetPos - cc.Position();
        // Points that nearly coincide give no direction to normalize, so the old look vector
        // stays.
        if (v.sqrMagnitude() > 1e-8f) cc.SetLookVector(v.normalized());
    }
}

namespace {

// Every living record near the character, nearest first, that is not `targetId` and
// between whose faction and the character's neither is aggressive to the other.
template <typename Fn>
void ForEachFriendly(HumanoidObject& me, int targetId, Fn&& fn) {
    const FractionConfig* mine = Fractions::Of(me);
    for (int id : TPCObjectsManager::GetClosest(me.UniqID())) {
        if (id == targetId || id == me.UniqID()) continue;
        auto* other = TPCObjectsManager::GetAs<LifeObject>(id);
        if (!other || other->IsDead()) continue;
        const FractionConfig* theirs = Fractions::Of(*other);
        if (FExt::GetAttitudeTo(mine, theirs) == Att::aggressive) continue;
        if (FExt::GetAttitudeTo(theirs, mine) == Att::aggressive) continue;
        // A true answer from fn ends the search; false moves on to the next nearest.
        if (fn(*other)) return;
    }
}

}  // namespace

void FightingAIState::ShootingStep(float deltaTime, bool shootingAvailable, const LifeObject& target) {
    // The stance can still be shooting when melee was just requested; no shot is fired and no time
    // counted then.
    if (!shootingAvailable) return;
    shootingTimer += deltaTime;
    // The timer grows until the fighter's own damage clears it. Past the limit it sets the delay,
    // which makes the next Update ask for melee.
    if (shootingTimer > GP().AIShootingFailedAttackLimit) shootingDelay = GP().AIShootingFailedAttackDelay;
    CharacterController& cc = Cc();
    const Vector3 me = cc.Position();
    const Vector3 targetPos = target.Position();
    bool hold = false;
    ForEachFriendly(Human(), targetId, [&](LifeObject& f) {
        const Vector3 local = cc.node()->InverseTransformPoint(f.Position());
        // Friends more than 1 unit behind the shooter do not matter. The others hold the shot when
        // near its line at whatever range, near the shooter or near the target.
        if (local.z < -1.0f) return false;
        if (AngleOffForward(local) <= kHoldFireAngle || Vector3::Distance(f.Position(), me) <= kHoldFireDist ||
            Vector3::Distance(f.Position(), targetPos) <= kHoldFireDist)
            hold = true;
        return hold;
    });
    // Time was counted above even when the shot is held, so an archer with friends in the way for
    // long also gives up shooting for a while.
    if (!hold) Do(A::SimpleAttack);
}

void FightingAIState::MeleeStep(float deltaTime) {
    const float reach = Human().GetParametr(DP::attackDistCurrent);
    if (distToTarget > reach) return;
    CharacterController& cc = Cc();
    bool inTheWay = false;
    ForEachFriendly(Human(), targetId, [&](LifeObject& f) {
        const Vector3 local = cc.node()->InverseTransformPoint(f.Position());
        // Overwritten for each friend, but the search stops at the first true, so the last value
        // is the answer.
        inTheWay = local.z >= -1.0f && local.z <= reach + kSwingMargin && AngleOffForward(local) <= kSwingAngle;
        return inTheWay;
    });
    // Sidesteps to a random side instead of swinging; a queued action stays queued.
    if (inTheWay) {
        Do(engine::Random::value() > 0.5f ? A::DodgeLeft : A::DodgeRight);
        return;
    }
    // Melee works in two steps: one update chooses an action, a later one performs it once
    // available. While one waits nothing new is chosen and lastDodgeTime stands still.
    if (nextMeleeAction != A::none) {
        if (Actions().IsAvalible(nextMeleeAction)) {
            Do(nextMeleeAction);
            nextMeleeAction = A::none;
        }
        return;
    }
    if (lastDodgeTime < std::numeric_limits<float>::max()) lastDodgeTime += deltaTime;
    CCSingleActions choice = A::SimpleAttack;
    // Defence needs both a blow received and enough time since the last one. A single draw is
    // split into bands: with a dodge share of 0.3 and a block share of 0.2, 0.25 dodges, 0.4
    // blocks and 0.7 attacks. An attack leaves the trigger set, so the next choice draws again.
    if (lastDodgeTime > GP().AIDefenceActionInterval && dodgeTrigger) {
        const float v = engine::Random::value();
        if (v < GP().AIDodgeRandom) {
            choice = engine::Random::value() > 0.5f ? A::DodgeLeft : A::DodgeRight;
            lastDodgeTime = 0.0f;
            dodgeTrigger = false;
        } else if (v < GP().AIDodgeRandom + GP().AIBlockRandom) {
            choice = A::AttackToBlock;
            lastDodgeTime = 0.0f;
            dodgeTrigger = false;
        }
    }
    nextMeleeAction = choice;
}

// ---- looting, sleeping, eating, taking --------------------------------------------------

// The action states put weapons away through the faction's default stance: for a
// faction that always fights, a stance that the movement state draws again every
// second would keep the character busy and never let it act.

void LootingAIState::Update(float) {
    DefaultWeaponStance();
    BaseAIFunctions::LootJobTryComlete(Human());
}

void SleepingAIState::Update(float) {
    DefaultWeaponStance();
    CharacterController& cc = Cc();
    BaseAIFunctions::SleepJobTryComplete(Human(), [&cc](HumanoidObject& hum, InteractiveObject& bed) {
        // As the player lies down: select the bed and start using it, once within reach
        // (asking from afar would only hold the walker up).
        if (!TPCObjectsManager::CanBeUsedByDist(hum, bed)) return;
        // Unavailability stops the request only when the bed is already selected; with something
        // else selected, the selection is changed first.
        if (!cc.AvalibleActions().IsAvalible(A::StartUseObject) && cc.SelectedObjID() == bed.UniqID()) return;
        cc.SetSelectedObjID(bed.UniqID());
        cc.AvalibleActions().DoActions(A::StartUseObject);
    });
}

void EatAIState::Update(float) {
    const int food = Job().TargetId();
    // The eating action takes no argument, so the food is pointed out through the selection before
    // it is requested.
    Cc().SetSelectedObjID(food);
    auto* f = TPCObjectsManager::GetAs<FoodObject>(food);
    // Eaten, or nothing left to eat: either way the job is over. A refusal (busy, in
    // the air) is tried again; the generator drops an eating job that lasts too long.
    if (!f || f->TakedBy() != Human().UniqID() || Do(A::Eating)) Kb().CompleteCurrentAIJob();
}

void TakeAIState::Update(float) {
    DefaultWeaponStance();
    const int item = Job().TargetId();
    // An item that is gone or in someone's hands ends the job at once.
    if (!BaseAIFunctions::ObjectExistAndNoTaked(item)) {
        Kb().CompleteCurrentAIJob();
        return;
    }
    // Picked up from where it lies: the walk brings the character within reach first.
    auto* obj = TPCObjectsManager::Get(item);
    if (!obj || !TPCObjectsManager::CanBeUsedByDist(Human(), *obj)) return;
    Cc().SetSelectedObjID(item);
    // A refusal keeps the job, and the next update tries again.
    if (Do(A::StartUseObject)) Kb().CompleteCurrentAIJob();
}

// ---- walking the player into a conversation ---------------------------------------------

AutoUseAIState::AutoUseAIState(CharacterControllerAI& ai) : EntityCharAIState(ai) {
    _aiStateType = AiStateTypes::autoUse;
    // The person is fixed when the state is made; Update does nothing while the player controls
    // someone else.
    _humTarget = Job().TargetId();
}

void AutoUseAIState::Update(float) {
    HumanoidObject& me = Human();
    DefaultWeaponStance();
    // Lets go of whatever this character is using before the conversation is attempted.
    if (me.CurrentInterObject() >= 0) Do(A::StopUseObject);
    CharacterController* player = UserController::PlayerCharacter();
    if (!player || !player->RecordAlive() || !player->HumanObj() || player->HumanObj()->UniqID() != _humTarget)
        return;
    bool inReach = false;
    for (int id : TPCObjectsManager::GetObjectsForUse(me.UniqID()))
        if (id == _humTarget) inReach = true;
    if (!inReach) return;
    // The conversation starts from the player's side: its character drops what it uses, puts
    // weapons away, selects this one and then uses it. The selection must precede the request, and
    // a refusal is tried again on the next update.
    CharContrActions& theirs = player->AvalibleActions();
    if (player->HumanObj()->CurrentInterObject() >= 0) theirs.DoActions(A::StopUseObject);
    if (player->HumanObj()->CurrentFightState() != FS::none) theirs.DoActions(A::ToNoFight);
    player->SetSelectedObjID(me.UniqID());
    if (theirs.DoActions(A::StartUseObject)) Kb().CompleteCurrentAIJob();
}

}  // namespace QVTPC
