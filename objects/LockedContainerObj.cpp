// Rules of chests: the key test and opening, which may use the key up and goes straight
// to looting.
#include "core/records/LockedContainerObj.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

bool LockedContainerObj::CanBeUsed(int userID) {
    if (!ContainerObject::CanBeUsed(userID)) return false;
    if (_keyId < 0 || Contain(_keyId)) return true;
    auto* user = lookup::FindAs<HumanoidObject>(userID);
    if (user && user->Contain(_keyId)) return true;
    if (user) user->OnInteractionFailureEvent(UniqID(), FailureTypes::needKey, 0);
    return false;
}

void LockedContainerObj::StartUse(int userID) {
    ContainerObject::StartUse(userID);
    if (_currentUserID != userID) return;
    auto* user = lookup::FindAs<HumanoidObject>(userID);
    // A key that lies inside the chest is one of its goods, not a key that was used.
    if (_consumeKey && _keyId >= 0 && !Contain(_keyId)) {
        const int key = _keyId;
        if (user) user->RemoveFromInventar(key);
        _keyId = -1;
        if (lookup::Find(key)) lookup::Remove(key);
    }
    GeneratePosibleTradeElements();
    if (user) {
        user->GeneratePosibleTradeElements();
        user->StartActionOnActiveObject(InteractionType::tradeContainer);
    }
}

}  // namespace QVTPC
