// Global settings: option keys and defaults in the stored preferences, the derived
// slow-motion values, prices and the settings asset.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "../records/RecordsFixture.hpp"
#include "engine/platform/Resources.hpp"

using namespace QVTPC;
using nlohmann::json;
using skvtest::RecordsTest;

namespace {

using SettingsTest = RecordsTest;

// The fixture starts with no stored preferences, so each getter must fall back to its built-in
// default. The slow-motion interval has no default of its own: 10 follows from the default
// frequency 2, as the table in the frequency test shows.
TEST_F(SettingsTest, OptionsDefaultWithoutStoredPreferences) {
    EXPECT_FLOAT_EQ(GameplaySettings::AudioEffectValue(), 1);
    EXPECT_FLOAT_EQ(GameplaySettings::MusicValue(), 1);
    EXPECT_EQ(GameplaySettings::SlowMotionEffectFrequency(), 2);
    EXPECT_FLOAT_EQ(GameplaySettings::MinIntervalSlowMotion(), 10);
    EXPECT_TRUE(GameplaySettings::UseAutoSaving());
    EXPECT_TRUE(GameplaySettings::UseNotifications());
    EXPECT_TRUE(GameplaySettings::UseBlood());
    EXPECT_TRUE(GameplaySettings::UseAutoNoFightMode());
    EXPECT_EQ(GameplaySettings::JoystickWalkModes(), JoystickWalkModes::Strafe);
    EXPECT_FLOAT_EQ(GameplaySettings::JoystickWalkSensitivity(), 1);
    EXPECT_FLOAT_EQ(GameplaySettings::JoystickCameraSensitivity(), 1);
    // Reading stores nothing.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("useBlood"));
}

// The keys must be stored before the first getter runs, since a getter reads its key once and then
// answers from a cached copy.
TEST_F(SettingsTest, OptionsReadTheirKeysOnceAndWriteThrough) {
    engine::PlayerPrefs::SetInt("useBlood", 2);  // only 1 is on
    engine::PlayerPrefs::SetInt("useAutoSaving", 0);
    engine::PlayerPrefs::SetInt("useNotifications", 1);
    // A stored -1 counts as off just like 0 and 2: the flag is compared with 1, not tested for
    // being non-zero.
    engine::PlayerPrefs::SetInt("useAutoNoFightMode", -1);
    engine::PlayerPrefs::SetInt("joystickWalkModes", 2);
    engine::PlayerPrefs::SetInt("slowMotionEffectFrequency", 4);
    engine::PlayerPrefs::SetFloat("audioEffectValue", 0.25f);
    engine::PlayerPrefs::SetFloat("joystickWalkSensitivity", 1.5f);
    engine::PlayerPrefs::SetFloat("joystickCameraSensitivity", 0.5f);
    EXPECT_FALSE(GameplaySettings::UseBlood());
    EXPECT_FALSE(GameplaySettings::UseAutoSaving());
    EXPECT_TRUE(GameplaySettings::UseNotifications());
    EXPECT_FALSE(GameplaySettings::UseAutoNoFightMode());
    // A walk mode is stored as its number: 2 reads as Turn here, and StrafeInShootingOnly is
    // written as 1 further down.
    EXPECT_EQ(GameplaySettings::JoystickWalkModes(), JoystickWalkModes::Turn);
    EXPECT_EQ(GameplaySettings::SlowMotionEffectFrequency(), 4);
    EXPECT_FLOAT_EQ(GameplaySettings::AudioEffectValue(), 0.25f);
    EXPECT_FLOAT_EQ(GameplaySettings::JoystickWalkSensitivity(), 1.5f);
    EXPECT_FLOAT_EQ(GameplaySettings::JoystickCameraSensitivity(), 0.5f);

    // Kept after the first read: a later change of the file is not seen.
    engine::PlayerPrefs::SetInt("useBlood", 1);
    EXPECT_FALSE(GameplaySettings::UseBlood());

    // Writes go to the preferences at once, booleans as 1 and 0.
    GameplaySettings::SetUseBlood(true);
    GameplaySettings::SetUseAutoSaving(false);
    GameplaySettings::SetJoystickWalkModes(JoystickWalkModes::StrafeInShootingOnly);
    // The fallback -5 is a value no option here writes, so a missing key cannot pass for a stored
    // 0 or 1.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("useBlood", -5), 1);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("useAutoSaving", -5), 0);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("joystickWalkModes", -5), 1);
    engine::PlayerPrefs::Reload();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("useBlood", -5), 1);
}

