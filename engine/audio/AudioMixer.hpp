// The mixer: groups that sources send to ("Music", "Sound") and their volumes, exposed
// as decibel parameters by name ("MusicVol", "SoundVol"), the way an engine's mixer
// asset exposes them to the options screen. -80 dB and below is silence, 0 dB leaves a
// source as it is; values are held within -80..20 dB. Process-wide, like the asset.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

class AudioMixer {
  public:
    static constexpr float kMinDb = -80.0f;
    static constexpr float kMaxDb = 20.0f;

    // False (nothing changed) for an unknown parameter or a value that is not finite.
    static bool SetFloat(std::string_view parameter, float decibels);
    static std::optional<float> GetFloat(std::string_view parameter);
    // The linear gain of a group ("" or an unknown group: 1).
    static float GroupGain(std::string_view group);
    // The decibel parameter that sets a group, empty for none.
    static std::string_view ParameterOf(std::string_view group);
    static float DbToGain(float decibels);
    // Every parameter back to 0 dB (tests).
    static void Reset();
};

}  // namespace engine
