// The world of scene nodes: owns the root nodes, runs the component phases the game loop
// asks for (fixed step, update, late update), defers destruction to the end of the
// frame, builds node trees from JSON templates and hosts the scene's systems (the
// physics world, the navigation mesh) and its scheduler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/Node.hpp"
#include "engine/schedule/Scheduler.hpp"

namespace engine {

namespace json {
class JsonPlace;
}

// Something the scene owns besides nodes (a physics world, a navigation mesh).
// Systems outlive every node of the scene: nodes are torn down first.
class ISceneSystem {
  public:
    virtual ~ISceneSystem() = default;
};

// Stepped once per fixed step, after every component's FixedUpdate.
class IFixedStepSystem {
  public:
    virtual ~IFixedStepSystem() = default;
    virtual void Step(float dt) = 0;
};

class Scene {
  public:
    explicit Scene(std::string name = "Scene");
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Build index of the content scene last loaded into it, -1 for none.
    int buildIndex() const { return buildIndex_; }
    void SetBuildIndex(int index) { buildIndex_ = index; }

    // A new active node (a root when parent is nullptr).
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Builds a node tree from a template object (see SceneLoader for the format),
    // configures every component, then activates it. `place` names the template in
    // error messages. Bad content throws ContentError.
    Node* Instantiate(const nlohmann::json& tmpl, Node* parent = nullptr);
    Node* Instantiate(const nlohmann::json& tmpl, Node* parent, const json::JsonPlace& place);
    // Several root templates (a scene file's "nodes"): all are built and configured first,
    // then activated in order, so a component that wakes early already finds the later
    // nodes (not yet active) in the scene. Bad content throws with nothing left behind.
    std::vector<Node*> InstantiateAll(const nlohmann::json& templates, const json::JsonPlace& place);
    // A template file from content by name ("prefabs/Chest"); files are cached.
    Node* InstantiateTemplate(std::string_view templateName, Node* parent = nullptr);
    // A copy of a live node tree: names, flags, poses and every component re-created by
    // its registered name with the configuration it was built from.
    Node* Instantiate(const Node& original, Node* parent = nullptr);

    // Deferred to the end of the frame: OnDisable then OnDestroy for the node's and its
    // descendants' components, then the nodes are freed.
    void Destroy(Node* node);
    void Destroy(Component* component);
    // Same, at once. Not for use from inside the node's own callbacks.
    void DestroyImmediate(Node* node);
    // Persistent root nodes survive single-mode scene loads (the node becomes a root).
    void DontDestroyOnLoad(Node* node);

    const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }
    // A root by name, or a path from a root ("Root/Canvas/Menu"); active nodes only.
    Node* Find(std::string_view nameOrPath) const;
    std::size_t nodeCount() const;

    // Frame phases, called by the GameLoop.
    void RunStarts();
    void FixedStep(float dt);  // Starts, FixedUpdate of all, then the fixed-step systems
    void Update();             // Starts, then Update of all
    void LateUpdate();
    void EndFrame();  // deferred destroys
    Scheduler& scheduler() { return scheduler_; }

    // Removes every non-persistent root immediately (for single-mode loads).
    void ClearNonPersistent();

    // Systems by type.
    template <typename T, typename... Args>
    T& AddSystem(Args&&... args) {
        auto sys = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *sys;
        if constexpr (std::is_base_of_v<IFixedStepSystem, T>) fixedSystems_.push_back(&ref);
        systems_[std::type_index(typeid(T))] = std::move(sys);
        return ref;
    }
    template <typename T>
    T* GetSystem() const {
        auto it = systems_.find(std::type_index(typeid(T)));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <typename T>
    void RemoveSystem() {
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it == systems_.end()) return;
        if constexpr (std::is_base_of_v<IFixedStepSystem, T>) {
            auto* p = static_cast<IFixedStepSystem*>(static_cast<T*>(it->second.get()));
            std::erase(fixedSystems_, p);
        }
        systems_.erase(it);
    }
    // A non-owned fixed-step system (the caller keeps it alive while registered).
    void AddFixedStepSystem(IFixedStepSystem* system);
    void RemoveFixedStepSystem(IFixedStepSystem* system);

    // Number of components currently receiving updates.
    std::size_t runningComponentCount() const { return running_.size() - runningHoles_; }

  private:
    friend class Node;
    friend class Component;
    friend class SceneManager;

    std::uint64_t NextId() { return ++lastId_; }
    Node* NewNode(std::string name, Node* parent, bool activeInHierarchy);
    Node* BuildFromTemplate(const nlohmann::json& tmpl, Node* parent, const json::JsonPlace& place,
                            int depth);
    Node* CloneTree(const Node& original, Node* parent, int depth);
    void FinishBuild(Node* built);

    // Component bookkeeping (called by Node).
    void AwakeComponent(Component& c);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void TearDown(Node& node);  // OnDisable/OnDestroy of the subtree
    void DestroyComponentNow(Component& c);
    void ForgetComponent(Component& c);
    void Compact();
    void FreeNode(Node* node);
    template <typename Fn>
    void ForEachStarted(Fn&& fn);

    std::string name_;
    int buildIndex_ = -1;
    std::uint64_t lastId_ = 0;
    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<Component*> running_;  // enabled and active; nullptr marks a hole
    std::size_t runningHoles_ = 0;
    std::vector<Component*> startQueue_;
    std::vector<Node*> pendingNodes_;
    std::vector<Component*> pendingComponents_;
    int iterating_ = 0;
    bool tearingDown_ = false;
    Scheduler scheduler_;
    std::unordered_map<std::type_index, std::unique_ptr<ISceneSystem>> systems_;
    std::vector<IFixedStepSystem*> fixedSystems_;
    std::unordered_map<std::string, nlohmann::json> templateCache_;
};

}  // namespace engine
