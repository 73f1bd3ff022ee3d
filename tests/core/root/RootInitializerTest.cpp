// The game scene's start, its save slots and the autosave, on a temporary
// data directory with fake screens, dialogs and player controllers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/GlobalData.hpp"
#include "core/root/ObjectCreator.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "core/save/WorldSaver.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/RemoteSettings.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "tests/core/save/MonoTool.hpp"

namespace {

using namespace QVTPC;
namespace fs = std::filesystem;
using R = RootInitializer;

// These constants are template ids, the values PrefubId() reports. They are not the registry
// identities that UniqID() reports. The two happen to agree for the player, who has template 0 and
// identity 0, but not for the bread, whose template is 4003 and whose identity depends on the
// order of creation.
constexpr int kPlayer = 0;    // first character template
constexpr int kTownsman = 1;  // another character
constexpr int kBread = 4003;  // food
constexpr int kSword = 2000;  // a weapon
constexpr int kBed = 5000;    // a bed
constexpr int kChest = 5002;  // a locked chest
constexpr int kKey = 7000;    // a key

// A default-built fake stands for a state in which saving is allowed. The tests rely on this in
// the other direction too: assigning FakeScreens{} undoes whatever a case changed. New fields in
// these fakes need defaults that keep saving possible.
struct FakeScreens : ISaveScreens {
    int screen = kScreenGameController;
    int CurrentScreenType() const override { return screen; }
};
struct FakeDialogs : ISaveDialogs {
    bool inProgress = false, talking = false;
    bool DialogInProgress() const override { return inProgress; }
    bool TalkingNow() const override { return talking; }
};
struct FakeCharacter : IPlayerCharacterState {
    bool acting = false, onGround = true;
    bool ActionsInProcess() const override { return acting; }
    bool OnGround() const override { return onGround; }
};
// Folds both callbacks into one list of strings, so a single comparison checks which calls came,
// in what order and with which reasons. A refusal of slot 1 for reasons a and b becomes "refused
// 1: a: b".
struct FakeMessages : ISaveMessages {
    void SaveWritten(int slot) override { shown.push_back("saved " + std::to_string(slot)); }
    void SaveRefused(int slot, const std::vector<std::string>& reasons) override {
        std::string line = "refused " + std::to_string(slot);
        for (const auto& r : reasons) line += ": " + r;
        shown.push_back(line);
    }
    std::vector<std::string> shown;
};
struct FakeController : IPlayerControllerState {
    bool attacked = false;
    bool AnyAttackPlayer() const override { return attacked; }
};

// Nearly everything under test is static state: the registry, the slot index, the save conditions
// and the application settings. The fixture therefore resets all of it on both sides of a test and
// gives each test its own data directory, so no slot file or record carries over.
class RootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Application::SetPersistentDataPath(dir.path());
        // Has to match the default version argument of Slot(), which is how the tests name a file
        // of the current version.
        engine::Application::SetVersion("1.1");
        engine::PlayerPrefs::Reload();
        engine::RemoteSettings::Reload();
        engine::Time::Reset();
        TPCObjectsManager::ResetForTests();
        R::ResetStatics();
        SaveConditions::Reset();
        GlobalData::Reset();
        RegisterRootComponents();
        // The conditions hold plain pointers to members of this fixture. They are set after
        // SaveConditions::Reset(), and a test that nulls one must set it again before it expects a
        // save to succeed.
        SaveConditions::screens = &screens;
        SaveConditions::dialogs = &dialogs;
        SaveConditions::playerCharacter = &character;
        SaveConditions::playerController = &controller;
        // The messages channel is left unset here, so a finished save is announced as a key in
        // notes. Tests that install FakeMessages get the announcement there instead, and notes
        // stays empty.
        SaveConditions::showNotification = [this](const std::string& key) { notes.push_back(key); };
    }
    // The scene goes first, while the registry and the fakes its components may use still exist.
    // The conditions are then reset because they point into this fixture, which is destroyed right
    // after the test.
    void TearDown() override {
        scene.reset();
        TPCObjectsManager::ResetForTests();
        SaveConditions::Reset();
        R::ResetStatics();
        engine::Application::ResetPersistentDataPath();
        engine::PlayerPrefs::Reload();
        engine::RemoteSettings::Reload();
    }

    // Builds the name by hand rather than asking RootInitializer, so a change of the naming scheme
    // shows up as a failure. Slot(2, "1.0") gives SkolvaranSaveFile_2_v1.0 in the temporary
    // directory.
    fs::path Slot(int n, const std::string& version = "1.1") const {
        return dir.path() / ("SkolvaranSaveFile_" + std::to_string(n) + "_v" + version);
    }
    void Touch(const fs::path& p, const std::string& content = "x") { std::ofstream(p) << content; }

    // A game scene: the root initializer with a player, a townsman carrying
    // bread, a bed, a locked chest holding a sword and its key.
    R& StartScene(bool tutorial = false) {
        // The assignment destroys a previous scene only after the new one has been built. Tests
        // that start a second scene therefore call scene.reset() first, so that two root
        // initializers never live side by side.
        scene = std::make_unique<engine::Scene>("game");
        // Nesting means carrying: the bread under the townsman and the sword under the chest end
        // up in their parents' inventories. The player is the first marker and so receives
        // identity 0, which the tests use to find him; the townsman follows with 1. The chest
        // names its key by node path although the key's node comes later in the list, so the link
        // cannot depend on the order of the markers.
        nlohmann::json tmpl = {
            {"name", "Root"},
            {"components", {{{"type", "RootInitializer"}, {"TutorialMode", tutorial}}}},
            {"children",
             {{{"name", "Player"},
               {"position", {1, 0, 2}},
               {"components", {{{"type", "ObjectCreator"}, {"id", kPlayer}}}}},
              {{"name", "Townsman"},
               {"position", {5, 0, 5}},
               {"components", {{{"type", "ObjectCreator"}, {"id", kTownsman}}}},
               {"children",
                {{{"name", "Bread"}, {"components", {{{"type", "ObjectCreator"}, {"id", kBread}}}}}}}},
              {{"name", "Bed"},
               {"position", {8, 0, 8}},
               {"components", {{{"type", "ObjectCreator"}, {"id", kBed}}}}},
              {{"name", "Chest"},
               {"position", {3, 0, 9}},
               {"components",
                {{{"type", "ObjectCreator"},
                  {"id", kChest},
                  {"linkToOtherObject", "Root/Key"},
                  {"consumeKey", true}}}},
               {"children",
                {{{"name", "Sword"}, {"components", {{{"type", "ObjectCreator"}, {"id", kSword}}}}}}}},
              {{"name", "Key"},
               {"position", {4, 0, 4}},
               {"components", {{{"type", "ObjectCreator"}, {"id", kKey}}}}}}}};
        // The world is built, or loaded from the slot, during this call. Callers look records up
        // right after StartScene() without running a frame, so anything that steers the start,
        // such as CurrentSaveIndex or the slot files, must be in place before it.
        engine::Node* root = scene->Instantiate(tmpl);
        auto* r = root->GetComponent<R>();
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a reference.
        EXPECT_NE(r, nullptr);
        return *r;
    }

    // Declared first and so destroyed last, which keeps the directory in place until the other
    // members, the scene among them, are gone.
    savetest::TempDir dir;
    FakeScreens screens;
    FakeDialogs dialogs;
    FakeCharacter character;
    FakeController controller;
    std::vector<std::string> notes;
    std::unique_ptr<engine::Scene> scene;
};

