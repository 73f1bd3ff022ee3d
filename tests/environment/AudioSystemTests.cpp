// The audio system (music fade, effect pool, interface source, listener, volumes from
// the options) and the music controller (zones by day and night, combat, death), on the
// null output device with the game's own pieces.
#include <gtest/gtest.h>

#include "core/records/LifeObject.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/audio/AudioMixer.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Random.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/AudioSystem.hpp"
#include "environment/AudioVolumSetter.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "environment/EnvironmentComponents.hpp"
#include "environment/MusicController.hpp"
#include "tests/support/ScopedDataDir.hpp"

namespace {

using baseLogic::Audio::AudioSystem;
using engine::AudioClip;
using nlohmann::json;
using QVTPC::MusicController;
using States = QVTPC::MusicController::States;

// Runs the audio system and the music controller in a scene with a game loop stepped at 30 frames
// a second, and checks which clip a source holds, its volume and where it sounds. Requests go in
// through static calls and music changes only as frames run, so music checks follow a Run or Step
// long enough for the fade. The state behind those calls is static and outlives a scene, so the
// fixture resets it before and after each test. The music tests extend the same fixture, moving
// the camera node, setting the clock or flipping the attacked flag, then updating the controller
// directly.
struct FakePlayerController : QVTPC::IPlayerControllerState {
    bool attacked = false;
    bool AnyAttackPlayer() const override { return attacked; }
};

// Every sample has the same value, since the tests tell clips apart by name. At 8000 samples a
// second the default 2 s makes 16000 samples.
std::shared_ptr<AudioClip> Clip(const std::string& name, double seconds = 2) {
    return AudioClip::FromSamples(name, std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 8000), 500), 8000);
}

// A missing source and a source without a clip both give "none", so a check fails with a readable
// name instead of dereferencing null.
std::string Name(const engine::AudioSource* s) { return s && s->clip() ? s->clip()->name() : "none"; }

class AudioSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        engine::RegisterRenderComponents();
        QVTPC::RegisterEnvironmentComponents();
        engine::Random::InitState(7);
        // The loop is built on the scene, so the scene has to exist first and TearDown drops the
        // loop before it.
        loop = std::make_unique<engine::GameLoop>(*scene);
        audio = scene->Instantiate(json::parse(R"({"name": "Audio", "components": [{"type": "AudioSystem"}]})"));
        camera = scene->CreateNode("Camera");
        camera->AddComponent<engine::MainCamera>();
        // This static pointer leads to a member of the fixture, so it must not be used once the
        // test is over.
        QVTPC::SaveConditions::playerController = &controller;
        // Three frames, enough for the audio system to be in place before a test body uses it.
        Run(0.1);
    }
    void TearDown() override {
        loop.reset();
        // The scene goes before the statics are reset, so its components are destroyed while the
        // state they use is still there.
        scene.reset();
        Reset();
    }
    static void Reset() {
        MusicController::ResetStatics();
        QVTPC::SaveConditions::Reset();
        QVTPC::LifeObject::ResetStaticEvents();
        QVTPC::GameGlobalTimer::Reset();
        QVTPC::GameplaySettings::ResetOptionCache();
        engine::AudioMixer::Reset();
        engine::Time::Reset();
    }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest whole frame, so a product just under a whole number
        // does not lose one: 0.5 s is 15 frames and 1.1 s is 33.
        for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5); ++i) loop->RunFrame(1.0f / 30);
    }
    // Inst is dereferenced unchecked, so this is for use only after SetUp has created the audio
    // system.
    AudioSystem& sys() { return *AudioSystem::Inst(); }

    skvtest::ScopedDataDir data{"skv-audio"};
    std::unique_ptr<engine::Scene> scene = std::make_unique<engine::Scene>("world");
    std::unique_ptr<engine::GameLoop> loop;
    engine::Node* audio = nullptr;
    engine::Node* camera = nullptr;
    FakePlayerController controller;
};

