// Animal brains in the test valley (and at the death-match arena's wall): the warning
// before the first combo and its early end, the grudge against an attacker of a faction
// the animal does not hate, backing off between combos with room behind and standing at
// a wall, and the dead animal letting go of its target.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ai/AnimalAI.hpp"
#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/Animals.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/time/Time.hpp"
#include "story/DeathMatchController.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using namespace QVTPC;
using engine::Vector3;
using States = AnimalAI::States;

constexpr int kWolf = 3001, kDeer = 3002;

// Shared steps for a world driven through the command channel.
struct AnimalDriver {
    std::function<nlohmann::json(const std::string&)> cmd;
    HeadlessGame* game = nullptr;

    static double Now() { return engine::Time::timeAsDouble(); }
    int Spawn(int tmpl, const Vector3& p) {
        auto a = cmd("spawn " + std::to_string(tmpl) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                     std::to_string(p.z));
        EXPECT_TRUE(a.contains("id")) << a.dump();
        return a.value("id", -1);
    }
    AnimalAI* Brain(int id) {
        for (int i = 0; i < 40 && !AnimalAI::Of(id); ++i) game->Run(0.1);
        return AnimalAI::Of(id);
    }
    // Runs frame by frame until `done` holds or `limit` seconds have passed; the time it took.
    double Until(const std::function<bool()>& done, double limit) {
        const double start = Now();
        while (!done() && Now() - start < limit) game->Run(HeadlessGame::kFrame);
        return Now() - start;
    }
    void Teleport(int id, const Vector3& p) {
        auto a = cmd("teleport " + std::to_string(id) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                     std::to_string(p.z));
        EXPECT_FALSE(a.contains("error")) << a.dump();
    }
    static bool AttacksPlayer(AnimalAI* ai) {
        const auto& list = UserController::PlayerAttackers();
        return std::find(list.begin(), list.end(), ai->Controller()) != list.end();
    }
};

class AnimalAITest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        if (HasFatalFailure()) return;
        d.cmd = [this](const std::string& l) { return Cmd(l); };
        d.game = game.get();
        // The player stands at the town's centre and takes no harm; the valley's own
        // people and animals are held where they are.
        TPCObjectsManager::GetAs<LifeObject>(0)->GodMode = true;
        Cmd("run 1");
        HoldEveryoneStill();
        // On the town's flat, away from the others, so that the player is the nearest.
        d.Teleport(0, kHere);
        Cmd("run 0.1");
    }
    static constexpr Vector3 kHere{-15, 0, -10};
    // An animal of the template `dist` in front of the player, with its brain running.
    AnimalAI* Animal(int tmpl, float dist, int& id) {
        id = d.Spawn(tmpl, kHere + Vector3{0, 0, -dist});
        AnimalAI* ai = d.Brain(id);
        EXPECT_NE(ai, nullptr) << "no brain on the animal near the player";
        return ai;
    }
    AnimalDriver d;
};

// A wolf that notices the player stands and faces it for 2 s before it attacks; a search
// that finds the player closer than 5 m during that warning ends it at once.
TEST_F(AnimalAITest, TheWarningLastsTwoSecondsUnlessTheTargetComesCloserThanFive) {
    struct Case {
        const char* what;
        bool moveClose;
        double minWarning, maxWarning;
    };
    for (Case c : {Case{"at 8 m", false, 1.95, 2.1}, Case{"moved to 4 m", true, 0.0, 1.1}}) {
        SCOPED_TRACE(c.what);
        int wolf = -1;
        AnimalAI* ai = Animal(kWolf, 8.0f, wolf);
        ASSERT_NE(ai, nullptr);
        d.Until([&] { return ai->State() != States::freeMoving; }, 2.0);
        ASSERT_EQ(ai->State(), States::preparingAttack) << "the wolf noticed the player";
        EXPECT_EQ(ai->ObjectTargetAttackId(), 0);
        EXPECT_TRUE(AnimalDriver::AttacksPlayer(ai)) << "a wolf after the player is among its attackers " << UserController::PlayerAttackers().size() << " " << ai->Controller();
        if (c.moveClose) d.Teleport(wolf, kHere + Vector3{0, 0, -4});
        bool stood = true;
        const double warning = d.Until(
            [&] {
                if (ai->State() == States::preparingAttack && ai->Controller()->MoveVector().magnitude() > 1e-4f)
                    stood = false;
                return ai->State() == States::attacking;
            },
            3.0);
        EXPECT_EQ(ai->State(), States::attacking);
        EXPECT_GE(warning, c.minWarning);
        EXPECT_LE(warning, c.maxWarning);
        EXPECT_TRUE(stood) << "the wolf stands while it warns";
        // The warning over, it closes in and strikes.
        auto* player = TPCObjectsManager::GetAs<LifeObject>(0);
        bool struck = false;
        d.Until(
            [&] {
                struck = ai->Controller()->AvalibleActions().CurrentAction() == CCSingleActions::SimpleAttack;
                return struck;
            },
            6.0);
        EXPECT_TRUE(struck) << "no blow within 6 s";
        EXPECT_LT(Vector3::Distance(TPCObjectsManager::Get(wolf)->Position(), player->Position()), 2.5f);
        Cmd("remove " + std::to_string(wolf));
        Cmd("run 0.2");
    }
}

