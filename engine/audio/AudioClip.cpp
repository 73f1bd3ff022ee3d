// Clip construction; a clip's device buffer goes with it.
#include "engine/audio/AudioClip.hpp"

#include <atomic>
#include <stdexcept>

#include "engine/audio/AudioDevice.hpp"

namespace engine {
namespace {
// Both factories pre-increment this, so the first clip gets 1, and clips made on different threads
// still get distinct serials.
std::atomic<std::uint64_t> lastSerial{0};
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<std::int16_t> mono,
                                                  int sampleRate) {
    if (sampleRate <= 0) throw std::invalid_argument("AudioClip: the sample rate must be positive");
    std::shared_ptr<AudioClip> c(new AudioClip);
    c->name_ = std::move(name);
    c->kind_ = Kind::Samples;
    c->samples_ = std::move(mono);
    c->sampleRate_ = sampleRate;
    // The cast keeps the fraction: 22050 samples at 44100 Hz give 0.5 seconds, where integer
    // division would give 0.
    c->length_ = static_cast<double>(c->samples_.size()) / sampleRate;
    c->serial_ = ++lastSerial;
    return c;
}

std::shared_ptr<AudioClip> AudioClip::FromMidi(std::string name, std::string smf, double seconds) {
    std::shared_ptr<AudioClip> c(new AudioClip);
    c->name_ = std::move(name);
    c->kind_ = Kind::Music;
    c->midi_ = std::move(smf);
    // Zero, negative and NaN lengths all end up as 0.
    c->length_ = seconds > 0 ? seconds : 0;
    c->serial_ = ++lastSerial;
    return c;
}

AudioClip::~AudioClip() {
    // Keyed by serial, not name, so a clip sharing this one's name is unaffected; music clips skip
    // the call.
    if (kind_ == Kind::Samples) AudioOutput::ForgetClip(serial_);
}

}  // namespace engine
