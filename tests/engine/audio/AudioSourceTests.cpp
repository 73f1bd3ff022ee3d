// Sources keep their play state with or without a device: play, end, loop, pause while
// disabled; on the null device the same runs through OpenAL and FluidSynth.
#include <gtest/gtest.h>

#include "engine/audio/AudioDevice.hpp"
#include "engine/audio/AudioMixer.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/audio/MidiSong.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

namespace engine {
namespace {

// Drives an AudioSource through whole game-loop frames and checks its play state, position and
// gain. Tone makes a constant signal at 8000 samples a second, so 0.5 s is 4000 samples. The
// fixture runs each test twice, with the output closed and with it open, and the expectations are
// the same for both. Time therefore has to advance with the frames, not with a sound card.
std::shared_ptr<AudioClip> Tone(double seconds) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 8000), 1000);
    return AudioClip::FromSamples("tone", std::move(s), 8000);
}

class AudioSourceTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        Time::Reset();
        AudioMixer::Reset();
        // The output is opened or closed before the source is created, so the source meets the
        // chosen state from the start. A failed assertion here skips the test body.
        if (GetParam()) ASSERT_TRUE(AudioOutput::Open()) << "the null backend always opens";
        else AudioOutput::Close();
        node = scene.CreateNode("Speaker");
        source = &node->AddComponent<AudioSource>();
    }
    void TearDown() override { AudioOutput::Close(); }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so that a product just under a whole number does
        // not lose one: 0.4 s is 12 frames, 0.2 s is 6.
        for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5); ++i) loop.RunFrame(1.0f / 30);
    }
    Scene scene;
    GameLoop loop{scene};
    Node* node = nullptr;
    AudioSource* source = nullptr;
};

TEST_P(AudioSourceTest, AClipPlaysToItsEndOrLoops) {
    source->Play();
    EXPECT_FALSE(source->isPlaying()) << "nothing to play";
    source->SetClip(Tone(0.5));
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Run(0.4);
    EXPECT_TRUE(source->isPlaying());
    Run(0.2);
    EXPECT_FALSE(source->isPlaying());
    source->SetLoop(true);
    source->Play();
    // Two seconds are four passes of the clip, and the position must wrap at each one.
    Run(2);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_LT(source->time(), 0.5);
    source->SetClip(Tone(1));
    EXPECT_FALSE(source->isPlaying()) << "a new clip stops the old one";
}

TEST_P(AudioSourceTest, DisablingPausesAndEnablingCarriesOn) {
    source->SetClip(Tone(1));
    source->Play();
    Run(0.3);
    node->SetActive(false);
    EXPECT_TRUE(source->isPaused());
    Run(1);
    node->SetActive(true);
    EXPECT_TRUE(source->isPlaying());
    // The second spent inactive does not count; had it done so, the one-second clip would have
    // ended.
    EXPECT_NEAR(source->time(), 0.3, 0.05);
    source->Stop();
    node->SetActive(false);
    node->SetActive(true);
    EXPECT_FALSE(source->isPlaying()) << "a stopped source stays stopped";
}

TEST_P(AudioSourceTest, GainIsTheVolumeThroughTheMixerGroup) {
    source->SetOutput("Music");
    source->SetVolume(0.5f);
    AudioMixer::SetFloat("MusicVol", -6.0206f);
    // Source volume times group gain: 0.5 * 0.5 = 0.25. The Sound group is not touched by
    // MusicVol, so moving there gives 0.5 * 1.
    EXPECT_NEAR(source->effectiveGain(), 0.25f, 1e-4f);
    source->SetOutput("Sound");
    EXPECT_NEAR(source->effectiveGain(), 0.5f, 1e-4f);
    source->SetVolume(7);
    EXPECT_EQ(source->volume(), 1.0f);
}

TEST_P(AudioSourceTest, AMidiPieceStreamsWhileItPlays) {
    const auto song = BuildMidiSong(nlohmann::json::parse(R"({"tempo": 120, "tracks": [{"notes": "C4:1 E4:1"}]})"),
                                    json::JsonPlace("t"));
    source->SetClip(AudioClip::FromMidi("tune", song.smf, song.seconds));
    source->SetSpatial(false);
    source->Play();
    // Two beats at 120 bpm last 1 s: the piece is half done here and over after 1.1 s.
    Run(0.5);
    EXPECT_TRUE(source->isPlaying());
    Run(0.6);
    EXPECT_FALSE(source->isPlaying()) << "one pass of a piece that does not loop";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, AudioSourceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NullDevice" : "NoDevice"; });

}  // namespace
}  // namespace engine
