// The arena record and its world-wide handle.
#include "core/records/ArenaObject.hpp"

namespace QVTPC {

// Points `_i` at the arena created or loaded last; the destructor clears it only if it still
// refers to the dying record, so a replacement arena stays reachable.
ArenaObject* ArenaObject::_i = nullptr;

ArenaObject::ArenaObject(int uniqID)
    : BaseTPCGameObject(uniqID, -1, engine::Vector3::zero(), engine::Quaternion(0, 0, 0, 0)) {
    _serializeblePosition.reset();
    _i = this;
}

ArenaObject::ArenaObject(ForDeserialize tag) : BaseTPCGameObject(tag) {}

ArenaObject::~ArenaObject() {
    if (_i == this) _i = nullptr;
}

void ArenaObject::InitAfterDeserialize() {
    BaseTPCGameObject::InitAfterDeserialize();
    _i = this;
}

}  // namespace QVTPC