// A deer (whose faction hates nobody) hit by the player turns on it at once, keeps it for
// the 5 s the blow holds off its search and then lets go and roams; a wolf hit the same
// way keeps the player, whom its faction attacks on sight.
TEST_F(AnimalAITest, AnAttackerOfAFactionItDoesNotHateIsKeptForFiveSeconds) {
    struct Case {
        int tmpl;
        bool dropped;
    };
    for (Case c : {Case{kDeer, true}, Case{kWolf, false}}) {
        SCOPED_TRACE(c.tmpl);
        int id = -1;
        // Close enough that the wolf would not warn either (it fights back at once).
        AnimalAI* ai = Animal(c.tmpl, 3.0f, id);
        ASSERT_NE(ai, nullptr);
        if (c.tmpl == kWolf) d.Until([&] { return ai->State() != States::freeMoving; }, 2.0);
        const double hit = AnimalDriver::Now();
        ASSERT_FALSE(Cmd("damage " + std::to_string(id) + " 1 0").contains("error"));
        if (c.tmpl == kDeer) {
            EXPECT_EQ(ai->State(), States::attacking) << "straight to attacking, without a warning";
            EXPECT_EQ(ai->ObjectTargetAttackId(), 0);
        }
        d.Until([&] { return AnimalDriver::Now() - hit > 4.8; }, 5.0);
        EXPECT_EQ(ai->ObjectTargetAttackId(), 0) << "kept for the first 5 s";
        d.Until([&] { return ai->ObjectTargetAttack() == nullptr; }, 1.5);
        if (c.dropped) {
            EXPECT_EQ(ai->ObjectTargetAttack(), nullptr) << "the search after the grudge drops the player";
            EXPECT_LE(AnimalDriver::Now() - hit, 6.1);
            d.Until([&] { return ai->State() == States::freeMoving; }, 0.2);
            EXPECT_EQ(ai->State(), States::freeMoving);
            EXPECT_FALSE(AnimalDriver::AttacksPlayer(ai));
        } else {
            EXPECT_EQ(ai->ObjectTargetAttackId(), 0) << "a wolf keeps the player";
        }
        Cmd("remove " + std::to_string(id));
        Cmd("run 0.2");
    }
}

// A dead animal drops its target at once and leaves the player's attackers; an animal
// far from the player has no brain at all.
TEST_F(AnimalAITest, ADeadAnimalLetsGoAndFarAnimalsHaveNoBrain) {
    int wolf = -1;
    AnimalAI* ai = Animal(kWolf, 3.0f, wolf);
    ASSERT_NE(ai, nullptr);
    Cmd("damage " + std::to_string(wolf) + " 1 0");
    ASSERT_EQ(ai->ObjectTargetAttackId(), 0);
    ASSERT_TRUE(AnimalDriver::AttacksPlayer(ai));
    ASSERT_FALSE(Cmd("damage " + std::to_string(wolf) + " 100000 0").contains("error"));
    game->Run(HeadlessGame::kFrame);
    EXPECT_EQ(ai->ObjectTargetAttack(), nullptr);
    EXPECT_FALSE(AnimalDriver::AttacksPlayer(ai));
    EXPECT_EQ(ai->Controller()->SelectedObjID(), -1);
    game->Run(2.0);
    EXPECT_EQ(ai->ObjectTargetAttack(), nullptr) << "the dead do not search";

    // The valley's wolf roams the hills 90 m away: it lives its record's life only.
    int far = -1;
    for (auto* a : All<AllEatAnimalObj>())
        if (a->PrefubId() == kWolf && Vector3::Distance(a->Position(), {70, 3.8f, 60}) < 8) far = a->UniqID();
    ASSERT_GE(far, 0);
    EXPECT_EQ(AnimalAI::Of(far), nullptr);
    EXPECT_TRUE(Cmd("animal " + std::to_string(far)).contains("error"));
}

