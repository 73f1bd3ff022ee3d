// A marker of the game scene that makes one world record of a new game: the
// template `id` at the marker's pose. A marker nested under another marker
// whose record is a character or a chest puts its item into that record's
// inventory; a locked chest's marker may name the marker of its key.
#pragma once

#include <string>
#include <string_view>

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

    // The marker at a path from `from`'s tree root ("World/InnBed") or a name below it,
    // then anywhere in the scene; null when there is none. The new world is built while
    // the scene still activates its nodes, so the tree is searched before the scene.
    static ObjectCreator* FindByPath(const engine::Node& from, std::string_view path);

    void Configure(const nlohmann::json& config) override;
    void Init() override;
    void InitSecond() override;

  private:
    ObjectCreator* Link() const;

    int _generatedObjectID = -1;
};

}  // namespace QVTPC
