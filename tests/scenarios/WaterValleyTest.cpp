// The valley's water and grass seen through the `water` command: points computed once at
// level build and the under-water pass following the player in the pond.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using nlohmann::json;

// Adds 1.1 simulated seconds to the valley fixture's setup, so the first `water` reading comes
// from a world already running.
class WaterValleyTest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the run would go ahead on a half-built fixture.
        if (HasFatalFailure()) return;
        Cmd("run 1.1");
    }
};

TEST_F(WaterValleyTest, PointsComputedOnceAndTheUnderWaterPassFollowsTheDive) {
    json w = Cmd("water");
    ASSERT_TRUE(w.contains("shorePoints")) << w.dump();
    EXPECT_GT(w["shorePoints"].get<int>(), 0);
    EXPECT_GT(w["foamPoints"].get<int>(), 0);
    EXPECT_EQ(w["underWater"], false);
    Cmd("run 2");
    json later = Cmd("water");
    // Compares counts, not positions: points added again during the two seconds would raise them.
    EXPECT_EQ(later["shorePoints"], w["shorePoints"]);
    EXPECT_EQ(later["foamPoints"], w["foamPoints"]);

    json pond = Cmd("where pond");
    ASSERT_TRUE(pond.contains("pos")) << pond.dump();
    const auto& p = pond["pos"];
    ASSERT_FALSE(Cmd("teleport 0 " + std::to_string(p[0].get<float>()) + " " +
                     std::to_string(p[1].get<float>() + 0.5f) + " " + std::to_string(p[2].get<float>()))
                     .contains("error"));
    Cmd("steer 0 0 0 1");
    Cmd("run 1");
    // Only an upper bound, so zero ripples also passes.
    EXPECT_LE(Cmd("water")["ripples"].get<int>(), 64);
    // The vertical component goes from 0 to -1, turning the swim into a dive.
    Cmd("steer 0 0 -1 0");
    Cmd("run 1");
    // Asserted first, so a failure on the next line means the pass missed a dive that did happen.
    ASSERT_EQ(Cmd("pos 0")["surface"], "underWater");
    EXPECT_EQ(Cmd("water")["underWater"], true);
}
