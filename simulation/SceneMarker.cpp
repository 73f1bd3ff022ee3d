// Finding the named places of a level.
#include "simulation/SceneMarker.hpp"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {
namespace {

// Visits the markers in tree order until `fn` answers true.
void ForEachMarker(const engine::Scene& scene, const std::function<bool(const engine::Node&)>& fn) {
    // Roots are taken in scene order, and the return leaves both loops at once. Markers without a
    // node or already being destroyed are skipped, so callers can use the node without checking
    // it.
    for (const auto& root : scene.roots())
        for (SceneMarker* m : root->GetComponentsInChildren<SceneMarker>())
            if (m->node() && !m->isDestroying() && fn(*m->node())) return;
}

}  // namespace

void SceneMarker::Configure(const nlohmann::json& config) {
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type") throw std::invalid_argument("unknown field \"" + it.key() + "\" of SceneMarker");
}

std::optional<MarkerPlace> FindSceneMarker(const engine::Scene& scene, std::string_view name) {
    std::optional<MarkerPlace> found;
    ForEachMarker(scene, [&](const engine::Node& n) {
        if (n.name() != name) return false;
        const engine::Vector3 f = n.forward();
        // Passing x before z puts zero at +z: a forward of (1, 0, 0) gives 90, and (-1, 0, 0)
        // gives -90, which becomes 270 below.
        float yaw = std::atan2(f.x, f.z) * 180.0f / 3.14159265358979f;
        if (yaw < 0) yaw += 360.0f;
        // The where command rounds to hundredths, so 359.997 would be printed as 360; folding it
        // to 0 keeps the answer below 360.
        if (yaw >= 359.995f) yaw = 0.0f;
        found = MarkerPlace{n.name(), n.position(), yaw};
        return true;
    });
    return found;
}

std::vector<std::string> SceneMarkerNames(const engine::Scene& scene) {
    std::vector<std::string> names;
    ForEachMarker(scene, [&](const engine::Node& n) {
        // Answering false keeps the walk going. Nodes sharing a name are listed once each, though
        // FindSceneMarker finds only the first.
        names.push_back(n.name());
        return false;
    });
    return names;
}

}  // namespace QVTPC
