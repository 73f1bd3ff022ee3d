// A world start with the navigation mesh kept on disk: the first start builds and stores
// it, the next reads it back, and a damaged file is rebuilt without costing the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/support/ScopedDataDir.hpp"

using namespace QVTPC;
using nlohmann::json;

TEST(NavMeshCacheWorld, TheValleysMeshIsStoredReadBackAndRebuiltWhenDamaged) {
    skvtest::ScopedDataDir dir("navcache");
    const auto cache = dir.path() / "cache";
    auto game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies);
    game->SetNavMeshCacheDir(cache);
    auto route = [&] { return game->Execute("path 0 0 0 40 0 -20"); };

    ASSERT_FALSE(game->Execute("new-game").contains("error"));
    EXPECT_FALSE(game->navMeshFromCache());
    const json built = route();
    ASSERT_EQ(built["status"], "complete") << built.dump();
    const int polygons = engine::NavMesh::Of(*game->scene()).polygonCount();
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(cache), {}), 1);
    const auto file = std::filesystem::directory_iterator(cache)->path();

    ASSERT_FALSE(game->Execute("new-game").contains("error"));
    EXPECT_TRUE(game->navMeshFromCache());
    EXPECT_EQ(engine::NavMesh::Of(*game->scene()).polygonCount(), polygons);
    EXPECT_EQ(route(), built);

    // Cut short: the start rebuilds the mesh and stores it again.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
    ASSERT_FALSE(game->Execute("new-game").contains("error"));
    EXPECT_FALSE(game->navMeshFromCache());
    EXPECT_EQ(route(), built);
    ASSERT_FALSE(game->Execute("new-game").contains("error"));
    EXPECT_TRUE(game->navMeshFromCache());

    game.reset();
    TPCObjectsManager::Reset();
    ObjectsHandlers::RemoveAll();
}
