// The weapon trail's timing against the action queue.
#include "combat/MeleeWeaponTrailEffect.hpp"

#include <algorithm>

#include "character/CharacterController.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/render/QualitySettings.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"

namespace QVTPC {

// Turns attack events from a character's action queue into a short-lived list of blade positions.
// Init subscribes OnAction, which filters the blows and schedules two delayed changes of the trail
// state, one to show it and one to hide it. LateUpdate reads that state each frame, dropping old
// samples and adding a new one while the trail emits. Init has to run before any blow can show;
// without a weapon, Start arranges that call itself.
MeleeWeaponTrailEffect::~MeleeWeaponTrailEffect() {
    Unsubscribe();
    std::erase(_all, this);
}

void MeleeWeaponTrailEffect::Awake() {
    trail = {};
    if (std::find(_all.begin(), _all.end(), this) == _all.end()) _all.push_back(this);
}

// Takes the largest projection of the mesh corners on the forward axis. A shape 1.2 long centred
// 0.5 ahead of the grip gives 0.5 + 0.6 = 1.1. With nothing beyond 0.05, as when there are no
// meshes, 0.8 is used.
float MeleeWeaponTrailEffect::BladeLength() const {
    // A bare hand's streak is about an arm's swing long.
    float far = NoWeaponMode ? 0.6f : 0.0f;
    const engine::Vector3 grip = node()->position(), along = node()->forward();
    for (engine::MeshRenderer* r : node()->GetComponentsInChildren<engine::MeshRenderer>()) {
        const engine::Matrix4x4 m = r->shapeToWorld();
        // The corners of the unit shape: the farthest along the weapon is its end.
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f})
                    far = std::max(far, engine::Vector3::Dot(m.MultiplyPoint3x4({x, y, z}) - grip, along));
    }
    return far > 0.05f ? far : 0.8f;
}

void MeleeWeaponTrailEffect::LateUpdate() {
    const float now = engine::Time::time();
    // Hidden, the streak is gone at once (its length is 0 s then); shown, it keeps its length.
    while (!_samples.empty() && (!trail.emitting || now - _samples.front().time > trail.time)) {
        _samples.pop_front();
    }
    if (!trail.emitting || !node()->activeInHierarchy()) return;
    // Measured on the first emitting frame and then kept, so later changes to the meshes do not
    // alter the length.
    if (_bladeLength < 0) _bladeLength = BladeLength();
    const engine::Vector3 base = node()->position();
    _samples.push_back({base, base + node()->forward() * _bladeLength, now});
    while (_samples.size() > 64) _samples.pop_front();
}

void MeleeWeaponTrailEffect::Start() {
    if (!NoWeaponMode) return;
    Invoke(BindDelay, [this] {
        // An Init made during the delay wins over this automatic binding.
        if (_cc) return;
        if (auto* cc = node()->GetComponentInParent<CharacterController>()) Init(*cc, -1);
    });
}

void MeleeWeaponTrailEffect::OnDestroy() {
    Unsubscribe();
    std::erase(_all, this);
}

void MeleeWeaponTrailEffect::Init(CharacterController& controller, int weaponID) {
    // Drops the earlier subscription first, so a second Init never leaves the trail following two
    // characters.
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
        // A negative ID would match no real weapon, so it is refused before the hands are
        // compared.
        if (!hum || _weaponID < 0 ||
            (hum->GetCurrentEquipedID(enums::EquipTypes::meleeOneHand) != _weaponID &&
                     hum->GetCurrentEquipedID(enums::EquipTypes::meleeTwoHand) != _weaponID))
            return;
    }
    // Listeners see the new attack duration already.
    const float duration = cc->AvalibleActions().AttacksDuration();
    // A blow of 1.5 s shows the trail at 0.45 s and hides it at 1.05 s.
    Invoke(duration * ShowAt, [this] {
        trail = {true, ShownLength};
        ++Shown;
    });
    Invoke(duration * HideAt, [this] { trail = {false, 0.0f}; });
}

}  // namespace QVTPC
