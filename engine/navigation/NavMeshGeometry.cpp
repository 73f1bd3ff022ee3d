// Triangle soup for navigation mesh builds.
#include "engine/navigation/NavMeshGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

// Collects vertices, index triples and one area per triangle in flat arrays, and keeps a bounding
// box and a list of unwalkable boxes beside them. Every shape ends in AddVertex, which rejects
// non-finite points and grows the bounds; boxes and colliders get there through AddMesh, while
// single triangles and height grids append their own indices. Area indices pass CheckArea first,
// which accepts 0 to 15 and kNotWalkable and throws for 16 to 254. Water triggers add no
// triangles, only volumes derived from their surface.
void NavMeshGeometry::CheckArea(std::uint8_t area) const {
    if (area != kNotWalkable && area >= kMaxAreas)
        throw std::invalid_argument("navigation area index out of range: " + std::to_string(area));
}

// Appends without looking for duplicates, so triangles that share a corner may hold separate
// copies of it. The finite check comes before the first push, so a rejected vertex changes neither
// the array nor the bounds.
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
    // Area and indices are all checked before the first vertex goes in, so a bad index leaves the
    // geometry as it was.
    CheckArea(area);
    if (indices.size() % 3 != 0) throw std::invalid_argument("mesh index count is not a multiple of three");
    const int n = static_cast<int>(vertices.size());
    for (int i : indices)
        if (i < 0 || i >= n) throw std::invalid_argument("mesh index out of range: " + std::to_string(i));
    // Mesh indices count from zero within the mesh, so they are shifted past the vertices already
    // stored: with 8 present, index 2 becomes 10.
    const int base = vertexCount();
    // Scale applies first, then rotation, then translation, so the scale acts along the mesh's own
    // axes.
    for (const Vector3& v : vertices) AddVertex(position + rotation * Vector3::Scale(v, scale));
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        _triangles.insert(_triangles.end(),
                          {base + indices[t], base + indices[t + 1], base + indices[t + 2]});
        _areas.push_back(area);
    }
}

void NavMeshGeometry::AddBox(const Vector3& center, const Vector3& size, const Quaternion& rotation,
                             std::uint8_t area) {
    // A unit cube centred on the origin; passing size as the AddMesh scale stretches it to full
    // extents, so a size of 4 reaches 2 to each side of the center.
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
    // The product is widened to size_t before multiplying, so large grids do not overflow int. At
    // least two columns and two rows are needed to form one cell.
    if (columns < 2 || rows < 2 || static_cast<std::size_t>(columns) * rows != heights.size())
        throw std::invalid_argument("height grid size does not match its heights");
    const int base = vertexCount();
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
            AddVertex(origin + Vector3(x * spacingX, heights[z * columns + x], z * spacingZ));
    for (int z = 0; z + 1 < rows; ++z)
        for (int x = 0; x + 1 < columns; ++x) {
            // Corners of one cell, with i2 and i3 one row further along z. With 3 columns and base
            // 0, the cell at x = 1, z = 0 has corners 1, 2, 4, 5 and gives triangles (1, 4, 2) and
            // (2, 4, 5).
            int i0 = base + z * columns + x, i1 = i0 + 1, i2 = i0 + columns, i3 = i2 + 1;
            _triangles.insert(_triangles.end(), {i0, i2, i1, i1, i2, i3});
            // Pushed twice because the cell made two triangles, and triangleCount() is the length
            // of this array.
            _areas.push_back(area);
            _areas.push_back(area);
        }
}

