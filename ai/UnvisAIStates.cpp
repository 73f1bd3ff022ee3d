// What each off-screen state does on a visit of the humanoid's handler.
#include "ai/UnvisAIStates.hpp"

#include <algorithm>
#include <cmath>

#include "ai/BaseAIFunctions.hpp"
#include "ai/PathFinder.hpp"
#include "ai/UnvisibleAIController.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/physics/Physics.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using engine::Vector3;

constexpr float kRadToDeg = 57.29577951308232f;
// A move shorter than this keeps the walker's facing.
constexpr float kTurnMinimum = 1e-3f;

}  // namespace

// ---- EntityUnvisAIState -------------------------------------------------------------

EntityUnvisAIState::EntityUnvisAIState(HumanoidObjectHandler& handler) : _humObjHandler(handler) {
    // Runs before a derived constructor's body, so the fighting state starts with no stance too;
    // its blows read attackMeele directly.
    Human().SetCurrentFightState(LifeObject::FightingStates::none);
}

HumanoidObject& EntityUnvisAIState::Human() const {
    return _humObjHandler.Humanoid();
}

// Looked up in the knowledge base on each call, so a state that outlives a change of job works on
// the new one.
AIJobData& EntityUnvisAIState::Job() const {
    return Human().HumAiKnowelegeBase().CurrentAiJobMutable();
}

UnvisibleAIController* EntityUnvisAIState::Controller() const {
    return _humObjHandler.AiController();
}

// ---- WalkToUnvisAIState -------------------------------------------------------------

WalkToUnvisAIState::WalkToUnvisAIState(HumanoidObjectHandler& handler) : EntityUnvisAIState(handler) {
    _aiStateType = AiStateTypes::walkTo;
    // The path finder belongs to the handler and outlives this state, so a new walk begins by
    // resetting it.
    if (auto* pf = _humObjHandler.PathFinder()) pf->Reset();
}

// Seconds serve as units of distance, which makes the pace 1 unit per second. After a 10 s gap the
// step is capped at 3, and the points tried lie 3, 2.25, 1.5 and 0.75 along the route.
void WalkToUnvisAIState::Update(float deltaTime) {
    HumanoidObject& hum = Human();
    // Lying in a bed, looting a chest, talking: the user of an object stays where it is.
    if (hum.CurrentInterObject() > 0) return;
    PathFinder* pf = _humObjHandler.PathFinder();
    if (!pf) return;
    const Vector3 from = hum.Position();
    pf->Update(from, Job().GetTargetPos(from));
    const float step = std::min(deltaTime, kMaxStep);
    // Written as a negation so that NaN stops here along with zero and negative times.
    if (!(step > 0.0f)) return;
    for (float share : kStepShares) {
        const Vector3 point = pf->GetPointOnPath(step * share);
        engine::RaycastHit hit;
        // Starting 1 above the route point and 2 long, the ray finds ground up to 1 above or below
        // it. A miss tries the next shorter share; when all four miss, the walker stays put.
        if (!engine::Physics::Raycast(point + Vector3::up() * kRayLift, Vector3::down(), hit, kRayLength,
                                      kGroundMask))
            continue;
        hum.SetPosition(hit.point);
        // Facing the way it went, so that it meets what it walked to and comes on screen
        // looking ahead.
        const float dx = hit.point.x - from.x;
        const float dz = hit.point.z - from.z;
        // A yaw of 0 looks along +z, hence atan2(dx, dz): a move along +x gives 90 degrees.
        if (dx * dx + dz * dz > kTurnMinimum * kTurnMinimum)
            hum.SetRotation(engine::Quaternion::Euler(0.0f, std::atan2(dx, dz) * kRadToDeg, 0.0f));
        return;
    }
}

// ---- WalkToCompleterUnvisAIState ----------------------------------------------------

WalkToCompleterUnvisAIState::WalkToCompleterUnvisAIState(HumanoidObjectHandler& handler)
    : EntityUnvisAIState(handler), prevPos(Human().Position()) {
    _aiStateType = AiStateTypes::walkinToComleter;
}

void WalkToCompleterUnvisAIState::Update(float) {
    HumanoidObject& hum = Human();
    const Vector3 pos = hum.Position();
    // prevPos starts as the position at construction, so a first visit without movement already
    // counts. The comparison is exact: the slightest move clears the count.
    if (pos == prevPos)
        ++staiCounter;
    else
        staiCounter = 0;
    prevPos = pos;
    const Vector3 target = Job().GetTargetPos(pos);
    // A straight-line distance, not the route's length. Arriving and giving up end the job the
    // same way.
    if (Vector3::Distance(pos, target) <= kArrivedDistance || staiCounter > kStayLimit)
        hum.HumAiKnowelegeBase().CompleteCurrentAIJob();
}

