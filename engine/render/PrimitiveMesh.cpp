// Generation of the unit primitive meshes.
#include "engine/render/PrimitiveMesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace engine {
namespace {

// Builds the unit meshes for the primitives, plus faceted and terrain meshes from given triangles.
// Sphere, capsule and cylinder sides are profiles of rows from top to bottom, which Revolve turns
// about y; Disc closes the cylinder. For the primitives, vertices are added first and Tri then
// picks the winding from an outward direction, so builders needn't order corners themselves.
// FlatMesh and TerrainMesh keep the winding they are given and take colours and normals from the
// triangles where needed.
constexpr float kPi = std::numbers::pi_v<float>;

// Appends a triangle so that it winds clockwise seen from the side `outward` points to.
void Tri(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vector3& outward) {
    const Vector3 n = Vector3::Cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // Left-handed: a clockwise triangle seen from outside has Cross(b-a, c-a) outward.
    if (Vector3::Dot(n, outward) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Keeps positions and normals the same length and returns the new index. Faces that need a hard
// edge between them add their own vertices instead of sharing.
std::uint32_t Vertex(MeshData& m, const Vector3& p, const Vector3& n) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    return static_cast<std::uint32_t>(m.positions.size() - 1);
}

// A closed surface of revolution about y from a profile of (radius, y, normal in the
// radial plane) rows; rows of zero radius become poles.
struct ProfileRow {
    // The normal (nr, ny) needn't have unit length; Revolve normalizes it after turning it.
    float radius, y, nr, ny;
};

void Revolve(MeshData& m, const std::vector<ProfileRow>& rows, int segments) {
    const auto first = static_cast<std::uint32_t>(m.positions.size());
    // One column more than segments: the last repeats the first at the full turn, so quads never
    // wrap round. 12 segments give 13 columns.
    const auto cols = static_cast<std::uint32_t>(segments + 1);
    for (const ProfileRow& r : rows)
        for (int s = 0; s <= segments; ++s) {
            const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float c = std::cos(a), sn = std::sin(a);
            Vertex(m, {r.radius * c, r.y, r.radius * sn}, Vector3{r.nr * c, r.ny, r.nr * sn}.normalized());
        }
    for (std::uint32_t r = 0; r + 1 < rows.size(); ++r)
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
            // a and b lie side by side on row r, c and d below them on row r + 1. With 13 columns,
            // row 1 and s = 2 give a = first + 15 and c = first + 28.
            const std::uint32_t a = first + r * cols + s, b = a + 1, c = a + cols, d = c + 1;
            const Vector3 mid = (m.positions[a] + m.positions[d]) * 0.5f;
            Vector3 out = (m.normals[a] + m.normals[b] + m.normals[c] + m.normals[d]);
            // When the four normals cancel out, the quad's middle seen from the origin serves as
            // the outward direction, which suits shapes centred there.
            if (out.sqrMagnitude() < 1e-12f) out = mid;
            // On a pole row a and b coincide, so this triangle would have no area; likewise c and
            // d for the next one when the lower row is a pole.
            if (rows[r].radius > 0) Tri(m, a, b, d, out);
            if (rows[r + 1].radius > 0) Tri(m, a, d, c, out);
        }
}

// The rim gets its own vertices with the flat normal, so shading breaks sharply where the disc
// meets the side.
void Disc(MeshData& m, float y, float ny, int segments) {
    const Vector3 n{0, ny, 0};
    const std::uint32_t centre = Vertex(m, {0, y, 0}, n);
    const auto first = static_cast<std::uint32_t>(m.positions.size());
    for (int s = 0; s <= segments; ++s) {
        const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        Vertex(m, {0.5f * std::cos(a), y, 0.5f * std::sin(a)}, n);
    }
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s)
        Tri(m, centre, first + s, first + s + 1, n);
}

}  // namespace

MeshData PrimitiveMesh::Box() {
    MeshData m;
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            const Vector3 n = axes[axis] * sign;
            // u and v are the other two axes in cyclic order, halved: for the x faces, u is up and
            // v is forward. Four vertices for each of six faces give 24.
            const Vector3 u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            const Vector3 c = n * 0.5f;
            const std::uint32_t a = Vertex(m, c - u - v, n), b = Vertex(m, c + u - v, n),
                                d = Vertex(m, c + u + v, n), e = Vertex(m, c - u + v, n);
            Tri(m, a, b, d, n);
            Tri(m, a, d, e, n);
        }
    return m;
}

