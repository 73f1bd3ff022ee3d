// The physical body of a living being near the player: one per record with a scene
// object, on the root of that object, the same for the player and for everyone else.
// Brains steer it only through the move vector, the look vector and the selection. Each
// physics step it faces its melee opponent, runs the surface detector and the movement
// handler of the surface state, applies a running push (dodge or lunge), writes the
// body's pose back into the record, advances the action queue and raises OnFixedUpdated.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "character/CharcterUpdateHandler.hpp"
#include "character/SurfaseStates.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Node;
class Rigidbody;
class CapsuleCollider;
}  // namespace engine

namespace QVTPC {

class BaseVoiceController;

class LifeObject;
class HumanoidObject;
class CharContrActions;
class SurfaceCheckerUpdHandler;

class CharacterController : public engine::Component {
  public:
    // Physics layer of every character; no ground or water ray hits it.
    static constexpr int CharacterLayer = 1;
    // The capsule: 1.3 m tall, 0.25 m radius, spanning 0.5 m to 1.8 m above the feet.
    static constexpr float CapsuleHeight = 1.3f;
    static constexpr float CapsuleRadius = 0.25f;
    // A melee fighter never walks closer than this to its opponent.
    static constexpr float MeleeSpacing = 1.2f;
    // A landing from a fall freezes walking this long.
    static constexpr float LandingFreeze = 0.5f;
    static constexpr float MaxPushSpeed = 10.0f;
    // Height above the feet where the ground rays start.
    static constexpr float DefaultColliderToFootDist = 0.7f;

    CharacterController();
    ~CharacterController() override;

    // ---- events -------------------------------------------------------------------
    // End of every physics step of this controller.
    Event<> OnFixedUpdated;
    // After every change of surface state, with the new state.
    Event<SurfaseStates> OnCurrentSurfStateChanged;
    // A climb over a ledge starts.
    Event<> OnClimbingUp;
    // (damage, point on the body, direction from the victim toward the source) for every
    // damage any character with a controller takes.
    static inline Event<const DamageParameters&, engine::Vector3, engine::Vector3> GlobalOnDamageEffect;
    // A controller is being disabled (its scene object goes away); the player's attacker
    // list drops it.
    static inline Event<CharacterController&> GlobalOnDisabled;

    // ---- the record ---------------------------------------------------------------
    LifeObject* Params() const { return _params; }
    // Binds the record (and runs the initialisation: body, capsule, surface detector,
    // handler of the current state, subscriptions). Rebinding drops the old one first.
    void SetParams(LifeObject& record);
    // The same record when it is a humanoid.
    HumanoidObject* HumanObj() const { return _humanObj; }
    // The controller of a record that has a scene object, or nullptr.
    static CharacterController* GetController(const LifeObject* record);

    // ---- what brains write --------------------------------------------------------
    // World-space desire, magnitude at most 1; y > 0 jumps, climbs up, stays at the
    // surface; y < 0 dives, lets go of a ledge. Non-finite input is ignored.
    const engine::Vector3& MoveVector() const { return _moveVector; }
    void SetMoveVector(const engine::Vector3& v);
    // Desired facing, unit length; ignored while the record is dead or for a zero or
    // non-finite vector.
    const engine::Vector3& LookVector() const { return _lookVector; }
    void SetLookVector(const engine::Vector3& v);
    // The selected object (target, item, food) by identity, -1 for none.
    int SelectedObjID() const { return _selectedObjID; }
    void SetSelectedObjID(int id);
    engine::Node* SelectedObject() const { return _selectedObject.get(); }
    void SetSelectedObject(engine::Node* node);

    // Steering from outside (the command channel): the move vector (and the look vector
    // when given) are held at these values, and what the brain writes is ignored, until
    // ClearSteering. Non-finite vectors or a zero look vector are refused (false).
    bool SetSteering(const engine::Vector3& move, const std::optional<engine::Vector3>& look);
    void ClearSteering();
    bool Steered() const { return _steered; }

    // ---- surface ------------------------------------------------------------------
    SurfaseStates CurSurfState() const { return _curSurfState; }
    const engine::Vector3& SurfaceNormal() const { return _surfaceNormal; }
    void SetSurfaceNormal(const engine::Vector3& n) { _surfaceNormal = n; }
    const engine::Vector3& WaterStream() const { return _waterStream; }
    void SetWaterStream(const engine::Vector3& s) { _waterStream = s; }
    float ColliderToFootDist() const { return _colliderToFootDist; }
    // Switches the surface state (the surface detector's callback).
    void OnSurfStateChanged(SurfaseStates target);

    CharcterUpdateHandler* MoveUpdHandler() const { return _moveUpdHandler.get(); }
    void SetMoveUpdHandler(std::unique_ptr<CharcterUpdateHandler> handler);
    CharcterUpdateHandler* SurfChecker() const { return _surfChecker.get(); }
    void SetSurfChecker(std::unique_ptr<CharcterUpdateHandler> handler);

