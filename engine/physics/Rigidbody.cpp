// Rigidbody properties, forces and pose; the Bullet body itself is managed by PhysicsWorld.
#include "engine/physics/Rigidbody.hpp"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

namespace {
btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Stops NaN and infinity before they reach Bullet, where one such component would spread through
// the body's later arithmetic. `what` names the value in the exception text.
void RequireFinite(const Vector3& v, const char* what) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        throw std::invalid_argument(std::string(what) + " is not finite");
}
}  // namespace

Rigidbody::Rigidbody() = default;

// The world's list holds raw pointers, so a body that is still joined has to leave before its
// memory goes away.
Rigidbody::~Rigidbody() {
    if (_world) _world->RemoveRigidbody(*this);
}

// A component without a scene joins nothing and `_world` is left as it was. The scene's world is
// created here if this is its first use.
void Rigidbody::OnEnable() {
    if (Scene* s = scene()) PhysicsWorld::Of(*s).AddRigidbody(*this);
}

void Rigidbody::OnDisable() {
    if (_world) _world->RemoveRigidbody(*this);
}

void Rigidbody::Configure(const nlohmann::json& config) {
    auto num = [&](const char* f, float& out) {
        if (auto it = config.find(f); it != config.end()) {
            if (!it->is_number()) throw std::invalid_argument(std::string("\"") + f + "\" must be a number");
            out = it->get<float>();
        }
    };
    auto flag = [&](const char* f, bool& out) {
        if (auto it = config.find(f); it != config.end()) {
            if (!it->is_boolean())
                throw std::invalid_argument(std::string("\"") + f + "\" must be true or false");
            out = it->get<bool>();
        }
    };
    // The numbers are read into locals and checked first, so a bad one throws before mass or
    // damping has changed. An absent field keeps its current value.
    float mass = _mass, drag = _drag, angularDrag = _angularDrag;
    num("mass", mass);
    num("drag", drag);
    num("angularDrag", angularDrag);
    // Written as a negated comparison so that NaN is refused too, along with zero and negatives;
    // mass is a divisor in AddForce.
    if (!(mass > 0) || !std::isfinite(mass)) throw std::invalid_argument("\"mass\" must be positive");
    if (!(drag >= 0) || !(angularDrag >= 0)) throw std::invalid_argument("drag must be >= 0");
    _mass = mass;
    _drag = drag;
    _angularDrag = angularDrag;
    flag("useGravity", _useGravity);
    flag("isKinematic", _isKinematic);
    flag("freezeRotation", _freezeRotation);
    ApplyProperties();
}

void Rigidbody::SetMass(float mass) {
    if (!(mass > 0) || !std::isfinite(mass)) throw std::invalid_argument("rigid body mass must be positive");
    _mass = mass;
    ApplyProperties();
}

void Rigidbody::SetDrag(float drag) {
    if (!(drag >= 0)) throw std::invalid_argument("drag must be >= 0");
    _drag = drag;
    ApplyProperties();
}

void Rigidbody::SetAngularDrag(float drag) {
    if (!(drag >= 0)) throw std::invalid_argument("angular drag must be >= 0");
    _angularDrag = drag;
    ApplyProperties();
}

void Rigidbody::SetUseGravity(bool value) {
    _useGravity = value;
    ApplyProperties();
}

void Rigidbody::SetIsKinematic(bool value) {
    if (_isKinematic == value) return;
    _isKinematic = value;
    // Kinematic and dynamic bodies differ in Bullet flags and in how their meshes are built.
    if (_world) {
        PhysicsWorld* w = _world;
        // Read before the body leaves the world, while Bullet still holds the current velocity.
        // `_velocity` is then written between removal and re-adding: a body turning kinematic
        // starts from zero, one turning dynamic keeps what it had.
        const Vector3 v = velocity();
        w->RemoveRigidbody(*this);
        _velocity = value ? Vector3::zero() : v;
        w->AddRigidbody(*this);
    }
}

void Rigidbody::SetFreezeRotation(bool value) {
    _freezeRotation = value;
    ApplyProperties();
}

// The setters store their field first and then come here, since RebuildBody is given nothing but
// this object. Outside a world the fields just hold the values.
void Rigidbody::ApplyProperties() {
    if (_world) _world->RebuildBody(*this);
}

// Bullet's value wins while a body exists, because simulation changes it without touching
// `_velocity`.
Vector3 Rigidbody::velocity() const {
    return _body ? FromBt(_body->getLinearVelocity()) : _velocity;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    RequireFinite(v, "velocity");
    _velocity = v;
    if (_body && !_isKinematic) {
        _body->setLinearVelocity(ToBt(v));
        // Bullet puts resting bodies to sleep and does not move them, so a new velocity would have
        // no effect without waking the body.
        _body->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    return _body ? FromBt(_body->getAngularVelocity()) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    RequireFinite(w, "angular velocity");
    // Frozen rotation turns the request into zero, both in the field and in the body.
    _angularVelocity = _freezeRotation ? Vector3::zero() : w;
    if (_body && !_isKinematic) {
        _body->setAngularVelocity(ToBt(_angularVelocity));
        _body->activate(true);
    }
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    RequireFinite(force, "force");
    if (_isKinematic) return;
    if (!_body) {
        // Outside the world only the instant modes make sense; they change the kept velocity.
        if (mode == ForceMode::VelocityChange) _velocity += force;
        // An impulse is divided by mass: 10 on a mass of 2 adds 5 m/s. Force and Acceleration are
        // dropped here, as there is no step to spread them over.
        if (mode == ForceMode::Impulse) _velocity += force / _mass;
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            _body->applyCentralForce(ToBt(force));
            break;
        case ForceMode::Acceleration:
            // Bullet divides force by mass when it integrates, so multiplying first cancels the
            // mass: an acceleration of 3 on a mass of 2 is passed as a force of 6.
            _body->applyCentralForce(ToBt(force * _mass));
            break;
        case ForceMode::Impulse:
            // Changes the velocity directly, so velocity() shows the impulse at once, before the
            // next step.
            _body->setLinearVelocity(_body->getLinearVelocity() + ToBt(force / _mass));
            break;
        case ForceMode::VelocityChange:
            _body->setLinearVelocity(_body->getLinearVelocity() + ToBt(force));
            break;
    }
    _body->activate(true);
}

Vector3 Rigidbody::position() const {
    return node() ? node()->position() : Vector3::zero();
}

// Moves the node, not the Bullet body; PhysicsWorld carries the pose over in its next step or
// SyncTransforms call.
void Rigidbody::SetPosition(const Vector3& p) {
    RequireFinite(p, "position");
    if (node()) node()->SetPosition(p);
}

Quaternion Rigidbody::rotation() const {
    return node() ? node()->rotation() : Quaternion::identity();
}

void Rigidbody::SetRotation(const Quaternion& q) {
    if (node()) node()->SetRotation(q);
}

}  // namespace engine
