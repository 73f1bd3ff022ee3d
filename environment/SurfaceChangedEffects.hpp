// Dust where a character lands and a splash where one falls into water.
//   SurfaceChangedEffectsController (one in the scene) spawns its landing template on
//   GlobalTPCEvents::OnLanding and its splash template on OnWaterSplash at the point,
//   turned by a random angle about world up, and destroys it 5 s later; a template that
//   is not named, or cannot be made, spawns nothing.
//   { "type": "SurfaceChangedEffectsController", "_landingPrefub": "prefabs/effects/LandingDust",
//     "_waterSplashPrefub": "prefabs/effects/WaterSplash" }
// Light probes: LightProbeGenerator (baseLogic::light) is a tool of the level's building;
// Regenerate clears the probe group it made (Clear) and generates nothing (Generate).
//   { "type": "LightProbeGenerator", "groups": [ { "area": 0, "offset": [0, 1.5, 0] } ] }
#pragma once

#include <random>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class SurfaceChangedEffectsController : public engine::Component {
  public:
    static constexpr float Lifetime = 5.0f;
    std::string _landingPrefub;
    std::string _waterSplashPrefub;

    void OnEnable() override;
    void OnDisable() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;

    // Makes `templateName` at `point` (nullptr when nothing was made).
    engine::Node* SpawnEffect(const std::string& templateName, const engine::Vector3& point);

  private:
    Event<engine::Vector3>::Token landing_ = 0, splash_ = 0;
    std::mt19937 rng_{0x5u};
};

void RegisterSurfaceEffectComponents();

}  // namespace QVTPC

namespace baseLogic::light {

// A light-probe group of the scene: where probes sit for an area of the navigation mesh.
class LightProbeGroup : public engine::Component {
  public:
    std::vector<engine::Vector3> probePositions;
};

class LightProbeGenerator : public engine::Component {
  public:
    struct AreaAndOffset {
        int area = 0;
        engine::Vector3 offset{0, 1.5f, 0};
    };
    std::vector<AreaAndOffset> groups{AreaAndOffset{}};

    void Regenerate();
    // Removes the node's light-probe group, if it has one: emptied at once, freed at the end
    // of the frame.
    void Clear();
    void Generate() {}

    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
};

}  // namespace baseLogic::light