    // ---- body ---------------------------------------------------------------------
    engine::Rigidbody* RigBody() const { return _rigidbody.get(); }
    engine::CapsuleCollider* Collider() const { return _collider.get(); }
    engine::Vector3 Position() const;
    engine::Vector3 Forward() const;
    engine::Vector3 Right() const;
    // Where arrows leave and ranged sight is tested from: 0.85 of the record's height.
    engine::Vector3 ShootPoint() const;
    float GetNormalizedHealth() const;
    // Turns the body about world up toward the horizontal part of `look`, at most this
    // fast (radians per second) in one physics step.
    void RotateToward(const engine::Vector3& look, float radiansPerSecond);
    // The record's height parameter (1.8 m without a record).
    float Height() const;
    // A record is bound and is still the registry's record of its identity.
    bool RecordAlive() const;

    // Puts the body (and its record) at a point at rest: no velocity, no push, off a ledge.
    void Teleport(const engine::Vector3& position);
    // Why a character could not be put with its feet at `p` (empty when it can): the
    // point must be finite, over ground or water, not under a terrain and with room for
    // the capsule.
    static std::string WhyCannotStandAt(const engine::Vector3& p);

    // ---- pushes (dodges, lunges) --------------------------------------------------
    // Straight: |v| / duration, at most 10 m/s, along v.
    void Push(const engine::Vector3& v, float duration);
    // Around a centre when v is sideways to the line to it (50-130 degrees), else straight.
    void Push(const engine::Vector3& center, const engine::Vector3& v, float duration);
    bool InPushing() const { return pushTimer >= 0.0f; }
    engine::Vector3 pushDir;
    float pushVelocity = 0.0f;
    float pushTimer = -1.0f;
    std::optional<engine::Vector3> pushRotationCenter;

    // ---- actions and damage -------------------------------------------------------
    CharContrActions& AvalibleActions() { return *_avalibleActions; }
    // The character's voice (made with the body, speaking while the controller is enabled).
    BaseVoiceController* VoiceController() const { return _voiceController.get(); }
    void OnDamage(DamageParameters& damage);
    void OnDeath();
    void OnResurrection();
    DamageParameters LastDamage;

    // ---- clocks and shared hooks --------------------------------------------------
    // Physics time and the length of one physics step (it follows the time scale).
    static float PhysicsTime();
    static float FixedStep();
    // Whether a conversation is in progress; while one runs nobody turns or walks.
    static bool DialogInProgress();

    // Every controller whose record currently has a scene object, by (identity, record),
    // in identity order. The identity is part of the key so that the table never reads a
    // record: one that has just left the registry may already be freed.
    using RecordKey = std::pair<int, const LifeObject*>;
    static inline std::map<RecordKey, CharacterController*> _allControllers;
    // Forgets every static listener and hook (tests, scene teardown).
    static void ResetStatics();
    // Gives every new "Character" scene object its controller, bound to its record.
    static void InstallViewStep();

    // ---- engine callbacks ---------------------------------------------------------
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnDestroy() override;

  private:
    void Init();
    void Bind();
    void Unbind();
    std::unique_ptr<CharcterUpdateHandler> MakeHandler(SurfaseStates state);
    void SetColliderEnabled(bool on);
    void ApplyPush();

    LifeObject* _params = nullptr;
    int _paramsId = -1;
    HumanoidObject* _humanObj = nullptr;
    engine::Vector3 _moveVector;
    engine::Vector3 _lookVector = engine::Vector3::forward();
    int _selectedObjID = -1;
    engine::Handle<engine::Node> _selectedObject;
    SurfaseStates _curSurfState = SurfaseStates::onGround;
    engine::Vector3 _surfaceNormal = engine::Vector3::up();
    engine::Handle<engine::Rigidbody> _rigidbody;
    engine::Handle<engine::CapsuleCollider> _collider;
    float _colliderToFootDist = DefaultColliderToFootDist;
    engine::Vector3 _waterStream;
    std::unique_ptr<CharcterUpdateHandler> _moveUpdHandler;
    std::unique_ptr<CharcterUpdateHandler> _surfChecker;
    std::unique_ptr<CharContrActions> _avalibleActions;
    // After the queue it listens to, so it goes first.
    std::unique_ptr<BaseVoiceController> _voiceController;
    bool _steered = false;
    std::optional<engine::Vector3> _steerLook;
    bool _bound = false;  // subscribed to the record's events and listed in _allControllers
    Event<DamageParameters&>::Token _damageToken = 0;
    Event<>::Token _deathToken = 0;
    Event<>::Token _resurrectionToken = 0;
};

}  // namespace QVTPC