void NavMeshGeometry::AddUnwalkableVolume(const Vector3& min, const Vector3& max) {
    // Must precede the order check: comparisons with NaN are false, so a NaN bound would pass it.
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
        // The identity transform stores the collider's triangles exactly as AppendTriangles
        // delivered them.
        AddMesh(verts, indices, Vector3::zero(), Quaternion::identity(), Vector3::one(),
                walkable ? 0 : kNotWalkable);
    });
    if (waterLayers == 0) return;
    // Written as a negated comparison so that NaN is rejected too. It is reached only when water
    // layers are given.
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
        // Everything under the surface deeper than the limit, down to far below the world. A
        // level surface is one volume; a tilted one (a stream) is cut into columns, each as
        // deep as the lowest point of the surface over it.
        std::vector<int> up;  // faces turned up or down (top and bottom), not the sides
        bool level = true;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const Vector3 &a = verts[indices[t]], &b = verts[indices[t + 1]], &d = verts[indices[t + 2]];
            const Vector3 n = Vector3::Cross(b - a, d - a);
            const float len = n.magnitude();
            // The cross product is not normalised, so its y is compared with its length: only
            // faces tilted less than 60 degrees from horizontal are kept. Zero-area triangles give
            // 0 <= 0 and drop out as well.
            if (std::fabs(n.y) <= 0.5f * len) continue;
            up.insert(up.end(), {indices[t], indices[t + 1], indices[t + 2]});
            // Allows a tilt of roughly a quarter of a degree, and a single kept face beyond that
            // makes the whole surface count as tilted.
            level = level && std::fabs(n.y) >= 0.99999f * len;
        }
        // With top 5 and a depth limit of 0.35, the volume's upper face lies at 4.65 and its lower
        // one 10000 further down.
        auto add = [&](float x0, float z0, float x1, float z1, float top) {
            AddUnwalkableVolume({x0, top - maxWaterDepth - 1e4f, z0}, {x1, top - maxWaterDepth, z1});
        };
        // Without any flat enough face there is no surface to sample, so the bounding box and its
        // highest point stand in for it.
        if (up.empty() || level) {
            add(lo.x, lo.z, hi.x, hi.z, hi.y);
            return;
        }
        // Surface height over (x, z): the highest face above it (the top, not the bottom).
        auto surfaceAt = [&](float x, float z) {
            float best = -std::numeric_limits<float>::infinity();
            for (std::size_t t = 0; t + 2 < up.size(); t += 3) {
                const Vector3 &a = verts[up[t]], &b = verts[up[t + 1]], &d = verts[up[t + 2]];
                const float det = (b.z - d.z) * (a.x - d.x) + (d.x - b.x) * (a.z - d.z);
                // Faces that project to almost no area in xz are skipped, as dividing by det would
                // blow up.
                if (std::fabs(det) < 1e-9f) continue;
                const float u = ((b.z - d.z) * (x - d.x) + (d.x - b.x) * (z - d.z)) / det;
                const float v = ((d.z - a.z) * (x - d.x) + (a.x - d.x) * (z - d.z)) / det;
                // The slack in the barycentric weights keeps samples on a shared edge or the outer
                // rim from missing every face through rounding.
                if (u < -1e-3f || v < -1e-3f || u + v > 1.001f) continue;
                best = std::max(best, u * a.y + v * b.y + (1 - u - v) * d.y);
            }
            return best;
        };
        constexpr float kColumn = 2.0f;
        // Rounding up keeps columns at most 2 wide: an extent of 5 gives 3 columns of about 1.67.
        // The minimum of 1 avoids dividing by zero when the extent is zero.
        const int nx = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / kColumn)));
        const int nz = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / kColumn)));
        const float sx = (hi.x - lo.x) / nx, sz = (hi.z - lo.z) / nz;
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k) {
                const float x0 = lo.x + i * sx, z0 = lo.z + k * sz;
                // The lowest of nine samples (corners, edge midpoints, centre) sets the column's
                // top, so ground under its shallow end is not blocked for the deeper end's sake.
                // Infinity survives only if no sample hit a face, and such a column adds no
                // volume.
                float top = std::numeric_limits<float>::infinity();
                for (float fx : {0.0f, 0.5f, 1.0f})
                    for (float fz : {0.0f, 0.5f, 1.0f}) {
                        const float h = surfaceAt(x0 + fx * sx, z0 + fz * sz);
                        if (std::isfinite(h)) top = std::min(top, h);
                    }
                if (std::isfinite(top)) add(x0, z0, x0 + sx, z0 + sz, top);
            }
    });
}

// Assigning a fresh object also restores the inverted bounds, so the next vertex sets both min and
// max.
void NavMeshGeometry::Clear() {
    *this = NavMeshGeometry();
}

}  // namespace engine
