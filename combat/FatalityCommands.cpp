// `timescale`: how fast the world runs (the smallest registered limit) and the physics
// step that follows it.
#include "combat/FatalityCommands.hpp"

#include <nlohmann/json.hpp>

#include "combat/FatalityDetector.hpp"
#include "engine/time/Time.hpp"
#include "environment/TimeScaleManager.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

nlohmann::json TimeScale(CommandContext&, const std::vector<std::string>&) {
    return {{"timeScale", engine::Time::timeScale()}, {"fixedDeltaTime", engine::Time::fixedDeltaTime()}};
}

}  // namespace

void RegisterFatalityCommands(CommandTable& t) {
    RegisterFatalityComponents();
    t.Add({"timescale", "timescale", 0, 0, false, TimeScale});
}

}  // namespace QVTPC