// ---- FightUnvisAIState --------------------------------------------------------------

FightUnvisAIState::FightUnvisAIState(HumanoidObjectHandler& handler) : EntityUnvisAIState(handler) {
    _aiStateType = AiStateTypes::fighting;
    // Makes the first blow due on the first visit.
    if (auto* c = Controller()) nextTimeDamage = c->Clock();
}

void FightUnvisAIState::Update(float) {
    auto* c = Controller();
    if (!c) return;
    const double now = c->Clock();
    if (now < nextTimeDamage) return;
    // Spent before the target is checked, so a try at a missing or distant one also costs the
    // interval. Counted from now, not from the time due: a visit 35 s late deals one blow.
    nextTimeDamage = now + damagInterval;
    HumanoidObject& hum = Human();
    auto* target = lookup::FindAs<LifeObject>(Job().TargetId());
    if (!target || target == &hum) return;
    if (target->IsDead()) {
        hum.HumAiKnowelegeBase().CompleteCurrentAIJob();
        return;
    }
    if (Vector3::Distance(hum.Position(), target->Position()) > kBlowDistance) return;
    DamageParameters blow(hum.UniqID(), target->UniqID(),
                          hum.GetParametr(LifeObject::DependetParams::attackMeele), false, kStunTime, 1.0f);
    target->SetDamage(blow);
}

// ---- the states that wait for reach ---------------------------------------------------

ReachingUnvisAIState::ReachingUnvisAIState(HumanoidObjectHandler& handler)
    : EntityUnvisAIState(handler), _lastPos(Human().Position()) {}

// Both limits must be met. With visits 1 s apart the sixth comes too early and the tenth gives up;
// with visits 5 s apart the seconds are reached at the second, but the sixth gives up.
bool ReachingUnvisAIState::Stuck(float deltaTime) {
    HumanoidObject& hum = Human();
    const Vector3 pos = hum.Position();
    if (!(pos == _lastPos) || hum.CurrentInterObject() >= 0) {
        _lastPos = pos;
        _stillVisits = 0;
        _stillSeconds = 0.0f;
        return false;
    }
    ++_stillVisits;
    // A NaN would keep the sum from reaching the limit, and an infinity would reach it at once.
    if (std::isfinite(deltaTime) && deltaTime > 0.0f) _stillSeconds += deltaTime;
    return _stillVisits >= kStuckVisits && _stillSeconds >= kStuckSeconds;
}

LootUnvisAIState::LootUnvisAIState(HumanoidObjectHandler& handler) : ReachingUnvisAIState(handler) {
    _aiStateType = AiStateTypes::lootAction;
}

// The shared step goes first; a visit counts towards being stuck only when it answers false.
void LootUnvisAIState::Update(float deltaTime) {
    if (BaseAIFunctions::LootJobTryComlete(Human())) return;
    if (Stuck(deltaTime)) Human().HumAiKnowelegeBase().CompleteCurrentAIJob();
}

SleepUnvisAIState::SleepUnvisAIState(HumanoidObjectHandler& handler) : ReachingUnvisAIState(handler) {
    _aiStateType = AiStateTypes::sleepAction;
}

// A sleeper lies still too, but while it uses the bed Stuck clears its counts, so long sleep is
// not taken for being stuck.
void SleepUnvisAIState::Update(float deltaTime) {
    if (BaseAIFunctions::SleepJobTryComplete(Human())) return;
    if (Stuck(deltaTime)) Human().HumAiKnowelegeBase().CompleteCurrentAIJob();
}

// ---- eat and take -------------------------------------------------------------------

EatUnvisAIState::EatUnvisAIState(HumanoidObjectHandler& handler) : EntityUnvisAIState(handler) {
    _aiStateType = AiStateTypes::eat;
}

void EatUnvisAIState::Update(float) {
    HumanoidObject& hum = Human();
    // Only what the eater carries: Eat feeds whoever holds the food.
    if (auto* food = lookup::FindAs<FoodObject>(Job().TargetId()); food && food->TakedBy() == hum.UniqID())
        food->Eat();
    // Completed whether or not anything was eaten, so missing food or food held by another does
    // not keep the state waiting.
    hum.HumAiKnowelegeBase().CompleteCurrentAIJob();
}

TakeUnvisAIState::TakeUnvisAIState(HumanoidObjectHandler& handler) : EntityUnvisAIState(handler) {
    _aiStateType = AiStateTypes::take;
}

void TakeUnvisAIState::Update(float) {
    HumanoidObject& hum = Human();
    const int target = Job().TargetId();
    if (BaseAIFunctions::ObjectExistAndNoTaked(target))
        lookup::FindAs<TakebleObject>(target)->StartUse(hum.UniqID());
    hum.HumAiKnowelegeBase().CompleteCurrentAIJob();
}

}  // namespace QVTPC
