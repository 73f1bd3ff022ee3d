// Bullet dynamics world of a scene: membership of colliders and bodies, pose sync
// between nodes and Bullet, fixed stepping, queries and trigger bookkeeping.
//
// Collision objects carry their owner in the user pointer: user index 1 marks a
// collider's own object (static or trigger), 2 a rigid body whose compound holds the
// node's colliders. User index 2 holds the combine modes of the surface material.
#include "engine/physics/PhysicsWorld.hpp"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/SceneManager.hpp"

namespace engine {

namespace {

// Mirrors a scene's colliders and rigid bodies into a Bullet world and keeps both sides in step.
// Adding a component builds its Bullet object; Step then pushes node poses in, simulates, writes
// dynamic poses back and finally compares trigger overlaps with those remembered from the previous
// pass. Rays, sweeps and overlap tests run against the same Bullet objects and map results back to
// colliders through the user pointer and index. The last synced pose, layer and scale on each
// component decide what has to be pushed again, so whatever moves a Bullet object must update them
// too.
constexpr int kColliderTag = 1;
constexpr int kBodyTag = 2;
// Queries are cut to this length, so an infinite maximum distance still gives Bullet finite end
// points.
constexpr float kMaxQueryDistance = 1e5f;

btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
// Carries no scale: Bullet transforms are rigid, so scale is built into the shapes and their
// offsets instead.
btTransform MakeTransform(const Vector3& p, const Quaternion& q) {
    return btTransform(ToBt(q), ToBt(p));
}

// Friction mode sits in the low four bits and bounce mode in the next four. Minimum friction with
// Maximum bounce packs to 1 | (3 << 4) = 49.
int CombineBits(const PhysicMaterial& m) {
    return static_cast<int>(m.frictionCombine) | (static_cast<int>(m.bounceCombine) << 4);
}

// With 0.6 and 0.2 the results are 0.4 for Average, 0.2 for Minimum, 0.12 for Multiply and 0.6 for
// Maximum.
btScalar Combine(int mode, btScalar a, btScalar b) {
    switch (static_cast<PhysicMaterialCombine>(mode)) {
        case PhysicMaterialCombine::Minimum:
            return std::min(a, b);
        case PhysicMaterialCombine::Multiply:
            return a * b;
        case PhysicMaterialCombine::Maximum:
            return std::max(a, b);
        case PhysicMaterialCombine::Average:
        default:
            return (a + b) * 0.5f;
    }
}

btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    // The larger enum value is the stronger mode, so this relies on the declaration order of
    // PhysicMaterialCombine. Average against Multiply gives max(0, 2) = 2, hence Multiply.
    const int mode = std::max(a->getUserIndex2() & 0xf, b->getUserIndex2() & 0xf);
    return Combine(mode, a->getFriction(), b->getFriction());
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    const int mode = std::max((a->getUserIndex2() >> 4) & 0xf, (b->getUserIndex2() >> 4) & 0xf);
    return Combine(mode, a->getRestitution(), b->getRestitution());
}

// Exact comparison on purpose of change detection: a tolerance would swallow small moves. A
// quaternion and its negation count as different although they mean the same rotation, which costs
// only a redundant update.
bool SamePose(const Vector3& p, const Quaternion& q, const Vector3& sp, const Quaternion& sq) {
    return p == sp && q.x == sq.x && q.y == sq.y && q.z == sq.z && q.w == sq.w;
}

// Which objects a query may report.
struct QueryFilter {
    int layerMask;
    bool hitTriggers;

