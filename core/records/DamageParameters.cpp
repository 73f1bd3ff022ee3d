// The critical roll every blow of the game makes when it is built.
#include "core/records/DamageParameters.hpp"

#include <cmath>
#include <limits>

#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Random.hpp"

namespace QVTPC {

DamageParameters::DamageParameters(int source, int target, float cutDamage, bool meleeWeaponAttack,
                                   float stunTime, float critChanseMultiplier)
    : Source(source), Target(target), CutDamage(cutDamage), StunTime(stunTime), MeleeWeaponAttack(meleeWeaponAttack) {
    const auto& gp = GlobalSettings::Inst().GPSettings;
    const float r = engine::Random::value();
    if (r < gp.CriticalAttackChance * critChanseMultiplier) {
        Critical = true;
        // A killing blow of the largest float stays the largest float, not infinity.
        const float doubled = CutDamage * gp.CriticalAttackMultiplier;
        if (std::isfinite(doubled))
            CutDamage = doubled;
        else if (std::isfinite(CutDamage))
            CutDamage = std::copysign(std::numeric_limits<float>::max(), doubled);
    }
}

}  // namespace QVTPC