TEST_F(AudioSystemTest, AMusicChangeFadesOutForUpToASecondThenStartsTheNewPieceAtFullVolume) {
    ASSERT_NE(AudioSystem::Inst(), nullptr);
    auto a = Clip("a", 30), b = Clip("b", 30), c = Clip("c", 30);
    AudioSystem::PlayMusic(a);
    Run(0.5);
    // The fade takes the volume from 1 to 0 in a second, so 15 frames leave about 0.5. The
    // tolerance covers one frame's step of 0.033 either way.
    EXPECT_NEAR(sys().Music()->volume(), 0.5f, 0.05f);
    // The new clip is not put on the source until the fade ends, even when nothing was playing
    // before.
    EXPECT_EQ(Name(sys().Music()), "none");
    Run(0.6);
    EXPECT_EQ(Name(sys().Music()), "a");
    EXPECT_TRUE(sys().Music()->isPlaying());
    EXPECT_EQ(sys().Music()->volume(), 1.0f);
    EXPECT_FALSE(sys().IsFading());

    // The piece already playing is still faded out and started again.
    Run(2);
    AudioSystem::PlayMusic(a);
    Run(0.5);
    // The first pass began about 0.1 s before the two-second run, so with this half second it
    // stands near 2.6 s.
    EXPECT_GT(sys().Music()->time(), 2.0) << "still the old pass while fading";
    Run(0.6);
    // The fade ends 1 s after the request and 1.1 s have passed, so the new pass is about 0.1 s
    // old.
    EXPECT_LT(sys().Music()->time(), 0.2) << "started again from the beginning";

    // A second request during a fade only replaces the target: no second second of fade.
    AudioSystem::PlayMusic(b);
    Run(0.5);
    AudioSystem::PlayMusic(c);
    // This makes 1.1 s since b was asked for but only 0.6 s since c. Had the second request
    // restarted the fade, it would still be running here.
    Run(0.6);
    EXPECT_EQ(Name(sys().Music()), "c");
    EXPECT_FALSE(sys().IsFading());
}

TEST_F(AudioSystemTest, EffectsTakeTheFivePoolSourcesInTurnAndTheSixthCutsOffTheFirst) {
    const auto& pool = sys().PoolEffects();
    ASSERT_EQ(pool.size(), 5u);
    // The index doubles as the x position, so the check on slot 0 shows that the sixth effect
    // moved the source as well as changing its clip.
    for (int i = 0; i < 6; ++i) AudioSystem::PlayEffect(Clip("fx" + std::to_string(i)), {float(i), 0, 0});
    EXPECT_EQ(Name(pool[0]), "fx5");
    EXPECT_EQ(pool[0]->node()->position().x, 5.0f);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(Name(pool[static_cast<std::size_t>(i)]), "fx" + std::to_string(i));
        EXPECT_TRUE(pool[static_cast<std::size_t>(i)]->isPlaying());
        EXPECT_TRUE(pool[static_cast<std::size_t>(i)]->spatial());
    }
    // Without a position the effect sounds at the main camera.
    camera->SetPosition({3, 4, 5});
    AudioSystem::PlayEffect(Clip("at camera"));
    // Six effects used slots 0 to 4 and then 0 again, so the seventh falls to slot 1.
    EXPECT_EQ(Name(pool[1]), "at camera");
    EXPECT_EQ(pool[1]->node()->position(), (engine::Vector3{3, 4, 5}));
    // The interface source restarts with each sound and has no position.
    AudioSystem::PlayEffect2D(Clip("click", 1));
    Run(0.5);
    AudioSystem::PlayEffect2D(Clip("click2", 1));
    EXPECT_EQ(Name(sys().Effect2D()), "click2");
    // No frame runs between the request and this check. Without a restart the time would still be
    // near 0.5 s.
    EXPECT_LT(sys().Effect2D()->time(), 0.01);
    EXPECT_FALSE(sys().Effect2D()->spatial());
    // A sound that did not load plays nothing and takes no slot's sound away for long.
    AudioSystem::PlayEffect(nullptr, {});
    // The null clip takes its turn in the pool like any other. Slot 2 held fx2, which lasts 2 s
    // and had played for only half a second, so its silence comes from this request and not from
    // the clip's end.
    EXPECT_FALSE(pool[2]->isPlaying());
}

