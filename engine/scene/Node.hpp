// A scene object: name, active flag, layer, parent and children, a local pose
// (position, rotation, scale relative to the parent) and the components attached to it.
// Nodes are created and destroyed through their Scene, which owns the root nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {

class Scene;

class Node : public LifeTracked {
  public:
    ~Node();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    std::uint64_t instanceId() const { return id_; }
    Scene* scene() const { return scene_; }

    // Activation: components of this node and of its children that become active in the
    // hierarchy get Awake (the first time) and OnEnable; those that stop get OnDisable.
    void SetActive(bool active);
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    int layer() const { return layer_; }
    void SetLayer(int layer);  // 0..31, else std::out_of_range
    // Persistent root nodes survive single-mode scene loads.
    bool persistent() const { return persistent_; }
    // Destroy was called on this node or an ancestor (it goes at the end of the frame).
    bool isDestroying() const {
        for (const Node* n = this; n; n = n->parent_)
            if (n->destroying_) return true;
        return false;
    }

    // Hierarchy.
    Node* parent() const { return parent_; }
    Node* root();
    std::size_t childCount() const { return children_.size(); }
    Node* GetChild(std::size_t index) const { return children_.at(index).get(); }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    // nullptr makes it a root node. With worldPositionStays the world pose is kept.
    void SetParent(Node* newParent, bool worldPositionStays = true);
    bool IsChildOf(const Node* ancestor) const;
    // Depth-first search of the descendants by name; a name with '/' is a path of direct
    // children ("Body/Hand/Sword").
    Node* FindChild(std::string_view name) const;
    // "Root/Body/Hand": the names from the root down, for messages.
    std::string path() const;
    std::size_t siblingIndex() const;

    // Local pose.
    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) { localPosition_ = p; }
    const Quaternion& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) { localRotation_ = q.normalized(); }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { localRotation_ = Quaternion::Euler(e); }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) { localScale_ = s; }

    // World pose.
    Vector3 position() const;
    void SetPosition(const Vector3& world);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& world);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    // Product of the scales up the chain (exact without rotated non-uniform parents).
    Vector3 lossyScale() const;
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(const Vector3& world) const {
        return Quaternion::Inverse(rotation()) * world;
    }
    void Translate(const Vector3& worldDelta) { SetPosition(position() + worldDelta); }
    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vector3::up());

    // Components.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AttachComponent(std::move(c), {}, nullptr, true);
        return ref;
    }
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroying_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroying_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This node first, then the descendants depth-first; inactive nodes are skipped
    // unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (const auto& ch : children_)
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    // This node first, then its ancestors.
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Node* n = this; n; n = n->parent_)
            if (includeInactive || n->activeInHierarchy_)
                if (T* t = n->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Delivered by the physics world when a collider enters/leaves a trigger involving
    // this node; forwarded to the node's enabled components.
    void SendTriggerEnter(Collider& other);
    void SendTriggerExit(Collider& other);

  private:
    friend class Scene;
    friend class SceneManager;
    Node(Scene* scene, std::string name, std::uint64_t id);

    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (const auto& c : components_)
            if (!c->destroying_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& ch : children_) ch->CollectInChildren(out, includeInactive);
    }

    // Adds a component; with `activate` it is awoken/enabled at once when the node is active.
    Component& AttachComponent(std::unique_ptr<Component> c, std::string typeName,
                               const nlohmann::json* config, bool activate);
    void UpdateActiveInHierarchy();
    void Activate();    // this subtree became active in the hierarchy
    void MarkActive();  // flags this node and its would-be-active descendants
    void WakeMarked();  // runs Awake/OnEnable over the flagged subtree, parents first
    void Deactivate();  // this subtree stopped being active in the hierarchy
    Vector3 parentScale() const;

    Scene* scene_;
    std::string name_;
    std::string tag_;
    std::uint64_t id_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vector3 localPosition_ = Vector3::zero();
    Quaternion localRotation_ = Quaternion::identity();
    Vector3 localScale_ = Vector3::one();
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    bool destroying_ = false;
    bool building_ = false;     // a root being built from a template: not active until finished
    bool wakePending_ = false;  // marked active, callbacks not run yet
};

}  // namespace engine
