// Sound data: note strings to MIDI files, effect recipes to samples, WAVE files read
// safely, the mixer's decibels, and the sound library's look-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/AudioMixer.hpp"
#include "engine/audio/MidiSong.hpp"
#include "engine/audio/SoundSynth.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/audio/WavFile.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"

namespace engine {
namespace {

using json = nlohmann::json;

// Follows sound data from text and bytes to something playable. Note strings become MIDI file
// bytes in BuildMidiSong, recipes become 16-bit samples in SynthesizeSound, and buffers laid out
// by the Wav helper become floats in ParseWav. SoundsTest then writes such files under a temporary
// content root and fetches them by name through Sounds::Get. The mixer, the sound library and the
// content root are static state shared by the process, so tests that use them reset them first.
TEST(MidiSong, PitchNamesMapToGeneralMidiKeys) {
    // A key is 12 * (octave + 1) plus the step in the octave, so F#3 is 12 * 4 + 6 = 54. B#9 would
    // be 132, past the top key 127, and gives -1 like text that is no note. A bare number is the
    // key itself, within the same limit.
    const std::pair<const char*, int> cases[] = {{"C4", 60}, {"A4", 69}, {"F#3", 54}, {"Bb2", 46}, {"C-1", 0},
                                                 {"G9", 127}, {"36", 36}, {"B#9", -1}, {"H4", -1}, {"C", -1},
                                                 {"C4x", -1}, {"128", -1}, {"", -1}};
    for (auto [name, key] : cases) EXPECT_EQ(MidiKey(name), key) << name;
}

TEST(MidiSong, BuildsAFormatOneFileWhoseTracksEndTogether) {
    // The first track has 1 + 1 + 0.5 + 0.5 = 3 beats and 1 + 2 + 1 = 4 notes: a chord counts each
    // of its keys, and R takes time without being a note.
    const json doc = json::parse(R"({"tempo": 120, "tracks": [
        {"program": 73, "notes": "C4:1 E4+G4:1 | R:0.5 A4:1/2@100"},
        {"channel": 9, "repeat": 4, "notes": "36:1"}]})");
    const MidiSong song = BuildMidiSong(doc, engine::json::JsonPlace("song.json"));
    // The header chunk is 14 bytes long, so a shorter result must stop the test before the fixed
    // offsets are read. Its numbers are big-endian, with the low bytes of format and track count
    // at 9 and 11.
    ASSERT_GE(song.smf.size(), 14u);
    EXPECT_EQ(song.smf.substr(0, 4), "MThd");
    EXPECT_EQ(static_cast<unsigned char>(song.smf[9]), 1) << "format 1";
    EXPECT_EQ(static_cast<unsigned char>(song.smf[11]), 3) << "conductor and two tracks";
    // The longer track lasts 4 beats at 120 bpm: 2 s; the first is 3 beats and waits.
    EXPECT_DOUBLE_EQ(song.seconds, 2.0);
    EXPECT_EQ(song.notes, 4 + 4);
    std::size_t tracks = 0;
    for (std::size_t p = song.smf.find("MTrk"); p != std::string::npos; p = song.smf.find("MTrk", p + 4)) ++tracks;
    EXPECT_EQ(tracks, 3u);
}

TEST(MidiSong, BadNoteDataNamesTheTrack) {
    // One fault per row: no length, an unknown pitch, a zero length, too large a value after @, a
    // program over 127, an unknown key, a zero tempo, no tracks.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"tracks": [{"notes": "C4"}]})", "/tracks/0/notes"},
        {R"({"tracks": [{"notes": "X4:1"}]})", "/tracks/0/notes"},
        {R"({"tracks": [{"notes": "C4:0"}]})", "/tracks/0/notes"},
        {R"({"tracks": [{"notes": "C4:1@200"}]})", "/tracks/0/notes"},
        {R"({"tracks": [{"notes": "C4:1", "program": 128}]})", "/tracks/0/program"},
        {R"({"tracks": [{"notes": "C4:1", "instrument": 3}]})", "/tracks/0/instrument"},
        {R"({"tempo": 0, "tracks": [{"notes": "C4:1"}]})", "/tempo"},
        {R"({"tracks": []})", "/tracks"},
    };
    for (auto [text, where] : cases) {
        try {
            BuildMidiSong(json::parse(text), engine::json::JsonPlace("music/x.json"));
            ADD_FAILURE() << "accepted " << text;
        } catch (const ContentError& e) {
            // File name and JSON pointer must stand together, as in "music/x.json:
            // /tracks/0/notes", so that the faulty entry can be found from the message alone.
            EXPECT_NE(std::string(e.what()).find(std::string("music/x.json: ") + where), std::string::npos)
                << e.what();
        }
    }
}