// FullFileNameVersion() composes a name from the current version whether or not the file exists.
// FullFileName() looks for an existing file, and when the slot has none it still returns a path,
// one ending in _vError, rather than an empty string.
TEST_F(RootTest, SlotFileNamesCarryTheVersion) {
    engine::Application::SetVersion("1.4");
    EXPECT_EQ(R::FullFileNameVersion(1), (dir.path() / "SkolvaranSaveFile_1_v1.4").string());
    EXPECT_EQ(R::FullFileName(0), (dir.path() / "SkolvaranSaveFile_0_vError").string());
}

// Slot 0 is the autosave slot and is labelled AUTO; the others show their number. With no file
// there is nothing after the label, and -1 stands for no latest slot.
TEST_F(RootTest, NoFilesMeansNoLatestSlotAndBareLabels) {
    EXPECT_EQ(R::GetLastSavedSlot(), -1);
    EXPECT_EQ(R::GetSaveLabel(0), "AUTO");
    EXPECT_EQ(R::GetSaveLabel(1), "1");
    EXPECT_EQ(R::GetSaveLabel(2), "2");
    EXPECT_FALSE(R::IsSlotSaved(1));
}

// IsSlotSaved() accepts a file of any version, while IsSaveSlotCorrect() wants one of the current
// version. Both depend on matching the whole file name, which the two decoy files below put to the
// test for slot 1.
TEST_F(RootTest, OlderVersionsAreFoundButNotCorrect) {
    Touch(Slot(2, "1.0"));
    // The name begins with SkolvaranSaveFile_1, so a search that compared only up to the slot's
    // digits would take it for slot 1.
    Touch(Slot(12, "1.1"));                                  // another slot's file
    // Here the complete name of slot 1 is followed by a temporary suffix. A search by prefix alone
    // would offer a half-written save for loading.
    Touch(dir.path() / "SkolvaranSaveFile_1_v1.1.tmp-1-0");  // a save cut short
    EXPECT_EQ(R::FullFileName(2), Slot(2, "1.0").string());
    EXPECT_TRUE(R::IsSlotSaved(2));
    EXPECT_FALSE(R::IsSaveSlotCorrect(2));
    EXPECT_FALSE(R::IsSlotSaved(1));
    EXPECT_NE(R::GetSaveLabel(2).find("2 :"), std::string::npos);
    // With both versions present, the file of the current one is preferred, so from here on the
    // slot counts as correct.
    Touch(Slot(2));
    EXPECT_EQ(R::FullFileName(2), Slot(2).string());
    EXPECT_TRUE(R::IsSaveSlotCorrect(2));
}

TEST_F(RootTest, LatestSlotByWriteTimeLowerIndexOnTies) {
    for (int i = 0; i <= 2; ++i) Touch(Slot(i));
    const auto t = fs::file_time_type::clock::now();
    // The write times are set explicitly because files made in quick succession may or may not
    // share a timestamp. Slots 1 and 2 tie at one hour ago and slot 0 is older, so 1 wins as the
    // lower index. Slot 0 wins once it is moved to t.
    fs::last_write_time(Slot(0), t - std::chrono::hours(2));
    fs::last_write_time(Slot(1), t - std::chrono::hours(1));
    fs::last_write_time(Slot(2), t - std::chrono::hours(1));
    EXPECT_EQ(R::GetLastSavedSlot(), 1);
    fs::last_write_time(Slot(0), t);
    EXPECT_EQ(R::GetLastSavedSlot(), 0);
}

TEST_F(RootTest, NewWorldFromMarkersPlayerFirst) {
    engine::LogCapture log;
    R& r = StartScene();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Init GDB -> GameDataBase"));
    // The markers stand for one world: running the points again makes nothing new.
    const auto count = TPCObjectsManager::Count();
    r.Init();
    EXPECT_EQ(TPCObjectsManager::Count(), count);
    EXPECT_EQ(R::Inst(), &r);
    // Inst() normally returns the stored pointer. Clearing it forces the search, which needs an
    // active scene; StartScene() does not set one, so the test does.
    R::inst = nullptr;  // forgotten: found in the active scene
    engine::SceneManager::SetActiveScene(scene.get());
    EXPECT_EQ(R::Inst(), &r);
    // The scene manager was given a raw pointer to a scene that TearDown destroys, so it must let
    // go of it first.
    engine::SceneManager::SetActiveScene(nullptr);
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->PrefubId(), kPlayer);
    auto* townsman = TPCObjectsManager::GetAs<HumanoidObject>(1);
    ASSERT_NE(townsman, nullptr);
    ASSERT_EQ(townsman->InventoryRef().size(), 1u);
    EXPECT_EQ(TPCObjectsManager::Get(townsman->InventoryRef()[0])->PrefubId(), kBread);
    auto chests = TPCObjectsManager::GetAll<LockedContainerObj>(true);
    ASSERT_EQ(chests.size(), 1u);
    // KeyId() is a registry identity, resolved from the path "Root/Key" in the template. Looking
    // it up proves that the link reached the key's record and not just some number.
    auto* key = TPCObjectsManager::Get(chests[0]->KeyId());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->PrefubId(), kKey);
    EXPECT_TRUE(chests[0]->ConsumeKey());
    ASSERT_EQ(chests[0]->InventoryRef().size(), 1u);
    EXPECT_EQ(TPCObjectsManager::Get(chests[0]->InventoryRef()[0])->PrefubId(), kSword);
}