    // Reads the layer and trigger flag from the live component, not from the synced copies. A body
    // is never a trigger here, because trigger colliders keep their own object even on a node with
    // a body. Objects with neither tag are rejected before their user pointer is cast.
    bool Accept(const btCollisionObject* o) const {
        int layer;
        bool trigger = false;
        if (o->getUserIndex() == kColliderTag) {
            auto* c = static_cast<const Collider*>(o->getUserPointer());
            layer = c->node()->layer();
            trigger = c->isTrigger();
        } else if (o->getUserIndex() == kBodyTag) {
            layer = static_cast<const Rigidbody*>(o->getUserPointer())->node()->layer();
        } else {
            return false;
        }
        // The mask is shifted as unsigned so that bit 31 behaves like the others. A mask of ~(1 <<
        // 2) has bit 2 clear and therefore skips layer 2.
        return ((static_cast<unsigned>(layerMask) >> layer) & 1u) && (!trigger || hitTriggers);
    }
};

// A collider's own object that no body carries: static ground, walls and volumes. (Bullet's own
// static flag also marks kinematic bodies of no mass, so it cannot tell them apart.)
bool IsStaticCollider(const btCollisionObject* o) {
    // The kinematic flag is set by AddOwnObject for a trigger whose node has a body, so such a
    // trigger does not count as static.
    return o && o->getUserIndex() == kColliderTag &&
           (o->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) == 0;
}

// The collider behind a collision object and the compound child index reported by Bullet.
Collider* ResolveCollider(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kColliderTag) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() == kBodyTag) {
        auto* rb = static_cast<Rigidbody*>(o->getUserPointer());
        const auto& cs = rb->colliders();
        if (cs.empty()) return nullptr;
        // Valid because RebuildBody adds compound children in the order of the body's collider
        // list; the two must keep the same order. An index outside the list falls back to the
        // first collider.
        if (childIndex >= 0 && childIndex < static_cast<int>(cs.size())) return cs[childIndex];
        return cs.front();
    }
    return nullptr;
}

RaycastHit MakeHit(const btCollisionObject* o, int childIndex, const btVector3& point,
                   const btVector3& normal, float distance) {
    RaycastHit hit;
    hit.point = FromBt(point);
    // A zero normal is passed through as it is, since normalizing it would divide by zero.
    hit.normal = FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    hit.collider = ResolveCollider(o, childIndex);
    hit.node = hit.collider ? hit.collider->node() : nullptr;
    hit.rigidbody = o->getUserIndex() == kBodyTag ? static_cast<Rigidbody*>(o->getUserPointer()) : nullptr;
    return hit;
}

int ChildIndexOf(const btCollisionWorld::LocalShapeInfo* info) {
    // Bullet marks a compound child with shape part -1 and puts the child's index in the triangle
    // index. For any other part that field is a triangle number, which must not be taken for a
    // child.
    return (info && info->m_shapePart == -1) ? info->m_triangleIndex : -1;
}

// Rays report every hit they meet; the callers keep the nearest or all of them.
struct RayCollector : btCollisionWorld::RayResultCallback {
    struct Entry {
        const btCollisionObject* object;
        int child;
        float fraction;
        btVector3 normal;
    };
    // Applied before the exact ray test, so rejected objects cost no shape work.
    QueryFilter filter;
    bool keepAll;
    btVector3 from, to;
    std::vector<Entry> entries;

    RayCollector(QueryFilter f, bool all, const btVector3& a, const btVector3& b)
        : filter(f), keepAll(all), from(a), to(b) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A ray that starts inside a convex shape reports it at distance zero: not a hit.
        if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;
        entries.push_back({r.m_collisionObject, ChildIndexOf(r.m_localShapeInfo), r.m_hitFraction, n});
        m_collisionObject = r.m_collisionObject;
        // Shrinking the closest fraction lets Bullet skip everything farther away. When all hits
        // are wanted it stays at its initial value, so nothing is cut off.
        if (!keepAll) m_closestHitFraction = r.m_hitFraction;
        return m_closestHitFraction;
    }
};

// Keeps only the nearest hit of a swept shape. A null object after the sweep means that nothing
// was struck.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    const btCollisionObject* object = nullptr;
    int child = -1;
    btVector3 point, normal;

    explicit SweepCollector(QueryFilter f) : filter(f) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;  // overlapping at the start
        // Hits may arrive in any order, so one farther than the current best is ignored.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        child = ChildIndexOf(r.m_localShapeInfo);
        // Despite the field's name, Bullet gives the sweep's hit point in world space, so it needs
        // no transform, unlike the normal below.
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};

// Exact overlaps of one object with the rest of the world.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* self;
    bool bodiesOnly;  // leave out other static objects (before any exact and costly test)
    std::vector<std::pair<const btCollisionObject*, int>> found;

    OverlapCollector(QueryFilter f, const btCollisionObject* s, bool onlyBodies = false)
        : filter(f), self(s), bodiesOnly(onlyBodies) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Tested here, before Bullet computes contacts, so that a large static mesh under a static
        // trigger is skipped cheaply.
        if (bodiesOnly && IsStaticCollider(o)) return false;
        return o != self && filter.Accept(o);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() >= 0.0f) return 0;  // touching is not overlapping
        // Bullet may hand over the two objects in either order, so the other object and its child
        // index are picked by comparing with self.
        const bool selfFirst = w0->getCollisionObject() == self;
        const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        const int index = selfFirst ? index1 : index0;
        for (const auto& f : found)
            if (f.first == other && f.second == index) return 0;
        // One entry per object and index: a pair usually yields several contact points, but a
        // body's different children must stay apart because each is its own collider.
        found.emplace_back(other, index);
        return 0;
    }
};

}  // namespace

