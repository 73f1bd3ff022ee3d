// The headless game on the test valley, driven through its command channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/records/Animals.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/KillQuestHandlerObject.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/WorldSaver.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Node.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using nlohmann::json;

TEST_F(ValleyTest, CommandsAnswerErrorsAndChangeNothing) {
    std::size_t before = TPCObjectsManager::Count();
    for (const char* bad :
         {"fly 1 2", "spawn 99999 0 0 0", "spawn 3000 x 0 0", "damage 9999 10", "damage 7 10", "take 0 0",
          "get nothing 0", "set level 0 5", "remove 0", "interact 0 dance", "damage 0 -50", "run -1",
          "run 1e9", "save 1 please", "run 0x10", "spawn 3000 0x1 0 0", "load 0x1", "run nan"}) {
        json a = Cmd(bad);
        EXPECT_TRUE(a.contains("error")) << bad << " -> " << a.dump();
    }
    EXPECT_EQ(TPCObjectsManager::Count(), before);
    std::istringstream script("clock\nbogus\n# a comment\nget currentHealth 0\n");
    std::ostringstream out;
    EXPECT_EQ(game->RunScript(script, out), 1);
    std::istringstream lines(out.str());
    std::string l;
    int n = 0;
    while (std::getline(lines, l)) {
        EXPECT_TRUE(json::parse(l).is_object());  // every answer is one JSON line
        ++n;
    }
    EXPECT_EQ(n, 3);
}

TEST_F(ValleyTest, HandlersVisitTheRecordsInRegistryOrder) {
    EXPECT_EQ(ObjectsHandlers::Order(), TPCObjectsManager::GetAll());
    json spawned = Cmd("spawn 3000 3 0 3 45");
    ASSERT_TRUE(spawned.contains("id"));
    EXPECT_EQ(ObjectsHandlers::Order().back(), spawned["id"].get<int>());
    EXPECT_NE(ObjectsHandlers::Get(spawned["id"]), nullptr);  // 4 m from the player
}

TEST_F(ValleyTest, WorldClockSurvivesSaveAndLoadToTheTick) {
    Cmd("run 37");
    json saved = Cmd("save 1 force");
    ASSERT_EQ(saved["saved"], true) << saved.dump();
    std::int64_t ticks = GameGlobalTimer::CurrentData().Ticks();
    EXPECT_NE(ticks, WorldDateTime(856, 5, 2, 8).Ticks());
    Cmd("run 20");
    json loaded = Cmd("load 1");
    ASSERT_EQ(loaded["ok"], true) << loaded.dump();
    EXPECT_EQ(loaded["loadedTicks"].get<std::int64_t>(), ticks);
}

TEST_F(ValleyTest, SavingFollowsTheConditions) {
    json ok = Cmd("save 2");
    EXPECT_EQ(ok["saved"], true) << ok.dump();
    Place(0, {-30, 0, -30});  // the crypt is a no-save area
    Cmd("run 0.1");
    json refused = Cmd("save 2");
    EXPECT_EQ(refused["saved"], false);
    EXPECT_EQ(refused["reasons"][0], "no-save area");
    // Refused while the slot still holds the earlier save: that file is not this save.
    Place(0, {0, 0, 0});
    Cmd("run 0.1");
    RootInitializer::Inst()->TutorialMode = true;
    json tutorial = Cmd("save 2");
    RootInitializer::Inst()->TutorialMode = false;
    EXPECT_EQ(tutorial["saved"], false) << tutorial.dump();
    EXPECT_EQ(tutorial["reasons"][0], "the tutorial is not saved") << tutorial.dump();
}

