// Multicast events: order, unsubscribe by token, changes while raising.
#include <gtest/gtest.h>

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
