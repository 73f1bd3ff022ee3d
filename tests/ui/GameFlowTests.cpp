// The game's screen flow through the command channel: start-up to the menu, a new game,
// the inventory, pause and save slots, back to the menu and loading.
#include <fstream>

#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "engine/platform/Log.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/base/SceneLoader.hpp"

using uitest::UiFixture;
using QVTPC::RootInitializer;

namespace {

// A child of a shown widget tree by name, or null json.
nlohmann::json Child(const nlohmann::json& tree, const std::string& name) {
    // The tree must be a JSON object. The library's value() throws on null, so in nested calls a
    // missing parent ends the test with an exception and only the last name may be absent.
    for (const auto& c : tree.value("children", nlohmann::json::array()))
        if (c.value("name", "") == name) return c;
    return nullptr;
}

// Finds an item's button by its record id. The inventory has to be the shown screen, since the
// path is read from the current widget tree.
nlohmann::json Item(UiFixture& f, int id) {
    const nlohmann::json ui = f.Ok("ui");
    return Child(Child(Child(ui["widgets"], "items"), "grid"), "item" + std::to_string(id));
}

bool Equipped(UiFixture& f, int id) {
    auto* item = QVTPC::TPCObjectsManager::GetAs<QVTPC::EquipebleObject>(id);
    // Asks for agreement between record and screen: the item is worn by record 0, the player, and
    // its button has the selection mark. A false result therefore means that at least one is
    // missing. The screen is read only when the record already says worn.
    return item && item->EuipedBy() == 0 && !Child(Item(f, id), "selection").is_null();
}

using GameFlow = UiFixture;

TEST_F(GameFlow, StartUpAfterTheTutorialReachesTheMainMenu) {
    EXPECT_EQ(Screen(), "mainMenu");
    const nlohmann::json menu = Ok("ui");
    const nlohmann::json buttons = Child(menu["widgets"], "buttons");
    // No save yet: new game, settings and exit; no continue and no load.
    EXPECT_FALSE(Child(buttons, "newGame").is_null());
    // The fixture begins with no save file, and these two buttons are left out of the tree
    // altogether when there is nothing to load.
    EXPECT_TRUE(Child(buttons, "continue").is_null());
    EXPECT_TRUE(Child(buttons, "load").is_null());
    EXPECT_EQ(Child(buttons, "newGame")["text"], "New game");
    EXPECT_FALSE(game->started());
}

TEST_F(GameFlow, NewGameCommandStillBuildsTheWorldAtOnceAndTheHudFollows) {
    const nlohmann::json a = NewGame();
    EXPECT_EQ(a["ok"], true);
    EXPECT_TRUE(game->started());
    EXPECT_EQ(Screen(), "gameController");
    // Lets the world run before the HUD is read, so that the panel shows the player's values.
    Ok("run 3");
    const nlohmann::json hud = Ok("ui")["widgets"];
    const nlohmann::json health = Child(Child(Child(hud, "playerPanel"), "healthRow"), "health");
    EXPECT_GT(health["value"].get<double>(), 0.5);
    EXPECT_EQ(Child(Child(hud, "playerPanel"), "status")["text"], "All is well");
}

TEST_F(GameFlow, MenuNewGameInventoryEquipPauseSaveMenuLoadKeepsTheSword) {
    ASSERT_EQ(Screen(), "mainMenu");
    EXPECT_EQ(NewGameFromMenu()["screen"], "gameController");
    ASSERT_TRUE(game->started());
    // A short sword and the dagger lying near the player go into the bag; taking a
    // weapon may wear it at once.
    int dagger = -1;
    // A negative holder means that the item lies free in the world. The loop does not stop at a
    // match, so with several daggers the last one is used.
    for (auto* w : QVTPC::TPCObjectsManager::GetAll<QVTPC::WeaponObject>(true))
        if (w->PrefubId() == 2001 && w->TakedBy() < 0) dagger = w->UniqID();
    ASSERT_GE(dagger, 0);
    const int sword = Ok("spawn 2000 1 0 -1")["id"];
    Ok("take 0 " + std::to_string(sword));
    Ok("take 0 " + std::to_string(dagger));

    EXPECT_EQ(Ok("key inventory")["screen"], "inventory");
    const std::string swordButton = "click inventory/items/grid/item" + std::to_string(sword);
    // A click on an item's button switches it between worn and not worn. If taking the sword
    // already put it on, one click takes it off, so that the click below starts from the same
    // state in either case.
    if (Equipped(*this, sword)) {
        Ok(swordButton);  // taken off
        EXPECT_FALSE(Equipped(*this, sword));
        EXPECT_FALSE(Child(Item(*this, sword), "drop").is_null()) << "an item in the bag can be dropped";
    }
    Ok(swordButton);
    EXPECT_TRUE(Equipped(*this, sword));
    // The dagger went into the bag too and may have been worn on the way; putting the sword on
    // must leave it unworn.
    EXPECT_FALSE(Equipped(*this, dagger));
    EXPECT_TRUE(Child(Item(*this, sword), "drop").is_null()) << "a worn item cannot be dropped";

    // The first escape only closes the inventory; the pause needs a second one.
    EXPECT_EQ(Ok("key escape")["screen"], "gameController");
    EXPECT_EQ(Ok("key escape")["screen"], "pauseGame");
    const nlohmann::json slots = Child(Child(Ok("ui")["widgets"], "box"), "slots");
    EXPECT_TRUE(Child(slots, "slot0").is_null()) << "the automatic slot is not offered for saving";
    EXPECT_EQ(Child(slots, "slot2")["text"], "2  empty");
    Ok("click pauseGame/box/slots/slot2");
    // The slot was empty, so the click saves at once without a question.
    EXPECT_TRUE(RootInitializer::IsSlotSaved(2));
    EXPECT_EQ(Ok("ui")["notification"], "Game saved");

    EXPECT_EQ(Ok("click pauseGame/box/buttons/exitToMenu")["dialog"], true);
    EXPECT_EQ(Ok("click dialog/box/accept")["screen"], "mainMenu");
    EXPECT_FALSE(game->started());
    // With a save on disk the menu now has the buttons that were absent at the first start.
    const nlohmann::json menu = Child(Ok("ui")["widgets"], "buttons");
    EXPECT_FALSE(Child(menu, "continue").is_null());
    Ok("click mainMenu/buttons/load");
    const nlohmann::json list = Child(Child(Child(Ok("ui")["widgets"], "loadSlots"), "box"), "slots");
    ASSERT_FALSE(Child(list, "slot2").is_null());
    EXPECT_EQ(Ok("click mainMenu/loadSlots/box/slots/slot2")["screen"], "gameController");
    ASSERT_TRUE(game->started());
    EXPECT_EQ(Ok("key inventory")["screen"], "inventory");
    // The sword is looked up by the id it had before the save, so this also requires ids to
    // survive saving and loading.
    EXPECT_TRUE(Equipped(*this, sword)) << Ok("ui").dump();
    EXPECT_FALSE(Equipped(*this, dagger));
}

TEST_F(GameFlow, EscapeOpensPauseInPlayAndGoesBackInMenus) {
    struct Step {
        const char* command;
        const char* screen;
    };
    // The rows run in order, each from the screen the one before it left. The settings are opened
    // once from the menu and once from the pause, and escape must return to the one they came
    // from.
    const Step steps[] = {
        {"click mainMenu/buttons/settings", "mainMenuSetting"},
        {"key escape", "mainMenu"},
        {"click mainMenu/buttons/newGame", "comix"},
        {"comix skip", "gameController"},
        {"key escape", "pauseGame"},
        {"click pauseGame/box/buttons/settings", "mainMenuSetting"},
        {"key escape", "pauseGame"},
        {"key escape", "gameController"},
        {"key inventory", "inventory"},
        {"key escape", "gameController"},
    };
    for (const Step& s : steps) {
        nlohmann::json a = Ok(s.command);
        // (the comic's own answer carries no screen: the screen once it has gone)
        if (!a.contains("screen")) a = Ok("screen");
        EXPECT_EQ(a["screen"], s.screen) << s.command;
        // Closes the story before the next row, whose escape is meant for the game screen itself.
        if (std::string(s.command) == "comix skip") CloseStory();
    }
}

TEST_F(GameFlow, TheExitDialogOfTheMenuQuitsOnlyWhenAccepted) {
    Ok("key escape");
    // The first child of the dialog is its box, and the box's second child is the question.
    EXPECT_EQ(Ok("ui")["dialog"]["children"][0]["children"][1]["text"], "Quit the game?");
    Ok("click dialog/box/cancel");
    EXPECT_FALSE(ui->quitRequested());
    // Cancel closed the dialog, so it has to be opened again before it can be accepted.
    Ok("key escape");
    Ok("click dialog/box/accept");
    EXPECT_TRUE(ui->quitRequested());
}

TEST_F(GameFlow, TwoPressesOfNewGameDuringTheFadeStartOneLoad) {
    int starts = 0;
    // Counts loads of the world scene only, as other scenes report through the same event. The
    // handler writes to a local variable, so it is removed at the end of the test.
    auto token = baseLogic::sceneLoading::SceneLoader::OnSceneStartLoading.Subscribe([&](int i) {
        if (i == GameUI::kWorldScene) ++starts;
    });
    ui->Settle();
    ui::Widget* button = W("mainMenu/buttons/newGame");
    ASSERT_NE(button, nullptr);
    // Click returns an empty string when the press arrived and a reason when it did not.
    EXPECT_EQ(ui->canvas().Click(*button), "");
    // The opening comic covers the menu; the second press cannot reach the button, and a
    // press that does anyway only starts the comic again.
    ui->Settle();
    EXPECT_EQ(Screen(), "comix");
    EXPECT_NE(ui->canvas().Click(*button), "");
    // Calling the handler directly passes by the canvas, which has just refused the press because
    // the comic covers the button.
    button->onClick();
    ui->Settle();
    EXPECT_EQ(starts, 0) << "the world waits for the comic";
    Ok("comix skip");
    // The loading screen fades in; a press that reaches the button then finds the load
    // already queued.
    button->onClick();
    ui->Settle();
    // Three presses reached the handler and a fourth was refused, yet the world was loaded once.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Screen(), "gameController");
    baseLogic::sceneLoading::SceneLoader::OnSceneStartLoading.Unsubscribe(token);
}

TEST_F(GameFlow, ASaveRefusedByTheSaveConditionsTellsThePlayerWhy) {
    NewGameFromMenu();
    auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ASSERT_NE(player, nullptr);
    Ok("key escape");
    // Put straight into the record while the pause is open, so the save conditions see a fight
    // without one having to be played out.
    player->SetCurrentFightState(QVTPC::enums::FightingStates::melee);
    Ok("click pauseGame/box/slots/slot1");
    EXPECT_FALSE(RootInitializer::IsSlotSaved(1));
    const std::string note = Ok("ui")["notification"];
    // The note must hold both the general refusal and the particular reason.
    EXPECT_NE(note.find("You cannot save now"), std::string::npos) << note;
    EXPECT_NE(note.find("fighting"), std::string::npos) << note;
}

TEST_F(GameFlow, OverwritingASlotAsksFirstAndCancelKeepsTheFile) {
    NewGameFromMenu();
    Ok("key escape");
    Ok("click pauseGame/box/slots/slot1");
    ASSERT_TRUE(RootInitializer::IsSlotSaved(1));
    // The file's write time stands in for its contents: a second save would write the file again
    // and move it on.
    const auto before = std::filesystem::last_write_time(RootInitializer::FullFileName(1));
    EXPECT_EQ(Ok("click pauseGame/box/slots/slot1")["dialog"], true);
    Ok("click dialog/box/cancel");
    EXPECT_EQ(std::filesystem::last_write_time(RootInitializer::FullFileName(1)), before);
}

TEST_F(GameFlow, DeathShowsTheDeathScreenWithItsWayBack) {
    NewGameFromMenu();
    // One blow far above the player's health, so the death screen must follow without further
    // commands.
    Ok("damage 0 100000");
    EXPECT_EQ(Screen(), "failGame");
    EXPECT_EQ(Child(Ok("ui")["widgets"], "title")["text"], "You died");
    EXPECT_EQ(Ok("click failGame/buttons/toMenu")["screen"], "mainMenu");
}

TEST_F(GameFlow, BadCommandsAnswerAnErrorAndChangeNothing) {
    // Between them the lines name a missing widget, a text that cannot be clicked, a button in the
    // load list that is not open, a button that takes no value and an unknown key; the last two
    // lack arguments.
    const char* bad[] = {"click nothing/here", "click mainMenu/title", "click mainMenu/loadSlots/box/close",
                         "set-widget mainMenu/buttons/newGame 3", "key f13", "click", "set-widget x"};
    for (const char* line : bad) {
        const nlohmann::json a = Do(line);
        EXPECT_TRUE(a.contains("error")) << line << " -> " << a.dump();
        // Checked after every line, so a command that reports an error but still changes the
        // screen is caught under its own name.
        EXPECT_EQ(Screen(), "mainMenu") << line;
    }
}

// ---- slots of other versions and damaged files ------------------------------------------

struct SlotFiles : UiFixture {
    // Slot 1: a sound world of an older version; slot 2: bytes that are no save.
    void MakeFiles() {
        NewGame();
        // Tries an ordinary save first; only if the save conditions refuse it does the right side
        // run and force one. A failed ASSERT leaves this helper only, and the calling test goes
        // on.
        ASSERT_TRUE(RootInitializer::Save(0) || Ok("save 0 force")["saved"] == true);
        const std::string good = RootInitializer::FullFileNameVersion(0);
        // The version is part of the file name. The contents are those of the save just made, so
        // the name alone makes slot 1 count as older.
        std::filesystem::copy_file(good, dir->path() / "SkolvaranSaveFile_1_v0.0.1");
        // Carries the running version in its name, so slot 2 is not set apart as older and fails
        // on its contents instead.
        std::ofstream(dir->path() / ("SkolvaranSaveFile_2_v" + engine::Application::version()), std::ios::binary)
            << "not a save at all";
        // Takes slot 0 away again, leaving only the two prepared files for the restart that
        // follows.
        std::filesystem::remove(good);
        Start();
    }
};

TEST_F(SlotFiles, TheListMarksOlderAndDamagedSlotsAndNeverCrashes) {
    MakeFiles();
    ASSERT_EQ(Screen(), "mainMenu");
    Ok("click mainMenu/buttons/load");
    const nlohmann::json list = Child(Child(Child(Ok("ui")["widgets"], "loadSlots"), "box"), "slots");
    const std::string older = Child(list, "slot1")["text"], damaged = Child(list, "slot2")["text"];
    EXPECT_NE(older.find("older version"), std::string::npos) << older;
    EXPECT_NE(damaged.find("damaged"), std::string::npos) << damaged;
    EXPECT_FLOAT_EQ(W("mainMenu/loadSlots/box/slots/slot2")->textColor.g, uistyle::kMagenta.g);
    EXPECT_TRUE(Child(list, "slot0").is_null());
    // Damaged and older are separate states: slot 2 has a damage text, while slot 1 has none and
    // still does not count as correct.
    EXPECT_EQ(ReadSlotState(2).damage.empty(), false);
    EXPECT_TRUE(ReadSlotState(1).damage.empty());
    EXPECT_FALSE(ReadSlotState(1).correct());
}

TEST_F(SlotFiles, LoadingADamagedSlotExplainsWhyAndStartsANewWorldOnlyWhenAccepted) {
    MakeFiles();
    Ok("click mainMenu/buttons/load");
    const nlohmann::json a = Ok("click mainMenu/loadSlots/box/slots/slot2");
    ASSERT_EQ(a["dialog"], true);
    const std::string message = Ok("ui")["dialog"]["children"][0]["children"][1]["text"];
    EXPECT_NE(message.find("could not be read"), std::string::npos) << message;
    // The message starts with the fixed question and a line break. Being longer than that proves
    // that a reason was added, whatever its wording.
    EXPECT_GT(message.size(), std::string("The save file could not be read. Start anyway?\n").size())
        << "the reason follows";
    Ok("click dialog/box/cancel");
    EXPECT_FALSE(game->started());
    // Cancel left the load list open, so the same slot can be pressed again without going through
    // the menu.
    Ok("click mainMenu/loadSlots/box/slots/slot2");
    Ok("click dialog/box/accept");
    EXPECT_TRUE(game->started());
    EXPECT_EQ(Screen(), "gameController");
    // The bad file went aside and the player is told.
    EXPECT_NE(Ok("ui")["dialog"].dump().find("kept aside"), std::string::npos);
}

TEST_F(SlotFiles, AnOlderVersionLoadsAfterTheWarning) {
    MakeFiles();
    Ok("click mainMenu/buttons/load");
    Ok("click mainMenu/loadSlots/box/slots/slot1");
    Ok("click dialog/box/accept");
    EXPECT_TRUE(game->started());
    // A started game is not enough: the player's record must have come out of the older file's
    // world as well.
    EXPECT_NE(QVTPC::TPCObjectsManager::Get(0), nullptr);
}

}  // namespace

namespace {

using Tutorial = UiFixture;

TEST_F(Tutorial, EscapeOnTheGameScreenOffersToSkipTheTutorialInsteadOfThePause) {
    NewGame();
    ASSERT_NE(RootInitializer::Inst(), nullptr);
    // The fixture's new game runs outside the tutorial, so the mode is switched on by hand in the
    // running world.
    RootInitializer::Inst()->TutorialMode = true;
    const nlohmann::json a = Ok("key escape");
    // The dialog lies over the game screen, so the screen's name stays the same and no pause is
    // opened.
    EXPECT_EQ(a["screen"], "gameController");
    ASSERT_EQ(a["dialog"], true);
    EXPECT_EQ(Ok("ui")["dialog"]["children"][0]["children"][0]["text"], "Skip tutorial");
    Ok("click dialog/box/cancel");
    EXPECT_TRUE(game->started());
    // Cancel leaves the tutorial on, so the next escape makes the same offer. Accepting it ends
    // the world and goes to the menu.
    Ok("key escape");
    EXPECT_EQ(Ok("click dialog/box/accept")["screen"], "mainMenu");
    EXPECT_FALSE(game->started());
}

}  // namespace
