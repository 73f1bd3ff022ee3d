// The streak a weapon leaves through the air during a melee blow. It sits on a weapon's
// visual (or, in NoWeaponMode, on a character without a weapon) and follows the action
// queue of its character: on a blow in melee, when the graphics quality is above 1 and
// the weapon is the one in hand, the trail shows from 0.3 to 0.7 of the attack's
// duration with a length of 0.2 s. The trail itself is a plain state the renderer draws:
// while it emits, every frame records where the weapon's grip and tip are, and the
// positions younger than the trail's length make the streak.
#pragma once

#include <deque>
#include <vector>

#include "combat/CharContrActions.hpp"
#include "core/records/Event.hpp"
#include "engine/scene/Component.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Handle.hpp"

namespace QVTPC {

class CharacterController;

class MeleeWeaponTrailEffect : public engine::Component {
  public:
    // What the trail renderer draws: whether it emits and how long its streak lasts.
    struct Trail {
        bool emitting = false;
        float time = 0.0f;
    };
    static constexpr float ShownLength = 0.2f;
    static constexpr float ShowAt = 0.3f;
    static constexpr float HideAt = 0.7f;
    // In NoWeaponMode the trail binds itself to the character above it this long after
    // it was created.
    static constexpr float BindDelay = 1.0f;

    // Where the weapon's grip and tip were at a game time.
    struct Sample {
        engine::Vector3 base, tip;
        float time = 0.0f;
    };

    Trail trail;
    bool NoWeaponMode = false;
    // Blows the trail was shown for.
    int Shown = 0;

    ~MeleeWeaponTrailEffect() override;
    // Follows `controller`'s blows; `weaponID` is the weapon record this visual belongs
    // to (-1 in NoWeaponMode).
    void Init(CharacterController& controller, int weaponID);
    CharacterController* Controller() const { return _cc.get(); }
    int WeaponID() const { return _weaponID; }

    // The positions of the streak shown now, oldest first (empty when it does not show).
    const std::deque<Sample>& Samples() const { return _samples; }
    // The trails in the scenes, oldest first.
    static const std::vector<MeleeWeaponTrailEffect*>& All() { return _all; }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    void OnAction(CCSingleActions action);
    void Unsubscribe();
    // From the grip to the far end of the looks below the node along its forward.
    float BladeLength() const;

    std::deque<Sample> _samples;
    float _bladeLength = -1.0f;
    static inline std::vector<MeleeWeaponTrailEffect*> _all;

    engine::Handle<CharacterController> _cc;
    int _weaponID = -1;
    Event<CCSingleActions>::Token _token = 0;
};

}  // namespace QVTPC
