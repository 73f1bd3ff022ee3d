// path X1 Y1 Z1 X2 Y2 Z2: the route a walker at the first point would follow to the second,
// over the world scene's navigation mesh.
#include "ai/AICommands.hpp"

#include "ai/PathFinder.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// The path finder's queries answered from one scene's mesh for the length of a command.
class SceneMeshService final : public PathFinder::IMeshService {
  public:
    explicit SceneMeshService(const engine::NavMesh& mesh) : mesh_(mesh), previous_(&PathFinder::MeshService()) {
        PathFinder::SetMeshService(this);
    }
    ~SceneMeshService() override { PathFinder::SetMeshService(previous_); }
    SceneMeshService(const SceneMeshService&) = delete;
    SceneMeshService& operator=(const SceneMeshService&) = delete;

  protected:
    const engine::NavMesh* Mesh() override { return &mesh_; }

  private:
    const engine::NavMesh& mesh_;
    PathFinder::IMeshService* previous_;
};

json Point(const engine::Vector3& p) {
    return json::array({p.x, p.y, p.z});
}

json Path(CommandContext& ctx, const Args& a) {
    const engine::Vector3 from(ParseFloat(a[1], "x1"), ParseFloat(a[2], "y1"), ParseFloat(a[3], "z1"));
    const engine::Vector3 to(ParseFloat(a[4], "x2"), ParseFloat(a[5], "y2"), ParseFloat(a[6], "z2"));
    engine::Scene* scene = ctx.scene();
    if (!scene) throw CommandError("no world: start one with new-game or load");
    SceneMeshService service(engine::NavMesh::Of(*scene));

    auto invalid = [](const char* reason) {
        return json{{"status", "invalid"}, {"length", 0}, {"points", json::array()}, {"reason", reason}};
    };
    engine::Vector3 snapped;
    if (!PathFinder::TryGetClosestNavPoint(from, 2, snapped)) return invalid("the start is off the navigation mesh");
    if (!PathFinder::TryGetClosestNavPoint(to, 2, snapped)) return invalid("the end is off the navigation mesh");

    std::vector<engine::Vector3> route;
    const auto status = PathFinder::PlanRoute(from, to, route);
    if (status == engine::NavMeshPathStatus::PathInvalid) return invalid("no route between the two points");
    json points = json::array();
    float length = 0;
    for (std::size_t i = 0; i < route.size(); ++i) {
        if (i > 0 && route[i] == route[i - 1]) continue;
        if (i > 0) length += engine::Vector3::Distance(route[i - 1], route[i]);
        points.push_back(Point(route[i]));
    }
    return {{"status", status == engine::NavMeshPathStatus::PathComplete ? "complete" : "partial"},
            {"length", length},
            {"points", points}};
}

}  // namespace

void RegisterAICommands(CommandTable& t) {
    t.Add({"path", "path X1 Y1 Z1 X2 Y2 Z2", 6, 6, true, Path});
}

}  // namespace QVTPC
