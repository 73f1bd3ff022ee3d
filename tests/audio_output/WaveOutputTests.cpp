// What a player hears, measured: the game's audio written through OpenAL Soft's wave-file
// output while the valley runs in real time, then read back and analysed. The music of
// the valley must be audible (not silence, and louder than before it started), a landing
// thud must stand out of it, and halving the music option must lower the music by the
// -5 dB the mixer applies. OpenAL Soft reads its backend and config once per process, so
// this suite is a binary of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "character/GlobalTPCEvents.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/audio/AudioDevice.hpp"
#include "engine/audio/WavFile.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path Dir() {
    static const fs::path dir = fs::temp_directory_path() / ("skv-wave-" + std::to_string(::getpid()));
    return dir;
}

double Rms(const std::vector<float>& s, int rate, double from, double to) {
    const auto a = static_cast<std::size_t>(std::max(0.0, from) * rate);
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    if (b <= a) return 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

double LoudestWindow(const std::vector<float>& s, int rate, double from, double to, double window) {
    double best = 0;
    for (double t = from; t + window <= to; t += window / 2) best = std::max(best, Rms(s, rate, t, t + window));
    return best;
}

class WaveOutput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(engine::AudioOutput::IsOpen()) << "the backend must be chosen before the first device";
        fs::remove_all(Dir());
        fs::create_directories(Dir());
        std::ofstream(Dir() / "alsoft.conf") << "[wave]\nfile=" << (Dir() / "out.wav").string() << "\n";
        setenv("HOME", Dir().c_str(), 1);  // no one's own ~/.alsoftrc
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", (Dir() / "alsoft.conf").c_str(), 1);
        // The synthesiser reads instrument samples from the sound font when a piece first
        // needs them; with a cold disk cache that stalls the first frames and the stream
        // runs dry. Read the file once so the recordings measure the game, not the disk.
        std::ifstream font(engine::AudioOutput::SoundFontPath(), std::ios::binary);
        std::vector<char> chunk(1 << 20);
        while (font.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || font.gcount() > 0) {
        }
    }
    static void TearDownTestSuite() { if (!std::getenv("SKV_KEEP_WAVES")) fs::remove_all(Dir()); }

    // Runs a new valley for `seconds` of real time with the music option at `musicValue`,
    // a landing at `landingAt` seconds, and returns what the output wrote.
    static engine::WavData Record(float musicValue, const std::string& name, double seconds = 4.0,
                                  double landingAt = 3.0) {
        const fs::path data = Dir() / ("data-" + name);
        fs::create_directories(data);
        engine::Application::SetPersistentDataPath(data);
        engine::PlayerPrefs::Reload();
        QVTPC::GameplaySettings::ResetOptionCache();
        QVTPC::GameplaySettings::SetMusicValue(musicValue);
        {
            QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies);
            EXPECT_FALSE(game.Execute("new-game").contains("error"));
            EXPECT_TRUE(engine::AudioOutput::IsOpen());
            const auto start = Clock::now();
            bool landed = false;
            for (int frame = 1;; ++frame) {
                game.Run(QVTPC::HeadlessGame::kFrame);
                const double t = frame * double(QVTPC::HeadlessGame::kFrame);
                if (!landed && t >= landingAt) {
                    QVTPC::GlobalTPCEvents::OnLanding(engine::Vector3{0, 0, 0});
                    landed = true;
                }
                if (t >= seconds) break;
                std::this_thread::sleep_until(start + std::chrono::duration<double>(t));
            }
            const nlohmann::json audio = game.Execute("audio");
            EXPECT_TRUE(audio["music"].is_string()) << audio.dump();
        }
        engine::AudioOutput::Close();  // finishes the file
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        const fs::path kept = Dir() / (name + ".wav");
        fs::rename(Dir() / "out.wav", kept);
        std::string why;
        auto wav = engine::ReadWav(kept, &why);
        EXPECT_TRUE(wav) << why;
        return wav.value_or(engine::WavData{});
    }
};

TEST_F(WaveOutput, MusicAndAnEffectAreHeardAndTheMusicOptionSetsTheLevel) {
    const engine::WavData full = Record(1.0f, "full");
    const engine::WavData half = Record(0.5f, "half");
    const engine::WavData none = Record(0.0f, "none");
    for (const auto* w : {&full, &half, &none}) ASSERT_GT(w->frames(), static_cast<std::size_t>(w->sampleRate * 3.5));
    const auto a = full.Mono(), b = half.Mono(), c = none.Mono();
    const int rate = full.sampleRate;

    // The file starts when the world opens the device and ends when the run closes it, a
    // moment after the last frame; the world's building before the first frame takes a
    // varying time, so the windows are placed from the end: the landing came 1 s before it.
    auto end = [&](const engine::WavData& w) { return static_cast<double>(w.frames()) / w.sampleRate; };
    const double ea = end(full), eb = end(half), ec = end(none);

    // The new world starts its zone's piece at once; measured before the landing.
    const double music = Rms(a, rate, ea - 2.9, ea - 1.3);
    EXPECT_GT(music, 0.01) << "the music is audible";
    const double silent = Rms(c, rate, ec - 2.9, ec - 1.3);
    EXPECT_LT(silent, 0.001) << "with the music option at 0 nothing plays: what is measured is the music";

    // The landing thud stands out of the music, and is there with the music off too.
    const double thud = LoudestWindow(a, rate, ea - 1.3, ea, 0.05);
    EXPECT_GT(thud, 2.5 * music) << "the effect is audible over the music";
    EXPECT_GT(LoudestWindow(c, rate, ec - 1.3, ec, 0.05), 0.05);

    // Half the music option is -5 dB: about 0.56 of the level.
    const double musicHalf = Rms(b, rate, eb - 2.9, eb - 1.3);
    EXPECT_NEAR(musicHalf / music, std::pow(10.0, -5.0 / 20.0), 0.12)
        << "full " << music << ", half " << musicHalf;
    // The effects volume did not change: the thud is as loud as before.
    EXPECT_NEAR(LoudestWindow(b, rate, eb - 1.3, eb, 0.05) / thud, 1.0, 0.25);
}

}  // namespace
