/*
 * Describes one point of the land as JSON by asking the height fields, two downward ray queries,
 * the navigation mesh and the grass rule in turn. The order matters: the terrain pass supplies the
 * start and length of the rays, and the surface the first ray finds is the reference height for
 * the water, navigation and grass answers. A missing world, a world without terrain and a point
 * off the land each end the command with a CommandError before a ray is cast.
 */
#include "environment/GroundCommands.hpp"

#include <cmath>
#include <limits>
#include <sstream>

#include "engine/navigation/NavMesh.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/scene/Node.hpp"
#include "environment/WaterSurfaceEffects.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {
namespace {

using json = nlohmann::json;

// Ground and walls are on layer 0, water surfaces are triggers on layer 4.
constexpr int kGroundLayers = 1 << 0;
constexpr int kWaterLayers = 1 << 4;
// The ray starts this far above the highest sample of the land, so tall buildings count.
constexpr float kRayHeadroom = 200.0f;
// A navigation polygon covers a point when the nearest mesh point lies straight under or
// over it (Detour answers the point itself inside a polygon), near the top surface.
constexpr float kCoverHorizontal = 0.05f;
constexpr float kCoverVertical = 1.0f;

// For error text only: default stream formatting keeps six significant digits, so 1234.5678 prints
// as 1234.57.
std::string Number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

json Ground(CommandContext& ctx, const std::vector<std::string>& a) {
    const float x = ParseFloat(a[1], "x");
    const float z = ParseFloat(a[2], "z");
    engine::Scene* scene = ctx.scene();
    if (!scene) throw CommandError("no world: start one with new-game or load");
    const engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(*scene);

    // The terrain under the point, and the land's extent for the error.
    bool onLand = false;
    float terrain = -std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    // The extent starts inside out (minima at +infinity, maxima at -infinity), so the first height
    // field replaces all four values. A minX that is still infinite afterwards means no terrain
    // was found.
    float minX = std::numeric_limits<float>::infinity(), maxX = -minX, minZ = minX, maxZ = -minX;
    physics.ForEachStaticCollider([&](engine::Collider& c) {
        const auto* field = dynamic_cast<const engine::HeightFieldCollider*>(&c);
        if (!field || c.isTrigger()) return;
        // Highest sample relative to the field itself; the field's world y is added below before
        // it is compared with other fields.
        float h = 0, local = -std::numeric_limits<float>::infinity();
        for (float v : field->heights()) local = std::max(local, v);
        if (const engine::Node* n = c.node()) {
            const engine::Vector3 p = n->position() + c.center();
            minX = std::min(minX, p.x);
            minZ = std::min(minZ, p.z);
            // N samples span N - 1 gaps: 5 columns spaced 2 apart reach 8 from the field's origin
            // corner.
            maxX = std::max(maxX, p.x + field->spacingX() * (field->columns() - 1));
            maxZ = std::max(maxZ, p.z + field->spacingZ() * (field->rows() - 1));
            highest = std::max(highest, p.y + local);
        }
        // Where height fields overlap, the highest surface at the point wins.
        if (field->SampleHeight(x, z, h) && (!onLand || h > terrain)) {
            terrain = h;
            onLand = true;
        }
    });
    // Must come before the off-land error, which would otherwise print infinite bounds.
    if (!std::isfinite(minX)) throw CommandError("this world has no terrain");
    if (!onLand)
        throw CommandError("(" + Number(x) + ", " + Number(z) + ") is outside the land (x " + Number(minX) + " to " +
                           Number(maxX) + ", z " + Number(minZ) + " to " + Number(maxZ) + ")");

    const engine::Vector3 from(x, highest + kRayHeadroom, z);
    const engine::Vector3 down(0, -1, 0);
    // The extra metre carries the ray through the terrain instead of ending on it. With the
    // highest sample at 30 and terrain at 10 here, it starts at 230, is 221 long and ends at 9.
    const float reach = from.y - terrain + 1.0f;
    // These defaults stand when the ray hits nothing: top is the sampled terrain and topNode stays
    // empty.
    float top = terrain;
    std::string topNode;
    bool onTerrain = true;
    engine::RaycastHit hit;
    if (physics.Raycast(from, down, hit, reach, kGroundLayers, engine::QueryTriggerInteraction::Ignore)) {
        top = hit.point.y;
        topNode = hit.node ? hit.node->path() : "";
        onTerrain = dynamic_cast<const engine::HeightFieldCollider*>(hit.collider) != nullptr;
    }
    json water = nullptr;
    // Stops at the first trigger level with or above the top, so reporting the highest surface
    // relies on hits being ordered nearest first. Water below the top, such as under a bridge, is
    // passed over.
    for (const engine::RaycastHit& w :
         physics.RaycastAll(from, down, reach, kWaterLayers, engine::QueryTriggerInteraction::Collide)) {
        if (w.collider && w.collider->isTrigger() && w.point.y >= top) {
            water = w.point.y;
            break;
        }
    }

    json nav{{"covered", false}, {"nearest", nullptr}, {"distance", nullptr}};
    const engine::NavMesh& mesh = engine::NavMesh::Of(*scene);
    engine::NavMeshHit near;
    // Searches up to 4 from the top surface; when nothing is found, nearest and distance stay null
    // and covered stays false.
    if (mesh.SamplePosition(engine::Vector3(x, top, z), near, 4.0f, engine::NavMesh::kAllAreas)) {
        const float flat = std::hypot(near.position.x - x, near.position.z - z);
        nav["nearest"] = json::array({near.position.x, near.position.y, near.position.z});
        nav["distance"] = flat;
        // Both limits must hold. With a roof at 5 and mesh on the floor at 2, the distance is 0
        // but the height differs by 3, so the roof is not covered.
        nav["covered"] = flat <= kCoverHorizontal && std::fabs(near.position.y - top) <= kCoverVertical;
    }
    // Whether the grass generator would put a blade on the top surface here.
    const float slope = GrassGenerator::inst ? GrassGenerator::inst->maxSlope : GrassGenerator::kDefaultMaxSlope;
    // Tests the top surface, not the terrain, starting half a metre above it. Only the presence of
    // a result is used.
    const bool grass = GrassGenerator::GrassAt(engine::Vector3(x, top + 0.5f, z), 1.0f, slope).has_value();
    return {{"x", x},           {"z", z},         {"terrain", terrain}, {"top", top},
            {"topNode", topNode}, {"onTerrain", onTerrain}, {"water", water}, {"navMesh", nav},
            {"grass", grass}};
}

}  // namespace

void RegisterGroundCommands(CommandTable& table) { table.Add({"ground", "ground X Z", 2, 2, true, Ground}); }

}  // namespace QVTPC
