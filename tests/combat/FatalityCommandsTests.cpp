// The slow-motion camera in the headless game: `timescale` answers the speed of the
// world, a kill by the player slows it, and saving, loading or a new world in the middle
// of a sequence leave it at normal speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "combat/CameraFatalityEffect.hpp"
#include "combat/FatalityDetector.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/TimeScaleManager.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;

class FatalityCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skv-fatality-cmd-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        QVTimeScale::TimeScaleManager::Reset();
        game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies);
        StartWorld();
    }
    void TearDown() override {
        game.reset();
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
        QVTimeScale::TimeScaleManager::Reset();
        std::filesystem::remove_all(dir);
    }
    // A new world with a main camera 3 m beside the player and a townsman in front of it.
    void StartWorld() {
        ASSERT_FALSE(Cmd("new-game").contains("error"));
        ASSERT_FALSE(Cmd("run 1").contains("error"));
        ASSERT_NE(FatalityDetector::Inst(), nullptr) << "the world has a detector once the player shows";
        json p = Cmd("pos 0");
        ASSERT_TRUE(p.contains("pos")) << p.dump();
        const float x = p["pos"][0], y = p["pos"][1], z = p["pos"][2];
        engine::Node* cam = game->scene()->CreateNode("MainCamera");
        cam->AddComponent<engine::MainCamera>();
        cam->SetPosition({x + 3.0f, y + 1.5f, z});
        townsman = Person(x, y, z + 1.5f);
        ASSERT_GE(townsman, 0);
        ASSERT_FALSE(Cmd("run 2").contains("error"));
        ASSERT_NE(CameraFatalityEffect::Inst(), nullptr) << "the effect sits on the main camera";
    }
    // A townsman with a sword (something to loot, so that the corpse is not cleared the
    // moment it falls).
    int Person(float x, float y, float z) {
        json s = Cmd("spawn 1 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
        if (!s.contains("id")) return -1;
        const int id = s["id"];
        auto* man = TPCObjectsManager::GetAs<HumanoidObject>(id);
        auto* sword = TPCObjectsManager::CreatNewWeapon(man->Position(), engine::Quaternion::identity(), 2000);
        sword->StartUse(id);
        EXPECT_TRUE(man->TryEquip(*sword));
        return id;
    }
    json Cmd(const std::string& line) { return game->Execute(line); }
    void ExpectSpeed(float scale, float step) {
        json t = Cmd("timescale");
        EXPECT_FLOAT_EQ(t["timeScale"].get<float>(), scale) << t.dump();
        EXPECT_FLOAT_EQ(t["fixedDeltaTime"].get<float>(), step) << t.dump();
    }

    std::filesystem::path dir;
    std::unique_ptr<HeadlessGame> game;
    int townsman = -1;
};

TEST_F(FatalityCommandsTest, AKillByThePlayerSlowsTheWorldAndItComesBack) {
    ExpectSpeed(1.0f, 0.03f);
    EXPECT_TRUE(Cmd("timescale now").contains("error")) << "no arguments";
    json d = Cmd("damage " + std::to_string(townsman) + " 100000 0");
    ASSERT_FALSE(d.contains("error")) << d.dump();
    Cmd("run 0.1");

    ExpectSpeed(0.1f, 0.003f);
    Cmd("run 5");
    ExpectSpeed(1.0f, 0.03f);

    // A corpse with nothing on it is cleared at once: the sequence ends with it.
    json s = Cmd("spawn 1 0 0 3");
    ASSERT_TRUE(s.contains("id"));
    Cmd("run 2");
    Cmd("damage " + std::to_string(s["id"].get<int>()) + " 100000 0");
    Cmd("run 0.2");
    EXPECT_FALSE(Cmd("dump " + std::to_string(s["id"].get<int>())).contains("id"));
    ExpectSpeed(1.0f, 0.03f);
}

TEST_F(FatalityCommandsTest, SavingLoadingOrANewWorldDuringSlowMotionLeaveNormalSpeed) {
    Cmd("damage " + std::to_string(townsman) + " 100000 0");
    Cmd("run 0.1");
    ExpectSpeed(0.1f, 0.003f);
    json saved = Cmd("save 1 force");
    EXPECT_FALSE(saved.contains("error")) << saved.dump();
    Cmd("run 5");
    ExpectSpeed(1.0f, 0.03f);

    // The player's own death, with a new world and then a load in the middle of it.
    const int killer = Person(2, 0, 2);
    Cmd("run 2");
    json d = Cmd("damage 0 100000 " + std::to_string(killer));
    ASSERT_EQ(d["dead"], true) << d.dump();
    Cmd("run 0.5");
    ExpectSpeed(0.1f, 0.003f);
    StartWorld();
    ExpectSpeed(1.0f, 0.03f);
    Cmd("damage 0 100000 " + std::to_string(townsman));
    Cmd("run 0.5");
    ExpectSpeed(0.1f, 0.003f);
    json loaded = Cmd("load 1");
    EXPECT_FALSE(loaded.contains("error")) << loaded.dump();
    ExpectSpeed(1.0f, 0.03f);
    EXPECT_FALSE(CameraFatalityEffect::BlockCameraController);
}

}  // namespace
