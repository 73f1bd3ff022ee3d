// The game's tunables in one place: the gameplay and graphics settings read from the
// content resource "GameSettings", the player's options kept in the stored preferences
// (read once, written back at once), the slow-motion values derived from an option,
// the record of player modifications, and the trade price of a template.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/Event.hpp"
#include "core/records/RecordEnums.hpp"

namespace QVTPC {

// How the movement stick steers the player.
enum class JoystickWalkModes : std::int32_t {
    Strafe = 0,
    StrafeInShootingOnly = 1,
    Turn = 2,
};

// Changes that apply to the player only (identity 0).
struct PlayerModificationsRecord {
    float StrengthBonus = 0.0f;
    float DexterityBonus = 0.0f;
    float DefenseBonus = 0.0f;
    float ExpirenceMultiplier = 1.0f;
    bool ParkurMode = false;
    bool DontNeedSleepAndEat = false;
    bool AutoAim = false;
};

class GameplaySettings {
  public:
    struct CostCoeficents {
        enums::WeaponTypes Type = enums::WeaponTypes::oneHandMelee;
        int WeaponCostMultiplier = 50;
        float WeaponCostProgressPov = 1.0f;
    };

    float BaseTraderBuyMultiplier = 0.5f;
    std::vector<CostCoeficents> Coeficents;
    int RewardedAdPrice = 200;
    int ArrowsCost = 5;
    int BoltsCost = 20;
    float CriticalAttackChance = 0.05f;
    float CriticalAttackMultiplier = 2.0f;
    float DelayOnMissChance = 0.9f;
    float DelayOnMiss = 1.0f;
    float OneHandAttackDuration = 1.0f;
    float TwoHandAttackDuration = 1.5f;
    float ArrowGravityAngleSpeed = 30.0f;
    float BowsAccuracy = 5.0f;
    float CrossBowAccuracy = 2.0f;
    float AIShootingMinDist = 8.0f;
    float AIShootingMaxDist = 20.0f;
    float AIShootingFailedAttackLimit = 3.0f;
    float AIShootingFailedAttackDelay = 5.0f;
    float AIDefenceActionInterval = 3.0f;
    float AIDodgeRandom = 0.4f;
    float AIBlockRandom = 0.4f;

    // Trade price of the template with this identity: its base price, or for a weapon
    // kind with a cost curve the multiplier times the whole part of the power; never
    // negative, 0 for an unknown template.
    int GetPrice(int prefubID) const;

    // ---- the player's options (stored preferences) --------------------------------
    static float AudioEffectValue();
    static void SetAudioEffectValue(float v);
    static float MusicValue();
    static void SetMusicValue(float v);
    static int SlowMotionEffectFrequency();
    static void SetSlowMotionEffectFrequency(int v);
    static bool UseAutoSaving();
    static void SetUseAutoSaving(bool v);
    static bool UseNotifications();
    static void SetUseNotifications(bool v);
    static bool UseBlood();
    static void SetUseBlood(bool v);
    static bool UseAutoNoFightMode();
    static void SetUseAutoNoFightMode(bool v);
    static QVTPC::JoystickWalkModes JoystickWalkModes();
    static void SetJoystickWalkModes(QVTPC::JoystickWalkModes v);
    static float JoystickWalkSensitivity();
    static void SetJoystickWalkSensitivity(float v);
    static float JoystickCameraSensitivity();
    static void SetJoystickCameraSensitivity(float v);

    // Seconds between two slow-motion scenes (infinity: never) and the factor on their
    // length, from the slow-motion option.
    static float MinIntervalSlowMotion();
    static float SlowMoDurationMultiplier();

    // Raised after the effects or music volume is written.
    static Event<> OnAudioSettingsChanged;

    // Forgets the cached options so the next reads go to the stored preferences again.
    static void ResetOptionCache();
};

class GraphicsSettings {
  public:
    static bool UseCameraOffsetInMeleeFighting;
    std::vector<std::string> BloodTextures;
    std::string Arrow;  // scene template of a flying arrow
    std::string Bold;   // scene template of a flying crossbow bolt
};

class GlobalSettings {
  public:
    static constexpr std::string_view kResourceName = "GameSettings";
    static constexpr int PlayerUniqID = 0;

    static PlayerModificationsRecord PlayerModifications;

    GameplaySettings GPSettings;
    GraphicsSettings Graphics;

    // The settings asset, loaded on first use (defaults when the resource is missing).
    static GlobalSettings& Inst();
    // Parses the asset; errors are ContentErrors naming `fileLabel` and the place.
    static std::unique_ptr<GlobalSettings> FromJson(const nlohmann::json& doc, std::string_view fileLabel);
    static void SetInstance(std::unique_ptr<GlobalSettings> settings);
    // Drops the asset, the option cache, the player modifications and the listeners
    // (tests).
    static void Reset();

  private:
    static std::unique_ptr<GlobalSettings> inst;
};

}  // namespace QVTPC
