// A date and time of the device's local clock in whole seconds from 0001-01-01 00:00:00,
// as the pacing of rewarded videos stores it: the text "MM/dd/yyyy HH:mm:ss" (two-digit
// fields, a four-digit year, 24-hour time). The date alone ("01/01/0001", the default of
// a stored key that was never written) reads as its midnight. Civil arithmetic only: the
// difference of two local times is what the wall clocks show, like the device's own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace baseLogic {

struct LocalDateTime {
    std::int64_t seconds = 0;  // from 0001-01-01 00:00:00

    static constexpr std::int64_t kMinute = 60, kHour = 3600, kDay = 86400;

    static LocalDateTime MinValue() { return {}; }
    // Nothing for a field out of range (month 13, 31 April, hour 24, year 0 or above 9999).
    static std::optional<LocalDateTime> FromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                                                  int second = 0);
    // Only the pattern above (or its date alone); anything else is nothing.
    static std::optional<LocalDateTime> Parse(std::string_view text);
    std::string ToString() const;

    // The local clock now: the installed clock, else the system's local time.
    static LocalDateTime Now();
    static LocalDateTime SystemNow();
    // Tests and the interface set their own clock; empty goes back to the system's.
    static inline std::function<LocalDateTime()> Clock;

    LocalDateTime operator+(std::int64_t s) const { return {seconds + s}; }
    std::int64_t operator-(const LocalDateTime& o) const { return seconds - o.seconds; }
    auto operator<=>(const LocalDateTime&) const = default;
};

}  // namespace baseLogic
