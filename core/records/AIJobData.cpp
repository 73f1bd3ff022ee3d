// Job targets: a stored point or the current position of the target record.
#include "core/records/AIJobData.hpp"

#include "core/records/RecordLookup.hpp"

namespace QVTPC {

engine::Vector3 AIJobData::GetTargetPos(const engine::Vector3& myPos) {
    if (_targetID < 0) return _position ? _position->GetPos() : myPos;
    if (auto* target = lookup::Find(_targetID)) return target->Position();
    errorFlag = true;
    return myPos;
}

engine::Vector3 AIJobData::GetTargetForward() const {
    return (_position ? _position->GetRot() : engine::Quaternion::identity()) * engine::Vector3::forward();
}

}  // namespace QVTPC