// The event belongs to the two volumes. Each setter raises it exactly once, and an option that has
// nothing to do with sound leaves the count alone.
TEST_F(SettingsTest, VolumeChangesRaiseTheAudioEventOnce) {
    int raised = 0;
    GameplaySettings::OnAudioSettingsChanged.Subscribe([&] { ++raised; });
    GameplaySettings::SetMusicValue(0.3f);
    EXPECT_EQ(raised, 1);
    // The new volume must be in the preferences as well as in the getter; the fallback -1 would
    // show a write that never arrived.
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("musicValue", -1), 0.3f);
    EXPECT_FLOAT_EQ(GameplaySettings::MusicValue(), 0.3f);
    GameplaySettings::SetAudioEffectValue(0.7f);
    EXPECT_EQ(raised, 2);
    // The count stays at 2, so listeners are not called for unrelated options.
    GameplaySettings::SetUseBlood(false);
    EXPECT_EQ(raised, 2);
}

TEST_F(SettingsTest, SlowMotionValuesFollowTheFrequency) {
    const float inf = std::numeric_limits<float>::infinity();
    // Frequency 0 gives an infinite minimum interval, which no waiting time reaches. Steps 1, 2
    // and 3 shorten it from 30 to 10 to 0, and 4 keeps 0 but doubles the duration. Values outside
    // 0 to 4, here 5 and -1, behave like the default 2.
    struct Case {
        int frequency;
        float interval, multiplier;
    } cases[] = {{0, inf, 1}, {1, 30, 1}, {2, 10, 1}, {3, 0, 1}, {4, 0, 2}, {5, 10, 1}, {-1, 10, 1}};
    for (const auto& c : cases) {
        // Both derived values have to follow the new frequency on every pass, so they cannot be
        // kept from an earlier read the way the stored options are.
        GameplaySettings::SetSlowMotionEffectFrequency(c.frequency);
        EXPECT_EQ(GameplaySettings::MinIntervalSlowMotion(), c.interval) << c.frequency;
        EXPECT_EQ(GameplaySettings::SlowMoDurationMultiplier(), c.multiplier) << c.frequency;
    }
}

TEST_F(SettingsTest, PricesFollowTheWeaponCurve) {
    // Template ids come from the list and the position in it: weapons count up from 2000 and foods
    // from 4000, so the bow is 2001 and the bread 4000.
    auto db = GameDataBase::FromJson(json::parse(R"({
        "_weapons": [
            {"name": "sword", "type": "oneHandMelee", "paramBonus": 3, "basePrice": 7},
            {"name": "bow", "type": "bows", "paramBonus": 2.5, "basePrice": 9},
            {"name": "shield", "type": "shields", "paramBonus": 4, "basePrice": 11}],
        "_foods": [{"name": "bread", "paramBonus": 3, "basePrice": 4}]})"),
                                     "x");
    GameDataBase::SetInstance(std::move(db));
    GameplaySettings gp;
    // The base prices 7 and 9 differ from the curve's results, so a fallback to the base price
    // would show. Using the later oneHandMelee entry would give 999 * 3 = 2997 for the sword.
    gp.Coeficents = {{enums::WeaponTypes::oneHandMelee, 50, 1.5f},
                     {enums::WeaponTypes::bows, 10, 2.0f},
                     {enums::WeaponTypes::oneHandMelee, 999, 1.0f}};  // only the first match counts
    // The power is truncated before it is multiplied. Truncating only at the end would give 259
    // for the sword (50 * 5.196) and 62 for the bow (10 * 6.25).
    EXPECT_EQ(gp.GetPrice(2000), 250);                                // 50 * trunc(3^1.5 = 5.196)
    EXPECT_EQ(gp.GetPrice(2001), 60);                                 // 10 * trunc(2.5^2 = 6.25)
    EXPECT_EQ(gp.GetPrice(2002), 11);  // no coefficient for shields: base price
    EXPECT_EQ(gp.GetPrice(4000), 4);   // food: base price whatever the coefficients
    EXPECT_EQ(gp.GetPrice(9999), 0);   // unknown template
    EXPECT_EQ(gp.GetPrice(-1), 0);     // no template

    // A record's price is its template's price under the loaded settings.
    auto settings = std::make_unique<GlobalSettings>();
    // The coefficients go in before the settings are handed over, because the pointer is empty
    // after the move.
    settings->GPSettings = gp;
    GlobalSettings::SetInstance(std::move(settings));
    // The record has template 2000, the sword, and its price is worked out through the installed
    // settings and database, not through the local gp.
    WeaponObject sword(1, 2000, engine::Vector3::zero(), engine::Quaternion::identity());
    EXPECT_EQ(sword.GetPrice(), 250);
}

