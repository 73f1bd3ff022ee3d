// A marker of the game scene that makes one world record of a new game: the
// template `id` at the marker's pose. A marker nested under another marker
// whose record is a character or a chest puts its item into that record's
// inventory; a locked chest's marker may name the marker of its key.
#pragma once

#include <string>

#include "core/records/IInitPoint.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class ObjectCreator : public engine::Component, public IInitPoint {
  public:
    int id = -1;
    // The marker whose record is this locked chest's key; set directly or
    // named by its scene path in the configuration ("linkToOtherObject").
    ObjectCreator* linkToOtherObject = nullptr;
    std::string linkToOtherObjectPath;
    bool consumeKey = true;

    int GeneratedObjectId() const { return _generatedObjectID; }
    // Lets the next Init make a new record (a spawn point that makes one per spawn).
    void ForgetGenerated() { _generatedObjectID = -1; }

    void Configure(const nlohmann::json& config) override;
    void Init() override;
    void InitSecond() override;

  private:
    ObjectCreator* Link() const;

    int _generatedObjectID = -1;
};

}  // namespace QVTPC