TEST_F(ValleyTest, BoarPointKeepsFourBoarsAlive) {
    auto countNearPoint = [&] {
        int n = 0;
        for (auto* a : All<AllEatAnimalObj>())
            if (a->PrefubId() == 3000 && engine::Vector3::Distance(a->Position(), {25, 0, -15}) < 15 &&
                !a->IsDead())
                ++n;
        return n;
    };
    // Boars near the player roam and a hungry townsman hunts them: everybody is held where
    // they stand as they appear, so that only the point changes the count.
    auto run = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            Cmd("run 1");
            HoldEveryoneStill();
        }
    };
    run(130);  // first check within 21 s, then every 30 s
    EXPECT_EQ(countNearPoint(), 4);
    run(60);
    EXPECT_EQ(countNearPoint(), 4);  // the limit holds
    int victim = -1;
    for (auto* a : All<AllEatAnimalObj>())
        if (engine::Vector3::Distance(a->Position(), {25, 0, -15}) < 15) victim = a->UniqID();
    ASSERT_FALSE(Cmd("remove " + std::to_string(victim)).contains("error"));
    EXPECT_EQ(countNearPoint(), 3);
    run(31);
    EXPECT_EQ(countNearPoint(), 4);
}

TEST_F(ValleyTest, KillingVolumeKillsWhoIsInsideWhenItFires) {
    // A body with nothing on it is cleared by its handler soon after death.
    auto dead = [&](int id) {
        auto* life = TPCObjectsManager::GetAs<LifeObject>(id);
        return !life || life->IsDead();
    };
    int inLava = Cmd("spawn 1 -40 0 0")["id"];
    ObjectsHandlers::AddVisibleHandler(inLava);  // far from the player: shown by hand
    Cmd("run 0.1");
    EXPECT_TRUE(dead(inLava));

    // The player stands by the thorn trap, so the characters there stay in view.
    Place(0, {30, 0, 6});
    Cmd("run 1.1");
    int stays = Cmd("spawn 2 30 0 0.5")["id"];
    int leaves = Cmd("spawn 3 30 0 -0.5")["id"];
    for (int id : {stays, leaves}) ObjectsHandlers::AddVisibleHandler(id);
    Cmd("run 0.3");
    EXPECT_FALSE(dead(stays));
    Place(leaves, {34, 0, 6});  // out before the spikes come up at 0.75 s
    Cmd("run 1");
    EXPECT_TRUE(dead(stays));
    EXPECT_FALSE(dead(leaves));
}

TEST_F(ValleyTest, CorpseIsLootedThenClearedByItsHandler) {
    int boar = Cmd("spawn 3000 1 0 1")["id"];
    ASSERT_EQ(Cmd("damage " + std::to_string(boar) + " 100000 0")["dead"], true);
    auto* body = TPCObjectsManager::GetAs<LifeObject>(boar);
    for (int item : body->Inventory()) {
        json t = Cmd("take 0 " + std::to_string(item));
        EXPECT_EQ(t["taken"], true) << t.dump();
    }
    for (auto type : {ContainerObject::CollectebleTypes::golds, ContainerObject::CollectebleTypes::arrows,
                      ContainerObject::CollectebleTypes::bolts})
        body->RemoveCollectebleCount(type, body->GetCollectebleCount(type));
    Cmd("run 5");
    EXPECT_EQ(TPCObjectsManager::Get(boar), nullptr);
}

TEST_F(ValleyTest, SleepingFromThreeInTheAfternoonWakesAtSix) {
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    Place(0, bed->Position() + engine::Vector3{0.5f, 0, 0});
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 15));
    json use = Cmd("use 0 " + std::to_string(bed->UniqID()));
    ASSERT_EQ(use["used"], true) << use.dump();
    json sleep = Cmd("interact 0 sleepToNight");
    ASSERT_FALSE(sleep.contains("error")) << sleep.dump();
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    EXPECT_EQ(player->CurrentInterInteractionHum(), enums::InteractionType::sleepToNight);
    // Asleep: only the player keeps a scene object and every record runs 100x faster.
    EXPECT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 100.0f);
    EXPECT_NE(ObjectsHandlers::Get(0), nullptr);
    EXPECT_EQ(ObjectsHandlers::Get(bed->UniqID()), nullptr);
    double slept = 0;
    while (player->CurrentInterInteractionHum() == enums::InteractionType::sleepToNight && slept < 60) {
        Cmd("run 0.1");
        slept += 0.1;
    }
    auto now = GameGlobalTimer::CurrentData();
    // The bed sees the evening at its handler's next visit: within one round of the
    // handlers, which the valley's number of records makes most of an hour of the clock.
    EXPECT_EQ(now.Hour(), 18) << now.ToString();
    EXPECT_NEAR(slept, 3 * 3600 / 5000.0, 2.0);  // 3 world hours at 5000 world seconds per second
    EXPECT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 1.0f);
    Cmd("run 1.05");  // the next periodic update brings the near records back
    EXPECT_NE(ObjectsHandlers::Get(bed->UniqID()), nullptr);
}

