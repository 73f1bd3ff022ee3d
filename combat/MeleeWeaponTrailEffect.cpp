// The weapon trail's timing against the action queue.
#include "combat/MeleeWeaponTrailEffect.hpp"

#include "character/CharacterController.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/render/QualitySettings.hpp"
#include "engine/scene/Node.hpp"

namespace QVTPC {

MeleeWeaponTrailEffect::~MeleeWeaponTrailEffect() {
    Unsubscribe();
}

void MeleeWeaponTrailEffect::Awake() {
    trail = {};
}

void MeleeWeaponTrailEffect::Start() {
    if (!NoWeaponMode) return;
    Invoke(BindDelay, [this] {
        if (_cc) return;
        if (auto* cc = node()->GetComponentInParent<CharacterController>()) Init(*cc, -1);
    });
}

void MeleeWeaponTrailEffect::OnDestroy() {
    Unsubscribe();
}

void MeleeWeaponTrailEffect::Init(CharacterController& controller, int weaponID) {
    Unsubscribe();
    _cc = &controller;
    _weaponID = weaponID;
    _token = controller.AvalibleActions().OnActions.Subscribe([this](CCSingleActions a) { OnAction(a); });
}

void MeleeWeaponTrailEffect::Unsubscribe() {
    if (CharacterController* cc = _cc.get(); cc && _token) cc->AvalibleActions().OnActions.Unsubscribe(_token);
    _token = 0;
    _cc = nullptr;
}

void MeleeWeaponTrailEffect::OnAction(CCSingleActions action) {
    if (action != CCSingleActions::SimpleAttack) return;
    CharacterController* cc = _cc.get();
    if (!cc || !cc->RecordAlive() || engine::QualitySettings::GetQualityLevel() <= 1) return;
    LifeObject* me = cc->Params();
    if (me->CurrentFightState() != enums::FightingStates::melee) return;
    if (!NoWeaponMode) {
        HumanoidObject* hum = cc->HumanObj();
        if (!hum || _weaponID < 0 ||
            (hum->GetCurrentEquipedID(enums::EquipTypes::meleeOneHand) != _weaponID &&
                     hum->GetCurrentEquipedID(enums::EquipTypes::meleeTwoHand) != _weaponID))
            return;
    }
    // Listeners see the new attack duration already.
    const float duration = cc->AvalibleActions().AttacksDuration();
    Invoke(duration * ShowAt, [this] {
        trail = {true, ShownLength};
        ++Shown;
    });
    Invoke(duration * HideAt, [this] { trail = {false, 0.0f}; });
}

}  // namespace QVTPC
