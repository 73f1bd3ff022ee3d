// The settings asset, the cached player options and the price rule.
#include "core/settings/GlobalSettings.hpp"

#include <cmath>

#include "core/database/GameDataBase.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/Resources.hpp"

namespace QVTPC {

using engine::json::JsonPlace;
using nlohmann::json;

PlayerModificationsRecord GlobalSettings::PlayerModifications;
std::unique_ptr<GlobalSettings> GlobalSettings::inst;
bool GraphicsSettings::UseCameraOffsetInMeleeFighting = true;
Event<> GameplaySettings::OnAudioSettingsChanged;

// ---- options -----------------------------------------------------------------------------

namespace {

// One stored option: loaded from the preferences on first read, written through at once.
template <typename T>
struct Option {
    const char* key;
    T def;
    std::optional<T> cached;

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
    OnAudioSettingsChanged();
}
float GameplaySettings::MusicValue() {
    return Opts().musicValue.Get();
}
void GameplaySettings::SetMusicValue(float v) {
    Opts().musicValue.Set(v);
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
    return static_cast<QVTPC::JoystickWalkModes>(Opts().joystickWalkModes.Get());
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

void GameplaySettings::ResetOptionCache() {
    Opts() = Options{};
}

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
    if (!tmpl) return 0;
    const auto* weapon = dynamic_cast<const GameDataBase::Weapons*>(tmpl);
    if (!weapon) return tmpl->basePrice;
    for (const auto& c : Coeficents) {
        if (c.Type != weapon->type) continue;
        double power =
            std::pow(static_cast<double>(weapon->paramBonus), static_cast<double>(c.WeaponCostProgressPov));
        double whole = std::trunc(power);
        // A price beyond the integer range is an authoring fault; keep it representable.
        double price = static_cast<double>(c.WeaponCostMultiplier) * whole;
        if (!std::isfinite(price) || price > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (price < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return static_cast<int>(price);
    }
    return weapon->basePrice;
}

// ---- the asset -----------------------------------------------------------------------------

std::unique_ptr<GlobalSettings> GlobalSettings::FromJson(const json& doc, std::string_view fileLabel) {
    JsonPlace root{std::string(fileLabel)};
    engine::json::ExpectObject(doc, root);
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "GPSettings" && it.key() != "Graphics")
            engine::json::Fail(root / it.key(), "unknown field");
    auto s = std::make_unique<GlobalSettings>();

    if (auto it = doc.find("GPSettings"); it != doc.end() && !it->is_null()) {
        const json& g = *it;
        JsonPlace p = root / "GPSettings";
        engine::json::ExpectObject(g, p);
        GameplaySettings& gp = s->GPSettings;
        struct F {
            const char* name;
            float* value;
        };
        const F floats[] = {{"BaseTraderBuyMultiplier", &gp.BaseTraderBuyMultiplier},
                            {"CriticalAttackChance", &gp.CriticalAttackChance},
                            {"CriticalAttackMultiplier", &gp.CriticalAttackMultiplier},
                            {"DelayOnMissChance", &gp.DelayOnMissChance},
                            {"DelayOnMiss", &gp.DelayOnMiss},
                            {"OneHandAttackDuration", &gp.OneHandAttackDuration},
                            {"TwoHandAttackDuration", &gp.TwoHandAttackDuration},
                            {"ArrowGravityAngleSpeed", &gp.ArrowGravityAngleSpeed},
                            {"BowsAccuracy", &gp.BowsAccuracy},
                            {"CrossBowAccuracy", &gp.CrossBowAccuracy},
                            {"AIShootingMinDist", &gp.AIShootingMinDist},
                            {"AIShootingMaxDist", &gp.AIShootingMaxDist},
                            {"AIShootingFailedAttackLimit", &gp.AIShootingFailedAttackLimit},
                            {"AIShootingFailedAttackDelay", &gp.AIShootingFailedAttackDelay},
                            {"AIDefenceActionInterval", &gp.AIDefenceActionInterval},
                            {"AIDodgeRandom", &gp.AIDodgeRandom},
                            {"AIBlockRandom", &gp.AIBlockRandom}};
        struct I {
            const char* name;
            int* value;
        };
        const I ints[] = {{"RewardedAdPrice", &gp.RewardedAdPrice},
                          {"ArrowsCost", &gp.ArrowsCost},
                          {"BoltsCost", &gp.BoltsCost}};
        for (auto kv = g.begin(); kv != g.end(); ++kv) {
            bool known = kv.key() == "Coeficents";
            for (const auto& f : floats) known = known || kv.key() == f.name;
            for (const auto& f : ints) known = known || kv.key() == f.name;
            if (!known) engine::json::Fail(p / kv.key(), "unknown field");
        }
        for (const auto& f : floats) *f.value = engine::json::Optional<float>(g, f.name, *f.value, p);
        for (const auto& f : ints) *f.value = engine::json::Optional<int>(g, f.name, *f.value, p);
        if (auto c = g.find("Coeficents"); c != g.end() && !c->is_null()) {
            JsonPlace cp = p / "Coeficents";
            engine::json::ExpectArray(*c, cp);
            for (std::size_t i = 0; i < c->size(); ++i) {
                const json& e = (*c)[i];
                JsonPlace ep = cp / i;
                engine::json::ExpectObject(e, ep);
                for (auto kv = e.begin(); kv != e.end(); ++kv)
                    if (kv.key() != "Type" && kv.key() != "WeaponCostMultiplier" &&
                        kv.key() != "WeaponCostProgressPov")
                        engine::json::Fail(ep / kv.key(), "unknown field");
                GameplaySettings::CostCoeficents cc;
                auto t = e.find("Type");
                if (t == e.end()) engine::json::Fail(ep / "Type", "missing field");
                std::optional<enums::WeaponTypes> wt;
                if (t->is_string())
                    wt = ParseEnum<enums::WeaponTypes>(t->get<std::string>());
                else if (t->is_number_integer())
                    wt = EnumFromInt<enums::WeaponTypes>(t->get<std::int64_t>());
                if (!wt) engine::json::Fail(ep / "Type", "not a weapon type");
                cc.Type = *wt;
                cc.WeaponCostMultiplier = engine::json::Optional<int>(e, "WeaponCostMultiplier", 50, ep);
                cc.WeaponCostProgressPov =
                    engine::json::Optional<float>(e, "WeaponCostProgressPov", 1.0f, ep);
                gp.Coeficents.push_back(cc);
            }
        }
    }

    if (auto it = doc.find("Graphics"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "Graphics";
        engine::json::ExpectObject(*it, p);
        for (auto kv = it->begin(); kv != it->end(); ++kv)
            if (kv.key() != "BloodTextures" && kv.key() != "Arrow" && kv.key() != "Bold")
                engine::json::Fail(p / kv.key(), "unknown field");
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

GlobalSettings& GlobalSettings::Inst() {
    if (!inst) {
        if (engine::Resources::Exists(kResourceName)) {
            inst = FromJson(engine::Resources::LoadJson(kResourceName), std::string(kResourceName) + ".json");
        } else {
            engine::Debug::LogWarning(
                "No settings asset \"GameSettings\" found; using the built-in defaults");
            inst = std::make_unique<GlobalSettings>();
        }
    }
    return *inst;
}

void GlobalSettings::SetInstance(std::unique_ptr<GlobalSettings> settings) {
    inst = std::move(settings);
}

void GlobalSettings::Reset() {
    inst.reset();
    PlayerModifications = PlayerModificationsRecord{};
    GraphicsSettings::UseCameraOffsetInMeleeFighting = true;
    GameplaySettings::ResetOptionCache();
    GameplaySettings::OnAudioSettingsChanged.Clear();
}

}  // namespace QVTPC