TEST_F(AudioSystemTest, OneInstanceItsOwnListenerOnlyWithoutACameraAndSwitchingItOff) {
    AudioSystem* first = AudioSystem::Inst();
    scene->Instantiate(json::parse(R"({"name": "Audio2", "components": [{"type": "AudioSystem"}]})"));
    Run(0.1);
    EXPECT_EQ(AudioSystem::Inst(), first);
    EXPECT_EQ(scene->Find("Audio2"), nullptr) << "the duplicate removed itself";

    EXPECT_FALSE(sys().Listener()->enabled()) << "the main camera hears";
    camera->SetActive(false);
    Run(0.1);
    EXPECT_TRUE(sys().Listener()->enabled());

    AudioSystem::PlayMusic(Clip("m", 30));
    // Long enough for the fade to end, so that there is a playing piece to pause.
    Run(1.2);
    AudioSystem::SetActive(false);  // a comic is shown
    EXPECT_TRUE(sys().Music()->isPaused());
    AudioSystem::SetActive(true);
    EXPECT_TRUE(sys().Music()->isPlaying());
}

TEST_F(AudioSystemTest, VolumesAreTheOptionsInDecibelsAndFollowEveryChange) {
    // The rows fit -80 * (1 - v)^4 with v held between 0 and 1: 0.5 gives -80 * 0.0625 = -5, while
    // 2 counts as 1 and -1 as 0.
    const std::pair<float, float> table[] = {{1, 0}, {0.5f, -5}, {0, -80}, {0.75f, -0.3125f}, {2, 0}, {-1, -80}};
    for (auto [value, db] : table) EXPECT_FLOAT_EQ(AudioVolumSetter::ToDB(value), db) << value;

    EXPECT_EQ(engine::AudioMixer::GetFloat("MusicVol"), 0.0f);
    QVTPC::GameplaySettings::SetMusicValue(0.5f);
    EXPECT_FLOAT_EQ(*engine::AudioMixer::GetFloat("MusicVol"), -5.0f);
    QVTPC::GameplaySettings::SetAudioEffectValue(0.0f);
    EXPECT_FLOAT_EQ(*engine::AudioMixer::GetFloat("SoundVol"), -80.0f);
    // Decibels become a linear factor here, so -5 dB is a gain of about 0.562.
    EXPECT_NEAR(sys().Music()->effectiveGain(), std::pow(10.0f, -5.0f / 20), 1e-4f);
    // The same formula would give 0.0001 for -80 dB. The exact zero shows that the bottom of the
    // scale is treated as silence.
    EXPECT_EQ(sys().PoolEffects()[0]->effectiveGain(), 0.0f);

    // A new audio system in a later run starts from the stored options.
    engine::AudioMixer::Reset();
    scene = std::make_unique<engine::Scene>("next");
    loop = std::make_unique<engine::GameLoop>(*scene);
    scene->Instantiate(json::parse(R"({"name": "Audio", "components": [{"type": "AudioSystem"}]})"));
    Run(0.1);
    // The mixer was reset but the option cache was not, so -5 can only have come from the stored
    // music option.
    EXPECT_FLOAT_EQ(*engine::AudioMixer::GetFloat("MusicVol"), -5.0f);
}

