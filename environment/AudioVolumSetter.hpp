// Keeps the mixer's "MusicVol" and "SoundVol" at the player's music and effects volume
// options, in decibels: when it starts and after every change of either option (the
// options screen writes GameplaySettings::SetMusicValue / SetAudioEffectValue, which
// raise OnAudioSettingsChanged). Content form: { "type": "AudioVolumSetter" }.
#pragma once

#include <cstdint>

#include "engine/scene/Component.hpp"

class AudioVolumSetter : public engine::Component {
  public:
    // -80 x (clamp01(1 - v))^4 decibels: 1 gives 0 dB, 0.5 gives -5 dB, 0 gives -80 dB.
    static float ToDB(float value);
    // Writes both mixer parameters from the stored options now.
    static void Apply();

    void Start() override;
    void OnDestroy() override;

  private:
    std::uint64_t token_ = 0;
};
