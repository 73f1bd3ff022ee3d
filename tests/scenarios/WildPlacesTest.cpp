// The wild places of the game's world (the monastery, Hell, the tower, the rock and the
// land between the places), built once for the whole suite from scene 3: their spawn points
// make what they are meant to keep alive, the music follows the region and the time of day,
// the depths of Hell refuse a save, the bandits fall on the player and the monks do not,
// and every person there has a bed of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/records/BaseTPCGameObject.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/ObjectCreator.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "simulation/WorldTrigger.hpp"

using namespace QVTPC;
using nlohmann::json;

class WildPlacesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("skv-wilds-" + std::to_string(::getpid())));
        std::filesystem::remove_all(*dir);
        std::filesystem::create_directories(*dir);
        engine::Application::SetPersistentDataPath(*dir);
        game = new HeadlessGame(RegisterAllCommandFamilies, "scenes/scene3");
        start = new json(game->Execute("new-game"));
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
        TPCObjectsManager::Reset();
        ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(*dir);
        delete dir;
        delete start;
    }
    void SetUp() override { ASSERT_FALSE(start->contains("error")) << start->dump(); }

    static json Cmd(const std::string& line) { return game->Execute(line); }
    static engine::Node* Find(const std::string& path) { return game->scene()->Find(path); }
    static std::string Xyz(const engine::Vector3& p) {
        return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    }
    // The player stands at a named place of the scene and the camera has caught up.
    static void PlayerTo(const std::string& marker, float seconds = 4.0f) {
        const json at = Cmd("where " + marker);
        ASSERT_TRUE(at.contains("pos")) << at.dump();
        const json moved = Cmd("teleport 0 " + std::to_string(at["pos"][0].get<float>()) + " " +
                               std::to_string(at["pos"][1].get<float>() + 0.05f) + " " +
                               std::to_string(at["pos"][2].get<float>()));
        ASSERT_FALSE(moved.contains("error")) << marker << ": " << moved.dump();
        Cmd("run " + std::to_string(seconds));
    }
    // The people made by the creators under one of the wild places.
    static std::vector<HumanoidObject*> PeopleUnder(const std::string& area) {
        std::vector<HumanoidObject*> out;
        engine::Node* root = Find("World/" + area);
        if (!root) return out;
        for (auto* c : root->GetComponentsInChildren<ObjectCreator>(true))
            if (auto* h = TPCObjectsManager::GetAs<HumanoidObject>(c->GeneratedObjectId())) out.push_back(h);
        return out;
    }

    static inline std::filesystem::path* dir = nullptr;
    static inline HeadlessGame* game = nullptr;
    static inline json* start = nullptr;
};

