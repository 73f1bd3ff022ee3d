// Two townsmen with short swords fight on the valley's town ground through the command
// channel alone (spawn, take, equip, select, stance, steer, act) until one of them dies;
// the same seed gives the same fight, blow for blow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using nlohmann::json;
using QVTPC::HeadlessGame;

struct Duel {
    std::vector<std::string> transcript;  // every answer, in order
    int winner = -1, loser = -1;
    int rounds = 0;
    int guards = 0;  // rounds B raised its guard
    float winnerExperienceBefore = 0, winnerExperienceAfter = 0;
    json deadActs;
};

class MeleeDuelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("skv-duel-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Duel Fight(std::uint64_t seed) {
        Duel d;
        auto game = std::make_unique<HeadlessGame>(QVTPC::RegisterAllCommandFamilies, HeadlessGame::kDefaultScene, seed);
        game->SetAutoSave(false);
        auto cmd = [&](const std::string& line) {
            json a = game->Execute(line);
            d.transcript.push_back(line + " -> " + a.dump());
            EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
            return a;
        };
        auto health = [&](int id) { return cmd("get currentHealth " + std::to_string(id))["value"].get<float>(); };
        cmd("new-game");
        // On the town's flat, 4 m apart, facing each other.
        const int a = cmd("spawn 1 -15 0 -10 0")["id"];
        const int b = cmd("spawn 1 -15 0 -6 180")["id"];
        for (const auto& [who, z] : {std::pair{a, -10}, std::pair{b, -6}}) {
            const int sword = cmd("spawn 2000 -15 0 " + std::to_string(z))["id"];
            cmd("take " + std::to_string(who) + " " + std::to_string(sword));
            cmd("equip " + std::to_string(who) + " " + std::to_string(sword));
        }
        const std::string A = std::to_string(a), B = std::to_string(b);
        auto experience = [&](int id) { return cmd("get expirence " + std::to_string(id))["value"].get<float>(); };
        const float experienceA = experience(a), experienceB = experience(b);
        cmd("run 1.2");  // bodies near the player
        // Both are held by the command from here on, back on their spots: the valley's
        // brains would walk them off on errands of their own in the middle of the fight.
        for (const auto& [who, z] : {std::pair{a, -10}, std::pair{b, -6}}) {
            cmd("steer " + std::to_string(who) + " 0 0 0");
            cmd("teleport " + std::to_string(who) + " -15 0 " + std::to_string(z));
        }
        cmd("select " + A + " " + B);
        cmd("select " + B + " " + A);
        EXPECT_EQ(cmd("stance " + A + " melee")["accepted"], true);
        EXPECT_EQ(cmd("stance " + B + " melee")["accepted"], true);
        cmd("run 1.1");
        // A closes in; melee spacing stops it 1.2 m from B.
        cmd("steer " + A + " 0 0 1");
        cmd("run 1.5");
        cmd("steer " + A + " 0 0 0");
        while (d.rounds < 400) {
            ++d.rounds;
            // A swings; every fourth round B answers a moment later with a blow, and two
            // rounds after each blow it raises its guard before A's blow lands.
            cmd("act " + A + " SimpleAttack");
            cmd("run 0.2");
            const bool guard = d.rounds % 4 == 3;
            if (guard || d.rounds % 4 == 1) {
                json answer = cmd("act " + B + (guard ? " AttackToBlock" : " SimpleAttack"));
                if (guard && answer["accepted"] == true) ++d.guards;
            }
            cmd("run 0.2");
            if (health(a) <= 0 || health(b) <= 0) break;
        }
        const bool aDied = health(a) <= 0;
        d.loser = aDied ? a : b;
        d.winner = aDied ? b : a;
        d.deadActs = cmd("act " + std::to_string(d.loser) + " SimpleAttack");
        d.winnerExperienceBefore = aDied ? experienceB : experienceA;
        d.winnerExperienceAfter = experience(d.winner);
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        return d;
    }
    std::filesystem::path dir;
};

TEST_F(MeleeDuelTest, SwordFightEndsInADeathAndReplaysTheSameForTheSameSeed) {
    const Duel first = Fight(7);
    ASSERT_LT(first.rounds, 400) << "nobody died";
    EXPECT_GE(first.winner, 0);
    EXPECT_GT(first.guards, 0) << first.rounds << " rounds";
    EXPECT_EQ(first.deadActs["accepted"], false);
    EXPECT_EQ(first.deadActs["reason"], "dead");
    EXPECT_GT(first.winnerExperienceAfter, first.winnerExperienceBefore) << "the killer earns the kill";

    const Duel again = Fight(7);
    EXPECT_EQ(again.rounds, first.rounds);
    EXPECT_EQ(again.winner, first.winner);
    ASSERT_EQ(again.transcript.size(), first.transcript.size());
    for (std::size_t i = 0; i < first.transcript.size(); ++i)
        ASSERT_EQ(again.transcript[i], first.transcript[i]) << "line " << i;
}

}  // namespace
