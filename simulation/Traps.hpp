// Traps on physics triggers. A TriggerForObjects volume fires its TriggerObjects when a
// character walks in; the thorn trap then, after its animation delay, switches on its
// killing volume for exactly one physics step; a KillerTrigger kills every character
// that is inside it while it is active. A character is a collider on the scene object of
// a living being's record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Collider;
class Node;
}  // namespace engine

namespace QVTPC {

class LifeObject;

// The living being whose scene object the collider belongs to, or nullptr.
LifeObject* CharacterRecordOf(const engine::Collider& collider);

class TriggerObject : public engine::Component {
  public:
    virtual void InvokeTrigger() = 0;
};

// {"objects": ["NodeName", ...]}: nodes below this one (or scene paths) carrying a
// TriggerObject.
class TriggerForObjects : public engine::Component {
  public:
    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;

    std::vector<engine::Handle<TriggerObject>> Objects;

  private:
    std::vector<std::string> _objectNames;
};

class KillerTrigger : public engine::Component {
  public:
    void Configure(const nlohmann::json& config) override;
    void OnTriggerEnter(engine::Collider& other) override;
    // Identities that took this volume's blow, in order (diagnostics); god mode or a
    // dialog may have saved some of them.
    std::vector<int> Killed;
};

// {"delayAnimation": 0.5, "delayDamageAfterAnimation": 0.25, "killerTrigger": "Spikes",
//  "sound": "thorns"}
class ThornsController : public TriggerObject {
  public:
    float DelayAnimation = 0.5f;
    float DelayDamageAfterAnimation = 0.25f;
    std::string SoundName;
    bool inProgress = false;
    // Times the animation trigger "OnTrigger" was set (there is no animator yet).
    int AnimationTriggers = 0;
    engine::Node* KillerTriggerNode() const { return _killer.get(); }

    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void FixedUpdate() override;
    void InvokeTrigger() override;

  private:
    void Arm();
    std::string _killerName;
    engine::Handle<engine::Node> _killer;
    bool _armed = false;
    std::uint64_t _armedAtStep = 0;
};

}  // namespace QVTPC
