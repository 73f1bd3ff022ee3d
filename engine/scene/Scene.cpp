// Node ownership, component phases, deferred destruction and template building.
#include "engine/scene/Scene.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Handle.hpp"
#include "engine/scene/SceneManager.hpp"

namespace engine {

namespace {
// Owns the nodes and drives their components through each frame. Enabled components sit in a
// running list that the phases walk and in a queue that gives each its Start before its first
// update. Disabling leaves a null hole in that list, which is closed once no phase is iterating.
// Destroy requests are collected and carried out in EndFrame: callbacks first, then the memory.
// Templates and clones are built silently as whole trees and woken at the end, so a failed build
// can be dropped without any component having woken.
constexpr int kMaxTemplateDepth = 64;

// Counts the phase loops in progress, nested ones included. The destructor lowers the count even
// when a callback throws, so Compact is not blocked for good.
struct IterGuard {
    int& n;
    explicit IterGuard(int& c) : n(c) { ++n; }
    ~IterGuard() { --n; }
};
}  // namespace

// The first scene made while none is active becomes the active one.
Scene::Scene(std::string name) : name_(std::move(name)) {
    if (!SceneManager::GetActiveScene()) SceneManager::SetActiveScene(this);
}

Scene::~Scene() {
    // From here on Destroy requests are ignored, since everything is going anyway.
    tearingDown_ = true;
    // Tests the list afresh each time instead of looping over it, because OnDestroy callbacks may
    // add or remove roots.
    while (!roots_.empty()) {
        Node* n = roots_.back().get();
        TearDown(*n);
        FreeNode(n);
    }
    if (SceneManager::GetActiveScene() == this) SceneManager::SetActiveScene(nullptr);
}

// ---- nodes -----------------------------------------------------------------------

Node* Scene::NewNode(std::string name, Node* parent, bool activeInHierarchy) {
    if (parent && parent->scene_ != this)
        throw std::invalid_argument("Scene::CreateNode: parent of another scene");
    // The constructor is private and Scene is a friend, so std::make_unique could not call it.
    std::unique_ptr<Node> n(new Node(this, std::move(name), NextId()));
    Node* raw = n.get();
    raw->parent_ = parent;
    // Set directly, without callbacks: a new node has no components to wake.
    raw->activeInHierarchy_ = activeInHierarchy;
    (parent ? parent->children_ : roots_).push_back(std::move(n));
    return raw;
}

Node* Scene::CreateNode(std::string name, Node* parent) {
    return NewNode(std::move(name), parent, parent ? parent->activeInHierarchy_ : true);
}

// Counts every node still owned, including inactive ones and those waiting for EndFrame to destroy
// them.
std::size_t Scene::nodeCount() const {
    std::size_t count = 0;
    std::vector<const Node*> stack;
    for (const auto& r : roots_) stack.push_back(r.get());
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        ++count;
        for (const auto& c : n->children_) stack.push_back(c.get());
    }
    return count;
}

// Finds nodes that are active and not being destroyed. For a path, the first part must name a
// root; if that root gives no usable match, the next root with the same name is tried.
Node* Scene::Find(std::string_view nameOrPath) const {
    auto usable = [](const Node& n) { return n.activeInHierarchy_ && !n.isDestroying(); };
    if (auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
        std::string_view head = nameOrPath.substr(0, slash);
        for (const auto& r : roots_)
            if (r->name_ == head && usable(*r))
                if (Node* n = r->FindChild(nameOrPath.substr(slash + 1)); n && usable(*n)) return n;
        return nullptr;
    }
    std::vector<Node*> stack;
    // Pushed in reverse so that the first root is popped first; the children below do the same,
    // which makes this a depth-first walk in sibling order.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // Nothing below an inactive or dying node can be usable, so the whole subtree is dropped.
        if (!usable(*n)) continue;
        if (n->name_ == nameOrPath) return n;
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}