MeshData PrimitiveMesh::Sphere(int segments, int rings) {
    if (segments < 3 || rings < 2) throw std::invalid_argument("PrimitiveMesh::Sphere: too few divisions");
    std::vector<ProfileRow> rows;
    for (int r = 0; r <= rings; ++r) {
        const float phi = kPi * static_cast<float>(r) / static_cast<float>(rings);  // 0 at the top
        const float s = std::sin(phi), c = std::cos(phi);
        // The pole radius is set to exactly 0, since the sine of a float pi is not quite 0 and
        // Revolve finds poles by testing radius > 0.
        rows.push_back({r == 0 || r == rings ? 0.0f : 0.5f * s, 0.5f * c, s, c});
    }
    MeshData m;
    Revolve(m, rows, segments);
    return m;
}

MeshData PrimitiveMesh::Cylinder(int segments) {
    if (segments < 3) throw std::invalid_argument("PrimitiveMesh::Cylinder: too few divisions");
    MeshData m;
    // Two rows with sideways normals make the wall; the discs add the ends.
    Revolve(m, {{0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 1, 0}}, segments);
    Disc(m, 0.5f, 1, segments);
    Disc(m, -0.5f, -1, segments);
    return m;
}

MeshData PrimitiveMesh::Capsule(float capHeight, int segments, int capRings) {
    if (segments < 3 || capRings < 1)
        throw std::invalid_argument("PrimitiveMesh::Capsule: too few divisions");
    // A cap height of 0.25 leaves a straight wall from y -0.25 to 0.25; at 0.5 the caps meet in
    // the middle.
    capHeight = std::clamp(capHeight, 0.0f, 0.5f);
    std::vector<ProfileRow> rows;
    // Each cap is half an ellipse of radius 0.5 across and capHeight along y; normals of
    // an ellipse (x/a, y/b) point along (x/a^2, y/b^2), taken here before the size
    // scales the mesh, which the renderer's normal matrix accounts for.
    const float h = std::max(capHeight, 1e-4f);
    // Rows run from the top pole to its rim, then from the lower rim to the bottom pole. The strip
    // Revolve lays between the two rims is the straight wall.
    for (int top = 1; top >= 0; --top)
        for (int r = 0; r <= capRings; ++r) {
            const int k = top ? r : capRings - r;
            const float phi =
                0.5f * kPi * static_cast<float>(k) / static_cast<float>(capRings);  // 0 at the pole
            const float s = std::sin(phi), c = std::cos(phi);
            const float y = (0.5f - capHeight) + capHeight * c;
            // Here x/a^2 is 0.5 s / 0.25 = s / 0.5, and y/b^2 shortens to c / h in the same way.
            rows.push_back({k == 0 ? 0.0f : 0.5f * s, top ? y : -y, s / 0.5f, (top ? c : -c) / h});
        }
    MeshData m;
    Revolve(m, rows, segments);
    return m;
}

MeshData PrimitiveMesh::Plane() {
    MeshData m;
    const Vector3 n = Vector3::up();
    const std::uint32_t a = Vertex(m, {-0.5f, 0, -0.5f}, n), b = Vertex(m, {0.5f, 0, -0.5f}, n),
                        c = Vertex(m, {0.5f, 0, 0.5f}, n), d = Vertex(m, {-0.5f, 0, 0.5f}, n);
    Tri(m, a, b, c, n);
    Tri(m, a, c, d, n);
    return m;
}

MeshData PrimitiveMesh::Of(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Box:
            return Box();
        case PrimitiveType::Sphere:
            return Sphere();
        case PrimitiveType::Capsule:
            return Capsule(0.5f);
        case PrimitiveType::Cylinder:
            return Cylinder();
        case PrimitiveType::Plane:
            return Plane();
    }
    // Reached only by a value outside the enum.
    return Box();
}

// Gives the cap height in unit space that becomes a round cap once the size stretches the mesh.
// Size (0.4, 1.2, 0.3) gives 0.4 / 2.4 = 0.167, rounded to 11/64 = 0.172. Steps of 1/64 leave at
// most 33 different heights. A shape as wide as it is high, or wider, gets 0.5.
float PrimitiveMesh::CapHeightFor(const Vector3& size) {
    // Written with a negation so that NaN ends here as well as 0 and negative heights.
    if (!(size.y > 0)) return 0.5f;
    const float h = std::clamp(std::max(size.x, size.z) / (2 * size.y), 0.0f, 0.5f);
    return std::round(h * 64) / 64;
}

