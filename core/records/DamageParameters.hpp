// One blow handed to a living being's SetDamage: who hit whom and how hard. The combat
// layer builds it; the life record subtracts its defence from `CutDamage` and stores
// the result back so listeners see the damage actually dealt.
#pragma once

namespace QVTPC {

class DamageParameters {
  public:
    DamageParameters() = default;
    DamageParameters(int source, int target, float cutDamage, bool meleeWeaponAttack = false,
                     float stunTime = 0.0f, float criticalMultiplier = 1.0f)
        : Source(source),
          Target(target),
          CutDamage(cutDamage),
          MeleeWeaponAttack(meleeWeaponAttack),
          StunTime(stunTime),
          CriticalMultiplier(criticalMultiplier) {}

    int Source = -1;  // identity of the attacker, -1 for none (traps, falls)
    int Target = -1;
    float CutDamage = 0.0f;
    bool MeleeWeaponAttack = false;
    float StunTime = 0.0f;
    float CriticalMultiplier = 1.0f;
};

}  // namespace QVTPC