void Scene::DontDestroyOnLoad(Node* node) {
    if (!node) return;
    // Survival is decided per root, so the node is first detached, keeping its world pose.
    if (node->parent_) node->SetParent(nullptr, true);
    node->persistent_ = true;
}

// ---- component bookkeeping ---------------------------------------------------------

void Scene::AwakeComponent(Component& c) {
    if (c.awoken_) return;
    // Set before the call, so a component that toggles its own node from Awake is not awoken
    // twice.
    c.awoken_ = true;
    c.Awake();
}

void Scene::EnableComponent(Component& c) {
    c.running_ = true;
    // The index lets DisableComponent find the slot without a search; Compact must keep it up to
    // date.
    c.runIndex_ = running_.size();
    running_.push_back(&c);
    // Toggling a component several times before its Start leaves a single entry in the queue.
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back(&c);
    }
    // Comes last because OnEnable may disable the component again, which needs the list entry in
    // place.
    c.OnEnable();
}

// Leaves a hole instead of erasing, so the positions of other components hold while a phase is
// walking the list. A queued Start stays queued; RunStarts drops it if the component is still off
// by then.
void Scene::DisableComponent(Component& c) {
    c.running_ = false;
    if (c.runIndex_ < running_.size() && running_[c.runIndex_] == &c) {
        running_[c.runIndex_] = nullptr;
        ++runningHoles_;
    }
    c.OnDisable();
}

// Removes the scene's raw pointers to a component that is about to be freed, and its scheduled
// work. It runs no callbacks and may be called twice for one component.
void Scene::ForgetComponent(Component& c) {
    if (c.running_) {
        c.running_ = false;
        if (c.runIndex_ < running_.size() && running_[c.runIndex_] == &c) {
            running_[c.runIndex_] = nullptr;
            ++runningHoles_;
        }
    }
    // Entries are nulled, not erased, since RunStarts may be walking the queue by index.
    if (c.startQueued_)
        std::replace(startQueue_.begin(), startQueue_.end(), &c, static_cast<Component*>(nullptr));
    std::erase(pendingComponents_, &c);
    scheduler_.CancelAll(&c);
}

// Closes the holes while keeping enable order: [A, null, C, null] becomes [A, C], with C's index
// going from 2 to 1. Moving entries under a running phase would make it skip components, hence the
// iteration check.
void Scene::Compact() {
    if (iterating_ > 0 || runningHoles_ == 0) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < running_.size(); ++r) {
        Component* c = running_[r];
        if (!c) continue;
        c->runIndex_ = w;
        running_[w++] = c;
    }
    running_.resize(w);
    runningHoles_ = 0;
}

// ---- frame phases -------------------------------------------------------------------

// One phase over the components running when it begins (those enabled during it wait for
// the next phase; those disabled during it are holes and skipped), in enable order.
// Components live scattered on the heap, so the visit is bound by memory latency once the
// scene outgrows the caches: fetching a few entries ahead keeps several loads in flight.
template <typename Fn>
void Scene::ForEachStarted(Fn&& fn) {
    {
        IterGuard g(iterating_);
        constexpr std::size_t kAhead = 8;
        // The length is fixed here, but entries are read through the vector each time, as a
        // callback may make it reallocate.
        const std::size_t n = running_.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                if (const Component* next = running_[i + kAhead]) __builtin_prefetch(next);
            }
            Component* c = running_[i];
            // A component enabled during Update has not had its Start yet, so LateUpdate of that
            // frame passes over it too.
            if (c && c->started_) fn(*c);
        }
    }
    // Stands outside the inner block because the guard must have released its count before Compact
    // will act.
    Compact();
}

void Scene::RunStarts() {
    if (startQueue_.empty()) return;
    // Start may enable more components; they are appended and started in the same pass.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        if (!c) continue;
        // The entry is cleared before Start runs, and a component found disabled is dropped here.
        // Its flag is reset, so enabling it later queues it again.
        c->startQueued_ = false;
        startQueue_[i] = nullptr;
        if (c->running_ && !c->started_) {
            c->started_ = true;
            c->Start();
        }
    }
    startQueue_.clear();
}