// Broadphase pairs by the layer matrix, except two static objects: nothing moves either, so
// the step never needs their contacts (a water volume lying in the terrain would otherwise be
// tested against every triangle under it at every step).
struct StaticPairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        // Installing a filter callback replaces Bullet's built-in group and mask test, so it has
        // to be repeated here. Both sides must accept each other.
        if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
            (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0)
            return false;
        const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        return !(IsStaticCollider(oa) && IsStaticCollider(ob));
    }
};

// Members are constructed in this order and destroyed in reverse, so the world goes before the
// dispatcher, broadphase and solver it points to. The trigger pairs are keyed by the two
// colliders' instance ids, smaller first.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    StaticPairFilter staticPairs;
    std::map<std::pair<std::uint64_t, std::uint64_t>, TriggerPair> pairs;

    Impl() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&staticPairs);
    }
};

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
    // All bits set: every layer collides with every other until IgnoreLayerCollision clears a
    // pair.
    _layerMasks.fill(0xffffffffu);
    _impl->world.setGravity(btVector3(0, -9.81f, 0));
    // Process-wide in Bullet; every world uses the same material rule.
    gCalculateCombinedFrictionCallback = &CombinedFriction;
    gCalculateCombinedRestitutionCallback = &CombinedRestitution;
}

// Both loops end because each removal erases its element from the list. Bodies go first, which
// turns their colliders back into static ones; the second loop then has no compounds to rebuild.
PhysicsWorld::~PhysicsWorld() {
    // Components normally leave first; detach any that are still here.
    while (!_bodies.empty()) RemoveRigidbody(*_bodies.back());
    while (!_colliders.empty()) RemoveCollider(*_colliders.back());
}

// Creates the world on first use, so a scene without physics components need not have one.
PhysicsWorld& PhysicsWorld::Of(Scene& scene) {
    if (PhysicsWorld* w = scene.GetSystem<PhysicsWorld>()) return *w;
    return scene.AddSystem<PhysicsWorld>();
}

PhysicsWorld* PhysicsWorld::active() {
    Scene* s = SceneManager::GetActiveScene();
    return s ? s->GetSystem<PhysicsWorld>() : nullptr;
}

Vector3 PhysicsWorld::gravity() const {
    return FromBt(_impl->world.getGravity());
}

// Bullet passes the new value on to its bodies, so those that opted out of gravity are set back to
// zero afterwards.
void PhysicsWorld::SetGravity(const Vector3& g) {
    _impl->world.setGravity(ToBt(g));
    for (Rigidbody* rb : _bodies)
        if (rb->_body && !rb->_useGravity) rb->_body->setGravity(btVector3(0, 0, 0));
}

// The matrix is kept symmetric: ignoring 3 and 5 clears bit 5 in the mask of layer 3 and bit 3 in
// the mask of layer 5. The change applies to objects already in the world before this returns.
void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
        throw std::out_of_range("layer must be 0..31");
    if (ignore) {
        _layerMasks[a] &= ~(1u << b);
        _layerMasks[b] &= ~(1u << a);
    } else {
        _layerMasks[a] |= 1u << b;
        _layerMasks[b] |= 1u << a;
    }
    RefreshFilters();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount)
        throw std::out_of_range("layer must be 0..31");
    return !((_layerMasks[a] >> b) & 1u);
}

// A synced layer of -1 matches no real layer, so SyncIn treats each object as having changed layer
// and adds it again with the current masks. SyncIn also picks up node moves that were still
// pending.
void PhysicsWorld::RefreshFilters() {
    for (Collider* c : _colliders)
        if (c->_object) c->_syncedLayer = -1;  // re-added with new masks at the next sync
    for (Rigidbody* rb : _bodies) rb->_syncedLayer = -1;
    SyncIn();
}