TEST_F(RootTest, NewGameLevelComesFromRemoteSettingsClamped) {
    struct Case {
        const char* remote;
        int level;
        bool levelError;  // beyond the experience table
    };
    // No setting gives level 3, 0 is raised to 1, 7 passes unchanged and 5000 is cut to 1000. The
    // last value is still used for the player although the error is logged.
    const Case cases[] = {{nullptr, 3, false},
                          {R"({"newGamePlayerLevel": 0})", 1, false},
                          {R"({"newGamePlayerLevel": 7})", 7, false},
                          {R"({"newGamePlayerLevel": 5000})", 1000, true}};
    for (const auto& c : cases) {
        engine::LogCapture log;
        if (c.remote)
            Touch(dir.path() / "remote_settings.json", c.remote);
        else
            fs::remove(dir.path() / "remote_settings.json");
        // The settings are read from the file here and used when the scene creates the player, so
        // the file must be written or removed before this line and the scene started after it.
        engine::RemoteSettings::Reload();
        TPCObjectsManager::ResetForTests();
        StartScene();
        auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
        ASSERT_NE(player, nullptr);
        // The record keeps experience points rather than a level, so the expected level is
        // converted before the comparison.
        EXPECT_EQ(player->GetParametr(LifeObject::SpecifedParams::expirence),
                  LifeObject::ExpirenceForLevel(c.level))
            << (c.remote ? c.remote : "no remote settings");
        EXPECT_EQ(log.Contains(engine::LogLevel::Error, "ErrorLevel = 1000"), c.levelError)
            << (c.remote ? c.remote : "no remote settings");
        scene.reset();
    }
}

TEST_F(RootTest, SaveOnlyWhenEveryConditionHolds) {
    StartScene();
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"in the inventory screen", [this] { screens.screen = 5; }},
        {"no screen manager", [] { SaveConditions::screens = nullptr; }},
        {"dialog in progress", [this] { dialogs.inProgress = true; }},
        {"somebody talking", [this] { dialogs.talking = true; }},
        {"no character controller", [] { SaveConditions::playerCharacter = nullptr; }},
        {"action in process", [this] { character.acting = true; }},
        {"in water or climbing", [this] { character.onGround = false; }},
        {"fighting",
         [] {
             TPCObjectsManager::GetAs<HumanoidObject>(0)->SetCurrentFightState(
                 LifeObject::FightingStates::melee);
         }},
        {"in a no-save area", [] { SaveConditions::isSaveBlocked = [] { return true; }; }},
        {"player dead",
         [] {
             TPCObjectsManager::GetAs<HumanoidObject>(0)->SetParametr(
                 LifeObject::SpecifedParams::currentHealth, 0);
         }},
        {"player using an object",
         [] {
             const int bed = TPCObjectsManager::GetAll<BedRepairIntrObj>(true).at(0)->UniqID();
             TPCObjectsManager::GetAs<HumanoidObject>(0)->SetAvalibleInteractionOptions(bed, {});
         }},
    };
    // Each case breaks exactly one condition, checks that no save happens and that no file
    // appears, and then mends it. Mending matters as much as breaking: a condition left broken
    // would make every later case pass for the wrong reason.
    for (const auto& c : cases) {
        c.spoil();
        EXPECT_FALSE(R::IsSaveAvailable()) << c.what;
        EXPECT_FALSE(R::Save(1)) << c.what;
        EXPECT_FALSE(fs::exists(Slot(1))) << c.what;
        // Back to a state where saving is allowed.
        screens = FakeScreens{};
        dialogs = FakeDialogs{};
        character = FakeCharacter{};
        // Resetting the fakes by assignment keeps their addresses, but some cases null the
        // pointers themselves, so those are set again too. A new case that nulls another pointer
        // needs its own line here.
        SaveConditions::screens = &screens;
        SaveConditions::playerCharacter = &character;
        SaveConditions::isSaveBlocked = nullptr;
        auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
        player->SetCurrentFightState(LifeObject::FightingStates::none);
        player->SetParametr(LifeObject::SpecifedParams::currentHealth, 1e6f);  // clamped to the maximum
        player->SetAvalibleInteractionOptions(-1, {});
        // Stops the test if a case was not fully undone, since the cases after it would then prove
        // nothing.
        ASSERT_TRUE(R::IsSaveAvailable()) << "after " << c.what;
    }
    EXPECT_TRUE(notes.empty());
    // The pause menu is the second screen that allows saving, besides the game controller screen
    // the fake starts with.
    screens.screen = kScreenPauseGame;
    ASSERT_TRUE(R::IsSaveAvailable());
    EXPECT_TRUE(R::Save(1));
    EXPECT_TRUE(fs::exists(Slot(1)));
    EXPECT_EQ(notes, std::vector<std::string>{"Game Saved"});
}