// Between combos a level 5 wolf closer than twice its reach backs away from the player
// when there is ground behind it, and stands when its back is at a wall.
class AnimalBackOffTest : public ::testing::Test {
  protected:
    struct Pause {
        int frames = 0;           // frames between combos closer than twice the reach
        int backingFrames = 0;    // of those, frames it backed off
        float gained = 0.0f;      // distance gained over the first pause
    };
    Pause Fight(const char* scene, const Vector3& wolfAt, const Vector3& playerAt, const Vector3& farAt) {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("skv-backoff-" + std::to_string(::getpid()) + "-" + std::string(scene).substr(7));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        Pause out;
        {
            HeadlessGame game(RegisterAllCommandFamilies, scene);
            AnimalDriver d{[&](const std::string& l) { return game.Execute(l); }, &game};
            EXPECT_FALSE(d.cmd("new-game").contains("error"));
            if (DeathMatchController::Inst()) d.cmd("arena stop");
            auto* player = TPCObjectsManager::GetAs<LifeObject>(0);
            player->GodMode = true;
            d.cmd("run 1");
            d.Teleport(0, playerAt);
            // Made out of sight and strengthened before it comes near: the brain reads the
            // level when it wakes.
            const int wolf = d.Spawn(kWolf, farAt);
            d.cmd("set expirence " + std::to_string(wolf) + " " + std::to_string(LifeObject::ExpirenceForLevel(5)));
            d.Teleport(wolf, wolfAt);
            AnimalAI* ai = d.Brain(wolf);
            EXPECT_NE(ai, nullptr);
            if (!ai) return out;
            // The whole arena is in view: there the brain woke at once, before the level
            // was set; waking it again reads the new level.
            ai->SetEnabled(false);
            ai->SetEnabled(true);
            for (auto* other : TPCObjectsManager::GetAll<LifeObject>(true))
                if (other->UniqID() != 0 && other->UniqID() != wolf && ObjectsHandlers::Get(other->UniqID()))
                    d.cmd("steer " + std::to_string(other->UniqID()) + " 0 0 0");
            EXPECT_EQ(ai->comboIntervalMin, 2.0f);
            EXPECT_EQ(ai->attaksInComboCountMin, 4);
            d.Teleport(wolf, wolfAt);
            d.cmd("damage " + std::to_string(wolf) + " 1 0");
            auto* me = TPCObjectsManager::GetAs<LifeObject>(wolf);
            const float reach = me->GetParametr(LifeObject::DependetParams::attackDistCurrent) - 0.1f;
            // The first combo, then its pause.
            d.Until([&] { return ai->AttckCount() > 0; }, 2.0);
            d.Until([&] { return ai->AttckCount() <= 0; }, 15.0);
            EXPECT_LE(ai->AttckCount(), 0) << "the first combo never ended";
            const float before = Vector3::Distance(me->Position(), player->Position());
            float after = before;
            d.Until(
                [&] {
                    if (ai->AttckCount() > 0) return true;
                    const float dist = Vector3::Distance(me->Position(), player->Position());
                    if (dist < 2.0f * reach) {
                        ++out.frames;
                        if (ai->BackingOff()) ++out.backingFrames;
                    }
                    after = dist;
                    return false;
                },
                6.0);
            out.gained = after - before;
        }
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
        return out;
    }
};

TEST_F(AnimalBackOffTest, AStrongWolfBacksOffWithRoomBehindAndStandsAtAWall) {
    // On the town's open ground, facing the player 1.3 m away.
    const Pause open = Fight("scenes/valley", {-15, 0, -8.7f}, {-15, 0, -10}, {-15, 0, -60});
    EXPECT_GT(open.backingFrames, 0) << "frames closer than twice the reach: " << open.frames;
    EXPECT_GT(open.gained, 0.3f);
    // With its back to the arena's north wall (nothing walkable behind it).
    const Pause wall = Fight("scenes/deathmatch", {0, 0, 19.4f}, {0, 0, 18.1f}, {0, 0, -19});
    EXPECT_GT(wall.frames, 0);
    EXPECT_EQ(wall.backingFrames, 0);
    EXPECT_LT(std::fabs(wall.gained), 0.3f);
}

}  // namespace
