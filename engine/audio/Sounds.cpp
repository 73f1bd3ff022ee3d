// The sound cache and its look-up order.
#include "engine/audio/Sounds.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/audio/MidiSong.hpp"
#include "engine/audio/SoundSynth.hpp"
#include "engine/audio/WavFile.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"

namespace engine {
namespace {

// Resolves a sound name to a shared clip, building it on first request and remembering both
// successes and failures. Get consults the two name sets, then Load tries the content sources in
// order, and FromWav or FromDocument converts what was found. Inside Load a null result means no
// source had the name, while an exception means a source was found but could not be used; Get logs
// them differently and then treats both as missing. The recipe table is read at most once until
// CheckRecipeTable or Clear drops it.
struct Cache {
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips;
    std::set<std::string, std::less<>> missing;
    std::optional<nlohmann::json> table;  // loaded on first need; null when absent
};

Cache& C() {
    static Cache c;
    return c;
}

std::shared_ptr<AudioClip> FromWav(const std::string& name, const std::filesystem::path& file) {
    std::string why;
    auto wav = ReadWav(file, &why);
    if (!wav) throw ContentError(file.string() + ": " + why);
    std::vector<float> mono = wav->Mono();
    std::vector<std::int16_t> pcm(mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::clamp(mono[i], -1.0f, 1.0f) * 32767.0f);
    return AudioClip::FromSamples(name, std::move(pcm), wav->sampleRate);
}

std::shared_ptr<AudioClip> FromDocument(const std::string& name, const nlohmann::json& doc,
                                        const json::JsonPlace& place) {
    // The "tracks" key alone marks note data. Anything else, even a non-object, goes to
    // SynthesizeSound, which reports it under `place`.
    if (doc.is_object() && doc.contains("tracks")) {
        MidiSong song = BuildMidiSong(doc, place);
        return AudioClip::FromMidi(name, std::move(song.smf), song.seconds);
    }
    return AudioClip::FromSamples(name, SynthesizeSound(doc, place), kSynthSampleRate);
}

const nlohmann::json& Table() {
    Cache& c = C();
    if (!c.table) {
        // Null is stored before loading, so an absent table is not looked for again. If LoadJson
        // throws, the null stays as well, and later names simply find no entry.
        c.table = nlohmann::json();
        if (Resources::Exists(Sounds::kRecipeTable)) c.table = Resources::LoadJson(Sounds::kRecipeTable);
    }
    return *c.table;
}

std::shared_ptr<AudioClip> Load(const std::string& name) {
    if (Resources::Exists(name, ".wav")) return FromWav(name, Resources::ResolvePath(name, ".wav"));
    if (Resources::Exists(name, ".mid")) {
        const auto file = Resources::ResolvePath(name, ".mid");
        auto bytes = File::ReadAllBytes(file, Resources::kMaxFileBytes);
        // The size test comes first so that copying four bytes stays within the file.
        if (!bytes || bytes->size() < 14 || std::string(bytes->begin(), bytes->begin() + 4) != "MThd")
            throw ContentError(file.string() + ": not a MIDI file");
        // The length is passed as 0 because nothing here measures the file, unlike note data,
        // where BuildMidiSong supplies the seconds.
        return AudioClip::FromMidi(name, std::string(bytes->begin(), bytes->end()), 0);
    }
    if (Resources::Exists(name, ".json"))
        return FromDocument(name, Resources::LoadJson(name), json::JsonPlace(name + ".json"));
    const nlohmann::json& table = Table();
    if (table.is_object()) {
        if (auto it = table.find(name); it != table.end())
            return FromDocument(name, *it, json::JsonPlace(std::string(Sounds::kRecipeTable) + ".json") / name);
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<AudioClip> Sounds::Get(std::string_view name) {
    Cache& c = C();
    if (auto it = c.clips.find(name); it != c.clips.end()) return it->second;
    if (c.missing.count(name)) return nullptr;
    const std::string key(name);
    std::shared_ptr<AudioClip> clip;
    try {
        clip = Load(key);
        if (!clip) Debug::LogWarning("Sound not found - " + key);
    } catch (const std::exception& e) {
        Debug::LogError("Sound cannot be loaded - " + key + ": " + e.what());
    }
    if (!clip) {
        // A remembered miss hides content added later under this name until Clear is called.
        c.missing.insert(key);
        return nullptr;
    }
    c.clips.emplace(key, clip);
    return clip;
}

void Sounds::CheckRecipeTable() {
    // Forces a fresh read of the table. Clips already cached are kept, so Get goes on returning
    // those built from the earlier table.
    C().table.reset();
    const nlohmann::json& table = Table();
    const json::JsonPlace place(std::string(kRecipeTable) + ".json");
    if (table.is_null()) return;
    json::ExpectObject(table, place);
    // The clips are discarded; building them is the test, and the first bad entry's exception
    // reaches the caller.
    for (const auto& [key, recipe] : table.items()) (void)FromDocument(key, recipe, place / key);
}

// Clips still held elsewhere live on through their shared pointers; the next Get for the name
// builds a new one.
void Sounds::Clear() {
    Cache& c = C();
    c.clips.clear();
    c.missing.clear();
    c.table.reset();
}

}  // namespace engine
