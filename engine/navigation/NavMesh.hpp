// Navigation mesh on Recast/Detour: built in tiles from a triangle soup of the
// scene's static walkable geometry, answering the two questions the AI asks:
// the nearest walkable point within a radius and the corners of a route.
// Area index i of the geometry becomes polygon flag (1 << i), so an area mask of 1
// means "walkable ground". Queries are not thread-safe (one shared query object).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/navigation/NavMeshGeometry.hpp"
#include "engine/scene/Scene.hpp"

class dtNavMesh;
class dtNavMeshQuery;

namespace engine {

// Recast's build parameters in world units, with the limits Recast documents.
struct NavMeshBuildSettings {
    float agentRadius = 0.4f;             // metres, >= 0: walkable area is eroded by this much
    float agentHeight = 1.8f;             // metres, >= 3 cell heights: minimum ceiling clearance
    float agentClimb = 0.45f;             // metres, >= 0: highest step walked up
    float agentMaxSlope = 45.0f;          // degrees, 0 <= slope < 90
    float cellSize = 0.25f;               // metres, > 0: horizontal voxel size
    float cellHeight = 0.2f;              // metres, > 0: vertical voxel size
    int tileSize = 64;                    // cells per tile side, 16..1024
    float minRegionArea = 8.0f;           // cells (side length), >= 0: smaller isolated regions are dropped
    float mergeRegionArea = 20.0f;        // cells (side length), >= 0
    float maxEdgeLength = 12.0f;          // metres, >= 0 (0 = unlimited)
    float maxSimplificationError = 1.3f;  // cells, >= 0
    int maxVertsPerPoly = 6;              // 3..6
    float detailSampleDistance = 6.0f;    // cells, 0 or >= 0.9
    float detailSampleMaxError = 1.0f;    // cell heights, >= 0
    int maxThreads = 0;                   // tile build workers; 0 = hardware concurrency (at most 8)
    float maxWaterDepth = 0.35f;          // metres, >= 0: deepest water walked through (scene builds)

    // Throws std::invalid_argument naming the first field outside its limits.
    void Validate() const;
};

struct NavMeshHit {
    Vector3 position;
    float distance = 0.0f;
    int mask = 0;  // flag bit of the polygon found
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

// Route result: corners from start to end in walking order.
class NavMeshPath {
  public:
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    float length() const;
};

class NavMesh : public ISceneSystem {
  public:
    static constexpr int kAllAreas = -1;

    // The scene's navigation mesh, created empty on first use.
    static NavMesh& Of(Scene& scene);
    // The active scene's mesh (SceneManager::GetActiveScene), or nullptr.
    static NavMesh* active();

    NavMesh();
    ~NavMesh() override;
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Replaces the mesh with one built from `geometry`. Throws std::invalid_argument for bad
    // settings and std::runtime_error when Recast or Detour fail. An input without any walkable
    // triangle gives an empty mesh on which every query fails.
    void Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings = {});
    void Clear();
    // Builds from the static colliders of the scene's physics world: those on
    // `walkableLayers` are walkable ground (area 0), every other static non-trigger
    // collider only blocks. Height fields, meshes and primitive shapes all count. Static
    // triggers on `waterLayers` are water surfaces: ground deeper under them than
    // settings.maxWaterDepth is left out.
    void BuildFromScene(Scene& scene, const NavMeshBuildSettings& settings = {}, int walkableLayers = 1,
                        int waterLayers = 0);

    // A key of what shapes a mesh: the geometry (every vertex, triangle, area and unwalkable
    // volume) and the settings that change the result. Equal keys build equal meshes.
    static std::uint64_t ContentKey(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings);
    // Writes the mesh with its key (atomically); false when it could not be written.
    bool SaveCache(const std::filesystem::path& file, std::uint64_t key) const;
    // Replaces the mesh with the one stored in `file` when the file holds a whole mesh of this
    // key: its size, checksum and every tile's layout are checked before anything is used.
    // Otherwise the mesh is left as it was and `why` (when given) says what was wrong.
    bool LoadCache(const std::filesystem::path& file, std::uint64_t key, const NavMeshBuildSettings& settings,
                   std::string* why = nullptr);
    enum class CacheUse { loaded, built };
    // Build with a cache file: the stored mesh when it was made from the same content,
    // otherwise a build that is then written over the file. A file that cannot be written
    // only costs the next start its build.
    CacheUse BuildCached(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
                         const std::filesystem::path& file);
    CacheUse BuildFromSceneCached(Scene& scene, const NavMeshBuildSettings& settings, int walkableLayers,
                                  int waterLayers, const std::filesystem::path& file);

    bool empty() const { return _polyCount == 0; }
    int tileCount() const { return _tileCount; }
    int polygonCount() const { return _polyCount; }
    const NavMeshBuildSettings& settings() const { return _settings; }

    // Nearest point of the mesh within `maxDistance` of `source` whose polygon's area is in
    // `areaMask`. Fills `hit` and answers true, or answers false with hit.hit false.
    bool SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance, int areaMask) const;

    // Route corners from `from` to `to` over polygons in `areaMask`. Both ends must lie near the
    // mesh (within the agent's radius horizontally and its height vertically); otherwise the
    // path is invalid and the answer false. When the target cannot be reached the route ends at
    // the reachable point nearest to it and the status is partial.
    bool CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) const;

  private:
    NavMeshBuildSettings _settings;
    std::unique_ptr<dtNavMesh, void (*)(dtNavMesh*)> _mesh;
    std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> _query;
    int _tileCount = 0;
    int _polyCount = 0;
};

}  // namespace engine
