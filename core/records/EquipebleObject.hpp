// Items that go into an equipment slot of a humanoid, and the weapons among them
// (one- and two-handed melee weapons, shields, bows, crossbows, armour), whose slot
// follows from the template's weapon type. The wearer's equipment dictionary is the
// saved side of the link; `_euipedBy` is rebuilt from it after loading.
#pragma once

#include "core/records/TakebleObject.hpp"

namespace QVTPC {

class HumanoidObject;

class EquipebleObject : public TakebleObject {
  public:
    using EquipTypes = enums::EquipTypes;
    using DependetParams = enums::DependetParams;

    EquipebleObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit EquipebleObject(ForDeserialize);

    void InitAfterDeserialize() override;

  protected:
    void OnTaked() override;
    void OnDroped() override;

  public:
    // ---- virtual operation introduced here ----------------------------------------
    // What this item adds to a dependent parameter of the humanoid wearing it.
    virtual float GetBonuce(DependetParams paramType, HumanoidObject& human);

    EquipTypes EuipType() const { return _euipType; }
    int EuipedBy() const { return _euipedBy; }
    void SetEuipedBy(int id) { _euipedBy = id; }
    float GetPrefubBonus() const;
    // The template as a weapon template, or nullptr.
    const GameDataBase::Weapons* EquipabelConfig() const;

  protected:
    friend struct RecordAccess;

    EquipTypes _euipType = EquipTypes::none;
    int _euipedBy = -1;
};

class WeaponObject : public EquipebleObject {
  public:
    using WeaponTypes = enums::WeaponTypes;

    WeaponObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit WeaponObject(ForDeserialize);

    void InitAfterDeserialize() override;
    float GetBonuce(DependetParams paramType, HumanoidObject& human) override;

    // The template's weapon type (one-handed when the template is not a weapon).
    WeaponTypes WeaponType() const;
};

}  // namespace QVTPC
