// The sun, the fog, the sky and the small ambient motions that follow the world clock:
//   LightingByGlobalTime (on the sun's pivot; the sun is the first Light below it) turns
//     the pivot to the clock's hour over 2 s (15 degrees an hour about the world's right
//     axis, -180 at midnight, 0 at noon) and sets, from the daylight factor
//     m = clamp01(2 * up.y + 0.7), the sun's intensity (m x its full-day intensity), the
//     fog colour (full-day colour red x sqrt(m), green x m, blue x m^2) and the main
//     camera's background to it, and raises OnSunMultiplierChanged(m). It checks the
//     clock every 2 s of game time and does nothing while the clock stands.
//     The ambient light follows the daylight too, down to a moonlit quarter at night.
//   SkyController (on the sky dome) tints the dome white x m and drifts its clouds, and
//     keeps the dome 25 units above the main camera.
//   WindZoneRot looks along the water's flow ("_WaterLocalUvNX", "_WaterLocalUvNZ"),
//     turned -40 degrees about the vertical.
//   FlagAnimation waves bones by name about their forward axis, faster for a second after
//     the main menu's start control was touched.
//   FlareEffectController shows the sun's lens flare only at high graphics quality.
// Content forms:
//   { "type": "LightingByGlobalTime", "_fogColorMax": [0.68, 0.8, 0.94] }
//   { "type": "SkyController" }   { "type": "WindZoneRot" }   { "type": "FlareEffectController" }
//   { "type": "FlagAnimation", "Bones": [ { "BoneName": "Cloth1", "Speed": 1, "Amplitude": 5 } ] }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/render/Color.hpp"
#include "engine/scene/Component.hpp"

namespace engine {
class Light;
class LensFlare;
class Node;
class SkyDome;
}  // namespace engine

namespace QVTPC {

class LightingByGlobalTime : public engine::Component {
  public:
    static constexpr float _angOneHour = 15.0f;
    static constexpr float _angOneMinut = 0.25f;
    static constexpr float kFogEnd = 150.0f;

    static inline Event<float> OnSunMultiplierChanged;

    // The pivot's rotation for a time of day: (hour x 15 + minute x 0.25 - 180) degrees
    // about the world's right axis.
    static engine::Quaternion SunRotationFor(int hour, int minute);
    // clamp01(2 x the y of the rotation's up + 0.7).
    static float DaylightFactor(const engine::Quaternion& pivotRotation);
    // The full-day fog colour darkened for daylight m.
    static engine::Color FogColorFor(const engine::Color& fullDay, float m);

    engine::Color _fogColorMax{0.68f, 0.80f, 0.94f, 1};
    float _sunMaxIntensy = 1;
    engine::Light* _sunLight = nullptr;
    engine::Quaternion targetSunRotation = engine::Quaternion::identity();
    engine::Quaternion currentSunRotation = engine::Quaternion::identity();
    float startSunRotateTime = 0;
    std::int64_t prevTime = -1;
    float lastMultiplier = -1;  // the last daylight factor raised

    // One check of the clock (it runs every 2 s).
    void UpdateLighting();

    void Start() override;
    void Update() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;

  private:
    engine::Color ambientMax_;
};

class SkyController : public engine::Component {
  public:
    static constexpr float kHeightAboveCamera = 25.0f;
    static constexpr float kOffsetSpeed = 0.005f;

    engine::SkyDome* _mat = nullptr;
    float _textOffsetX = 0, _textOffsetY = 0;

    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;

  private:
    std::uint64_t token_ = 0;
};

class WindZoneRot : public engine::Component {
  public:
    void LateUpdate() override;
};

class FlagAnimation : public engine::Component {
  public:
    struct BoneRotateAnim {
        engine::Node* Bone = nullptr;
        std::string BoneName;
        float Speed = 1;
        float Amplitude = 5;  // degrees
        float StartAngle = 0;
    };

    // Shared by every flag: each adds to it every frame.
    static inline float timer = 0;
    // Unscaled time of the last touch of the main menu's start control; the menu installs it.
    static inline std::function<float()> StartBtnDragTime;

    std::vector<BoneRotateAnim> Bones;

    void Start() override;
    void Update() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
};

class FlareEffectController : public engine::Component {
  public:
    static bool IsHighQuality();

    void OnEnable() override;
    void OnDisable() override;

  private:
    void Apply();
    engine::LensFlare* flare_ = nullptr;
    std::uint64_t token_ = 0;
};

void RegisterLightingComponents();

}  // namespace QVTPC