void Scene::FixedStep(float dt) {
    RunStarts();
    ForEachStarted([](Component& c) { c.FixedUpdate(); });
    // Works on a copy, since a system may add or remove systems while stepping. The lookup skips
    // those removed meanwhile; those added wait for the next step.
    std::vector<IFixedStepSystem*> systems = fixedSystems_;
    for (IFixedStepSystem* s : systems)
        if (std::find(fixedSystems_.begin(), fixedSystems_.end(), s) != fixedSystems_.end()) s->Step(dt);
}

void Scene::Update() {
    RunStarts();
    ForEachStarted([](Component& c) { c.Update(); });
}

void Scene::LateUpdate() {
    ForEachStarted([](Component& c) { c.LateUpdate(); });
}

// Null and repeated registrations are ignored. The pointer is not owned, so a system has to be
// removed before it is destroyed.
void Scene::AddFixedStepSystem(IFixedStepSystem* system) {
    if (system && std::find(fixedSystems_.begin(), fixedSystems_.end(), system) == fixedSystems_.end())
        fixedSystems_.push_back(system);
}

void Scene::RemoveFixedStepSystem(IFixedStepSystem* system) {
    std::erase(fixedSystems_, system);
}

// ---- destruction ------------------------------------------------------------------------

void Scene::Destroy(Node* node) {
    // A node below one that is already being destroyed needs no request of its own.
    if (!node || node->scene_ != this || node->isDestroying() || tearingDown_) return;
    // The mark takes effect at once for isDestroying and Find, while the components keep running
    // until EndFrame.
    node->destroying_ = true;
    pendingNodes_.push_back(node);
}

// Unlike a node, the component is not marked yet: GetComponent still returns it until EndFrame,
// and repeated requests are filtered by searching the pending list.
void Scene::Destroy(Component* c) {
    if (!c || !c->node_ || c->node_->scene_ != this || c->destroying_ || tearingDown_) return;
    if (std::find(pendingComponents_.begin(), pendingComponents_.end(), c) == pendingComponents_.end())
        pendingComponents_.push_back(c);
}

// Runs the callbacks and frees the subtree before returning, so the caller's pointers into it are
// invalid afterwards.
void Scene::DestroyImmediate(Node* node) {
    if (!node || node->scene_ != this) return;
    std::erase(pendingNodes_, node);
    TearDown(*node);
    FreeNode(node);
    Compact();
}

// Runs the closing callbacks for a subtree but frees nothing; FreeNode has to follow. The whole
// subtree gets OnDisable before the first OnDestroy, and parents get OnDestroy before their
// children.
void Scene::TearDown(Node& node) {
    node.destroying_ = true;
    if (node.activeInHierarchy_) node.Deactivate();
    std::vector<Node*> order;
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
    }
    for (Node* n : order)
        for (std::size_t i = 0; i < n->components_.size(); ++i) {
            Component& c = *n->components_[i];
            // Keeps OnDestroy from running twice on a component whose destruction has already
            // begun.
            if (c.destroying_) continue;
            if (c.running_) DisableComponent(c);  // enabled during the teardown by a callback
            c.destroying_ = true;
            // A component that was never awake, such as one on a node that stayed inactive, gets
            // no OnDestroy.
            if (c.awoken_) c.OnDestroy();
            ForgetComponent(c);
        }
}

void Scene::DestroyComponentNow(Component& c) {
    Node* n = c.node_;
    if (c.running_) DisableComponent(c);
    if (!c.destroying_) {
        c.destroying_ = true;
        if (c.awoken_) c.OnDestroy();
    }
    ForgetComponent(c);
    c.KillLifeToken();
    // Searched by address only now, because the callbacks above may have changed the vector.
    auto it = std::find_if(n->components_.begin(), n->components_.end(),
                           [&](const auto& p) { return p.get() == &c; });
    if (it != n->components_.end()) n->components_.erase(it);
}

