// Triangle soup that a navigation mesh is built from: walkable surfaces carry an
// area index (0 = "Walkable"), blocking-only geometry carries none. Colliders of the
// scene add themselves here; tests and tools can fill it by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace engine {

class PhysicsWorld;

class NavMeshGeometry {
  public:
    // Area index given to triangles that block but are never walked on.
    static constexpr std::uint8_t kNotWalkable = 0xff;
    // Areas 0..kMaxAreas-1 are usable; an area mask has one bit per area.
    static constexpr int kMaxAreas = 16;

    // Adds one triangle; the winding does not matter. `area` is an area index or kNotWalkable.
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, std::uint8_t area = 0);
    // Adds an indexed mesh transformed by position/rotation/scale.
    void AddMesh(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                 const Vector3& position, const Quaternion& rotation, const Vector3& scale,
                 std::uint8_t area = 0);
    // Adds the six faces of an oriented box (size is the full extent).
    void AddBox(const Vector3& center, const Vector3& size, const Quaternion& rotation,
                std::uint8_t area = 0);
    // Adds a regular grid of heights: heights[z * columns + x], cells of `spacing` metres,
    // grid corner (x = 0, z = 0) at `origin`.
    void AddHeightGrid(const Vector3& origin, int columns, int rows, float spacingX, float spacingZ,
                       const std::vector<float>& heights, std::uint8_t area = 0);

    // Adds the static colliders of a physics world: walkable ones (on `walkableLayers`)
    // with area 0, the others as blocking geometry. Bodies are left out, and so are triggers,
    // except those on `waterLayers`: a water surface keeps walkers off ground lying more than
    // `maxWaterDepth` metres under its top (they would swim there).
    void AddStaticColliders(const PhysicsWorld& world, int walkableLayers = 1, int waterLayers = 0,
                            float maxWaterDepth = 0.35f);
    // Ground whose walkable surface lies inside the box is not walked (deep water, say).
    struct Volume {
        Vector3 min, max;
    };
    void AddUnwalkableVolume(const Vector3& min, const Vector3& max);
    const std::vector<Volume>& unwalkableVolumes() const { return _unwalkable; }

    const std::vector<float>& vertices() const { return _vertices; }   // x, y, z per vertex
    const std::vector<int>& triangles() const { return _triangles; }   // three indices per triangle
    const std::vector<std::uint8_t>& areas() const { return _areas; }  // one per triangle
    int vertexCount() const { return static_cast<int>(_vertices.size() / 3); }
    int triangleCount() const { return static_cast<int>(_areas.size()); }
    bool empty() const { return _areas.empty(); }
    Vector3 boundsMin() const { return _min; }
    Vector3 boundsMax() const { return _max; }
    void Clear();

  private:
    int AddVertex(const Vector3& v);
    void CheckArea(std::uint8_t area) const;

    std::vector<float> _vertices;
    std::vector<int> _triangles;
    std::vector<std::uint8_t> _areas;
    std::vector<Volume> _unwalkable;
    Vector3 _min{1e30f, 1e30f, 1e30f};
    Vector3 _max{-1e30f, -1e30f, -1e30f};
};

}  // namespace engine
