// Options to mixer decibels.
#include "environment/AudioVolumSetter.hpp"

#include <algorithm>
#include <cmath>

#include "core/settings/GlobalSettings.hpp"
#include "engine/audio/AudioMixer.hpp"

// Turns the stored volume options into decibels and writes them to the mixer, once at start and
// again on each change event. A value that is not finite counts as 0 and gives -80 dB; 0.25 gives
// -80 x 0.75^4, about -25.3 dB.
float AudioVolumSetter::ToDB(float value) {
    const float v = std::isfinite(value) ? std::clamp(1.0f - value, 0.0f, 1.0f) : 1.0f;
    return v <= 0 ? 0.0f : -80.0f * v * v * v * v;
}

void AudioVolumSetter::Apply() {
    engine::AudioMixer::SetFloat("MusicVol", ToDB(QVTPC::GameplaySettings::MusicValue()));
    engine::AudioMixer::SetFloat("SoundVol", ToDB(QVTPC::GameplaySettings::AudioEffectValue()));
}

void AudioVolumSetter::Start() {
    Apply();
    token_ = QVTPC::GameplaySettings::OnAudioSettingsChanged.Subscribe([] { Apply(); });
}

void AudioVolumSetter::OnDestroy() {
    // The token is 0 until Start has subscribed, so there may be nothing to undo.
    if (token_) QVTPC::GameplaySettings::OnAudioSettingsChanged.Unsubscribe(token_);
    token_ = 0;
}
