// The sound output: one OpenAL Soft device and context for the process, the buffers of
// the sample clips played on it, the listener, and the streams that render MIDI pieces
// with FluidSynth into queued buffers. Which backend plays is OpenAL Soft's choice
// (ALSOFT_DRIVERS, its config file); without a sound card nothing opens, one warning is
// logged and everything keeps running silent: sources keep their state, only no sound
// is made. Headless runs and tests ask for the "null" backend (mixes into nothing)
// unless the environment names one, such as "wave" to record what was heard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Vector3.hpp"

namespace engine {

class AudioClip;

class AudioOutput {
  public:
    // Whether the game wants a real device (the window) or the null backend when the
    // environment names none (headless, tests). Takes effect at the next Open.
    static void SetWantSoundCard(bool want);
    // Opens the device once; true when open. A failure is logged once for the run and
    // not retried until Close.
    static bool Open();
    static void Close();
    static bool IsOpen();
    // The device's name, empty while closed.
    static std::string DeviceName();
    // Bumped at every open: handles made on an earlier device are stale.
    static std::uint64_t Generation();

    // The listener pose in the world (left-handed, y up); ignored while closed.
    static void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up);

    // Device internals for the sources: 0 while closed.
    static unsigned BufferFor(const AudioClip& clip);
    static void ForgetClip(std::uint64_t serial);
    static unsigned NewSource();
    static void DeleteSource(unsigned source, std::uint64_t generation);

    // The General MIDI sound font the music is rendered with: SKOLVARAN_SOUNDFONT, else
    // Debian's FluidR3 GM.
    static std::string SoundFontPath();
};

// Renders one MIDI piece into an OpenAL streaming source. Created when a music source
// starts, pumped every frame, dropped when it stops.
class MidiStream {
  public:
    static constexpr int kRate = 44100;
    static constexpr int kFramesPerBuffer = 2048;
    static constexpr int kBuffers = 12;  // about 0.56 s queued ahead

    // Nothing when the device is closed or the synthesiser or sound font cannot start
    // (logged once).
    static std::unique_ptr<MidiStream> Start(const AudioClip& clip, unsigned source, bool loop);
    ~MidiStream();
    MidiStream(const MidiStream&) = delete;
    MidiStream& operator=(const MidiStream&) = delete;

    // Refills the played buffers; false once a piece that does not loop has ended and
    // its queue has drained.
    bool Pump();

  private:
    MidiStream() = default;
    bool Fill(unsigned buffer);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
