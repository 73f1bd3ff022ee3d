// Box point tests, the named-area table and the no-save boxes.
#include "simulation/WorldTrigger.hpp"

#include <cmath>

#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "simulation/ContentFields.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

// The test runs in the node's own space, so one comparison covers position, rotation and scale. An
// unturned box at x = 10 scaled by 4 covers x between 8 and 12: x = 11 becomes 0.25 and is inside,
// while x = 12 becomes 0.5 and is outside.
bool InsideUnitBox(const engine::Node& n, const engine::Vector3& point) {
    engine::Vector3 l = n.InverseTransformPoint(point);
    return std::fabs(l.x) < 0.5f && std::fabs(l.y) < 0.5f && std::fabs(l.z) < 0.5f;
}

// Depth-first, stopping at the first box that holds the point. A child is tested even when its
// parent's box misses, so descendants may lie outside the parent and need no WorldTrigger of their
// own.
bool InsideTree(const engine::Node& n, const engine::Vector3& point) {
    if (InsideUnitBox(n, point)) return true;
    for (const auto& c : n.children())
        if (InsideTree(*c, point)) return true;
    return false;
}

// Read in both directions, by AreaTypeName and ParseAreaType. A new enumerator needs a row here,
// or Configure rejects it by number as well as by name.
constexpr std::pair<AreasTypes, std::string_view> kAreaNames[] = {
    {AreasTypes::everywhere, "everywhere"},     {AreasTypes::dirizTerritory, "dirizTerritory"},
    {AreasTypes::townMainGate, "townMainGate"}, {AreasTypes::townLowLevel, "townLowLevel"},
    {AreasTypes::townElitGate, "townElitGate"}, {AreasTypes::townElitArea, "townElitArea"},
    {AreasTypes::cityArea, "cityArea"},         {AreasTypes::farmArea, "farmArea"},
    {AreasTypes::monastirArea, "monastirArea"}, {AreasTypes::hellArea, "hellArea"},
    {AreasTypes::towerArea, "towerArea"},       {AreasTypes::rockArea, "rockArea"},
    {AreasTypes::banditCamp, "banditCamp"},
};

}  // namespace

std::string_view AreaTypeName(AreasTypes type) {
    for (auto& [t, n] : kAreaNames)
        if (t == type) return n;
    return "";
}

std::optional<AreasTypes> ParseAreaType(std::string_view name) {
    for (auto& [t, n] : kAreaNames)
        if (n == name) return t;
    return std::nullopt;
}

bool WorldTrigger::IsPointInArea(const engine::Vector3& point) const {
    return node() && InsideTree(*node(), point);
}

// ---- WorldAreasData ---------------------------------------------------------------

void WorldAreasData::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "WorldAreasData", {"datas"});
    _datas.clear();
    if (!config.contains("datas")) return;
    const auto& arr = config["datas"];
    if (!arr.is_array()) throw std::invalid_argument("field \"datas\" must be an array");
    for (std::size_t i = 0; i < arr.size(); ++i) {
        std::string where = "datas[" + std::to_string(i) + "]";
        CheckKnownFields(arr[i], where, {"zone", "type"});
        AreaData d;
        // A missing "type" becomes a JSON null, which neither branch below accepts, so it is
        // reported as an unknown area type.
        const auto& t = arr[i].contains("type") ? arr[i]["type"] : nlohmann::json();
        std::optional<AreasTypes> parsed;
        // A number is turned into its name and parsed back, which restricts it to the table: 20
        // gives townMainGate, while 22 has no row and is rejected.
        if (t.is_string())
            parsed = ParseAreaType(t.get<std::string>());
        else if (t.is_number_integer())
            parsed = ParseAreaType(AreaTypeName(static_cast<AreasTypes>(t.get<int>())));
        if (!parsed) throw std::invalid_argument(where + ": unknown area type " + t.dump());
        d.Type = *parsed;
        d.ZoneName = StringField(arr[i], "zone");
        _datas.push_back(std::move(d));
    }
}

// Zones are looked up here because Configure only stores their names. The map is static, so this
// replaces whatever areas were registered before.
void WorldAreasData::Awake() {
    _areaTriggers.clear();
    for (auto& d : _datas) {
        if (!d.Zone && !d.ZoneName.empty()) {
            // A node below this one takes precedence over a scene-wide match.
            engine::Node* zoneNode = node()->FindChild(d.ZoneName);
            if (!zoneNode && scene()) zoneNode = scene()->Find(d.ZoneName);
            if (zoneNode) d.Zone = zoneNode->GetComponent<WorldTrigger>();
        }
        if (!d.Zone || _areaTriggers.contains(d.Type)) continue;
        _areaTriggers.emplace(d.Type, engine::Handle<WorldTrigger>(d.Zone));
    }
}

void WorldAreasData::OnDestroy() {
    // Forget only the triggers this component put there.
    for (auto it = _areaTriggers.begin(); it != _areaTriggers.end();) {
        bool mine = false;
        for (auto& d : _datas) mine = mine || (d.Zone && it->second.get() == d.Zone);
        // Entries whose trigger is already gone are dropped as well. Taking the iterator from
        // erase keeps the loop valid after a removal.
        it = mine || !it->second ? _areaTriggers.erase(it) : std::next(it);
    }
}

// No type is special here: even everywhere answers false until a zone is registered for it.
bool WorldAreasData::IsPointInArea(AreasTypes areaType, const engine::Vector3& point) {
    auto it = _areaTriggers.find(areaType);
    if (it == _areaTriggers.end()) return false;
    WorldTrigger* t = it->second.get();
    return t && t->IsPointInArea(point);
}

// ---- NoSaveAreas ------------------------------------------------------------------

void NoSaveAreas::OnEnable() {
    // The list is static, so enabling a component replaces the boxes gathered by an earlier one.
    triggers.clear();
    for (auto* t : node()->GetComponentsInChildren<WorldTrigger>(true)) triggers.emplace_back(t);
}

void NoSaveAreas::OnDisable() {
    triggers.clear();
}

bool NoSaveAreas::IsPointBlocked(const engine::Vector3& point) {
    for (const auto& h : triggers)
        if (WorldTrigger* t = h.get(); t && t->IsPointInArea(point)) return true;
    return false;
}

bool NoSaveAreas::IsSaveBlocked() {
    engine::Node* player = ObjectsHandlers::Get(0);
    if (!player) return true;
    return IsPointBlocked(player->position());
}

}  // namespace QVTPC
