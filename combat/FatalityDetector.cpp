// The three predictions and kills of the slow-motion camera, raised as static events.
#include "combat/FatalityDetector.hpp"

#include "character/CharacterController.hpp"
#include "combat/ArrowController.hpp"
#include "combat/CameraFatalityEffect.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

// The record with this id is treated as the player throughout: it decides which kills count and
// whose body brings the detector into the world.
constexpr int kPlayerID = 0;

bool IsPlayer(const LifeObject* record) {
    return record && record->UniqID() == kPlayerID;
}

}  // namespace

// The events are static and outlive any detector, so their subscribers have to be cleared
// explicitly.
void FatalityDetector::ResetStaticEvents() {
    OnFatalArrowPredicted.Clear();
    OnBeforeFatality.Clear();
    OnFatality.Clear();
}

// Takes over as the running instance each time, but subscribes once; the flag keeps a repeated
// enable from handling every event twice.
void FatalityDetector::OnEnable() {
    _inst = this;
    if (_subscribed) return;
    _actionToken = CharContrActions::GlobalOnCharAction.Subscribe(
        [this](CharContrActions& q, CCSingleActions a) { OnCharAction(q, a); });
    _damageToken = LifeObject::GlobalOnDamage.Subscribe([this](DamageParameters& d) { OnDamage(d); });
    _arrowToken = ArrowController::OnFatalDamagePredicted.Subscribe(
        [this](engine::Node& arrow, LifeObject& shooter, LifeObject& victim) { OnArrowPredicted(arrow, shooter, victim); });
    _subscribed = true;
}

void FatalityDetector::OnDisable() {
    // A newer detector may have taken over _inst, and it must stay registered when this one is
    // disabled.
    if (_inst == this) _inst = nullptr;
    if (!_subscribed) return;
    CharContrActions::GlobalOnCharAction.Unsubscribe(_actionToken);
    LifeObject::GlobalOnDamage.Unsubscribe(_damageToken);
    ArrowController::OnFatalDamagePredicted.Unsubscribe(_arrowToken);
    _subscribed = false;
}

// Polls each frame until an effect instance exists. The camera hook may be unset or give no node
// yet, and the GetComponent test avoids a second effect on a camera that already carries one.
void FatalityDetector::Update() {
    if (CameraFatalityEffect::Inst()) return;
    engine::Node* cam = CameraFatalityEffect::CameraNode ? CameraFatalityEffect::CameraNode() : nullptr;
    if (cam && !cam->GetComponent<CameraFatalityEffect>()) cam->AddComponent<CameraFatalityEffect>();
}

void RegisterFatalityComponents() {
    if (!engine::ComponentRegistry::Contains("FatalityDetector"))
        engine::ComponentRegistry::Register<FatalityDetector>("FatalityDetector");
    if (!engine::ComponentRegistry::Contains("CameraFatalityEffect"))
        engine::ComponentRegistry::Register<CameraFatalityEffect>("CameraFatalityEffect");
    // Harmless when installed twice: a world has one detector.
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node& character, engine::Node*, LifeObject& record) {
        // A later body for the same id finds the running detector and adds none.
        if (record.UniqID() != kPlayerID || FatalityDetector::Inst() || !character.scene()) return;
        character.scene()->CreateNode("FatalitySlowMotion")->AddComponent<FatalityDetector>();
    });
}

// Predicts a kill at the moment of a simple melee attack. Cheap tests come first; the search for a
// target runs once the attacker is the player or stands within PlayerNearDist of the player.
void FatalityDetector::OnCharAction(CharContrActions& actions, CCSingleActions action) {
    if (action != CCSingleActions::SimpleAttack) return;
    CharacterController* attacker = actions.Controller();
    LifeObject* me = actions.Params();
    if (!attacker || !me || !attacker->RecordAlive()) return;
    if (me->CurrentFightState() != LifeObject::FightingStates::melee) return;
    if (!IsPlayer(me)) {
        auto* player = dynamic_cast<LifeObject*>(TPCObjectsManager::Get(kPlayerID));
        CharacterController* pc = CharacterController::GetController(player);
        if (!pc) return;
        if (engine::Vector3::Distance(pc->Position(), attacker->Position()) > PlayerNearDist) return;
    }
    // The allowance widens the search beyond the attacker's own reach, as the lunge closes part of
    // the distance.
    const float reach = me->GetParametr(LifeObject::DependetParams::attackDistMeele) + LungeAllowance;
    LifeObject* victim = AttackJob::GetTargetForDamage(*attacker, reach);
    if (!victim || victim == me) return;
    // A fight between two others near the player gets this far and is dropped here.
    if (!IsPlayer(me) && !IsPlayer(victim)) return;
    // Health 20, attack 35 and defence 10 give 20 - 35 + 10 = -5, a kill; with defence 20 the
    // result is 5 and the victim survives.
    if (!WillKill(victim->GetParametr(LifeObject::SpecifedParams::currentHealth),
                  me->GetParametr(LifeObject::DependetParams::attackCurrent),
                  victim->GetParametr(LifeObject::DependetParams::defenceCurrent)))
        return;
    CharacterController* vc = CharacterController::GetController(victim);
    if (!vc || OnBeforeFatality.empty()) return;
    OnBeforeFatality.Invoke(FatalityData{attacker, vc, {}});
}

// Reports a kill that has happened, so it depends on the target already counting as dead when the
// damage event arrives. A negative Source means no attacker, hence nobody to show as the killer.
void FatalityDetector::OnDamage(DamageParameters& damage) {
    if (damage.Source < 0) return;
    auto* target = dynamic_cast<LifeObject*>(TPCObjectsManager::Get(damage.Target));
    auto* source = dynamic_cast<LifeObject*>(TPCObjectsManager::Get(damage.Source));
    if (!target || !source || !target->IsDead()) return;
    if (!IsPlayer(source) && !IsPlayer(target)) return;
    CharacterController* sc = CharacterController::GetController(source);
    CharacterController* tc = CharacterController::GetController(target);
    // Both bodies are needed for the data; a record without a controller raises no event.
    if (!sc || !tc) return;
    OnFatality.Invoke(FatalityData{sc, tc, {}});
}

void FatalityDetector::OnArrowPredicted(engine::Node& arrow, LifeObject& shooter, LifeObject& victim) {
    // The handler is public and can be called directly, so a disabled detector has to refuse here
    // too.
    if (!isActiveAndEnabled()) return;
    if (!IsPlayer(&shooter) && !IsPlayer(&victim)) return;
    OnFatalArrowPredicted.Invoke(arrow);
}

}  // namespace QVTPC
