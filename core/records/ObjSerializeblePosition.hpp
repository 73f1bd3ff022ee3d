// The stored form of a pose in a save slot: position in metres and rotation as Euler
// angles in degrees, in the engine's convention (the angles `Quaternion::eulerAngles()`
// reports and from which `Quaternion::Euler` builds the rotation again).
#pragma once

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class ObjSerializeblePosition {
  public:
    float _posX = 0, _posY = 0, _posZ = 0;
    float _rotX = 0, _rotY = 0, _rotZ = 0;

    ObjSerializeblePosition() = default;
    ObjSerializeblePosition(const engine::Vector3& pos, const engine::Quaternion& rot) {
        SetPos(pos);
        SetRot(rot);
    }

    engine::Vector3 GetPos() const { return {_posX, _posY, _posZ}; }
    engine::Quaternion GetRot() const;
    void SetPos(const engine::Vector3& pos);
    void SetRot(const engine::Quaternion& rot);

    // Stores into an existing record; does nothing when there is none.
    static void SerializePos(ObjSerializeblePosition* record, const engine::Vector3& pos,
                             const engine::Quaternion& rot);
    static ObjSerializeblePosition SerializePos(const engine::Vector3& pos, const engine::Quaternion& rot);
    // No record gives position zero and the all-zero quaternion.
    static void DeserializePos(const ObjSerializeblePosition* record, engine::Vector3& pos,
                               engine::Quaternion& rot);

    bool operator==(const ObjSerializeblePosition&) const = default;
};

}  // namespace QVTPC
