// Lights and the sky of a scene, as components the renderer reads:
//   Light     — a directional light (the sun): colour, intensity, shadow biases. The
//               renderer lights the frame with the first enabled one (Light::Sun()).
//   SkyDome   — a dome drawn behind everything around its node: a sky gradient with
//               drifting clouds, tinted by its material colour, with the sun's disc.
//   LensFlare — the sun's flare, drawn over the frame while enabled and the sun is in view.
// Content forms:
//   { "type": "Light", "color": "#fff4e0", "intensity": 1.1 }
//   { "type": "SkyDome", "radius": 400 }
//   { "type": "LensFlare", "brightness": 1 }
#pragma once

#include "engine/render/Color.hpp"
#include "engine/scene/Component.hpp"

namespace engine {

class Light : public Component {
  public:
    Color color{1.0f, 0.96f, 0.88f, 1};
    float intensity = 1;
    float shadowBias = 0.05f;
    float shadowNormalBias = 0.4f;

    // The first enabled directional light, or nullptr.
    static Light* Sun();

    void OnEnable() override;
    void OnDisable() override;
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;
};

class SkyDome : public Component {
  public:
    Color color = Color::white();  // the dome material's colour
    float textureOffsetX = 0, textureOffsetY = 0;
    float radius = 400;

    static SkyDome* Current();

    void OnEnable() override;
    void OnDisable() override;
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;
};

class LensFlare : public Component {
  public:
    float brightness = 1;

    static LensFlare* Current();

    void OnEnable() override;
    void OnDisable() override;
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;
};

}  // namespace engine