// The registry is emptied between saving and loading, so the second world can come only from the
// file. Comparing the JSON dumps of both captures covers every stored field at once, not just the
// position.
TEST_F(RootTest, SavedSlotLoadsTheSameWorld) {
    StartScene();
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    player->SetPosition({10.5f, 0.25f, -4});
    player->SetRotation(engine::Quaternion::Euler(0, 135, 0));
    R::Save(2);
    ASSERT_TRUE(fs::exists(Slot(2)));
    const std::string before = save::DumpJson(save::CaptureWorld());
    scene.reset();
    TPCObjectsManager::ResetForTests();
    // Selects the slot that the next scene start loads. It has no effect on a scene that is
    // already running.
    R::CurrentSaveIndex = 2;
    StartScene();
    EXPECT_EQ(save::DumpJson(save::CaptureWorld()), before);
    auto* loaded = TPCObjectsManager::GetAs<HumanoidObject>(0);
    EXPECT_NEAR(loaded->Position().x, 10.5f, 1e-5f);
    // Carried items know their carrier again.
    auto* townsman = TPCObjectsManager::GetAs<HumanoidObject>(1);
    auto* bread = TPCObjectsManager::GetAs<TakebleObject>(townsman->InventoryRef().at(0));
    EXPECT_EQ(bread->TakedBy(), 1);
}

// Slot 0 holds a player at x = 99, while the marker places him at x = 1. The registry is not reset
// by the test, so the old records must also be dropped on the way from one scene to the next.
TEST_F(RootTest, NewGameIndexIgnoresSlots) {
    StartScene();
    R::Save(0);
    ASSERT_TRUE(fs::exists(Slot(0)));
    TPCObjectsManager::GetAs<HumanoidObject>(0)->SetPosition({99, 0, 99});
    R::Save(0);
    scene.reset();
    R::CurrentSaveIndex = -1;
    StartScene();
    EXPECT_NE(TPCObjectsManager::GetAs<HumanoidObject>(0)->Position().x, 99.0f);
}

// An index outside the slots throws, unlike a save that is merely refused, which returns false.
// Callers can thus tell a wrong argument from a bad moment. The index -1 is valid for
// CurrentSaveIndex, where it means a new game, but not for Save().
TEST_F(RootTest, SlotIndicesOutsideTheSlotsAreNoSlots) {
    StartScene();
    EXPECT_THROW(R::Save(-1), std::out_of_range);
    EXPECT_THROW(R::Save(R::SaveSlotsCount() + 1), std::out_of_range);
    EXPECT_FALSE(fs::exists(Slot(-1)));
    EXPECT_FALSE(fs::exists(Slot(R::SaveSlotsCount() + 1)));
    // A new game never reads a file, whatever lies in the data directory.
    scene.reset();
    // This is the name that code composing a path from index -1 would find. Its content is no
    // save, so reading it would log an error and might move the file; the checks below exclude
    // both.
    Touch(Slot(-1), "not a save");
    R::CurrentSaveIndex = -1;
    engine::LogCapture log;
    StartScene();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(savetest::ReadFileText(Slot(-1)), "not a save");
    EXPECT_EQ(TPCObjectsManager::Get(0)->PrefubId(), kPlayer);
}

// A load accepts the 1.0 file, but a save always writes under the current version. After the
// second save slot 2 has two files, and the old one is compared byte for byte to show that it was
// neither rewritten nor renamed.
TEST_F(RootTest, SlotOfAnOlderVersionLoadsAndSavingAddsTheCurrentFile) {
    engine::Application::SetVersion("1.0");
    StartScene();
    TPCObjectsManager::GetAs<HumanoidObject>(0)->SetPosition({42, 0, 7});
    ASSERT_TRUE(R::Save(2));
    const auto old = savetest::ReadFileBytes(Slot(2, "1.0"));
    scene.reset();
    engine::Application::SetVersion("1.1");
    R::CurrentSaveIndex = 2;
    StartScene();
    EXPECT_NEAR(TPCObjectsManager::GetAs<HumanoidObject>(0)->Position().x, 42.0f, 1e-5f);
    EXPECT_FALSE(R::IsSaveSlotCorrect(2));
    EXPECT_EQ(R::GetLastSavedSlot(), 2);
    ASSERT_TRUE(R::Save(2));
    EXPECT_TRUE(R::IsSaveSlotCorrect(2));
    EXPECT_EQ(savetest::ReadFileBytes(Slot(2, "1.0")), old);  // left in place
}

// The save format knows more than one kind of root. This world is written with the array kind by
// hand and must load like any other.
TEST_F(RootTest, ArrayRootSlotLoadsTheSameWorld) {
    StartScene();
    TPCObjectsManager::GetAs<HumanoidObject>(0)->SetPosition({-6, 0, 12});  // unlike a new world
    save::StoredWorld world = save::CaptureWorld();
    world.root = save::RootKind::array;
    savetest::WriteFileBytes(Slot(1), save::WriteSave(world));
    // Makes sure the file really has an array root; otherwise the test could pass without touching
    // that path of the reader.
    ASSERT_EQ(save::ReadSave(savetest::ReadFileBytes(Slot(1))).root, save::RootKind::array);
    const std::string before = save::DumpJson(save::CaptureWorld());
    scene.reset();
    TPCObjectsManager::ResetForTests();
    R::CurrentSaveIndex = 1;
    engine::LogCapture log;
    StartScene();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(save::DumpJson(save::CaptureWorld()), before);
}

TEST_F(RootTest, DamagedSlotThatCannotBeMovedAsideIsNeverOverwritten) {
    // A plain file already has the folder's name, so the folder cannot be created and the damaged
    // save has nowhere to go. CurrentSaveIndex is not set in this test, and the start then reads
    // slot 0.
    Touch(dir.path() / R::DamagedFolder, "a file where the folder would go");
    Touch(Slot(0), "damaged");
    engine::LogCapture log;
    StartScene();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "left in place"));
    ASSERT_NE(TPCObjectsManager::GetAs<HumanoidObject>(0), nullptr);  // a new world all the same
    EXPECT_FALSE(R::Save(0));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot be moved aside"));
    EXPECT_EQ(savetest::ReadFileText(Slot(0)), "damaged");
    // Once there is room for it, the file goes aside and the slot is written.
    fs::remove(dir.path() / R::DamagedFolder);
    // The move is tried again on every save, so the slot recovers without a restart. The damaged
    // file is moved first and the new one written afterwards, which is why both exist at the end.
    ASSERT_TRUE(R::Save(0));
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir.path() / R::DamagedFolder)) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(savetest::ReadFileText(kept[0]), "damaged");
    EXPECT_NO_THROW(save::ReadSave(savetest::ReadFileBytes(Slot(0))));
}

