// Node hierarchy, activation and pose.
#include "engine/scene/Node.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/scene/Scene.hpp"

namespace engine {

// Implements the tree links, the activation state and the pose of a node. A change of active flag
// or parent ends in UpdateActiveInHierarchy, which compares the wanted state with the cached one
// and wakes or silences the subtree through the Scene. Only the local pose is stored; world values
// are computed by walking the parent links on each call. Callbacks may change the tree in the
// middle of these walks, so the loops use indices and read the active flag again after each
// callback.
Node::Node(Scene* scene, std::string name, std::uint64_t id)
    : scene_(scene), name_(std::move(name)), id_(id) {}

Node::~Node() = default;

void Node::SetLayer(int layer) {
    if (layer < 0 || layer > 31) throw std::out_of_range("Node::SetLayer: layer must be 0..31");
    layer_ = layer;
}

Node* Node::root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

// The walk starts at the node itself, so a node counts as its own child here; SetParent relies on
// that to refuse a node as its own parent.
bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

std::string Node::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

// A root has no parent list, so its index is its place among the scene's roots.
std::size_t Node::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

Node* Node::FindChild(std::string_view name) const {
    if (auto slash = name.find('/'); slash != std::string_view::npos) {
        std::string_view head = name.substr(0, slash);
        // Siblings may share a name: for "Body/Hand", if the first "Body" has no "Hand" below it,
        // the next "Body" is tried.
        for (const auto& ch : children_)
            if (ch->name_ == head)
                if (Node* n = ch->FindChild(name.substr(slash + 1))) return n;
        return nullptr;
    }
    // Direct children are compared before any descent, so a direct child wins over a deeper match
    // under an earlier sibling.
    for (const auto& ch : children_)
        if (ch->name_ == name) return ch.get();
    for (const auto& ch : children_)
        if (Node* n = ch->FindChild(name)) return n;
    return nullptr;
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy();
}

// The parent's cached flag already sums up all its ancestors, so one level is enough. A node being
// built or destroyed counts as inactive whatever its own flag says.
void Node::UpdateActiveInHierarchy() {
    bool should = activeSelf_ && !building_ && !destroying_ && (parent_ ? parent_->activeInHierarchy_ : true);
    if (should == activeInHierarchy_) return;
    if (should)
        Activate();
    else
        Deactivate();
}

void Node::Activate() {
    // The whole subtree counts as active before the first callback runs, so a component
    // that wakes up already sees its active children (a root that collects the markers
    // below it in Awake finds them all).
    MarkActive();
    WakeMarked();
}

// Sets flags and runs no callbacks. A child that is switched off, under construction or being
// destroyed is left out together with its subtree.
void Node::MarkActive() {
    activeInHierarchy_ = true;
    wakePending_ = true;
    for (auto& ch : children_)
        if (ch->activeSelf_ && !ch->activeInHierarchy_ && !ch->destroying_ && !ch->building_)
            ch->MarkActive();
}

void Node::WakeMarked() {
    wakePending_ = false;
    // Index loops: callbacks may add components or children.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // The vector may reallocate when a callback adds a component, but the component itself is
        // on the heap, so this reference survives the growth.
        Component& c = *components_[i];
        if (!c.awoken_) scene_->AwakeComponent(c);
        if (!activeInHierarchy_) return;  // a callback deactivated us again
        // Awake may have switched the node off and on again, in which case the nested wake already
        // enabled this component; running_ prevents a second OnEnable.
        if (c.enabled_ && !c.running_ && !c.destroying_) scene_->EnableComponent(c);
        if (!activeInHierarchy_) return;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node& ch = *children_[i];
        if (ch.wakePending_) {
            if (ch.activeInHierarchy_)
                ch.WakeMarked();
            else
                ch.wakePending_ = false;  // switched off by an earlier callback
        } else if (ch.activeSelf_ && !ch.activeInHierarchy_ && !ch.destroying_) {
            ch.Activate();  // added or switched on by a callback
        }
        if (!activeInHierarchy_) return;
    }
}

// The flag drops before the first OnDisable, so callbacks see the node as inactive. If one of them
// switches it on again, the flag is true afterwards and the rest of this pass is abandoned. The
// node's own components go before its children.
void Node::Deactivate() {
    activeInHierarchy_ = false;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.running_) {
            scene_->DisableComponent(c);
            // A node switched off loses its routines, as a disabled behaviour would not.
            scene_->scheduler().StopAllCoroutines(&c);
        }
        if (activeInHierarchy_) return;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node& ch = *children_[i];
        if (ch.activeInHierarchy_) ch.Deactivate();
        if (activeInHierarchy_) return;
    }
}

