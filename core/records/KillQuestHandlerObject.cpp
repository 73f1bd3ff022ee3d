// Kill-quest watchers: periodic check of the targets, completion for the player.
#include "core/records/KillQuestHandlerObject.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Random.hpp"

namespace QVTPC {

// Counts a delay down in Update and, once it runs out, walks the target ids through the record
// lookup. The first living target re-arms the delay and ends the check; a walk that meets none
// leads on to completing the quest. New and loaded watchers both draw their first delay here, and
// a draw that reaches the full 3 s becomes 0, so the result stays below the interval.
float KillQuestHandlerObject::RandomFirstDelay() {
    float v = engine::Random::value() * kCheckInterval;
    return v >= kCheckInterval ? 0.0f : v;
}

KillQuestHandlerObject::KillQuestHandlerObject(int uniqID, std::vector<int> targetIds, int targetQuest)
    : BaseTPCGameObject(uniqID, -1, engine::Vector3::zero(), engine::Quaternion(0, 0, 0, 0)),
      _targetIds(std::move(targetIds)),
      _targetQuest(targetQuest),
      _delayToCheck(RandomFirstDelay()) {}

KillQuestHandlerObject::KillQuestHandlerObject(ForDeserialize tag) : BaseTPCGameObject(tag) {}

void KillQuestHandlerObject::InitAfterDeserialize() {
    _delayToCheck = RandomFirstDelay();
}

void KillQuestHandlerObject::InitBeforeSerialize() {}

void KillQuestHandlerObject::Update(float deltaTime) {
    _delayToCheck -= deltaTime;
    if (_delayToCheck > 0.0f) return;
    for (int id : _targetIds) {
        BaseTPCGameObject* target = lookup::Find(id);
        if (!target) continue;  // gone counts as dead
        auto* life = dynamic_cast<LifeObject*>(target);
        if (!life) break;
        if (!life->IsDead()) {
            _delayToCheck = kCheckInterval;
            return;
        }
    }
    _delayToCheck = kCheckInterval;
    // Without a player record the watcher stays, and the re-armed delay makes it try again 3 s
    // later. Removal comes last, so no member is touched afterwards.
    if (auto* player = lookup::FindAs<HumanoidObject>(GlobalSettings::PlayerUniqID)) {
        player->HumAiKnowelegeBase().CompleteQuest(_targetQuest, true);
        lookup::Remove(UniqID());
    }
}

}  // namespace QVTPC
