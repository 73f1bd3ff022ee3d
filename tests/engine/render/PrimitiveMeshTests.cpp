// The unit primitive meshes: closed where they should be, inside their unit extents,
// normals outward, capsules with round caps once scaled.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "engine/render/PrimitiveMesh.hpp"

namespace engine {
namespace {

struct MeshCase {
    const char* name;
    MeshData mesh;
    Vector3 halfExtents;
    bool closed;
};

// Each undirected edge of a closed surface is shared by exactly two triangles, once
// in each direction (consistent winding).
void ExpectClosedAndConsistent(const MeshData& m) {
    std::map<std::pair<long, long>, int> directed;
    auto key = [&](std::uint32_t i) {
        // Welds seams: positions rounded to 1e-4.
        const Vector3& p = m.positions[i];
        return std::lround(p.x * 1e4) * 1000003L * 1000003L + std::lround(p.y * 1e4) * 1000003L +
               std::lround(p.z * 1e4);
    };
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            long a = key(m.indices[t + e]), b = key(m.indices[t + (e + 1) % 3]);
            if (a != b) ++directed[{a, b}];
        }
    for (const auto& [edge, n] : directed) {
        EXPECT_EQ(n, 1) << "edge used twice in one direction";
        auto back = directed.find({edge.second, edge.first});
        EXPECT_TRUE(back != directed.end()) << "open edge";
    }
}

TEST(PrimitiveMesh, EveryShapeFitsItsUnitExtentsWithOutwardNormals) {
    MeshCase cases[] = {
        {"box", PrimitiveMesh::Box(), {0.5f, 0.5f, 0.5f}, true},
        {"sphere", PrimitiveMesh::Sphere(), {0.5f, 0.5f, 0.5f}, true},
        {"cylinder", PrimitiveMesh::Cylinder(), {0.5f, 0.5f, 0.5f}, true},
        {"capsule", PrimitiveMesh::Capsule(0.2f), {0.5f, 0.5f, 0.5f}, true},
        {"plane", PrimitiveMesh::Plane(), {0.5f, 0, 0.5f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData& m = c.mesh;
        ASSERT_EQ(m.positions.size(), m.normals.size());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        ASSERT_GT(m.triangleCount(), 0u);
        Vector3 hi{-1, -1, -1};
        for (std::size_t i = 0; i < m.positions.size(); ++i) {
            const Vector3& p = m.positions[i];
            hi = {std::max(hi.x, std::fabs(p.x)), std::max(hi.y, std::fabs(p.y)),
                  std::max(hi.z, std::fabs(p.z))};
            EXPECT_NEAR(m.normals[i].magnitude(), 1, 1e-4f);
        }
        EXPECT_NEAR(hi.x, c.halfExtents.x, 1e-5f);
        EXPECT_NEAR(hi.y, c.halfExtents.y, 1e-5f);
        EXPECT_NEAR(hi.z, c.halfExtents.z, 1e-5f);
        for (std::uint32_t idx : m.indices) ASSERT_LT(idx, m.positions.size());
        // Every triangle winds the same way about its outward normal.
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const Vector3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                          d = m.positions[m.indices[t + 2]];
            const Vector3 face = Vector3::Cross(b - a, d - a);
            const Vector3 n =
                m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            EXPECT_GT(Vector3::Dot(face, n), 0) << "triangle " << t / 3;
        }
        if (c.closed) ExpectClosedAndConsistent(m);
    }
}

TEST(PrimitiveMesh, CapsuleCapsAreRoundOnceScaledToItsSize) {
    const Vector3 size{0.4f, 1.8f, 0.4f};
    const float cap = PrimitiveMesh::CapHeightFor(size);
    EXPECT_NEAR(cap, 0.4f / 3.6f, 1.0f / 128);
    const MeshData m = PrimitiveMesh::Capsule(cap);
    // Scaled to the size, every cap vertex lies on a sphere of the capsule's radius
    // around the end of the straight part.
    const float radius = 0.2f, straightTop = (0.5f - cap) * size.y;
    for (const Vector3& p : m.positions) {
        const Vector3 s{p.x * size.x, p.y * size.y, p.z * size.z};
        if (s.y <= straightTop + 1e-4f) continue;
        EXPECT_NEAR(Vector3::Distance(s, {0, straightTop, 0}), radius, 0.01f);
    }
    EXPECT_FLOAT_EQ(PrimitiveMesh::CapHeightFor({1, 1, 1}), 0.5f) << "a ball at most";
    EXPECT_FLOAT_EQ(PrimitiveMesh::CapHeightFor({2, 1, 2}), 0.5f);
}

TEST(PrimitiveMesh, FlatMeshSkipsDegenerateTrianglesAndRejectsBadIndices) {
    const std::vector<Vector3> v{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}};
    const MeshData m = FlatMesh(v, {0, 2, 1, 0, 1, 3});  // the second is a line
    ASSERT_EQ(m.triangleCount(), 1u);
    EXPECT_NEAR(std::fabs(m.normals[0].y), 1, 1e-6f);
    EXPECT_THROW(FlatMesh(v, {0, 1, 9}), std::out_of_range);
    EXPECT_THROW(FlatMesh(v, {0, -1, 2}), std::out_of_range);
}

TEST(PrimitiveMesh, TerrainIsColouredBySlopeAndHeightWithUpwardNormals) {
    // Which of green, brown or grey leads tells grass, bare earth or mud, and rock apart.
    enum class Looks { Grass, Earth, Rock };
    auto looks = [](const Color& c) {
        if (c.g > c.r) return Looks::Grass;
        if (c.r > c.b + 0.1f) return Looks::Earth;
        return Looks::Rock;
    };
    struct Case {
        const char* name;
        float height, normalY;
        Looks expected;
    };
    const float cos56 = std::cos(56.0f * 3.14159265f / 180.0f);
    for (const Case& c : {Case{"flat meadow", 0.5f, 1.0f, Looks::Grass}, Case{"hill top", 6.0f, 0.98f, Looks::Grass},
                          Case{"pond bed", -2.5f, 1.0f, Looks::Earth}, Case{"45 degree bank", 1.0f, 0.7071f, Looks::Earth},
                          Case{"56 degree face", 1.0f, cos56, Looks::Rock}, Case{"cliff", 3.0f, 0.1f, Looks::Rock}}) {
        EXPECT_EQ(looks(TerrainColor(c.height, c.normalY)), c.expected) << c.name;
    }
    // A quad of two triangles wound opposite ways, tilted 56 degrees about z.
    const float run = 1.0f, rise = std::tan(56.0f * 3.14159265f / 180.0f);
    const std::vector<Vector3> v = {{0, 0, 0}, {run, rise, 0}, {0, 0, 1}, {run, rise, 1}};
    const MeshData m = TerrainMesh(v, {0, 1, 2, 1, 2, 3});
    ASSERT_EQ(m.positions.size(), 4u);
    ASSERT_EQ(m.colors.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.normals[i].y, cos56, 1e-4f);  // up, whatever the winding
        EXPECT_EQ(looks(m.colors[i]), Looks::Rock);
    }
    EXPECT_THROW(TerrainMesh(v, {0, 1, 4}), std::out_of_range);
    EXPECT_THROW(TerrainMesh(v, {0, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace engine
