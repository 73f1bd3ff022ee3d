// Every settings control bound to its stored option and applied at once; quality levels
// from the machine; stored values no build writes fall back to the defaults.
#include <cmath>

#include "core/settings/GlobalSettings.hpp"
#include "engine/audio/AudioMixer.hpp"
#include "engine/platform/Localization.hpp"
#include "engine/platform/Log.hpp"
#include "engine/render/QualitySettings.hpp"
#include "environment/AudioVolumSetter.hpp"
#include "tests/ui/UiFixture.hpp"

namespace {

using QVTPC::GameplaySettings;

// Each test begins on the settings screen, reached by a real click from the main menu. If that
// assertion in SetUp fails, gtest skips the test body but still runs TearDown.
struct Settings : uitest::UiFixture {
    void SetUp() override {
        // The mixer is reached through static calls, so levels set by an earlier test would still
        // be there without this reset.
        engine::AudioMixer::Reset();
        UiFixture::SetUp();
        ASSERT_EQ(Ok("click mainMenu/buttons/settings")["screen"], "mainMenuSetting");
    }
    void TearDown() override {
        // The current language is also process-wide: the language test leaves it at Russian, and
        // later tests compare English texts.
        engine::Localization::SetCurrentLanguage("English");
        UiFixture::TearDown();
    }
};

TEST_F(Settings, EveryControlWritesItsStoredOptionAndShowsItAgainOnTheNextRun) {
    struct Case {
        const char* control;
        const char* value;
        const char* key;
        // Expected number both in the store and in the control after the restart; a switch turned
        // off counts as 0.
        double stored;
    };
    const Case cases[] = {
        {"autoSaving", "false", "useAutoSaving", 0},
        {"autoNoFight", "false", "useAutoNoFightMode", 0},
        {"blood", "false", "useBlood", 0},
        {"notifications", "false", "useNotifications", 0},
        {"music", "0.25", "musicValue", 0.25},
        {"effects", "0.75", "audioEffectValue", 0.75},
        {"quality", "1", "QualitySettingsPrefs", 1},
        {"joystickMode", "2", "joystickWalkModes", 2},
        {"walkSensitivity", "1.5", "joystickWalkSensitivity", 1.5},
        {"cameraSensitivity", "0.5", "joystickCameraSensitivity", 0.5},
        {"slowMotion", "4", "slowMotionEffectFrequency", 4},
    };
    for (const Case& c : cases) {
        Ok(std::string("set-widget mainMenuSetting/options/") + c.control + " " + c.value);
        // The key's name picks the getter: keys with Value or Sensitivity are read as floats, the
        // other seven as ints. A new float option named otherwise needs this condition extended.
        const bool isFloat = std::string(c.key).find("Value") != std::string::npos ||
                             std::string(c.key).find("Sensitivity") != std::string::npos;
        // No row expects -1, so a key that was never written fails the comparison below.
        const double stored = isFloat ? engine::PlayerPrefs::GetFloat(c.key, -1) : engine::PlayerPrefs::GetInt(c.key, -1);
        EXPECT_NEAR(stored, c.stored, 1e-6) << c.control;
    }
    // What the rest of the game reads.
    EXPECT_FALSE(GameplaySettings::UseAutoSaving());
    EXPECT_FALSE(GameplaySettings::UseBlood());
    EXPECT_EQ(GameplaySettings::JoystickWalkModes(), QVTPC::JoystickWalkModes::Turn);
    EXPECT_EQ(GameplaySettings::SlowMotionEffectFrequency(), 4);
    EXPECT_EQ(QualitySettingsController::CurrentQuality(), 1);
    // A new run shows the stored values in the controls.
    QVTPC::GameplaySettings::ResetOptionCache();
    // The options were reset just above so that values kept in memory cannot pass for stored ones.
    // Start brings up a new run, hence the second click to reach the settings screen.
    Start();
    Ok("click mainMenu/buttons/settings");
    for (const Case& c : cases)
        EXPECT_NEAR(W(std::string("mainMenuSetting/options/") + c.control)->value, c.stored, 1e-6) << c.control;
}

TEST_F(Settings, VolumesReachTheMixerInDecibelsAtOnce) {
    Ok("set-widget mainMenuSetting/options/music 0.5");
    // The fallback 99 lies far from any expected level, so an unset parameter fails the check.
    // Half volume must give -5 dB, whereas 20 * log10(0.5) would give about -6.02.
    EXPECT_NEAR(engine::AudioMixer::GetFloat("MusicVol").value_or(99), -5.0, 1e-4);
    Ok("set-widget mainMenuSetting/options/effects 0");
    EXPECT_NEAR(engine::AudioMixer::GetFloat("SoundVol").value_or(99), -80.0, 1e-4);
    Ok("set-widget mainMenuSetting/options/effects 1");
    EXPECT_NEAR(engine::AudioMixer::GetFloat("SoundVol").value_or(99), 0.0, 1e-4);
}

TEST_F(Settings, TheQualityLevelChangesHowFarTheWorldIsDrawn) {
    int changes = 0;
    // The callback holds a reference to the local counter, so it must be unsubscribed before the
    // test returns.
    auto token = QualitySettingsController::OnChanged.Subscribe([&] { ++changes; });
    Ok("set-widget mainMenuSetting/options/quality 0");
    const auto low = QualitySettingsController::ReachFor(QualitySettingsController::CurrentQuality());
    // The control takes a level's name as well as its index: Ultra must end up as level 4 below.
    Ok("set-widget mainMenuSetting/options/quality Ultra");
    const auto ultra = QualitySettingsController::ReachFor(QualitySettingsController::CurrentQuality());
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(QualitySettingsController::IsUltraQuality());
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 4) << "the engine draws at the chosen level";
    EXPECT_LT(low.farClip, ultra.farClip);
    EXPECT_LT(low.fogEnd, ultra.fogEnd);
    QualitySettingsController::OnChanged.Unsubscribe(token);
}

