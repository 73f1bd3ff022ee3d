// Items: the carried-by link rebuilt after loading, the stored pose that only items
// lying in the world have, removal and goods piles. Taking, dropping and eating live in
// objects/TakebleObjects.cpp.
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
    if (ContainerObject* c = lookup::ContainerHolding(UniqID())) {
        _takedBy = c->UniqID();
        _serializeblePosition.reset();
        return;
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

CollectebleObjects::CollectebleObjects(int uniqID, int prefubID, Types type, int count,
                                       const engine::Vector3& pos, const engine::Quaternion& rot)
    : TakebleObject(uniqID, prefubID, pos, rot), _type(type), _count(count) {}

CollectebleObjects::CollectebleObjects(ForDeserialize tag) : TakebleObject(tag) {}

}  // namespace QVTPC