// Releases a subtree without callbacks: handles to it turn null, the scene's own pointers go, then
// the memory. Building code calls it alone for unfinished trees, where nothing has woken.
void Scene::FreeNode(Node* node) {
    std::unordered_set<const Node*> subtree;
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        subtree.insert(n);
        n->KillLifeToken();
        for (auto& c : n->components_) {
            ForgetComponent(*c);
            c->KillLifeToken();
        }
        for (auto& ch : n->children_) stack.push_back(ch.get());
    }
    // Must come before the erase below, because the component filter reads c->node_ from objects
    // that would be gone by then.
    std::erase_if(pendingNodes_, [&](Node* p) { return subtree.count(p) > 0; });
    std::erase_if(pendingComponents_, [&](Component* c) { return subtree.count(c->node_) > 0; });
    auto& list = node->parent_ ? node->parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == node; });
    if (it != list.end()) list.erase(it);  // frees the subtree
}

void Scene::EndFrame() {
    // Destroy callbacks may destroy more; keep going until nothing is pending.
    for (int round = 0; round < 1000 && (!pendingNodes_.empty() || !pendingComponents_.empty()); ++round) {
        std::vector<Component*> comps;
        // Swapped out so that requests made by the callbacks land in an empty list and are handled
        // in the next round.
        comps.swap(pendingComponents_);
        for (Component* c : comps) DestroyComponentNow(*c);
        if (!pendingNodes_.empty()) {
            // Only the topmost of the pending nodes: their subtrees go with them.
            std::unordered_set<const Node*> pending(pendingNodes_.begin(), pendingNodes_.end());
            std::vector<Node*> tops;
            // If B was destroyed first, then its parent A and an unrelated C, all three are
            // pending but only A and C are kept as tops.
            for (Node* n : pendingNodes_) {
                bool covered = false;
                for (const Node* a = n->parent_; a && !covered; a = a->parent_)
                    covered = pending.count(a) > 0;
                if (!covered && std::find(tops.begin(), tops.end(), n) == tops.end()) tops.push_back(n);
            }
            pendingNodes_.clear();
            // A callback may free another of these nodes with DestroyImmediate; its handle then
            // reads null and both loops pass over it.
            std::vector<Handle<Node>> handles(tops.begin(), tops.end());
            for (auto& h : handles)
                if (Node* n = h.get()) TearDown(*n);
            // Freeing waits until every top has been torn down, so an OnDestroy can still reach
            // the other nodes going in this round.
            for (auto& h : handles)
                if (Node* n = h.get()) FreeNode(n);
        }
    }
    Compact();
}

void Scene::ClearNonPersistent() {
    // Collected first because FreeNode erases from roots_. Roots that callbacks create during the
    // clearing are not in this list and stay.
    std::vector<Handle<Node>> old;
    for (auto& r : roots_)
        if (!r->persistent_) old.emplace_back(r.get());
    for (auto& h : old)
        if (Node* n = h.get()) {
            TearDown(*n);
            FreeNode(n);
        }
    Compact();
}

// ---- templates ---------------------------------------------------------------------------

Node* Scene::Instantiate(const nlohmann::json& tmpl, Node* parent) {
    return Instantiate(tmpl, parent, json::JsonPlace("<template>"));
}

Node* Scene::Instantiate(const nlohmann::json& tmpl, Node* parent, const json::JsonPlace& place) {
    // Components stay asleep until the entire tree exists, so an Awake can count on its siblings
    // and children being there.
    Node* built = BuildFromTemplate(tmpl, parent, place, 0);
    FinishBuild(built);
    return built;
}

