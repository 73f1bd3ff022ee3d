// Delayed calls run in due order within a tick; routines resume once their wait is over,
// never in the same tick in which they suspended (so a routine cannot spin a frame).
#include "engine/schedule/Scheduler.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/platform/Log.hpp"

namespace engine {

namespace {
// Runs delayed calls and coroutines for their owners against two clocks, game and unscaled, that
// move only when Tick is called. Within a tick the due calls run first, then the routines whose
// wait is over. User code can add or cancel entries while the vectors are being walked, so
// cancelling only sets a flag, and Prune erases flagged entries once ticking_, counted by this
// guard, is back at 0. That keeps indices valid and a running routine's frame alive.
struct TickGuard {
    int& n;
    explicit TickGuard(int& c) : n(c) { ++n; }
    ~TickGuard() { --n; }
};
}  // namespace

Scheduler::~Scheduler() {
    for (auto& r : routines_)
        if (r.handle) DestroyChain(r.handle);
}

std::uint64_t Scheduler::Invoke(Owner owner, float delay, std::function<void()> fn, TimeBase base) {
    if (!fn) throw std::invalid_argument("Scheduler::Invoke: empty function");
    double now = base == TimeBase::Game ? gameTime_ : unscaledTime_;
    // The due time counts from the clock of the last Tick. With 0.0f as the first argument,
    // std::max turns a NaN delay into 0, as it does a negative one.
    calls_.push_back(Call{++lastId_, owner, base, now + std::max(0.0f, delay), 0.0f, std::move(fn)});
    return lastId_;
}

std::uint64_t Scheduler::InvokeRepeating(Owner owner, float first, float every, std::function<void()> fn,
                                         TimeBase base) {
    // Written as a negation so that NaN is refused too.
    if (!(every > 0.0f)) throw std::invalid_argument("Scheduler::InvokeRepeating: the interval must be > 0");
    if (!fn) throw std::invalid_argument("Scheduler::InvokeRepeating: empty function");
    double now = base == TimeBase::Game ? gameTime_ : unscaledTime_;
    calls_.push_back(Call{++lastId_, owner, base, now + std::max(0.0f, first), every, std::move(fn)});
    return lastId_;
}

void Scheduler::Cancel(std::uint64_t id) {
    for (auto& c : calls_)
        if (c.id == id) c.cancelled = true;
    Prune();
}

void Scheduler::CancelInvoke(Owner owner) {
    for (auto& c : calls_)
        if (c.owner == owner) c.cancelled = true;
    Prune();
}

bool Scheduler::IsInvoking(Owner owner) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const Call& c) { return !c.cancelled && c.owner == owner; });
}

std::size_t Scheduler::invokeCount() const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.cancelled; }));
}

std::size_t Scheduler::coroutineCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const Routine& r) { return !r.stopped; }));
}

std::uint64_t Scheduler::StartCoroutine(Owner owner, Coroutine routine) {
    Coroutine::Handle h = routine.release();
    if (!h) throw std::invalid_argument("Scheduler::StartCoroutine: empty routine");
    // startedTick is the last tick in which the routine must not resume. With tick_ at 7 and this
    // frame's tick still to come it becomes 8, so tick 8 passes the routine over and tick 9 is the
    // earliest; otherwise it is 7 and tick 8 may resume it.
    routines_.push_back(
        Routine{++lastId_, owner, h, false, (!inTick_ && frameTickPending_) ? tick_ + 1 : tick_});
    std::uint64_t id = lastId_;
    // Held so that a routine stopped before its first wait is only flagged while its own code
    // runs; a later Prune outside any tick frees it.
    TickGuard guard(ticking_);
    Resume(routines_.size() - 1);
    return id;
}

void Scheduler::StopCoroutine(std::uint64_t id) {
    for (auto& r : routines_)
        if (r.id == id) r.stopped = true;
    Prune();
}

void Scheduler::StopAllCoroutines(Owner owner) {
    for (auto& r : routines_)
        if (r.owner == owner) r.stopped = true;
    Prune();
}

void Scheduler::CancelAll(Owner owner) {
    CancelInvoke(owner);
    StopAllCoroutines(owner);
}

Coroutine::Handle Scheduler::Leaf(Coroutine::Handle h) {
    while (h.promise().child) h = h.promise().child;
    return h;
}

void Scheduler::DestroyChain(Coroutine::Handle h) {
    // Innermost first: a parent frame owns nothing of its child's.
    std::vector<Coroutine::Handle> chain;
    // The links live in the promises, so the whole chain is collected before any frame is
    // destroyed.
    for (; h; h = h.promise().child) chain.push_back(h);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) it->destroy();
}

