// Equipable items and weapons: slot from the weapon type and the wearer link rebuilt
// from the humanoids' equipment. Equipping on pick-up and the weapons' bonuses live in
// objects/TakebleObjects.cpp.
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
    if (HumanoidObject* h = lookup::HumanoidEquipping(UniqID(), _euipType)) _euipedBy = h->UniqID();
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

}  // namespace QVTPC
