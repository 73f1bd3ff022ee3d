// A marker of the game scene that, in a new world, sets up a kill quest: once the
// creatures made by the listed markers are all dead, quest `QuestIndexForComplite`
// completes for the player. Configuration: {"type": "QuestKillEventHandlerCreator",
// "Targets": ["Story/Bandit", ...] (scene paths of ObjectCreator markers),
// "QuestIndexForComplite": N}. It runs in the second initialisation pass, when the
// markers have made their records.
#pragma once

#include <string>
#include <vector>

#include "core/records/IInitPoint.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class ObjectCreator;

class QuestKillEventHandlerCreator : public engine::Component, public IInitPoint {
  public:
    std::vector<std::string> Targets;
    int QuestIndexForComplite = -1;
    // The identity of the watcher made by the last new world, -1 for none.
    int CreatedId() const { return _created; }

    void Configure(const nlohmann::json& config) override;
    void Init() override {}
    void InitSecond() override;

  private:
    int _created = -1;
};

}  // namespace QVTPC
