// The brain of an animal or armoured monster near the player: a small state machine on
// the being's scene object, next to its CharacterController, that it drives like every
// other brain (move vector, look vector, selection, action queue). It roams around the
// animal's home, picks the nearest being its faction is aggressive to, warns for a
// moment (standing and facing it) and then attacks in combos; stronger animals strike
// more per combo, rest less between combos and back off while they rest. A blow to the
// animal, or to somebody its faction protects, makes it fight back at once. Beings far
// from the player have no scene object and so no brain: off screen, animals only live
// their record's own update.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "ai/PathFinder.hpp"
#include "core/records/Event.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class CharacterController;
class DamageParameters;
class LifeObject;
class Animals;

class AnimalAI : public engine::Component {
  public:
    enum class States { freeMoving, preparingAttack, attacking };

    // Search radius of the target search (straight line between records).
    static constexpr float distToPreperAttack = 10.0f;
    // A target closer than this ends the warning at once.
    static constexpr float CloseTargetDist = 5.0f;
    // The warning before the first combo against a target found by the search.
    static constexpr float WarningTime = 2.0f;
    // How long a blow holds off the search (so the animal keeps its attacker).
    static constexpr float GrudgeTime = 5.0f;
    // How many records of the near list the search looks at.
    static constexpr int VisibleCount = 5;
    static constexpr float RoamRadius = 5.0f;
    static constexpr float RoamSpeed = 0.3f;
    static constexpr float RoamArrived = 1.5f;

    // ---- configuration ----------------------------------------------------------------
    float comboIntervalMin = 3.0f;
    float comboIntervalMax = 7.0f;
    int attaksInComboCountMin = 2;  // inclusive
    int attaksInComboCountMax = 3;  // exclusive

    // ---- the target -------------------------------------------------------------------
    LifeObject* ObjectTargetAttack() const;
    int ObjectTargetAttackId() const { return _targetId; }
    // Setting the player lists this animal among the player's attackers; anything else
    // (none or another being) takes it off that list.
    void SetObjectTargetAttack(LifeObject* target);

    // ---- state, for the command channel and tests --------------------------------------
    States State() const { return _state; }
    static const char* StateName(States s);
    float DelayBeforeAttack() const { return _delayBeforeAttack; }
    int AttckCount() const { return attckCount; }
    float DelayToNextCombo() const { return delayToNextCombo; }
    float NextTimeDetectEnemie() const { return _nextTimeDetectEnemie; }
    CharacterController* Controller() const { return _cc; }
    PathFinder* Path() const { return _pathFinder.get(); }
    // Whether the last step between combos backed off.
    bool BackingOff() const { return _backingOff; }

    // The brain of a record that has a scene object, or nullptr.
    static AnimalAI* Of(int id);

    // ---- engine callbacks ---------------------------------------------------------------
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    // One physics step of the brain with the given elapsed time (FixedUpdate runs it with
    // the fixed step).
    void Step(float elapsed);

    // Gives every new scene object of a living record that is not a humanoid (and not the
    // player) this brain, after its controller.
    static void InstallViewStep();

  private:
    void DetectTarget();
    void OnAnyDamage(const DamageParameters& damage, bool own);
    void FeedPath();
    void DrawCombo();
    void UpdateFreeMoving(float elapsed);
    void UpdatePreparingAttack(float elapsed);
    void UpdateAttacking(float elapsed);
    bool TargetGoneOrDead();
    LifeObject* Me() const;
    static float Now();
    // Draws of this brain: uniform in [min, max], and a whole number in [min, max).
    float RandomRange(float min, float max);
    int RandomRange(int min, int max);
    engine::Vector3 RandomRoamPoint(const engine::Vector3& home);

    CharacterController* _cc = nullptr;
    std::unique_ptr<PathFinder> _pathFinder;
    States _state = States::freeMoving;
    int _targetId = -1;
    const LifeObject* _target = nullptr;  // identity check against reuse of the identity
    float _nextTimeRandomMove = 0.0f;
    float _delayBeforeAttack = 5.0f;
    int attckCount = 0;
    float delayToNextCombo = 0.0f;
    float _interval = 1.0f;
    float _nextTimeDetectEnemie = 1.0f;
    bool _backingOff = false;
    // Each brain draws from a source of its own, seeded from the world's random state and
    // the animal's identity when it wakes: an animal roaming near the player must not
    // reshuffle every other roll of the world (blows, criticals, spawns).
    std::mt19937 _random;

    LifeObject* _subscribed = nullptr;
    int _subscribedId = -1;
    Event<DamageParameters&>::Token _ownDamageToken = 0;
    Event<DamageParameters&>::Token _globalDamageToken = 0;
};

}  // namespace QVTPC