// Each region's points keep their own kind alive: a wood's boars and deer, a hill's wolves,
// a cave's giant spiders, the skeletons round Hell and in its cavern, the mushrooms and the
// corn where the gatherers look for them. One check of every point must make a record of
// its kind on walkable ground within its radius (or find the place already full).
TEST_F(WildPlacesTest, EachRegionsSpawnPointsMakeTheirKind) {
    struct Case {
        const char* point;
        std::set<int> kinds;
    };
    const Case cases[] = {
        {"World/Wilds/Creatures/BoarsWestWood", {3000}},
        {"World/Wilds/Creatures/DeerWestWood", {3002, 3003}},
        {"World/Wilds/Creatures/BoarsNorthWood", {3000}},
        {"World/Wilds/Creatures/BoarsEastWood", {3000}},
        {"World/Wilds/Creatures/WolvesNorthWestHills", {3001}},
        {"World/Wilds/Creatures/WolvesEastRidge", {3001, 3004}},
        {"World/Wilds/Caves/WestCave/WestCaveSpiders", {3016}},
        {"World/Wilds/Caves/EastCave/EastCaveSpiders", {3016}},
        {"World/Wilds/Creatures/SkeletonsHellRoad", {6002}},
        {"World/Wilds/Creatures/SkeletonsHellNorth", {6002}},
        {"World/Hell/Dead/CavernSkeletonsWest", {6002}},
        {"World/Hell/Dead/RatHoleEast", {3012}},
        {"World/Wilds/Creatures/MushroomsWestWood", {4000}},
        {"World/Wilds/Fields/FarmEastField/FarmEastFieldCorn", {4002}},
        {"World/Monastir/Buildings/GardenCorn", {4002}},
        {"World/Monastir/Buildings/CloisterMushrooms", {4000}},
        {"World/Rock/MossGarden", {4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        engine::Node* node = Find(c.point);
        ASSERT_NE(node, nullptr);
        auto* point = node->GetComponent<ObjectsReplenisher>();
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(std::set<int>(point->PrefubVariants().begin(), point->PrefubVariants().end()), c.kinds);
        const int before = point->CheckObjsCount();
        BaseTPCGameObject* made = point->TryReplenish();
        if (before >= point->MaxCountLimit()) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        // A spot far from walkable ground makes nothing that time; a few tries find one.
        for (int i = 0; i < 4 && !made; ++i) made = point->TryReplenish();
        ASSERT_NE(made, nullptr) << "nothing made: no walkable ground within the point's radius";
        EXPECT_TRUE(c.kinds.contains(made->PrefubId())) << made->PrefubId();
        // A random spot within the radius, moved to the nearest walkable ground within the radius.
        EXPECT_LT(engine::Vector3::Distance(made->Position(), node->position()), 2.0f * point->Radius() + 0.5f);
    }
    // The hunters' grounds and the gathering places the job generator looks up.
    EXPECT_GE(ObjectsReplenisher::WildAnimals.size(), 12u);
    EXPECT_GE(ObjectsReplenisher::FoodPlants.size(), 10u);
}

// The zone music: each region has its own pieces, chosen by day or by night when the
// camera comes into the region; between the places the default zone plays.
TEST_F(WildPlacesTest, MusicChangesByRegionAndBetweenDayAndNight) {
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 10, 0, 0));
    PlayerTo("monastery");
    json a = Cmd("audio");
    EXPECT_EQ(a["zone"], "Monastir") << a.dump();
    EXPECT_EQ(a["music"], "music/monastir_day1") << a.dump();

    PlayerTo("hellHalls");
    a = Cmd("audio");
    EXPECT_EQ(a["zone"], "Hell") << a.dump();
    EXPECT_EQ(a["music"], "music/hell1") << a.dump();

    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 22, 0, 0));
    PlayerTo("tower");
    a = Cmd("audio");
    EXPECT_EQ(a["zone"], "Tower") << a.dump();
    EXPECT_EQ(a["music"], "music/heights_night1") << a.dump();

    PlayerTo("monastery");
    a = Cmd("audio");
    EXPECT_EQ(a["zone"], "Monastir") << a.dump();
    EXPECT_EQ(a["music"], "music/monastir_night1") << "the same region by night" << a.dump();

    PlayerTo("golemRing");
    a = Cmd("audio");
    EXPECT_EQ(a["zone"], "Wilds") << "the open land between the places" << a.dump();
    EXPECT_EQ(a["music"], "music/wilds_night1") << a.dump();
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, 10, 0, 0));
}

// The depths of Hell refuse a save and say why; the halls' entrance and the monastery do not.
TEST_F(WildPlacesTest, HellsDepthsRefuseASaveWithTheNoSaveReason) {
    auto refusesForTheArea = [](const json& saved) {
        if (!saved.contains("reasons")) return false;
        for (const auto& r : saved["reasons"])
            if (r == "no-save area") return true;
        return false;
    };
    PlayerTo("hellDepths", 1.0f);
    json saved = Cmd("save 2");
    EXPECT_EQ(saved["saved"], false) << saved.dump();
    EXPECT_TRUE(refusesForTheArea(saved)) << saved.dump();

    PlayerTo("monastery", 1.0f);
    saved = Cmd("save 2");
    EXPECT_FALSE(refusesForTheArea(saved)) << saved.dump();
}