// ---- membership -------------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider& c) {
    if (c._world) return;
    Node* n = c.node();
    if (!n) throw std::logic_error("collider is not attached to a node");
    c._world = this;
    _colliders.push_back(&c);
    Rigidbody* rb = n->GetComponent<Rigidbody>();
    c._body = (rb && rb->_world == this) ? rb : nullptr;
    // Set before the shape is built: offsets are computed from this scale later, and SyncIn
    // compares it with the node's scale to notice a change.
    c._builtScale = n->lossyScale();
    c._shape = c.CreateShape(c._builtScale);
    if (!c._isTrigger && c._body) {
        c._body->_colliders.push_back(&c);
        RebuildBody(*c._body);
    } else {
        AddOwnObject(c);
    }
}

// Undoes AddCollider and leaves the component ready to be added again. The shape is released last,
// after the own object or the body's compound has stopped pointing to it.
void PhysicsWorld::RemoveCollider(Collider& c) {
    if (c._world != this) return;
    std::erase(_colliders, &c);
    const std::uint64_t id = c.instanceId();
    // The pairs vanish without an exit event, and a later overlap of the same two colliders counts
    // as a new entry.
    std::erase_if(_impl->pairs,
                  [id](const auto& kv) { return kv.first.first == id || kv.first.second == id; });
    if (c._object) RemoveOwnObject(c);
    if (Rigidbody* rb = c._body) {
        c._body = nullptr;
        // Only solid colliders are in the body's list. A trigger has a body but no compound child,
        // so removing it needs no rebuild.
        if (std::find(rb->_colliders.begin(), rb->_colliders.end(), &c) != rb->_colliders.end()) {
            std::erase(rb->_colliders, &c);
            RebuildBody(*rb);  // drops the compound child before its shape goes
        }
    }
    c._childIndex = -1;
    c._shape = ColliderShape{};
    c._world = nullptr;
}

// Creates the separate Bullet object of a static collider or a trigger. The shape must be built
// already, because Bullet keeps a plain pointer to it.
void PhysicsWorld::AddOwnObject(Collider& c) {
    Node* n = c.node();
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c._shape.shape.get());
    // Of the colliders that reach this point, only triggers can have a body. They move with their
    // node, hence kinematic instead of static.
    int flags = c._body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c._isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setUserPointer(&c);
    obj->setUserIndex(kColliderTag);
    obj->setUserIndex2(CombineBits(c._material));
    obj->setFriction(c._material.dynamicFriction);
    obj->setRestitution(c._material.bounciness);
    c._syncedPosition = n->position();
    c._syncedRotation = n->rotation();
    c._syncedLayer = n->layer();
    // The centre is scaled, then rotated, then moved. A node at (5, 0, 0) without rotation, with
    // scale 2, centre (0, 1, 0) and no shape offset, puts the object at (5, 2, 0).
    const Vector3 origin =
        c._syncedPosition + c._syncedRotation * (Vector3::Scale(c._center, c._builtScale) + c._shape.offset);
    obj->setWorldTransform(MakeTransform(origin, c._syncedRotation));
    // The group is the single bit of the layer, shifted as unsigned so that layer 31 is valid too.
    _impl->world.addCollisionObject(obj.get(), static_cast<int>(1u << c._syncedLayer),
                                    MaskFor(c._syncedLayer));
    c._object = std::move(obj);
}

void PhysicsWorld::RemoveOwnObject(Collider& c) {
    if (!c._object) return;
    // The object must leave the Bullet world before it is freed, since the world holds a plain
    // pointer to it.
    _impl->world.removeCollisionObject(c._object.get());
    c._object.reset();
}

// Takes over the colliders of the node that are already in this world, then builds the body once
// for all of them. Colliders enabled later join through AddCollider.
void PhysicsWorld::AddRigidbody(Rigidbody& rb) {
    if (rb._world) return;
    Node* n = rb.node();
    if (!n) throw std::logic_error("rigid body is not attached to a node");
    rb._world = this;
    _bodies.push_back(&rb);
    // The node's colliders stop being static and become parts of the body.
    for (Collider* c : n->GetComponents<Collider>()) {
        if (c->_world != this) continue;
        // Must come before the shape is replaced, because the own object still points to the old
        // shape.
        RemoveOwnObject(*c);
        c->_body = &rb;
        // Built again now that the body is set, since a shape can depend on it: a concave mesh
        // falls back to its hull on a moving body.
        c->_shape = c->CreateShape(c->_builtScale);
        if (c->_isTrigger)
            AddOwnObject(*c);
        else
            rb._colliders.push_back(c);
    }
    RebuildBody(rb);
}

