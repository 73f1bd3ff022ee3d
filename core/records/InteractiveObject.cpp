// The common protocol of use: who may use an object, the options it offers, starting
// an option and ending the use; and resuming a use after loading.
#include "core/records/InteractiveObject.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

void InteractiveObject::ActionAndDescription::Execute() const {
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
    for (HumanoidObject* h : lookup::AllOf<HumanoidObject>()) {
        if (h->CurrentInterObject() == UniqID()) {
            _currentUserID = h->UniqID();
            StartActionByUser(h->CurrentInterInteractionHum());
            return;
        }
    }
}

bool InteractiveObject::CanBeUsed(int userID) {
    auto* user = lookup::FindAs<HumanoidObject>(userID);
    if (!user || !lookup::WithinUseDistance(*user, *this)) return false;
    if (_currentUserID < 0 || _currentUserID == userID) return true;
    user->OnInteractionFailureEvent(UniqID(), FailureTypes::busy, 0);
    return false;
}

void InteractiveObject::StartUse(int userID) {
    if (!CanBeUsed(userID)) return;
    if (auto* user = lookup::FindAs<HumanoidObject>(userID))
        user->SetAvalibleInteractionOptions(UniqID(), GenerateActionsForUser(userID));
    _currentUserID = userID;
}

std::vector<InteractiveObject::ActionAndDescription> InteractiveObject::GenerateActionsForUser(
    int /*userID*/) {
    return {};
}

void InteractiveObject::StopUse(int userID) {
    if (_currentUserID < 0) return;
    if (auto* user = lookup::FindAs<HumanoidObject>(userID)) user->SetAvalibleInteractionOptions(-1, {});
    _currentUserID = -1;
    _currentInteractionIo = InteractionType::none;
}

void InteractiveObject::StartActionByUser(InteractionType interactionType) {
    _currentInteractionIo = interactionType;
    if (auto* user = lookup::FindAs<HumanoidObject>(_currentUserID))
        user->SetAvalibleInteractionOptions(UniqID(), GenerateActionsForUser(_currentUserID));
}

}  // namespace QVTPC