// The chest comes before the player and takes identity 0, so the record in the player's place is
// not a humanoid. That is an error, while a link to a node that does not exist is only a warning
// and leaves the chest with key -1, meaning none.
TEST_F(RootTest, MisbuiltSceneIsReported) {
    scene = std::make_unique<engine::Scene>("game");
    nlohmann::json tmpl = {
        {"name", "Root"},
        {"components", {{{"type", "RootInitializer"}}}},
        {"children",
         {{{"name", "Chest"},
           {"components",
            {{{"type", "ObjectCreator"}, {"id", kChest}, {"linkToOtherObject", "Root/Nowhere"}}}}},
          {{"name", "Player"}, {"components", {{{"type", "ObjectCreator"}, {"id", kPlayer}}}}}}}};
    engine::LogCapture log;
    scene->Instantiate(tmpl);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "is not a humanoid"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Root/Nowhere"));
    EXPECT_EQ(TPCObjectsManager::GetAll<LockedContainerObj>(true).at(0)->KeyId(), -1);
}

TEST_F(RootTest, DamagedSlotIsKeptAsideAndANewWorldStarts) {
    // The length is given because the text contains zero bytes. Built from the literal alone, the
    // string would stop at the first of them and be empty.
    const std::string garbage("\x00\x01\x00\x00\x00 not a save at all", 24);
    Touch(Slot(1), garbage);
    R::CurrentSaveIndex = 1;
    engine::LogCapture log;
    R& r = StartScene();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Save slot 1"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "byte"));
    ASSERT_NE(TPCObjectsManager::GetAs<HumanoidObject>(0), nullptr);  // a new world
    EXPECT_FALSE(fs::exists(Slot(1)));
    ASSERT_TRUE(fs::exists(r.LastDamagedBackup()));
    EXPECT_EQ(r.LastDamagedBackup().parent_path(), dir.path() / R::DamagedFolder);
    EXPECT_EQ(savetest::ReadFileText(r.LastDamagedBackup()), garbage);
    // The slot is free to be written again, and the backup stays.
    R::Save(1);
    EXPECT_TRUE(fs::exists(Slot(1)));
    EXPECT_TRUE(fs::exists(r.LastDamagedBackup()));
}

// The bytes decode without trouble, so only the check of the world's rules can reject them. A slot
// rejected that way is treated like an unreadable one: it is moved aside unchanged and a new world
// starts.
TEST_F(RootTest, SlotBreakingTheWorldInvariantsIsRejected) {
    // Readable bytes whose world has no player.
    save::StoredWorld w;
    save::StoredRecord bed;
    bed.cls = save::RecordClass::BedRepairIntrObj;
    bed._uniqID = 3;
    bed._prefubID = kBed;
    w.records.push_back(bed);
    const auto bytes = save::WriteSave(w);
    savetest::WriteFileBytes(Slot(0), bytes);
    engine::LogCapture log;
    R& r = StartScene();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no player"));
    EXPECT_EQ(TPCObjectsManager::Get(0)->PrefubId(), kPlayer);
    EXPECT_EQ(savetest::ReadFileBytes(r.LastDamagedBackup()), bytes);
}

