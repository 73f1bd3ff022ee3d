// One job of a non-player humanoid (sleep in a bed, walk somewhere, kill a target, ...),
// kept in its knowledge base and saved with it. A job targets either a record by
// identity or a point with an optional facing.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records/ObjSerializeblePosition.hpp"

namespace QVTPC {

enum class AIJobTypes : std::int32_t {
    none = 0,
    attackTarget = 1,
    sleep = 2,
    goToHunting = 3,
    kill = 4,
    takeItem = 5,
    lootContainer = 6,
    eat = 7,
    moveTo = 8,
    autoActivateDialog = 9,
};

struct RecordAccess;

class AIJobData {
  public:
    AIJobData() = default;
    explicit AIJobData(AIJobTypes type) : _jobType(type) {}
    AIJobData(AIJobTypes type, int targetID) : _jobType(type), _targetID(targetID) {}
    AIJobData(AIJobTypes type, const engine::Vector3& point)
        : _jobType(type), _position(ObjSerializeblePosition()) {
        _position->SetPos(point);
    }
    AIJobData(AIJobTypes type, const engine::Vector3& point, const engine::Quaternion& rot)
        : _jobType(type), _useTargetRot(true), _position(ObjSerializeblePosition(point, rot)) {}

    AIJobTypes JobType() const { return _jobType; }
    int TargetId() const { return _targetID; }
    bool UseTargetRot() const { return _useTargetRot; }
    bool ErrorFlag() const { return errorFlag; }
    const ObjSerializeblePosition* Position() const { return _position ? &*_position : nullptr; }

    // The stored point for a point job; otherwise the target record's position, or
    // `myPos` with the error flag set when the target no longer exists.
    engine::Vector3 GetTargetPos(const engine::Vector3& myPos);
    // The stored facing applied to the world forward axis.
    engine::Vector3 GetTargetForward() const;

  private:
    friend struct RecordAccess;

    AIJobTypes _jobType = AIJobTypes::none;
    int _targetID = -1;
    bool _useTargetRot = false;
    std::optional<ObjSerializeblePosition> _position;
    bool errorFlag = false;
};

}  // namespace QVTPC
