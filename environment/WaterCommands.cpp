/*
 * Answers the `water` command with a JSON snapshot of the water and grass effects, read from the
 * live components' static list and instance pointers without changing them.
 */
#include "environment/WaterCommands.hpp"

#include "environment/WaterSurfaceEffects.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {
namespace {

nlohmann::json Water(CommandContext&, const std::vector<std::string>&) {
    size_t shore = 0, foam = 0, particles = 0;
    for (const WaterSurfaceEffectsController* w : WaterSurfaceEffectsController::all) {
        // Both kinds of surface share one list, so the cast sorts their baked points into foam or
        // shore, while particles are added up together.
        const bool stream = dynamic_cast<const StreamRiverEffectController*>(w) != nullptr;
        (stream ? foam : shore) += w->Emitter().bakedPoints.size();
        particles += w->Emitter().Particles().size();
    }
    const auto* ripples = WaterCirclesEffectController::inst;
    const auto* grass = GrassGenerator::inst;
    // A scene without this controller reports 0.
    return {{"ripples", ripples ? ripples->Pool().Active().size() : 0},
            {"grass", grass ? grass->Field().SpawnedCount() : 0},
            {"shorePoints", shore},
            {"foamPoints", foam},
            {"particles", particles},
            {"underWater", CameraWaterPostProcess::enabled}};
}

}  // namespace

void RegisterWaterCommands(CommandTable& table) { table.Add({"water", "water", 0, 0, false, Water}); }

}  // namespace QVTPC
