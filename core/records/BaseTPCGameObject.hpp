// Root of every world record: the player, people, animals, items, containers, beds,
// house volumes, the arena, kill-quest watchers and the world clock. A record holds
// only data and rules and never depends on a scene object; links to other records are
// identities. The registry owns every record; the save slot is the list of them.
//
// Save/load protocol: before the list is written every record's `InitBeforeSerialize`
// copies transient state into the persisted fields; after a list is read the registry
// registers every record first and then calls `InitAfterDeserialize` on each, which
// rebuilds the transient state (and may look up any other record).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/database/GameDataBase.hpp"
#include "core/records/ObjSerializeblePosition.hpp"
#include "core/records/RecordEnums.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace QVTPC {

// Tag of the constructors the save reader uses: they make a blank record whose
// persisted fields the reader then fills, without template look-ups or side effects
// (no quests activated, no random draws, no world-clock change).
struct ForDeserialize {
    explicit ForDeserialize() = default;
};

// The save code reads and writes the persisted fields through this friend.
struct RecordAccess;

class BaseTPCGameObject {
  public:
    BaseTPCGameObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit BaseTPCGameObject(ForDeserialize);
    virtual ~BaseTPCGameObject() = default;
    BaseTPCGameObject(const BaseTPCGameObject&) = delete;
    BaseTPCGameObject& operator=(const BaseTPCGameObject&) = delete;

    // ---- virtual operations, in slot order -------------------------------------
    // The record is being removed from the registry.
    virtual void OnDestroy() {}
    virtual void InitAfterDeserialize();
    virtual void InitBeforeSerialize();
    // Advances the record's own rules by `deltaTime` seconds.
    virtual void Update(float /*deltaTime*/) {}

    // ---- operations of every record --------------------------------------------
    int UniqID() const { return _uniqID; }
    int PrefubId() const { return _prefubID; }
    const engine::Vector3& Position() const { return position; }
    void SetPosition(const engine::Vector3& pos) { position = pos; }
    const engine::Quaternion& Rotation() const { return rotation; }
    void SetRotation(const engine::Quaternion& rot) { rotation = rot; }
    const GameDataBase::DataForRPGObject* Config() const { return config; }

    // The stored pose, or nullptr when this record's pose is not stored.
    const ObjSerializeblePosition* SerializeblePosition() const {
        return _serializeblePosition ? &*_serializeblePosition : nullptr;
    }

    int GetPrice() const;
    // The template's scene template; nullptr when the template identity is negative.
    const nlohmann::json* GetPrefub() const;
    // The scene object of the template's base template; nullptr when there is none.
    const nlohmann::json* GetBasePrefub() const;
    // A new scene object for this record in `scene`: the base template's object (or an
    // empty "NewObject") with the template's looks as a child placed on its "model"
    // marker.
    engine::Node* Instantiate(engine::Scene& scene) const;
    std::string GetIcon() const;
    std::string GetName() const;
    std::string GetDescription() const;

  protected:
    friend struct RecordAccess;

    int _prefubID = -1;
    std::optional<ObjSerializeblePosition> _serializeblePosition;

    engine::Vector3 position;
    engine::Quaternion rotation;
    const GameDataBase::DataForRPGObject* config = nullptr;

  private:
    int _uniqID = -1;
};

}  // namespace QVTPC
