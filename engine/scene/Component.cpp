// Component state changes and the scheduling helpers bound to the owning scene.
#include "engine/scene/Component.hpp"

#include <stdexcept>

#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {

// Applies enabled changes and forwards delayed calls and coroutines to the scheduler of the owning
// scene. SetEnabled records the flag and leaves the actual transition to the scene, while the
// scheduling helpers pass `this` as owner, which lets the cancel-all calls find this component's
// entries.
Scene* Component::scene() const {
    return node_ ? node_->scene() : nullptr;
}

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    // Stored before the early return, so a component without a node still remembers the choice.
    enabled_ = value;
    if (!node_ || destroying_) return;
    Scene& s = *node_->scene();
    // A component not yet awake or on an inactive node only keeps the flag; running_ guards
    // against enabling or disabling twice.
    if (value && node_->activeInHierarchy() && awoken_ && !running_)
        s.EnableComponent(*this);
    else if (!value && running_)
        s.DisableComponent(*this);
}

namespace {
Scheduler& SchedulerOf(const Component& c) {
    // Scheduling from a constructor or Configure before attachment throws here instead of
    // dereferencing null.
    if (!c.scene()) throw std::logic_error("Component is not attached to a scene");
    return c.scene()->scheduler();
}
}  // namespace

void Component::Invoke(float delay, std::function<void()> fn) {
    SchedulerOf(*this).Invoke(this, delay, std::move(fn));
}

void Component::InvokeRepeating(float first, float every, std::function<void()> fn) {
    SchedulerOf(*this).InvokeRepeating(this, first, every, std::move(fn));
}

void Component::InvokeRealtime(float delay, std::function<void()> fn) {
    SchedulerOf(*this).Invoke(this, delay, std::move(fn), TimeBase::Unscaled);
}

void Component::CancelInvoke() {
    SchedulerOf(*this).CancelInvoke(this);
}

std::uint64_t Component::StartCoroutine(Coroutine routine) {
    return SchedulerOf(*this).StartCoroutine(this, std::move(routine));
}

void Component::StopCoroutine(std::uint64_t routineId) {
    SchedulerOf(*this).StopCoroutine(routineId);
}

void Component::StopAllCoroutines() {
    SchedulerOf(*this).StopAllCoroutines(this);
}

}  // namespace engine
