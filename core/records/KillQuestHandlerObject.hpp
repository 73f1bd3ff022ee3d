// A watcher that completes a quest for the player once all its target creatures are
// dead, then removes itself. Checks run every 3 s, the first after a random delay so
// that watchers do not all check in the same update.
#pragma once

#include <vector>

#include "core/records/BaseTPCGameObject.hpp"

namespace QVTPC {

class KillQuestHandlerObject : public BaseTPCGameObject {
  public:
    static constexpr float kCheckInterval = 3.0f;

    KillQuestHandlerObject(int uniqID, std::vector<int> targetIds, int targetQuest);
    explicit KillQuestHandlerObject(ForDeserialize);

    void InitAfterDeserialize() override;
    void InitBeforeSerialize() override;
    void Update(float deltaTime) override;

    const std::vector<int>& TargetIds() const { return _targetIds; }
    // A target that left the world counts as dead: it is no longer watched.
    void ForgetTarget(int id) { std::erase(_targetIds, id); }
    int TargetQuest() const { return _targetQuest; }
    float DelayToCheck() const { return _delayToCheck; }

  private:
    friend struct RecordAccess;

    static float RandomFirstDelay();

    std::vector<int> _targetIds;
    int _targetQuest = -1;
    float _delayToCheck = 0.0f;
};

}  // namespace QVTPC
