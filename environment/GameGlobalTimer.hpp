// The world's calendar clock: one date and time in 100 ns ticks from the start of year 1.
// The tick store itself lives beside the world records (QVTPC::WorldClockLink) so that the
// weather record can set, advance and save it; this class is the calendar face of it that
// beds, the clock display and the command channel read. The weather record advances it by
// 50 world seconds per elapsed second of its handler's time (which is 100x while the
// player sleeps).
#pragma once

#include <cstdint>
#include <string>

namespace QVTPC {

// A calendar date-time as a tick count (100 ns since 0001-01-01 00:00:00).
class WorldDateTime {
  public:
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;

    WorldDateTime() = default;
    explicit WorldDateTime(std::int64_t ticks) : _ticks(ticks) {}
    // Fields out of range throw std::invalid_argument.
    WorldDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    std::int64_t Ticks() const { return _ticks; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    WorldDateTime AddSeconds(double seconds) const;
    // "0856-05-02 08:00:00"
    std::string ToString() const;

    auto operator<=>(const WorldDateTime&) const = default;

  private:
    std::int64_t _ticks = 0;
};

class GameGlobalTimer {
  public:
    // World seconds per second of simulated time.
    static constexpr double kWorldSecondsPerSecond = 50.0;

    static WorldDateTime CurrentData();
    static void SetCurrentData(const WorldDateTime& value);
    // Back to 856-05-02 08:00:00 (tests, a new world).
    static void Reset();
    static WorldDateTime InitialData() { return WorldDateTime(856, 5, 2, 8, 0, 0); }
};

}  // namespace QVTPC