TEST_F(RootTest, SaveReplacesALongerSlotWhole) {
    StartScene();
    // One megabyte of filler, 1,048,576 bytes, is longer than the save. Writing over it in place
    // without shortening it would leave a tail of z characters behind the new data.
    Touch(Slot(1), std::string(1 << 20, 'z'));  // an older, longer file
    R::Save(1);
    const auto bytes = savetest::ReadFileBytes(Slot(1));
    EXPECT_LT(bytes.size(), std::size_t{1} << 20);
    EXPECT_EQ(save::DumpJson(save::ReadSave(bytes)), save::DumpJson(save::CaptureWorld()));
    // A finished save must leave no temporary file next to the slots.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(RootTest, InconsistentWorldIsNotWrittenOverTheLastSave) {
    StartScene();
    R::Save(1);
    const auto good = savetest::ReadFileBytes(Slot(1));
    // The townsman's bread also shows up in the chest: a world no loader accepts.
    auto* townsman = TPCObjectsManager::GetAs<HumanoidObject>(1);
    auto* chest = TPCObjectsManager::GetAll<LockedContainerObj>(true).at(0);
    chest->AddToInventar(townsman->InventoryRef().at(0));
    townsman->AddToInventar(chest->InventoryRef().back());
    engine::LogCapture log;
    // The world is checked before the slot is replaced, so a refusal costs nothing: the last good
    // file stays byte for byte what it was.
    R::Save(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not written"));
    EXPECT_EQ(savetest::ReadFileBytes(Slot(1)), good);
}

TEST_F(RootTest, AutosaveEvery40SecondsOfGameTime) {
    // The file is written in the background; the frame after the autosave waits for it.
    R::ReportSavesInNextFrame = true;
    StartScene();
    engine::GameLoop loop(*scene);
    GameplaySettings::SetUseAutoSaving(true);
    // 390 frames of 0.1 s make 39 s, just short of the period. The next 20 frames reach 41 s, so
    // the save falls due near 40 s and there are frames left in which the background write is
    // reported before the file is looked for.
    loop.RunFrames(39 * 10, 0.1f);
    EXPECT_FALSE(fs::exists(Slot(0)));
    loop.RunFrames(2 * 10, 0.1f);
    ASSERT_TRUE(fs::exists(Slot(0)));
    fs::remove(Slot(0));
    controller.attacked = true;  // an enemy attacks: skipped, tried again 40 s later
    // Runs from 41 s to 81 s, so the try due near 80 s falls inside this stretch and is skipped
    // because of the attack.
    loop.RunFrames(40 * 10, 0.1f);
    EXPECT_FALSE(fs::exists(Slot(0)));
    controller.attacked = false;
    GameplaySettings::SetUseAutoSaving(false);
    loop.RunFrames(40 * 10, 0.1f);
    EXPECT_FALSE(fs::exists(Slot(0)));
    GameplaySettings::SetUseAutoSaving(true);
    loop.RunFrames(40 * 10, 0.1f);
    EXPECT_TRUE(fs::exists(Slot(0)));
    R::ReportSavesInNextFrame = false;
}

TEST_F(RootTest, GameSceneAfterTheTutorialSeesThirtyMetresWithoutTheHandlers) {
    // Neither scene has object handlers: the root initializer sets the distance itself.
    StartScene(true);
    EXPECT_EQ(TPCObjectsManager::DistForVisibleObj, R::TutorialVisibility);
    scene.reset();
    StartScene(false);
    // The distance is static and outlives the tutorial scene, so the normal start has to overwrite
    // the tutorial's value and cannot assume a default.
    EXPECT_EQ(TPCObjectsManager::DistForVisibleObj, R::GameVisibility);
}

TEST_F(RootTest, TutorialNeitherReadsNorWrites) {
    StartScene();  // a normal scene writes slot 1
    R::Save(1);
    ASSERT_TRUE(fs::exists(Slot(1)));
    TPCObjectsManager::GetAs<HumanoidObject>(0)->SetPosition({50, 0, 50});
    R::Save(1);
    scene.reset();
    // Slot 1 exists and is selected, with the player stored at x = 50. The tutorial must ignore
    // it, and the marker's position shows that it did.
    R::CurrentSaveIndex = 1;
    StartScene(true);
    EXPECT_EQ(TPCObjectsManager::DistForVisibleObj, R::TutorialVisibility);
    EXPECT_NE(TPCObjectsManager::GetAs<HumanoidObject>(0)->Position().x, 50.0f);  // not loaded
    fs::remove(Slot(1));
    R::Save(1);
    EXPECT_FALSE(fs::exists(Slot(1)));
    engine::GameLoop loop(*scene);
    loop.RunFrames(50 * 10, 0.1f);
    EXPECT_FALSE(fs::exists(Slot(0)));
}

// Links to records that are gone: a key removed from the world, and (as older
// builds left them behind) a kill-quest target and an owned bed the registry no
// longer holds. None of it may block saving, and the slot written keeps every
// invariant and loads the same world, whose kill quest still waits for the
// target that lives.
TEST_F(RootTest, RecordsThatAreGoneNeverBlockSaving) {
    StartScene();
    auto* chest = TPCObjectsManager::GetAll<LockedContainerObj>(true).at(0);
    const int key = chest->KeyId();
    // Searches downwards from the top of the range for identities nobody holds. New records take
    // the low end of a fresh queue, so the target generated below cannot land on one of these and
    // turn a dead link into a live one.
    int bed = TPCObjectsManager::_maxObjsCount - 1;
    while (TPCObjectsManager::Get(bed)) --bed;
    int cleared = bed - 1;
    while (TPCObjectsManager::Get(cleared)) --cleared;
    auto* data = GameDataBase::Get(kTownsman);
    const int living = data->GenerateNew({22, 0, 20}, engine::Quaternion::identity())->UniqID();
    auto* quest = TPCObjectsManager::CreateKillQuestHandler({cleared, living}, 3);
    const int questId = quest->UniqID();
    TPCObjectsManager::GetAs<HumanoidObject>(1)->HumAiKnowelegeBase().AddOwnObject(bed);
    // Removed only after its identity was noted from the chest. The chest keeps naming it until a
    // save goes through the links.
    TPCObjectsManager::Remove(key);

    engine::LogCapture log;
    GameplaySettings::SetUseAutoSaving(true);
    R::Inst()->AutoSave();  // the autosave is the first to meet them
    // The argument makes the call wait for the background write, so the file is complete when it
    // is read back below.
    R::FinishPendingSave(true);
    GameplaySettings::SetUseAutoSaving(false);
    ASSERT_TRUE(fs::exists(Slot(0)));
    EXPECT_EQ(save::FindInvariantViolations(save::ReadSave(savetest::ReadFileBytes(Slot(0)))),
              std::vector<std::string>{});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "_keyId named identity " + std::to_string(key)));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "_targetIds named identity " + std::to_string(cleared)));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "_ownObjects named identity " + std::to_string(bed)));
    // The links are mended in the live records, not only in the copy that is written. That is why
    // the second save has nothing left to repair.
    EXPECT_EQ(chest->KeyId(), -1);  // the lock went with its key
    EXPECT_EQ(quest->TargetIds(), std::vector<int>{living});
    // Each dropped link is reported once: the next save finds nothing to drop.
    const std::size_t warnings = log.Count(engine::LogLevel::Warning);
    const auto second = R::TrySave(1);
    EXPECT_TRUE(second.saved);
    EXPECT_TRUE(second.repairs.empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), warnings);

    const std::string before = save::DumpJson(save::CaptureWorld());
    scene.reset();
    TPCObjectsManager::ResetForTests();
    R::CurrentSaveIndex = 1;
    StartScene();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / R::DamagedFolder));
    EXPECT_EQ(save::DumpJson(save::CaptureWorld()), before);

    // The quest is not done while its living target lives, and done once it dies.
    auto* loadedQuest = TPCObjectsManager::GetAs<KillQuestHandlerObject>(questId);
    ASSERT_NE(loadedQuest, nullptr);
    auto& memory = TPCObjectsManager::GetAs<HumanoidObject>(0)->HumAiKnowelegeBase();
    // Both calls pass the same time step, so the only difference between the unfinished and the
    // finished quest is the health of the living target.
    loadedQuest->Update(3.5f);
    EXPECT_FALSE(memory.IsQuestCompleted(3));
    TPCObjectsManager::GetAs<LifeObject>(living)->SetParametr(LifeObject::SpecifedParams::currentHealth, 0);
    loadedQuest->Update(3.5f);
    EXPECT_TRUE(memory.IsQuestCompleted(3));
}

