// Animals and armoured monsters: living beings with a home position that their
// behaviour keeps them near. `AllEatAnimalObj` is the ordinary animal made from animal
// templates; a killed one leaves meat in its own inventory.
#pragma once

#include "core/records/LifeObject.hpp"

namespace QVTPC {

class Animals : public LifeObject {
  public:
    Animals(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit Animals(ForDeserialize);

    void InitAfterDeserialize() override;
    void InitBeforeSerialize() override;
    void Update(float deltaTime) override;

    const engine::Vector3& HomePosition() const { return _homePosition; }
    void SetHomePosition(const engine::Vector3& p) { _homePosition = p; }

  protected:
    float GetBonus(DependetParams type) override;
    const GameDataBase::Animals* AnimalConfig() const;

    friend struct RecordAccess;

    engine::Vector3 _homePosition;

  private:
    float _homePosX = 0, _homePosY = 0, _homePosZ = 0;
};

class AllEatAnimalObj : public Animals {
  public:
    using Animals::Animals;
    void OnDeathLife() override;
};

class ArmoredMonsterObject : public Animals {
  public:
    using Animals::Animals;
    bool HoldInHandMeleeWeapon() override;
};

}  // namespace QVTPC
