// The command channel tells the truth and follows the game's rules: acts need reach, keys,
// offered options and a living actor; removals end uses first; answers are valid JSON
// whatever bytes arrive; a damaged slot is reported as such.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/records/WeatherObject.hpp"
#include "core/root/RootInitializer.hpp"
#include "objects/ObjectsLinks.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using nlohmann::json;
using IT = enums::InteractionType;

namespace {

// Drives a small valley world by text commands and checks two things for each rule: what the JSON
// answer says and what the records then hold. A test usually puts the player, record 0, somewhere,
// lets a moment of play pass, sends a line through Cmd, and reads the answer next to
// TPCObjectsManager, GameGlobalTimer or the bed and player records. A refusal is mostly checked
// from both sides, since a right reason means little if the record changed anyway. Registry, clock
// and time multiplier are reached through static calls, so commands and direct lookups see the
// same world.
std::string S(int id) {
    return std::to_string(id);
}

}  // namespace

class CommandChannelTest : public ValleyTest {
  protected:
    // Looked up again on each call instead of being kept, so it still finds the right record after
    // a load has replaced the world.
    HumanoidObject* Player() { return TPCObjectsManager::GetAs<HumanoidObject>(0); }
    // The player standing next to a record.
    void Beside(const BaseTPCGameObject& r) {
        // Half a metre along x is close enough for take and use, without standing the player on
        // the record's own point.
        Place(0, r.Position() + engine::Vector3{0.5f, 0, 0});
        Cmd("run 0.1");
    }
    // Puts the player to sleep in the inn's bed at the given hour; returns the bed.
    BedRepairIntrObj* Asleep(int hour, IT how) {
        // Returns null when the valley has no bed, so callers assert on the result. The checks
        // inside are EXPECT because gtest's ASSERT macros only work in functions returning void.
        auto* bed = First<BedRepairIntrObj>();
        if (!bed) return nullptr;
        Beside(*bed);
        // The hour is set before the bed is used because the offered options depend on it:
        // sleepToNight is accepted at 15:00 but refused at 18:54 in the test of offered options.
        GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, hour));
        json use = Cmd("use 0 " + S(bed->UniqID()));
        EXPECT_EQ(use["used"], true) << use.dump();
        json sleep = Cmd("interact 0 " + std::string(EnumName(how)));
        EXPECT_EQ(sleep["ok"], true) << sleep.dump();
        return bed;
    }
};

TEST_F(CommandChannelTest, InvalidUtf8AnswersAnErrorForThatLineAndTheSessionGoesOn) {
    // Five lines, the middle three broken in different ways: bytes that never occur in UTF-8, a
    // lead byte followed by a space, and a three-byte sequence cut off by the newline. The clock
    // lines around them show that the session works before and after.
    std::istringstream script(std::string("clock\nget \xff\xfe 0\nspawn \xc3 1 2 3\n\xe2\x82\nclock\n"));
    std::ostringstream out;
    // The result matches the number of failed lines, here the three with bad bytes.
    EXPECT_EQ(game->RunScript(script, out), 3);
    std::istringstream lines(out.str());
    std::vector<json> answers;
    for (std::string l; std::getline(lines, l);) answers.push_back(json::parse(l));  // each valid JSON
    ASSERT_EQ(answers.size(), 5u);
    for (int i : {1, 2, 3}) {
        // A missing "error" field becomes an empty text, so the search below fails with a message
        // rather than an exception.
        const std::string why = answers[static_cast<std::size_t>(i)].value("error", "");
        EXPECT_NE(why.find("not valid UTF-8"), std::string::npos) << why;
    }
    EXPECT_TRUE(answers[4].contains("clock"));
    // An answer holding bad bytes from elsewhere is repaired, not thrown.
    EXPECT_NO_THROW(json::parse(HeadlessGame::AnswerText(json{{"file", "a\xff"}})));
}

