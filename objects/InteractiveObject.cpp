// The common protocol of use: who may use an object (distance and busy test), the
// options it offers, starting an option and ending the use.
#include "core/records/InteractiveObject.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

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
    auto* user = lookup::FindAs<HumanoidObject>(userID);
    if (userID != _currentUserID) {
        // Somebody who is not the user lets go: only its own side is cleared, the real
        // user keeps the object.
        if (user && user->CurrentInterObject() == UniqID()) user->SetAvalibleInteractionOptions(-1, {});
        return;
    }
    if (user) user->SetAvalibleInteractionOptions(-1, {});
    _currentUserID = -1;
    _currentInteractionIo = InteractionType::none;
}

void InteractiveObject::StartActionByUser(InteractionType interactionType) {
    _currentInteractionIo = interactionType;
    if (auto* user = lookup::FindAs<HumanoidObject>(_currentUserID))
        user->SetAvalibleInteractionOptions(UniqID(), GenerateActionsForUser(_currentUserID));
}

}  // namespace QVTPC
