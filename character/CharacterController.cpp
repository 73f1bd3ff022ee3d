// The character body: binding to a record, the physics step, surface-state switches,
// pushes and the damage, death and revival hooks.
#include "character/CharacterController.hpp"

#include "character/ClothControllers.hpp"

#include <cmath>

#include "character/BaseVoiceController.hpp"
#include "character/SurfaceCheckerUpdHandler.hpp"
#include "combat/CharContrActions.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Time.hpp"
#include "objects/ObjectsLinks.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Both members start as unbound objects, so AvalibleActions() can be dereferenced before a record
// is set. Init later rebinds the queue and replaces the checker.
CharacterController::CharacterController()
    : _surfChecker(std::make_unique<CharcterUpdateHandler>(nullptr)),
      _avalibleActions(std::make_unique<CharContrActions>(nullptr)) {}

CharacterController::~CharacterController() {
    Unbind();
}

// ---- binding ------------------------------------------------------------------------

CharacterController* CharacterController::GetController(const LifeObject* record) {
    if (!record) return nullptr;
    // The key holds both identity and address, so a different record that reuses an identity does
    // not find the old record's controller. The argument itself is read here and must still be
    // alive.
    auto it = _allControllers.find(RecordKey{record->UniqID(), record});
    return it == _allControllers.end() ? nullptr : it->second;
}

bool CharacterController::RecordAlive() const {
    // Compares addresses only and looks up the saved identity, because _params may point to a
    // freed record. Call this before reading through _params whenever the record could have left
    // the registry.
    return _params && TPCObjectsManager::Get(_paramsId) == _params;
}

void CharacterController::SetParams(LifeObject& record) {
    // Must come before _params changes: Unbind needs the old record to cancel the old
    // subscriptions.
    if (_params) Unbind();
    _params = &record;
    _paramsId = record.UniqID();
    _humanObj = dynamic_cast<HumanoidObject*>(&record);
    Init();
}

void CharacterController::Bind() {
    // Safe to repeat: Init and OnEnable both call this, and the flag keeps the events from being
    // subscribed twice.
    if (_bound || !_params) return;
    _allControllers[RecordKey{_paramsId, _params}] = this;
    _damageToken = _params->OnDamage.Subscribe([this](DamageParameters& d) { OnDamage(d); });
    _deathToken = _params->OnDeath.Subscribe([this] { OnDeath(); });
    _resurrectionToken = _params->OnResurrection.Subscribe([this] { OnResurrection(); });
    _bound = true;
}

void CharacterController::Unbind() {
    if (!_bound) return;
    _bound = false;
    // Searches by controller rather than by key, so the entry goes even when the record is already
    // gone.
    for (auto it = _allControllers.begin(); it != _allControllers.end();) {
        if (it->second == this)
            it = _allControllers.erase(it);
        else
            ++it;
    }
    // A record that has left the registry took its events with it.
    if (RecordAlive()) {
        _params->OnDamage.Unsubscribe(_damageToken);
        _params->OnDeath.Unsubscribe(_deathToken);
        _params->OnResurrection.Unsubscribe(_resurrectionToken);
    }
    _damageToken = _deathToken = _resurrectionToken = 0;
}

