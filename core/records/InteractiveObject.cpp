// The common protocol of use: who may use an object, the options it offers, starting
// an option and ending the use; and resuming a use after loading.
#include "core/records/InteractiveObject.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

void InteractiveObject::ActionAndDescription::Execute() const {
    // Through the user when it is using the target, so that its own side (the
    // interaction that is saved and that sets the sleep time factor) follows too.
    if (auto* user = lookup::FindAs<HumanoidObject>(_userID);
        user && user->CurrentInterObject() == _targetID) {
        user->StartActionOnActiveObject(_type);
        return;
    }
    if (auto* target = lookup::FindAs<InteractiveObject>(_targetID)) target->StartActionByUser(_type);
}

InteractiveObject::InteractiveObject(int uniqID, int prefubID, const engine::Vector3& pos,
                                     const engine::Quaternion& rot)
    : BaseTPCGameObject(uniqID, prefubID, pos, rot) {}

InteractiveObject::InteractiveObject(ForDeserialize tag) : BaseTPCGameObject(tag) {}

void InteractiveObject::InitAfterDeserialize() {
    BaseTPCGameObject::InitAfterDeserialize();
    _currentUserID = -1;
    _currentInteractionIo = InteractionType::none;
    RestoreUserFromHumanoids();
}

void InteractiveObject::RestoreUserFromHumanoids() {
    if (HumanoidObject* h = lookup::HumanoidUsing(UniqID())) {
        _currentUserID = h->UniqID();
        StartActionByUser(h->CurrentInterInteractionHum());
    }
}

}  // namespace QVTPC
