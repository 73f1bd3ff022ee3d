// Multicast events: order, unsubscribe by token, changes while raising.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/records/Event.hpp"

TEST(Event, RaisesInOrderAndStopsAfterUnsubscribe) {
    QVTPC::Event<int> e;
    std::vector<int> seen;
    auto a = e.Subscribe([&](int v) { seen.push_back(v * 10); });
    e.Subscribe([&](int v) { seen.push_back(v * 100); });
    e(1);
    EXPECT_TRUE(e.Unsubscribe(a));
    EXPECT_FALSE(e.Unsubscribe(a));
    e(2);
    EXPECT_EQ(seen, (std::vector<int>{10, 100, 200}));
}

TEST(Event, HandlersMayUnsubscribeOthersWhileRaised) {
    QVTPC::Event<> e;
    int second = 0;
    QVTPC::Event<>::Token t2 = 0;
    e.Subscribe([&] { e.Unsubscribe(t2); });
    t2 = e.Subscribe([&] { ++second; });
    e();  // the second handler was removed before its turn
    e();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(e.count(), 1u);
}

// A raise calls those subscribed when it began; one subscribed meanwhile waits for the
// next raise, a nested raise sees the list as it is then, and an entry removed inside a
// nested raise is never called by the outer one.
TEST(Event, ChangesDuringNestedRaisesFollowTheListAsItWasWhenEachRaiseBegan) {
    QVTPC::Event<int> e;
    std::vector<int> seen;
    QVTPC::Event<int>::Token third = 0;
    e.Subscribe([&](int depth) {
        seen.push_back(depth * 10 + 1);
        if (depth == 0) {
            e.Subscribe([&](int d) { seen.push_back(d * 10 + 4); });
            e(1);
        }
    });
    e.Subscribe([&](int depth) {
        seen.push_back(depth * 10 + 2);
        if (depth == 1) e.Unsubscribe(third);
    });
    third = e.Subscribe([&](int depth) { seen.push_back(depth * 10 + 3); });
    e(0);
    EXPECT_EQ(seen, (std::vector<int>{1, 11, 12, 14, 2}));
    EXPECT_EQ(e.count(), 3u);
    seen.clear();
    e(5);
    EXPECT_EQ(seen, (std::vector<int>{51, 52, 54}));
}

// A handler may destroy the owner of the event it is raised from; the raise goes on with
// the handlers that are still subscribed.
TEST(Event, AHandlerMayDestroyTheEventsOwner) {
    struct Owner {
        QVTPC::Event<> changed;
    };
    auto owner = std::make_unique<Owner>();
    int after = 0;
    owner->changed.Subscribe([&] { owner.reset(); });
    owner->changed.Subscribe([&] { ++after; });
    owner->changed();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(after, 1);
}

TEST(Event, ClearWhileRaisedStopsTheRestAndLeavesItEmpty) {
    QVTPC::Event<> e;
    int calls = 0;
    e.Subscribe([&] {
        ++calls;
        e.Clear();
    });
    e.Subscribe([&] { ++calls; });
    e();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(e.empty());
    e();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(e.Subscribe([&] { calls += 10; }), 0u);
    e();
    EXPECT_EQ(calls, 11);
}