void CharacterController::Init() {
    engine::Node& n = *node();
    // The action queue follows the new record.
    if (_avalibleActions)
        _avalibleActions->ReInit(this);
    else
        _avalibleActions = std::make_unique<CharContrActions>(this);
    // Start from the current facing, so that a new body does not turn until something asks it to.
    _lookVector = n.forward();

    // A fresh body: the controller turns it itself, so rotation stays frozen.
    std::vector<engine::Rigidbody*> bodies = n.GetComponents<engine::Rigidbody>();
    // The first existing rigidbody is reused. Extras are disabled before Destroy, so they are out
    // of use even if there is no scene to destroy them.
    engine::Rigidbody* body = bodies.empty() ? &n.AddComponent<engine::Rigidbody>() : bodies.front();
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        bodies[i]->SetEnabled(false);
        if (engine::Scene* s = scene()) s->Destroy(bodies[i]);
    }
    body->SetIsKinematic(false);
    body->SetFreezeRotation(true);
    body->SetVelocity(Vector3::zero());
    body->SetDrag(0.0f);
    _rigidbody = body;

    n.SetLayer(CharacterLayer);
    // Old colliders are removed before the capsule is added; run afterwards, this loop would
    // destroy the new capsule too.
    for (engine::Collider* c : n.GetComponents<engine::Collider>()) {
        c->SetEnabled(false);
        if (engine::Scene* s = scene()) s->Destroy(c);
    }
    auto& capsule = n.AddComponent<engine::CapsuleCollider>();
    capsule.SetHeight(CapsuleHeight);
    capsule.SetRadius(CapsuleRadius);
    // With the default foot distance the centre is 0.65 + 0.7 - 0.2 = 1.15 m up, so the 1.3 m
    // capsule spans 0.5 m to 1.8 m. WhyCannotStandAt tests the same span with its own numbers, so
    // change both together.
    capsule.SetCenter(Vector3::up() * (CapsuleHeight * 0.5f + _colliderToFootDist - 0.2f));
    engine::PhysicMaterial material;
    // Frictionless with the Minimum rule unless the database supplies a material, which then
    // replaces the friction and bounciness but not the combine rule.
    material.dynamicFriction = material.staticFriction = 0.0f;
    material.frictionCombine = engine::PhysicMaterialCombine::Minimum;
    if (const auto* m = GameDataBase::GetCharsPhysMaterial()) {
        material.dynamicFriction = m->dynamicFriction;
        material.staticFriction = m->staticFriction;
        material.bounciness = m->bounciness;
    }
    capsule.SetMaterial(material);
    _collider = &capsule;
    if (_params->IsDead()) capsule.SetEnabled(false);

    // The detector and the handler of the current state (a new controller: onGround).
    auto checker = std::make_unique<SurfaceCheckerUpdHandler>(
        this, [this](SurfaseStates s) { OnSurfStateChanged(s); });
    if (_surfChecker) _surfChecker->OnDestroy();
    _surfChecker = std::move(checker);
    if (_moveUpdHandler) _moveUpdHandler->OnDestroy();
    // The empty handler is what lets the next call through: OnSurfStateChanged returns early when
    // the state is unchanged and a handler exists. It also prevents a landing freeze on a new
    // body.
    _moveUpdHandler.reset();
    OnSurfStateChanged(_curSurfState);

    Bind();
    if (!_voiceController) _voiceController = std::make_unique<BaseVoiceController>(*this);
    _voiceController->Start();
}

void CharacterController::OnEnable() {
    // Back from a disabled scene object: listen to the record again.
    if (RecordAlive()) {
        Bind();
        if (_voiceController) _voiceController->Start();
    }
}

void CharacterController::OnDisable() {
    // Raised before Unbind, so listeners still find the controller in the table and bound to its
    // record.
    GlobalOnDisabled(*this);
    Unbind();
    if (_voiceController) _voiceController->Stop();
}

void CharacterController::OnDestroy() {
    Unbind();
    if (_moveUpdHandler) _moveUpdHandler->OnDestroy();
    if (_surfChecker) _surfChecker->OnDestroy();
}

// ---- what brains write ---------------------------------------------------------------

void CharacterController::SetMoveVector(const Vector3& v) {
    if (_steered || !Finite(v)) return;
    // Only longer vectors are cut: (3, 0, 4) becomes (0.6, 0, 0.8), while a shorter one keeps its
    // length and so can ask for a slower pace.
    _moveVector = Vector3::ClampMagnitude(v, 1.0f);
}

void CharacterController::SetLookVector(const Vector3& v) {
    // Steering without a look vector holds only the movement; the brain may still turn the body.
    if (_steered && _steerLook) return;
    if (RecordAlive() && _params->IsDead()) return;
    if (!Finite(v) || v.sqrMagnitude() < 1e-12f) return;
    _lookVector = v.normalized();
}

bool CharacterController::SetSteering(const Vector3& move, const std::optional<Vector3>& look) {
    // Both vectors are checked before anything changes, so a refused call leaves earlier steering
    // as it was.
    if (!Finite(move)) return false;
    if (look && (!Finite(*look) || look->sqrMagnitude() < 1e-12f)) return false;
    // Lifted for a moment because the setters ignore writes while steering is on; they do the
    // clamping and normalising.
    _steered = false;
    SetMoveVector(move);
    if (look) SetLookVector(*look);
    _steered = true;
    _steerLook = look;
    return true;
}

