// act, select and energy on the test valley: the queue's rules answer, errors change
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/Animals.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;

// Sends text commands to a headless game and checks each JSON answer against the live records and
// controllers. The player is record 0, and SetUp lets the valley run for 2 before a test begins.
// The tests depend on world time moving only in a "run" command: two commands with no run between
// them meet the same queue state, which is how "busy" is provoked, while a run lets an accepted
// action take effect.
class CombatCommandsTest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the commands below would go to a game that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_FALSE(Cmd("run 2").contains("error"));
    }
    // A person other than the player that has a body.
    int NearPerson() {
        for (auto* h : TPCObjectsManager::GetAll<HumanoidObject>(true))
            if (h->UniqID() != 0 && CharacterController::GetController(h)) return h->UniqID();
        // With no match the answer is -1, which the caller rejects with ASSERT_GT(person, 0).
        return -1;
    }

};

TEST_F(CombatCommandsTest, ActFollowsTheQueueAndSaysWhyItRefuses) {
    json e = Cmd("energy 0");
    ASSERT_FALSE(e.contains("error")) << e.dump();
    for (const char* pool : {"dodge", "attack", "block"}) {
        EXPECT_FLOAT_EQ(e[pool]["Current"].get<float>(), 1.0f) << pool;
        EXPECT_FLOAT_EQ(e[pool]["RefreshTimer"].get<float>(), 0.0f) << pool;
    }

    json a = Cmd("act 0 AttackToBlock");
    EXPECT_EQ(a["accepted"], true) << a.dump();
    // No run separates this from the accepted action, so the queue is still occupied and must
    // refuse.
    json busy = Cmd("act 0 SimpleAttack");
    EXPECT_EQ(busy["accepted"], false);
    EXPECT_EQ(busy["reason"], "busy");
    Cmd("run 0.5");
    e = Cmd("energy 0");
    // The block pool falls from 1.0 to 0.8, so the accepted action cost 0.2. The attack pool stays
    // at 1.0, which shows that the refused SimpleAttack cost nothing.
    EXPECT_NEAR(e["block"]["Current"].get<float>(), 0.8f, 1e-5f);
    EXPECT_GT(e["block"]["RefreshTimer"].get<float>(), 0.4f);
    EXPECT_FLOAT_EQ(e["attack"]["Current"].get<float>(), 1.0f);

    // Death is a known action name, so the answer is a refusal and not an error as for "Dance"
    // below. The controller is asked as well, in case the action started despite the answer.
    json involuntary = Cmd("act 0 Death");
    EXPECT_EQ(involuntary["accepted"], false);
    EXPECT_FALSE(CharacterController::GetController(
                     TPCObjectsManager::GetAs<LifeObject>(0))->AvalibleActions().LastAction() == CCSingleActions::Death);

    Cmd("damage 0 100000");
    json dead = Cmd("act 0 ToMeleeFight");
    EXPECT_EQ(dead["accepted"], false);
    EXPECT_EQ(dead["reason"], "dead");
}

TEST_F(CombatCommandsTest, BadRequestsAreErrorsAndChangeNothing) {
    // The wolf lives far from the player: it has no body to act with.
    int far = -1;
    for (auto* r : TPCObjectsManager::GetAll<LifeObject>(true))
        if (!CharacterController::GetController(r)) far = r->UniqID();
    ASSERT_GE(far, 0);
    const int person = NearPerson();
    ASSERT_GT(person, 0);
    // A valid selection is made before the bad requests, so that the check after the loop can tell
    // if one of them altered it.
    ASSERT_EQ(Cmd("select 0 " + std::to_string(person))["selected"], person);

    const int bread = [] {
        for (auto* f : TPCObjectsManager::GetAll<FoodObject>(true)) return f->UniqID();
        return -1;
    }();
    // The near misses matter here: names are case sensitive, 1e2 is not taken as an identity, the
    // player cannot select itself, and -2 is an error although -1 clears the selection.
    for (const std::string& bad : std::vector<std::string>{"act 0 Dance", "act 0 simpleattack", "act 9999 SimpleAttack", "act x SimpleAttack",
          "act " + std::to_string(far) + " SimpleAttack", "act " + std::to_string(bread) + " SimpleAttack",
          "select 0 9999", "select 0 -2", "select 0 0", "select 0 1e2", "energy 9999", "energy -1",
          "energy " + std::to_string(far)}) {
        json a = Cmd(bad);
        EXPECT_TRUE(a.contains("error")) << bad << " -> " << a.dump();
    }
    EXPECT_EQ(CharacterController::GetController(TPCObjectsManager::GetAs<LifeObject>(0))->SelectedObjID(), person);
    json e = Cmd("energy 0");
    EXPECT_FLOAT_EQ(e["attack"]["Current"].get<float>(), 1.0f);

    // A removed record can no longer be selected; -1 clears.
    Cmd("remove " + std::to_string(person));
    Cmd("run 0.1");
    EXPECT_TRUE(Cmd("select 0 " + std::to_string(person)).contains("error"));
    json cleared = Cmd("select 0 -1");
    EXPECT_EQ(cleared["selected"], -1);
    EXPECT_EQ(cleared["visible"], false);
}