// The bandits are the player's enemies and set on the player who walks into their camp;
// the monks keep to their own work with the player among them.
TEST_F(WildPlacesTest, BanditsFallOnThePlayerAndMonksDoNot) {
    auto attitudeToPlayer = [](int id) {
        const json f = Cmd("faction " + std::to_string(id));
        for (const auto& a : f["faction"]["attitudes"])
            if (a["faction"] == "factions/Player") return a["attitude"].get<std::string>();
        return std::string("none");
    };
    const auto bandits = PeopleUnder("Wilds/BanditCamp");
    const auto monks = PeopleUnder("Monastir");
    ASSERT_GE(bandits.size(), 6u);
    ASSERT_GE(monks.size(), 8u);
    for (auto* b : bandits) EXPECT_EQ(attitudeToPlayer(b->UniqID()), "aggressive");
    for (auto* m : monks) EXPECT_NE(attitudeToPlayer(m->UniqID()), "aggressive");

    auto huntingThePlayer = [](const std::vector<HumanoidObject*>& people) {
        int n = 0;
        for (auto* p : people) {
            const auto& job = p->HumAiKnowelegeBase().CurrentAiJob();
            n += job.JobType() == AIJobTypes::kill && job.TargetId() == 0;
        }
        return n;
    };
    // The player is spared their blows: the test is whom they go for, not the fight.
    auto* player = TPCObjectsManager::GetAs<HumanoidObject>(0);
    ASSERT_NE(player, nullptr);
    player->GodMode = true;
    PlayerTo("monasteryChapel", 6.0f);
    EXPECT_EQ(huntingThePlayer(monks), 0);
    PlayerTo("banditFire", 0.1f);
    // The camp's people may be out hunting by now, and each plans anew only when the
    // round of every record's handler comes back to it (some seconds in a large world):
    // the player keeps beside the nearest for up to 20 s.
    const engine::Vector3 fire = player->Position();
    for (int s = 0; s < 20 && huntingThePlayer(bandits) == 0; ++s) {
        HumanoidObject* nearest = bandits.front();
        for (auto* b : bandits)
            if (engine::Vector3::Distance(b->Position(), fire) < engine::Vector3::Distance(nearest->Position(), fire))
                nearest = b;
        const json moved = Cmd("teleport 0 " + Xyz(nearest->Position() + engine::Vector3{1.0f, 0.05f, 0}));
        ASSERT_FALSE(moved.contains("error")) << moved.dump();
        Cmd("run 1");
    }
    EXPECT_GE(huntingThePlayer(bandits), 1) << "a bandit within sight sets on the player";
    player->GodMode = false;
    PlayerTo("monastery", 1.0f);
}

// Everyone living in the wild places has a home, a bed nobody else owns and the right side.
TEST_F(WildPlacesTest, EveryoneInTheWildPlacesHasABedOfTheirOwn) {
    std::map<int, int> bedOwner;
    int people = 0;
    const std::map<std::string, std::string> factionOf = {
        {"Monastir", "factions/Monks"}, {"Hell", "factions/HellDwellers"}, {"Tower", "factions/Townsfolk"},
        {"Rock", "factions/Townsfolk"}, {"Wilds/BanditCamp", "factions/Bandits"},
        {"Wilds/HuntersLodge", "factions/Townsfolk"}, {"Wilds/TrappersHut", "factions/Townsfolk"},
        {"Wilds/Woodcutters", "factions/Townsfolk"}};
    for (const auto& [area, faction] : factionOf) {
        for (HumanoidObject* h : PeopleUnder(area)) {
            SCOPED_TRACE(area + ": " + h->GetName());
            ++people;
            const json f = Cmd("faction " + std::to_string(h->UniqID()));
            EXPECT_EQ(f["faction"]["name"], faction);
            const auto& kb = h->HumAiKnowelegeBase();
            int beds = 0;
            for (int id : kb.OwnObjects()) {
                if (!TPCObjectsManager::GetAs<BedRepairIntrObj>(id)) continue;
                ++beds;
                auto [it, fresh] = bedOwner.emplace(id, h->UniqID());
                EXPECT_TRUE(fresh) << "bed " << id << " is owned by " << it->second << " too";
            }
            EXPECT_EQ(beds, 1);
            EXPECT_NE(kb.MyBed(), nullptr);
            EXPECT_GT(kb.OwnObjects().size(), 0u);
            EXPECT_GE(kb.HomePositionRandom(), 2.0f);
        }
    }
    EXPECT_GE(people, 35);
}