TEST_F(ValleyTest, ChestWithAConsumedKeyOpensOnceWithItAndThenWithout) {
    auto* chest = First<LockedContainerObj>();
    ASSERT_NE(chest, nullptr);
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    Place(0, chest->Position() + engine::Vector3{0.5f, 0, 0});
    json locked = Cmd("use 0 " + std::to_string(chest->UniqID()));
    EXPECT_TRUE(player->CurrentInterObject() < 0 || locked["used"] == false) << locked.dump();
    Cmd("interact 0 stopInteraction");
    int key = -1;
    for (auto* k : All<NoTradebleObject>()) key = k->UniqID();
    ASSERT_GE(key, 0);
    Place(0, TPCObjectsManager::Get(key)->Position());  // the key is taken where it lies
    ASSERT_EQ(Cmd("take 0 " + std::to_string(key))["taken"], true);
    Place(0, chest->Position() + engine::Vector3{0.5f, 0, 0});
    json open = Cmd("use 0 " + std::to_string(chest->UniqID()));
    EXPECT_EQ(open["used"], true) << open.dump();
    EXPECT_EQ(TPCObjectsManager::Get(key), nullptr);  // used up
    Cmd("interact 0 stopInteraction");
    json again = Cmd("use 0 " + std::to_string(chest->UniqID()));
    EXPECT_EQ(again["used"], true) << again.dump();
}

TEST(HeadlessWorldLoad, ASceneThatFailsHalfwayLeavesNoWorldBehind) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("skv-broken-content-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(engine::Resources::ContentRoot(), root, fs::copy_options::recursive);
    // The valley with one more node at the end whose component has a misspelt field:
    // everything before it is already built when loading stops.
    json scene = json::parse(std::ifstream(root / "scenes" / "valley.json"));
    scene["nodes"].push_back(
        {{"name", "BadPoint"}, {"components", {{{"type", "ObjectsReplenisher"}, {"intervall", 5}}}}});
    std::ofstream(root / "scenes" / "broken.json") << scene.dump();
    const fs::path saved = engine::Resources::ContentRoot();
    engine::Resources::SetContentRoot(root);
    engine::Application::SetPersistentDataPath(root / "data");
    {
        HeadlessGame game(RegisterAllCommandFamilies, "scenes/broken");
        json answer = game.Execute("new-game");
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        const std::string why = answer["error"];
        EXPECT_NE(why.find("broken"), std::string::npos) << why;
        EXPECT_NE(why.find("BadPoint"), std::string::npos) << why;
        EXPECT_FALSE(game.started());
        EXPECT_EQ(TPCObjectsManager::Count(), 0u);
        EXPECT_TRUE(game.Execute("run 1").contains("error"));
    }
    engine::Resources::SetContentRoot(saved);
    fs::remove_all(root);
}

