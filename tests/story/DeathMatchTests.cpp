// The death match in its own scene: the hero's strengthening, opponents every 10 s at
// rising levels (the same for the same seed), no opponents while the hero is dead, the
// tidy-up (a looted body stays while in use, a fighter keeps its fight, the idle go to
// the centre) and the arena command.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/records/AIJobData.hpp"
#include "core/records/ArenaObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/time/Time.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "story/DeathMatchController.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;
using DP = LifeObject::DependetParams;
using SP = LifeObject::SpecifedParams;

// The helpers drive one headless game through its command line and read the result from
// process-wide objects such as the controller and the object registry. Start may be called again
// inside a test, which replaces the game, so objects fetched earlier must not be used afterwards;
// Watch fetches the controller anew for that reason.
class DeathMatchTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(1); }
    void TearDown() override {
        Stop();
        std::filesystem::remove_all(dir);
    }
    void Start(std::uint64_t seed, const char* scene = "scenes/deathmatch") {
        Stop();
        // The process id and test name keep test processes running side by side out of each
        // other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("skv-arena-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Set before the game is built, so that the game already finds this test's folder when it
        // starts.
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies, scene, seed);
        // A failed ASSERT leaves only Start. Called from SetUp it also keeps the test body from
        // running, but called from a test body it lets that test go on.
        ASSERT_FALSE(Cmd("new-game").contains("error"));
    }
    // The game goes first, then the static registries that outlive it, so that the next game
    // starts with empty ones. With no game yet, as on the first Start, the reset does nothing.
    void Stop() {
        game.reset();
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
    }
    json Cmd(const std::string& line) { return game->Execute(line); }
    static double Now() { return engine::Time::timeAsDouble(); }
    // Frame by frame until `done` holds or `limit` seconds of frames have run.
    void Until(const std::function<bool()>& done, double limit) {
        // The condition is tested before each frame, so nothing runs if it already holds. The
        // limit adds up frame lengths, not the game clock, and reaching it is silent: the caller
        // has to check the outcome itself.
        for (double ran = 0; !done() && ran < limit; ran += HeadlessGame::kFrame) game->Run(HeadlessGame::kFrame);
    }
    LifeObject* Player() { return TPCObjectsManager::GetAs<LifeObject>(0); }
    int SpawnHumanoid(int tmpl, float x, float z, bool armed) {
        // A refused spawn has no id, and converting the missing value to int throws, which fails
        // the test here instead of carrying a bad id further.
        const int id = Cmd("spawn " + std::to_string(tmpl) + " " + std::to_string(x) + " 0 " + std::to_string(z))["id"];
        if (armed) {
            // The sword is spawned on the same spot as its taker, so that distance cannot stand in
            // the way of the take.
            const int sword = Cmd("spawn 2000 " + std::to_string(x) + " 0 " + std::to_string(z))["id"];
            EXPECT_FALSE(Cmd("take " + std::to_string(id) + " " + std::to_string(sword)).contains("error"));
        }
        return id;
    }

    struct SpawnSeen {
        double at;
        int level;
        float x, z;
        // Compares times and positions exactly, without tolerance, so equal lists mean a true
        // replay of the match.
        bool operator==(const SpawnSeen&) const = default;
        friend void PrintTo(const SpawnSeen& s, std::ostream* os) {
            *os << "{" << s.at << " s, level " << s.level << ", at " << s.x << " " << s.z << "}";
        }
    };
    // The first `count` spawns of the running match, with the hero kept alive.
    std::vector<SpawnSeen> Watch(int count) {
        DeathMatchController* dm = DeathMatchController::Inst();
        std::vector<SpawnSeen> seen;
        // Opponents stop coming while the hero is dead, so his death would starve the watch.
        Player()->GodMode = true;
        // Counting from the present value records only the spawns that come after this call.
        int last = dm->SpawnCount();
        Until(
            [&] {
                if (dm->SpawnCount() != last) {
                    last = dm->SpawnCount();
                    // The newest opponent is the last in the list. One entry is recorded per
                    // change of the count, so this relies on no more than one spawn in a frame.
                    auto* o = TPCObjectsManager::GetAs<HumanoidObject>(dm->Opponents().back());
                    EXPECT_NE(o, nullptr);
                    // Returning true ends the wait early; the list stays short and the caller's
                    // size check fails.
                    if (!o) return true;
                    EXPECT_EQ(o->GetParametr(SP::currentHealth), o->GetParametr(DP::maxHealth));
                    EXPECT_TRUE(o->GetCurrentEquipedID(enums::EquipTypes::meleeOneHand) >= 0 ||
                                o->GetCurrentEquipedID(enums::EquipTypes::meleeTwoHand) >= 0)
                        << "an opponent comes armed";
                    seen.push_back({Now() - dm->StartedAt(), static_cast<int>(o->GetParametr(DP::level)),
                                    o->Position().x, o->Position().z});
                }
                return static_cast<int>(seen.size()) >= count;
            },
            10.0 * count + 10.0);
        return seen;
    }

    std::filesystem::path dir;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(DeathMatchTest, TheHeroIsStrengthenedAndOpponentsComeEveryTenSecondsALevelStronger) {
    DeathMatchController* dm = DeathMatchController::Inst();
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(ArenaObject::I(), nullptr) << "the arena's world has its arena record";
    EXPECT_EQ(ArenaObject::I()->State, ArenaStates::none);
    EXPECT_TRUE(dm->Running());
    LifeObject* p = Player();
    EXPECT_EQ(p->GetParametr(DP::level), 10);
    EXPECT_EQ(p->GetParametr(SP::strength), 5);
    EXPECT_EQ(p->GetParametr(SP::dexterity), 5);
    EXPECT_EQ(p->GetParametr(SP::currentHealth), p->GetParametr(DP::maxHealth));

    const std::vector<SpawnSeen> seen = Watch(10);
    ASSERT_EQ(seen.size(), 10u);
    // A spawn is noticed only after a whole frame has run, so times can be off by up to one frame;
    // the small extra absorbs rounding.
    const double frame = HeadlessGame::kFrame + 1e-6;
    EXPECT_NEAR(seen[0].at, 5.0, frame) << "the first 5 s after the hero appears";
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        // Spawn i is due at 5 + 10 * i seconds with level i + 1: the first at 5 s with level 1,
        // the tenth at 95 s with level 10.
        EXPECT_EQ(seen[i].level, static_cast<int>(i) + 1);
        if (i > 0) {
            EXPECT_NEAR(seen[i].at - seen[i - 1].at, 10.0, frame);
        }
    }
    // The counter holds the level of the next opponent, hence 11 after ten spawns.
    EXPECT_EQ(dm->num, 11);

    // The same seed brings the same opponents at the same places and times.
    Start(1);
    EXPECT_EQ(Watch(10), seen);
}

