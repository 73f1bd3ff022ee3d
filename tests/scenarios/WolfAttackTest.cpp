// A wolf that comes upon the player in the valley, through the command channel alone
// (spawn, animal, get, run): it notices the player, stands warning it for two seconds,
// then closes in and bites in combos; the same seed gives the same attack, bite for bite.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using nlohmann::json;
using QVTPC::HeadlessGame;

struct Attack {
    std::vector<std::string> transcript;
    std::vector<std::string> states;  // the wolf's state every 0.1 s
    float healthBefore = 0, healthAfter = 0;
};

class WolfAttackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("skv-wolf-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Attack Run(std::uint64_t seed) {
        Attack at;
        auto game = std::make_unique<HeadlessGame>(QVTPC::RegisterAllCommandFamilies, HeadlessGame::kDefaultScene, seed);
        game->SetAutoSave(false);
        auto cmd = [&](const std::string& line) {
            json a = game->Execute(line);
            at.transcript.push_back(line + " -> " + a.dump());
            return a;
        };
        cmd("new-game");
        cmd("run 1");
        // The valley's people stand where they are.
        for (auto* h : QVTPC::TPCObjectsManager::GetAll<QVTPC::LifeObject>(true))
            if (h->UniqID() != 0 && QVTPC::ObjectsHandlers::Get(h->UniqID()))
                cmd("steer " + std::to_string(h->UniqID()) + " 0 0 0");
        // The player on the town's flat, away from the others; the wolf 8 m in front.
        cmd("teleport 0 -15 0 -10");
        cmd("run 0.1");
        at.healthBefore = cmd("get currentHealth 0")["value"];
        const std::string W = std::to_string(cmd("spawn 3001 -15 0 -18 0")["id"].get<int>());
        for (int i = 0; i < 150; ++i) {
            cmd("run 0.1");
            json a = cmd("animal " + W);
            at.states.push_back(a.value("state", std::string("none")));
        }
        at.healthAfter = cmd("get currentHealth 0")["value"];
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        return at;
    }
    std::filesystem::path dir;
};

TEST_F(WolfAttackTest, AWolfWarnsThenAttacksThePlayerAndTheSameSeedReplaysIt) {
    const Attack first = Run(5);
    // Roaming, then warning for 2 s (20 samples), then attacking to the end.
    std::size_t warnFrom = first.states.size(), attackFrom = first.states.size();
    for (std::size_t i = 0; i < first.states.size(); ++i) {
        if (first.states[i] == "preparingAttack" && warnFrom == first.states.size()) warnFrom = i;
        if (first.states[i] == "attacking" && attackFrom == first.states.size()) attackFrom = i;
    }
    ASSERT_LT(warnFrom, 15u) << "the wolf notices the player within a second and a half";
    ASSERT_LT(attackFrom, first.states.size());
    EXPECT_NEAR(static_cast<double>(attackFrom - warnFrom), 20.0, 1.0) << "two seconds of warning";
    for (std::size_t i = attackFrom; i < first.states.size(); ++i) EXPECT_EQ(first.states[i], "attacking") << i;
    EXPECT_LT(first.healthAfter, first.healthBefore) << "the wolf bit the player";

    const Attack again = Run(5);
    ASSERT_EQ(again.transcript.size(), first.transcript.size());
    for (std::size_t i = 0; i < first.transcript.size(); ++i)
        ASSERT_EQ(again.transcript[i], first.transcript[i]) << "line " << i;
}

}  // namespace