TEST_F(SettingsTest, PricesAtTheEdgesOfTheCurve) {
    // How the rows reach their prices: 0.5 truncates to 0, so the price is 0 and not the base
    // price; 7^0 is 1, giving 50 * 1; (-2)^1.5 is not a number, so the base price 9 stands; (-2)^3
    // is -8, and 10 * -8 = -80 is raised to 0. 1000^9 * 1000 and an infinite power are both held
    // at the largest int.
    struct Case {
        const char* what;
        float paramBonus;
        // In the first row a power of 2.9999999 would truncate to 2 and give 20 instead of 30, so
        // doing the sum in double precision changes prices.
        int multiplier;
        float power;
        int price;
    } cases[] = {
        // The curve is single precision: the root of 3 squared is 3, not 2.9999999.
        {"rounded power", 1.7320508f, 10, 2.0f, 30},
        {"bonus below one", 0.5f, 50, 1.0f, 0},
        {"zero power", 7.0f, 50, 0.0f, 50},
        {"undefined power keeps the base price", -2.0f, 10, 1.5f, 9},
        {"never negative", -2.0f, 10, 3.0f, 0},
        {"too large for an integer", 1000.0f, 1000, 9.0f, std::numeric_limits<int>::max()},
        {"infinite power", 1e30f, 50, 30.0f, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        auto db = std::make_unique<GameDataBase>();
        auto w = std::make_shared<GameDataBase::Weapons>();
        w->type = enums::WeaponTypes::bows;
        w->paramBonus = c.paramBonus;
        // The same base price serves every row, and only the row with an undefined power expects
        // it, so a wrong fallback in another row is noticed.
        w->basePrice = 9;
        db->_weapons.push_back(w);
        // A database built by hand has no ids until this call; it makes the only weapon template
        // 2000, the id asked for below. It must come before the move into SetInstance.
        db->AssignIdentities();
        GameDataBase::SetInstance(std::move(db));
        GameplaySettings gp;
        gp.Coeficents = {{enums::WeaponTypes::bows, c.multiplier, c.power}};
        EXPECT_EQ(gp.GetPrice(2000), c.price) << c.what;
    }
}

TEST_F(SettingsTest, UnknownStoredWalkModeSteersTheDefaultWay) {
    // The values lie on both sides of the known modes: -1 below them, 3 just past Turn, which is
    // stored as 2, and 1000 far outside.
    for (int stored : {-1, 3, 1000}) {
        // Without this reset the getter would answer from its first read, and the later values
        // would never be looked at.
        GameplaySettings::ResetOptionCache();
        engine::PlayerPrefs::SetInt("joystickWalkModes", stored);
        EXPECT_EQ(GameplaySettings::JoystickWalkModes(), JoystickWalkModes::Strafe) << stored;
    }
}

TEST_F(SettingsTest, SettingsAssetParsesAndRejectsBadValues) {
    // Drops any content root set earlier, so that the game's own settings asset is the one loaded.
    engine::Resources::ResetContentRoot();
    auto shipped = GlobalSettings::FromJson(engine::Resources::LoadJson("GameSettings"), "GameSettings.json");
    // The count is tied to the shipped asset: adding or removing a coefficient there means
    // changing it here.
    EXPECT_EQ(shipped->GPSettings.Coeficents.size(), 6u);
    EXPECT_FALSE(shipped->Graphics.Arrow.empty());

    auto partial = GlobalSettings::FromJson(json::parse(R"({"GPSettings": {"ArrowsCost": 7,
        "Coeficents": [{"Type": "armor"}]}})"),
                                            "s");
    // A partial document is valid. Keys that are given replace the defaults, absent ones keep
    // them, and this holds inside a coefficient too: with only a Type it gets multiplier 50 and
    // power 1.
    EXPECT_EQ(partial->GPSettings.ArrowsCost, 7);
    EXPECT_EQ(partial->GPSettings.BoltsCost, 20);
    EXPECT_FLOAT_EQ(partial->GPSettings.CriticalAttackChance, 0.05f);
    EXPECT_FLOAT_EQ(partial->GPSettings.TwoHandAttackDuration, 1.5f);
    EXPECT_EQ(partial->GPSettings.Coeficents[0].WeaponCostMultiplier, 50);
    EXPECT_FLOAT_EQ(partial->GPSettings.Coeficents[0].WeaponCostProgressPov, 1);

    // Each document breaks one rule, and where is the JSON path the error must name. A misspelt
    // key is reported under its wrong spelling, and a missing Type under the path where it
    // belongs. Chances must lie between 0 and 1, so both 1.5 and -0.1 are refused.
    struct Bad {
        const char* doc;
        const char* where;
    } bad[] = {
        {R"({"GPSettings": {"ArrowsCost": "five"}})", "/GPSettings/ArrowsCost"},
        {R"({"GPSettings": {"ArowsCost": 5}})", "/GPSettings/ArowsCost"},
        {R"({"GPSettings": {"Coeficents": [{"Type": "spear"}]}})", "/GPSettings/Coeficents/0/Type"},
        {R"({"GPSettings": {"Coeficents": [{"WeaponCostMultiplier": 5}]}})", "/GPSettings/Coeficents/0/Type"},
        {R"({"GPSettings": {"Coeficents": [{"Type": "bows", "WeaponCostMultiplier": -5}]}})",
         "/GPSettings/Coeficents/0/WeaponCostMultiplier"},
        {R"({"GPSettings": {"CriticalAttackChance": 1.5}})", "/GPSettings/CriticalAttackChance"},
        {R"({"GPSettings": {"AIBlockRandom": -0.1}})", "/GPSettings/AIBlockRandom"},
        {R"({"GPSettings": {"BoltsCost": -20}})", "/GPSettings/BoltsCost"},
        {R"({"GPSettings": {"TwoHandAttackDuration": -1}})", "/GPSettings/TwoHandAttackDuration"},
        {R"({"GPSettings": {"AIShootingMinDist": 30}})", "/GPSettings/AIShootingMinDist"},
        {R"({"Graphics": {"BloodTextures": "blood"}})", "/Graphics/BloodTextures"},
        {R"({"Grafics": {}})", "/Grafics"},
    };
    // The exception is caught by hand because its text matters: it must hold both the name passed
    // to FromJson and the path. A document that is accepted reaches ADD_FAILURE, and the loop goes
    // on to the next one.
    for (const auto& b : bad) {
        try {
            GlobalSettings::FromJson(json::parse(b.doc), "s.json");
            ADD_FAILURE() << "accepted: " << b.doc;
        } catch (const engine::ContentError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("s.json"), std::string::npos) << msg;
            EXPECT_NE(msg.find(b.where), std::string::npos) << b.doc << " -> " << msg;
        }
    }
}

