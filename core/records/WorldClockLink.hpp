// The world's date and time as seen by the world records: a tick count of 100 ns since
// 0001-01-01 00:00. The world clock of the environment layer installs itself here
// (getter and setter); until it does, the ticks are kept in this link so that the
// weather record can still restore and save the date.
#pragma once

#include <cstdint>
#include <functional>

namespace QVTPC {

class WorldClockLink {
  public:
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
    // The last tick of 9999-12-31.
    static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999LL;

    static std::int64_t CurrentTicks();
    static void SetCurrentTicks(std::int64_t ticks);
    static void Advance(double seconds);

    // Installs the world clock; pass empty functions to fall back to the kept value.
    static void Install(std::function<std::int64_t()> getter, std::function<void(std::int64_t)> setter);
    // Back to the built-in value of 856-05-02 08:00 with nothing installed.
    static void Reset();

    // Ticks of a proleptic Gregorian date and time; fields out of range throw.
    static std::int64_t TicksFromDate(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0);
    struct Date {
        int year, month, day, hour, minute, second;
        bool operator==(const Date&) const = default;
    };
    static Date DateFromTicks(std::int64_t ticks);
    static int HourOf(std::int64_t ticks);
};

}  // namespace QVTPC