TEST_F(CommandChannelTest, LoadingADamagedSlotSaysItWasDamagedWhereItWentAndThatANewWorldBegan) {
    const std::string file = RootInitializer::FullFileNameVersion(2);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the load reads it.
    std::ofstream(file, std::ios::binary) << "not a save at all";
    json a = Cmd("load 2");
    EXPECT_EQ(a["ok"], false) << a.dump();
    EXPECT_EQ(a["damaged"], true) << a.dump();
    EXPECT_EQ(a["newWorld"], true) << a.dump();
    ASSERT_TRUE(a.contains("movedTo")) << a.dump();
    const std::string moved = a["movedTo"];
    EXPECT_TRUE(std::filesystem::exists(moved)) << moved;
    EXPECT_NE(moved.find(RootInitializer::DamagedFolder), std::string::npos) << moved;
    // The damaged file must be moved, not copied: the slot's own name is free again.
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_FALSE(a["reasons"].empty()) << a.dump();
    EXPECT_NE(TPCObjectsManager::Get(0), nullptr);  // the new world is there
}

TEST_F(CommandChannelTest, ASaveRefusedAfterTheConditionsPassedSaysWhy) {
    // A damaged slot that cannot be moved aside (the folder for it is taken by a file) is
    // never written over; the answer gives the reason instead of a bare "not written".
    const std::string file = RootInitializer::FullFileNameVersion(1);
    std::ofstream(file, std::ios::binary) << "damaged";
    // A plain file now holds the name the folder needs, so the folder cannot be created and the
    // damaged slot has to stay where it is.
    std::ofstream(dir / RootInitializer::DamagedFolder) << "in the way";
    json load = Cmd("load 1");
    EXPECT_EQ(load["damaged"], true) << load.dump();
    EXPECT_EQ(load["keptInPlace"], true) << load.dump();
    json save = Cmd("save 1");
    EXPECT_EQ(save["saved"], false) << save.dump();
    // Must come before the index below, which needs a first reason to read.
    ASSERT_FALSE(save["reasons"].empty()) << save.dump();
    const std::string why = save["reasons"][0];
    EXPECT_NE(why.find("cannot be moved aside"), std::string::npos) << why;
}

TEST_F(CommandChannelTest, TakingFollowsReachLocksAndTheContainerInUse) {
    auto* chest = First<LockedContainerObj>();
    ASSERT_NE(chest, nullptr);
    ASSERT_FALSE(chest->Inventory().empty());
    const int inChest = chest->Inventory().front();
    int key = chest->KeyId();
    // A negative id would mean no key, and then the needKey case below would prove nothing.
    ASSERT_GE(key, 0);
    auto* player = Player();
    struct Case {
        const char* what;
        engine::Vector3 at;
        int item;
        const char* reason;
    };
    const engine::Vector3 byChest = chest->Position() + engine::Vector3{0.5f, 0, 0};
    const engine::Vector3 start = player->Position();
    // In the first case the player is both too far away and without the key, and tooFar is the
    // answer, so reach is reported ahead of the lock. The second case removes the distance and
    // leaves only the lock.
    for (const Case& c : {Case{"a chest 34 m away", start, inChest, "tooFar"},
                          Case{"a locked chest without its key", byChest, inChest, "needKey"},
                          Case{"a key lying far away", byChest, key, "tooFar"}}) {
        Place(0, c.at);
        Cmd("run 0.1");
        for (const char* verb : {"take", "use"}) {  // using an item is taking it
            json a = Cmd(std::string(verb) + " 0 " + S(c.item));
            EXPECT_EQ(a["taken"], false) << verb << " " << c.what << ": " << a.dump();
            EXPECT_EQ(a.value("reason", ""), c.reason) << verb << " " << c.what << ": " << a.dump();
            EXPECT_FALSE(player->Contain(c.item)) << verb << " " << c.what;
        }
    }
    // With the key, in reach: the chest opens and its goods can be taken.
    Beside(*TPCObjectsManager::Get(key));
    ASSERT_EQ(Cmd("take 0 " + S(key))["taken"], true);
    // Fetching the key led the player away from the chest. Carrying it is enough once back: no
    // separate unlocking command is sent.
    Place(0, byChest);
    Cmd("run 0.1");
    json a = Cmd("take 0 " + S(inChest));
    EXPECT_EQ(a["taken"], true) << a.dump();
}

