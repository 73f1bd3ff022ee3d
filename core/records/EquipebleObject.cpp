// Equipable items and weapons: slot from the weapon type, the wearer link rebuilt from
// the humanoids' equipment, and what an equipped weapon adds to its wearer.
#include "core/records/EquipebleObject.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"

namespace QVTPC {

EquipebleObject::EquipebleObject(int uniqID, int prefubID, const engine::Vector3& pos,
                                 const engine::Quaternion& rot)
    : TakebleObject(uniqID, prefubID, pos, rot) {}

EquipebleObject::EquipebleObject(ForDeserialize tag) : TakebleObject(tag) {}

void EquipebleObject::InitAfterDeserialize() {
    TakebleObject::InitAfterDeserialize();
    _euipedBy = -1;
    for (HumanoidObject* h : lookup::AllOf<HumanoidObject>()) {
        if (h->GetCurrentEquipedID(_euipType) == UniqID()) {
            _euipedBy = h->UniqID();
            break;
        }
    }
}

void EquipebleObject::OnTaked() {}

void EquipebleObject::OnDroped() {
    TakebleObject::OnDroped();
}

float EquipebleObject::GetBonuce(DependetParams /*paramType*/, HumanoidObject& /*human*/) {
    return 0.0f;
}

float EquipebleObject::GetPrefubBonus() const {
    return config ? config->paramBonus : 0.0f;
}

const GameDataBase::Weapons* EquipebleObject::EquipabelConfig() const {
    return dynamic_cast<const GameDataBase::Weapons*>(config);
}

WeaponObject::WeaponObject(int uniqID, int prefubID, const engine::Vector3& pos,
                           const engine::Quaternion& rot)
    : EquipebleObject(uniqID, prefubID, pos, rot) {
    _euipType = EquipSlotFor(WeaponType());
}

WeaponObject::WeaponObject(ForDeserialize tag) : EquipebleObject(tag) {}

void WeaponObject::InitAfterDeserialize() {
    // The slot must be known before the wearer is looked up.
    config = GameDataBase::Get(_prefubID);
    _euipType = EquipSlotFor(WeaponType());
    EquipebleObject::InitAfterDeserialize();
}

WeaponObject::WeaponTypes WeaponObject::WeaponType() const {
    const auto* w = EquipabelConfig();
    return w ? w->type : WeaponTypes::oneHandMelee;
}

float WeaponObject::GetBonuce(DependetParams paramType, HumanoidObject& /*human*/) {
    const float b = GetPrefubBonus();
    const auto& gp = GlobalSettings::Inst().GPSettings;
    const WeaponTypes t = WeaponType();
    switch (paramType) {
        case DependetParams::defenceMelee:
            return t == WeaponTypes::shields || t == WeaponTypes::armor ? b : 0.0f;
        case DependetParams::defenceShoot:
            return t == WeaponTypes::armor ? b : 0.0f;
        case DependetParams::attackMeele:
            return t == WeaponTypes::oneHandMelee || t == WeaponTypes::twoHandMelee ? b : 0.0f;
        case DependetParams::attackShoot:
            return t == WeaponTypes::bows || t == WeaponTypes::crossBow ? b : 0.0f;
        case DependetParams::attackDistMeele:
            return t == WeaponTypes::oneHandMelee ? 0.5f : (t == WeaponTypes::twoHandMelee ? 1.5f : 0.0f);
        case DependetParams::rangeAttackSpeed:
            return t == WeaponTypes::bows ? 50.0f : (t == WeaponTypes::crossBow ? 100.0f : 0.0f);
        case DependetParams::rangeAttackAccuracy:
            return t == WeaponTypes::bows ? gp.BowsAccuracy
                                          : (t == WeaponTypes::crossBow ? gp.CrossBowAccuracy : 0.0f);
        default:
            return 0.0f;
    }
}

}  // namespace QVTPC
