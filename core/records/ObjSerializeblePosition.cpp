// Stored pose conversions in the engine's Euler convention.
#include "core/records/ObjSerializeblePosition.hpp"

namespace QVTPC {

// Moves a pose between a live position and quaternion and six stored floats. Storing runs through
// SetPos and SetRot, reading through GetPos and GetRot, and the static helpers wrap these pairs
// for callers that may have no record. The rotation passes through Euler angles both ways, so
// SetRot and GetRot must keep to the same convention.
engine::Quaternion ObjSerializeblePosition::GetRot() const {
    return engine::Quaternion::Euler(_rotX, _rotY, _rotZ);
}

void ObjSerializeblePosition::SetPos(const engine::Vector3& pos) {
    _posX = pos.x;
    _posY = pos.y;
    _posZ = pos.z;
}

void ObjSerializeblePosition::SetRot(const engine::Quaternion& rot) {
    // The all-zero quaternion of a record without a pose has no angles; store none.
    if (rot.x == 0 && rot.y == 0 && rot.z == 0 && rot.w == 0) {
        // GetRot turns these into the rotation of three zero angles, so the all-zero quaternion
        // does not come back from a stored record.
        _rotX = _rotY = _rotZ = 0;
        return;
    }
    engine::Vector3 e = rot.eulerAngles();
    _rotX = e.x;
    _rotY = e.y;
    _rotZ = e.z;
}

void ObjSerializeblePosition::SerializePos(ObjSerializeblePosition* record, const engine::Vector3& pos,
                                           const engine::Quaternion& rot) {
    if (!record) return;
    record->SetPos(pos);
    record->SetRot(rot);
}

ObjSerializeblePosition ObjSerializeblePosition::SerializePos(const engine::Vector3& pos,
                                                              const engine::Quaternion& rot) {
    return ObjSerializeblePosition(pos, rot);
}

void ObjSerializeblePosition::DeserializePos(const ObjSerializeblePosition* record, engine::Vector3& pos,
                                             engine::Quaternion& rot) {
    if (!record) {
        pos = engine::Vector3::zero();
        rot = engine::Quaternion(0, 0, 0, 0);
        return;
    }
    pos = record->GetPos();
    rot = record->GetRot();
}

}  // namespace QVTPC
