// The job, give-job and faction commands on the valley.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/records/HumanoidObject.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;

// Each test plays in its own headless game, started afresh in a temporary folder, and talks to it
// through the same command lines a user would type. SetUp also picks one living person besides the
// player, whose id the tests build their commands from.
class JobCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep the folders apart when several tests run at the
        // same time.
        dir = std::filesystem::temp_directory_path() /
              ("skv-job-cmd-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run are cleared before the
        // folder is used.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies);
        ASSERT_FALSE(game->Execute("new-game").contains("error"));
        // Starts at 1 because record 0 is the player. The npc < 0 condition ends the search at the
        // first living humanoid, so the lowest such id is taken.
        for (int id = 1; id < 10000 && npc < 0; ++id)
            if (auto* h = TPCObjectsManager::GetAs<HumanoidObject>(id); h && !h->IsDead()) npc = id;
        ASSERT_GE(npc, 0) << "the valley has no person besides the player";
    }
    void TearDown() override {
        // The game goes first, while the global records and handlers still exist, and the folder
        // goes last, when no game is left to use it.
        game.reset();
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    json Run(const std::string& line) { return game->Execute(line); }
    std::string Id() const { return std::to_string(npc); }

    std::filesystem::path dir;
    std::unique_ptr<HeadlessGame> game;
    // Stays -1 when nobody is found, which the assertion in SetUp turns into a failure.
    int npc = -1;
};

// Gives two jobs in a row and checks that each takes over at once, with the one it interrupts
// moved to the front of the queue.
TEST_F(JobCommandTest, GiveJobPreemptsAndJobShowsTheAgenda) {
    const json before = Run("job " + Id());
    ASSERT_FALSE(before.contains("error")) << before.dump();
    // Every person has an AI controller from the start (off screen at least).
    ASSERT_TRUE(before["state"].is_object()) << before.dump();
    EXPECT_TRUE(before["state"]["move"].is_string());
    EXPECT_TRUE(before["state"]["action"].is_string());
    ASSERT_TRUE(before["queue"].is_array());

    const json given = Run("give-job " + Id() + " moveTo 1.5 2 -3");
    ASSERT_FALSE(given.contains("error")) << given.dump();
    EXPECT_EQ(given["current"]["type"], "moveTo");
    // A moveTo aims at a point and not at a record, hence the -1.
    EXPECT_EQ(given["current"]["target"], -1);
    // 1.5, 2 and -3 have exact binary forms, so they can be compared without a tolerance.
    EXPECT_EQ(given["current"]["position"], json::array({1.5, 2.0, -3.0}));
    // A person who was idle has no job to put back, so the front of the queue is checked only when
    // there was one.
    if (before["current"]["type"] != "none") {
        EXPECT_EQ(given["queue"][0], before["current"]);  // the interrupted job waits in front
    }
    // No game time passes between the two commands, so the whole replies can be compared, states
    // included.
    EXPECT_EQ(Run("job " + Id()), given);

    // The moveTo given above is now interrupted in its turn and has to lead the queue.
    const json kill = Run("give-job " + Id() + " kill 0");
    ASSERT_FALSE(kill.contains("error")) << kill.dump();
    EXPECT_EQ(kill["current"]["type"], "kill");
    EXPECT_EQ(kill["current"]["target"], 0);
    EXPECT_EQ(kill["queue"][0]["type"], "moveTo");
}

TEST_F(JobCommandTest, JobNamesTheStatesCarryingItOutOnScreen) {
    // Near the player the person has a body and its on-screen states.
    for (int i = 0; i < 30 && !ObjectsHandlers::Get(npc); ++i) Run("run 0.1");
    ASSERT_NE(ObjectsHandlers::Get(npc), nullptr);
    const auto* p = TPCObjectsManager::Get(npc);
    // Six units away, so the walk is still under way when the states are read 0.1 s later.
    const engine::Vector3 far = p->Position() + engine::Vector3(6, 0, 0);
    Run("give-job " + Id() + " moveTo " + std::to_string(far.x) + " " + std::to_string(far.y) + " " +
        std::to_string(far.z));
    // A new job changes the running states only when the controller is next updated, so some time
    // must pass before they are asked for.
    Run("run 0.1");
    EXPECT_EQ(Run("job " + Id())["state"], (json{{"move", "WalkToAIState"}, {"action", "MoveToCompleterAIState"}}));
    Run("give-job " + Id() + " kill 0");
    Run("run 0.1");
    EXPECT_EQ(Run("job " + Id())["state"], (json{{"move", "FightingMovingAIState"}, {"action", "FightingAIState"}}));
}

