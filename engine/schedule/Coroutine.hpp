// Routines that run across frames, written as C++20 coroutines:
//
//   engine::Coroutine Blink(Lamp& lamp) {
//       for (;;) { lamp.Toggle(); co_await engine::WaitForSeconds{0.5f}; }
//   }
//   component.StartCoroutine(Blink(lamp));
//
// A routine runs at once up to its first co_await, then the Scheduler resumes it when
// its wait is over (checked once per frame, after Update). Awaiting another Coroutine
// runs it as a sub-routine and continues when it finishes.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

enum class WaitKind { None, NextFrame, GameTime, Realtime, Until, SubRoutine };

struct WaitForSeconds {
    float seconds;
};
struct WaitForSecondsRealtime {
    float seconds;
};
struct NextFrame {};
struct WaitUntil {
    std::function<bool()> predicate;
};

class Coroutine {
  public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double waitUntilTime = 0;  // game or unscaled time, by kind
        float waitSeconds = 0;     // resolved into waitUntilTime by the scheduler
        bool waitResolved = false;
        std::function<bool()> predicate;
        std::coroutine_handle<promise_type> child;   // running sub-routine
        std::coroutine_handle<promise_type> parent;  // who awaits this one
        std::exception_ptr error;

        Coroutine get_return_object() {
            return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(WaitForSeconds w) {
            Set(WaitKind::GameTime, w.seconds);
            return {};
        }
        std::suspend_always await_transform(WaitForSecondsRealtime w) {
            Set(WaitKind::Realtime, w.seconds);
            return {};
        }
        std::suspend_always await_transform(NextFrame) {
            Set(WaitKind::NextFrame, 0);
            return {};
        }
        std::suspend_always await_transform(WaitUntil w) {
            Set(WaitKind::Until, 0);
            predicate = std::move(w.predicate);
            return {};
        }
        std::suspend_always await_transform(Coroutine&& sub);

      private:
        void Set(WaitKind k, float s) {
            wait = k;
            waitSeconds = s;
            waitResolved = false;
            predicate = nullptr;
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Coroutine() = default;
    explicit Coroutine(Handle h) : handle_(h) {}
    Coroutine(Coroutine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Coroutine& operator=(Coroutine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine() { Reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

  private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

inline std::suspend_always Coroutine::promise_type::await_transform(Coroutine&& sub) {
    Set(WaitKind::SubRoutine, 0);
    child = sub.release();
    if (child) child.promise().parent = Handle::from_promise(*this);
    return {};
}

}  // namespace engine
