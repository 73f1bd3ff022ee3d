// The enabled lights, domes and flares, oldest first.
#include "engine/render/Light.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/platform/JsonRead.hpp"

namespace engine {
namespace {

// Keeps one list of enabled components per type and reads each component's settings from JSON.
// OnEnable appends and OnDisable erases, so a list stands in order of enabling: the sun is taken
// from the front, the current dome and flare from the back. Each ConfigureAt checks the field
// names first, then reads the values, and applies "enabled" last.
template <typename T>
std::vector<T*>& Enabled() {
    static std::vector<T*> list;
    return list;
}

// Accepts "type" and "enabled" for every component, plus the names the caller lists; a key outside
// these fails at its own place.
void Fields(const nlohmann::json& c, std::initializer_list<const char*> fields, const json::JsonPlace& place) {
    json::ExpectObject(c, place);
    for (const auto& [key, _] : c.items()) {
        bool known = key == "type" || key == "enabled";
        for (const char* f : fields) known = known || key == f;
        if (!known) json::Fail(place / key, "unknown field");
    }
}

float NonNegative(const nlohmann::json& c, const char* field, float def, const json::JsonPlace& place) {
    const float v = json::Optional<float>(c, field, def, place);
    // NaN compares false with everything, so v < 0 alone would let it through.
    if (!std::isfinite(v) || v < 0) json::Fail(place / field, "must be 0 or more");
    return v;
}

}  // namespace

// The oldest enabled light stays the sun until it is disabled; when enabled again it joins at the
// back.
Light* Light::Sun() { return Enabled<Light>().empty() ? nullptr : Enabled<Light>().front(); }
void Light::OnEnable() { Enabled<Light>().push_back(this); }
void Light::OnDisable() { std::erase(Enabled<Light>(), this); }
void Light::ConfigureAt(const nlohmann::json& c, const json::JsonPlace& place) {
    Fields(c, {"color", "intensity", "shadowBias", "shadowNormalBias"}, place);
    if (c.contains("color")) color = Color::FromJson(c["color"], place / "color");
    // An absent intensity becomes 1, while absent biases keep the values they have.
    intensity = NonNegative(c, "intensity", 1, place);
    shadowBias = NonNegative(c, "shadowBias", shadowBias, place);
    shadowNormalBias = NonNegative(c, "shadowNormalBias", shadowNormalBias, place);
    if (c.contains("enabled")) SetEnabled(json::As<bool>(c["enabled"], place / "enabled"));
}

SkyDome* SkyDome::Current() { return Enabled<SkyDome>().empty() ? nullptr : Enabled<SkyDome>().back(); }
void SkyDome::OnEnable() { Enabled<SkyDome>().push_back(this); }
void SkyDome::OnDisable() { std::erase(Enabled<SkyDome>(), this); }
void SkyDome::ConfigureAt(const nlohmann::json& c, const json::JsonPlace& place) {
    Fields(c, {"radius", "color"}, place);
    if (c.contains("color")) color = Color::FromJson(c["color"], place / "color");
    radius = NonNegative(c, "radius", 400, place);
    // NonNegative lets 0 pass, so a zero radius has to be refused here.
    if (radius <= 0) json::Fail(place / "radius", "must be above 0");
    if (c.contains("enabled")) SetEnabled(json::As<bool>(c["enabled"], place / "enabled"));
}

LensFlare* LensFlare::Current() { return Enabled<LensFlare>().empty() ? nullptr : Enabled<LensFlare>().back(); }
void LensFlare::OnEnable() { Enabled<LensFlare>().push_back(this); }
void LensFlare::OnDisable() { std::erase(Enabled<LensFlare>(), this); }
void LensFlare::ConfigureAt(const nlohmann::json& c, const json::JsonPlace& place) {
    Fields(c, {"brightness"}, place);
    brightness = NonNegative(c, "brightness", 1, place);
    if (c.contains("enabled")) SetEnabled(json::As<bool>(c["enabled"], place / "enabled"));
}

}  // namespace engine