void CharacterController::ClearSteering() {
    _steered = false;
    _steerLook.reset();
    // Without this the body would keep the last steered movement until the brain wrote a new one.
    // The look vector stays as it is.
    _moveVector = Vector3::zero();
}

void CharacterController::SetSelectedObject(engine::Node* obj) {
    _selectedObject = obj;
    // Identity and node are stored together. The node sits in a handle, which FixedUpdate checks
    // for null before use.
    _selectedObjID = obj ? ObjectsHandlers::GetID(obj) : -1;
}

void CharacterController::SetSelectedObjID(int id) {
    if (id == _selectedObjID) return;
    _selectedObjID = id;
    _selectedObject = id >= 0 ? ObjectsHandlers::Get(id) : nullptr;
}

// ---- body ----------------------------------------------------------------------------

Vector3 CharacterController::Position() const {
    return node() ? node()->position() : Vector3::zero();
}
Vector3 CharacterController::Forward() const {
    return node() ? node()->forward() : Vector3::forward();
}
Vector3 CharacterController::Right() const {
    return node() ? node()->right() : Vector3::right();
}

float CharacterController::Height() const {
    return RecordAlive() ? _params->GetParametr(LifeObject::SpecifedParams::height) : 1.8f;
}

Vector3 CharacterController::ShootPoint() const {
    // For a height of 1.8 m this is 1.53 m above the feet.
    return Position() + Vector3::up() * (Height() * 0.85f);
}

float CharacterController::GetNormalizedHealth() const {
    if (!RecordAlive()) return 0.0f;
    float max = _params->GetParametr(LifeObject::DependetParams::maxHealth);
    // Written as a negation so that a NaN maximum also gives 0 instead of reaching the division.
    // The result is not clamped.
    if (!(max > 0.0f)) return 0.0f;
    return _params->GetParametr(LifeObject::SpecifedParams::currentHealth) / max;
}

float CharacterController::PhysicsTime() {
    return engine::Time::fixedTime();
}
float CharacterController::FixedStep() {
    return engine::Time::fixedDeltaTime();
}
bool CharacterController::DialogInProgress() {
    return ObjectsLinks::Conversation().DialogInProgress();
}

void CharacterController::SetColliderEnabled(bool on) {
    if (engine::CapsuleCollider* c = _collider.get()) c->SetEnabled(on);
}

void CharacterController::RotateToward(const Vector3& look, float radiansPerSecond) {
    engine::Node* n = node();
    Vector3 flat(look.x, 0.0f, look.z);
    // A look straight up or down has no heading, so the body keeps its yaw.
    if (flat.sqrMagnitude() < 1e-12f) return;
    const Vector3 fwd = n->forward();
    const float current = std::atan2(fwd.x, fwd.z) * Mathf::Rad2Deg;
    const float target = std::atan2(flat.x, flat.z) * Mathf::Rad2Deg;
    // The limit for one step in degrees: at pi radians per second and a 0.02 s step, 3.6 degrees.
    // MoveTowardsAngle takes the short way round, so 350 to 10 turns through 0.
    const float step = radiansPerSecond * FixedStep() * Mathf::Rad2Deg;
    const float yaw = Mathf::MoveTowardsAngle(current, target, step);
    if (yaw == current) return;
    // Yaw only: any pitch or roll the body had is dropped here.
    n->SetRotation(Quaternion::Euler(0.0f, yaw, 0.0f));
}

// ---- handlers ------------------------------------------------------------------------

void CharacterController::SetMoveUpdHandler(std::unique_ptr<CharcterUpdateHandler> handler) {
    if (_moveUpdHandler) _moveUpdHandler->OnDestroy();
    _moveUpdHandler = std::move(handler);
}

void CharacterController::SetSurfChecker(std::unique_ptr<CharcterUpdateHandler> handler) {
    if (_surfChecker) _surfChecker->OnDestroy();
    _surfChecker = std::move(handler);
}

