// House volumes: box nodes collected from the template's node tree, point tests.
#include "core/records/HouseObject.hpp"

#include <cmath>

#include "core/records/ContainerObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

namespace {

// Tries the keys in order and takes the first usable value. An array counts only with exactly
// three numbers, so a "position" of [1, 2] falls through to "localPosition". An object may leave
// out axes, which then come from def.
engine::Vector3 ReadVec(const nlohmann::json& node, std::initializer_list<const char*> keys,
                        engine::Vector3 def) {
    for (const char* k : keys) {
        auto it = node.find(k);
        if (it == node.end()) continue;
        if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() &&
            (*it)[2].is_number())
            return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
        if (it->is_object()) return {it->value("x", def.x), it->value("y", def.y), it->value("z", def.z)};
    }
    return def;
}

// Walks depth first, handing each node's world transform down as its children's parent transform.
// The root is depth 0, and a node deeper than 64 is dropped with its whole subtree.
void Collect(const nlohmann::json& node, const engine::Vector3& parentPos,
             const engine::Quaternion& parentRot, const engine::Vector3& parentScale,
             std::vector<HouseObject::Volume>& out, int depth) {
    if (!node.is_object() || depth > 64) return;
    engine::Vector3 lp = ReadVec(node, {"position", "localPosition"}, engine::Vector3::zero());
    engine::Vector3 le =
        ReadVec(node, {"rotation", "eulerAngles", "localEulerAngles"}, engine::Vector3::zero());
    engine::Vector3 ls = ReadVec(node, {"scale", "localScale"}, engine::Vector3::one());
    HouseObject::Volume v;
    v.name = node.value("name", std::string());
    // The offset is scaled, then turned, then added: under an unrotated parent at (10, 0, 0) with
    // scale 2, a child at (1, 0, 0) lands at (12, 0, 0).
    v.position = parentPos + parentRot * engine::Vector3::Scale(parentScale, lp);
    v.rotation = parentRot * engine::Quaternion::Euler(le);
    v.scale = engine::Vector3::Scale(parentScale, ls);
    out.push_back(v);
    auto it = node.find("children");
    if (it != node.end() && it->is_array())
        for (const auto& child : *it) Collect(child, v.position, v.rotation, v.scale, out, depth + 1);
}

}  // namespace

HouseObject::HouseObject(int uniqID, int prefubID)
    : BaseTPCGameObject(uniqID, prefubID, engine::Vector3::zero(), engine::Quaternion(0, 0, 0, 0)) {
    // The zero pose given to the base is only a placeholder; a house keeps none.
    _serializeblePosition.reset();
    if (const nlohmann::json* tree = GetPrefub()) _houseVolumes = CollectVolumes(*tree);
}

HouseObject::HouseObject(ForDeserialize tag) : BaseTPCGameObject(tag) {}

void HouseObject::InitAfterDeserialize() {
    BaseTPCGameObject::InitAfterDeserialize();
    _serializeblePosition.reset();
    // Cleared first so that a missing template leaves no boxes.
    _houseVolumes.clear();
    if (const nlohmann::json* tree = GetPrefub()) _houseVolumes = CollectVolumes(*tree);
}

std::vector<HouseObject::Volume> HouseObject::CollectVolumes(const nlohmann::json& tree) {
    std::vector<Volume> out;
    // Starting from the identity lets the root's own transform count.
    Collect(tree, engine::Vector3::zero(), engine::Quaternion::identity(), engine::Vector3::one(), out, 0);
    return out;
}

}  // namespace QVTPC
