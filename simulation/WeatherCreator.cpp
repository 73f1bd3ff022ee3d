// Creates the weather record of a new world.
#include "simulation/WeatherCreator.hpp"

#include "core/records/WorldClockLink.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "simulation/ContentFields.hpp"

namespace QVTPC {

void WeatherCreator::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "WeatherCreator", {"year", "month", "day", "hour"});
    year = IntField(config, "year", year);
    month = IntField(config, "month", month);
    day = IntField(config, "day", day);
    hour = IntField(config, "hour", hour);
    WorldClockLink::TicksFromDate(year, month, day, hour);  // throws for a date that does not exist
}

void WeatherCreator::Init() {
    TPCObjectsManager::CreateWeather(WorldClockLink::TicksFromDate(year, month, day, hour));
}

}  // namespace QVTPC
