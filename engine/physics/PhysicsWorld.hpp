// A scene's physics on Bullet: one dynamics world stepped once per fixed step, with
// collision groups from node layers, ray/sphere queries against layer masks and
// trigger volumes that report each entry exactly once. Colliders and rigid bodies
// join it when enabled; it lives as a system of its scene (PhysicsWorld::Of).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {

class Collider;
class Node;
class Rigidbody;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    Node* node = nullptr;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
};

// Whether a query reports trigger colliders: UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

class PhysicsWorld : public ISceneSystem, public IFixedStepSystem {
  public:
    static constexpr int kLayerCount = 32;
    static constexpr int kAllLayers = -1;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The scene's world, created on first use.
    static PhysicsWorld& Of(Scene& scene);
    // The world of the active scene (SceneManager::GetActiveScene), if it has one.
    static PhysicsWorld* active();

    // One fixed step: node poses in, simulation, body poses out, trigger events.
    void Step(float dt) override;
    std::uint64_t stepCount() const { return _stepCount; }

    Vector3 gravity() const;
    void SetGravity(const Vector3& g);
    // Layer collision matrix (all pairs collide by default). Queries ignore it.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    bool queriesHitTriggers = true;

    // Nearest hit along a ray; the direction need not be normalised (zero finds nothing).
    // Colliders that contain the origin are not hit.
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                 float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kAllLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // Every collider hit (nearest point of each), sorted by distance.
    std::vector<RaycastHit> RaycastAll(
        const Vector3& origin, const Vector3& direction,
        float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // A sphere swept along the ray; colliders it overlaps at the start are not hit.
    bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                    float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kAllLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // Colliders overlapping a sphere, in the order they joined the world.
    std::vector<Collider*> OverlapSphere(
        const Vector3& center, float radius, int layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;

    // Colliders without a rigid body (static geometry), in the order they joined.
    void ForEachStaticCollider(const std::function<void(Collider&)>& fn) const;
    // Trigger colliders without a rigid body (volumes such as water), in the order they joined.
    void ForEachStaticTrigger(const std::function<void(Collider&)>& fn) const;
    std::size_t colliderCount() const { return _colliders.size(); }
    std::size_t bodyCount() const { return _bodies.size(); }

    // Pushes node poses moved since the last step into Bullet, so queries see them at once.
    // Steps do this by themselves.
    void SyncTransforms() { SyncIn(); }

    // Called by the components.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddRigidbody(Rigidbody& rb);
    void RemoveRigidbody(Rigidbody& rb);

  private:
    friend class Rigidbody;
    struct Impl;
    struct TriggerPair {
        Handle<Collider> trigger;
        Handle<Collider> other;
        bool seen = false;
    };

    void AddOwnObject(Collider& c);
    void RemoveOwnObject(Collider& c);
    void RebuildBody(Rigidbody& rb);
    void SyncIn();
    void SyncOut();
    void UpdateTriggers();
    int MaskFor(int layer) const { return static_cast<int>(_layerMasks[layer]); }
    void RefreshFilters();
    std::vector<RaycastHit> CastRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                                    int layerMask, QueryTriggerInteraction triggers, bool all) const;

    std::unique_ptr<Impl> _impl;
    std::vector<Collider*> _colliders;  // join order
    std::vector<Rigidbody*> _bodies;    // join order
    std::array<std::uint32_t, kLayerCount> _layerMasks;
    std::uint64_t _stepCount = 0;
};

// Registers the physics components under their class names ("BoxCollider", "Rigidbody", ...)
// so scenes can name them. Safe to call more than once.
void RegisterPhysicsComponents();

}  // namespace engine
