// The game's level and combat formulas: experience per level and the level of an
// amount of experience, the reward for a kill, maximum health, default attack times by
// weapon type and the chance to block a melee blow. Pure functions of their arguments
// (and the gameplay settings); the life records and the combat layer call them.
#pragma once

#include "core/records/RecordEnums.hpp"

namespace QVTPC {

class LifeObject;

class RPGMath {
  public:
    static constexpr int MinLevel = 1;
    static constexpr int MaxLevel = 40;

    // Experience needed for a level. A level outside 1-40 logs "ErrorLevel = <level>"
    // and is clamped.
    static float GetExpirence(int level);
    // The highest level in 1-40 whose experience is at most `expirence` (truncated to
    // an integer).
    static int GetCurrentLevel(float expirence);
    // Experience for killing a being of that level.
    static float GetExpirenceReward(int levelKilledLife);
    static float GetMaxHealth(int level);
    // Seconds one attack takes with a weapon of that type.
    static float DefAttackTime(enums::WeaponTypes weapnType);
    // Chance that `defender` blocks a melee blow of `attacker`: 0 unless both hold a
    // melee weapon in hand; then the longer reach blocks more often.
    static float GetBlockChance(LifeObject& attacker, LifeObject& defender);
};

}  // namespace QVTPC