TEST(SoundSynth, RecipesGiveTheSameNormalisedSamplesEveryTime) {
    const json recipe = json::parse(R"({"duration": 0.5, "peak": 0.5, "layers": [
        {"wave": "noise", "decay": 0.1, "lowpass": 2000}, {"wave": "sine", "freq": 440, "start": 0.1}]})");
    const auto a = SynthesizeSound(recipe, engine::json::JsonPlace("r"));
    const auto b = SynthesizeSound(recipe, engine::json::JsonPlace("r"));
    // Equality here means the noise layer has to be repeatable from call to call.
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(0.5 * kSynthSampleRate));
    int peak = 0;
    for (auto s : a) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // The loudest sample is scaled to peak times full scale, 0.5 * 32767 = 16383.5, however the
    // layers add up.
    EXPECT_NEAR(peak, 0.5 * 32767, 2);
    EXPECT_EQ(a.back(), 0) << "faded at the end";
    for (const char* bad : {R"({"duration": 0, "layers": [{}]})", R"({"duration": 1, "layers": []})",
                            R"({"duration": 1, "layers": [{"wave": "pluck"}]})",
                            R"({"duration": 1, "layers": [{"freq": -3}]})", R"({"duration": 11, "layers": [{}]})"})
        EXPECT_THROW(SynthesizeSound(json::parse(bad), engine::json::JsonPlace("r")), ContentError) << bad;
}

