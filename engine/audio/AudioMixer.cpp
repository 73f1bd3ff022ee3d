// Two exposed parameters, kept as decibels.
#include "engine/audio/AudioMixer.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Holds the volume of each mixer group in a fixed table, in decibels. Setters and getters find a
// row by parameter name, sources by group name, and the linear gain is worked out on each request.
struct Group {
    std::string_view group;
    std::string_view parameter;
    float db;
};

Group groups[] = {{"Music", "MusicVol", 0.0f}, {"Sound", "SoundVol", 0.0f}};

Group* ByParameter(std::string_view p) {
    for (Group& g : groups)
        if (g.parameter == p) return &g;
    return nullptr;
}

}  // namespace

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
    Group* g = ByParameter(parameter);
    if (!g || !std::isfinite(decibels)) return false;
    // Out-of-range values are clamped and still count as success: 35 is stored as 20.
    g->db = std::clamp(decibels, kMinDb, kMaxDb);
    return true;
}

std::optional<float> AudioMixer::GetFloat(std::string_view parameter) {
    if (const Group* g = ByParameter(parameter)) return g->db;
    return std::nullopt;
}

// -20 dB gives 0.1 and 20 dB gives 10. At -80 dB the formula would leave 0.0001, so the floor is
// cut to exact silence.
float AudioMixer::DbToGain(float db) { return db <= kMinDb ? 0.0f : std::pow(10.0f, db / 20.0f); }

float AudioMixer::GroupGain(std::string_view group) {
    for (const Group& g : groups)
        if (g.group == group) return DbToGain(g.db);
    return 1.0f;
}

std::string_view AudioMixer::ParameterOf(std::string_view group) {
    for (const Group& g : groups)
        if (g.group == group) return g.parameter;
    return {};
}

void AudioMixer::Reset() {
    for (Group& g : groups) g.db = 0.0f;
}

}  // namespace engine
