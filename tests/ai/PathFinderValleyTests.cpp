// Walkers steered by the path finder over the test valley's navigation mesh (terrain and
// buildings): round the inn from behind it, and in through its door to the bed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "ai/PathFinder.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using engine::Vector3;
using QVTPC::PathFinder;

// The valley's mesh and a clock the walk advances.
class ValleyMesh : public PathFinder::IMeshService {
  public:
    explicit ValleyMesh(const engine::NavMesh& mesh) : mesh_(mesh) {}
    float GameTime() override { return now; }
    float now = 0;

  protected:
    const engine::NavMesh* Mesh() override { return &mesh_; }

  private:
    const engine::NavMesh& mesh_;
};

// The inn's walls: x 7-17, z 26-34, 0.3 m thick, a door gap in the south wall at x 14.5-16.1.
bool InsideAWall(const Vector3& p) {
    const bool westOrEast = (std::fabs(p.x - 7) < 0.15f || std::fabs(p.x - 17) < 0.15f) && p.z > 25.85f && p.z < 34.15f;
    const bool north = std::fabs(p.z - 34) < 0.15f && p.x > 6.85f && p.x < 17.15f;
    const bool south = std::fabs(p.z - 26) < 0.15f && p.x > 6.85f && p.x < 17.15f && !(p.x > 14.5f && p.x < 16.1f);
    return westOrEast || north || south;
}

class PathFinderValleyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skv-path-valley-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        ASSERT_FALSE(game->Execute("new-game").contains("error"));
        service = std::make_unique<ValleyMesh>(engine::NavMesh::Of(*game->scene()));
        PathFinder::SetMeshService(service.get());
    }
    void TearDown() override {
        PathFinder::SetMeshService(nullptr);
        service.reset();
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    Vector3 Ground(float x, float z) {
        Vector3 p;
        EXPECT_TRUE(PathFinder::TryGetClosestNavPoint({x, 1, z}, 4, p)) << x << ", " << z;
        return p;
    }
    // Walks at 3 m/s along the path finder's direction, keeping to the ground; answers
    // the seconds it took, or -1 when it never arrived within `limit`.
    float Walk(Vector3 pos, const Vector3& target, float limit) {
        PathFinder pf(1.0f);
        pf.Update(pos, target);
        constexpr float kStep = 0.03f;
        for (float t = 0; t < limit; t += kStep) {
            if (Vector3::Distance({pos.x, 0, pos.z}, {target.x, 0, target.z}) < 0.3f) return t;
            service->now += kStep;
            pos = pos + pf.GetDirection() * (3.0f * kStep);
            engine::NavMeshHit hit;
            if (service->SamplePosition(pos, hit, 2.0f, 1)) pos.y = hit.position.y;
            EXPECT_FALSE(InsideAWall(pos)) << "walked through a wall at " << pos.x << ", " << pos.z;
            if (InsideAWall(pos)) return -1;
            pf.UpdateMyPos(pos);
        }
        return -1;
    }

    std::filesystem::path dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::unique_ptr<ValleyMesh> service;
};

TEST_F(PathFinderValleyTest, AWalkerBehindTheInnGetsRoundItToTheFront) {
    const Vector3 behind = Ground(12, 37), front = Ground(12, 22);
    ASSERT_TRUE(PathFinder::HasPath(behind, front));
    const float t = Walk(behind, front, 30.0f);
    ASSERT_GT(t, 0.0f) << "never reached the front of the inn";
    // Straight through would be 15 m (5 s); round a side of the inn is longer.
    EXPECT_GT(t, 6.0f);
}

TEST_F(PathFinderValleyTest, AWalkerGoesInThroughTheDoorToTheBed) {
    const Vector3 outside = Ground(10, 22), bed = Ground(10, 30);
    const float t = Walk(outside, bed, 30.0f);
    ASSERT_GT(t, 0.0f) << "never reached the bed";
    EXPECT_GT(t, 8.0f / 3.0f) << "the south wall is in the way: the route goes by the door";
}

}  // namespace
