// A townsman hunts a deer on the valley's town ground with a bow, through the command
// channel alone (spawn, take, equip, set, stance, select, pos, steer, act, projectiles), until
// the deer dies: arrows count down, fly, land in the deer; the same seed gives the same
// hunt, shot for shot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using nlohmann::json;
using QVTPC::HeadlessGame;

struct Hunt {
    std::vector<std::string> transcript;
    int shots = 0;
    bool deerDead = false;
    int sawFlying = 0;
    int sawStuckInDeer = 0;
    json refusedWhenEmpty;
};

class RangedHuntTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("skv-hunt-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Hunt Run(std::uint64_t seed) {
        Hunt h;
        auto game = std::make_unique<HeadlessGame>(QVTPC::RegisterAllCommandFamilies, HeadlessGame::kDefaultScene, seed);
        game->SetAutoSave(false);
        auto cmd = [&](const std::string& line) {
            json a = game->Execute(line);
            h.transcript.push_back(line + " -> " + a.dump());
            EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
            return a;
        };
        cmd("new-game");
        // The hunter on the town's flat facing +z; the deer 12 m ahead.
        const int hunter = cmd("spawn 1 -15 0 -10 0")["id"];
        const int deer = cmd("spawn 3002 -15 0 2 90")["id"];
        const std::string H = std::to_string(hunter), D = std::to_string(deer);
        cmd("set dexterity " + H + " 5");
        const int bow = cmd("spawn 2020 -15 0 -10")["id"];
        cmd("take " + H + " " + std::to_string(bow));
        cmd("equip " + H + " " + std::to_string(bow));
        const int bundle = cmd("spawn 1001 -15 0 -10")["id"];
        cmd("take " + H + " " + std::to_string(bundle));
        // Bodies near the player; the hunter's own brain is held off by the steering, so
        // that the commands alone hunt.
        for (int i = 0; i < 30 && game->Execute("steer " + H + " 0 0 0 0 0 1").contains("error"); ++i) cmd("run 0.1");
        // The valley's own people stand aside too (a hungry one would hunt the deer).
        for (auto* p : QVTPC::TPCObjectsManager::GetAll<QVTPC::HumanoidObject>(true))
            if (p->UniqID() != 0 && p->UniqID() != hunter) game->Execute("steer " + std::to_string(p->UniqID()) + " 0 0 0");
        cmd("run 0.2");
        EXPECT_EQ(cmd("stance " + H + " shoot")["accepted"], true);
        cmd("select " + H + " " + D);
        cmd("steer " + H + " 0 0 0 0 0 1");
        // A deer that is hit turns on the hunter; held in place, it stays a target at range.
        cmd("steer " + D + " 0 0 0");
        cmd("run 1.1");
        auto health = [&] { return cmd("get currentHealth " + D)["value"].get<float>(); };
        while (h.shots < 40 && health() > 0) {
            // Aim from the hunter's shoot point at the deer's chest, wherever it stands now.
            const json me = cmd("pos " + H)["pos"], it = cmd("pos " + D)["pos"];
            const float dx = it[0].get<float>() - me[0].get<float>();
            const float dy = it[1].get<float>() + 0.8f - (me[1].get<float>() + 1.53f);
            const float dz = it[2].get<float>() - me[2].get<float>();
            cmd("steer " + H + " 0 0 0 " + std::to_string(dx) + " " + std::to_string(dy) + " " + std::to_string(dz));
            json shot = cmd("act " + H + " SimpleAttack");
            // Once the attack pool is spent a shot takes twice as long: wait for the bow.
            for (int wait = 0; wait < 4 && shot["accepted"] != true && shot["reason"] == "busy"; ++wait) {
                cmd("run 0.6");
                shot = cmd("act " + H + " SimpleAttack");
            }
            if (shot["accepted"] != true) break;
            ++h.shots;
            cmd("run 0.6");  // the arrow leaves at 0.5 s
            json p = cmd("projectiles");
            h.sawFlying += static_cast<int>(p["flying"].size());
            cmd("run 0.6");
            const json after = cmd("projectiles");
            for (const json& s : after["stuck"])
                if (s["body"] == deer) ++h.sawStuckInDeer;
        }
        h.deerDead = health() <= 0;
        // Shoot the quiver empty; then the bow refuses.
        for (int i = 0; i < 20; ++i) {
            json shot = cmd("act " + H + " SimpleAttack");
            if (shot["accepted"] != true && shot["reason"] == "nothing to shoot") {
                h.refusedWhenEmpty = shot;
                break;
            }
            cmd("run 1.2");
        }
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        return h;
    }
    std::filesystem::path dir;
};

TEST_F(RangedHuntTest, AHunterShootsADeerDeadAndTheSameSeedReplaysTheHunt) {
    const Hunt first = Run(11);
    ASSERT_TRUE(first.deerDead) << "after " << first.shots << " shots";
    EXPECT_GT(first.shots, 0);
    EXPECT_LE(first.shots, 10) << "one bundle of ten arrows";
    EXPECT_GT(first.sawFlying, 0) << "arrows are seen in flight";
    EXPECT_GT(first.sawStuckInDeer, 0) << "arrows stick in the deer";
    EXPECT_EQ(first.refusedWhenEmpty["accepted"], false) << "an empty quiver refuses the shot";

    const Hunt again = Run(11);
    ASSERT_EQ(again.transcript.size(), first.transcript.size());
    for (std::size_t i = 0; i < first.transcript.size(); ++i)
        ASSERT_EQ(again.transcript[i], first.transcript[i]) << "line " << i;
}

}  // namespace