// A session in which the chest's key is removed, a kill-quest target is killed
// and its corpse cleared, and a bed its owner knows is removed while the player
// sleeps in it: `save 1` writes a slot that keeps every
// invariant (nothing left for the loader to mend) and loads the same records,
// with the chest unlocked and the quest waiting for the target that lives.
TEST_F(ValleyTest, RemovedKeyClearedQuestTargetAndBedInUseStillSave) {
    auto* chest = First<LockedContainerObj>();
    ASSERT_NE(chest, nullptr);
    const int key = chest->KeyId();
    ASSERT_GE(key, 0);
    const int target = Cmd("spawn 3000 1 0 1")["id"];
    const int living = Cmd("spawn 3000 60 0 60")["id"];
    const int quest = TPCObjectsManager::CreateKillQuestHandler({target, living}, 3)->UniqID();

    ASSERT_EQ(Cmd("remove " + std::to_string(key))["removed"], key);
    ASSERT_EQ(Cmd("damage " + std::to_string(target) + " 100000 0")["dead"], true);
    auto* body = TPCObjectsManager::GetAs<LifeObject>(target);
    for (int item : body->Inventory()) ASSERT_EQ(Cmd("take 0 " + std::to_string(item))["taken"], true);
    for (auto type : {ContainerObject::CollectebleTypes::golds, ContainerObject::CollectebleTypes::arrows,
                      ContainerObject::CollectebleTypes::bolts})
        body->RemoveCollectebleCount(type, body->GetCollectebleCount(type));
    Cmd("run 2");
    ASSERT_EQ(TPCObjectsManager::Get(target), nullptr);  // the corpse was cleared
    ASSERT_NE(TPCObjectsManager::Get(quest), nullptr);   // and the quest still waits

    // The townsman's bed is removed while the player sleeps in it.
    auto* bed = First<BedRepairIntrObj>();
    ASSERT_NE(bed, nullptr);
    const int bedId = bed->UniqID();
    auto* townsman = All<HumanoidObject>().at(1);  // the first after the player
    ASSERT_NE(townsman->UniqID(), 0);
    townsman->HumAiKnowelegeBase().AddOwnObject(bedId);
    Cmd("set energy 0 10");
    Place(0, bed->Position() + engine::Vector3{0.5f, 0, 0});
    ASSERT_EQ(Cmd("use 0 " + std::to_string(bedId))["used"], true);
    ASSERT_FALSE(Cmd("interact 0 sleepToRepair").contains("error"));
    json removed = Cmd("remove " + std::to_string(bedId));
    ASSERT_EQ(removed["removed"], bedId) << removed.dump();
    EXPECT_EQ(TPCObjectsManager::GetAs<HumanoidObject>(0)->CurrentInterObject(), -1);
    Cmd("run 1");

    json saved = Cmd("save 1");
    ASSERT_EQ(saved["saved"], true) << saved.dump();
    // The corpse and the bed left no links behind: the quest watches the living target
    // only and the townsman no longer owns the bed. The key removed by hand is the one
    // link the save drops, and the answer names it.
    EXPECT_EQ(TPCObjectsManager::GetAs<KillQuestHandlerObject>(quest)->TargetIds(), std::vector<int>{living});
    const auto& owned = townsman->HumAiKnowelegeBase().OwnObjects();
    EXPECT_EQ(std::find(owned.begin(), owned.end(), bedId), owned.end());
    ASSERT_EQ(saved["repairs"].size(), 1u) << saved.dump();
    const std::string repairs = saved["repairs"].dump();
    for (const std::string& link : {"_keyId named identity " + std::to_string(key)})
        EXPECT_NE(repairs.find(link), std::string::npos) << link << " in " << repairs;
    save::StoredWorld file = save::ReadSave(*engine::File::ReadAllBytes(saved["file"].get<std::string>()));
    EXPECT_EQ(save::FindInvariantViolations(file), std::vector<std::string>{});
    save::StoredWorld mended = file;
    EXPECT_TRUE(save::MendWorld(mended).empty());
    std::vector<std::pair<int, save::RecordClass>> before;
    for (const auto& r : file.records) before.emplace_back(r->_uniqID, r->cls);

    json loaded = Cmd("load 1");
    ASSERT_EQ(loaded["ok"], true) << loaded.dump();
    std::vector<std::pair<int, save::RecordClass>> after;
    for (int id : TPCObjectsManager::GetAll())
        after.emplace_back(id, save::CaptureRecord(*TPCObjectsManager::Get(id)).cls);
    EXPECT_EQ(after, before);
    EXPECT_EQ(First<LockedContainerObj>()->KeyId(), -1);
    auto* watcher = TPCObjectsManager::GetAs<KillQuestHandlerObject>(quest);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->TargetIds(), std::vector<int>{living});
    auto& memory = TPCObjectsManager::GetAs<HumanoidObject>(0)->HumAiKnowelegeBase();
    Cmd("run 4");
    EXPECT_FALSE(memory.IsQuestCompleted(3));
    Cmd("damage " + std::to_string(living) + " 100000 0");
    Cmd("run 4");
    EXPECT_TRUE(memory.IsQuestCompleted(3));
}
