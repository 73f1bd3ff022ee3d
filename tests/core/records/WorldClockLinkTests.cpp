// The world date as the records see it: calendar conversion both ways and advancing
// the clock, which never leaves the dates a save can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/records/WorldClockLink.hpp"

using QVTPC::WorldClockLink;

namespace {

class WorldClockLinkTest : public ::testing::Test {
  protected:
    // The clock is static state shared by the whole test program, so it is reset on both sides: a
    // test neither inherits a moved date nor leaves one behind.
    void SetUp() override { WorldClockLink::Reset(); }
    void TearDown() override { WorldClockLink::Reset(); }
};

TEST_F(WorldClockLinkTest, DatesAndTicksAgreeBothWays) {
    // The first and last seconds of the calendar, the date a reset clock shows, and a leap day in
    // a century year divisible by 400.
    const WorldClockLink::Date dates[] = {
        {1, 1, 1, 0, 0, 0}, {856, 5, 2, 8, 0, 0}, {2000, 2, 29, 23, 59, 59}, {9999, 12, 31, 23, 59, 59}};
    for (const auto& d : dates) {
        const auto ticks = WorldClockLink::TicksFromDate(d.year, d.month, d.day, d.hour, d.minute, d.second);
        EXPECT_EQ(WorldClockLink::DateFromTicks(ticks), d) << d.year << "-" << d.month << "-" << d.day;
    }
    // Tick zero is midnight on 1 January of year 1, so one day later is 86,400 s times 10,000,000
    // ticks.
    EXPECT_EQ(WorldClockLink::TicksFromDate(1, 1, 2), 864'000'000'000LL);
    // 1900 divides by 100 but not by 400, so the day does not exist and must throw, not roll into
    // March.
    EXPECT_THROW(WorldClockLink::TicksFromDate(1900, 2, 29), std::invalid_argument);
    EXPECT_EQ(WorldClockLink::CurrentTicks(), WorldClockLink::TicksFromDate(856, 5, 2, 8));
}

TEST_F(WorldClockLinkTest, AdvanceStaysInsideTheCalendar) {
    const auto start = WorldClockLink::CurrentTicks();
    struct Case {
        const char* what;
        double seconds;
        std::int64_t expected;
    };
    // At 10,000,000 ticks a second, 0.00000004 s is 0.4 of a tick and is dropped. 1e300 and -1e15
    // seconds both exceed 64-bit ticks, so they must be clamped, not wrapped.
    const Case table[] = {
        {"50 world seconds", 50.0, start + 50 * WorldClockLink::kTicksPerSecond},
        {"a fraction", 0.00000004, start},  // below one tick
        {"far past the last year", 1e300, WorldClockLink::kMaxTicks},
        {"infinitely far", std::numeric_limits<double>::infinity(), WorldClockLink::kMaxTicks},
        {"before year one", -1e15, 0},
        {"undefined", std::nan(""), start},
    };
    for (const auto& c : table) {
        // Without this, a clamped result would become the next case's starting point.
        WorldClockLink::SetCurrentTicks(start);
        WorldClockLink::Advance(c.seconds);
        EXPECT_EQ(WorldClockLink::CurrentTicks(), c.expected) << c.what;
    }
    WorldClockLink::SetCurrentTicks(WorldClockLink::kMaxTicks);
    EXPECT_EQ(WorldClockLink::DateFromTicks(WorldClockLink::CurrentTicks()),
              (WorldClockLink::Date{9999, 12, 31, 23, 59, 59}));
}

}  // namespace
