// The navigation mesh kept on disk: a stored mesh is used only for the content it was built
// from, and a damaged, short or foreign file is rebuilt, never trusted.
#include "engine/navigation/NavMesh.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using engine::NavMesh;
using engine::NavMeshBuildSettings;
using engine::NavMeshGeometry;
using engine::NavMeshPath;
using engine::Quaternion;
using engine::Vector3;

namespace {

// A 40 m floor with a wall across it: a route round the wall is longer than the straight line.
NavMeshGeometry Floor(float wallLength = 12) {
    NavMeshGeometry g;
    g.AddBox({0, -0.05f, 0}, {40, 0.1f, 40}, Quaternion::identity());
    g.AddBox({0, 1.5f, 0}, {wallLength, 3, 1}, Quaternion::identity(), NavMeshGeometry::kNotWalkable);
    return g;
}

float RouteLength(const NavMesh& mesh) {
    NavMeshPath path;
    if (!mesh.CalculatePath({0, 0, -8}, {0, 0, 8}, NavMesh::kAllAreas, path)) return -1;
    return path.length();
}

std::vector<char> Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void Write(const std::filesystem::path& p, const std::vector<char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// FNV-1a 64, as the file's trailer: lets a test forge a file whose checksum holds.
void Reseal(std::vector<char>& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    const std::size_t body = bytes.size() - 8;
    for (std::size_t i = 0; i < body; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    std::memcpy(bytes.data() + bytes.size() - 8, &h, 8);
}

class NavMeshCache : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skv-navcache-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        file = dir / "cache" / "world.navmesh";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, file;
    NavMeshBuildSettings settings;
};

}  // namespace

TEST_F(NavMeshCache, StoredMeshIsUsedForTheSameContentOnly) {
    NavMesh built;
    ASSERT_EQ(built.BuildCached(Floor(), settings, file), NavMesh::CacheUse::built);
    ASSERT_TRUE(std::filesystem::exists(file));
    const float around = RouteLength(built);
    ASSERT_GT(around, 17.0f) << "the route goes round the wall";

    NavMesh loaded;
    EXPECT_EQ(loaded.BuildCached(Floor(), settings, file), NavMesh::CacheUse::loaded);
    EXPECT_EQ(loaded.tileCount(), built.tileCount());
    EXPECT_EQ(loaded.polygonCount(), built.polygonCount());
    EXPECT_NEAR(RouteLength(loaded), around, 1e-3f);

    // A longer wall, or other settings, is other content: built again, and stored.
    NavMesh longer;
    EXPECT_EQ(longer.BuildCached(Floor(30), settings, file), NavMesh::CacheUse::built);
    EXPECT_GT(RouteLength(longer), around + 5.0f);
    NavMeshBuildSettings wider = settings;
    wider.agentRadius = 0.8f;
    NavMesh other;
    EXPECT_EQ(other.BuildCached(Floor(30), wider, file), NavMesh::CacheUse::built);
    EXPECT_EQ(other.BuildCached(Floor(30), wider, file), NavMesh::CacheUse::loaded);
    // The worker count changes nothing in the mesh, so it keeps the key.
    NavMeshBuildSettings threads = wider;
    threads.maxThreads = 1;
    EXPECT_EQ(NavMesh::ContentKey(Floor(30), threads), NavMesh::ContentKey(Floor(30), wider));
}

TEST_F(NavMeshCache, DamagedFilesAreRebuiltAndReplaced) {
    NavMesh first;
    ASSERT_EQ(first.BuildCached(Floor(), settings, file), NavMesh::CacheUse::built);
    const std::vector<char> good = Read(file);
    ASSERT_GT(good.size(), 200u);
    const float around = RouteLength(first);

    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> spoil;
    };
    const Case cases[] = {
        {"empty", [](std::vector<char>& b) { b.clear(); }},
        {"cut in half", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"cut by one byte", [](std::vector<char>& b) { b.pop_back(); }},
        {"a byte flipped in a tile", [](std::vector<char>& b) { b[b.size() / 2] ^= 0x40; }},
        {"bytes after the mesh", [](std::vector<char>& b) { b.insert(b.end() - 8, 16, 'x'); Reseal(b); }},
        {"another magic", [](std::vector<char>& b) { b[0] = 'X'; }},
        // Checksum intact but a tile's polygon count no longer fits its size: the layout check.
        {"a tile header forged",
         [](std::vector<char>& b) {
             // Header: magic 8, format 4, key 8, params 28, tile count 4, then the first tile's
             // size (4) and its dtMeshHeader: magic, version, x, y, layer, userId, polyCount.
             const std::size_t polyCount = 8 + 4 + 8 + 28 + 4 + 4 + 6 * 4;
             int v = 0;
             std::memcpy(&v, b.data() + polyCount, 4);
             v += 1000;
             std::memcpy(b.data() + polyCount, &v, 4);
             Reseal(b);
         }},
        {"an impossible tile count",
         [](std::vector<char>& b) {
             const std::size_t at = 8 + 4 + 8 + 28;
             const std::uint32_t n = 0xffffffffu;
             std::memcpy(b.data() + at, &n, 4);
             Reseal(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> bad = good;
        c.spoil(bad);
        Write(file, bad);
        NavMesh mesh;
        std::string why;
        EXPECT_FALSE(mesh.LoadCache(file, NavMesh::ContentKey(Floor(), settings), settings, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(mesh.empty()) << "a refused file leaves the mesh as it was";
        EXPECT_EQ(mesh.BuildCached(Floor(), settings, file), NavMesh::CacheUse::built) << why;
        EXPECT_NEAR(RouteLength(mesh), around, 1e-3f);
        EXPECT_EQ(Read(file), good) << "the rebuilt mesh is stored again";
    }
}

TEST_F(NavMeshCache, AnUnwritableCacheOnlyCostsTheBuild) {
    // The cache's folder is a file: nothing can be written there, the mesh still builds.
    std::filesystem::create_directories(dir);
    Write(dir / "cache", {'x'});
    NavMesh mesh;
    EXPECT_EQ(mesh.BuildCached(Floor(), settings, file), NavMesh::CacheUse::built);
    EXPECT_GT(RouteLength(mesh), 17.0f);
    EXPECT_EQ(mesh.BuildCached(Floor(), settings, file), NavMesh::CacheUse::built);
}
