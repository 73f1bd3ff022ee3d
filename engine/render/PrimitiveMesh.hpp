// Triangle meshes of the unit primitives a MeshRenderer names, built on the CPU once
// and handed to the renderer. Shapes and extents are those of MeshRenderer: box
// -0.5..0.5; sphere of diameter 1; cylinder and capsule of diameter 1 and height 1
// along y; plane 1 x 1 in xz facing +y. Triangles wind clockwise seen from outside
// (the front face in a left-handed world).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/render/Color.hpp"
#include "engine/render/MeshRenderer.hpp"

namespace engine {

struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;  // unit length, one per position
    std::vector<Color> colors;     // empty, or one per position (multiplies the draw colour)
    std::vector<std::uint32_t> indices;

    std::size_t triangleCount() const { return indices.size() / 3; }
};

class PrimitiveMesh {
  public:
    static MeshData Box();
    static MeshData Sphere(int segments = 16, int rings = 10);
    static MeshData Cylinder(int segments = 16);
    // A capsule fills the unit cylinder; its caps reach `capHeight` (0..0.5) from each
    // end. A capsule scaled to size s has round caps when capHeight = s.x / (2 s.y), so
    // the renderer keeps one mesh per cap height it meets (see CapHeightFor).
    static MeshData Capsule(float capHeight, int segments = 16, int capRings = 4);
    static MeshData Plane();
    static MeshData Of(PrimitiveType type);

    // The cap height that keeps a capsule of this size round, rounded to 1/64 so a
    // world of many people needs only a few meshes.
    static float CapHeightFor(const Vector3& size);
};

// World-space triangles as a mesh with flat normals (for shapes without a look).
MeshData FlatMesh(const std::vector<Vector3>& vertices, const std::vector<int>& indices);

// Ground seen at a glance: shared vertices with smooth normals, coloured by slope and height
// (mud below `waterLevel`, grass on gentle ground turning olive and then pale with
// height, bare earth on steep ground and grey rock on the steepest).
MeshData TerrainMesh(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                     float waterLevel = 0.0f);
// The colour TerrainMesh gives ground of this height and upward normal component (n.y).
Color TerrainColor(float height, float normalY, float waterLevel = 0.0f);

}  // namespace engine