// Lays out a WAVE file in memory: RIFF header, fmt chunk, data chunk. Arguments are not checked,
// so a test can ask for a senseless header such as zero channels. Data should have an even length,
// as no pad byte is added.
std::vector<std::uint8_t> Wav(std::uint16_t format, int channels, int bits, const std::vector<std::uint8_t>& data,
                              bool extensible = false) {
    std::vector<std::uint8_t> b;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { b.push_back(v & 0xFF); b.push_back(static_cast<std::uint8_t>(v >> 8)); };
    const std::uint32_t fmtSize = extensible ? 40 : 16;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 data bytes and a 16-byte fmt chunk give 4
    // + 8 + 16 + 8 + 4 = 40 in a file of 48.
    u32(static_cast<std::uint32_t>(4 + 8 + fmtSize + 8 + data.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(fmtSize);
    u16(extensible ? 0xFFFE : format);
    u16(static_cast<std::uint16_t>(channels));
    u32(8000);
    u32(static_cast<std::uint32_t>(8000 * channels * bits / 8));
    u16(static_cast<std::uint16_t>(channels * bits / 8));
    u16(static_cast<std::uint16_t>(bits));
    if (extensible) {
        // The 22 extra bytes are valid bits (2), channel mask (4) and subformat (16), whose first
        // two bytes carry the real format code. With this count and the 16 plain bytes they fill
        // the 40 declared.
        u16(22);
        u16(static_cast<std::uint16_t>(bits));
        u32(3);
        u16(format);
        for (int i = 0; i < 14; ++i) b.push_back(0);
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(WavFile, ReadsIntegerAndExtensibleFloatPcm) {
    // Bytes 00 40 are 0x4000 = 16384, and 16384 / 32768 = 0.5.
    auto pcm = ParseWav(Wav(1, 1, 16, {0x00, 0x40, 0x00, 0xC0}));  // 0.5, -0.5
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->sampleRate, 8000);
    ASSERT_EQ(pcm->samples.size(), 2u);
    EXPECT_FLOAT_EQ(pcm->samples[0], 0.5f);
    EXPECT_FLOAT_EQ(pcm->samples[1], -0.5f);

    std::vector<std::uint8_t> floats(16);
    const float v[4] = {0.25f, -0.25f, 1.0f, 0.0f};
    std::memcpy(floats.data(), v, sizeof v);
    auto f = ParseWav(Wav(3, 2, 32, floats, true));
    ASSERT_TRUE(f);
    // Four floats in two channels make two frames. Mono averages each one: (0.25 - 0.25) / 2 = 0
    // and (1 + 0) / 2 = 0.5.
    EXPECT_EQ(f->frames(), 2u);
    EXPECT_FLOAT_EQ(f->Mono()[0], 0.0f);
    EXPECT_FLOAT_EQ(f->Mono()[1], 0.5f);
}

TEST(WavFile, DamagedFilesAreRefusedOrCutWithoutReadingPastTheEnd) {
    const auto good = Wav(1, 1, 16, {1, 0, 2, 0, 3, 0});
    std::string why;
    EXPECT_FALSE(ParseWav(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}, &why));
    EXPECT_FALSE(ParseWav(Wav(2, 1, 16, {0, 0}), &why)) << "ADPCM is not read";
    EXPECT_EQ(why, "unsupported sample encoding");
    EXPECT_FALSE(ParseWav(Wav(1, 0, 16, {0, 0}), &why));
    // Every truncation of a good file either fails or reads only the samples present.
    for (std::size_t n = 0; n < good.size(); ++n) {
        auto w = ParseWav(std::span(good.data(), n));
        if (w) {
            EXPECT_LE(w->samples.size(), 3u);
        }
    }
    // A data chunk claiming more than the file holds reads what is there.
    auto longClaim = good;
    // The 4-byte size field sits just before the 6 data bytes, so its two low bytes are 10 and 9
    // from the end. The claim becomes 65535 bytes.
    longClaim[longClaim.size() - 10] = 0xFF;
    longClaim[longClaim.size() - 9] = 0xFF;
    auto cut = ParseWav(longClaim);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 3u);
}

TEST(AudioMixer, ExposedParametersAreDecibelsHeldInRange) {
    AudioMixer::Reset();
    EXPECT_FALSE(AudioMixer::SetFloat("MasterVol", -3));
    EXPECT_FALSE(AudioMixer::SetFloat("MusicVol", std::nanf("")));
    // Gain is 10^(dB / 20), so -6.0206 dB halves the signal. The untouched Sound group stays at a
    // factor of 1.
    EXPECT_TRUE(AudioMixer::SetFloat("MusicVol", -6.0206f));
    EXPECT_NEAR(AudioMixer::GroupGain("Music"), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(AudioMixer::GroupGain("Sound"), 1.0f);
    // An out-of-range level is accepted and clamped, unlike NaN or an unknown name. The formula
    // would give 0.0001 at -80 dB, so the exact 0 is a case of its own.
    EXPECT_TRUE(AudioMixer::SetFloat("SoundVol", -200));
    EXPECT_EQ(AudioMixer::GetFloat("SoundVol"), AudioMixer::kMinDb);
    EXPECT_EQ(AudioMixer::GroupGain("Sound"), 0.0f) << "-80 dB is silence";
    EXPECT_FALSE(AudioMixer::GetFloat("nope"));
    AudioMixer::Reset();
}

// Gives each test a content root of its own. The process id in the path keeps test programs
// running side by side apart, and clearing the library on both sides keeps clips from another root
// out of the look-ups.
class SoundsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("skv-sounds-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "sounds");
        Resources::SetContentRoot(dir_);
        Sounds::Clear();
    }
    void TearDown() override {
        Sounds::Clear();
        Resources::ResetContentRoot();
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any look-up. Binary mode keeps WAVE bytes unchanged.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::filesystem::path dir_;
};

TEST_F(SoundsTest, LooksUpRecordingsNoteDataRecipesAndTheTableInThatOrder) {
    const auto wav = Wav(1, 1, 16, {0, 0x40, 0, 0x40});
    Write("sounds/rec.wav", std::string(wav.begin(), wav.end()));
    Write("sounds/rec.json", R"({"duration": 1, "layers": [{}]})");  // the recording wins
    Write("sounds/tune.json", R"({"tempo": 60, "tracks": [{"notes": "C4:2"}]})");
    Write("sounds/SynthesizedSounds.json", R"({"sounds/beep": {"duration": 0.1, "layers": [{"freq": 880}]}})");
    auto rec = Sounds::Get("sounds/rec");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->kind(), AudioClip::Kind::Samples);
    // Two samples match the 4 data bytes of the recording; the one-second recipe would give far
    // more.
    EXPECT_EQ(rec->samples().size(), 2u);
    auto tune = Sounds::Get("sounds/tune");
    ASSERT_TRUE(tune);
    EXPECT_EQ(tune->kind(), AudioClip::Kind::Music);
    EXPECT_DOUBLE_EQ(tune->length(), 2.0);
    auto beep = Sounds::Get("sounds/beep");
    ASSERT_TRUE(beep);
    EXPECT_NEAR(beep->length(), 0.1, 1e-3);
    EXPECT_EQ(Sounds::Get("sounds/beep"), beep) << "loaded once, shared";
}

TEST_F(SoundsTest, AMissingOrBrokenSoundPlaysNothingAndIsReportedOnce) {
    Write("sounds/broken.wav", "RIFF....WAVEjunk");
    Write("sounds/bad.json", R"({"duration": -1, "layers": [{}]})");
    // The capture must exist before the first look-up, since later ones for the same name report
    // nothing.
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Sounds::Get("sounds/none"), nullptr);
        EXPECT_EQ(Sounds::Get("sounds/broken"), nullptr);
        EXPECT_EQ(Sounds::Get("sounds/bad"), nullptr);
        EXPECT_EQ(Sounds::Get("../outside"), nullptr);
    }
    EXPECT_EQ(log.Count(LogLevel::Warning, "Sound not found - sounds/none"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "sounds/broken"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "sounds/bad.json: /duration"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "../outside") + log.Count(LogLevel::Warning, "../outside"), 1u);
}

// Every sound and piece the game ships builds.
TEST(ShippedSounds, EveryRecipeAndPieceBuilds) {
    Resources::ResetContentRoot();
    Sounds::Clear();
    EXPECT_NO_THROW(Sounds::CheckRecipeTable());
    int pieces = 0;
    for (const auto& e : std::filesystem::directory_iterator(Resources::ContentRoot() / "music")) {
        if (e.path().extension() != ".json") continue;
        const std::string name = "music/" + e.path().stem().string();
        SCOPED_TRACE(name);
        // Building the piece directly lets a ContentError fail the test, where Sounds::Get would
        // log it and return null.
        const MidiSong song = BuildMidiSong(Resources::LoadJson(name), engine::json::JsonPlace(name + ".json"));
        EXPECT_GT(song.seconds, 10.0) << "a piece long enough to loop without nagging";
        ++pieces;
    }
    // Without a minimum, an empty folder would pass with nothing checked.
    EXPECT_GE(pieces, 5);
    Sounds::Clear();
}

}  // namespace
}  // namespace engine
