// The developer console through the command channel: its pages, the items, goods and
// parameters it gives, invulnerability, the teleports, quests and comics, and the answers
// to input it cannot take.
#include <cmath>

#include "character/VirtualInput.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/CheatsController.hpp"
#include "ui/base/SceneLoader.hpp"

using uitest::UiFixture;
using json = nlohmann::json;
using QVTPC::HumanoidObject;
using QVTPC::TPCObjectsManager;

namespace {

// Each test starts inside a new world with the console already open, so its body can send console
// commands straight away. Answers come back as JSON, and the helpers reduce them to template
// numbers or an error text. What an answer cannot prove is read from the object registry and the
// player's record.
struct Cheats : UiFixture {
    void SetUp() override {
        // The order matters: the base fixture must exist before a game can start, and the console
        // answers with an error while there is no world.
        UiFixture::SetUp();
        NewGame();
        Ok("console open");
    }
    void TearDown() override {
        // The hook is static and outlives a test, while the comic test stores a lambda there that
        // refers to its own locals. It is cleared here so that no later call reaches them.
        CheatsController::comixPlayer = nullptr;
        UiFixture::TearDown();
    }
    // Record 0 is the player. It is looked up on each call and dereferenced without a check, so a
    // world must be running.
    HumanoidObject& Player() { return *TPCObjectsManager::GetAs<HumanoidObject>(0); }
    // Turns the ids of created records into their template numbers in the same order, so a test
    // can compare against an ordered list. Each id must still be registered.
    std::vector<int> Templates(const json& ids) {
        std::vector<int> out;
        for (const auto& id : ids) out.push_back(TPCObjectsManager::Get(id.get<int>())->PrefubId());
        return out;
    }
    std::string Error(const std::string& line) {
        const json a = Do(line);
        // The check does not stop the test. If the command succeeded, the returned text is empty
        // and the caller's search for a reason fails as well.
        EXPECT_TRUE(a.contains("error")) << line << " -> " << a.dump();
        return a.value("error", "");
    }
};

TEST_F(Cheats, TheMainPageLeadsToEveryPageAndReopeningAfterClosingOnAPageShowsTheMainPage) {
    const json state = Ok("console");
    EXPECT_EQ(state["open"], true);
    EXPECT_EQ(state["page"], "mainMnu");
    EXPECT_EQ(state["buttons"], json({"Items", "Params", "Teleport", "GodMode", "Comix", "Quests"}));
    // After a press the console's state sits under "console" in the answer; the bare "console"
    // command returns the same fields at the top level.
    EXPECT_EQ(Ok("console Items")["console"]["buttons"],
              json({"Add Simple Set", "Add Max Set", "Add Food", "Add Gold", "Add Arrows", "Add Bolts",
                    "Add All NoTradeble"}));
    // Closed on the items page, opened again: the main page.
    Ok("console close");
    EXPECT_EQ(Ok("console")["open"], false);
    const json reopened = Ok("console open")["console"];
    EXPECT_EQ(reopened["page"], "mainMnu");
    EXPECT_EQ(reopened["buttons"][0], "Items");
    // Back on a page returns to the main page; back on the main page closes.
    Ok("console page teleportation");
    EXPECT_EQ(Ok("console back")["console"]["page"], "mainMnu");
    EXPECT_EQ(Ok("console back")["console"]["open"], false);
    // The window's pointer: the panel holds it while open.
    Ok("console open");
    EXPECT_TRUE(QVTPC::MouseCursorHider::HasBlockers());
    EXPECT_EQ(Ok("ui")["console"]["page"], "mainMnu");
    Ok("console close");
    EXPECT_FALSE(QVTPC::MouseCursorHider::HasBlockers());
}

TEST_F(Cheats, ItemSetsAreMadeAtThePlayerAndCarried) {
    const json simple = Ok("console items/Add Simple Set")["result"];
    EXPECT_EQ(Templates(simple["added"]), (std::vector<int>{2000, 2003, 2035, 2023, 2029, 2020}));
    // Twice the best set: twelve new records, every one in the player's inventory.
    const std::size_t before = Player().InventoryRef().size();
    // The count before was taken after the simple set, so only these two presses matter: two sets
    // of six make the twelve expected below.
    std::vector<int> added;
    for (int i = 0; i < 2; ++i) {
        const json r = Ok("console Add Max Set");
        for (const auto& id : r["result"]["added"]) added.push_back(id.get<int>());
    }
    ASSERT_EQ(added.size(), 12u);
    EXPECT_EQ(Player().InventoryRef().size(), before + 12);
    for (int id : added) {
        auto* item = TPCObjectsManager::GetAs<QVTPC::TakebleObject>(id);
        ASSERT_NE(item, nullptr);
        // Ownership is kept on both sides: the item names its holder, 0 for the player, and the
        // inventory must contain the item's id.
        EXPECT_EQ(item->TakedBy(), 0) << id;
        EXPECT_TRUE(Player().Contain(id)) << id;
    }
    const json quest = Ok("console Add All NoTradeble")["result"];
    EXPECT_EQ(quest["added"].size(), 50u);
    std::vector<int> want;
    // Both ends are included, so 7000 to 7049 gives the 50 records counted above.
    for (int t = 7000; t <= 7049; ++t) want.push_back(t);
    EXPECT_EQ(Templates(quest["added"]), want);
    const json food = Ok("console Add Food")["result"];
    // The expected number comes from the database, so adding a food template does not break the
    // test.
    EXPECT_EQ(food["added"].size(), QVTPC::GameDataBase::GetAll<QVTPC::GameDataBase::Food>(true).size());
}

TEST_F(Cheats, TemplatesMissingFromTheDatabaseAreSkipped) {
    // Calls the action directly, with no button involved. Of the four templates 2999 and -1 do not
    // exist; the other two are still made, in the order asked.
    const json r = CheatsActions::AddItems({2000, 2999, 7049, -1});
    EXPECT_EQ(Templates(r["added"]), (std::vector<int>{2000, 7049}));
    EXPECT_EQ(r["skipped"], json({2999, -1}));
    // Counted after the first call, so its two new records are included. A list from which nothing
    // can be made must answer an error and leave this number alone.
    const std::size_t records = TPCObjectsManager::GetAll().size();
    EXPECT_TRUE(CheatsActions::AddItems({2999}).contains("error"));
    EXPECT_EQ(TPCObjectsManager::GetAll().size(), records);
}

TEST_F(Cheats, GoodsAndParametersAddTheirAmounts) {
    using CT = QVTPC::enums::CollectebleTypes;
    using Sp = QVTPC::enums::SpecifedParams;
    // The reader is run before and after the press. Counts and parameters are both read as float
    // so that one loop can compare them.
    struct Case {
        const char* line;
        std::function<float()> read;
        float added;
    } cases[] = {
        {"console items/Add Gold", [&] { return float(Player().GetCollectebleCount(CT::golds)); }, 100},
        {"console items/Add Arrows", [&] { return float(Player().GetCollectebleCount(CT::arrows)); }, 100},
        {"console items/Add Bolts", [&] { return float(Player().GetCollectebleCount(CT::bolts)); }, 100},
        {"console parameters/Add 5 Strength", [&] { return Player().GetParametr(Sp::strength); }, 5},
        {"console parameters/Add 5 Dexterity", [&] { return Player().GetParametr(Sp::dexterity); }, 5},
        {"console parameters/Add 1000 Exp", [&] { return Player().GetParametr(Sp::expirence); }, 1000},
    };
    for (const auto& c : cases) {
        // Read afresh for each case, so the test depends on no starting value: with a strength of
        // 12 it would expect 17 after "Add 5 Strength".
        const float before = c.read();
        Ok(c.line);
        EXPECT_FLOAT_EQ(c.read(), before + c.added) << c.line;
    }
}

TEST_F(Cheats, GodModePressedTwiceRestoresThePreviousState) {
    // Both starting values are tried, since a button that only switched the mode on would pass
    // from false on the first press. From true the two presses must give false, then true.
    for (bool start : {false, true}) {
        Player().GodMode = start;
        EXPECT_EQ(Ok("console mainMnu/GodMode")["result"]["GodMode"], !start);
        EXPECT_EQ(Player().GodMode, !start);
        // The bare button name is enough here because the press before it left the main page
        // current.
        Ok("console GodMode");
        EXPECT_EQ(Player().GodMode, start);
    }
}

TEST_F(Cheats, TeleportsMoveTheBodyAtOnceAndPlacesNotInThisWorldLandOnTheNearestGround) {
    // Moves the player off the origin first; the farm is at the origin, so otherwise the teleport
    // might change nothing and still pass.
    Ok("teleport 0 6 0 -4");
    // The farm is in the valley: exactly there, before any physics step.
    const json farm = Ok("console teleportation/To Farm")["result"];
    EXPECT_EQ(farm["exact"], true);
    EXPECT_EQ(farm["pos"], json({0, 0, 0}));
    EXPECT_EQ(Ok("pos 0")["pos"], json({0, 0, 0}));
    // The body in the simulation is read directly too. No "run" comes in between, so a move that
    // waited for the next step would fail here.
    EXPECT_EQ(QVTPC::ObjectsHandlers::Get(0)->position().x, 0.0f);
    // The other places lie beyond the valley's 240 m: the nearest ground, on its surface.
    for (const char* place : {"To City", "To Diriz", "To Monastir", "To Hell", "To Tower", "To Rock"}) {
        const json r = Ok(std::string("console ") + place)["result"];
        EXPECT_EQ(r["exact"], false) << place;
        // When the place itself cannot be used, the answer also carries the point that was asked
        // for.
        ASSERT_TRUE(r.contains("asked")) << place;
        const json pos = Ok("pos 0")["pos"];
        EXPECT_EQ(pos, r["pos"]) << place;
        // A valley 240 m wide around the origin reaches 120 m each way, so 118 keeps the landing
        // point at least 2 m inside the edge on both axes.
        EXPECT_LE(std::fabs(pos[0].get<double>()), 118.0) << place;
        EXPECT_LE(std::fabs(pos[2].get<double>()), 118.0) << place;
        // It stands there once the world runs.
        Ok("run 1");
        EXPECT_EQ(Ok("pos 0")["surface"], "onGround") << place;
        // Running the world may settle the body by less than 0.3 m. A larger change would mean
        // that it had been put above or below the ground.
        EXPECT_LT(std::fabs(Ok("pos 0")["pos"][1].get<double>() - pos[1].get<double>()), 0.3) << place;
    }
}

TEST_F(Cheats, QuestsAreActivatedAndCompletedFromTheirPage) {
    auto& kb = Player().HumAiKnowelegeBase();
    const auto& quests = *QVTPC::GameDataBase::Questes();
    int q = -1;
    // Takes the first quest that is neither active nor completed, because a new game may already
    // have touched some. The q < 0 condition ends the search at the first match.
    for (int i = 0; i < static_cast<int>(quests.size()) && q < 0; ++i)
        if (!kb.IsQuestActive(i) && !kb.IsQuestCompleted(i)) q = i;
    ASSERT_GE(q, 0);
    const std::string name = quests[q].name;
    Ok("console page quests");
    EXPECT_EQ(Ok("console Activate " + name)["result"]["active"], true);
    EXPECT_TRUE(kb.IsQuestActive(q));
    EXPECT_EQ(Ok("console Complete " + name)["result"]["completed"], true);
    EXPECT_TRUE(kb.IsQuestCompleted(q));
    // A completed quest stays shown but cannot be pressed again.
    EXPECT_NE(Error("console " + name + " (completed)").find("disabled"), std::string::npos);
}

TEST_F(Cheats, AComicPlaysClosesTheConsoleAndItsEndLeadsToTheMainMenu) {
    // The page lists every comic; the comics layer shows the one pressed on its screen.
    const json page = Ok("console page comics")["console"];
    ASSERT_EQ(page["buttons"].size(), QVTPC::GameDataBase::GetAllComics().size());
    EXPECT_EQ(page["buttons"][0], "Opening");
    EXPECT_EQ(Ok("console Opening")["result"]["index"], 0);
    EXPECT_EQ(Ok("comix")["comix"], 0);
    EXPECT_EQ(Screen(), "comix");
    // Playing the first comic closed the console, so it is opened again for the second half.
    Ok("console open");
    Ok("console page comics");
    int played = -1;
    std::function<void()> end;
    // Takes the place of the comics layer: it notes the index and keeps the end callback without
    // running it, so the test decides when the comic is over.
    CheatsController::comixPlayer = [&](int i, std::function<void()> onEnd) {
        played = i;
        end = std::move(onEnd);
        return true;
    };
    // Buttons stand in the order of the comics, so button 1 must hand index 1 to the player hook.
    const json r = Ok("console " + page["buttons"][1].get<std::string>());
    EXPECT_EQ(played, 1);
    EXPECT_EQ(r["console"]["open"], false);
    ASSERT_TRUE(end);
    // Ends the comic by hand. The change of scene needs Settle before the screen can be checked.
    end();
    ui->Settle();
    EXPECT_EQ(Screen(), "mainMenu");
    EXPECT_FALSE(game->started());
}

TEST_F(Cheats, InputItCannotTakeIsRefusedWithAReasonAndChangesNothing) {
    // This page must still be current after all the refusals, including the one that names a
    // button on the comics page.
    Ok("console page items");
    const std::size_t records = TPCObjectsManager::GetAll().size();
    struct Case {
        const char* line;
        const char* why;
    } cases[] = {
        {"console page 7", "no page \"7\""},
        {"console page -1", "no page"},
        {"console Add Everything", "no button \"Add Everything\" on page items"},
        {"console comics/Add Gold", "no button \"Add Gold\" on page comics"},
        {"console nowhere/To Farm", "no page \"nowhere\""},
        {"console open", "open already"},
        {"console ; rm -rf /", "no page \"; rm -rf \""},
        {"console $(reboot)", "no button"},
    };
    // Only a part of each message is compared. The text before a slash is taken as the page name,
    // which is why the "rm" line is refused for the page "; rm -rf " with its last space kept.
    for (const auto& c : cases) EXPECT_NE(Error(c.line).find(c.why), std::string::npos) << c.line;
    EXPECT_EQ(Ok("console")["page"], "items");
    EXPECT_EQ(TPCObjectsManager::GetAll().size(), records);
    // A page number cast past the enum's pages must throw when the controller is called directly,
    // without the command's own checks.
    EXPECT_THROW(ui->cheats().SwitchPanel(static_cast<CheatsController::CheatsTypes>(7)), std::out_of_range);
    Ok("console close");
    EXPECT_NE(Error("console Add Gold").find("closed"), std::string::npos);
    EXPECT_NE(Error("console back").find("closed"), std::string::npos);
}

TEST_F(Cheats, ThereIsNoConsoleOutsideAWorld) {
    Ok("console Items");
    // Goes from the items page back to the main page, which leaves the console open when the
    // player leaves the world.
    ui->cheats().OnBack();
    // Leaving for the main menu closes it.
    ui->menus().AskExitToMenu();
    Ok("click dialog/box/accept");
    EXPECT_EQ(Screen(), "mainMenu");
    // Inside a world a closed console still answers with "open" false; without a world even the
    // bare query is an error.
    EXPECT_NE(Error("console").find("no world"), std::string::npos);
    EXPECT_FALSE(ui->cheats().root().ActiveInHierarchy());
}

}  // namespace