void Scheduler::Resolve(Coroutine::Handle leaf) {
    auto& p = leaf.promise();
    if (p.waitResolved) return;
    // A wait of NaN seconds would never end (no clock reading compares >= NaN); it is
    // taken as no wait, as a delayed call of NaN seconds is.
    const double seconds = std::isnan(p.waitSeconds) ? 0.0 : p.waitSeconds;
    // With the game clock at 10.0, a 0.5 second wait ends at the first tick reading 10.5 or later.
    if (p.wait == WaitKind::GameTime) p.waitUntilTime = gameTime_ + seconds;
    if (p.wait == WaitKind::Realtime) p.waitUntilTime = unscaledTime_ + seconds;
    p.waitResolved = true;
}

bool Scheduler::Ready(Coroutine::Handle leaf) {
    auto& p = leaf.promise();
    switch (p.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameTime:
            return gameTime_ >= p.waitUntilTime;
        case WaitKind::Realtime:
            return unscaledTime_ >= p.waitUntilTime;
        case WaitKind::Until:
            return !p.predicate || p.predicate();
        case WaitKind::SubRoutine:
            return false;
    }
    return false;
}

void Scheduler::Resume(std::size_t index) {
    for (;;) {
        // Re-read every pass: the routine may start others and grow the vector.
        Routine& r = routines_[index];
        if (r.stopped) return;
        Coroutine::Handle leaf = Leaf(r.handle);
        leaf.resume();
        // Fetched again, since the resumed code may have started a routine and moved the vector's
        // storage; the promise lives in the coroutine frame and stays put.
        Routine& after = routines_[index];
        auto& p = leaf.promise();
        // An error in a sub-routine ends the whole routine: it is reported here, and the awaiting
        // parents are not resumed.
        if (p.error) {
            std::exception_ptr err = p.error;
            after.stopped = true;
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                Report(e);
            } catch (...) {
                Report(std::runtime_error("unknown exception in a routine"));
            }
            return;
        }
        if (after.stopped) return;
        if (leaf.done()) {
            Coroutine::Handle parent = p.parent;
            if (!parent) {
                after.stopped = true;
                return;
            }
            // Unlinked before the destroy, so Leaf and DestroyChain do not follow a handle to a
            // freed frame.
            parent.promise().child = {};
            leaf.destroy();
            parent.promise().wait = WaitKind::None;
            continue;  // the awaiting routine goes on at once
        }
        // Awaiting an empty Coroutine leaves child null, so Leaf returns the same routine and it
        // simply goes on.
        if (p.wait == WaitKind::SubRoutine) continue;  // run the new sub-routine to its first wait
        Resolve(leaf);
        // Within a frame whose tick is still to come, skip that tick too: a wait always
        // spans at least one frame boundary.
        after.startedTick = (!inTick_ && frameTickPending_) ? tick_ + 1 : tick_;
        return;
    }
}

void Scheduler::Tick(double gameTime, double unscaledTime) {
    gameTime_ = gameTime;
    unscaledTime_ = unscaledTime;
    ++tick_;
    frameTickPending_ = false;
    {
        TickGuard guard(ticking_);
        inTick_ = true;
        struct Out {
            bool& f;
            ~Out() { f = false; }
        } out{inTick_};
        // Calls that exist now and are due, earliest first; calls added meanwhile wait.
        std::vector<std::size_t> due;
        for (std::size_t i = 0; i < calls_.size(); ++i) {
            const Call& c = calls_[i];
            double now = c.base == TimeBase::Game ? gameTime_ : unscaledTime_;
            if (!c.cancelled && c.due <= now) due.push_back(i);
        }
        std::stable_sort(due.begin(), due.end(),
                         [&](std::size_t a, std::size_t b) { return calls_[a].due < calls_[b].due; });
        for (std::size_t i : due) {
            // An earlier call in this tick may have cancelled this one.
            if (calls_[i].cancelled) continue;
            std::function<void()> fn = calls_[i].fn;  // the vector may grow during the call
            // A repeating call runs at most once per tick and keeps its rhythm: due at 1.0 with an
            // interval of 0.5, a tick at 2.3 runs it once and moves due to 1.5, so later ticks
            // catch up.
            if (calls_[i].every > 0)
                calls_[i].due += calls_[i].every;
            else
                calls_[i].cancelled = true;
            try {
                fn();
            } catch (const std::exception& e) {
                Report(e);
            }
        }
        // Routines started by the calls above fall within n but carry this tick's number and are
        // skipped; those started from here on lie beyond n.
        std::size_t n = routines_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Routine& r = routines_[i];
            if (r.stopped || r.startedTick >= tick_) continue;
            if (Ready(Leaf(r.handle))) Resume(i);
        }
    }
    // Placed after the block, so the guard has already lowered ticking_ and the clean-up can run.
    Prune();
}

void Scheduler::Report(const std::exception& e) {
    if (onError_)
        onError_(e);
    else
        Debug::LogError(std::string("Exception in a scheduled call: ") + e.what());
}

void Scheduler::Prune() {
    if (ticking_ > 0) return;
    std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
    for (auto& r : routines_)
        if (r.stopped && r.handle) {
            DestroyChain(r.handle);
            r.handle = {};
        }
    std::erase_if(routines_, [](const Routine& r) { return r.stopped; });
}

}  // namespace engine
