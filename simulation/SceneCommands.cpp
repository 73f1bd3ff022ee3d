// Answers about the level's named places.
#include "simulation/SceneCommands.hpp"

#include <cmath>

#include "simulation/CommandTable.hpp"
#include "simulation/SceneMarker.hpp"

namespace QVTPC {
namespace {

using json = nlohmann::json;

// Millimetres are plenty for a place and keep the answer free of float noise.
double Round(float v, double unit) {
    // The float is widened before the division so the result keeps double precision: 1.23456 at
    // unit 0.001 becomes 1234.56, rounds to 1235 and returns as 1.235.
    return std::round(static_cast<double>(v) / unit) * unit;
}

json Where(CommandContext& ctx, const std::vector<std::string>& a) {
    const engine::Scene* scene = ctx.scene();
    if (!scene) throw CommandError("no world: start one with new-game or load");
    // The lookup compares whole names exactly, so a different case or a stray space ends in the
    // refusal below.
    auto place = FindSceneMarker(*scene, a[1]);
    if (!place) {
        std::string known;
        // The separator goes in only once something is in the list, so two markers read "a, b". An
        // empty string afterwards means the scene has no markers, which picks the other message.
        for (const std::string& n : SceneMarkerNames(*scene)) known += (known.empty() ? "" : ", ") + n;
        throw CommandError("no marker \"" + a[1] + "\"" +
                           (known.empty() ? " (this scene has none)" : " (markers: " + known + ")"));
    }
    const engine::Vector3& p = place->position;
    return {{"name", place->name},
            {"pos", {Round(p.x, 1e-3), Round(p.y, 1e-3), Round(p.z, 1e-3)}},
            {"yaw", Round(place->yaw, 1e-2)}};
}

}  // namespace

void RegisterSceneCommands(CommandTable& table) {
    table.Add({"where", "where NAME", 1, 1, true, Where});
}

}  // namespace QVTPC
