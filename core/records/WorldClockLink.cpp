// World date and time link: built-in tick store, installed clock hooks, calendar maths.
#include "core/records/WorldClockLink.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QVTPC {

namespace {

constexpr std::int64_t kTicksPerDay = 86400LL * WorldClockLink::kTicksPerSecond;

// Days from 0001-01-01 to the given proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Days before each month in a common year. The leap day is added only from March on, so 1
    // March of a leap year gives 59 + 1 + 0 = 60. The month indexes the table unchecked;
    // TicksFromDate validates it first.
    static constexpr int cumulative[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    std::int64_t py = y - 1;
    // Counts the leap days of completed years only: for year 5, py is 4 and the sum is 1460 + 1 =
    // 1461.
    std::int64_t days = py * 365 + py / 4 - py / 100 + py / 400;
    days += cumulative[m - 1] + (leap && m > 2 ? 1 : 0) + (d - 1);
    return days;
}

int DaysInMonth(int y, int m) {
    static constexpr int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : dim[m - 1];
}

std::int64_t DefaultTicks() {
    return WorldClockLink::TicksFromDate(856, 5, 2, 8, 0, 0);
}

struct ClockState {
    std::int64_t ticks = DefaultTicks();
    std::function<std::int64_t()> getter;
    std::function<void(std::int64_t)> setter;
};

ClockState& State() {
    // Built on first use, so callers running during static initialization still find the default
    // ticks in place.
    static ClockState s;
    return s;
}

}  // namespace

std::int64_t WorldClockLink::CurrentTicks() {
    auto& s = State();
    return s.getter ? s.getter() : s.ticks;
}

void WorldClockLink::SetCurrentTicks(std::int64_t ticks) {
    auto& s = State();
    // With a setter installed the kept ticks stay untouched, so removing the hooks later brings
    // back the older kept value.
    if (s.setter)
        s.setter(ticks);
    else
        s.ticks = ticks;
}

void WorldClockLink::Advance(double seconds) {
    // Kept inside the calendar (year 1 to the end of year 9999): a huge or undefined
    // step must neither overflow the tick count nor leave the dates a save can hold.
    const double now = static_cast<double>(CurrentTicks());
    const double target = now + seconds * static_cast<double>(kTicksPerSecond);
    // NaN fails both range tests below and would reach llround, whose result is then unspecified.
    if (std::isnan(target)) return;
    if (target >= static_cast<double>(kMaxTicks)) {
        SetCurrentTicks(kMaxTicks);
        return;
    }
    if (target <= 0.0) {
        SetCurrentTicks(0);
        return;
    }
    // Only the step is rounded from floating point and then added to the integer count. Near year
    // 856 neighbouring doubles lie 32 ticks apart, so storing target itself would lose ticks.
    auto delta = static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
    SetCurrentTicks(std::clamp<std::int64_t>(CurrentTicks() + delta, 0, kMaxTicks));
}

void WorldClockLink::Install(std::function<std::int64_t()> getter, std::function<void(std::int64_t)> setter) {
    auto& s = State();
    s.getter = std::move(getter);
    s.setter = std::move(setter);
}

void WorldClockLink::Reset() {
    auto& s = State();
    s.getter = nullptr;
    s.setter = nullptr;
    s.ticks = DefaultTicks();
}

std::int64_t WorldClockLink::TicksFromDate(int year, int month, int day, int hour, int minute, int second) {
    // The month is tested before DaysInMonth uses it as an index; short-circuiting makes this
    // order matter.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw std::invalid_argument("WorldClockLink: date or time out of range");
    std::int64_t secs = static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second;
    return DaysFromCivil(year, month, day) * kTicksPerDay + secs * kTicksPerSecond;
}

WorldClockLink::Date WorldClockLink::DateFromTicks(std::int64_t ticks) {
    // Negative counts become 0001-01-01 00:00, which keeps the divisions below from giving
    // negative fields.
    if (ticks < 0) ticks = 0;
    std::int64_t days = ticks / kTicksPerDay;
    std::int64_t rest = (ticks % kTicksPerDay) / kTicksPerSecond;
    // Walk years in 400-year cycles, then years, then months.
    int year = 1 + static_cast<int>(days / 146097) * 400;
    days %= 146097;
    // Fewer than 146097 days remain, so this ends within 400 steps.
    while (true) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        int len = leap ? 366 : 365;
        if (days < len) break;
        days -= len;
        ++year;
    }
    int month = 1;
    // Ends by December, since days is below the year's length. In a leap year, day 60 leaves 29,
    // then 0: 1 March.
    while (days >= DaysInMonth(year, month)) {
        days -= DaysInMonth(year, month);
        ++month;
    }
    Date d{year,
           month,
           static_cast<int>(days) + 1,
           static_cast<int>(rest / 3600),
           static_cast<int>(rest / 60 % 60),
           static_cast<int>(rest % 60)};
    return d;
}

int WorldClockLink::HourOf(std::int64_t ticks) {
    return DateFromTicks(ticks).hour;
}

}  // namespace QVTPC
