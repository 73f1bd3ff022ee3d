// Items: anything that can lie in the world or be carried in a container. Only the
// container's inventory is saved; an item finds its holder after loading. A carried
// item has no stored pose, one lying in the world gets a fresh pose at every save.
#pragma once

#include "core/records/Event.hpp"
#include "core/records/InteractiveObject.hpp"

namespace QVTPC {

class TakebleObject : public InteractiveObject {
  public:
    TakebleObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit TakebleObject(ForDeserialize);

    void OnDestroy() override;
    void InitAfterDeserialize() override;
    void InitBeforeSerialize() override;
    // Take (userID >= 0) or drop (userID < 0).
    void StartUse(int userID) override;

    int TakedBy() const { return _takedBy; }

    Event<int> OnTakedBy;
    Event<int> OnDropedBy;

  protected:
    // ---- virtual operations introduced here, in slot order ----------------------
    virtual void OnTaked();
    virtual void OnDroped();

    friend struct RecordAccess;

    int _takedBy = -1;
};

class FoodObject : public TakebleObject {
  public:
    using TakebleObject::TakebleObject;
    // Eaten by the living being that carries it.
    void Eat();
};

class NoTradebleObject : public TakebleObject {
  public:
    using TakebleObject::TakebleObject;
};

class CollectebleObjects : public TakebleObject {
  public:
    using Types = enums::CollectebleTypes;

    CollectebleObjects(int uniqID, int prefubID, Types type, int count, const engine::Vector3& pos,
                       const engine::Quaternion& rot);
    explicit CollectebleObjects(ForDeserialize);

    Types Type() const { return _type; }
    void SetType(Types t) { _type = t; }
    int Count() const { return _count; }
    void SetCount(int c) { _count = c; }

  private:
    friend struct RecordAccess;

    Types _type = Types::golds;
    int _count = 0;
};

}  // namespace QVTPC
