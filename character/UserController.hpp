// The player's brain: the component next to the player's CharacterController. Each frame
// it reads the virtual input layer, turns the stick into a camera-relative move vector,
// decides where the hero looks, picks melee targets and usable objects and asks the
// action queue for blows, blocks, dodges, drawing and putting away weapons and using
// things. It also keeps the handles by which the rest of the game reaches the player and
// the list of enemies attacking the player.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "character/SurfaseStates.hpp"
#include "core/records/Event.hpp"
#include "core/records/RecordEnums.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class CharacterController;
class LifeObject;
class DamageParameters;

class UserController : public engine::Component {
  public:
    static inline const std::string _hAxis = "Horizontal", _vAxis = "Vertical", _jumpInpStr = "Jump",
                                    _fire1 = "Fire1", _fire2 = "Fire2", _fire3 = "Fire3", _submit = "Submit";
    // Weapons go away after this long without fighting (with the option on).
    static constexpr float AutoNoFightDelay = 10.0f;

    // ---- static handles -------------------------------------------------------------
    static CharacterController* PlayerCharacter() { return _cc; }
    static LifeObject* PlayerLifeObj();
    static UserController* Inst() { return _inst; }
    // The keyboard-and-mouse build (the desktop); false on the phone layout.
    static inline bool IsPCControl = true;

    static bool AnyAttackPlayer();
    static void AddAttacker(CharacterController* controller);
    static void RemoveAttacker(CharacterController* controller);
    static const std::vector<CharacterController*>& PlayerAttackers() { return _playerAttackers; }

    static inline Event<SurfaseStates> OnCurrentSurfStateChanged;
    static inline Event<enums::FightingStates> OnCurrentFightingStateChanged;

    // Which stance drawing takes: 0 melee, 1 shooting.
    static inline int LastWeaponType = 0;

    // Saves the game before the hero lies in a bed (the root's save by default).
    static inline std::function<bool(int)> SaveGame;

    // ---- operations -------------------------------------------------------------------
    void DetectTargetForFight(float distMultiplier, float angle);
    void Attack(const engine::Vector3& cameraForward, bool isBlock);
    bool TurnByJoystick() const;
    float LastAttackTime() const { return _lastAttackTime; }

    // One frame of input (the engine's per-frame update calls it).
    void Tick();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Tick(); }

    // Gives the player's scene object (identity 0) its brain and makes sure a camera rig
    // exists to follow it.
    static void InstallViewStep();
    static void ResetStatics();

  private:
    void FightAndUse(const engine::Vector3& F);
    void DodgeHandler(const engine::Vector3& move);
    static float Now();

    float _lastAttackTime = 0.0f;
    CharacterController* _mine = nullptr;
    Event<SurfaseStates>::Token _surfToken = 0;
    Event<enums::FightingStates>::Token _fightToken = 0;
    Event<DamageParameters&>::Token _damageToken = 0;
    LifeObject* _subscribedRecord = nullptr;
    int _subscribedId = -1;

    static inline std::vector<CharacterController*> _playerAttackers;
    static inline CharacterController* _cc = nullptr;
    static inline UserController* _inst = nullptr;
    static inline Event<CharacterController&>::Token _disabledToken = 0;
};

}  // namespace QVTPC