// Saves the velocities in the component, so that adding the body again resumes with them, and
// turns its colliders back into static objects or static triggers.
void PhysicsWorld::RemoveRigidbody(Rigidbody& rb) {
    if (rb._world != this) return;
    if (rb._body) {
        rb._velocity = FromBt(rb._body->getLinearVelocity());
        rb._angularVelocity = FromBt(rb._body->getAngularVelocity());
        _impl->world.removeRigidBody(rb._body.get());
        rb._body.reset();
    }
    // Freed after the body that used it and before the colliders below replace the shapes it
    // refers to.
    rb._compound.reset();
    std::vector<Collider*> parts = rb._colliders;
    rb._colliders.clear();
    std::erase(_bodies, &rb);
    rb._world = nullptr;
    for (Collider* c : _colliders) {
        if (c->_body != &rb) continue;
        RemoveOwnObject(*c);
        // Cleared before the shape and object are made, so that both are built for a static
        // collider.
        c->_body = nullptr;
        c->_childIndex = -1;
        c->_shape = c->CreateShape(c->_builtScale);
        AddOwnObject(*c);
    }
}

// Replaces the Bullet body with one made from the component's current settings, colliders, pose
// and layer. Velocities survive the exchange. Call it after any change that a live Bullet body
// cannot take over, such as its list of colliders or its layer.
void PhysicsWorld::RebuildBody(Rigidbody& rb) {
    if (rb._world != this) return;
    Node* n = rb.node();
    Vector3 v = rb._velocity, w = rb._angularVelocity;
    if (rb._body) {
        // A live body's velocities are newer than those stored in the component, which serve only
        // when there is no Bullet body yet.
        v = FromBt(rb._body->getLinearVelocity());
        w = FromBt(rb._body->getAngularVelocity());
        _impl->world.removeRigidBody(rb._body.get());
        rb._body.reset();
    }
    // Built without Bullet's internal bounding tree for the children.
    auto compound = std::make_unique<btCompoundShape>(false);
    for (std::size_t i = 0; i < rb._colliders.size(); ++i) {
        Collider* c = rb._colliders[i];
        c->_childIndex = static_cast<int>(i);
        btTransform local = btTransform::getIdentity();
        // Child positions are relative to the node's origin, which is also the body's centre of
        // mass in Bullet, wherever the shapes lie.
        local.setOrigin(ToBt(Vector3::Scale(c->_center, c->_builtScale) + c->_shape.offset));
        compound->addChildShape(local, c->_shape.shape.get());
    }
    const float mass = rb._isKinematic ? 0.0f : rb._mass;
    btVector3 inertia(0, 0, 0);
    // Inertia left at zero means that torque cannot turn the body, which suits both kinematic and
    // rotation-locked ones. Without shapes there is nothing to compute from, so a mass of 2 gets
    // 0.2 on each axis.
    if (!rb._isKinematic && !rb._freezeRotation) {
        if (compound->getNumChildShapes() > 0)
            compound->calculateLocalInertia(mass, inertia);
        else
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
    rb._syncedPosition = n->position();
    rb._syncedRotation = n->rotation();
    rb._syncedLayer = n->layer();
    info.m_startWorldTransform = MakeTransform(rb._syncedPosition, rb._syncedRotation);
    // Bullet holds one surface per body, so the first collider's material stands for the whole
    // compound.
    const PhysicMaterial material =
        rb._colliders.empty() ? PhysicMaterial{} : rb._colliders.front()->_material;
    info.m_friction = material.dynamicFriction;
    info.m_restitution = material.bounciness;
    // Drag as exponential decay per second.
    info.m_linearDamping = 1.0f - std::exp(-rb._drag);
    // Bullet multiplies velocity by (1 - damping)^dt, so this form gives exp(-drag * dt). A drag
    // of 1 becomes a damping of about 0.632 and leaves about 37 percent after one second; a drag
    // of 0 leaves everything.
    info.m_angularDamping = 1.0f - std::exp(-rb._angularDrag);
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(&rb);
    body->setUserIndex(kBodyTag);
    body->setUserIndex2(CombineBits(material));
    // Bodies never sleep: game code moves them by velocity and pose at any time.
    body->setActivationState(DISABLE_DEACTIVATION);
    // Kinematic and gravity flags are set before the body is added, because Bullet reads them
    // while adding it.
    if (rb._isKinematic)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!rb._useGravity) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setAngularFactor(rb._freezeRotation ? 0.0f : 1.0f);
    _impl->world.addRigidBody(body.get(), static_cast<int>(1u << rb._syncedLayer), MaskFor(rb._syncedLayer));
    if (!rb._useGravity) body->setGravity(btVector3(0, 0, 0));
    // A kinematic body takes its velocity from how its pose changes, so none is restored.
    if (!rb._isKinematic) {
        body->setLinearVelocity(ToBt(v));
        body->setAngularVelocity(rb._freezeRotation ? btVector3(0, 0, 0) : ToBt(w));
    }
    // Moving the pointers does not move the objects, so the body's pointer to the compound stays
    // valid.
    rb._compound = std::move(compound);
    rb._body = std::move(body);
}

