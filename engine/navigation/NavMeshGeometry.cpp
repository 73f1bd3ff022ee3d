// Triangle soup for navigation mesh builds.
#include "engine/navigation/NavMeshGeometry.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

void NavMeshGeometry::CheckArea(std::uint8_t area) const {
    if (area != kNotWalkable && area >= kMaxAreas)
        throw std::invalid_argument("navigation area index out of range: " + std::to_string(area));
}

int NavMeshGeometry::AddVertex(const Vector3& v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        throw std::invalid_argument("navigation geometry vertex is not finite");
    _vertices.push_back(v.x);
    _vertices.push_back(v.y);
    _vertices.push_back(v.z);
    _min = Vector3::Min(_min, v);
    _max = Vector3::Max(_max, v);
    return vertexCount() - 1;
}

void NavMeshGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, std::uint8_t area) {
    CheckArea(area);
    int ia = AddVertex(a), ib = AddVertex(b), ic = AddVertex(c);
    _triangles.insert(_triangles.end(), {ia, ib, ic});
    _areas.push_back(area);
}

void NavMeshGeometry::AddMesh(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                              const Vector3& position, const Quaternion& rotation, const Vector3& scale,
                              std::uint8_t area) {
    CheckArea(area);
    if (indices.size() % 3 != 0) throw std::invalid_argument("mesh index count is not a multiple of three");
    const int n = static_cast<int>(vertices.size());
    for (int i : indices)
        if (i < 0 || i >= n) throw std::invalid_argument("mesh index out of range: " + std::to_string(i));
    const int base = vertexCount();
    for (const Vector3& v : vertices) AddVertex(position + rotation * Vector3::Scale(v, scale));
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        _triangles.insert(_triangles.end(),
                          {base + indices[t], base + indices[t + 1], base + indices[t + 2]});
        _areas.push_back(area);
    }
}

void NavMeshGeometry::AddBox(const Vector3& center, const Vector3& size, const Quaternion& rotation,
                             std::uint8_t area) {
    static const std::vector<Vector3> corners = {
        {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
        {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    static const std::vector<int> faces = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                           3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    AddMesh(corners, faces, center, rotation, size, area);
}

void NavMeshGeometry::AddHeightGrid(const Vector3& origin, int columns, int rows, float spacingX,
                                    float spacingZ, const std::vector<float>& heights, std::uint8_t area) {
    CheckArea(area);
    if (columns < 2 || rows < 2 || static_cast<std::size_t>(columns) * rows != heights.size())
        throw std::invalid_argument("height grid size does not match its heights");
    const int base = vertexCount();
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
            AddVertex(origin + Vector3(x * spacingX, heights[z * columns + x], z * spacingZ));
    for (int z = 0; z + 1 < rows; ++z)
        for (int x = 0; x + 1 < columns; ++x) {
            int i0 = base + z * columns + x, i1 = i0 + 1, i2 = i0 + columns, i3 = i2 + 1;
            _triangles.insert(_triangles.end(), {i0, i2, i1, i1, i2, i3});
            _areas.push_back(area);
            _areas.push_back(area);
        }
}

void NavMeshGeometry::AddUnwalkableVolume(const Vector3& min, const Vector3& max) {
    for (float f : {min.x, min.y, min.z, max.x, max.y, max.z})
        if (!std::isfinite(f)) throw std::invalid_argument("unwalkable volume is not finite");
    if (min.x > max.x || min.y > max.y || min.z > max.z)
        throw std::invalid_argument("unwalkable volume's min exceeds its max");
    _unwalkable.push_back({min, max});
}

void NavMeshGeometry::AddStaticColliders(const PhysicsWorld& world, int walkableLayers, int waterLayers,
                                         float maxWaterDepth) {
    std::vector<Vector3> verts;
    std::vector<int> indices;
    world.ForEachStaticCollider([&](Collider& c) {
        verts.clear();
        indices.clear();
        c.AppendTriangles(verts, indices);
        const bool walkable = (static_cast<unsigned>(walkableLayers) >> c.node()->layer()) & 1u;
        AddMesh(verts, indices, Vector3::zero(), Quaternion::identity(), Vector3::one(),
                walkable ? 0 : kNotWalkable);
    });
    if (waterLayers == 0) return;
    if (!(maxWaterDepth >= 0) || !std::isfinite(maxWaterDepth))
        throw std::invalid_argument("maximum water depth must be a finite number >= 0");
    world.ForEachStaticTrigger([&](Collider& c) {
        if (!((static_cast<unsigned>(waterLayers) >> c.node()->layer()) & 1u)) return;
        verts.clear();
        indices.clear();
        c.AppendTriangles(verts, indices);
        if (verts.empty()) return;
        Vector3 lo = verts.front(), hi = verts.front();
        for (const Vector3& p : verts) {
            lo = Vector3::Min(lo, p);
            hi = Vector3::Max(hi, p);
        }
        // Everything under the surface deeper than the limit, down to far below the world.
        AddUnwalkableVolume({lo.x, hi.y - maxWaterDepth - 1e4f, lo.z}, {hi.x, hi.y - maxWaterDepth, hi.z});
    });
}

void NavMeshGeometry::Clear() {
    *this = NavMeshGeometry();
}

}  // namespace engine
