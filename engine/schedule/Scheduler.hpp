// Delayed calls and routines, owned by whoever starts them (usually a component) so they
// can be stopped together. Calls and routines run on game time (stop while the game is
// paused) or on unscaled time (keep going under any time scale). The game loop ticks the
// scheduler once per frame after Update.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/schedule/Coroutine.hpp"

namespace engine {

enum class TimeBase { Game, Unscaled };

class Scheduler {
  public:
    using Owner = const void*;

    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls fn once, `delay` seconds from now (delay <= 0: at the next tick). Returns an id.
    std::uint64_t Invoke(Owner owner, float delay, std::function<void()> fn, TimeBase base = TimeBase::Game);
    // Calls fn after `first` seconds and then every `every` seconds (> 0, else
    // std::invalid_argument). A repeating call fires at most once per tick.
    std::uint64_t InvokeRepeating(Owner owner, float first, float every, std::function<void()> fn,
                                  TimeBase base = TimeBase::Game);
    void Cancel(std::uint64_t id);
    void CancelInvoke(Owner owner);
    bool IsInvoking(Owner owner) const;

    // Runs the routine up to its first wait and keeps it until it ends. Returns an id.
    std::uint64_t StartCoroutine(Owner owner, Coroutine routine);
    void StopCoroutine(std::uint64_t id);
    void StopAllCoroutines(Owner owner);
    // Everything of the owner: calls and routines.
    void CancelAll(Owner owner);
    std::size_t coroutineCount() const;
    std::size_t invokeCount() const;

    // Runs what is due at the given clock readings (seconds).
    void Tick(double gameTime, double unscaledTime);
    // The game loop calls this when a frame begins: calls and waits started during the
    // frame are measured from these readings, and the frame's own tick is still to come.
    void SetClock(double gameTime, double unscaledTime) {
        gameTime_ = gameTime;
        unscaledTime_ = unscaledTime;
        frameTickPending_ = true;
    }

    // An error that escaped a call or a routine (logged and swallowed when unset).
    void SetErrorHandler(std::function<void(const std::exception&)> handler) {
        onError_ = std::move(handler);
    }

  private:
    struct Call {
        std::uint64_t id;
        Owner owner;
        TimeBase base;
        double due;
        float every;  // 0 for one-shot
        std::function<void()> fn;
        bool cancelled = false;
    };
    struct Routine {
        std::uint64_t id;
        Owner owner;
        Coroutine::Handle handle;  // the outermost routine
        bool stopped = false;
        std::uint64_t startedTick = 0;
    };

    void Resume(std::size_t index);
    bool Ready(Coroutine::Handle leaf);
    void Resolve(Coroutine::Handle leaf);
    static Coroutine::Handle Leaf(Coroutine::Handle h);
    static void DestroyChain(Coroutine::Handle h);
    void Report(const std::exception& e);
    void Prune();

    std::vector<Call> calls_;
    std::vector<Routine> routines_;
    std::uint64_t lastId_ = 0;
    std::uint64_t tick_ = 0;
    double gameTime_ = 0;
    double unscaledTime_ = 0;
    int ticking_ = 0;
    bool inTick_ = false;
    bool frameTickPending_ = false;
    std::function<void(const std::exception&)> onError_;
};

}  // namespace engine
