// Sound in the scene. An AudioSource plays one clip at its node's position (or without
// position), through a mixer group, with its own volume; it keeps its play state even
// while no device is open, so logic and tests read the same state with or without
// sound. A disabled source pauses and carries on when enabled again. An AudioListener
// hears the scene from its node. Content forms:
//   { "type": "AudioSource", "clip": "sounds/swing01", "volume": 1, "loop": false,
//     "spatial": true, "output": "Sound", "playOnAwake": false,
//     "minDistance": 1, "maxDistance": 500 }
//   { "type": "AudioListener" }
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.hpp"
#include "engine/scene/Component.hpp"

namespace engine {

class MidiStream;

class AudioSource : public Component {
  public:
    AudioSource();
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops what plays.
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    void SetVolume(float v);  // held within 0..1
    bool loop() const { return loop_; }
    void SetLoop(bool v) { loop_ = v; }
    bool spatial() const { return spatial_; }
    void SetSpatial(bool v) { spatial_ = v; }
    const std::string& output() const { return output_; }
    void SetOutput(std::string group) { output_ = std::move(group); }
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool v) { playOnAwake_ = v; }
    float minDistance() const { return minDistance_; }
    float maxDistance() const { return maxDistance_; }
    void SetDistances(float min, float max);

    // From the start of the clip; without a clip nothing happens.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return playing_ && paused_; }
    // Seconds played of the current pass.
    double time() const { return time_; }
    // The gain this source is heard at: its volume times its group's.
    float effectiveGain() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;

  private:
    bool EnsureAlSource();
    void ReleaseAl();
    void StartOnDevice();
    void SyncDevice();

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    bool loop_ = false;
    bool spatial_ = true;
    std::string output_ = "Sound";
    bool playOnAwake_ = false;
    float minDistance_ = 1, maxDistance_ = 500;
    bool playing_ = false, paused_ = false, pausedByDisable_ = false;
    double time_ = 0;
    unsigned alSource_ = 0;
    std::uint64_t alGeneration_ = 0;
    std::unique_ptr<MidiStream> stream_;
};

class AudioListener : public Component {
  public:
    void LateUpdate() override;
    void OnEnable() override { LateUpdate(); }
};

// Content names "AudioSource", "AudioListener"; calling again does nothing.
void RegisterAudioComponents();

}  // namespace engine
