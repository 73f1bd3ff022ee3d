// Delayed calls and routines on game and unscaled time, and their ownership.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/schedule/Scheduler.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

namespace {

using Journal = std::vector<std::string>;

// Tick takes the current game and unscaled times, not the time passed since the last call. The
// later call is added first, so the expected order can only come from the due times, even though
// one tick passes both.
TEST(Scheduler, InvokeFiresOnceWhenDueInDueOrder) {
    engine::Scheduler s;
    Journal j;
    int owner = 0;
    s.Invoke(&owner, 0.5f, [&] { j.push_back("late"); });
    s.Invoke(&owner, 0.2f, [&] { j.push_back("early"); });
    s.Tick(0.1, 0.1);
    EXPECT_TRUE(j.empty());
    s.Tick(1.0, 1.0);
    EXPECT_EQ(j, (Journal{"early", "late"}));
    s.Tick(2.0, 2.0);
    EXPECT_EQ(j.size(), 2u);
    EXPECT_EQ(s.invokeCount(), 0u);
}

TEST(Scheduler, RepeatingKeepsItsRateAndCancelByOwnerStopsOnlyThatOwner) {
    engine::Scheduler s;
    int a = 0, b = 0, countA = 0, countB = 0;
    s.InvokeRepeating(&a, 1.0f, 0.5f, [&] { ++countA; });
    s.InvokeRepeating(&b, 0.0f, 1.0f, [&] { ++countB; });
    // For b, each due time must follow from the previous due time, not from the tick that ran it.
    // Its first call runs at 0.1; counting on from there would give 1.1, 2.1 and 3.1, so only 4
    // calls within 4 s instead of 5.
    for (int i = 1; i <= 40; ++i) s.Tick(i * 0.1, i * 0.1);  // 4 s
    EXPECT_EQ(countA, 7);                                    // 1.0, 1.5, ... 4.0
    EXPECT_EQ(countB, 5);                                    // 0, 1, 2, 3, 4
    s.CancelInvoke(&a);
    EXPECT_FALSE(s.IsInvoking(&a));
    EXPECT_TRUE(s.IsInvoking(&b));
    // A repeat interval of zero would never move the due time forward, so it is refused with an
    // exception.
    EXPECT_THROW(s.InvokeRepeating(&a, 0, 0, [] {}), std::invalid_argument);
}

TEST(Scheduler, GameTimeCallsWaitWhileUnscaledCallsRunDuringPause) {
    engine::Scheduler s;
    int owner = 0;
    bool game = false, real = false;
    s.Invoke(&owner, 1.0f, [&] { game = true; });
    s.Invoke(
        &owner, 1.0f, [&] { real = true; }, engine::TimeBase::Unscaled);
    // Both calls have the same 1 s delay, so the clock each one is measured on decides which is
    // due.
    s.Tick(0.0, 2.0);  // paused game: game clock stands still
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
}

TEST(Scheduler, CallsAddedDuringATickWaitForTheNext) {
    engine::Scheduler s;
    int owner = 0, n = 0;
    // Needs a named std::function, because a lambda held in an auto variable cannot refer to
    // itself. With zero delay the new call is due at once; if the running tick picked it up, that
    // tick would never end.
    std::function<void()> again = [&] {
        ++n;
        s.Invoke(&owner, 0.0f, again);
    };
    s.Invoke(&owner, 0.0f, again);
    s.Tick(0.1, 0.1);
    EXPECT_EQ(n, 1);
    s.Tick(0.2, 0.2);
    EXPECT_EQ(n, 2);
    // The second run queued yet another call, which is still waiting here.
    s.CancelInvoke(&owner);
}

// The coroutine keeps the reference, not a copy of the journal, so the journal must stay alive for
// as long as the routine can resume.
engine::Coroutine Steps(Journal& j) {
    j.push_back("begin");
    co_await engine::NextFrame{};
    j.push_back("next frame");
    co_await engine::WaitForSeconds{1.0f};
    j.push_back("after 1s game");
    co_await engine::WaitForSecondsRealtime{1.0f};
    j.push_back("after 1s real");
}

TEST(Coroutines, RunToFirstWaitAtOnceThenResumeWhenWaitsEnd) {
    engine::Scheduler s;
    Journal j;
    int owner = 0;
    s.SetClock(0.0, 0.0);  // a frame begins
    s.StartCoroutine(&owner, Steps(j));
    EXPECT_EQ(j, (Journal{"begin"}));
    s.Tick(0.0, 0.0);  // the tick of the frame that started it: not yet
    EXPECT_EQ(j.size(), 1u);
    // The game-time wait starts here, at 0.1, and so ends at 1.1: the tick at 0.5 resumes nothing.
    s.Tick(0.1, 0.1);
    EXPECT_EQ(j.back(), "next frame");
    s.Tick(0.5, 0.5);
    EXPECT_EQ(j.size(), 2u);
    s.Tick(1.1, 1.1);
    EXPECT_EQ(j.back(), "after 1s game");
    // The real-time wait began when the unscaled clock read 1.1, so it is due at 2.1. 1.5 is too
    // early and 2.2 is past it, while the game clock stays at 1.1 throughout.
    s.Tick(1.1, 1.5);
    EXPECT_EQ(j.size(), 3u);
    s.Tick(1.1, 2.2);  // game paused, real time moves
    EXPECT_EQ(j.back(), "after 1s real");
    EXPECT_EQ(s.coroutineCount(), 0u);
}

engine::Coroutine WaitFor(Journal& j, float seconds, bool realtime) {
    if (realtime)
        co_await engine::WaitForSecondsRealtime{seconds};
    else
        co_await engine::WaitForSeconds{seconds};
    j.push_back("done");
}

// NaN compares false with any number, so a plain "now >= due" would leave such a routine waiting
// forever. Zero and negative waits still suspend once: the journal is empty until the tick.
TEST(Coroutines, WaitsOfNoTimeOrNaNEndAtTheNextFrame) {
    for (bool realtime : {false, true})
        for (float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
            SCOPED_TRACE(testing::Message() << seconds << (realtime ? " realtime" : " game"));
            engine::Scheduler s;
            Journal j;
            int owner = 0;
            s.StartCoroutine(&owner, WaitFor(j, seconds, realtime));
            EXPECT_TRUE(j.empty());
            s.Tick(0.1, 0.1);
            EXPECT_EQ(j, (Journal{"done"}));
            EXPECT_EQ(s.coroutineCount(), 0u);
        }
}

engine::Coroutine Inner(Journal& j) {
    j.push_back("inner");
    co_await engine::NextFrame{};
    j.push_back("inner done");
}
engine::Coroutine Outer(Journal& j, bool& flag) {
    // The inner routine starts at once, inside the outer one. When it finishes, the outer resumes
    // in that same tick, so a finished sub-routine costs no extra frame.
    co_await Inner(j);
    j.push_back("outer resumed");
    // The condition reads the caller's flag by reference and is tested again on later ticks, so
    // setting the flag takes effect at the next tick, not at the assignment.
    co_await engine::WaitUntil{[&] { return flag; }};
    j.push_back("flag seen");
}

TEST(Coroutines, SubRoutineAndWaitUntil) {
    engine::Scheduler s;
    Journal j;
    bool flag = false;
    int owner = 0;
    s.StartCoroutine(&owner, Outer(j, flag));  // before any frame: resumes at the first tick
    EXPECT_EQ(j, (Journal{"inner"}));
    s.Tick(0.1, 0.1);
    EXPECT_EQ(j, (Journal{"inner", "inner done", "outer resumed"}));
    s.Tick(0.2, 0.2);
    EXPECT_EQ(j.size(), 3u);
    flag = true;
    s.Tick(0.3, 0.3);
    EXPECT_EQ(j.back(), "flag seen");
}

// Waits first, so that the exception is thrown while Tick resumes the routine and not inside
// StartCoroutine.
engine::Coroutine Throws() {
    co_await engine::NextFrame{};
    throw std::runtime_error("boom");
}

TEST(Coroutines, ErrorInRoutineIsReportedAndRoutineEnds) {
    engine::Scheduler s;
    std::string seen;
    s.SetErrorHandler([&](const std::exception& e) { seen = e.what(); });
    int owner = 0;
    s.StartCoroutine(&owner, Throws());
    s.Tick(0, 0);
    s.Tick(1, 1);
    EXPECT_EQ(seen, "boom");
    EXPECT_EQ(s.coroutineCount(), 0u);
}

// Shows when a coroutine's frame is freed: destroying a suspended coroutine runs the destructors
// of its locals, even in a loop that never returns.
struct Guarded {
    bool* destroyed;
    ~Guarded() { *destroyed = true; }
};
engine::Coroutine Forever(bool* destroyed, int* ticks) {
    Guarded g{destroyed};
    for (;;) {
        // Counts before waiting, so StartCoroutine itself already brings the count to 1.
        ++*ticks;
        co_await engine::NextFrame{};
    }
}

TEST(Coroutines, DestroyedOwnerStopsItsRoutinesAndCalls) {
    engine::Time::Reset();
    engine::SceneManager::Reset();
    engine::Scene scene;
    engine::GameLoop loop(scene);
    bool frameDestroyed = false, called = false;
    int ticks = 0;
    auto* n = scene.CreateNode("Owner");
    struct Empty : engine::Component {};
    auto& c = n->AddComponent<Empty>();
    c.StartCoroutine(Forever(&frameDestroyed, &ticks));
    // Due at 1 s, but the owner is gone after four frames, about 0.064 s. The 100 frames run later
    // add 1.6 s and pass the due time, so a call left in the queue would show.
    c.Invoke(1.0f, [&] { called = true; });
    loop.RunFrames(3, 0.016f);
    EXPECT_EQ(ticks, 4);  // started before the loop ran, then once per frame
    scene.Destroy(n);
    loop.RunFrame(0.016f);
    EXPECT_TRUE(frameDestroyed);
    // Read only after the frame that destroys the node: destruction waits for the frame's end, so
    // the routine may still run once in it.
    int after = ticks;
    loop.RunFrames(100, 0.016f);
    EXPECT_EQ(ticks, after);
    EXPECT_FALSE(called);
    EXPECT_EQ(scene.scheduler().coroutineCount(), 0u);
    engine::Time::Reset();
}

TEST(Coroutines, DeactivatingTheNodeStopsRoutinesButDisablingTheComponentDoesNot) {
    engine::Time::Reset();
    engine::SceneManager::Reset();
    engine::Scene scene;
    engine::GameLoop loop(scene);
    bool d1 = false, d2 = false;
    int t1 = 0, t2 = 0;
    struct Empty : engine::Component {};
    auto& a = scene.CreateNode("A")->AddComponent<Empty>();
    auto& b = scene.CreateNode("B")->AddComponent<Empty>();
    a.StartCoroutine(Forever(&d1, &t1));
    b.StartCoroutine(Forever(&d2, &t2));
    // Both routines have run to their first wait by now. Deactivating the node frees the first
    // one's frame, while the second outlives the disabling of its component and reaches 4: one
    // count at the start and three frames.
    a.node()->SetActive(false);
    b.SetEnabled(false);
    loop.RunFrames(3, 0.016f);
    EXPECT_TRUE(d1);
    EXPECT_FALSE(d2);
    EXPECT_EQ(t2, 4);
    engine::Time::Reset();
}

}  // namespace