TEST_F(CombatCommandsTest, TheSelectedSwordIsTakenHalfASecondAfterTheRequest) {
    WeaponObject* sword = nullptr;
    // A negative TakedBy means that nobody holds the weapon. The loop does not stop at a match, so
    // the last free weapon is used.
    for (auto* w : TPCObjectsManager::GetAll<WeaponObject>(true))
        if (w->TakedBy() < 0) sword = w;
    ASSERT_NE(sword, nullptr);
    const std::string id = std::to_string(sword->UniqID());
    // The player's brain selects what is in reach each frame; clear it to ask with nothing.
    Cmd("select 0 -1");
    EXPECT_EQ(Cmd("act 0 StartUseObject")["reason"], "nothing selected");
    ASSERT_EQ(Cmd("select 0 " + id)["selected"], sword->UniqID());
    // Acceptance only starts the action; the owner changes later. The sword is therefore still
    // free right after the answer, and belongs to the player once 0.6 has run.
    ASSERT_EQ(Cmd("act 0 StartUseObject")["accepted"], true);
    EXPECT_EQ(sword->TakedBy(), -1) << "the hand reaches it in the middle of the animation";
    Cmd("run 0.6");
    EXPECT_EQ(sword->TakedBy(), 0);
}

TEST_F(CombatCommandsTest, StanceGoesThroughTheQueueAndSaysWhyNot) {
    LifeObject* me = TPCObjectsManager::GetAs<LifeObject>(0);
    // The steps form a chain: each one starts from the stance the previous one left, so their
    // order cannot be changed freely.
    struct Step {
        const char* line;
        bool accepted;
        const char* reason;  // when refused
        const char* after;   // the stance once the change is done
    } steps[] = {
        {"stance 0 melee", true, "", "melee"},
        {"stance 0 melee", false, "already in melee", "melee"},
        {"stance 0 shoot", false, "no bow or crossbow equipped", "melee"},
        {"stance 0 none", true, "", "none"},
        {"stance 0 none", false, "weapons already away", "none"},
    };
    for (const Step& s : steps) {
        json a = Cmd(s.line);
        ASSERT_FALSE(a.contains("error")) << s.line << " -> " << a.dump();
        EXPECT_EQ(a["accepted"], s.accepted) << s.line << " -> " << a.dump();
        if (!s.accepted) {
            EXPECT_EQ(a["reason"], s.reason) << s.line;
        } else {
            // The repeated line must be refused as "busy" and not as "already in melee", since the
            // stance has not changed yet.
            EXPECT_EQ(Cmd(s.line)["reason"], "busy") << "the change takes the queue's time";
            EXPECT_NE(std::string(EnumName(me->CurrentFightState())), s.after) << "not before half a second";
        }
        Cmd("run 1.1");
        EXPECT_EQ(std::string(EnumName(me->CurrentFightState())), s.after) << s.line;
    }
    // In turn: wrong case, no stance, an unknown identity and a surplus word. These are errors,
    // unlike a well-formed request that is refused with a reason.
    for (const char* bad : {"stance 0 Melee", "stance 0", "stance 9999 melee", "stance 0 melee now"})
        EXPECT_TRUE(Cmd(bad).contains("error")) << bad;
    Cmd("damage 0 100000");
    json dead = Cmd("stance 0 melee");
    EXPECT_EQ(dead["accepted"], false);
    EXPECT_EQ(dead["reason"], "dead");
}

}  // namespace