// What normal play removes (food eaten, a corpse cleared, a bed taken away)
// leaves no list naming it: the owner forgets it, a kill quest stops watching a
// target that is gone, and saving and loading such a world finds nothing to mend.
TEST_F(RootTest, RecordsRemovedInPlayLeaveNoLinksBehind) {
    StartScene();
    auto* townsman = TPCObjectsManager::GetAs<HumanoidObject>(1);
    ASSERT_NE(townsman, nullptr);
    auto* bread = TPCObjectsManager::GetAs<FoodObject>(townsman->InventoryRef().at(0));
    ASSERT_NE(bread, nullptr);
    const int breadId = bread->UniqID();
    const int bedId = TPCObjectsManager::GetAll<BedRepairIntrObj>(true).at(0)->UniqID();
    auto& memory = townsman->HumAiKnowelegeBase();
    memory.AddOwnObject(breadId);
    memory.AddOwnObject(bedId);
    memory.OnUseObject(breadId);
    ASSERT_EQ(memory.MyBed()->UniqID(), bedId);
    auto* data = GameDataBase::Get(kTownsman);
    const int victim = data->GenerateNew({20, 0, 20}, engine::Quaternion::identity())->UniqID();
    const int living = data->GenerateNew({22, 0, 20}, engine::Quaternion::identity())->UniqID();
    auto* quest = TPCObjectsManager::CreateKillQuestHandler({victim, living}, 3);

    // Eating removes the bread's record from the registry, so the bread pointer must not be used
    // after this line. Its identity was copied earlier for the checks that follow.
    bread->Eat();
    ASSERT_EQ(TPCObjectsManager::Get(breadId), nullptr) << "eaten food leaves the world";
    TPCObjectsManager::Remove(victim);
    TPCObjectsManager::Remove(bedId);
    EXPECT_EQ(memory.OwnObjects(), std::vector<int>{}) << "the owner forgets what is gone";
    EXPECT_FALSE(memory.IsRecentlyUsed(breadId));
    EXPECT_EQ(memory.MyBed(), nullptr);
    // Removal itself drops the target here, before any save runs. The quest keeps the one still
    // living, so it is not completed by a target that merely vanished.
    EXPECT_EQ(quest->TargetIds(), std::vector<int>{living});

    // Capture starts after the removals, so the zero counts below speak for the save and the load
    // alone.
    engine::LogCapture log;
    const auto saved = R::TrySave(1);
    ASSERT_TRUE(saved.saved);
    EXPECT_TRUE(saved.repairs.empty());
    const std::string before = save::DumpJson(save::CaptureWorld());
    scene.reset();
    TPCObjectsManager::ResetForTests();
    R::CurrentSaveIndex = 1;
    StartScene();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(save::DumpJson(save::CaptureWorld()), before);
    EXPECT_EQ(TPCObjectsManager::GetAs<HumanoidObject>(1)->HumAiKnowelegeBase().OwnObjects(), std::vector<int>{});
}

// A slot with the same faults (written by an older build, or by hand) loads
// with a warning for each and is not moved aside; non-finite floats too.
TEST_F(RootTest, SlotWithLinksToGoneRecordsOrNonFiniteFloatsLoadsMended) {
    StartScene();
    save::StoredWorld w = save::CaptureWorld();
    // The faults are put into the captured copy, and the file is then written directly with
    // WriteSave(). Going through R::Save() would mend the links on the way and leave nothing for
    // the loader to do. No record holds 777, 778 or 779.
    for (auto& r : w.records) {
        if (r->cls == save::RecordClass::LockedContainerObj) r->_keyId = 777;
        if (r->_uniqID == 1 && r->_humAiKnowelegeBase) {
            auto& own = r->_humAiKnowelegeBase->_ownObjects;
            // The list is optional in the stored record and may be absent for a townsman who owns
            // nothing, so it is created before the dead link is added.
            if (!own) own.emplace();
            own->items.push_back(779);  // food since eaten
        }
        if (r->_uniqID == 0) {
            r->_currentInterObject = 778;  // asleep in a bed that is gone
            r->_currentInterInteractionHum =
                static_cast<int>(InteractiveObject::InteractionType::sleepToRepair);
            r->_serializeblePosition->_posX = std::nanf("");
        }
    }
    savetest::WriteFileBytes(Slot(0), save::WriteSave(w));
    scene.reset();
    TPCObjectsManager::ResetForTests();
    engine::LogCapture log;
    StartScene();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Save slot 0"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "_keyId names identity 777"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "_ownObjects names identity 779"));
    EXPECT_EQ(TPCObjectsManager::GetAs<HumanoidObject>(1)->HumAiKnowelegeBase().OwnObjects(), std::vector<int>{});
    EXPECT_TRUE(fs::exists(Slot(0)));
    EXPECT_FALSE(fs::exists(dir.path() / R::DamagedFolder));
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    EXPECT_EQ(TPCObjectsManager::GetAll<LockedContainerObj>(true).at(0)->KeyId(), -1);
    EXPECT_EQ(player->CurrentInterObject(), -1);
    // A position with a NaN in one coordinate is not patched coordinate by coordinate; the player
    // is put back at his home position as a whole.
    EXPECT_EQ(player->Position(), player->HumAiKnowelegeBase().HomePosition().GetPos());  // its spawn
    // The player is not stuck using a bed that is gone: saving works again.
    EXPECT_TRUE(R::Save(0));
}

