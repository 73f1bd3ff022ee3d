// Delayed calls on unscaled time: slow-motion effects and screen changes schedule calls
// that must run on real time even while the game is slowed or paused. The pending list
// is static and survives scene changes; it is advanced only while an Invoker component
// exists in the running scene.
#pragma once

#include <functional>
#include <vector>

#include "engine/scene/Component.hpp"

namespace QVTPC {

class Invoker : public engine::Component {
  public:
    struct InvokeJob {
        std::function<void()> Action;
        float Delay = 0.0f;  // seconds left
    };

    // Runs `action` once after `delay` seconds of unscaled time.
    static void UnscaledInvoke(std::function<void()> action, float delay);
    // Advances every pending call by `unscaledDelta` seconds and runs those that fall due,
    // in list order. A call scheduled by a running call waits for the next advance.
    static void Advance(float unscaledDelta);
    static std::size_t PendingCount() { return jobs.size(); }
    static void Reset() { jobs.clear(); }

    void Update() override;

  private:
    static inline std::vector<InvokeJob> jobs;
};

}  // namespace QVTPC
