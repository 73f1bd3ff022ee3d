// The settings asset, the cached player options and the price rule.
#include "core/settings/GlobalSettings.hpp"

#include <cmath>

#include "core/database/ContentFields.hpp"
#include "core/database/GameDataBase.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/Resources.hpp"

namespace QVTPC {

using engine::json::JsonPlace;
using nlohmann::json;

PlayerModificationsRecord GlobalSettings::PlayerModifications;
// Null until Inst() builds the settings or SetInstance hands some over; Reset makes it null again.
std::unique_ptr<GlobalSettings> GlobalSettings::inst;
bool GraphicsSettings::UseCameraOffsetInMeleeFighting = true;
Event<> GameplaySettings::OnAudioSettingsChanged;

// ---- options -----------------------------------------------------------------------------

namespace {

// One stored option: loaded from the preferences on first read, written through at once.
template <typename T>
struct Option {
    // A bare pointer, so the text must outlive the option; string literals do. It is also the name
    // in the preferences, so changing it loses the value a player has stored.
    const char* key;
    T def;
    // Empty means not read yet, which is different from holding the default.
    std::optional<T> cached;

    // Reads the preferences once and then answers from the cache, so a value changed there by
    // other means is not noticed until the cache is emptied.
    T Get() {
        if (!cached) cached = Load();
        return *cached;
    }
    void Set(T v) {
        cached = v;
        Store(v);
    }
    T Load() const;
    void Store(T v) const;
};

// Load and Store have bodies only for float, int and bool, the types used in Options. An option of
// another type needs its own pair, or the program will not link, and the pair has to stand before
// the first use of that type's Get or Set.
template <>
float Option<float>::Load() const {
    return engine::PlayerPrefs::GetFloat(key, def);
}
template <>
void Option<float>::Store(float v) const {
    engine::PlayerPrefs::SetFloat(key, v);
}
template <>
int Option<int>::Load() const {
    return engine::PlayerPrefs::GetInt(key, def);
}
template <>
void Option<int>::Store(int v) const {
    engine::PlayerPrefs::SetInt(key, v);
}
// Booleans are stored as 1 and 0; only 1 reads as on.
template <>
bool Option<bool>::Load() const {
    return engine::PlayerPrefs::GetInt(key, def ? 1 : 0) == 1;
}
template <>
void Option<bool>::Store(bool v) const {
    engine::PlayerPrefs::SetInt(key, v ? 1 : 0);
}

// Each row gives key, default and an empty cache, so building this struct reads nothing; the
// preferences are consulted option by option on first use.
struct Options {
    Option<float> audioEffectValue{"audioEffectValue", 1.0f, {}};
    Option<float> musicValue{"musicValue", 1.0f, {}};
    Option<int> slowMotionEffectFrequency{"slowMotionEffectFrequency", 2, {}};
    Option<bool> useAutoSaving{"useAutoSaving", true, {}};
    Option<bool> useNotifications{"useNotifications", true, {}};
    Option<bool> useBlood{"useBlood", true, {}};
    Option<bool> useAutoNoFightMode{"useAutoNoFightMode", true, {}};
    Option<int> joystickWalkModes{"joystickWalkModes", 0, {}};
    Option<float> joystickWalkSensitivity{"joystickWalkSensitivity", 1.0f, {}};
    Option<float> joystickCameraSensitivity{"joystickCameraSensitivity", 1.0f, {}};
};

// One shared instance, made on the first call, so the options do not depend on the order in which
// static objects are initialized.
Options& Opts() {
    static Options o;
    return o;
}

}  // namespace

float GameplaySettings::AudioEffectValue() {
    return Opts().audioEffectValue.Get();
}
void GameplaySettings::SetAudioEffectValue(float v) {
    Opts().audioEffectValue.Set(v);
    // Raised after the value is cached and stored, so a handler that reads the volume back gets
    // the new one. It is raised even when the value did not change.
    OnAudioSettingsChanged();
}
float GameplaySettings::MusicValue() {
    return Opts().musicValue.Get();
}
void GameplaySettings::SetMusicValue(float v) {
    Opts().musicValue.Set(v);
    // The same event as for effects and it carries no argument, so a handler cannot tell which
    // volume changed and has to read both.
    OnAudioSettingsChanged();
}
int GameplaySettings::SlowMotionEffectFrequency() {
    return Opts().slowMotionEffectFrequency.Get();
}
void GameplaySettings::SetSlowMotionEffectFrequency(int v) {
    Opts().slowMotionEffectFrequency.Set(v);
}
bool GameplaySettings::UseAutoSaving() {
    return Opts().useAutoSaving.Get();
}
void GameplaySettings::SetUseAutoSaving(bool v) {
    Opts().useAutoSaving.Set(v);
}
bool GameplaySettings::UseNotifications() {
    return Opts().useNotifications.Get();
}
void GameplaySettings::SetUseNotifications(bool v) {
    Opts().useNotifications.Set(v);
}
bool GameplaySettings::UseBlood() {
    return Opts().useBlood.Get();
}
void GameplaySettings::SetUseBlood(bool v) {
    Opts().useBlood.Set(v);
}
bool GameplaySettings::UseAutoNoFightMode() {
    return Opts().useAutoNoFightMode.Get();
}
void GameplaySettings::SetUseAutoNoFightMode(bool v) {
    Opts().useAutoNoFightMode.Set(v);
}
QVTPC::JoystickWalkModes GameplaySettings::JoystickWalkModes() {
    const int stored = Opts().joystickWalkModes.Get();
    // The test assumes that Strafe is the lowest mode and Turn the highest; a mode added outside
    // that span would be turned into Strafe until these bounds are moved.
    if (stored < static_cast<int>(JoystickWalkModes::Strafe) ||
        stored > static_cast<int>(JoystickWalkModes::Turn)) {
        // A value no build ever wrote: steer the default way rather than with an undefined mode.
        engine::Debug::LogWarning("Unknown joystickWalkModes " + std::to_string(stored) + "; using Strafe");
        // Only the cache is corrected, not the stored preference. Later calls find a valid mode
        // and do not warn again, but after a cache reset the stored value is read and reported
        // once more.
        Opts().joystickWalkModes.cached = static_cast<int>(JoystickWalkModes::Strafe);
        return JoystickWalkModes::Strafe;
    }
    // The qualified name is needed because a plain JoystickWalkModes here would name this method.
    // In front of :: the lookup skips functions, which is why the short form works above.
    return static_cast<QVTPC::JoystickWalkModes>(stored);
}
void GameplaySettings::SetJoystickWalkModes(QVTPC::JoystickWalkModes v) {
    Opts().joystickWalkModes.Set(static_cast<int>(v));
}
float GameplaySettings::JoystickWalkSensitivity() {
    return Opts().joystickWalkSensitivity.Get();
}
void GameplaySettings::SetJoystickWalkSensitivity(float v) {
    Opts().joystickWalkSensitivity.Set(v);
}
float GameplaySettings::JoystickCameraSensitivity() {
    return Opts().joystickCameraSensitivity.Get();
}
void GameplaySettings::SetJoystickCameraSensitivity(float v) {
    Opts().joystickCameraSensitivity.Set(v);
}

// Empties the caches by replacing all options with new ones. The preferences are not touched, so
// the next read of each option loads its stored value again.
void GameplaySettings::ResetOptionCache() {
    Opts() = Options{};
}

// Maps the frequency option to the least time between two slow motions. At 0 the interval is
// infinite, so no finite wait reaches it; 3 and 4 both ask for no wait and differ only in
// SlowMoDurationMultiplier. An unknown number gets the interval of 2, the option's default.
float GameplaySettings::MinIntervalSlowMotion() {
    switch (SlowMotionEffectFrequency()) {
        case 0:
            return std::numeric_limits<float>::infinity();
        case 1:
            return 30.0f;
        case 2:
            return 10.0f;
        case 3:
            return 0.0f;
        case 4:
            return 0.0f;
        default:
            return 10.0f;
    }
}

float GameplaySettings::SlowMoDurationMultiplier() {
    return SlowMotionEffectFrequency() == 4 ? 2.0f : 1.0f;
}

// ---- price -------------------------------------------------------------------------------

int GameplaySettings::GetPrice(int prefubID) const {
    const auto* tmpl = GameDataBase::Get(prefubID);
    if (!tmpl) return 0;  // no such template: nothing to pay
    // Only weapons have a cost curve; every other template is sold at its base price.
    const auto* weapon = dynamic_cast<const GameDataBase::Weapons*>(tmpl);
    if (!weapon) return tmpl->basePrice;
    // The first entry for the weapon's type decides, since every path past the type test returns;
    // a second entry for the same type has no effect. A type without an entry falls through to the
    // base price.
    for (const auto& c : Coeficents) {
        if (c.Type != weapon->type) continue;
        // The curve is authored in single precision: a bonus of 1.7320508 (the root of 3)
        // squared is 3, not the 2.9999999 of a wider power.
        const float power = static_cast<float>(
            std::pow(static_cast<double>(weapon->paramBonus), static_cast<double>(c.WeaponCostProgressPov)));
        // A negative bonus under a fractional power has no value on the curve.
        if (std::isnan(power)) return weapon->basePrice;
        // The power is cut to a whole number before it is multiplied, so prices move in steps of
        // the multiplier: a bonus of 2.5 with exponent 1.5 gives about 3.95, cut to 3, and a
        // multiplier of 10 makes that 30, not 39. A bonus of 0.5 squared is 0.25, cut to 0, so the
        // price is 0.
        const double price =
            static_cast<double>(c.WeaponCostMultiplier) * std::trunc(static_cast<double>(power));
        // A price is never negative, and an absurd curve stays representable.
        if (!(price > 0.0)) return 0;
        // Casting a double outside the range of int is undefined, so the cap must come before the
        // cast; an infinite price ends here too. A NaN, as from a multiplier of 0 times an
        // infinite power, has already returned 0, because the negated comparison above is true for
        // it.
        if (price >= static_cast<double>(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        // The cast drops any fraction left by the multiplier: 2.5 times 3 is 7.5 and costs 7.
        return static_cast<int>(price);
    }
    return weapon->basePrice;
}

// ---- the asset -----------------------------------------------------------------------------

namespace {

// Where a tunable may lie: a share or chance is a number in [0, 1], everything else a
// count, a length of time, a distance or a factor, which is never negative.
enum class Range { NonNegative, Unit };

// The value is both input and output: what it holds on entry is the fallback for a member the file
// omits, so the defaults live in the settings types and not here. The range checks run on the
// outcome, whichever source it came from.
template <typename T>
void ReadTunable(const json& g, const char* name, T& value, Range range, const JsonPlace& place) {
    value = engine::json::Optional<T>(g, name, value, place);
    // Widened to double so the same checks serve whole numbers and floats.
    const double v = static_cast<double>(value);
    if (!std::isfinite(v) || v < 0.0) engine::json::Fail(place / name, "must be a number not below 0");
    // Both ends are allowed, so a chance of exactly 1 passes.
    if (range == Range::Unit && v > 1.0) engine::json::Fail(place / name, "must be between 0 and 1");
}

}  // namespace

// Starts from default settings and overwrites what the document provides, so a partial file is
// valid. The label is used as the root of the places named in error messages.
std::unique_ptr<GlobalSettings> GlobalSettings::FromJson(const json& doc, std::string_view fileLabel) {
    JsonPlace root{std::string(fileLabel)};
    content::CheckKeys(doc, root, {"GPSettings", "Graphics"});
    auto s = std::make_unique<GlobalSettings>();

    // A missing section and one set to null are treated alike, and both keep the defaults. The end
    // test must come first, because the iterator may not be dereferenced otherwise.
    if (auto it = doc.find("GPSettings"); it != doc.end() && !it->is_null()) {
        const json& g = *it;
        JsonPlace p = root / "GPSettings";
        // This list and the reads below belong together: a new tunable needs its key here as well
        // as its own read.
        content::CheckKeys(g, p,
                           {"BaseTraderBuyMultiplier",
                            "Coeficents",
                            "RewardedAdPrice",
                            "ArrowsCost",
                            "BoltsCost",
                            "CriticalAttackChance",
                            "CriticalAttackMultiplier",
                            "DelayOnMissChance",
                            "DelayOnMiss",
                            "OneHandAttackDuration",
                            "TwoHandAttackDuration",
                            "ArrowGravityAngleSpeed",
                            "BowsAccuracy",
                            "CrossBowAccuracy",
                            "AIShootingMinDist",
                            "AIShootingMaxDist",
                            "AIShootingFailedAttackLimit",
                            "AIShootingFailedAttackDelay",
                            "AIDefenceActionInterval",
                            "AIDodgeRandom",
                            "AIBlockRandom"});
        GameplaySettings& gp = s->GPSettings;
        ReadTunable(g, "BaseTraderBuyMultiplier", gp.BaseTraderBuyMultiplier, Range::NonNegative, p);
        ReadTunable(g, "RewardedAdPrice", gp.RewardedAdPrice, Range::NonNegative, p);
        ReadTunable(g, "ArrowsCost", gp.ArrowsCost, Range::NonNegative, p);
        ReadTunable(g, "BoltsCost", gp.BoltsCost, Range::NonNegative, p);
        ReadTunable(g, "CriticalAttackChance", gp.CriticalAttackChance, Range::Unit, p);
        ReadTunable(g, "CriticalAttackMultiplier", gp.CriticalAttackMultiplier, Range::NonNegative, p);
        ReadTunable(g, "DelayOnMissChance", gp.DelayOnMissChance, Range::Unit, p);
        ReadTunable(g, "DelayOnMiss", gp.DelayOnMiss, Range::NonNegative, p);
        ReadTunable(g, "OneHandAttackDuration", gp.OneHandAttackDuration, Range::NonNegative, p);
        ReadTunable(g, "TwoHandAttackDuration", gp.TwoHandAttackDuration, Range::NonNegative, p);
        ReadTunable(g, "ArrowGravityAngleSpeed", gp.ArrowGravityAngleSpeed, Range::NonNegative, p);
        ReadTunable(g, "BowsAccuracy", gp.BowsAccuracy, Range::NonNegative, p);
        ReadTunable(g, "CrossBowAccuracy", gp.CrossBowAccuracy, Range::NonNegative, p);
        ReadTunable(g, "AIShootingMinDist", gp.AIShootingMinDist, Range::NonNegative, p);
        ReadTunable(g, "AIShootingMaxDist", gp.AIShootingMaxDist, Range::NonNegative, p);
        ReadTunable(g, "AIShootingFailedAttackLimit", gp.AIShootingFailedAttackLimit, Range::NonNegative, p);
        ReadTunable(g, "AIShootingFailedAttackDelay", gp.AIShootingFailedAttackDelay, Range::NonNegative, p);
        ReadTunable(g, "AIDefenceActionInterval", gp.AIDefenceActionInterval, Range::NonNegative, p);
        ReadTunable(g, "AIDodgeRandom", gp.AIDodgeRandom, Range::Unit, p);
        ReadTunable(g, "AIBlockRandom", gp.AIBlockRandom, Range::Unit, p);
        // Compared once both values are final. Either may still be the default, so a file that
        // sets only the minimum can fail against the default maximum; equal distances are
        // accepted.
        if (gp.AIShootingMinDist > gp.AIShootingMaxDist)
            engine::json::Fail(p / "AIShootingMinDist", "must not exceed AIShootingMaxDist");

        if (auto c = g.find("Coeficents"); c != g.end() && !c->is_null()) {
            JsonPlace cp = p / "Coeficents";
            engine::json::ExpectArray(*c, cp);
            for (std::size_t i = 0; i < c->size(); ++i) {
                const json& e = (*c)[i];
                JsonPlace ep = cp / i;
                content::CheckKeys(e, ep, {"Type", "WeaponCostMultiplier", "WeaponCostProgressPov"});
                // Made anew for each element, so an omitted multiplier falls back to the type's
                // default and not to the previous entry's value.
                GameplaySettings::CostCoeficents cc;
                cc.Type = content::ReqEnum<enums::WeaponTypes>(e, "Type", ep);
                ReadTunable(e, "WeaponCostMultiplier", cc.WeaponCostMultiplier, Range::NonNegative, ep);
                // Read without ReadTunable because an exponent may be negative; it only has to be
                // finite. The default of 1 makes the price follow the whole part of the bonus:
                // with a multiplier of 20, a bonus of 4.7 costs 80.
                cc.WeaponCostProgressPov =
                    engine::json::Optional<float>(e, "WeaponCostProgressPov", 1.0f, ep);
                if (!std::isfinite(cc.WeaponCostProgressPov))
                    engine::json::Fail(ep / "WeaponCostProgressPov", "must be a finite number");
                // File order is kept, and it matters: GetPrice uses the first entry that matches a
                // weapon type.
                gp.Coeficents.push_back(cc);
            }
        }
    }

    if (auto it = doc.find("Graphics"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "Graphics";
        content::CheckKeys(*it, p, {"BloodTextures", "Arrow", "Bold"});
        // Absent or null leaves the list as it was constructed. Otherwise each element must read
        // as a string, and its index is part of the place given in an error.
        if (auto b = it->find("BloodTextures"); b != it->end() && !b->is_null()) {
            engine::json::ExpectArray(*b, p / "BloodTextures");
            for (std::size_t i = 0; i < b->size(); ++i)
                s->Graphics.BloodTextures.push_back(
                    engine::json::As<std::string>((*b)[i], p / "BloodTextures" / i));
        }
        s->Graphics.Arrow = engine::json::Optional<std::string>(*it, "Arrow", std::string(), p);
        s->Graphics.Bold = engine::json::Optional<std::string>(*it, "Bold", std::string(), p);
    }
    return s;
}

// Loads on first use and keeps the result. If reading the asset throws, the instance is still null
// and the next call tries again.
GlobalSettings& GlobalSettings::Inst() {
    if (!inst) {
        if (engine::Resources::Exists(kResourceName)) {
            inst = FromJson(engine::Resources::LoadJson(kResourceName), std::string(kResourceName) + ".json");
        } else {
            engine::Debug::LogWarning(
                "No settings asset \"GameSettings\" found; using the built-in defaults");
            // The defaults are kept as the instance, so the warning is not repeated on later
            // calls, and an asset that appears afterwards is not picked up until the instance is
            // reset.
            inst = std::make_unique<GlobalSettings>();
        }
    }
    return *inst;
}

// Takes ownership and destroys the previous settings, so references obtained from Inst() before
// this call must not be used after it. Passing null makes the next Inst() load the asset again.
void GlobalSettings::SetInstance(std::unique_ptr<GlobalSettings> settings) {
    inst = std::move(settings);
}

// Returns the static state in this unit to its starting values. Stored preferences survive, since
// only their cache is emptied, while references from Inst() become invalid.
void GlobalSettings::Reset() {
    inst.reset();
    PlayerModifications = PlayerModificationsRecord{};
    GraphicsSettings::UseCameraOffsetInMeleeFighting = true;
    GameplaySettings::ResetOptionCache();
    // Handlers are removed as well, so whoever wants to hear of volume changes after a reset has
    // to subscribe again.
    GameplaySettings::OnAudioSettingsChanged.Clear();
}

}  // namespace QVTPC