// The music controller with a default zone (the first; it plays wherever no other zone
// holds the camera, so its own area is a small sphere out of the way), a town, and an
// arena whose music goes on during fights. Zone areas: spheres of radius 0.5 scaled by
// the nodes.
class MusicControllerTest : public AudioSystemTest {
  protected:
    void SetUp() override {
        // The base fixture has to run first, since it makes the scene, the loop and the camera
        // used below.
        AudioSystemTest::SetUp();
        music = scene->Instantiate(json::parse(R"({"name": "Music",
          "components": [{"type": "MusicController", "combatTracks": ["music/combat1", "music/combat2"],
                          "deathClips": ["music/death1"]}],
          "children": [
            {"name": "Wilds", "position": [0, -1000, 0],
             "components": [{"type": "MusicZone", "clips": ["music/valley_day1"], "clipsForNight": ["music/valley_night1"]}]},
            {"name": "Town", "position": [50, 0, 0],
             "components": [{"type": "MusicZone", "clips": ["music/town_day1"], "clipsForNight": ["music/town_night1"]}],
             "children": [{"name": "Square", "scale": [20, 10, 20]},
                          {"name": "Street", "position": [20, 0, 0], "scale": [30, 10, 6]}]},
            {"name": "Arena", "position": [-50, 0, 0], "scale": [20, 10, 20],
             "components": [{"type": "MusicZone", "clips": ["music/menu1"], "OverrideBattle": true}]}]})"));
        mc = music->GetComponent<MusicController>();
        Run(1.2);  // the first update at once, then the fade into the default zone's piece
    }
    // One update and the fade after it.
    void Step() {
        // Updating directly spares the test from waiting for the controller to do it in its own
        // time. The 1.1 s that follow outlast the one-second fade, so the new piece is already on
        // the source when Step returns.
        mc->UpdateMusic();
        Run(1.1);
    }
    std::string Playing() { return Name(sys().Music()); }
    engine::Node* music = nullptr;
    MusicController* mc = nullptr;
};

TEST_F(MusicControllerTest, TheCamerasZoneChoosesThePieceAndTheDefaultZoneCatchesTheRest) {
    EXPECT_EQ(Playing(), "music/valley_day1");
    EXPECT_EQ(mc->ActiveZone()->node()->name(), "Wilds");
    // The street is centred on x = 70 and reaches 15 along x, so x = 83 is inside it. The square
    // ends at x = 60, so only the street can put the camera in the town.
    camera->SetPosition({50 + 20 + 13, 0, 0});  // the far end of the town's street ellipsoid
    Step();
    EXPECT_EQ(mc->ActiveZone()->node()->name(), "Town");
    EXPECT_EQ(Playing(), "music/town_day1");
    // The street's half width along z is 3, so z = 4 is just outside, and x = 70 is beyond the
    // square too.
    camera->SetPosition({50 + 20, 0, 4});  // outside the street's narrow side
    Step();
    EXPECT_EQ(mc->ActiveZone()->node()->name(), "Wilds");
    camera->SetPosition({1000, 0, 0});  // in no zone at all: the default zone stays
    const double before = sys().Music()->time();
    Step();
    EXPECT_EQ(Playing(), "music/valley_day1");
    // The piece was about 0.1 s in and another 1.1 s have passed. A restart would have brought it
    // back to about 0.1 s.
    EXPECT_GT(sys().Music()->time(), before) << "not restarted";
}

TEST_F(MusicControllerTest, CombatMusicWhileAttackedThenTheZonePieceAgain) {
    camera->SetPosition({50, 0, 0});
    Step();
    ASSERT_EQ(Playing(), "music/town_day1");
    controller.attacked = true;
    Step();
    EXPECT_EQ(MusicController::CurrentState(), States::combat);
    EXPECT_TRUE(Playing() == "music/combat1" || Playing() == "music/combat2") << Playing();
    // Either track may be drawn, so the name is kept to show that the next update neither restarts
    // the choice nor swaps the piece.
    const std::string combatPiece = Playing();
    Step();  // still attacked: the combat piece goes on
    EXPECT_EQ(Playing(), combatPiece);
    controller.attacked = false;
    Step();
    EXPECT_EQ(MusicController::CurrentState(), States::free);
    EXPECT_EQ(Playing(), "music/town_day1") << "the zone music restarts after the fight";

    // In a zone that keeps its music in battle no combat piece starts.
    camera->SetPosition({-50, 0, 0});
    Step();
    ASSERT_EQ(Playing(), "music/menu1");
    controller.attacked = true;
    Step();
    // The state itself stays free under OverrideBattle, although the player is being attacked.
    EXPECT_EQ(MusicController::CurrentState(), States::free);
    EXPECT_EQ(Playing(), "music/menu1");
}

