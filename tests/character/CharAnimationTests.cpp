// The character animation on the valley's people and animals: the model's animator
// follows the body's speed, surface, stance, actions and death, through the command
// channel as a player would cause them.
#include <gtest/gtest.h>

#include <filesystem>

#include "character/CharAnimation.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using nlohmann::json;
using QVTPC::HeadlessGame;

class CharAnimationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("skv-charanim-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        ASSERT_FALSE(game->Execute("new-game").contains("error"));
        game->Run(1.0);
    }
    void TearDown() override {
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    json Anim(int id) { return game->Execute("anim " + std::to_string(id)); }
    std::string State(int id) { return Anim(id)["layers"][0]["state"]; }
    std::filesystem::path dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(CharAnimationTest, WalkingSetsTheBlendValuesAndTheModelFacesTheMotion) {
    json a = Anim(0);
    ASSERT_FALSE(a.contains("error")) << a.dump();
    EXPECT_EQ(a["parameters"]["SurfaceType"], 1) << "on the ground";
    EXPECT_EQ(State(0), "Locomotion");
    EXPECT_EQ(a["parameters"]["CurrentWeapon"], -1.0) << "no fight";
    // Straight ahead: forward speed over 7 m/s, no strafe, the model keeps the body's yaw.
    ASSERT_FALSE(game->Execute("steer 0 0 0 1 0 0 1").contains("error"));
    game->Run(2.0);
    a = Anim(0);
    const double forward = a["parameters"]["MoveForward"];
    EXPECT_GT(forward, 0.2);
    EXPECT_LE(forward, 1.05);
    EXPECT_NEAR(a["parameters"]["MoveStrafe"].get<double>(), 0, 0.05);
    EXPECT_NEAR(a["yaw"].get<double>(), 0, 5);
    game->Execute("steer 0 off");
    game->Run(2.0);
    EXPECT_NEAR(Anim(0)["parameters"]["MoveForward"].get<double>(), 0, 0.05) << "standing still again";
}

TEST_F(CharAnimationTest, StanceActionsAndDeathReachTheAnimator) {
    ASSERT_EQ(game->Execute("act 0 ToMeleeFight")["accepted"], true);
    game->Run(0.1);
    json a = Anim(0);
    EXPECT_EQ(a["parameters"]["ActionType"], 4.0) << "drawing";
    game->Run(1.5);
    EXPECT_EQ(Anim(0)["parameters"]["CurrentWeapon"], 0.0) << "melee without a weapon once drawn";
    ASSERT_EQ(game->Execute("act 0 SimpleAttack")["accepted"], true);
    game->Run(0.2);
    a = Anim(0);
    const std::string attacking = a["layers"][0].contains("next") ? a["layers"][0]["next"] : a["layers"][0]["state"];
    EXPECT_EQ(attacking, "AttackUnarmed");
    EXPECT_GT(a["parameters"]["AttackMultiplier"].get<double>(), 0);
    game->Run(2.0);
    EXPECT_EQ(State(0), "Locomotion");
    game->Execute("damage 0 5000");
    game->Run(1.0);
    a = Anim(0);
    EXPECT_EQ(a["layers"][0]["state"], "Death");
    const int pose = a["parameters"]["AnimNumDeath"];
    EXPECT_TRUE(pose >= 0 && pose < 3);
}

TEST_F(CharAnimationTest, PeopleNearThePlayerAreAnimatedAndOthersAnswerWhyNot) {
    int animated = 0;
    for (int id = 1; id < 40; ++id)
        if (!Anim(id).contains("error")) ++animated;
    EXPECT_GE(animated, 2) << "the townsman and the farmer near the start";
    EXPECT_NE(Anim(9999)["error"].get<std::string>().find("no record"), std::string::npos);
}

}  // namespace
