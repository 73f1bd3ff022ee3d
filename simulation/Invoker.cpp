// Pending unscaled calls, advanced each frame by the Invoker component.
#include "simulation/Invoker.hpp"

#include "engine/time/Time.hpp"

namespace QVTPC {

void Invoker::UnscaledInvoke(std::function<void()> action, float delay) {
    if (!action) return;
    jobs.push_back(InvokeJob{std::move(action), delay});
}

void Invoker::Advance(float unscaledDelta) {
    // Calls made by a running job are appended after this pass's end and so are first
    // counted down at the next advance.
    std::size_t count = jobs.size();
    std::size_t i = 0;
    while (i < count && i < jobs.size()) {
        jobs[i].Delay -= unscaledDelta;
        if (jobs[i].Delay <= 0.0f) {
            auto action = std::move(jobs[i].Action);
            jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
            --count;
            action();
        } else {
            ++i;
        }
    }
}

void Invoker::Update() {
    Advance(engine::Time::unscaledDeltaTime());
}

}  // namespace QVTPC