TEST_F(CommandChannelTest, InteractStartsOnlyOfferedOptionsAndStopInteractionEndsTheUse) {
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    Beside(*bed);
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 18, 54, 0));
    json use = Cmd("use 0 " + S(bed->UniqID()));
    ASSERT_EQ(use["used"], true) << use.dump();
    // One option belongs to a bed but not to this hour, the other is no bed option here at all;
    // both get the same reason.
    for (const char* notOffered : {"sleepToNight", "tradeConfirm"}) {
        json a = Cmd(std::string("interact 0 ") + notOffered);
        EXPECT_EQ(a["ok"], false) << notOffered << ": " << a.dump();
        EXPECT_EQ(a["reason"], "notOffered") << a.dump();
        // The refused option starts nothing, yet the use itself stays open, which is why the save
        // below is still refused.
        EXPECT_EQ(bed->CurrentInteractionIo(), IT::none) << notOffered;
    }
    EXPECT_EQ(Cmd("save 1")["saved"], false);  // in use: refused
    json stop = Cmd("interact 0 stopInteraction");
    EXPECT_EQ(stop["ok"], true) << stop.dump();
    // The use is recorded on both sides, the player's and the bed's, and both must go back to -1.
    EXPECT_EQ(Player()->CurrentInterObject(), -1);
    EXPECT_EQ(bed->CurrentUserID(), -1);
    Cmd("run 0.1");
    json save = Cmd("save 1");
    EXPECT_EQ(save["saved"], true) << save.dump();
}

TEST_F(CommandChannelTest, UseOutOfReachIsRefusedWithTheDistance) {
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    // The player is left at the starting place on purpose, more than 30 m from the bed.
    json a = Cmd("use 0 " + S(bed->UniqID()));
    EXPECT_EQ(a["used"], false) << a.dump();
    EXPECT_EQ(a["reason"], "tooFar") << a.dump();
    EXPECT_GT(a["distance"].get<float>(), 30.0f) << a.dump();
    EXPECT_EQ(Player()->CurrentInterObject(), -1);
}

TEST_F(CommandChannelTest, EquippingReportsTheMissingStrength) {
    auto* player = Player();
    const float strength = player->GetParametr(enums::SpecifedParams::strength);
    json spawned = Cmd("spawn 2026 0.5 0 0.5");  // a great sword: strength 8
    ASSERT_TRUE(spawned.contains("id")) << spawned.dump();
    const int sword = spawned["id"];
    ASSERT_EQ(Cmd("take 0 " + S(sword))["taken"], true);
    auto* item = TPCObjectsManager::GetAs<EquipebleObject>(sword);
    ASSERT_NE(item, nullptr);
    // Guards the premise: with strength 8 or more the sword could be equipped and the refusal
    // would not be tested.
    ASSERT_LT(strength, 8.0f);
    json a = Cmd("equip 0 " + S(sword));
    EXPECT_EQ(a["equipped"], false) << a.dump();
    EXPECT_EQ(a["reason"], "needStrengthPoint") << a.dump();
    // Strength is cut to a whole number before subtracting: 5.5 counts as 5, so 3 points are
    // missing.
    EXPECT_EQ(a["missing"], 8 - static_cast<int>(strength)) << a.dump();
    EXPECT_EQ(item->EuipedBy(), -1);
    // This item is spawned but never taken, so carrying is what fails.
    json far = Cmd("equip 0 " + S(Cmd("spawn 2000 20 0 20")["id"].get<int>()));
    EXPECT_EQ(far["reason"], "notCarried") << far.dump();
}

