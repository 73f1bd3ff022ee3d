// One blow handed to a living being's SetDamage: who hit whom and how hard. The combat
// layer, traps and falls build it; the life record subtracts its defence from
// `CutDamage` and stores the result back so listeners see the damage actually dealt.
#pragma once

namespace QVTPC {

class DamageParameters {
  public:
    DamageParameters() = default;
    // A blow of the game: stores the fields, then rolls the critical hit. With a chance
    // of `CriticalAttackChance` x `critChanseMultiplier` (gameplay settings) the cut
    // damage is multiplied by `CriticalAttackMultiplier`; the result stays finite.
    DamageParameters(int source, int target, float cutDamage, bool meleeWeaponAttack, float stunTime,
                     float critChanseMultiplier);
    // An exact blow, never critical (the console's damage command, tests).
    DamageParameters(int source, int target, float cutDamage, bool meleeWeaponAttack = false,
                     float stunTime = 0.5f)
        : Source(source), Target(target), CutDamage(cutDamage), StunTime(stunTime), MeleeWeaponAttack(meleeWeaponAttack) {}

    int Source = -1;  // identity of the attacker, -1 for none (traps, falls)
    int Target = -1;
    float CutDamage = 0.0f;
    // How long the victim's ground movement is frozen, seconds.
    float StunTime = 0.5f;
    // Kept with the record; nothing reads it.
    bool isForward = true;
    // The hit came from a melee blow (a shooter hit so draws its melee weapon).
    bool MeleeWeaponAttack = false;
    // The constructor's roll made this blow critical.
    bool Critical = false;
};

}  // namespace QVTPC
