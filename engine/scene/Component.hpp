// Base of every behaviour attached to a scene node. The scene drives the lifecycle:
// Awake (once, when the node is first active in the hierarchy), OnEnable (each time it
// becomes enabled and active), Start (once, before the first FixedUpdate or Update),
// FixedUpdate per physics step, Update and LateUpdate per frame, OnDisable, OnDestroy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/Handle.hpp"

namespace engine {

class Node;
class Scene;
class Collider;
class Coroutine;
namespace json {
class JsonPlace;
}

class Component : public LifeTracked {
  public:
    Component() = default;
    virtual ~Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

    // Reads the component's settings from content (the component object of a scene or
    // template, including its "type"). Called before Awake. Throw ContentError (or any
    // nlohmann::json exception) on bad input; the loader adds the file and place.
    virtual void Configure(const nlohmann::json& /*config*/) {}
    // Same, with the place of the object in its file for precise error messages
    // (see engine/platform/JsonRead.hpp). Defaults to Configure(config).
    virtual void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& /*place*/) {
        Configure(config);
    }

    Node* node() const { return node_; }
    Scene* scene() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Enabled, awake, on an active node and not being destroyed.
    bool isActiveAndEnabled() const { return running_; }
    bool isDestroying() const { return destroying_; }
    std::uint64_t instanceId() const { return id_; }
    // The registered name the component was created under ("" if created in code).
    const std::string& typeName() const { return typeName_; }

    // Delayed calls and routines owned by this component; all stop when it is destroyed.
    void Invoke(float delay, std::function<void()> fn);
    void InvokeRepeating(float first, float every, std::function<void()> fn);
    void InvokeRealtime(float delay, std::function<void()> fn);
    void CancelInvoke();
    std::uint64_t StartCoroutine(Coroutine routine);
    void StopCoroutine(std::uint64_t routineId);
    void StopAllCoroutines();

  private:
    friend class Node;
    friend class Scene;

    // The state the frame phases read comes first, next to the object's start, so that
    // visiting a component touches as few cache lines as possible.
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool running_ = false;  // OnEnable called and OnDisable not yet
    bool startQueued_ = false;
    bool destroying_ = false;
    Node* node_ = nullptr;
    std::size_t runIndex_ = 0;
    std::uint64_t id_ = 0;
    std::string typeName_;
    nlohmann::json config_;  // as configured from content, used when the node is cloned
};

}  // namespace engine