TEST_F(DeathMatchTest, NobodyComesWhileTheHeroIsDead) {
    DeathMatchController* dm = DeathMatchController::Inst();
    ASSERT_NE(dm, nullptr);
    ASSERT_FALSE(Cmd("damage 0 100000").contains("error"));
    ASSERT_TRUE(Player()->IsDead());
    const double start = dm->StartedAt();
    // Three spawn times pass (game time runs slow while the hero's death is shown).
    Until([&] { return Now() > start + 26.0; }, 600.0);
    // Until also returns at its limit, so this proves that the clock really went past the spawn
    // times at 5, 15 and 25 s.
    ASSERT_GT(Now(), start + 26.0);
    EXPECT_EQ(dm->SpawnCount(), 0);
    // Missed spawn times do not raise the level, so the first opponent after the hero's return is
    // still level 1.
    EXPECT_EQ(dm->num, 1);
    Player()->Resurrection();
    Until([&] { return dm->SpawnCount() > 0; }, 11.0);
    ASSERT_EQ(dm->SpawnCount(), 1) << "spawning goes on once the hero lives again";
    EXPECT_EQ(TPCObjectsManager::GetAs<LifeObject>(dm->Opponents()[0])->GetParametr(DP::level), 1);
}

TEST_F(DeathMatchTest, TheTidyUpKeepsALootedBodyAndTheFightersAndSendsTheIdleToTheCentre) {
    DeathMatchController* dm = DeathMatchController::Inst();
    ASSERT_NE(dm, nullptr);
    // With the match stopped no opponents join in, and the tidy-up runs only when the test calls
    // it.
    ASSERT_TRUE(dm->Stop());
    game->Run(1.0);
    // A dead bandit with a sword on it (so no corpse cleaner takes it), beside the hero.
    const int body = SpawnHumanoid(11, 1, -6, true);
    const int fighter = SpawnHumanoid(11, 6, 6, true);
    // A townsman, who has no quarrel with the hero, stands about.
    const int idle = SpawnHumanoid(1, -6, 6, false);
    game->Run(1.0);
    // Puts the hero half a unit from the body, which was spawned at x 1, z -6.
    Cmd("teleport 0 0.5 0 -6");
    ASSERT_FALSE(Cmd("damage " + std::to_string(body) + " 100000").contains("error"));
    auto* corpse = TPCObjectsManager::GetAs<HumanoidObject>(body);
    corpse->StartUse(0);
    ASSERT_EQ(corpse->CurrentUserID(), 0) << "the hero loots the body";
    auto* f = TPCObjectsManager::GetAs<HumanoidObject>(fighter);
    auto* i = TPCObjectsManager::GetAs<HumanoidObject>(idle);
    // The jobs are set by hand and no frame runs before the tidy-up, so the AI cannot replace them
    // in between.
    f->HumAiKnowelegeBase().SetCurrentAIJob(AIJobData(AIJobTypes::kill, 0));
    // The waiting jobs are cleared as well as the current one, since a job left in the list would
    // mean this character is not idle.
    i->HumAiKnowelegeBase().AiJobsList().clear();
    i->HumAiKnowelegeBase().SetCurrentAIJob(AIJobData(AIJobTypes::none));

    dm->TidyUp();
    EXPECT_EQ(TPCObjectsManager::Get(body), corpse) << "a body in use stays";
    EXPECT_EQ(f->HumAiKnowelegeBase().CurrentAiJob().JobType(), AIJobTypes::kill);
    // The walk could also have been queued behind the fight, so the list is searched besides the
    // current job.
    for (const auto& j : f->HumAiKnowelegeBase().AiJobsList())
        EXPECT_NE(j.JobType(), AIJobTypes::moveTo) << "a fighter gets no walk to the centre";
    const AIJobData& walk = i->HumAiKnowelegeBase().CurrentAiJob();
    EXPECT_EQ(walk.JobType(), AIJobTypes::moveTo);
    ASSERT_NE(walk.Position(), nullptr);
    EXPECT_LT(engine::Vector3::Distance(walk.Position()->GetPos(), dm->arenaCenter), 1e-3f);
    EXPECT_FALSE(walk.UseTargetRot());
    EXPECT_NE(TPCObjectsManager::Get(0), nullptr);

    corpse->StopUse(0);
    // A user id of -1 means nobody uses the body; 0 is the hero's own id and so a real user.
    ASSERT_EQ(corpse->CurrentUserID(), -1);
    dm->TidyUp();
    EXPECT_EQ(TPCObjectsManager::Get(body), nullptr) << "let go of, the body goes at the next tidy-up";
}

