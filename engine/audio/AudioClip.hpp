// A sound the sources can play: either mono 16-bit samples (effects, voices; played
// positionally) or a piece of music as a Standard MIDI File that a synthesiser renders
// while it plays. Clips are shared and immutable; the output device uploads sample
// clips into its own buffers the first time they are played.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
  public:
    enum class Kind { Samples, Music };

    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<std::int16_t> mono,
                                                  int sampleRate);
    // `seconds` is the length of one pass of the piece, 0 when unknown.
    static std::shared_ptr<AudioClip> FromMidi(std::string name, std::string smf, double seconds);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    const std::vector<std::int16_t>& samples() const { return samples_; }
    int sampleRate() const { return sampleRate_; }
    const std::string& midi() const { return midi_; }
    // Seconds (0 for a piece of unknown length).
    double length() const { return length_; }
    // Unique for the run; the device's buffer cache is keyed by it.
    std::uint64_t serial() const { return serial_; }

  private:
    AudioClip() = default;
    std::string name_;
    Kind kind_ = Kind::Samples;
    std::vector<std::int16_t> samples_;
    int sampleRate_ = 44100;
    std::string midi_;
    double length_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace engine
