// Trap volumes: the trigger that fires, the thorns and the killing volume.
#include "simulation/Traps.hpp"

#include <limits>

#include "core/records/DamageParameters.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "simulation/ContentFields.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {
engine::Node* FindNamed(engine::Node& from, engine::Scene* scene, const std::string& name) {
    // A node below the asking one wins over a namesake elsewhere, so several traps in a scene can
    // each have their own "Spikes".
    if (engine::Node* n = from.FindChild(name)) return n;
    return scene ? scene->Find(name) : nullptr;
}
}  // namespace

LifeObject* CharacterRecordOf(const engine::Collider& collider) {
    const engine::Node* n = collider.node();
    int id = RecordView::IdOf(n);
    if (id < 0) return nullptr;
    engine::Node* view = ObjectsHandlers::Get(id);
    // Carrying a record's id is not enough: the collider must sit on the node now registered as
    // that record's view, or below it. A node left over from an earlier view is therefore not
    // taken for the character.
    if (!view || !(view == n || n->IsChildOf(view))) return nullptr;
    return TPCObjectsManager::GetAs<LifeObject>(id);
}

// ---- TriggerForObjects ------------------------------------------------------------

void TriggerForObjects::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "TriggerForObjects", {"objects"});
    // A second Configure replaces the names instead of adding to them. They are only stored here;
    // Awake turns them into components.
    _objectNames.clear();
    if (!config.contains("objects")) return;
    if (!config["objects"].is_array())
        throw std::invalid_argument("field \"objects\" must be an array of node names");
    for (const auto& o : config["objects"]) {
        if (!o.is_string()) throw std::invalid_argument("field \"objects\" must be an array of node names");
        _objectNames.push_back(o.get<std::string>());
    }
}

void TriggerForObjects::Awake() {
    Objects.clear();
    for (const auto& name : _objectNames) {
        engine::Node* n = FindNamed(*node(), scene(), name);
        TriggerObject* t = n ? n->GetComponent<TriggerObject>() : nullptr;
        if (!t) {
            engine::Debug::LogError("TriggerForObjects \"" + node()->path() + "\": no trigger object \"" +
                                    name + "\"");
            // A bad name is logged and passed over, so the volume still fires its other targets.
            continue;
        }
        Objects.emplace_back(t);
    }
}

void TriggerForObjects::OnTriggerEnter(engine::Collider& other) {
    if (!CharacterRecordOf(other)) return;
    // Runs for each character collider that enters, so one character may fire it several times;
    // ThornsController ignores the repeats while it is in progress. Handles are checked at each
    // use because a target may have gone since Awake.
    for (auto& h : Objects)
        if (TriggerObject* t = h.get()) t->InvokeTrigger();
}

// ---- KillerTrigger ----------------------------------------------------------------

void KillerTrigger::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "KillerTrigger", {});
}

void KillerTrigger::OnTriggerEnter(engine::Collider& other) {
    LifeObject* life = CharacterRecordOf(other);
    if (!life) return;
    // The amount is the largest finite float, so it does not depend on how much health the
    // character has.
    DamageParameters damage(-1, life->UniqID(), std::numeric_limits<float>::max(), false, 0.5f, 1.0f);
    life->SetDamage(damage);
    // The id is noted whether or not the blow took effect. The record is still read here, so
    // SetDamage must not free it.
    Killed.push_back(life->UniqID());
}

// ---- ThornsController -------------------------------------------------------------

void ThornsController::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "ThornsController",
                     {"delayAnimation", "delayDamageAfterAnimation", "killerTrigger", "sound"});
    // The current value is passed as the fallback, so an absent field keeps the default from the
    // class.
    DelayAnimation = NumberField(config, "delayAnimation", DelayAnimation);
    DelayDamageAfterAnimation = NumberField(config, "delayDamageAfterAnimation", DelayDamageAfterAnimation);
    _killerName = StringField(config, "killerTrigger");
    SoundName = StringField(config, "sound");
}

void ThornsController::Awake() {
    if (!_killerName.empty()) {
        engine::Node* n = FindNamed(*node(), scene(), _killerName);
        if (!n)
            engine::Debug::LogError("ThornsController \"" + node()->path() + "\": no node \"" + _killerName +
                                    "\"");
        _killer = n;
    }
    // The volume starts switched off whatever the content says; otherwise it would strike
    // characters before the trap had fired.
    if (engine::Node* k = _killer.get()) k->SetActive(false);
}

void ThornsController::InvokeTrigger() {
    // Entries during a run are dropped, not queued. The flag is cleared by FixedUpdate once the
    // volume is off again, or by Arm when there is nothing to switch on.
    if (inProgress) return;
    inProgress = true;
    // The two waits are chained: with the defaults the animation comes 0.5 s after the trigger and
    // the volume is armed 0.25 s later, at 0.75 s.
    Invoke(DelayAnimation, [this] {
        ++AnimationTriggers;  // animation trigger "OnTrigger"; the sound has no device headless
        Invoke(DelayDamageAfterAnimation, [this] { Arm(); });
    });
}

void ThornsController::Arm() {
    engine::Node* k = _killer.get();
    if (!k || !scene()) {
        // Without a killing volume FixedUpdate never gets to end the run, so the flag is released
        // here; otherwise the trap could not fire again.
        inProgress = false;
        return;
    }
    k->SetActive(true);
    _armed = true;
    _armedAtStep = engine::PhysicsWorld::Of(*scene()).stepCount();
}

void ThornsController::FixedUpdate() {
    // Components step before the physics world within a fixed step, so the volume seen
    // here after one more world step has had exactly one step to catch characters.
    if (!_armed || !scene()) return;
    // Armed at step count 100, the trap sees 100 at its next fixed update and waits; the world
    // then steps to 101, and the following update switches the volume off.
    if (engine::PhysicsWorld::Of(*scene()).stepCount() <= _armedAtStep) return;
    if (engine::Node* k = _killer.get()) k->SetActive(false);
    // Both flags are cleared even if the volume's node has vanished meanwhile, so the trap does
    // not stay stuck in progress.
    _armed = false;
    inProgress = false;
}

}  // namespace QVTPC
