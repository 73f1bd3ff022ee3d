// The settings screen, the graphics quality levels and the volumes in the mixer.
#include <cmath>
#include <fstream>
#include <unistd.h>

#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Localization.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/render/QualitySettings.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"
#include "ui/base/InterfaceAnalytics.hpp"
#include "ui/base/LocalizeAdapter.hpp"

using baseLogic::Localize;
using baseLogic::uiScreens::UIScreensManager;
using QVTPC::GameplaySettings;
using ST = baseLogic::uiScreens::UIScreen::ScreenTypes;
using ui::Widget;
using ui::WidgetKind;

// ---- quality -------------------------------------------------------------------------------------

const std::vector<std::string>& QualitySettingsController::LevelKeys() {
    // The position in this list is the level number, 0 for very low up to 4 for ultra. Relabel
    // fills the quality dropdown in this order and the dropdown's value goes straight to
    // SetCurrentQuality, so the list must keep kLevels entries in the order of ReachFor's table.
    static const std::vector<std::string> keys = {"qualityVeryLow", "qualityLow", "qualityMedium", "qualityHigh",
                                                  "qualityUltra"};
    return keys;
}

// Both bounds are strict: 3000 gives 3 and 2000 gives 2. A size of 0, which stands for a failed
// memory query, also gives 2. Levels 0 and 1 are never picked here, only by the player.
int QualitySettingsController::DetectLevel(long long mb) {
    if (mb > 3000) return 4;
    if (mb > 2000) return 3;
    return 2;
}

long long QualitySettingsController::SystemMemoryMegabytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it can't tell; the 0 returned then leads DetectLevel to its lowest
    // answer, 2.
    if (pages <= 0 || size <= 0) return 0;
    // Widened before the multiplication, because the byte count can exceed a 32-bit long. For
    // example, 1048576 pages of 4096 bytes make 4096 MB, which DetectLevel turns into level 4.
    return static_cast<long long>(pages) * size / (1024 * 1024);
}

void QualitySettingsController::Init() {
    // The default of -1 sends a missing key down the same path as a stored level outside 0 to 4:
    // both are detected anew.
    int level = engine::PlayerPrefs::GetInt(PrefsName, -1);
    if (level < 0 || level >= kLevels) {
        level = DetectLevel(SystemMemoryMegabytes());
        // Sent only when the level was detected. SetCurrentQuality below stores that level, so the
        // next start finds it and skips this branch.
        baseLogic::InterfaceAnalytics::OnSinglePerUserEvent("android_auto_quality-" + std::to_string(level));
    }
    SetCurrentQuality(level);
}

// Out-of-range levels are clamped, so 7 becomes 4. The field, the engine and the stored value are
// all updated before OnChanged is raised, so a subscriber that reads CurrentQuality sees the new
// level. The event is raised even when the level stays the same.
void QualitySettingsController::SetCurrentQuality(int level) {
    currentQuality = std::clamp(level, 0, kLevels - 1);
    engine::QualitySettings::SetQualityLevel(currentQuality);
    engine::PlayerPrefs::SetInt(PrefsName, currentQuality);
    OnChanged.Invoke();
}

// In each row the fog is complete before the far clip (65 of 70 at level 0, 400 of 420 at level
// 4), so objects fade out instead of being cut off at the edge. Keep fogEnd below farClip when
// changing a row. Small objects are drawn from level 2 up, and the clamp keeps the index inside
// the table.
QualitySettingsController::RenderReach QualitySettingsController::ReachFor(int level) {
    static const RenderReach table[kLevels] = {
        {70, 25, 65, false}, {110, 40, 105, false}, {170, 60, 165, true}, {260, 80, 250, true}, {420, 120, 400, true}};
    return table[std::clamp(level, 0, kLevels - 1)];
}

// ---- stored options with values no build writes ----------------------------------------------------

