// Rigidbody component: makes its node a simulated body made of the node's colliders.
// Dynamic bodies move their node after each physics step; kinematic bodies follow
// their node and push dynamic ones. Setting the node's pose teleports the body.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

class btRigidBody;
class btCompoundShape;

namespace engine {

class Collider;
class PhysicsWorld;

enum class ForceMode {
    Force,          // mass·m/s², spread over the next step
    Acceleration,   // m/s², spread over the next step, mass ignored
    Impulse,        // mass·m/s, at once
    VelocityChange  // m/s, at once, mass ignored
};

class Rigidbody : public Component {
  public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return _mass; }
    void SetMass(float mass);  // > 0
    float drag() const { return _drag; }
    void SetDrag(float drag);  // linear damping, >= 0
    float angularDrag() const { return _angularDrag; }
    void SetAngularDrag(float drag);
    bool useGravity() const { return _useGravity; }
    void SetUseGravity(bool value);
    bool isKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool value);
    // Collisions never turn a body with frozen rotation; its rotation is set by code only.
    bool freezeRotation() const { return _freezeRotation; }
    void SetFreezeRotation(bool value);

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(const Vector3& w);
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);

    // The body's pose (the node's world pose).
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);

    bool inWorld() const { return _world != nullptr; }
    const std::vector<Collider*>& colliders() const { return _colliders; }

    void OnEnable() override;
    void OnDisable() override;
    // "mass", "drag", "angularDrag", "useGravity", "isKinematic", "freezeRotation"
    void Configure(const nlohmann::json& config) override;

  private:
    friend class PhysicsWorld;
    friend class Collider;
    void ApplyProperties();

    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    bool _freezeRotation = false;
    Vector3 _velocity;         // kept while outside the world
    Vector3 _angularVelocity;  // kept while outside the world

    PhysicsWorld* _world = nullptr;
    std::unique_ptr<btRigidBody> _body;
    std::unique_ptr<btCompoundShape> _compound;
    std::vector<Collider*> _colliders;  // non-trigger colliders of the node, in compound order
    Vector3 _syncedPosition;
    Quaternion _syncedRotation;
    int _syncedLayer = -1;
};

}  // namespace engine