// Both water states share one handler class. onVStair has no handler of its own and gets the base
// class, so the result is not null for any state.
std::unique_ptr<CharcterUpdateHandler> CharacterController::MakeHandler(SurfaseStates state) {
    switch (state) {
        case SurfaseStates::inAir:
            return std::make_unique<InAirUpdHandler>(this);
        case SurfaseStates::onGround:
            return std::make_unique<MoveOnGroundUpdHandler>(this);
        case SurfaseStates::underWater:
        case SurfaseStates::onWater:
            return std::make_unique<SwimOnSurfaceUpdHandler>(this);
        case SurfaseStates::onConerClimb:
            return std::make_unique<ConerClimbingUpdHandler>(this);
        case SurfaseStates::Interaction:
            return std::make_unique<InteractionUpdHandler>(this);
        case SurfaseStates::onVStair:
            break;
    }
    return std::make_unique<CharcterUpdateHandler>(this);
}

void CharacterController::OnSurfStateChanged(SurfaseStates target) {
    // A repeated report of the same state must not rebuild the handler, which would lose its
    // DelayToWork. Init gets past this check by clearing the handler first.
    if (target == _curSurfState && _moveUpdHandler) return;
    const SurfaseStates previous = _curSurfState;
    const bool dead = RecordAlive() && _params->IsDead();
    // The dead keep their capsule off until they are revived.
    if (previous == SurfaseStates::onConerClimb || previous == SurfaseStates::Interaction)
        SetColliderEnabled(!dead);
    // Built while the old handler still exists and _curSurfState still holds the old state, so a
    // handler's constructor must not expect the new state.
    std::unique_ptr<CharcterUpdateHandler> handler = MakeHandler(target);
    engine::Rigidbody* body = _rigidbody.get();
    // The engine's gravity acts only in the air; in other states vertical motion is left to the
    // handler.
    if (body) body->SetUseGravity(target == SurfaseStates::inAir);
    if (target == SurfaseStates::onConerClimb || target == SurfaseStates::Interaction) {
        // This follows the re-enabling above, so going directly between climbing and Interaction
        // ends with the capsule off.
        SetColliderEnabled(false);
        if (body) body->SetVelocity(Vector3::zero());
    }
    // Only a real fall freezes walking. The handler check excludes the first set-up, where there
    // was no earlier movement.
    if (target == SurfaseStates::onGround && previous == SurfaseStates::inAir && _moveUpdHandler)
        handler->DelayToWork = LandingFreeze;
    if (_moveUpdHandler) _moveUpdHandler->OnDestroy();
    // The old handler is freed here, so code running inside it must not touch its own members
    // after asking for a switch.
    _moveUpdHandler = std::move(handler);
    _curSurfState = target;
    // Raised last, so listeners already see the new state and handler.
    OnCurrentSurfStateChanged(target);
}

// ---- the physics step ----------------------------------------------------------------

void CharacterController::FixedUpdate() {
    if (!_params) return;
    // This test must precede every use of the record below, as the pointer may be stale.
    if (!RecordAlive()) {
        // The record left the registry; its scene object goes at the end of the frame.
        Unbind();
        _params = nullptr;
        _humanObj = nullptr;
        return;
    }
    LifeObject& record = *_params;
    const bool dead = record.IsDead();

    // 1. Face the melee opponent; one farther than 10 m is no longer selected.
    if (engine::Node* selected = _selectedObject.get();
        selected && !dead && record.CurrentFightState() == LifeObject::FightingStates::melee) {
        // Points from the body to the opponent. A steered look vector wins over it, and a
        // near-zero offset is skipped because it has no direction.
        const Vector3 offset = selected->position() - Position();
        if (!(_steered && _steerLook) && Finite(offset) && offset.sqrMagnitude() > 1e-12f)
            _lookVector = offset.normalized();
        if (offset.sqrMagnitude() > 100.0f) SetSelectedObject(nullptr);
    }
    // 2. The dead do not steer.
    if (dead) _moveVector = Vector3::zero();
    // 3-4. Surface detection (may swap the handler), then the handler of the state now.
    if (_surfChecker) _surfChecker->Update();
    // The checker can run other code through the state change event, so the record is tested again
    // before the rest of the step uses it.
    if (!RecordAlive()) return;
    if (_moveUpdHandler) _moveUpdHandler->Update();
    // 5. A running push.
    ApplyPush();
    // 6. The record follows its body.
    record.SetPosition(Position());
    // The copy goes from body to record, so moving only the record of a bound body is undone in
    // the next step; use Teleport, which sets both.
    record.SetRotation(node()->rotation());
    // 7-8.
    _avalibleActions->Update();
    // Last in the step, so listeners see the record's new pose and the updated action queue.
    OnFixedUpdated();
}