TEST_F(RootTest, RefusedSaveTellsThePlayerWhy) {
    FakeMessages messages;
    SaveConditions::messages = &messages;
    StartScene();
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    player->SetCurrentFightState(LifeObject::FightingStates::melee);
    character.onGround = false;
    const auto refused = R::TrySave(1);
    EXPECT_FALSE(refused.saved);
    // The reasons come in the order in which the conditions are checked, not the order in which
    // the test broke them: the fight was set first but is listed second. All failing conditions
    // are collected, not just the first.
    EXPECT_EQ(refused.reasons,
              (std::vector<std::string>{"the player is not on the ground", "the player is fighting"}));
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"refused 1: the player is not on the ground: the player is fighting"});
    // The autosave tries again in 40 s; a fight is no news to the player.
    GameplaySettings::SetUseAutoSaving(true);
    R::Inst()->AutoSave();
    // The count is still that of the manual save. An autosave refused by a game condition stays
    // silent, because it would otherwise repeat itself during a long fight.
    EXPECT_EQ(messages.shown.size(), 1u);
    player->SetCurrentFightState(LifeObject::FightingStates::none);
    character.onGround = true;
    // A slot that cannot be written is news, from the autosave too.
    fs::create_directories(Slot(0) / "in-the-way");
    // A directory with something in it now sits at the slot's path, so a file cannot take its
    // place. The game conditions hold again, which leaves the write as the only thing that can
    // fail.
    R::Inst()->AutoSave();
    R::FinishPendingSave(true);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_NE(messages.shown[1].find("refused 0: the file could not be written"), std::string::npos)
        << messages.shown[1];
    EXPECT_TRUE(R::Save(1));
    EXPECT_EQ(messages.shown.back(), "saved 1");
    EXPECT_TRUE(notes.empty());  // the message channel took "Game Saved"
    SaveConditions::messages = nullptr;
    GameplaySettings::SetUseAutoSaving(false);
}

// The autosave captures the world of its frame and writes it in the background: play
// goes on meanwhile, the file holds the world as it was captured, the player hears of
// it once it is written, and a save or a load taken meanwhile waits for it first.
TEST_F(RootTest, AutosaveWritesTheWorldOfItsFrameWhilePlayGoesOn) {
    FakeMessages messages;
    SaveConditions::messages = &messages;
    StartScene();
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    player->SetParametr(LifeObject::SpecifedParams::strength, 7);
    const int bed = TPCObjectsManager::GetAll<BedRepairIntrObj>(true).at(0)->UniqID();
    const std::size_t records = TPCObjectsManager::GetAll().size();
    GameplaySettings::SetUseAutoSaving(true);
    R::Inst()->AutoSave();
    EXPECT_TRUE(R::SaveInProgress());
    EXPECT_TRUE(messages.shown.empty());  // not told before it is written
    // The world changes in the frames after the capture.
    player->SetParametr(LifeObject::SpecifedParams::strength, 12);
    TPCObjectsManager::Remove(bed);
    // Waits for the writer and returns its result. The player is told during this call, on the
    // calling side, which is why the message list was still empty before it. The result is handed
    // out once; a further call returns nothing.
    const auto done = R::FinishPendingSave(true);
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->saved);
    EXPECT_FALSE(R::SaveInProgress());
    EXPECT_EQ(messages.shown, std::vector<std::string>{"saved 0"});
    const save::StoredWorld file = save::ReadSave(savetest::ReadFileBytes(Slot(0)));
    ASSERT_EQ(file.records.size(), records);
    EXPECT_TRUE(std::any_of(file.records.begin(), file.records.end(),
                            [&](const auto& r) { return r && r->_uniqID == bed; }));
    // Parameters are stored as pairs of number and value, so strength is searched for by its
    // number instead of by position. The value must be the 7 of the captured frame, not the 12 set
    // while the write was going on.
    const auto& params = file.records.at(0)->_specifidParams->entries;
    const auto strength = std::find_if(params.begin(), params.end(), [](const auto& e) {
        return e.first == static_cast<int>(LifeObject::SpecifedParams::strength);
    });
    ASSERT_NE(strength, params.end());
    EXPECT_EQ(strength->second, 7.0f);
    EXPECT_FALSE(R::FinishPendingSave(true).has_value());  // reported once

    // A manual save right after an autosave: the autosave is reported first, and both
    // files are whole.
    R::Inst()->AutoSave();
    EXPECT_TRUE(R::Save(1));
    // The first entry is left from the earlier autosave. The other two show that the manual save
    // finished and reported the pending autosave before writing its own file.
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"saved 0", "saved 0", "saved 1"}));
    // Nothing changed between the two captures, so both slots must hold the same bytes.
    EXPECT_EQ(savetest::ReadFileBytes(Slot(0)), savetest::ReadFileBytes(Slot(1)));

    // A write that fails in the background (the disk full: a file-size limit) is told
    // to the player, and the previous file stays as it was.
    const auto before = savetest::ReadFileBytes(Slot(0));
    // Changes the world so that a write which got through would give a file different from the one
    // kept in before.
    player->SetParametr(LifeObject::SpecifedParams::strength, 3);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with an error instead, and that is the failure to be tested.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Half the size of the last save lets the write begin and then fail partway. Only the soft
    // limit is lowered, so it can be raised again without special rights. The limit holds for the
    // whole process and thus also for the background write.
    small.rlim_cur = before.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    R::Inst()->AutoSave();
    const auto refused = R::FinishPendingSave(true);
    // Lifted only after the background write has ended, and before the results are checked, so
    // that a failed assertion cannot leave the limit in force for later tests.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->saved);
    ASSERT_EQ(refused->reasons.size(), 1u);
    EXPECT_NE(refused->reasons[0].find("the file could not be written"), std::string::npos);
    EXPECT_NE(messages.shown.back().find("refused 0: the file could not be written"), std::string::npos);
    EXPECT_EQ(savetest::ReadFileBytes(Slot(0)), before);
    SaveConditions::messages = nullptr;
    GameplaySettings::SetUseAutoSaving(false);
}

TEST(GlobalDataTest, ClosestPointBeyondTheMinimumDistance) {
    const std::vector<engine::Vector3> points{{10, 0, 0}, {1, 0, 0}, {3, 0, 0}, {-3, 0, 0}};
    const engine::Vector3 me{0, 0, 0};
    EXPECT_EQ(GlobalData::GetClosest(me, 2.0f, points),
              (engine::Vector3{3, 0, 0}));  // first of equal distances
    EXPECT_EQ(GlobalData::GetClosest(me, 0.5f, points), (engine::Vector3{1, 0, 0}));
    // The farthest point is 10 away, so none lies beyond 20. The caller's own position comes back
    // as the sign that nothing was found.
    EXPECT_EQ(GlobalData::GetClosest(me, 20.0f, points), me);
    GlobalData::Reset();
    EXPECT_EQ(GlobalData::GetClosestFoodGrow(me, 0), me);
}

}  // namespace