void SettingsScreen::SanitizeStoredOptions() {
    using engine::PlayerPrefs;
    std::vector<std::string> bad;
    auto checkFloat = [&](const char* key, float lo, float hi) {
        if (!PlayerPrefs::HasKey(key)) return;
        const float v = PlayerPrefs::GetFloat(key, NAN);
        // The finite test is needed beside the range test: every comparison with NaN is false, so
        // NaN would pass the bounds alone.
        if (!std::isfinite(v) || v < lo || v > hi) {
            PlayerPrefs::DeleteKey(key);
            bad.push_back(key);
        }
    };
    auto checkInt = [&](const char* key, int lo, int hi) {
        if (!PlayerPrefs::HasKey(key)) return;
        // Lies below every lower bound used here, so a key for which GetInt hands back this
        // default is treated as bad and deleted.
        const int sentinel = -0x7ffffff;
        const int v = PlayerPrefs::GetInt(key, sentinel);
        if (v == sentinel || v < lo || v > hi) {
            PlayerPrefs::DeleteKey(key);
            bad.push_back(key);
        }
    };
    checkFloat("audioEffectValue", 0, 1);
    checkFloat("musicValue", 0, 1);
    // Wider than the sliders, which run from 0.2 to 3: a stored 4 is kept, a stored 6 is deleted.
    checkFloat("joystickWalkSensitivity", 0.1f, 5);
    checkFloat("joystickCameraSensitivity", 0.1f, 5);
    checkInt("slowMotionEffectFrequency", 0, 4);
    checkInt("joystickWalkModes", 0, 2);
    checkInt("useAutoSaving", 0, 1);
    checkInt("useNotifications", 0, 1);
    checkInt("useBlood", 0, 1);
    checkInt("useAutoNoFightMode", 0, 1);
    // -1 is accepted because Init reads it as "no level chosen" and detects one. Deleting a bad
    // level has the same effect, as long as this check runs before Init.
    checkInt(QualitySettingsController::PrefsName, -1, QualitySettingsController::kLevels - 1);
    if (bad.empty()) return;
    std::string names;
    for (const auto& b : bad) names += (names.empty() ? "" : ", ") + b;
    engine::Debug::LogWarning("Settings: stored values out of range were reset to their defaults: " + names);
    GameplaySettings::ResetOptionCache();
}

// ---- the screen ---------------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(GameUI& ui, Widget& panel) : ui_(ui), panel_(panel) {
    // Build comes first because it sets list_, which the handler below dereferences.
    Build();
    qualityToken_ = QualitySettingsController::OnChanged.Subscribe([this] {
        // The level can change without the dropdown being touched, so the control follows the
        // event. It is set silently because the dropdown's own handler calls SetCurrentQuality,
        // which would raise OnChanged again.
        if (Widget* q = list_->Find("quality")) q->SetValueSilently(static_cast<float>(QualitySettingsController::CurrentQuality()));
    });
}

SettingsScreen::~SettingsScreen() {
    // OnChanged is static and outlives this screen, while its handler holds this.
    QualitySettingsController::OnChanged.Unsubscribe(qualityToken_);
}

void SettingsScreen::Build() {
    panel_.Color({0.04f, 0.05f, 0.07f, 0.94f});
    panel_.Add("title", WidgetKind::Text)
        .Anchor(0, 0, 1, 0)
        .Offsets(0, 20, 0, -80)
        .Key("uiSettings")
        .Font(48, ui::UiTextAlign::Center)
        .TextColor(uistyle::kTitle);
    list_ = &panel_.Add("options", WidgetKind::ScrollView).Place(0.5f, 0, 0, 92, 760, 544, 0.5f, 0);
    list_->Layout(ui::LayoutKind::Vertical, 5, 2);
    auto row = [&](const std::string& name, WidgetKind kind, const std::string& key) -> Widget& {
        Widget& w = list_->Add(name, kind).Size(0, 40);
        w.Key(key).Font(22);
        w.fillColor = uistyle::kAccent;
        return w;
    };
    auto toggle = [&](const std::string& name, const std::string& key, std::function<void(bool)> set) {
        // The setter is captured by value because the handler runs long after Build and its locals
        // are gone. Toggles report a float, and anything but 0 counts as on.
        row(name, WidgetKind::Toggle, key).onValueChanged = [set](float v) { set(v != 0); };
    };
    toggle("autoSaving", "setAutoSaving", [](bool v) { GameplaySettings::SetUseAutoSaving(v); });
    toggle("autoNoFight", "setAutoNoFight", [](bool v) { GameplaySettings::SetUseAutoNoFightMode(v); });
    toggle("blood", "setBlood", [](bool v) { GameplaySettings::SetUseBlood(v); });
    toggle("notifications", "setNotifications", [](bool v) {
        // Stored before the hook runs, so reminders rescheduled by it can read the new choice.
        GameplaySettings::SetUseNotifications(v);
        if (onNotificationsChanged) onNotificationsChanged();
    });
    auto slider = [&](const std::string& name, const std::string& key, float lo, float hi,
                      std::function<void(float)> set) {
        Widget& s = row(name, WidgetKind::Slider, key);
        s.minValue = lo;
        s.maxValue = hi;
        s.onValueChanged = std::move(set);
    };
    slider("music", "setMusic", 0, 1, [](float v) { GameplaySettings::SetMusicValue(v); });
    slider("effects", "setEffects", 0, 1, [](float v) { GameplaySettings::SetAudioEffectValue(v); });
    Widget& quality = row("quality", WidgetKind::Dropdown, "setQuality");
    // A dropdown's value is the index of the chosen option, which here is the level itself.
    quality.onValueChanged = [](float v) { QualitySettingsController::SetCurrentQuality(static_cast<int>(v)); };
    Widget& language = row("language", WidgetKind::Dropdown, "setLanguage");
    language.onValueChanged = [this](float v) {
        // The index refers to the same list that Relabel used for the options, so the language's
        // real name is taken from here and not from the shown text. Relabel runs only when the
        // switch succeeded.
        const auto langs = engine::Localization::languages();
        const auto i = static_cast<std::size_t>(v);
        if (i < langs.size() && engine::Localization::SetCurrentLanguage(langs[i])) Relabel();
    };
    Widget& mode = row("joystickMode", WidgetKind::Dropdown, "setJoystickMode");
    mode.onValueChanged = [](float v) {
        // The index is cast straight to the enum, so the three labels in Relabel must stay in the
        // order of the enum's values.
        GameplaySettings::SetJoystickWalkModes(static_cast<QVTPC::JoystickWalkModes>(static_cast<int>(v)));
    };
    slider("walkSensitivity", "setWalkSensitivity", 0.2f, 3, [](float v) { GameplaySettings::SetJoystickWalkSensitivity(v); });
    slider("cameraSensitivity", "setCameraSensitivity", 0.2f, 3,
           [](float v) { GameplaySettings::SetJoystickCameraSensitivity(v); });
    Widget& slow = row("slowMotion", WidgetKind::Dropdown, "setSlowMotion");
    slow.onValueChanged = [](float v) { GameplaySettings::SetSlowMotionEffectFrequency(static_cast<int>(v)); };
    panel_.Add("back", WidgetKind::Button)
        .Place(0.5f, 1, 0, -38, 300, 54)
        .Key("uiBack")
        .Font(26, ui::UiTextAlign::Center)
        .Color(uistyle::kButton)
        .onClick = [this] { Back(); };
    // Must stay last: Relabel and the Refresh it calls look up the rows by name and use them
    // without a null check.
    Relabel();
}

