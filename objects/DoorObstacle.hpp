// A door (or any obstacle) that opens once the player has completed a quest: every
// 3 s, after a random first delay of up to 3 s to spread the checks, it moves its node to
// the open or closed local position. A scene component, not a world record; its two
// positions and the quest index are configuration ("OpenPosition", "ClosePosition",
// "QuestsCondition").
#pragma once

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class DoorObstacle : public engine::Component {
  public:
    static constexpr float CheckInterval = 3.0f;

    engine::Vector3 OpenPosition;
    engine::Vector3 ClosePosition;
    int QuestsCondition = 0;
    bool isOpened = false;

    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Awake() override;
    void OnDestroy() override;

    // One check: waits while the player's record does not exist yet.
    void CheckCondition();
};

}  // namespace QVTPC