// Dialog conditions ask in which place the player stands: each place is a named area that
// holds the place and none of the others.
TEST_F(WildPlacesTest, EachPlaceIsANamedAreaOfItsOwn) {
    struct Case {
        AreasTypes area;
        engine::Vector3 at;
    };
    const Case cases[] = {
        {AreasTypes::farmArea, {0, 0.5f, 0}},          {AreasTypes::cityArea, {60, 16.5f, -124}},
        {AreasTypes::dirizTerritory, {-168, 0.5f, -30}}, {AreasTypes::monastirArea, {-70, 20.7f, -278}},
        {AreasTypes::hellArea, {-44, -35.5f, -127}},   {AreasTypes::towerArea, {191, 41.5f, -176}},
        {AreasTypes::rockArea, {-85, 62.5f, -171}},
    };
    for (const Case& c : cases)
        for (const Case& other : cases)
            EXPECT_EQ(WorldAreasData::IsPointInArea(c.area, other.at), &c == &other)
                << AreaTypeName(c.area) << " at " << AreaTypeName(other.area);
    const json camp = Cmd("where banditFire");
    ASSERT_TRUE(camp.contains("pos")) << camp.dump();
    const engine::Vector3 fire(camp["pos"][0].get<float>(), camp["pos"][1].get<float>() + 0.5f, camp["pos"][2].get<float>());
    EXPECT_TRUE(WorldAreasData::IsPointInArea(AreasTypes::banditCamp, fire));
    // The city's main gate is the opening in its west wall, part of the city; the low town
    // and the upper town are the two halves inside the walls.
    EXPECT_TRUE(WorldAreasData::IsPointInArea(AreasTypes::townMainGate, {26, 16.5f, -124}));
    EXPECT_TRUE(WorldAreasData::IsPointInArea(AreasTypes::cityArea, {26, 16.5f, -124}));
    EXPECT_FALSE(WorldAreasData::IsPointInArea(AreasTypes::townMainGate, {10, 16.5f, -124})) << "the gardens outside";
    EXPECT_TRUE(WorldAreasData::IsPointInArea(AreasTypes::townLowLevel, {60, 16.5f, -125}));
    EXPECT_TRUE(WorldAreasData::IsPointInArea(AreasTypes::townElitArea, {60, 16.5f, -147}));
    EXPECT_FALSE(WorldAreasData::IsPointInArea(AreasTypes::townLowLevel, {60, 16.5f, -147}));
}

// The tower's storeys are walked up by their stairs to the chest under the roof, and the
// chest is locked with the key its owner, the mage, carries; the camp's loot likewise with
// the chief's key.
TEST_F(WildPlacesTest, TheTowerIsClimbedToItsLockedChestWhoseKeyTheMageCarries) {
    const json foot = Cmd("where tower"), top = Cmd("where towerTop");
    ASSERT_TRUE(foot.contains("pos") && top.contains("pos")) << foot.dump() << top.dump();
    auto xyz = [](const json& p) {
        return std::to_string(p[0].get<float>()) + " " + std::to_string(p[1].get<float>()) + " " +
               std::to_string(p[2].get<float>());
    };
    const json path = Cmd("path " + xyz(foot["pos"]) + " " + xyz(top["pos"]));
    EXPECT_EQ(path["status"], "complete") << path.dump();
    EXPECT_GT(top["pos"][1].get<float>(), foot["pos"][1].get<float>() + 6.0f) << "the chest stands two storeys up";

    struct Case {
        const char* chest;
        const char* owner;
    };
    for (const Case& c : {Case{"World/Tower/Building/MageChest", "World/Tower/Mage"},
                          Case{"World/Wilds/BanditCamp/Camp/LootChest", "World/Wilds/BanditCamp/Band/BanditChief"}}) {
        SCOPED_TRACE(c.chest);
        auto* chestCreator = Find(c.chest)->GetComponent<ObjectCreator>();
        auto* ownerCreator = Find(c.owner)->GetComponent<ObjectCreator>();
        auto* chest = TPCObjectsManager::GetAs<LockedContainerObj>(chestCreator->GeneratedObjectId());
        auto* owner = TPCObjectsManager::GetAs<HumanoidObject>(ownerCreator->GeneratedObjectId());
        ASSERT_NE(chest, nullptr);
        ASSERT_NE(owner, nullptr);
        ASSERT_GE(chest->KeyId(), 0) << "locked";
        const auto& carried = owner->InventoryRef();
        EXPECT_NE(std::find(carried.begin(), carried.end(), chest->KeyId()), carried.end()) << "the owner carries the key";
        EXPECT_FALSE(chest->InventoryRef().empty());
    }
}
