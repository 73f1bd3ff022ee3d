// Chests: the key test and opening straight into looting.
#include "core/records/LockedContainerObj.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

LockedContainerObj::LockedContainerObj(int uniqID, int prefubID, const engine::Vector3& pos,
                                       const engine::Quaternion& rot)
    : ContainerObject(uniqID, prefubID, pos, rot) {}

LockedContainerObj::LockedContainerObj(ForDeserialize tag) : ContainerObject(tag) {}

}  // namespace QVTPC
