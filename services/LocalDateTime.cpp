// Civil dates on a proleptic Gregorian calendar (days from civil, H. Hinnant's algorithm).
#include "services/LocalDateTime.hpp"

#include <cstdio>
#include <ctime>

namespace baseLogic {

namespace {

// Days from 1970-01-01 of a civil date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day comes last: January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down; this
    // keeps yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year from 0: 1 March gives 2 / 5 = 0, 1 April gives 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and
    // 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};
// The inverse of DaysFromCivil, through the same March-based years and 400-year eras.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999 and so year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so their civil year is one higher.
    return {y + (m <= 2), m, d};
}

// This is -719162; subtracting it moves the zero day from 1970 to 0001-01-01.
const std::int64_t kDayOne = DaysFromCivil(1, 1, 1);

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so it must already be within 1..12.
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Exactly `width` decimal digits at `pos`.
std::optional<int> Digits(std::string_view t, std::size_t pos, std::size_t width) {
    if (pos + width > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

}  // namespace

std::optional<LocalDateTime> LocalDateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    // The month is checked before this line because DaysIn relies on it.
    if (day < 1 || day > DaysIn(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDayOne;
    // 01/02/0001 01:00:00 is one day and one hour, 86400 + 3600 = 90000.
    return LocalDateTime{days * kDay + hour * kHour + minute * kMinute + second};
}

std::optional<LocalDateTime> LocalDateTime::Parse(std::string_view t) {
    // MM/dd/yyyy[ HH:mm:ss]
    if (t.size() != 10 && t.size() != 19) return std::nullopt;
    // The length check above makes these fixed positions valid.
    if (t[2] != '/' || t[5] != '/') return std::nullopt;
    const auto mo = Digits(t, 0, 2), d = Digits(t, 3, 2), y = Digits(t, 6, 4);
    if (!mo || !d || !y) return std::nullopt;
    int h = 0, mi = 0, s = 0;
    if (t.size() == 19) {
        if (t[10] != ' ' || t[13] != ':' || t[16] != ':') return std::nullopt;
        const auto hh = Digits(t, 11, 2), mm = Digits(t, 14, 2), ss = Digits(t, 17, 2);
        if (!hh || !mm || !ss) return std::nullopt;
        h = *hh, mi = *mm, s = *ss;
    }
    // Only the shape was checked so far; FromCivil refuses a month 13 or an hour 24.
    return FromCivil(*y, *mo, *d, h, mi, s);
}

std::string LocalDateTime::ToString() const {
    std::int64_t days = seconds / kDay, rest = seconds % kDay;
    // Borrows a day for times before year 1: -1 second becomes day -1 with 86399 left, 23:59:59.
    if (rest < 0) rest += kDay, --days;
    const Civil c = CivilFromDays(days + kDayOne);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04lld %02d:%02d:%02d", c.m, c.d, static_cast<long long>(c.y),
                  static_cast<int>(rest / kHour), static_cast<int>(rest % kHour / kMinute),
                  static_cast<int>(rest % kMinute));
    return buf;
}

LocalDateTime LocalDateTime::SystemNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // A leap second can read as 60, which FromCivil refuses; without the clamp the result would
    // fall back to the start of year 1.
    return FromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec > 59 ? 59 : tm.tm_sec)
        .value_or(LocalDateTime{});
}

LocalDateTime LocalDateTime::Now() {
    return Clock ? Clock() : SystemNow();
}

}  // namespace baseLogic