// ---- stepping ----------------------------------------------------------------------------

void PhysicsWorld::SyncIn() {
    // Colliders with a changed scale are collected first, because removing and adding them edits
    // the list being walked.
    std::vector<Collider*> rebuild;
    for (Collider* c : _colliders) {
        Node* n = c->node();
        if (n->lossyScale() != c->_builtScale) {
            rebuild.push_back(c);
            continue;
        }
        // A solid collider on a body has no object of its own; the body loop below moves it.
        if (!c->_object) continue;
        if (n->layer() != c->_syncedLayer) {
            // Bullet fixes group and mask when an object is added, so a new layer means removing
            // it and adding it again.
            _impl->world.removeCollisionObject(c->_object.get());
            c->_syncedLayer = n->layer();
            _impl->world.addCollisionObject(c->_object.get(), static_cast<int>(1u << c->_syncedLayer),
                                            MaskFor(c->_syncedLayer));
        }
        const Vector3 p = n->position();
        const Quaternion q = n->rotation();
        if (SamePose(p, q, c->_syncedPosition, c->_syncedRotation)) continue;
        c->_syncedPosition = p;
        c->_syncedRotation = q;
        const Vector3 origin = p + q * (Vector3::Scale(c->_center, c->_builtScale) + c->_shape.offset);
        c->_object->setWorldTransform(MakeTransform(origin, q));
        // Refreshes the bounds right away, so a query made before the next step finds the object
        // at its new place.
        _impl->world.updateSingleAabb(c->_object.get());
    }
    for (Collider* c : rebuild) {
        RemoveCollider(*c);
        AddCollider(*c);
    }
    for (Rigidbody* rb : _bodies) {
        Node* n = rb->node();
        if (n->layer() != rb->_syncedLayer) {
            // The rebuild reads the node's current pose as well, so the pose check can be skipped.
            RebuildBody(*rb);
            continue;
        }
        const Vector3 p = n->position();
        const Quaternion q = n->rotation();
        if (SamePose(p, q, rb->_syncedPosition, rb->_syncedRotation)) continue;
        rb->_syncedPosition = p;
        rb->_syncedRotation = q;
        const btTransform t = MakeTransform(p, q);
        rb->_body->setWorldTransform(t);
        // A kinematic body keeps its previous pose as the interpolation start, so Bullet
        // derives the velocity it pushes others with; a dynamic one is teleported.
        if (!rb->_isKinematic) rb->_body->setInterpolationWorldTransform(t);
        _impl->world.updateSingleAabb(rb->_body.get());
    }
}

// Writes simulated poses to the nodes of dynamic bodies. Kinematic ones are driven by their nodes
// and are left alone. Afterwards the synced pose equals what the node reports, so the next SyncIn
// does not mistake the simulation's own movement for one made by game code.
void PhysicsWorld::SyncOut() {
    for (Rigidbody* rb : _bodies) {
        if (rb->_isKinematic) continue;
        Node* n = rb->node();
        const btTransform& t = rb->_body->getWorldTransform();
        n->SetPosition(FromBt(t.getOrigin()));
        // With rotation locked the node keeps its own rotation, and the body is brought back to it
        // below if the two differ.
        if (!rb->_freezeRotation) n->SetRotation(FromBt(t.getRotation()));
        rb->_syncedPosition = n->position();
        rb->_syncedRotation = n->rotation();
        if (!SamePose(rb->_syncedPosition, rb->_syncedRotation, FromBt(t.getOrigin()),
                      FromBt(t.getRotation()))) {
            // Keep Bullet on exactly the pose the node reports to avoid a teleport next step.
            const btTransform back = MakeTransform(rb->_syncedPosition, rb->_syncedRotation);
            rb->_body->setWorldTransform(back);
            rb->_body->setInterpolationWorldTransform(back);
        }
    }
}