TEST_F(SettingsTest, AssetComesFromTheResourcesOrTheDefaults) {
    const auto dir = dataDir_->path() / "content";
    std::filesystem::create_directories(dir);
    engine::Resources::SetContentRoot(dir);
    // The settings load on first use and then stay, so the old instance has to go before the new,
    // still empty content root can take effect.
    GlobalSettings::Reset();
    EXPECT_EQ(GlobalSettings::Inst().GPSettings.RewardedAdPrice, 200);  // none found: defaults
    // The shipped asset has six coefficients, so an empty list proves that these are the built-in
    // defaults and not that asset.
    EXPECT_TRUE(GlobalSettings::Inst().GPSettings.Coeficents.empty());

    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the next read.
    std::ofstream(dir / "GameSettings.json") << R"({"GPSettings": {"RewardedAdPrice": 150}})";
    EXPECT_EQ(GlobalSettings::Inst().GPSettings.RewardedAdPrice, 200);  // kept once loaded
    // A null instance does not leave the settings empty: the next Inst() loads them afresh, now
    // from the file written above.
    GlobalSettings::SetInstance(nullptr);
    EXPECT_EQ(GlobalSettings::Inst().GPSettings.RewardedAdPrice, 150);  // read again after it was dropped
    engine::Resources::ResetContentRoot();
}

// The object with id 0 is the player. Both characters share the same template and differ in id, so
// any difference in the results comes from the modifications.
TEST_F(SettingsTest, PlayerModificationsApplyToThePlayerOnly) {
    GlobalSettings::PlayerModifications.StrengthBonus = 4;
    GlobalSettings::PlayerModifications.ExpirenceMultiplier = 2;
    auto* player =
        registry.Add<HumanoidObject>(0, 0, engine::Vector3::zero(), engine::Quaternion::identity());
    auto* other = registry.Add<HumanoidObject>(1, 0, engine::Vector3::zero(), engine::Quaternion::identity());
    // The bonus is added to the base strength: 1 + 4 = 5 for the player, and the plain 1 for the
    // other.
    EXPECT_FLOAT_EQ(player->GetParametr(LifeObject::SpecifedParams::strength), 5);
    EXPECT_FLOAT_EQ(other->GetParametr(LifeObject::SpecifedParams::strength), 1);
    player->AddToParametr(LifeObject::SpecifedParams::expirence, 100);
    other->AddToParametr(LifeObject::SpecifedParams::expirence, 100);
    // The multiplier works on experience as it is gained: 100 * 2 = 200 is enough for level 2,
    // while a plain 100 stays at level 1.
    EXPECT_FLOAT_EQ(player->GetParametr(LifeObject::DependetParams::level), 2);
    EXPECT_FLOAT_EQ(other->GetParametr(LifeObject::DependetParams::level), 1);
    GlobalSettings::Reset();
    // The modifications are static and not part of the instance, yet Reset must clear them as
    // well. The neutral values are 0 for the added bonus and 1 for the multiplier.
    EXPECT_FLOAT_EQ(GlobalSettings::PlayerModifications.StrengthBonus, 0);
    EXPECT_FLOAT_EQ(GlobalSettings::PlayerModifications.ExpirenceMultiplier, 1);
}

}  // namespace
