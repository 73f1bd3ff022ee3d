// Chests: the key test and opening straight into looting.
#include "core/records/LockedContainerObj.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

LockedContainerObj::LockedContainerObj(int uniqID, int prefubID, const engine::Vector3& pos,
                                       const engine::Quaternion& rot)
    : ContainerObject(uniqID, prefubID, pos, rot) {}

LockedContainerObj::LockedContainerObj(ForDeserialize tag) : ContainerObject(tag) {}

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
    if (_consumeKey && _keyId >= 0) {
        int key = _keyId;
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
