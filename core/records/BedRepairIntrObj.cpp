// Beds: lying down, the sleep options by hour, energy while sleeping, getting up.
#include "core/records/BedRepairIntrObj.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/WorldClockLink.hpp"

namespace QVTPC {

// Sets up beds and tells sleep interactions from the rest. Both constructors set `_type` to bed,
// and the after-load step sets it again once the base class has finished, so a loaded bed has the
// right type whatever the earlier steps left there.
BedRepairIntrObj::BedRepairIntrObj(int uniqID, int prefubID, const engine::Vector3& pos,
                                   const engine::Quaternion& rot)
    : InteractiveObject(uniqID, prefubID, pos, rot) {
    _type = InterObjectTypes::bed;
}

BedRepairIntrObj::BedRepairIntrObj(ForDeserialize tag) : InteractiveObject(tag) {
    _type = InterObjectTypes::bed;
}

bool BedRepairIntrObj::IsSleepInteraction(InteractionType t) {
    return t == InteractionType::sleepToNight || t == InteractionType::sleepToDay ||
           t == InteractionType::sleepToRepair;
}

void BedRepairIntrObj::InitAfterDeserialize() {
    InteractiveObject::InitAfterDeserialize();
    _type = InterObjectTypes::bed;
}

}  // namespace QVTPC