void PhysicsWorld::Step(float dt) {
    // The negated test also rejects NaN, which fails every comparison.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    SyncIn();
    // One substep of exactly dt: the caller sets the step length and Bullet has no remainder to
    // carry over or interpolate.
    _impl->world.stepSimulation(dt, 1, dt);
    SyncOut();
    ++_stepCount;
    UpdateTriggers();
}

// Finds the present overlaps, compares them with the remembered pairs and sends enter and exit
// events. Events are queued first and sent last, because callbacks may disable or destroy
// colliders and so change the lists walked here.
void PhysicsWorld::UpdateTriggers() {
    SyncIn();  // triggers carried by bodies follow their node
    auto& pairs = _impl->pairs;
    // Pairs still unmarked after the search have separated.
    for (auto& kv : pairs) kv.second.seen = false;
    struct Event {
        Handle<Collider> a, b;
        bool enter;
    };
    std::vector<Event> events;
    for (Collider* t : _colliders) {
        if (!t->_isTrigger || !t->_object) continue;
        // Two static volumes never meet, so a static trigger (a pond's surface over the
        // terrain) only tests bodies.
        OverlapCollector cb(QueryFilter{static_cast<int>(_layerMasks[t->_syncedLayer]), true},
                            t->_object.get(), !t->_body);
        _impl->world.contactTest(t->_object.get(), cb);
        for (const auto& [obj, index] : cb.found) {
            Collider* o = ResolveCollider(obj, index);
            if (!o || o == t) continue;
            if (o->_body && o->_body == t->_body) continue;  // parts of one body
            if (!t->_body && !o->_body) continue;            // two static volumes never meet
            const std::uint64_t a = t->instanceId(), b = o->instanceId();
            // Ordering the ids gives one key per pair whichever side finds it: 9 with 4 and 4 with
            // 9 both become (4, 9). Two triggers that overlap each other therefore produce one
            // event.
            const auto key = std::minmax(a, b);
            auto it = pairs.find(key);
            if (it != pairs.end()) {
                it->second.seen = true;
                continue;
            }
            pairs.emplace(key, TriggerPair{t, o, true});
            events.push_back({t, o, true});
        }
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (!it->second.seen) {
            // Erasing goes through the returned iterator, so the walk stays valid.
            events.push_back({it->second.trigger, it->second.other, false});
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    // The event stores handles, not pointers, and they are resolved only here; an event whose
    // collider is gone by then is skipped.
    for (Event& e : events) {
        Collider* a = e.a.get();
        Collider* b = e.b.get();
        if (!a || !b) continue;
        if (e.enter) {
            if (!a->inWorld() || !b->inWorld()) continue;  // disabled by an earlier callback
            if (Node* n = a->node()) n->SendTriggerEnter(*b);
            // Checked again because the first node's callback may have destroyed or disabled
            // either collider.
            if (e.a.get() && e.b.get() && a->inWorld() && b->inWorld())
                if (Node* n = b->node()) n->SendTriggerEnter(*a);
        } else {
            // An exit, unlike an enter, is still sent when a collider has left the world in the
            // meantime; it only has to exist.
            if (Node* n = a->node()) n->SendTriggerExit(*b);
            if (e.a.get() && e.b.get())
                if (Node* n = b->node()) n->SendTriggerExit(*a);
        }
    }
}

// ---- queries --------------------------------------------------------------------------

namespace {
// An explicit choice in the call wins; only UseGlobal looks at the world's setting.
bool HitTriggers(QueryTriggerInteraction q, bool global) {
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && global);
}
}  // namespace

// On a miss the caller's hit is left untouched.
bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, int layerMask, QueryTriggerInteraction triggers) const {
    auto all = CastRay(origin, direction, maxDistance, layerMask, triggers, false);
    if (all.empty()) return false;
    hit = all.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& direction,
                                                 float maxDistance, int layerMask,
                                                 QueryTriggerInteraction triggers) const {
    return CastRay(origin, direction, maxDistance, layerMask, triggers, true);
}