// ---- placing ------------------------------------------------------------------------

void CharacterController::Teleport(const Vector3& position) {
    if (!node() || !Finite(position)) return;
    // A climbing handler would go on working at the old ledge. Switching to inAir drops it and
    // turns the capsule (unless dead) and gravity back on; the surface checker then finds the real
    // state.
    if (_curSurfState == SurfaseStates::onConerClimb) OnSurfStateChanged(SurfaseStates::inAir);
    // Ends a running push at once; otherwise ApplyPush would give the body a new velocity in the
    // next step.
    pushTimer = -1.0f;
    node()->SetPosition(position);
    if (engine::Rigidbody* body = _rigidbody.get()) body->SetVelocity(Vector3::zero());
    // Written now, so that readers of the record do not see the old place until the next physics
    // step.
    if (RecordAlive()) _params->SetPosition(position);
}

std::string CharacterController::WhyCannotStandAt(const Vector3& p) {
    constexpr float kWorldLimit = 100000.0f;
    if (!Finite(p)) return "the position is not a finite number";
    if (std::fabs(p.x) > kWorldLimit || std::fabs(p.y) > kWorldLimit || std::fabs(p.z) > kWorldLimit)
        return "the position is far outside the world";
    engine::PhysicsWorld* world = engine::Physics::world();
    // Without a physics world only the two checks above apply, and the position counts as usable.
    if (!world) return {};
    // Not under a terrain.
    std::string under;
    world->ForEachStaticCollider([&](engine::Collider& c) {
        auto* field = dynamic_cast<engine::HeightFieldCollider*>(&c);
        float h = 0.0f;
        // Only layer 0 height fields count, with 5 cm of tolerance: over ground at 10 m, feet at
        // 9.96 pass and feet at 9.94 are refused. The first match is kept.
        if (under.empty() && field && field->node()->layer() == 0 && field->SampleHeight(p.x, p.z, h) &&
            p.y < h - 0.05f)
            under = "the position is under the terrain (ground at " + std::to_string(h) + ")";
    });
    if (!under.empty()) return under;
    // Something to stand on or swim in below (or at) the feet.
    engine::RaycastHit hit;
    constexpr int kGroundOrWater = SurfaceCheckerUpdHandler::GroundMask | SurfaceCheckerUpdHandler::WaterMask;
    // Starts 0.7 m above the feet, so a surface exactly at foot level is not missed. Trigger
    // colliders count here but are ignored in the room test below.
    if (!world->Raycast(p + Vector3::up() * DefaultColliderToFootDist, Vector3::down(), hit, 2.0f * kWorldLimit,
                        kGroundOrWater, engine::QueryTriggerInteraction::Collide))
        return "nothing to stand on below the position: it is outside the world";
    // Room for the capsule (0.5 m to 1.8 m above the feet).
    for (float y : {0.5f + CapsuleRadius, 1.15f, 1.8f - CapsuleRadius}) {
        for (engine::Collider* c : world->OverlapSphere(p + Vector3::up() * y, CapsuleRadius - 0.01f,
                                                        SurfaceCheckerUpdHandler::GroundMask,
                                                        engine::QueryTriggerInteraction::Ignore)) {
            // Colliders attached to a rigidbody do not block the place.
            if (!c->attachedRigidbody()) return "the position is inside a wall or an object";
        }
    }
    return {};
}

// ---- pushes --------------------------------------------------------------------------

void CharacterController::Push(const Vector3& v, float duration) {
    // An unusable call changes nothing, so a push already running goes on.
    if (!Finite(v) || !std::isfinite(duration) || !(duration > 0.0f)) return;
    // The vector is a distance to cover in the given time: 2 m in 0.4 s gives 5 m/s, while 3 m in
    // 0.25 s would be 12 and is cut to 10.
    pushVelocity = Mathf::Clamp(v.magnitude() / duration, 0.0f, MaxPushSpeed);
    pushTimer = duration;
    pushDir = v.normalized();
    // Needed after an orbiting push, whose centre would otherwise bend this one.
    pushRotationCenter.reset();
}

