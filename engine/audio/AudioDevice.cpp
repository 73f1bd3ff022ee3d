// OpenAL Soft device, buffer cache, listener and FluidSynth streams.
#include "engine/audio/AudioDevice.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <fluidsynth.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/audio/AudioClip.hpp"
#include "engine/platform/Log.hpp"

namespace engine {
namespace {

// Keeps one process-wide sound output: the device and context, uploaded clip buffers, live sources
// and a pool of synthesisers, all reached through S(). Open has to succeed before buffers or
// sources can be made; while closed, calls that need the device give an empty result or do
// nothing. Open and Close both move the generation on, and holders of a source compare it before
// touching their handle, because a new device may hand out the same numbers again. A MidiStream
// borrows a synthesiser, renders ahead into queued buffers, is topped up by Pump and returns the
// synthesiser when destroyed.
struct State {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Sticky after a failed Open, so later calls return at once without another warning; Close
    // clears it.
    bool failed = false;
    bool wantCard = false;
    bool exitHook = false;
    std::uint64_t generation = 0;
    // Keyed by clip serial rather than by address, which a later clip could reuse.
    std::unordered_map<std::uint64_t, ALuint> buffers;
    // Sources made on the current device; Close empties it, and DeleteSource ignores a number that
    // is not in it.
    std::unordered_set<ALuint> sources;
    // Synthesisers with the sound font loaded, kept between pieces.
    fluid_settings_t* synthSettings = nullptr;
    // A synthesiser leaves this list while a stream uses it, so two pieces playing at once get one
    // each.
    std::vector<fluid_synth_t*> idleSynths;
    bool soundFontFailed = false;
};

// Never destroyed: clips and sources may go away after static destruction began.
State& S() {
    static State* s = new State;
    return *s;
}

// World (left-handed, z forward) to OpenAL (right-handed, -z forward).
void ToAl(const Vector3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

void QuietFluid(int, const char*, void*) {}

// Prefers an idle synthesiser, since loading a sound font is slow. The caller owns the result
// until it is pushed back on idleSynths. A failed font load is remembered, so later calls return
// null without trying or logging again.
fluid_synth_t* TakeSynth() {
    State& s = S();
    if (!s.idleSynths.empty()) {
        fluid_synth_t* synth = s.idleSynths.back();
        s.idleSynths.pop_back();
        return synth;
    }
    if (s.soundFontFailed) return nullptr;
    if (!s.synthSettings) {
        fluid_set_log_function(FLUID_WARN, QuietFluid, nullptr);
        fluid_set_log_function(FLUID_INFO, QuietFluid, nullptr);
        fluid_set_log_function(FLUID_DBG, QuietFluid, nullptr);
        s.synthSettings = new_fluid_settings();
        fluid_settings_setnum(s.synthSettings, "synth.sample-rate", MidiStream::kRate);
        fluid_settings_setnum(s.synthSettings, "synth.gain", 0.6);
        fluid_settings_setint(s.synthSettings, "synth.dynamic-sample-loading", 1);
        // Ties the player's clock to the samples rendered. With a system timer the notes would
        // follow real time, while the streams here render well ahead of what is heard.
        fluid_settings_setstr(s.synthSettings, "player.timing-source", "sample");
    }
    const std::string font = AudioOutput::SoundFontPath();
    fluid_synth_t* synth = new_fluid_synth(s.synthSettings);
    if (!synth || fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
        if (synth) delete_fluid_synth(synth);
        s.soundFontFailed = true;
        Debug::LogWarning("Audio: the sound font " + font + " cannot be loaded; music stays silent");
        return nullptr;
    }
    return synth;
}

}  // namespace

void AudioOutput::SetWantSoundCard(bool want) { S().wantCard = want; }

bool AudioOutput::Open() {
    State& s = S();
    if (s.device) return true;
    if (s.failed) return false;
    // Headless runs and tests must never depend on a sound card: without a backend named
    // by the environment they mix into nothing.
    if (!s.wantCard && !std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 0);
    s.device = alcOpenDevice(nullptr);
    if (s.device) {
        s.context = alcCreateContext(s.device, nullptr);
        // A device without a usable context is closed and nulled again, so this failure ends in
        // the same branch as a device that did not open.
        if (!s.context || !alcMakeContextCurrent(s.context)) {
            if (s.context) alcDestroyContext(s.context);
            alcCloseDevice(s.device);
            s.context = nullptr;
            s.device = nullptr;
        }
    }
    if (!s.device) {
        s.failed = true;
        Debug::LogWarning("Audio: no sound output could be opened; the game runs without sound");
        return false;
    }
    // The distance model belongs to the context, so it has to be set again after each open.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ++s.generation;
    if (!s.exitHook) {
        s.exitHook = true;
        // Registered once however often the device is reopened. Close can still run at exit
        // because the state is never destroyed.
        std::atexit([] { AudioOutput::Close(); });
    }
    return true;
}

void AudioOutput::Close() {
    State& s = S();
    s.failed = false;
    if (!s.device) return;
    // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
    // holds. The context then has to be released and destroyed before its device is closed.
    for (ALuint src : s.sources) {
        alSourceStop(src);
        alSourcei(src, AL_BUFFER, 0);
        alDeleteSources(1, &src);
    }
    s.sources.clear();
    for (auto& [serial, buf] : s.buffers) alDeleteBuffers(1, &buf);
    s.buffers.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    ++s.generation;
}

bool AudioOutput::IsOpen() { return S().device != nullptr; }

std::string AudioOutput::DeviceName() {
    State& s = S();
    if (!s.device) return {};
    const ALCchar* name = alcGetString(s.device, ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

std::uint64_t AudioOutput::Generation() { return S().generation; }

void AudioOutput::SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) {
    if (!IsOpen()) return;
    ALfloat p[3], o[6];
    ToAl(position, p);
    ToAl(forward, o);
    // OpenAL takes the orientation as six floats, forward first and then up.
    ToAl(up, o + 3);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, o);
}

// Uploads on first use and answers from the cache afterwards. 0 stands for no buffer; a failed
// upload is not cached, so the next call tries again.
unsigned AudioOutput::BufferFor(const AudioClip& clip) {
    State& s = S();
    if (!s.device || clip.kind() != AudioClip::Kind::Samples || clip.samples().empty()) return 0;
    if (auto it = s.buffers.find(clip.serial()); it != s.buffers.end()) return it->second;
    // Clears an error left by earlier calls, so that the check below sees only this upload.
    alGetError();
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    alBufferData(buf, AL_FORMAT_MONO16, clip.samples().data(),
                 static_cast<ALsizei>(clip.samples().size() * sizeof(std::int16_t)), clip.sampleRate());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        return 0;
    }
    s.buffers.emplace(clip.serial(), buf);
    return buf;
}

void AudioOutput::ForgetClip(std::uint64_t serial) {
    State& s = S();
    if (!s.device) return;
    auto it = s.buffers.find(serial);
    if (it == s.buffers.end()) return;
    // Detach it from every source still holding it, or the delete is refused.
    for (ALuint src : s.sources) {
        ALint cur = 0;
        alGetSourcei(src, AL_BUFFER, &cur);
        if (static_cast<ALuint>(cur) == it->second) {
            alSourceStop(src);
            alSourcei(src, AL_BUFFER, 0);
        }
    }
    alDeleteBuffers(1, &it->second);
    s.buffers.erase(it);
}

unsigned AudioOutput::NewSource() {
    State& s = S();
    if (!s.device) return 0;
    alGetError();
    ALuint src = 0;
    alGenSources(1, &src);
    if (alGetError() != AL_NO_ERROR) return 0;
    s.sources.insert(src);
    return src;
}

void AudioOutput::DeleteSource(unsigned source, std::uint64_t generation) {
    State& s = S();
    // The erase comes last in the condition, so a stale generation cannot remove a source of the
    // current device that happens to have the same number.
    if (!s.device || generation != s.generation || !s.sources.erase(source)) return;
    ALuint src = source;
    alSourceStop(src);
    alSourcei(src, AL_BUFFER, 0);
    alDeleteSources(1, &src);
}

std::string AudioOutput::SoundFontPath() {
    // A variable that is set but empty counts as unset.
    if (const char* p = std::getenv("SKOLVARAN_SOUNDFONT"); p && *p) return p;
    return "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

// ---- MIDI streams ------------------------------------------------------------------

struct MidiStream::Impl {
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    ALuint source = 0;
    ALuint buffers[kBuffers] = {};
    std::uint64_t generation = 0;
    std::string midi;
    bool ended = false;
    std::vector<std::int16_t> scratch;
};

// Prepares the player, fills the queue and only then starts the source, so playback begins with up
// to kBuffers blocks ready. On a failure after the stream object exists, returning null destroys
// it, and the destructor undoes whatever was set up so far.
std::unique_ptr<MidiStream> MidiStream::Start(const AudioClip& clip, unsigned source, bool loop) {
    if (!AudioOutput::IsOpen() || source == 0 || clip.kind() != AudioClip::Kind::Music || clip.midi().empty())
        return nullptr;
    fluid_synth_t* synth = TakeSynth();
    if (!synth) return nullptr;
    std::unique_ptr<MidiStream> st(new MidiStream);
    st->impl_ = std::make_unique<Impl>();
    Impl& m = *st->impl_;
    m.synth = synth;
    m.source = source;
    m.generation = AudioOutput::Generation();
    m.midi = clip.midi();
    // Two samples per frame, left and right interleaved.
    m.scratch.resize(static_cast<std::size_t>(kFramesPerBuffer) * 2);
    m.player = new_fluid_player(synth);
    if (!m.player || fluid_player_add_mem(m.player, m.midi.data(), m.midi.size()) != FLUID_OK) {
        Debug::LogWarning("Audio: the piece " + clip.name() + " is not a playable MIDI file");
        return nullptr;  // the destructor hands the synthesiser back
    }
    fluid_player_set_loop(m.player, loop ? -1 : 1);
    // Has to run before the first Fill, since rendering is what moves the player through the
    // piece.
    fluid_player_play(m.player);
    alGetError();
    alGenBuffers(kBuffers, m.buffers);
    if (alGetError() != AL_NO_ERROR) {
        // A zero in the first entry tells the destructor that there are no buffers to delete.
        for (ALuint& b : m.buffers) b = 0;
        return nullptr;
    }
    alSourceStop(source);
    // Samples may not be queued on a source that still has a static buffer attached, so it is
    // detached first.
    alSourcei(source, AL_BUFFER, 0);
    // A looping source does not report its queued buffers as processed, so Pump would have nothing
    // to refill. Repeating is the player's job instead.
    alSourcei(source, AL_LOOPING, AL_FALSE);
    int queued = 0;
    for (ALuint b : m.buffers)
        if (st->Fill(b)) {
            alSourceQueueBuffers(source, 1, &b);
            ++queued;
        }
    if (queued) alSourcePlay(source);
    return st;
}

MidiStream::~MidiStream() {
    if (!impl_) return;
    Impl& m = *impl_;
    // On another device the source and buffer numbers could belong to someone else, so they are
    // left alone.
    if (AudioOutput::IsOpen() && m.generation == AudioOutput::Generation()) {
        alSourceStop(m.source);
        alSourcei(m.source, AL_BUFFER, 0);
        if (m.buffers[0]) alDeleteBuffers(kBuffers, m.buffers);
    }
    // The player drives the synthesiser, so it must be gone before the synthesiser is reset and
    // lent to the next piece.
    if (m.player) {
        fluid_player_stop(m.player);
        delete_fluid_player(m.player);
    }
    if (m.synth) {
        fluid_synth_system_reset(m.synth);
        S().idleSynths.push_back(m.synth);
    }
}

// Renders one block and uploads it. False means the piece is over and the buffer got no new data,
// so the caller must not queue it.
bool MidiStream::Fill(unsigned buffer) {
    Impl& m = *impl_;
    if (m.ended) return false;
    if (fluid_player_get_status(m.player) == FLUID_PLAYER_DONE) {
        m.ended = true;
        return false;
    }
    // Both channels go into the same array: left from index 0, right from index 1, each stepping
    // by 2.
    fluid_synth_write_s16(m.synth, kFramesPerBuffer, m.scratch.data(), 0, 2, m.scratch.data(), 1, 2);
    alBufferData(buffer, AL_FORMAT_STEREO16, m.scratch.data(),
                 static_cast<ALsizei>(m.scratch.size() * sizeof(std::int16_t)), kRate);
    return true;
}

bool MidiStream::Pump() {
    Impl& m = *impl_;
    if (!AudioOutput::IsOpen() || m.generation != AudioOutput::Generation()) return false;
    ALint processed = 0;
    alGetSourcei(m.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m.source, 1, &b);
        // Once the piece has ended, buffers stay off the queue, which therefore shrinks to
        // nothing; the destructor still deletes them through the array.
        if (Fill(b)) alSourceQueueBuffers(m.source, 1, &b);
    }
    ALint queued = 0, state = 0;
    alGetSourcei(m.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m.source, AL_SOURCE_STATE, &state);
    // A stall (a long frame) drains the queue and stops the source: start it again.
    if (queued > 0 && state != AL_PLAYING && state != AL_PAUSED) alSourcePlay(m.source);
    return !(m.ended && queued == 0);
}

}  // namespace engine