// Option texts are plain strings without keys, so Relocalize can't be relied on for them and they
// are rebuilt by hand. The lists are filled before Refresh sets the selected indexes. A row
// renamed in Build must be renamed here and in Refresh too.
void SettingsScreen::Relabel() {
    Widget* quality = list_->Find("quality");
    quality->options.clear();
    for (const auto& k : QualitySettingsController::LevelKeys()) quality->options.push_back(Localize(k));
    Widget* language = list_->Find("language");
    language->options.clear();
    for (const auto& l : engine::Localization::languages())
        language->options.push_back(l == "Russian" ? "Russian (Original)" : l);
    Widget* mode = list_->Find("joystickMode");
    mode->options = {Localize("Strafe"), Localize("StrafeInShootingOnly"), Localize("Turn")};
    Widget* slow = list_->Find("slowMotion");
    slow->options.clear();
    // The keys count from 1 and the stored values from 0: value 0 shows slowMoSettings01 and value
    // 4 shows slowMoSettings05.
    for (int i = 1; i <= 5; ++i) slow->options.push_back(Localize("slowMoSettings0" + std::to_string(i)));
    // Every screen's keyed texts follow the language at once.
    ui_.canvas().root().Relocalize();
    Refresh();
}

void SettingsScreen::Refresh() {
    // Silent, so that showing a value doesn't run the row's handler and store it again. Switches
    // arrive as 0 or 1.
    auto set = [&](const char* name, float v) { list_->Find(name)->SetValueSilently(v); };
    set("autoSaving", GameplaySettings::UseAutoSaving());
    set("autoNoFight", GameplaySettings::UseAutoNoFightMode());
    set("blood", GameplaySettings::UseBlood());
    set("notifications", GameplaySettings::UseNotifications());
    set("music", GameplaySettings::MusicValue());
    set("effects", GameplaySettings::AudioEffectValue());
    set("quality", static_cast<float>(QualitySettingsController::CurrentQuality()));
    const auto langs = engine::Localization::languages();
    // A current language missing from the list selects the first entry.
    const auto cur = std::find(langs.begin(), langs.end(), engine::Localization::currentLanguage());
    set("language", static_cast<float>(cur == langs.end() ? 0 : cur - langs.begin()));
    set("joystickMode", static_cast<float>(GameplaySettings::JoystickWalkModes()));
    set("walkSensitivity", GameplaySettings::JoystickWalkSensitivity());
    set("cameraSensitivity", GameplaySettings::JoystickCameraSensitivity());
    set("slowMotion", static_cast<float>(std::clamp(GameplaySettings::SlowMotionEffectFrequency(), 0, 4)));
}

// The target is held as a plain int and cast unchecked, so SetReturnScreen must be given a valid
// ScreenTypes value.
void SettingsScreen::Back() {
    UIScreensManager::ShowScreen(static_cast<ST>(returnTo_));
}
