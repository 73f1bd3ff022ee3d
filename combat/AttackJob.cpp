// The blow: the lunge before it lands, the victim in the cone, dodges, blocks and
// counter-blocks, the knock-back, the damage record and what a miss costs.
#include <algorithm>
#include <cmath>
#include <vector>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/platform/Random.hpp"
#include "objects/ObjectsLinks.hpp"
#include "objects/RPGMath.hpp"

namespace QVTPC {

using A = CCSingleActions;
using FightingStates = enums::FightingStates;
using DP = LifeObject::DependetParams;
using engine::Vector3;

namespace {

// One NaN or infinite component is enough to fail, because it would spread through the angle test
// in the target search or into a push.
bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsPlayer(const LifeObject& life) {
    return life.UniqID() == GlobalSettings::PlayerUniqID;
}

void Notify(const char* key, CenterNotificationTypes type) {
    auto& messages = ObjectsLinks::Messages();
    messages.ShowCenterNotification(messages.GetText(key), type, false);
}

}  // namespace

// The push closes the gap up to 80% of the attacker's reach. With a reach of 2 and a distance of 1
// it is 2 * 0.8 - 1 = 0.6, capped at KnockBackMax; from a distance of 1.6 outward it is zero. The
// finite check comes before the clamp because NaN fails the comparisons a clamp is built on.
float AttackJob::KnockBackDist(float attackerMeleeReach, float distance) {
    const float c = attackerMeleeReach * 0.8f - distance;
    if (!std::isfinite(c)) return 0.0f;
    return engine::Mathf::Clamp(c, 0.0f, KnockBackMax);
}

// ---- the victim -----------------------------------------------------------------------

LifeObject* AttackJob::GetTargetForDamage(IActionsOwner& owner, float attackDist) {
    LifeObject* me = owner.Params();
    // Written as a negated comparison so that a NaN distance is refused along with zero and
    // negative ones.
    if (!me || !(attackDist > 0.0f) || !std::isfinite(attackDist)) return nullptr;
    const Vector3 from = me->Position();
    const Vector3 forward = owner.BodyForward();
    if (!Finite(from) || !Finite(forward)) return nullptr;
    // The near list comes from the last proximity cycle; the order of now decides who
    // is nearest, the list's own order breaks ties.
    LifeObject* best = nullptr;
    // Starting at the reach makes one test serve both purposes: a candidate must be closer than
    // attackDist and closer than the best so far. Someone standing exactly at attackDist is not
    // hit.
    float bestDist = attackDist;
    for (int id : TPCObjectsManager::GetClosest(me->UniqID())) {
        if (id == me->UniqID()) continue;
        auto* life = TPCObjectsManager::GetAs<LifeObject>(id);
        if (!life || life->IsDead()) continue;
        const Vector3 offset = life->Position() - from;
        const float d = offset.magnitude();
        if (!(d < bestDist)) continue;
        // ConeAngle is measured from the facing to one side, so the cone opens to twice that
        // angle. The offset keeps its height difference, which therefore counts in both the
        // distance and the angle.
        if (!(Vector3::Angle(offset, forward) < ConeAngle)) continue;
        best = life;
        bestDist = d;
    }
    return best;
}

LifeObject* AttackJob::GetTargetForDamage(CharacterController& controller, float attackDist) {
    // The view lives just for this call; the result is a record from the registry, so it does not
    // depend on the view.
    const std::unique_ptr<IActionsOwner> view = MakeControllerActionsOwner(controller);
    return GetTargetForDamage(*view, attackDist);
}

float AttackJob::GetBaseBlockChance(LifeObject& attacker, const Vector3& attackerForward,
                                    CharacterController* defender, LifeObject& defenderRecord) {
    if (!defender) return 0.0f;
    // The defender's facing is reversed before comparing: two fighters looking straight at each
    // other give an angle of 0, a blow from behind gives 180 and cannot be blocked.
    if (!(Vector3::Angle(attackerForward, defender->Forward() * -1.0f) <= ConeAngle)) return 0.0f;
    CharContrActions& q = defender->AvalibleActions();
    if (q.HasAttackJob()) return RPGMath::GetBlockChance(attacker, defenderRecord);
    // A raised block doubles the chance, so the result can exceed 1: 0.6 becomes 1.2. A pending
    // blow is tested first and earns the single chance.
    if (q.CurrentAction() == A::AttackToBlock) return 2.0f * RPGMath::GetBlockChance(attacker, defenderRecord);
    return 0.0f;
}

// ---- the job --------------------------------------------------------------------------

void AttackJob::OnDoAction(CCSingleActions action) {
    LifeObject* me = _actions->Params();
    // Being hit spoils a shot but not a melee swing. The flag is read again after GlobalOnBlow, so
    // a death caused by a listener also stops the strike.
    if (action == A::Death || (action == A::Damage && me && me->CurrentFightState() == FightingStates::shoot))
        _isBrecked = true;
}

bool AttackJob::TryExecute() {
    IActionsOwner* owner = _actions->Owner();
    LifeObject* me = _actions->Params();
    // Nobody left to swing (the record is gone): the blow is void.
    if (!owner || !me) return true;
    if (!ActionJob::TryExecute()) {
        // Before the blow is due, each pass offers the lunge another try until Lunge marks it as
        // decided. Returning false keeps the job queued; returning true lets ActionsHandler drop
        // it.
        if (!pushCompleted && !_isBrecked) Lunge(*owner, *me);
        return false;
    }
    if (_isBrecked) return true;
    GlobalOnBlow(*this);
    // A listener may have changed the world; only a living attacker still strikes.
    owner = _actions->Owner();
    me = _actions->Params();
    if (!owner || !me || me->IsDead() || _isBrecked) return true;
    Fire(*owner, *me);
    return true;
}

void AttackJob::Lunge(IActionsOwner& owner, LifeObject& me) {
    if (_time - owner.PhysicsTime() > LungeWindow) return;
    if (me.CurrentFightState() != FightingStates::melee) return;
    // Set before the remaining tests, so the decision is made once per blow, even when it ends
    // without a push.
    pushCompleted = true;
    const Vector3 pos = owner.BodyPosition();
    const Vector3 forward = owner.BodyForward();
    const std::optional<Vector3> selected = owner.SelectedObjectPosition();
    const float d = selected ? Vector3::Distance(pos, *selected) : MaxPushDist;
    // Toward an opponent out of reach, or wherever the fighter presses forward.
    const bool outOfReach = selected && d > me.GetParametr(DP::attackDistCurrent);
    // With unit vectors, 0.5 means moving within 60 degrees of the facing.
    const bool pressing = Vector3::Dot(owner.MoveVector(), forward) > 0.5f;
    if (!outOfReach && !pressing) return;
    const float length = GetPushDist(d);
    const Vector3 push = forward * length;
    // A push of nothing would only freeze the fighter for its duration.
    if (!Finite(push) || std::fabs(length) < 1e-4f) return;
    owner.Push(push, LungeTime);
}

void AttackJob::Fire(IActionsOwner& owner, LifeObject& me) {
    if (me.CurrentFightState() == FightingStates::shoot) {
        if (ShootHandler) ShootHandler(*this);
        return;
    }
    LifeObject* victim = GetTargetForDamage(owner, me.GetParametr(DP::attackDistCurrent));
    if (!victim) {
        Miss(owner, me);
        return;
    }
    // A victim without a controller cannot dodge, block or be pushed, but still takes the damage
    // below.
    CharacterController* body = CharacterController::GetController(victim);
    if (body && body->AvalibleActions().InDodge()) {
        Miss(owner, me);
        return;
    }
    if (!me.GodMode && body) {
        const float r = engine::Random::value();
        if (r < GetBaseBlockChance(me, owner.BodyForward(), body, *victim)) {
            if (IsPlayer(*victim)) Notify("attackBlock", CenterNotificationTypes::attack);
            GlobalTPCEvents::OnAttackBlocked((me.Position() + victim->Position()) * 0.5f + Vector3::up());
            GlobalOnBlocked(me, *victim);
            // The roles are swapped for the second roll: the defender now counts as the attacker.
            // CounterBlock is accepted just while the defender has its own blow pending; it
            // cancels that blow and clears the busy time.
            const float r2 = engine::Random::value();
            if (r2 < RPGMath::GetBlockChance(*victim, me)) body->AvalibleActions().DoActions(A::CounterBlock);
            // Refused while this blow still keeps the attacker busy, which is the rule.
            _actions->DoActions(A::BreackedAttack);
            return;
        }
    }
    if (body) {
        const Vector3 offset = victim->Position() - me.Position();
        const float c = KnockBackDist(me.GetParametr(DP::attackDistMeele), offset.magnitude());
        if (c > 0.0f) {
            // Straight away from the attacker along the ground; fighters standing in one
            // spot part along the attacker's facing.
            Vector3 away(offset.x, 0.0f, offset.z);
            // Normalizing a near-zero offset has no usable direction, hence the threshold and the
            // fallback.
            away = away.sqrMagnitude() > 1e-8f ? away.normalized() : owner.BodyForward();
            if (Finite(away)) body->Push(away * c, KnockBackTime);
        }
    }
    const float cut = me.GodMode ? GodModeDamage : me.GetParametr(DP::attackCurrent);
    DamageParameters damage(me.UniqID(), victim->UniqID(), cut, true, 0.5f, 1.0f);
    victim->SetDamage(damage);
}

void AttackJob::Miss(IActionsOwner&, LifeObject& me) {
    const auto& gp = GlobalSettings::Inst().GPSettings;
    const float r = engine::Random::value();
    if (r < gp.DelayOnMissChance) {
        _actions->AddDelay(gp.DelayOnMiss);
        if (IsPlayer(me)) Notify("attackMiss", CenterNotificationTypes::damage);
        // Deduct has no lower bound, unlike TryUse, so a miss can leave the attack pool below
        // zero.
        _actions->GetEnergyData(A::SimpleAttack).Deduct(MissEnergyCost);
    }
    // Independent of the roll above: a miss that costs nothing still raises the swing event.
    if (auto* hum = dynamic_cast<HumanoidObject*>(&me); hum && hum->HoldInHandMeleeWeapon())
        GlobalTPCEvents::OnAttackMellee(me.Position());
}

}  // namespace QVTPC