TEST_F(MusicControllerTest, NightRunsFrom19To559AndAZoneWithoutNightPiecesPlaysItsDayPiece) {
    struct Case {
        int hour, minute;
        const char* town;
    };
    // The rows stand on both sides of each change, 5:59 against 6:00 and 18:59 against 19:00.
    // Midnight checks that the night range carries over the end of the day.
    const Case cases[] = {{5, 59, "music/town_night1"}, {6, 0, "music/town_day1"},
                          {18, 59, "music/town_day1"}, {19, 0, "music/town_night1"}, {0, 0, "music/town_night1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
        QVTPC::GameGlobalTimer::SetCurrentData(QVTPC::WorldDateTime(856, 5, 2, c.hour, c.minute));
        camera->SetPosition({1000, 0, 0});
        Step();  // back to the default zone, so that the town is a zone change
        camera->SetPosition({50, 0, 0});
        Step();
        EXPECT_EQ(Playing(), c.town);
    }
    QVTPC::GameGlobalTimer::SetCurrentData(QVTPC::WorldDateTime(856, 5, 2, 23, 0));
    camera->SetPosition({-50, 0, 0});
    Step();
    // With no night list the zone falls back to its day list. The town's piece was playing before,
    // so this is a new choice and not a leftover.
    EXPECT_EQ(Playing(), "music/menu1") << "the arena has only a day piece";
}

TEST_F(MusicControllerTest, AfterThePlayersDeathOnlyTheDeathPiecePlaysUntilANewWorldScene) {
    // The two records differ only in their first argument: 0 is taken for the player, 5 for
    // somebody else.
    QVTPC::LifeObject other(5, -1, {}, engine::Quaternion::identity());
    QVTPC::LifeObject::GlobalOnDeath(other);
    EXPECT_EQ(MusicController::CurrentState(), States::free) << "someone else's death";
    QVTPC::LifeObject player(0, -1, {}, engine::Quaternion::identity());
    QVTPC::LifeObject::GlobalOnDeath(player);
    Run(1.1);
    EXPECT_EQ(MusicController::CurrentState(), States::death);
    EXPECT_EQ(Playing(), "music/death1");
    controller.attacked = true;
    camera->SetPosition({50, 0, 0});
    // An attack and a change of zone would each have changed the music earlier. Three updates in a
    // row must leave the death piece alone.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Playing(), "music/death1");
    EXPECT_EQ(MusicController::CurrentState(), States::death);

    // A new world scene's controller starts free.
    controller.attacked = false;
    // The old controller is destroyed at once, before the next is created, so Inst can then name
    // the new one.
    scene->DestroyImmediate(music);
    auto* again = scene->Instantiate(json::parse(R"({"name": "Music2",
        "components": [{"type": "MusicController"}],
        "children": [{"name": "Wilds", "position": [0, -1000, 0],
                      "components": [{"type": "MusicZone", "clips": ["music/valley_day2"]}]}]})"));
    Run(1.2);
    EXPECT_EQ(MusicController::CurrentState(), States::free);
    EXPECT_EQ(MusicController::Inst(), again->GetComponent<MusicController>());
    EXPECT_EQ(Playing(), "music/valley_day2");
}

TEST_F(MusicControllerTest, AZoneWithMissingPiecesPlaysNothingAndReportsEachOnce) {
    engine::LogCapture log;
    // Emptied so that a miss remembered from earlier cannot swallow the warning counted below.
    engine::Sounds::Clear();
    const char* zone = R"({"name": "Cave", "components": [{"type": "MusicZone", "clips": ["music/no_such_piece"]}]})";
    auto* z1 = scene->Instantiate(json::parse(zone));
    auto* z2 = scene->Instantiate(json::parse(zone));
    // Both zones ask for the same piece, so a single warning shows that the second lookup does not
    // report it again.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "Sound not found - music/no_such_piece"), 1u);
    EXPECT_TRUE(z1->GetComponent<QVTPC::MusicZone>()->_clips.empty());
    EXPECT_EQ(z2->GetComponent<QVTPC::MusicZone>()->PickPiece(), nullptr);
    const std::string before = Playing();
    z1->GetComponent<QVTPC::MusicZone>()->Play();
    // A fade started by mistake would be over by now, so an unwanted change would show in the
    // check below.
    Run(1.1);
    EXPECT_EQ(Playing(), before) << "nothing replaced the music";
}

}  // namespace
