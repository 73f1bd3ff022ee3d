// `audio` → {"music": PIECE or null, "musicVolumeDb": v, "effectsVolumeDb": v,
//            "musicState": "free", "zone": NAME or null, "device": NAME or null,
//            "fadingTo": PIECE (while a change fades), "sources": [...]}
#include "environment/AudioCommands.hpp"

#include <cmath>

#include "engine/audio/AudioDevice.hpp"
#include "engine/audio/AudioMixer.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/scene/Node.hpp"
#include "environment/AudioSystem.hpp"
#include "environment/MusicController.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {
namespace {

using json = nlohmann::json;

// Answers a console command with a JSON snapshot of the audio state. Audio reads the AudioSystem,
// the mixer, the MusicController and the output device, and uses Source and ClipName to describe
// each source. It changes nothing, and absent objects become null, an empty list or a default, so
// it can be asked before any audio system exists. Numbers are rounded to three decimals to keep
// the output short.
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Gives JSON null both for a missing source and for a source without a clip, so callers need not
// check first.
json ClipName(const engine::AudioSource* s) {
    if (!s || !s->clip()) return nullptr;
    return s->clip()->name();
}

json Source(const engine::AudioSource& s) {
    json j{{"name", s.node() ? s.node()->name() : ""},
           {"clip", ClipName(&s)},
           {"playing", s.isPlaying()},
           {"volume", Round3(s.volume())},
           {"gain", Round3(s.effectiveGain())},
           {"output", s.output()},
           {"spatial", s.spatial()}};
    // A source that is not spatial gets no position key at all, rather than a meaningless one.
    if (s.spatial() && s.node()) {
        const engine::Vector3 p = s.node()->position();
        j["position"] = {Round3(p.x), Round3(p.y), Round3(p.z)};
    }
    return j;
}

json Audio(CommandContext&, const std::vector<std::string>&) {
    using baseLogic::Audio::AudioSystem;
    AudioSystem* a = AudioSystem::Inst();
    json out;
    // While a change fades, this still names the old piece, because the clip is swapped only when
    // the fade ends.
    out["music"] = a && a->Music() && a->Music()->isPlaying() ? ClipName(a->Music()) : json(nullptr);
    // A parameter the mixer does not have is reported as 0 dB.
    out["musicVolumeDb"] = Round3(engine::AudioMixer::GetFloat("MusicVol").value_or(0));
    out["effectsVolumeDb"] = Round3(engine::AudioMixer::GetFloat("SoundVol").value_or(0));
    out["musicState"] = std::string(ToString(MusicController::CurrentState()));
    MusicController* mc = MusicController::Inst();
    out["zone"] = mc && mc->ActiveZone() && mc->ActiveZone()->node() ? json(mc->ActiveZone()->node()->name())
                                                                       : json(nullptr);
    out["device"] = engine::AudioOutput::IsOpen() ? json(engine::AudioOutput::DeviceName()) : json(nullptr);
    // The key is present only during a fade. A null value then means the music is fading to
    // silence.
    if (a && a->IsFading()) out["fadingTo"] = a->MusicTarget() ? json(a->MusicTarget()->name()) : json(nullptr);
    json sources = json::array();
    if (a) {
        // The order is fixed: music, the effect pool in index order, then the source without
        // position.
        if (a->Music()) sources.push_back(Source(*a->Music()));
        for (const engine::AudioSource* s : a->PoolEffects()) sources.push_back(Source(*s));
        if (a->Effect2D()) sources.push_back(Source(*a->Effect2D()));
    }
    out["sources"] = std::move(sources);
    return out;
}

}  // namespace

void RegisterAudioCommands(CommandTable& table) {
    table.Add({"audio", "audio", 0, 0, false, Audio});
}

}  // namespace QVTPC