// After each refused line the person's current job and queue must equal those read at the start.
// No line advances the game, so a difference could come only from the command itself.
TEST_F(JobCommandTest, BadJobsAreRefusedAndChangeNothing) {
    const json before = Run("job " + Id());
    const std::string cases[] = {
        "give-job " + Id() + " fly 1 2 3",           // unknown type
        "give-job " + Id() + " moveTo 1 2",          // incomplete point
        "give-job " + Id() + " moveTo 0x1 2 3",      // not decimal
        "give-job " + Id() + " kill 9999",           // no such record
        "give-job " + Id() + " kill " + Id(),        // itself
        "give-job " + Id() + " sleep 0",             // not a bed
        "give-job " + Id() + " eat 0",               // not food
        "give-job " + Id() + " none",                // no job
        "give-job " + Id() + " autoActivateDialog " + Id(),
        "give-job 0 moveTo 1 2 3",                   // the player has no executor
        "give-job 9999 moveTo 1 2 3",
        "job 9999",
        "job -1",
        "faction 9999",
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(line);
        const json r = Run(line);
        EXPECT_TRUE(r.contains("error")) << r.dump();
        EXPECT_EQ(Run("job " + Id())["current"], before["current"]);
        EXPECT_EQ(Run("job " + Id())["queue"], before["queue"]);
    }
}

TEST_F(JobCommandTest, FactionNamesTheTemplatesFactionAndItsAttitudes) {
    const json r = Run("faction " + Id());
    ASSERT_FALSE(r.contains("error")) << r.dump();
    ASSERT_TRUE(r["faction"].is_object()) << r.dump();
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix; a name without it gives npos, not 0.
    EXPECT_EQ(r["faction"]["name"].get<std::string>().rfind("factions/", 0), 0u);
    EXPECT_TRUE(r["faction"]["attitudes"].is_array());
    const json p = Run("faction 0");
    ASSERT_TRUE(p["faction"].is_object()) << p.dump();
    EXPECT_EQ(p["faction"]["name"], "factions/Player");
}

}  // namespace

namespace {

TEST_F(JobCommandTest, TheTownsmanOwnsTheInnBedAndTrades) {
    HumanoidObject* townsman = nullptr;
    BedRepairIntrObj* bed = nullptr;
    // Both records are looked for in one pass that goes through all the ids, since either may come
    // first. Should several match, the last one counts.
    for (int id = 1; id < 10000; ++id) {
        auto* rec = TPCObjectsManager::Get(id);
        if (!rec) continue;
        if (auto* h = dynamic_cast<HumanoidObject*>(rec); h && h->PrefubId() == 1)
            townsman = h;
        // The inn's bed (the valley has others in its homes).
        if (auto* b = dynamic_cast<BedRepairIntrObj*>(rec); b && engine::Vector3::Distance(b->Position(), {12, 0, 30}) < 1.0f)
            bed = b;
    }
    ASSERT_NE(townsman, nullptr);
    ASSERT_NE(bed, nullptr);
    auto& kb = townsman->HumAiKnowelegeBase();
    EXPECT_EQ(kb.ActiveAiTemplates(),
              std::vector<HumAIKnowelegeBase::HumAITemplates>{HumAIKnowelegeBase::HumAITemplates::trading});
    EXPECT_FLOAT_EQ(kb.HomePositionRandom(), 4.0f);
    EXPECT_EQ(kb.MyBed(), bed);
    // Tired, the townsman is sent to that bed on the next visits of its handler.
    townsman->SetParametr(LifeObject::SpecifedParams::energy, 0);
    // The current job is ended and the waiting ones dropped, so that no earlier work competes with
    // the sleep that zero energy calls for.
    kb.CompleteCurrentAIJob();
    kb.AiJobsList().clear();
    ASSERT_FALSE(Run("run 3").contains("error"));
    EXPECT_EQ(kb.CurrentAiJob().JobType(), AIJobTypes::sleep);
    EXPECT_EQ(kb.CurrentAiJob().TargetId(), bed->UniqID());
}

}  // namespace
