// Box volumes for point tests: a WorldTrigger is a node whose descendants (itself
// included) are each a unit box (-0.5..0.5 on every local axis) placed, turned and
// scaled by its transform. Named areas (WorldAreasData) and no-save areas (NoSaveAreas)
// are made of them; nothing here uses physics.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace QVTPC {

class WorldTrigger : public engine::Component {
  public:
    // True when the point lies strictly inside the unit box of this node or of any of
    // its descendants (a point on a face is outside).
    bool IsPointInArea(const engine::Vector3& point) const;
};

enum class AreasTypes : int {
    everywhere = 0,
    dirizTerritory = 10,
    townMainGate = 20,
    townLowLevel = 21,
    townElitGate = 25,
    townElitArea = 26,
    // The world's other places, for dialogs that ask where the player stands.
    cityArea = 30,
    farmArea = 31,
    monastirArea = 32,
    hellArea = 33,
    towerArea = 34,
    rockArea = 35,
    banditCamp = 36,
};

// Named areas of the level. Configuration: {"datas": [{"type": "townMainGate" | 20,
// "zone": "NodeName"}]}, where the zone names a WorldTrigger node below this one (or a
// scene path). The first entry of a type wins; entries whose zone is missing are
// skipped.
class WorldAreasData : public engine::Component {
  public:
    struct AreaData {
        AreasTypes Type = AreasTypes::everywhere;
        std::string ZoneName;
        WorldTrigger* Zone = nullptr;
    };

    static bool IsPointInArea(AreasTypes areaType, const engine::Vector3& point);
    static void Reset() { _areaTriggers.clear(); }

    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void OnDestroy() override;

    std::vector<AreaData> _datas;

  private:
    static inline std::map<AreasTypes, engine::Handle<WorldTrigger>> _areaTriggers;
};

// Areas in which the game must not be saved: every WorldTrigger below this node while
// the component is enabled.
class NoSaveAreas : public engine::Component {
  public:
    // True while there is no player scene object (the world is loading), or when the
    // player's scene object stands inside a no-save box.
    static bool IsSaveBlocked();
    // The point test alone.
    static bool IsPointBlocked(const engine::Vector3& point);
    static void Reset() { triggers.clear(); }

    void OnEnable() override;
    void OnDisable() override;

    static inline std::vector<engine::Handle<WorldTrigger>> triggers;
};

std::string_view AreaTypeName(AreasTypes type);
std::optional<AreasTypes> ParseAreaType(std::string_view name);

}  // namespace QVTPC
