// Calendar face of the world's tick store.
#include "environment/GameGlobalTimer.hpp"

#include <cmath>
#include <cstdio>

#include "core/records/WorldClockLink.hpp"

namespace QVTPC {

WorldDateTime::WorldDateTime(int year, int month, int day, int hour, int minute, int second)
    : _ticks(WorldClockLink::TicksFromDate(year, month, day, hour, minute, second)) {}

int WorldDateTime::Year() const {
    // Each getter decodes the whole date again from the stored ticks, so no field can go stale or
    // disagree with the others.
    return WorldClockLink::DateFromTicks(_ticks).year;
}
int WorldDateTime::Month() const {
    return WorldClockLink::DateFromTicks(_ticks).month;
}
int WorldDateTime::Day() const {
    return WorldClockLink::DateFromTicks(_ticks).day;
}
int WorldDateTime::Hour() const {
    return WorldClockLink::DateFromTicks(_ticks).hour;
}
int WorldDateTime::Minute() const {
    return WorldClockLink::DateFromTicks(_ticks).minute;
}
int WorldDateTime::Second() const {
    return WorldClockLink::DateFromTicks(_ticks).second;
}

WorldDateTime WorldDateTime::AddSeconds(double seconds) const {
    // Rounds to the nearest tick instead of cutting off: 0.5 s adds 5,000,000 ticks, and a
    // negative amount moves the date back. The sum's range is not checked here.
    return WorldDateTime(_ticks + static_cast<std::int64_t>(std::llround(seconds * kTicksPerSecond)));
}

std::string WorldDateTime::ToString() const {
    auto d = WorldClockLink::DateFromTicks(_ticks);
    // A four-digit year gives 19 characters and the terminator. The rest is slack, and snprintf
    // cuts the text rather than overrunning the buffer.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return buf;
}

WorldDateTime GameGlobalTimer::CurrentData() {
    // Returns a snapshot: the value does not move on with the clock, so fields read from it belong
    // to one moment.
    return WorldDateTime(WorldClockLink::CurrentTicks());
}

void GameGlobalTimer::SetCurrentData(const WorldDateTime& value) {
    WorldClockLink::SetCurrentTicks(value.Ticks());
}

void GameGlobalTimer::Reset() {
    WorldClockLink::Reset();
}

}  // namespace QVTPC
