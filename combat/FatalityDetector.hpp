// Finds the moments worth a slow-motion camera: a melee blow that is about to kill, an
// arrow in flight that will kill, and a kill that has just happened, each only when the
// player is the killer or the victim. It only raises events; CameraFatalityEffect plays
// the sequences. The handlers run inside the action, damage and arrow calls of the
// combat code, so they never wait and never change the world.
#pragma once

#include "core/records/Event.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Node;
}

namespace QVTPC {

class CharacterController;
class CharContrActions;
class DamageParameters;
class LifeObject;
enum class CCSingleActions : std::int32_t;

// Who kills whom; handles, so a body that goes away mid-sequence reads as none.
struct FatalityData {
    engine::Handle<CharacterController> Source;
    engine::Handle<CharacterController> Target;
    // The flying arrow for an arrow prediction, else none.
    engine::Handle<engine::Node> TargetTransform;
};

class FatalityDetector : public engine::Component {
  public:
    // A blow by someone else is only predicted this close to the player.
    static constexpr float PlayerNearDist = 5.0f;
    // Added to the melee reach: the lunge carries a blow this much further.
    static constexpr float LungeAllowance = 2.0f;

    static inline Event<engine::Node&> OnFatalArrowPredicted;
    static inline Event<const FatalityData&> OnBeforeFatality;
    static inline Event<const FatalityData&> OnFatality;
    static void ResetStaticEvents();
    // The running detector, or nullptr.
    static FatalityDetector* Inst() { return _inst; }

    // The handlers, public so that the combat code's events (and tests) can drive them.
    void OnCharAction(CharContrActions& actions, CCSingleActions action);
    void OnDamage(DamageParameters& damage);
    void OnArrowPredicted(engine::Node& arrow, LifeObject& shooter, LifeObject& victim);

    // Whether a blow of `attack` on a being with `health` and `defence` kills it
    // (critical hits and blocks not counted).
    static bool WillKill(float health, float attack, float defence) { return health - attack + defence <= 0.0f; }

    void OnEnable() override;
    void OnDisable() override;
    // Puts the camera effect on the main camera once there is one (the rig is made when
    // the player's body appears).
    void Update() override;

  private:
    static inline FatalityDetector* _inst = nullptr;
    Event<>::Token _actionToken = 0, _damageToken = 0, _arrowToken = 0;
    bool _subscribed = false;
};

// Makes FatalityDetector and CameraFatalityEffect available to scenes by name, and gives
// the world a detector when the player's body first appears in it.
void RegisterFatalityComponents();

}  // namespace QVTPC
