// How a frame is lit and coloured around the objects: the background, the ambient
// light, one directional light (the sun), distance fog, the sky dome and the sun's flare.
// Active() holds the scene's fog and ambient settings, which the game's lighting writes;
// ForFrame() adds the sun light, the main camera's background, the dome and the flare
// of the running scene, which is what a renderer draws with.
#pragma once

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/render/Color.hpp"

namespace engine {

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
    Color background{0.53f, 0.70f, 0.88f, 1};
    Color ambientLight{0.38f, 0.40f, 0.45f, 1};
    // The light shines along its rotation's forward: 50 degrees down, from behind-left.
    Quaternion lightRotation = Quaternion::Euler(50, -30, 0);
    Color lightColor{1.0f, 0.96f, 0.88f, 1};
    float lightIntensity = 1.0f;
    bool fog = true;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.53f, 0.70f, 0.88f, 1};
    float fogStartDistance = 60;
    float fogEndDistance = 250;
    float fogDensity = 0.01f;  // exponential modes
    // The sky dome (drawn when `sky`): its material colour, texture offset, centre, radius.
    bool sky = false;
    Color skyColor = Color::white();
    float skyOffsetX = 0, skyOffsetY = 0;
    Vector3 skyCenter;
    float skyRadius = 400;
    // The sun's lens flare (drawn when `lensFlare`).
    bool lensFlare = false;
    float lensFlareBrightness = 1;
    // Sun shadows from a depth map of the casters around the camera (drawn when `shadows`
    // and the renderer was given the casters this frame): the map's size in texels, how far
    // from the camera they reach, how dark they make the sun's share of the light, whether
    // their edges are filtered over four samples, and the sun light's biases (in texels).
    bool shadows = false;
    int shadowMapSize = 1024;
    float shadowDistance = 40;
    float shadowStrength = 0.75f;
    bool softShadows = false;
    float shadowBias = 0.05f;
    float shadowNormalBias = 0.4f;
    // See-through surfaces (water) catch the sky at grazing angles and the sun's glint, over
    // small moving waves at `time` seconds.
    bool waterShine = false;
    float time = 0;

    static RenderSettings& Active();
    // Back to the defaults (tests, a new world).
    static void ResetActive();
    static RenderSettings ForFrame();
};

}  // namespace engine
