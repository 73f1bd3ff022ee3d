// Quest-gated door: periodic check of the player's completed quests.
#include "objects/DoorObstacle.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

// Moves a door between two local positions by whether the player has completed one quest.
// Configuration supplies the positions and the quest number, waking starts a repeating check on
// the scene's scheduler, and destruction cancels it. Each check works the state out anew, so an
// open door closes again if the quest no longer counts as completed.
void DoorObstacle::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    if (!config.is_object()) engine::json::Fail(place, "an object is required");
    for (auto it = config.begin(); it != config.end(); ++it) {
        const auto& k = it.key();
        if (k != "type" && k != "OpenPosition" && k != "ClosePosition" && k != "QuestsCondition")
            engine::json::Fail(place / k, "unknown field of DoorObstacle");
    }
    OpenPosition = engine::json::Optional<engine::Vector3>(config, "OpenPosition", OpenPosition, place);
    ClosePosition = engine::json::Optional<engine::Vector3>(config, "ClosePosition", ClosePosition, place);
    QuestsCondition = engine::json::Optional<int>(config, "QuestsCondition", QuestsCondition, place);
    if (QuestsCondition < 0) engine::json::Fail(place / "QuestsCondition", "must not be negative");
}

void DoorObstacle::Awake() {
    // The random first delay, at most one interval, keeps doors woken together from all checking
    // at the same moment.
    if (engine::Scene* s = scene())
        s->scheduler().InvokeRepeating(this, engine::Random::Range(0.0f, CheckInterval), CheckInterval,
                                       [this] { CheckCondition(); });
}

void DoorObstacle::OnDestroy() {
    // The scheduled callback holds a raw pointer to this door, so it must not outlive it.
    if (engine::Scene* s = scene()) s->scheduler().CancelInvoke(this);
}

void DoorObstacle::CheckCondition() {
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(GlobalSettings::PlayerUniqID);
    // Without a player record the door keeps its last position and state.
    if (!player) return;
    isOpened = player->HumAiKnowelegeBase().IsQuestCompleted(QuestsCondition);
    node()->SetLocalPosition(isOpened ? OpenPosition : ClosePosition);
}

}  // namespace QVTPC