TEST(QualityDetection, TheStartingLevelFollowsTheMachinesMemory) {
    // The limits are exclusive: 3001 MB gives level 4 but exactly 3000 gives 3, and 2001 gives 3
    // but 2000 gives 2. Smaller amounts, even 0, stay at 2.
    const std::pair<long long, int> cases[] = {{3001, 4}, {3000, 3}, {2001, 3}, {2000, 2}, {512, 2}, {0, 2}};
    for (const auto& [mb, level] : cases) EXPECT_EQ(QualitySettingsController::DetectLevel(mb), level) << mb;
}

TEST_F(Settings, TheLanguageSwitchesEveryShownTextAtOnce) {
    const auto langs = engine::Localization::languages();
    ASSERT_GE(langs.size(), 2u);
    EXPECT_EQ(W("mainMenuSetting/options/language")->options.at(1), "Russian (Original)");
    Ok("set-widget mainMenuSetting/options/language 1");
    // The option's label differs from the language's name: index 1 reads "Russian (Original)" but
    // selects "Russian".
    EXPECT_EQ(engine::Localization::currentLanguage(), "Russian");
    EXPECT_EQ(W("mainMenuSetting/title")->text, "Настройки");
    EXPECT_EQ(W("mainMenuSetting/options/music")->text, "Музыка");
    // The main menu is not the current screen here, yet its texts must change too.
    EXPECT_EQ(W("mainMenu/buttons/newGame")->text, "Новая игра");
    EXPECT_EQ(W("mainMenuSetting/options/quality")->options.at(0), "Очень низкое");
}

TEST(StoredOptions, ValuesNoBuildWritesFallBackToTheDefaultsWithOneWarning) {
    skvtest::ScopedDataDir dir("ui-options");
    engine::PlayerPrefs::SetFloat("musicValue", 7.0f);
    engine::PlayerPrefs::SetFloat("audioEffectValue", 0.3f);  // fine: kept
    engine::PlayerPrefs::SetInt("slowMotionEffectFrequency", -3);
    // Text under a key that otherwise holds a number: a wrong type, not just a wrong range.
    engine::PlayerPrefs::SetString("useBlood", "maybe");
    engine::PlayerPrefs::SetInt("QualitySettingsPrefs", 17);
    GameplaySettings::ResetOptionCache();
    engine::LogCapture log;
    // Four bad values are mended in one pass that logs a single warning naming the keys, while the
    // valid 0.3 stays untouched.
    SettingsScreen::SanitizeStoredOptions();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "musicValue"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "useBlood"));
    EXPECT_FLOAT_EQ(GameplaySettings::MusicValue(), 1.0f);
    EXPECT_FLOAT_EQ(GameplaySettings::AudioEffectValue(), 0.3f);
    EXPECT_EQ(GameplaySettings::SlowMotionEffectFrequency(), 2);
    EXPECT_TRUE(GameplaySettings::UseBlood());
    // The bad quality level is erased instead of being overwritten with a default number.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("QualitySettingsPrefs"));
    log.Clear();
    // The second pass shows that the repairs reached the store; otherwise the same warning would
    // come back.
    SettingsScreen::SanitizeStoredOptions();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u) << "nothing left to mend";
    // Keeps option values read from this temporary folder from leaking into later tests.
    GameplaySettings::ResetOptionCache();
}

}  // namespace