// Each triangle gets three vertices of its own with the face normal, which gives the faceted look.
// One or two indices left over at the end are ignored.
MeshData FlatMesh(const std::vector<Vector3>& vertices, const std::vector<int>& indices) {
    MeshData m;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const auto at = [&](std::size_t k) {
            const int idx = indices[i + k];
            if (idx < 0 || static_cast<std::size_t>(idx) >= vertices.size())
                throw std::out_of_range("FlatMesh: index out of range");
            return vertices[static_cast<std::size_t>(idx)];
        };
        const Vector3 a = at(0), b = at(1), c = at(2);
        Vector3 n = Vector3::Cross(b - a, c - a);
        // A triangle with almost no area has no usable normal, so it is dropped; the result may
        // hold fewer triangles than the input.
        if (n.sqrMagnitude() < 1e-20f) continue;
        n = n.normalized();
        const std::uint32_t ia = Vertex(m, a, n), ib = Vertex(m, b, n), ic = Vertex(m, c, n);
        m.indices.insert(m.indices.end(), {ia, ib, ic});
    }
    return m;
}

namespace {

Color Mix(const Color& a, const Color& b, float t) {
    // TerrainColor passes shares beyond 1 past the end of a band, so the clamp holds the band's
    // final colour.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

}  // namespace

Color TerrainColor(float height, float normalY, float waterLevel) {
    const Color mud{0.40f, 0.36f, 0.24f, 1}, grass{0.36f, 0.58f, 0.26f, 1}, olive{0.45f, 0.52f, 0.26f, 1},
        pale{0.64f, 0.62f, 0.50f, 1}, earth{0.55f, 0.43f, 0.30f, 1}, rock{0.50f, 0.49f, 0.47f, 1};
    const float h = height - waterLevel;
    // Grass turns to mud between 0.3 and 1.2 below the water level: at h = -0.75 the share is 0.45
    // / 0.9 = 0.5.
    Color c = h < -0.3f ? Mix(grass, mud, (-0.3f - h) / 0.9f) : grass;
    // Olive is complete at 4.5 above the water and pale at 10; each band blends from the result of
    // the one before.
    if (h > 1.5f) c = Mix(c, olive, (h - 1.5f) / 3.0f);
    if (h > 5.0f) c = Mix(c, pale, (h - 5.0f) / 5.0f);
    // cos 30 deg = 0.866, cos 45 deg = 0.707, cos 55 deg = 0.574
    if (normalY < 0.866f) c = Mix(c, earth, (0.866f - normalY) / (0.866f - 0.707f));
    // Starts from earth, not c: at 0.707 the step above has already reached full earth, so the
    // colour doesn't jump.
    if (normalY < 0.707f) c = Mix(earth, rock, (0.707f - normalY) / (0.707f - 0.574f));
    return c;
}

// Vertices stay shared and in their given order, so normals are smooth and an index means the same
// vertex as in the input.
MeshData TerrainMesh(const std::vector<Vector3>& vertices, const std::vector<int>& indices, float waterLevel) {
    if (indices.size() % 3 != 0) throw std::invalid_argument("TerrainMesh: index count is not a multiple of three");
    MeshData m;
    m.positions = vertices;
    m.normals.assign(vertices.size(), Vector3::zero());
    m.indices.reserve(indices.size());
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        std::uint32_t t[3];
        for (int k = 0; k < 3; ++k) {
            const int idx = indices[i + k];
            if (idx < 0 || static_cast<std::size_t>(idx) >= vertices.size())
                throw std::out_of_range("TerrainMesh: index out of range");
            t[k] = static_cast<std::uint32_t>(idx);
        }
        // The cross product is twice the triangle's area long; left unnormalized, it makes large
        // triangles count for more in the sum.
        Vector3 n = Vector3::Cross(vertices[t[1]] - vertices[t[0]], vertices[t[2]] - vertices[t[0]]);
        if (n.y < 0) n = -n;  // ground faces up whatever the winding
        for (std::uint32_t v : t) m.normals[v] = m.normals[v] + n;  // area-weighted
        m.indices.insert(m.indices.end(), {t[0], t[1], t[2]});
    }
    m.colors.reserve(vertices.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        Vector3& n = m.normals[v];
        // A vertex that no triangle uses has a zero sum and faces up.
        n = n.sqrMagnitude() > 1e-20f ? n.normalized() : Vector3::up();
        // Needs the normalized n, because TerrainColor reads its y as the cosine of the slope.
        m.colors.push_back(TerrainColor(vertices[v].y, n.y, waterLevel));
    }
    return m;
}

}  // namespace engine