void CharacterController::Push(const Vector3& center, const Vector3& v, float duration) {
    if (!Finite(center) || !Finite(v) || !std::isfinite(duration) || !(duration > 0.0f)) return;
    const Vector3 toCenter = center - Position();
    const float a = Vector3::Angle(toCenter, v);
    // Too nearly toward or away from the centre to circle it, so the push goes straight. At 90
    // degrees, fully sideways, it circles.
    if (a < 50.0f || a > 130.0f) {
        Push(v, duration);
        return;
    }
    pushTimer = duration;
    pushRotationCenter = center;
    pushDir = v.normalized();
    pushVelocity = Mathf::Clamp(v.magnitude() / duration, 0.0f, MaxPushSpeed);
    // ApplyPush turns by +90 degrees about up, so the sign picks the side. With the centre ahead
    // on +Z and v along +X the angle is +90 and its direction comes out along -X; the negative
    // speed turns that back to +X.
    if (Vector3::SignedAngle(toCenter, v, Vector3::up()) > 0.0f) pushVelocity = -pushVelocity;
}

void CharacterController::ApplyPush() {
    if (pushTimer < 0.0f) return;
    // Counted down before use: 0.05 s at 0.02 s a step leaves 0.03, 0.01, then -0.01, so two steps
    // push and the third stops the body. It also runs out without a rigidbody.
    pushTimer -= FixedStep();
    engine::Rigidbody* body = _rigidbody.get();
    if (!body) return;
    if (pushTimer < 0.0f) {
        body->SetVelocity(Vector3::zero());
        return;
    }
    Vector3 dir = pushDir;
    if (pushRotationCenter) dir = Quaternion::AngleAxis(90.0f, Vector3::up()) * (Position() - *pushRotationCenter);
    const Vector3 v = dir * pushVelocity;
    // Runs after the movement handler in FixedUpdate, so a push overrides the velocity the handler
    // set.
    if (Finite(v)) body->SetVelocity(v);
}

// ---- damage, death, revival ----------------------------------------------------------

void CharacterController::OnDamage(DamageParameters& damage) {
    // Stored first, so that the effect listeners and the Damage action below can already read this
    // hit.
    LastDamage = damage;
    // Kept when either record is unknown or both stand at the same point, so listeners still get a
    // unit vector.
    Vector3 direction = Vector3::up();
    if (damage.Source >= 0 && damage.Target >= 0) {
        auto* source = TPCObjectsManager::Get(damage.Source);
        auto* target = TPCObjectsManager::Get(damage.Target);
        if (source && target) {
            const Vector3 d = source->Position() - target->Position();
            if (d.sqrMagnitude() > 1e-12f) direction = d.normalized();
        }
    }
    if (!GlobalOnDamageEffect.empty())
        GlobalOnDamageEffect(damage, Position() + Vector3::up() * (Height() * 0.5f), direction);
    // The stun replaces whatever delay the current handler had left; the two are not added
    // together.
    if (_moveUpdHandler) _moveUpdHandler->DelayToWork = damage.StunTime;
    _avalibleActions->DoActions(CCSingleActions::Damage);
}

void CharacterController::OnDeath() {
    _avalibleActions->DoActions(CCSingleActions::Death);
    // Stays off through later surface changes, because OnSurfStateChanged checks for a dead record
    // before turning it on.
    SetColliderEnabled(false);
    SetSelectedObjID(-1);
}

void CharacterController::OnResurrection() {
    _avalibleActions->DoActions(CCSingleActions::Revive);
    SetColliderEnabled(true);
}

void CharacterController::InstallViewStep() {
    // Character models carry their cloth and tint components; armours their cloth.
    RegisterClothComponents();
    // Each call adds another step, so install this once; a second one would give every character
    // two controllers.
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node& character, engine::Node*, LifeObject& record) {
        // SetParams must follow AddComponent, since Init needs the node. An OnEnable that runs
        // before it finds no record and does nothing.
        character.AddComponent<CharacterController>().SetParams(record);
    });
}

void CharacterController::ResetStatics() {
    // A controller still bound now stays out of the table, because its _bound flag makes Bind
    // return early; it is listed again only after an Unbind, as on disable or a new SetParams.
    _allControllers.clear();
    GlobalOnDamageEffect.Clear();
    GlobalOnDisabled.Clear();
}

}  // namespace QVTPC