// Builds all the trees before waking the first, so components can find nodes from any entry in
// their Awake.
std::vector<Node*> Scene::InstantiateAll(const nlohmann::json& templates, const json::JsonPlace& place) {
    std::vector<Node*> built;
    try {
        for (std::size_t i = 0; i < templates.size(); ++i)
            built.push_back(BuildFromTemplate(templates[i], nullptr, place / "nodes" / i, 0));
    } catch (...) {
        // Nothing has woken yet, so the trees built so far are freed without OnDisable or
        // OnDestroy.
        for (Node* n : built) FreeNode(n);
        throw;
    }
    // A node woken earlier may destroy a later one: each is held by a handle.
    std::vector<Handle<Node>> fresh(built.begin(), built.end());
    for (auto& h : fresh)
        if (Node* n = h.get()) FinishBuild(n);
    return built;
}

Node* Scene::InstantiateTemplate(std::string_view templateName, Node* parent) {
    std::string key(templateName);
    auto it = templateCache_.find(key);
    // Shares its cache with nested "template" references, so a template loaded either way is
    // reused. If loading throws, nothing is stored and a later call tries again.
    if (it == templateCache_.end()) it = templateCache_.emplace(key, Resources::LoadJson(templateName)).first;
    return Instantiate(it->second, parent, json::JsonPlace(key + ".json"));
}

Node* Scene::Instantiate(const Node& original, Node* parent) {
    Node* built = CloneTree(original, parent, 0);
    FinishBuild(built);
    return built;
}

// Clears the cached flag so that UpdateActiveInHierarchy sees a change and wakes the tree. Under
// an inactive parent, or with "active" false, it finds nothing to do and the tree stays asleep.
void Scene::FinishBuild(Node* built) {
    built->building_ = false;
    built->activeInHierarchy_ = false;
    built->UpdateActiveInHierarchy();
}

