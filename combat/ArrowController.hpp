// Arrows and crossbow bolts: the shot of the attack job in the shooting stance, the
// projectile in flight and the projectile that has stopped.
//
// The attack job of a shooter (AttackJob::ShootHandler, installed by RangedAttack::Install)
// takes one arrow or bolt from the shooter's goods and spawns a projectile at the body's
// ShootPoint along its look vector. The projectile is a scene object only (never a world
// record, never saved) with an ArrowController that flies it each physics step at the
// shooter's range speed: its heading sinks at ArrowGravityAngleSpeed (or, for the player
// with AutoAim, homes on the nearest visible being within 45 degrees), it is tested
// against the walls on the ground layer and against the beings that were in the
// shooter's near list at the shot, in that list's order. A being it reaches takes the
// damage record and carries the projectile on one of its bones for 20 s; a wall stops
// it; out of range it vanishes. A stopped projectile becomes an ArrowObject; only the
// newest LimitCount (LimitCountBestGraphic at high graphics quality) are kept.
//
// Records are held by identity and looked up every step, so a shooter or a victim
// removed while the projectile flies is simply gone for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace QVTPC {

class AttackJob;
class CharacterController;
class HumanoidObject;
class LifeObject;

class ArrowController : public engine::Component {
  public:
    // A flying projectile is within this distance of a being it would kill.
    static constexpr float FatalPredictionDistance = 10.0f;
    // Stun of a projectile's hit, seconds.
    static constexpr float HitStunTime = 1.0f;
    // A shot leaves this much above the aim (world up added to the unit direction).
    static constexpr float AimUpBias = 0.1f;
    // AutoAim homes only on beings within this angle of the heading (degrees), aiming at
    // this height above their feet.
    static constexpr float AutoAimAngle = 45.0f;
    static constexpr float AutoAimHeight = 1.0f;
    // The projectile stuck in a body goes after this long.
    static constexpr float StuckInBodyLifetime = 20.0f;
    // Bone slots examined on a body, and how many nearest bones the sticking picks from.
    static constexpr int MaxBoneSlots = 21;
    static constexpr int NearestBonesToPick = 3;
    // Whatever the shooter's values, nothing flies longer than this (seconds).
    static constexpr float MaxFlightTime = 10.0f;
    static constexpr float DefaultMaxDist = 30.0f;
    static constexpr float DefaultArrowSpeed = 50.0f;
    // Wall rays: the ground layer.
    static constexpr int WallLayerMask = 1;

    // (projectile, shooter, victim): the projectile is within 10 m of a living being that
    // its damage would kill. The fatality camera listens.
    static inline Event<engine::Node&, LifeObject&, LifeObject&> OnFatalDamagePredicted;

    // ---- spawning -------------------------------------------------------------------
    // The arrow / bolt template of the graphics settings, spawned through Shoot.
    static engine::Node* ShootArrow(LifeObject& shooter, const engine::Vector3& startPoint,
                                    const engine::Vector3& direction);
    static engine::Node* ShootBolt(LifeObject& shooter, const engine::Vector3& startPoint,
                                   const engine::Vector3& direction);
    // Spawns `templateName` (a bare node when empty or missing) in the active scene at
    // `startPoint`, heading along `direction` aimed slightly high and turned by the
    // shooter's inaccuracy, and starts its flight. A direction that is zero or not finite
    // is taken as the world forward. Nothing (nullptr) without an active scene or with a
    // start point that is not finite.
    static engine::Node* Shoot(const std::string& templateName, LifeObject& shooter,
                               const engine::Vector3& startPoint, const engine::Vector3& direction);

    // The bones of a body's look under `root`, in hierarchy order, at most MaxBoneSlots:
    // the nodes of its active looks that carry no component of their own and hold other
    // nodes (the skeleton of the procedural people and animals). The root itself, the
    // attachment points ("...Pivot") and what hangs under them are not bones.
    static std::vector<engine::Node*> GetAllBones(engine::Node& root);

    // ---- state ------------------------------------------------------------------------
    float _maxDist = DefaultMaxDist;
    float _dist = 0.0f;
    int _shooter = -1;
    // Identities of the beings that can be hit, in the shooter's near-list order.
    std::vector<int> _posibleAttacked;
    float arrowSpeed = DefaultArrowSpeed;
    float damage = 0.0f;
    std::vector<engine::Handle<engine::Node>> parentBones;

    float FlightTime() const { return _flightTime; }
    // Every projectile in flight, oldest first.
    static const std::vector<ArrowController*>& Flying() { return _flying; }
    // Places the projectile on the nearest bones of `victim`'s body (one of the three
    // nearest, at random) and stops it there; false when the body has no bones.
    bool TryPlaceOnBone(CharacterController& victim);

    void FixedUpdate() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Steer();
    // Turns into an ArrowObject (the flight ends).
    void StopArrow();
    void DestroyProjectile();

    float _flightTime = 0.0f;
    bool _done = false;
    static inline std::vector<ArrowController*> _flying;
};

// A projectile that has stopped (in a wall, the ground or a body).
class ArrowObject : public engine::Component {
  public:
    static constexpr int LimitCount = 10;
    static constexpr int LimitCountBestGraphic = 20;
    // Whether the graphics quality is high (the interface installs it); normal without.
    static inline std::function<bool()> HighGraphicsQuality;
    static int Limit();

    // The stopped projectiles, oldest first.
    static const std::vector<ArrowObject*>& arrows() { return _arrows; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    static inline std::vector<ArrowObject*> _arrows;
};

// What the HUD's ammunition counter shows for the player: the count of arrows with a bow
// in the bow slot, of bolts with anything else there (a crossbow), and the marker of the
// kind that has run out; an empty text with nothing in the slot or no player. The HUD
// refreshes it at once and then every second.
struct ArrowsCountShower {
    static constexpr float RefreshInterval = 1.0f;
    std::string _text;
    bool ArrowsDificit = false;
    bool BoltsDificit = false;
    static ArrowsCountShower For(HumanoidObject* player);
};

// The shot of the attack job in the shooting stance.
struct RangedAttack {
    // Installs Shoot as the attack job's shot (idempotent).
    static void Install();
    // The shot of `job`'s character: with a bow in the bow slot and an arrow in the goods,
    // raises OnShootBow, spawns an arrow from the ShootPoint along the look vector and
    // takes one arrow; with a crossbow the same with bolts and OnShootCrossbow. Anything
    // else in the slot, no ammunition, or a pose that is not finite: nothing happens.
    // True when a shot was released.
    static bool Shoot(AttackJob& job);
};

}  // namespace QVTPC