TEST_F(CommandChannelTest, TheDeadCannotActAndACorpseTakesNoBlow) {
    json sword = Cmd("spawn 2000 0.5 0 0.5");
    const int item = sword["id"];
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    json kill = Cmd("damage 0 100000");
    ASSERT_EQ(kill["dead"], true) << kill.dump();
    struct Case {
        std::string line;
        const char* result;
    };
    // Each command reports success under its own field, so the case names it. The player has not
    // been moved to the bed, and use still answers "dead" rather than "tooFar": being alive is
    // checked before reach.
    for (const Case& c : {Case{"take 0 " + S(item), "taken"}, Case{"equip 0 " + S(item), "equipped"},
                          Case{"use 0 " + S(bed->UniqID()), "used"}, Case{"interact 0 sleepToDay", "ok"}}) {
        json a = Cmd(c.line);
        EXPECT_EQ(a[c.result], false) << c.line << ": " << a.dump();
        EXPECT_EQ(a["reason"], "dead") << c.line << ": " << a.dump();
    }
    EXPECT_FALSE(Player()->Contain(item));
    EXPECT_EQ(Player()->CurrentInterObject(), -1);
    json blow = Cmd("damage 0 50");
    EXPECT_EQ(blow["dealt"], false) << blow.dump();
    EXPECT_EQ(blow["reason"], "targetDead") << blow.dump();
}

// A blow the rules swallow is refused with its reason, and the health stays.
TEST_F(CommandChannelTest, ABlowDuringADialogOrInGodModeIsRefusedWithItsReason) {
    // Stands in for the conversation rules; only DialogInProgress matters here, and the rest do
    // nothing.
    struct Talking : QVTPC::IConversationRules {
        bool DialogInProgress() override { return true; }
        void StartConversation(QVTPC::HumanoidObject&, QVTPC::HumanoidObject&) override {}
        std::vector<ActionAndDescription> GenerateOptions(QVTPC::HumanoidObject&, int) override { return {}; }
        void ChooseAnswer(QVTPC::HumanoidObject&, int) override {}
    } talking;
    const float health = Player()->GetParametr(QVTPC::enums::SpecifedParams::currentHealth);
    QVTPC::IConversationRules* before = &QVTPC::ObjectsLinks::Conversation();
    QVTPC::ObjectsLinks::SetConversation(&talking);
    json inDialog = Cmd("damage 0 50");
    QVTPC::ObjectsLinks::SetConversation(before);
    EXPECT_EQ(inDialog["dealt"], false) << inDialog.dump();
    EXPECT_EQ(inDialog["reason"], "dialog") << inDialog.dump();
    Player()->GodMode = true;
    json god = Cmd("damage 0 50");
    EXPECT_EQ(god["dealt"], false) << god.dump();
    EXPECT_EQ(god["reason"], "godMode") << god.dump();
    EXPECT_FLOAT_EQ(Player()->GetParametr(QVTPC::enums::SpecifedParams::currentHealth), health);
    Player()->GodMode = false;
    // The same blow now lands, so the two refusals came from the dialog and god mode alone. The
    // field holds false on a refusal and an amount on a hit.
    EXPECT_GT(Cmd("damage 0 50").value("dealt", 0.0f), 0.0f);
}

// The whole session the way a player would hit it: asleep in a bed that is then removed.
TEST_F(CommandChannelTest, RemovingTheBedSleptInWakesTheWorldAndSavingWorks) {
    auto* bed = Asleep(15, IT::sleepToNight);
    ASSERT_NE(bed, nullptr);
    // Sleeping speeds time up a hundredfold; checked first so that the 1.0 after the removal is a
    // real change.
    ASSERT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 100.0f);
    json removed = Cmd("remove " + S(bed->UniqID()));
    ASSERT_FALSE(removed.contains("error")) << removed.dump();
    EXPECT_EQ(removed["endedUse"]["user"], 0) << removed.dump();
    EXPECT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 1.0f);
    EXPECT_EQ(Player()->CurrentInterObject(), -1);
    // The clock runs at normal speed: 10 s of play are 500 world seconds (50 per second).
    const std::int64_t before = GameGlobalTimer::CurrentData().Ticks();
    Cmd("run 10");
    // A tick is a ten-millionth of a second, so dividing by 1e7 gives world seconds.
    const double worldSeconds = (GameGlobalTimer::CurrentData().Ticks() - before) / 1e7;
    EXPECT_NEAR(worldSeconds, 10 * WeatherObject::kWorldSecondsPerSecond, 30.0);
    json save = Cmd("save 1");
    EXPECT_EQ(save["saved"], true) << save.dump();
}

