// A living being (the player, a person, an animal, an armoured monster): a container
// with stored life parameters (hunger, health, experience, points, strength, dexterity,
// height, energy), computed parameters (defence, attack, reach, level, ...), a
// fighting state and the damage, death and revival events.
#pragma once

#include "core/records/ContainerObject.hpp"
#include "core/records/Event.hpp"
#include "core/records/SlotDictionary.hpp"

namespace QVTPC {

class DamageParameters;

class LifeObject : public ContainerObject {
  public:
    using SpecifedParams = enums::SpecifedParams;
    using DependetParams = enums::DependetParams;
    using FightingStates = enums::FightingStates;

    static constexpr float MinDamage = 0.1f;

    LifeObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit LifeObject(ForDeserialize);

    void Update(float deltaTime) override;
    void StartUse(int userID) override;
    void GeneratePosibleTradeElements() override;

    // ---- virtual operations introduced here, in slot order ----------------------
    virtual bool HoldInHandMeleeWeapon();
    virtual float GetParametr(DependetParams type);

  protected:
    virtual float GetBonus(DependetParams type);

  public:
    virtual void SetDamage(DamageParameters& damage);
    virtual void OnDeathLife();
    virtual bool IsShootAvalible();

    // ---- stored parameters ----------------------------------------------------------
    // The stored value (added with its default when missing); the player's strength and
    // dexterity include the player modifications' bonuses.
    float GetParametr(SpecifedParams type);
    void SetParametr(SpecifedParams type, float value);
    // Adds to a stored parameter with its limits; experience turns level changes into
    // points.
    void AddToParametr(SpecifedParams type, float delta);
    const SlotDictionary<SpecifedParams, float>& SpecifidParams() const { return _specifidParams; }

    FightingStates CurrentFightState() const { return _currentFightState; }
    void SetCurrentFightState(FightingStates state);
    bool IsDead();
    // Whether a blow of this size would kill: what is left after defence (at least the
    // minimum damage) reaches the current health.
    bool IsFatalDamage(float damage);
    // Revives a dead being with full health, fully fed; nothing for a living one.
    void Resurrection();
    const GameDataBase::Life* LifeDataBase();
    int GetVoiceIndex();

    bool GodMode = false;

    Event<SpecifedParams> OnParamChanged;
    Event<FightingStates> OnFightingStateChanged;
    Event<DamageParameters&> OnDamage;
    Event<> OnDeath;
    Event<> OnResurrection;
    Event<float> OnUpdate;

    static Event<LifeObject&> GlobalOnDeath;
    static Event<LifeObject&> GlobalOnResurrection;
    static Event<DamageParameters&> GlobalOnDamage;
    // Drops every listener of the static events (tests, scene teardown).
    static void ResetStaticEvents();

    // Experience needed for a level of 1-40 (the level is clamped).
    static float ExpirenceForLevel(int level);
    // The highest level in 1-40 whose experience is at most `expirence`.
    static int LevelForExpirence(float expirence);

  protected:
    friend struct RecordAccess;

    const GameDataBase::Life* lifeDataBase = nullptr;
    bool lifeDataBaseLooked = false;

    void EnsureParam(SpecifedParams type);
    void ApplyLimits(SpecifedParams type);
    float DefaultOf(SpecifedParams type);

  private:
    SlotDictionary<SpecifedParams, float> _specifidParams;
    FightingStates _currentFightState = FightingStates::none;
};

}  // namespace QVTPC