Node* Scene::BuildFromTemplate(const nlohmann::json& tmpl, Node* parent, const json::JsonPlace& place,
                               int depth) {
    // Children and template references both add to the depth, so 64 levels below the root pass and
    // the 65th fails. Without the limit, a template that includes itself would recurse until the
    // stack ran out.
    if (depth > kMaxTemplateDepth)
        json::Fail(place, "templates nest too deeply (a template includes itself?)");
    json::ExpectObject(tmpl, place);

    Node* node = nullptr;
    const bool isRoot = depth == 0;
    auto discard = [&] {
        if (node) FreeNode(node);
    };
    try {
        // The referenced template is built first and the fields here are laid over it. If it sets
        // layer 3 and this object gives just a name, the node has the new name and layer 3.
        // Components and children listed here are added after the included ones.
        if (auto t = tmpl.find("template"); t != tmpl.end()) {
            auto name = json::As<std::string>(*t, place / "template");
            const nlohmann::json* body = nullptr;
            auto cached = templateCache_.find(name);
            if (cached == templateCache_.end()) {
                try {
                    cached = templateCache_.emplace(name, Resources::LoadJson(name)).first;
                } catch (const ContentError& e) {
                    // Reports the failure at the reference, so the message leads to the content
                    // that names the template.
                    json::Fail(place / "template", "cannot load template \"" + name + "\": " + e.what());
                }
            }
            body = &cached->second;
            node = BuildFromTemplate(*body, parent, json::JsonPlace(name + ".json"), depth + 1);
        } else {
            node = NewNode("Node", parent, false);
        }
        // Set after an include returns too, since the included body was built at depth 1 and did
        // not count as a root.
        if (isRoot) node->building_ = true;
        node->activeInHierarchy_ = false;

        if (tmpl.contains("name")) node->name_ = json::Require<std::string>(tmpl, "name", place);
        // The current value serves as the default, which is how values from an included template
        // survive when a field is absent.
        node->activeSelf_ = json::Optional<bool>(tmpl, "active", node->activeSelf_, place);
        if (tmpl.contains("layer")) {
            int layer = json::Require<int>(tmpl, "layer", place);
            if (layer < 0 || layer > 31) json::Fail(place / "layer", "layer must be 0..31");
            node->layer_ = layer;
        }
        if (tmpl.contains("tag")) node->tag_ = json::Require<std::string>(tmpl, "tag", place);
        node->localPosition_ = json::Optional<Vector3>(tmpl, "position", node->localPosition_, place);
        if (tmpl.contains("rotation"))
            node->localRotation_ = Quaternion::Euler(json::Require<Vector3>(tmpl, "rotation", place));
        node->localScale_ = json::Optional<Vector3>(tmpl, "scale", node->localScale_, place);
        // Ignored for a node with a parent, as persistence applies to roots.
        node->persistent_ = json::Optional<bool>(tmpl, "persistent", node->persistent_, place) && !parent;

        if (tmpl.contains("components")) {
            const auto& comps = json::RequireArray(tmpl, "components", place);
            for (std::size_t i = 0; i < comps.size(); ++i) {
                json::JsonPlace cp = place / "components" / i;
                json::ExpectObject(comps[i], cp);
                auto type = json::Require<std::string>(comps[i], "type", cp);
                auto comp = ComponentRegistry::Create(type);
                if (!comp)
                    json::Fail(cp / "type",
                               "unknown component \"" + type + "\" on node \"" + node->path() + "\"");
                try {
                    // Configured before being attached, so the component has no node or scene id
                    // from AttachComponent at this point, and one that rejects its data never
                    // reaches the node.
                    comp->ConfigureAt(comps[i], cp);
                } catch (const ContentError&) {
                    // Content errors pass unchanged; the handlers below turn other exceptions into
                    // content errors with the place and the node's path.
                    throw;
                } catch (const nlohmann::json::exception& e) {
                    json::Fail(cp, std::string(e.what()) + " (node \"" + node->path() + "\")");
                } catch (const std::exception& e) {
                    json::Fail(cp, std::string(e.what()) + " (node \"" + node->path() + "\")");
                }
                node->AttachComponent(std::move(comp), type, &comps[i], false);
            }
        }
        if (tmpl.contains("children")) {
            const auto& kids = json::RequireArray(tmpl, "children", place);
            for (std::size_t i = 0; i < kids.size(); ++i)
                BuildFromTemplate(kids[i], node, place / "children" / i, depth + 1);
        }
    } catch (...) {
        // Each level frees its own node as the exception passes through, so the tree is gone when
        // it reaches the caller.
        discard();
        throw;
    }
    return node;
}

// Rebuilds each component from its type name and stored config instead of copying the object, so
// values changed at run time are not carried over. The persistent flag is not copied either.
Node* Scene::CloneTree(const Node& original, Node* parent, int depth) {
    Node* node = NewNode(original.name_, parent, false);
    if (depth == 0) node->building_ = true;
    try {
        node->tag_ = original.tag_;
        node->layer_ = original.layer_;
        node->activeSelf_ = original.activeSelf_;
        node->localPosition_ = original.localPosition_;
        node->localRotation_ = original.localRotation_;
        node->localScale_ = original.localScale_;
        for (const auto& c : original.components_) {
            if (c->destroying_) continue;
            // Components added from code carry no type name, so the registry is asked; a type
            // missing there cannot be cloned.
            std::string type = c->typeName_.empty() ? ComponentRegistry::NameOf(*c) : c->typeName_;
            if (type.empty())
                throw std::logic_error("Instantiate: component on \"" + original.path() +
                                       "\" has no registered type and cannot be copied");
            auto copy = ComponentRegistry::Create(type);
            json::JsonPlace place("<copy of " + original.path() + ">");
            // A component added from code has no config; an empty object stands in for it.
            copy->ConfigureAt(c->config_.is_null() ? nlohmann::json::object() : c->config_, place);
            // The copy keeps the config as well, so it can be cloned in turn.
            node->AttachComponent(std::move(copy), type, &c->config_, false);
        }
        for (const auto& ch : original.children_)
            if (!ch->isDestroying()) CloneTree(*ch, node, depth + 1);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    return node;
}

}  // namespace engine
