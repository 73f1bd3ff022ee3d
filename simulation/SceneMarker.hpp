// Named places of a level (where the ground is flat, the pond deep, a ledge in reach):
// a node with a SceneMarker is a marker named after its node, standing at the node's
// position and facing its forward. Tests, scripts and the console find them by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace engine {
class Scene;
}

namespace QVTPC {

class SceneMarker : public engine::Component {
  public:
    // No settings; any field but "type" is a content error.
    void Configure(const nlohmann::json& config) override;
};

struct MarkerPlace {
    std::string name;
    engine::Vector3 position;
    float yaw = 0.0f;  // degrees clockwise from +z seen from above, 0..360
};

// The marker of that name in the scene (the first in tree order), if any.
std::optional<MarkerPlace> FindSceneMarker(const engine::Scene& scene, std::string_view name);
// Every marker's name in tree order.
std::vector<std::string> SceneMarkerNames(const engine::Scene& scene);

}  // namespace QVTPC
