// A chest, possibly locked: it opens for a user who carries its key item (or when the
// key lies inside it) and may use the key up on opening. The class has no namespace in
// save files; in code it lives with the other records.
#pragma once

#include "core/records/ContainerObject.hpp"

namespace QVTPC {

class LockedContainerObj : public ContainerObject {
  public:
    LockedContainerObj(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit LockedContainerObj(ForDeserialize);

    bool CanBeUsed(int userID) override;
    void StartUse(int userID) override;

    int KeyId() const { return _keyId; }
    void SetKeyId(int id) { _keyId = id; }
    bool ConsumeKey() const { return _consumeKey; }
    void SetConsumeKey(bool consume) { _consumeKey = consume; }

  private:
    friend struct RecordAccess;

    int _keyId = -1;
    bool _consumeKey = false;
};

}  // namespace QVTPC
