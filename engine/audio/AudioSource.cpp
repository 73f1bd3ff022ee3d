// Play state kept here; the device mirrors it when open.
#include "engine/audio/AudioSource.hpp"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioDevice.hpp"
#include "engine/audio/AudioMixer.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"

namespace engine {

// Runs playback as flags and a clock of its own, and copies that state to an OpenAL source
// whenever a device is open. Play, Pause and Stop change the flags first and then the device;
// Update advances the clock and ends or wraps the clip, while LateUpdate pushes gain and position
// and feeds the music stream. The source number is valid only together with the generation it was
// made under, so device calls are preceded by that check. The listener component passes its node's
// pose to the output.
AudioSource::AudioSource() = default;
// Defined here, where MidiStream is a complete type, as destroying stream_ requires.
AudioSource::~AudioSource() { ReleaseAl(); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    // Stops while the old clip is still held, so the device lets go of its buffer before the clip
    // can go away.
    Stop();
    clip_ = std::move(clip);
}

// The finite check comes first because clamp would let NaN through; NaN and infinities become
// silence.
void AudioSource::SetVolume(float v) { volume_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void AudioSource::SetDistances(float min, float max) {
    if (std::isfinite(min) && min > 0) minDistance_ = min;
    if (std::isfinite(max) && max >= minDistance_) maxDistance_ = max;
}

float AudioSource::effectiveGain() const { return volume_ * AudioMixer::GroupGain(output_); }

// Makes sure alSource_ belongs to the open device. A number from an earlier device is dropped
// without being deleted, since it died with that device.
bool AudioSource::EnsureAlSource() {
    if (!AudioOutput::IsOpen()) return false;
    if (alSource_ && alGeneration_ == AudioOutput::Generation()) return true;
    stream_.reset();
    alSource_ = AudioOutput::NewSource();
    alGeneration_ = AudioOutput::Generation();
    return alSource_ != 0;
}

void AudioSource::ReleaseAl() {
    // The stream's destructor still stops and empties the source, so it has to run before the
    // source is deleted.
    stream_.reset();
    if (alSource_) AudioOutput::DeleteSource(alSource_, alGeneration_);
    alSource_ = 0;
}

void AudioSource::SyncDevice() {
    if (!EnsureAlSource()) return;
    alSourcef(alSource_, AL_GAIN, effectiveGain());
    alSourcef(alSource_, AL_REFERENCE_DISTANCE, minDistance_);
    alSourcef(alSource_, AL_MAX_DISTANCE, maxDistance_);
    if (spatial_ && node()) {
        const Vector3 p = node()->position();
        alSourcei(alSource_, AL_SOURCE_RELATIVE, AL_FALSE);
        // Same z flip as for the listener; both must agree or sounds would come from the wrong
        // side.
        alSource3f(alSource_, AL_POSITION, p.x, p.y, -p.z);
    } else {
        // Relative to the listener at distance zero, the sound is neither panned nor weakened as
        // the listener moves.
        alSourcei(alSource_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(alSource_, AL_POSITION, 0, 0, 0);
    }
}

void AudioSource::StartOnDevice() {
    if (!clip_ || !EnsureAlSource()) return;
    // Gain and position are set before anything plays, so the first samples are already right.
    SyncDevice();
    // Must happen before the new stream starts. Left to the assignment below, the old stream's
    // destructor would run after the start and empty the queue just filled.
    stream_.reset();
    if (clip_->kind() == AudioClip::Kind::Music) {
        stream_ = MidiStream::Start(*clip_, alSource_, loop_);
        return;
    }
    const unsigned buf = AudioOutput::BufferFor(*clip_);
    alSourceStop(alSource_);
    // A buffer of 0 detaches whatever was there, so a clip that could not be uploaded stays silent
    // while the play state carries on.
    alSourcei(alSource_, AL_BUFFER, static_cast<ALint>(buf));
    alSourcei(alSource_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    if (buf) alSourcePlay(alSource_);
}

void AudioSource::Play() {
    if (!clip_) return;
    playing_ = true;
    paused_ = false;
    pausedByDisable_ = false;
    time_ = 0;
    StartOnDevice();
}

void AudioSource::Stop() {
    playing_ = paused_ = pausedByDisable_ = false;
    time_ = 0;
    stream_.reset();
    if (alSource_ && AudioOutput::IsOpen() && alGeneration_ == AudioOutput::Generation()) {
        alSourceStop(alSource_);
        alSourcei(alSource_, AL_BUFFER, 0);
    }
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    if (alSource_ && AudioOutput::IsOpen() && alGeneration_ == AudioOutput::Generation()) alSourcePause(alSource_);
}

void AudioSource::UnPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    pausedByDisable_ = false;
    if (alSource_ && AudioOutput::IsOpen() && alGeneration_ == AudioOutput::Generation()) {
        ALint state = 0;
        alGetSourcei(alSource_, AL_SOURCE_STATE, &state);
        // If LateUpdate has meanwhile made a source on a new device, that source is not in the
        // paused state, so control falls through to a fresh start.
        if (state == AL_PAUSED) {
            alSourcePlay(alSource_);
            return;
        }
    }
    // The device changed meanwhile: start over on the new one.
    const double t = time_;
    // Also reached with no device open; then this does nothing and only the flags have changed.
    StartOnDevice();
    time_ = t;
}

void AudioSource::Awake() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnEnable() {
    if (pausedByDisable_) UnPause();
}

void AudioSource::OnDisable() {
    // A source the game paused itself is not marked, so enabling the component again leaves it
    // paused.
    if (isPlaying()) {
        Pause();
        pausedByDisable_ = true;
    }
}

void AudioSource::OnDestroy() {
    // Keeps a later LateUpdate from starting the clip again on a new source.
    playing_ = false;
    ReleaseAl();
}

void AudioSource::Update() {
    if (!isPlaying() || !clip_) return;
    // Unscaled time, because the device plays at its own speed whatever the game's time scale is.
    time_ += Time::unscaledDeltaTime();
    const double len = clip_->length();
    // The length is unknown, so the clock just runs on.
    if (len <= 0) return;
    if (time_ >= len) {
        // With a length of 2 s, a clock at 4.5 wraps to 0.5, so a frame longer than a whole pass
        // is handled too.
        if (loop_) time_ = std::fmod(time_, len);
        else Stop();
    }
}

void AudioSource::LateUpdate() {
    if (!AudioOutput::IsOpen()) return;
    // The sound begins again at the start of the clip, while time_ carries on.
    if (isPlaying() && alGeneration_ != AudioOutput::Generation()) StartOnDevice();  // a new device
    if (!alSource_) return;
    SyncDevice();
    if (stream_ && isPlaying() && !stream_->Pump()) stream_.reset();
}

void AudioSource::ConfigureAt(const nlohmann::json& c, const json::JsonPlace& place) {
    static const char* kFields[] = {"type", "clip", "volume", "loop", "spatial", "output",
                                    "playOnAwake", "minDistance", "maxDistance", "enabled"};
    json::ExpectObject(c, place);
    for (const auto& [key, _] : c.items())
        if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields))
            json::Fail(place / key, "unknown field");
    if (c.contains("clip") && !c["clip"].is_null()) {
        const std::string name = json::As<std::string>(c["clip"], place / "clip");
        clip_ = Sounds::Get(name);  // a missing sound is logged and plays nothing
    }
    const float v = json::Optional<float>(c, "volume", 1.0f, place);
    // Written as a negated range so that NaN, which fails every comparison, is rejected as well.
    if (!(v >= 0 && v <= 1)) json::Fail(place / "volume", "must be 0 to 1");
    volume_ = v;
    loop_ = json::Optional<bool>(c, "loop", false, place);
    spatial_ = json::Optional<bool>(c, "spatial", true, place);
    output_ = json::Optional<std::string>(c, "output", "Sound", place);
    if (output_ != "Sound" && output_ != "Music") json::Fail(place / "output", "must be \"Sound\" or \"Music\"");
    playOnAwake_ = json::Optional<bool>(c, "playOnAwake", false, place);
    const float mn = json::Optional<float>(c, "minDistance", 1.0f, place);
    const float mx = json::Optional<float>(c, "maxDistance", 500.0f, place);
    if (!(mn > 0) || !(mx >= mn) || !std::isfinite(mx)) json::Fail(place / "minDistance", "distances must satisfy 0 < min <= max");
    minDistance_ = mn;
    maxDistance_ = mx;
    if (c.contains("enabled")) SetEnabled(json::As<bool>(c["enabled"], place / "enabled"));
}

void AudioListener::LateUpdate() {
    // OpenAL has a single listener, so with several active components the last one to run sets the
    // pose.
    if (!isActiveAndEnabled() || !node()) return;
    AudioOutput::SetListener(node()->position(), node()->forward(), node()->up());
}

void RegisterAudioComponents() {
    if (!ComponentRegistry::Contains("AudioSource")) ComponentRegistry::Register<AudioSource>("AudioSource");
    if (!ComponentRegistry::Contains("AudioListener")) ComponentRegistry::Register<AudioListener>("AudioListener");
}

}  // namespace engine
