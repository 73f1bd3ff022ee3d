// Level and combat formulas of the life records and the combat layer.
#include "objects/RPGMath.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/records/LifeObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Log.hpp"

namespace QVTPC {

namespace {

// Level 1 needs nothing, level 2 needs 200; after that the need doubles, but never
// grows by more than 50,000 from one level to the next.
const std::array<float, RPGMath::MaxLevel + 1>& ExpirenceTable() {
    // Built once, on the first call. Slot 0 stays unused so that a level is its own index.
    // Doubling gives 400 at level 3 and 51200 at level 10; level 11 is the first where the cap
    // wins, 101200 instead of 102400.
    static const auto table = [] {
        std::array<float, RPGMath::MaxLevel + 1> t{};
        t[1] = 0.0f;
        t[2] = 200.0f;
        for (int l = 3; l <= RPGMath::MaxLevel; ++l) t[l] = std::min(2.0f * t[l - 1], t[l - 1] + 50000.0f);
        return t;
    }();
    return table;
}

}  // namespace

float RPGMath::GetExpirence(int level) {
    if (level < MinLevel || level > MaxLevel) {
        engine::Debug::LogError("ErrorLevel = " + std::to_string(level));
        // Keeps the index inside the table: level 0 reads level 1's need and level 41 reads level
        // 40's.
        level = std::clamp(level, MinLevel, MaxLevel);
    }
    return ExpirenceTable()[static_cast<std::size_t>(level)];
}

int RPGMath::GetCurrentLevel(float expirence) {
    // NaN compares false everywhere and so stays at level 1.
    const double exp = std::trunc(static_cast<double>(expirence));
    const auto& table = ExpirenceTable();
    int level = MinLevel;
    for (int l = MinLevel + 1; l <= MaxLevel; ++l) {
        // The needs rise with the level, so the first one not met ends the search. With 399.9 the
        // truncated 399 reaches 200 but not 400, which gives level 2; a negative amount stays at
        // level 1.
        if (static_cast<double>(table[static_cast<std::size_t>(l)]) <= exp)
            level = l;
        else
            break;
    }
    return level;
}

float RPGMath::GetExpirenceReward(int levelKilledLife) {
    return 50.0f * static_cast<float>(levelKilledLife);
}

float RPGMath::GetMaxHealth(int level) {
    return 20.0f * static_cast<float>(level);
}

float RPGMath::DefAttackTime(enums::WeaponTypes weapnType) {
    const auto& gp = GlobalSettings::Inst().GPSettings;
    switch (weapnType) {
        case enums::WeaponTypes::oneHandMelee:
            return gp.OneHandAttackDuration;
        case enums::WeaponTypes::twoHandMelee:
            return gp.TwoHandAttackDuration;
        case enums::WeaponTypes::crossBow:
            return 1.5f;
        default:
            // Bows, shields and armor land here too, not just unknown values.
            return 1.0f;
    }
}

float RPGMath::GetBlockChance(LifeObject& attacker, LifeObject& defender) {
    if (!attacker.HoldInHandMeleeWeapon() || !defender.HoldInHandMeleeWeapon()) return 0.0f;
    const float mine = defender.GetParametr(enums::DependetParams::attackDistMeele);
    const float theirs = attacker.GetParametr(enums::DependetParams::attackDistMeele);
    // Reach is compared, not weapon type. A two-handed weapon adds 1.5 and a one-handed one 0.5,
    // so with otherwise equal reach the two-handed defender blocks at 0.9 and the one-handed at
    // 0.1.
    if (mine > theirs) return 0.9f;
    if (mine < theirs) return 0.1f;
    return 0.5f;
}

}  // namespace QVTPC