TEST_F(DeathMatchTest, TheArenaCommandStartsStopsAndRefusesWhatItCannotDo) {
    struct Case {
        const char* line;
        bool error;
        bool runningAfter;
    };
    // The rows share one match and depend on their order: start is refused while it runs, the
    // first stop works, the second is refused, and the last row starts it again for the checks
    // after the loop.
    const Case cases[] = {
        {"arena", true, true},       {"arena dance", true, true}, {"arena start", true, true},
        {"arena stop", false, false}, {"arena stop", true, false}, {"arena status", false, false},
        {"arena start", false, true},
    };
    DeathMatchController* dm = DeathMatchController::Inst();
    ASSERT_NE(dm, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const json before = Cmd("arena status");
        const json a = Cmd(c.line);
        EXPECT_EQ(a.contains("error"), c.error) << a.dump();
        if (c.error) {
            // No frame runs between the two status calls, so even the countdown to the next spawn
            // must be equal.
            EXPECT_EQ(Cmd("arena status"), before) << "a refusal changes nothing";
        }
        // Right after a start the match may still be waiting for the player, which counts as
        // running here; the frame run after the loop settles it.
        EXPECT_EQ(dm->Running() || dm->WaitingForPlayer(), c.runningAfter);
    }
    // A new match starts again from the first level, 5 s after the start.
    game->Run(HeadlessGame::kFrame);
    EXPECT_TRUE(dm->Running());
    EXPECT_EQ(Cmd("arena status")["level"], 1);
    EXPECT_NEAR(Cmd("arena status")["nextSpawnIn"].get<float>(), 5.0f, 0.1f);

    // The valley has no death match.
    Start(1, "scenes/valley");
    // Status still answers in a scene without a death match, while start and stop are refused.
    EXPECT_EQ(Cmd("arena status")["deathMatch"], false);
    EXPECT_TRUE(Cmd("arena start").contains("error"));
    EXPECT_TRUE(Cmd("arena stop").contains("error"));
}

}  // namespace
