// The calendar face of the world clock and its rate through the weather record.
#include <gtest/gtest.h>

#include "core/records/WeatherObject.hpp"
#include "environment/GameGlobalTimer.hpp"

using QVTPC::GameGlobalTimer;
using QVTPC::WorldDateTime;

// Checks calendar arithmetic on WorldDateTime and the way a WeatherObject drives the world clock.
// The clock is static, so it is reset before and after each test. The record sets it when
// constructed, moves it in Update, takes its ticks before saving and puts them back after loading.
class GameGlobalTimerTest : public ::testing::Test {
  protected:
    void SetUp() override { GameGlobalTimer::Reset(); }
    void TearDown() override { GameGlobalTimer::Reset(); }
};

TEST_F(GameGlobalTimerTest, StartsAtTheFirstMorningAndFormatsAsACalendarDate) {
    EXPECT_EQ(GameGlobalTimer::CurrentData(), GameGlobalTimer::InitialData());
    EXPECT_EQ(GameGlobalTimer::CurrentData().ToString(), "0856-05-02 08:00:00");
    struct Case {
        WorldDateTime start;
        double seconds;
        const char* expected;
    };
    for (auto c :
         {Case{WorldDateTime(856, 5, 2, 8), 3600, "0856-05-02 09:00:00"},
          Case{WorldDateTime(856, 5, 31, 23, 59, 59), 1, "0856-06-01 00:00:00"},
          Case{WorldDateTime(856, 12, 31, 18), 12 * 3600, "0857-01-01 06:00:00"},
          Case{WorldDateTime(856, 2, 28, 12), 86400, "0856-02-29 12:00:00"}}) {  // 856 is a leap year
        EXPECT_EQ(c.start.AddSeconds(c.seconds).ToString(), c.expected);
    }
    // 857 is not a leap year, and a day that does not exist is refused instead of rolling over
    // into March.
    EXPECT_THROW(WorldDateTime(857, 2, 29), std::invalid_argument);
}

TEST_F(GameGlobalTimerTest, WeatherRecordSetsAdvancesAndSavesTheClock) {
    QVTPC::WeatherObject weather(5, WorldDateTime(856, 5, 2, 18).Ticks());
    EXPECT_EQ(GameGlobalTimer::CurrentData().Hour(), 18);
    // The 864 s passed in move the clock by 12 hours, or 43200 s, which is 50 clock seconds for
    // each one.
    weather.Update(8.64f * 100.0f);  // a night's sleep: 8.64 s at the sleeping multiplier
    EXPECT_EQ(GameGlobalTimer::CurrentData().ToString(), "0856-05-03 06:00:00");
    weather.InitBeforeSerialize();
    EXPECT_EQ(weather.CurrentTime(), GameGlobalTimer::CurrentData().Ticks());
    // The clock is moved far away first, so the check below passes only if loading really restores
    // it.
    GameGlobalTimer::SetCurrentData(WorldDateTime(900, 1, 1));
    weather.InitAfterDeserialize();
    EXPECT_EQ(GameGlobalTimer::CurrentData().ToString(), "0856-05-03 06:00:00");
}
