// Marks the node the game's view is seen from. Audio hears from it, music zones test
// it, the sky follows it. The most recently enabled one is current; none while no
// MainCamera is enabled. Content form: { "type": "MainCamera" }.
#pragma once

#include <optional>

#include "engine/render/Color.hpp"
#include "engine/scene/Component.hpp"

namespace engine {

class Node;

class MainCamera : public Component {
  public:
    // The current main camera's node, or nullptr.
    static Node* Current();
    static MainCamera* CurrentComponent();

    // The colour the frame is cleared to; the scene's default while unset.
    std::optional<Color> backgroundColor;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