// Template building and cloning pass activate as false, because waking has to wait until the whole
// tree stands. The type name and config are kept so that Scene::CloneTree can build the component
// again.
Component& Node::AttachComponent(std::unique_ptr<Component> c, std::string typeName,
                                 const nlohmann::json* config, bool activate) {
    if (destroying_) throw std::logic_error("Node::AddComponent on a node being destroyed: " + path());
    c->node_ = this;
    c->id_ = scene_->NextId();
    c->typeName_ = std::move(typeName);
    if (config) c->config_ = *config;
    components_.push_back(std::move(c));
    Component& ref = *components_.back();
    if (activate && activeInHierarchy_) {
        scene_->AwakeComponent(ref);
        // Awake may have switched the node off or already led to this component being enabled, so
        // everything is tested again.
        if (activeInHierarchy_ && ref.enabled_ && !ref.running_ && !ref.destroying_)
            scene_->EnableComponent(ref);
    }
    return ref;
}

void Node::SendTriggerEnter(Collider& other) {
    if (!activeInHierarchy_) return;
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (components_[i]->running_) components_[i]->OnTriggerEnter(other);
}

void Node::SendTriggerExit(Collider& other) {
    if (!activeInHierarchy_) return;
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (components_[i]->running_) components_[i]->OnTriggerExit(other);
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsChildOf(this))
        throw std::invalid_argument("Node::SetParent: a node cannot become its own descendant");
    if (newParent && newParent->scene_ != scene_)
        throw std::invalid_argument("Node::SetParent: parent belongs to another scene");
    // The world pose must be read before the links change, as it is computed through the old
    // parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();

    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == this; });
    // Ownership moves out before the erase; erasing the slot while it still owned the node would
    // delete the node in the middle of this call.
    std::unique_ptr<Node> self = std::move(*it);
    from.erase(it);
    parent_ = newParent;
    if (newParent) {
        // ClearNonPersistent looks at the flag on roots, so a node that gains a parent gives it
        // up.
        persistent_ = false;
        newParent->children_.push_back(std::move(self));
    } else {
        scene_->roots_.push_back(std::move(self));
    }
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parentScale();
        // World scale 2 under a parent of scale 4 gives local 0.5. On an axis where the parent's
        // scale is 0 there is nothing to divide by, so the world value is stored as it is.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z};
    }
    // The new parent may differ in activity from the old one, so moving can wake or silence the
    // subtree.
    UpdateActiveInHierarchy();
}

Vector3 Node::parentScale() const {
    return parent_ ? parent_->lossyScale() : Vector3::one();
}

Vector3 Node::lossyScale() const {
    Vector3 s = localScale_;
    for (const Node* n = parent_; n; n = n->parent_) s = Vector3::Scale(s, n->localScale_);
    return s;
}

// Each ancestor multiplies from the left, so the node's own rotation is applied first and the
// root's last.
Quaternion Node::rotation() const {
    Quaternion q = localRotation_;
    for (const Node* n = parent_; n; n = n->parent_) q = n->localRotation_ * q;
    return q;
}

void Node::SetRotation(const Quaternion& world) {
    localRotation_ =
        parent_ ? (Quaternion::Inverse(parent_->rotation()) * world).normalized() : world.normalized();
}

// Each level scales, then rotates, then translates. With scale 2, no rotation and position
// (5,0,0), the local point (1,0,0) becomes (7,0,0) in the parent's space.
Vector3 Node::TransformPoint(const Vector3& local) const {
    Vector3 p = local;
    for (const Node* n = this; n; n = n->parent_)
        p = n->localPosition_ + n->localRotation_ * Vector3::Scale(n->localScale_, p);
    return p;
}

// Recurses to the root first, then undoes each level in the reverse order: translation, rotation,
// scale. An axis with scale 0 yields 0 instead of a division by zero.
Vector3 Node::InverseTransformPoint(const Vector3& world) const {
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    p = Quaternion::Inverse(localRotation_) * (p - localPosition_);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(p.x, localScale_.x), div(p.y, localScale_.y), div(p.z, localScale_.z)};
}

Vector3 Node::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Node::SetPosition(const Vector3& world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

void Node::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it was.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

}  // namespace engine