TEST_F(CommandChannelTest, TheWorldsSingleRecordsCannotBeRemoved) {
    auto* weather = First<WeatherObject>();
    ASSERT_NE(weather, nullptr);
    for (int id : {0, weather->UniqID()}) {
        json a = Cmd("remove " + S(id));
        EXPECT_TRUE(a.contains("error")) << a.dump();
        // An error answer alone is not enough: the record must still be found under its id.
        EXPECT_NE(TPCObjectsManager::Get(id), nullptr);
    }
}

TEST_F(CommandChannelTest, DumpAndListShowWhereRecordsAreNow) {
    Place(0, {3, 0, 4});
    Cmd("run 0.2");
    // The live body's position is the yardstick. Without a body this falls back to zero, which the
    // check of x against 3 then catches.
    const engine::Vector3 now = ObjectsHandlers::Get(0) ? ObjectsHandlers::Get(0)->position() : engine::Vector3{};
    json d = Cmd("dump 0");
    EXPECT_NEAR(d["_serializeblePosition"]["_posX"].get<float>(), now.x, 1e-3f) << d.dump();
    EXPECT_NEAR(d["_serializeblePosition"]["_posZ"].get<float>(), now.z, 1e-3f) << d.dump();
    EXPECT_NEAR(now.x, 3.0f, 0.3f);
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    json list = Cmd("list BedRepairIntrObj");
    ASSERT_EQ(list["records"].size(), All<BedRepairIntrObj>().size());
    json first;
    // Matched by id, so the order of the list does not matter; with no match the value stays null
    // and the assertion stops the test.
    for (const auto& r : list["records"])
        if (r["_uniqID"] == bed->UniqID()) first = r;
    ASSERT_FALSE(first.is_null()) << list.dump();
    EXPECT_NEAR(first["_serializeblePosition"]["_posX"].get<float>(), bed->Position().x, 1e-3f);
    EXPECT_NEAR(first["_serializeblePosition"]["_posZ"].get<float>(), bed->Position().z, 1e-3f);
}

TEST_F(CommandChannelTest, GettingUpFromABedStandsOnTheGroundBesideIt) {
    auto* bed = Asleep(15, IT::sleepToNight);
    ASSERT_NE(bed, nullptr);
    // Copied by value, because the last check runs after a load, when the bed pointer may no
    // longer be valid.
    const engine::Vector3 at = bed->Position();
    Cmd("run 0.5");
    ASSERT_EQ(Player()->CurrentInterObject(), bed->UniqID());
    ASSERT_EQ(Cmd("interact 0 stopInteraction")["ok"], true);
    // At once, before any physics step could lift the body out of the floor.
    const engine::Vector3 p = Player()->Position();
    EXPECT_NEAR(p.y, at.y, 0.05f);  // the valley's ground, not half a metre under it
    // Height is set to zero on both points, so this measures only the step sideways: 1.5 m from
    // the bed, give or take 5 cm.
    EXPECT_NEAR(engine::Vector3::Distance({p.x, 0, p.z}, {at.x, 0, at.z}), 1.5f, 0.05f);
    json dumped = Cmd("dump 0");
    EXPECT_NEAR(dumped["_serializeblePosition"]["_posY"].get<float>(), at.y, 0.05f) << dumped.dump();
    json save = Cmd("save 1");
    ASSERT_EQ(save["saved"], true) << save.dump();
    json loaded = Cmd("load 1");
    ASSERT_EQ(loaded["ok"], true) << loaded.dump();
    // The height must also survive the trip through the save file, so the player is fetched anew
    // from the loaded world.
    EXPECT_NEAR(Player()->Position().y, at.y, 0.05f);
}
