// Items: taking and dropping, the carried-by link rebuilt after loading, the stored
// pose that only items lying in the world have, goods piles and eating.
#include "core/records/TakebleObject.hpp"

#include <cmath>

#include "core/records/ContainerObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

TakebleObject::TakebleObject(int uniqID, int prefubID, const engine::Vector3& pos,
                             const engine::Quaternion& rot)
    : InteractiveObject(uniqID, prefubID, pos, rot) {}

TakebleObject::TakebleObject(ForDeserialize tag) : InteractiveObject(tag) {}

void TakebleObject::OnDestroy() {
    StartUse(-1);
}

void TakebleObject::InitAfterDeserialize() {
    InteractiveObject::InitAfterDeserialize();
    for (ContainerObject* c : lookup::AllOf<ContainerObject>()) {
        if (c->Contain(UniqID())) {
            _takedBy = c->UniqID();
            _serializeblePosition.reset();
            return;
        }
    }
    _takedBy = -1;
    // The pose just read is already in position/rotation; the next save fills this.
    _serializeblePosition = ObjSerializeblePosition();
}

void TakebleObject::InitBeforeSerialize() {
    if (_takedBy == -1)
        _serializeblePosition = ObjSerializeblePosition();
    else
        _serializeblePosition.reset();
    BaseTPCGameObject::InitBeforeSerialize();
}

void TakebleObject::StartUse(int userID) {
    if (userID >= 0) {
        if (auto* holder = lookup::FindAs<ContainerObject>(_takedBy)) {
            holder->RemoveFromInventar(UniqID());
            OnDroped();
        }
        int self = UniqID();
        if (auto* taker = lookup::FindAs<ContainerObject>(userID)) taker->AddToInventar(self);
        // A goods pile leaves the registry inside AddToInventar; nothing more to do.
        if (!lookup::Find(self)) return;
        OnTakedBy(userID);
        _takedBy = userID;
        OnTaked();
        _serializeblePosition.reset();
        return;
    }
    if (_takedBy >= 0) {
        if (auto* holder = lookup::FindAs<ContainerObject>(_takedBy)) {
            position = holder->Position();
            rotation = holder->Rotation();
            holder->RemoveFromInventar(UniqID());
        }
        OnDroped();
    }
    _takedBy = -1;
    _serializeblePosition = ObjSerializeblePosition();
}

void TakebleObject::OnTaked() {}

void TakebleObject::OnDroped() {
    OnDropedBy(_takedBy);
}

void FoodObject::Eat() {
    auto* eater = lookup::FindAs<LifeObject>(_takedBy);
    if (!eater) return;
    float v = config ? config->paramBonus : 0.0f;
    eater->AddToParametr(LifeObject::SpecifedParams::hunger, -v);
    eater->AddToParametr(LifeObject::SpecifedParams::currentHealth, v);
    lookup::Remove(UniqID());
}

CollectebleObjects::CollectebleObjects(int uniqID, int prefubID, Types type, int count,
                                       const engine::Vector3& pos, const engine::Quaternion& rot)
    : TakebleObject(uniqID, prefubID, pos, rot), _type(type), _count(count) {}

CollectebleObjects::CollectebleObjects(ForDeserialize tag) : TakebleObject(tag) {}

}  // namespace QVTPC