// Shared by both ray queries: casts a segment, sorts the hits from near to far and keeps one for
// each collider.
std::vector<RaycastHit> PhysicsWorld::CastRay(const Vector3& origin, const Vector3& direction,
                                              float maxDistance, int layerMask,
                                              QueryTriggerInteraction triggers, bool all) const {
    std::vector<RaycastHit> out;
    const Vector3 dir = direction.normalized();
    // A zero direction or a distance that is zero, negative or NaN finds nothing.
    if (dir == Vector3::zero() || !(maxDistance > 0.0f)) return out;
    const float length = std::min(maxDistance, kMaxQueryDistance);
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    RayCollector cb(QueryFilter{layerMask, HitTriggers(triggers, queriesHitTriggers)}, all, from, to);
    _impl->world.rayTest(from, to, cb);
    std::stable_sort(cb.entries.begin(), cb.entries.end(),
                     [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    for (const auto& e : cb.entries) {
        // Fractions run along the shortened segment, so distance is fraction times length: 0.25 of
        // 50 is 12.5.
        RaycastHit h = MakeHit(e.object, e.child, from.lerp(to, e.fraction), e.normal, e.fraction * length);
        // One hit per collider: its nearest.
        if (std::any_of(out.begin(), out.end(),
                        [&](const RaycastHit& o) { return o.collider == h.collider; }))
            continue;
        // Entries are sorted by now, so the first one kept for a collider is its nearest.
        out.push_back(h);
    }
    return out;
}

// The distance in the hit is how far the sphere's centre travels before contact, not the distance
// from the origin to the hit point. Shapes that the sphere already overlaps at the start are not
// reported.
bool PhysicsWorld::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                              float maxDistance, int layerMask, QueryTriggerInteraction triggers) const {
    const Vector3 dir = direction.normalized();
    if (dir == Vector3::zero() || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
    const float length = std::min(maxDistance, kMaxQueryDistance);
    btSphereShape sphere(radius);
    SweepCollector cb(QueryFilter{layerMask, HitTriggers(triggers, queriesHitTriggers)});
    const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    _impl->world.convexSweepTest(&sphere, from, to, cb);
    if (!cb.object) return false;
    hit = MakeHit(cb.object, cb.child, cb.point, cb.normal, cb.m_closestHitFraction * length);
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) const {
    std::vector<Collider*> out;
    if (!(radius > 0.0f)) return out;
    btSphereShape sphere(radius);
    // The probe is never added to the world; it exists only for this test and carries no tag or
    // user pointer.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCollector cb(QueryFilter{layerMask, HitTriggers(triggers, queriesHitTriggers)}, &probe);
    _impl->world.contactTest(&probe, cb);
    for (const auto& [obj, index] : cb.found) {
        Collider* c = ResolveCollider(obj, index);
        // A mesh can be reported once per triangle, so colliders are made unique here.
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    // Join order, independent of Bullet's broadphase layout.
    std::vector<Collider*> ordered;
    for (Collider* c : _colliders)
        if (std::find(out.begin(), out.end(), c) != out.end()) ordered.push_back(c);
    return ordered;
}

// Walks the live list, so the callback must not add or remove colliders. Triggers are left out and
// have their own walk below.
void PhysicsWorld::ForEachStaticCollider(const std::function<void(Collider&)>& fn) const {
    for (Collider* c : _colliders)
        if (!c->_body && !c->_isTrigger) fn(*c);
}

void PhysicsWorld::ForEachStaticTrigger(const std::function<void(Collider&)>& fn) const {
    for (Collider* c : _colliders)
        if (!c->_body && c->_isTrigger) fn(*c);
}

namespace {
// Scenes loaded from content can name the physics components without any set-up call.
[[maybe_unused]] const bool kPhysicsComponentsRegistered = (RegisterPhysicsComponents(), true);
}  // namespace

// The strings are the names content uses, so changing one breaks scenes that refer to it. A new
// collider type needs its own line here before content can name it.
void RegisterPhysicsComponents() {
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    ComponentRegistry::Register<MeshCollider>("MeshCollider");
    ComponentRegistry::Register<HeightFieldCollider>("HeightFieldCollider");
    ComponentRegistry::Register<Rigidbody>("Rigidbody");
}

}  // namespace engine
