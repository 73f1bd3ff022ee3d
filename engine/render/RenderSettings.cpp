// The scene's render settings and what a frame draws with.
#include "engine/render/RenderSettings.hpp"

#include "engine/render/Light.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

// Holds the process-wide settings in a static and builds each frame's settings from them. ForFrame
// reads the current sun, camera, dome and flare and lets each one present override its own fields;
// an absent one leaves the stored values.
RenderSettings& RenderSettings::Active() {
    static RenderSettings active;
    return active;
}

void RenderSettings::ResetActive() { Active() = RenderSettings{}; }

RenderSettings RenderSettings::ForFrame() {
    // Works on a copy, so nothing from the scene leaks into Active(): once the sun is gone, the
    // next frame falls back to the stored light.
    RenderSettings s = Active();
    if (Light* sun = Light::Sun(); sun && sun->node()) {
        s.lightRotation = sun->node()->rotation();
        s.lightColor = sun->color;
        s.lightIntensity = sun->intensity;
        s.shadowBias = sun->shadowBias;
        s.shadowNormalBias = sun->shadowNormalBias;
    }
    if (const auto* cam = MainCamera::CurrentComponent(); cam && cam->backgroundColor) s.background = *cam->backgroundColor;
    if (SkyDome* dome = SkyDome::Current(); dome && dome->node()) {
        s.sky = true;
        s.skyColor = dome->color;
        s.skyOffsetX = dome->textureOffsetX;
        s.skyOffsetY = dome->textureOffsetY;
        s.skyCenter = dome->node()->position();
        s.skyRadius = dome->radius;
    }
    if (LensFlare* flare = LensFlare::Current()) {
        s.lensFlare = true;
        s.lensFlareBrightness = flare->brightness;
    }
    return s;
}

}  // namespace engine
