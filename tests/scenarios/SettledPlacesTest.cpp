// The settled places of the world scene (the Farm, the City and Diriz), built once as a
// new world: every person has a home under a roof, a bed nobody else owns and can walk
// to it; the merchants hold stock and sell it; the inn's guest chest opens with its key
// and not without; the treasury door opens only for the hero of the city; and a night
// puts the townsfolk in their beds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "ai/FractionConfig.hpp"
#include "ai/PathFinder.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HouseObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/ObjectCreator.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"

namespace {

using QVTPC::BedRepairIntrObj;
using QVTPC::HouseObject;
using QVTPC::HumanoidObject;
using QVTPC::TPCObjectsManager;
using json = nlohmann::json;
using Role = QVTPC::HumAIKnowelegeBase::HumAITemplates;
using CT = QVTPC::enums::CollectebleTypes;

struct Person {
    std::string place;
    std::string path;
    int id = -1;
};

std::string S(int v) {
    return std::to_string(v);
}
std::string S(const engine::Vector3& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}

class SettledPlacesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("skv-settled-" + std::to_string(::getpid())));
        std::filesystem::remove_all(*dir);
        std::filesystem::create_directories(*dir);
        engine::Application::SetPersistentDataPath(*dir);
        game = new QVTPC::HeadlessGame(QVTPC::RegisterAllCommandFamilies, "scenes/scene3");
        const json made = game->Execute("new-game");
        ASSERT_FALSE(made.contains("error")) << made.dump();
        people = new std::vector<Person>();
        for (const char* place : {"Farm", "City", "Diriz"}) {
            engine::Node* root = game->scene()->Find(std::string("World/") + place);
            ASSERT_NE(root, nullptr) << place;
            Collect(place, *root, std::string("World/") + place);
        }
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
        TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(*dir);
        delete dir;
        delete people;
    }
    // Every person made by a marker under the place's node.
    static void Collect(const std::string& place, engine::Node& node, const std::string& path) {
        if (auto* c = node.GetComponent<QVTPC::ObjectCreator>())
            if (TPCObjectsManager::GetAs<HumanoidObject>(c->GeneratedObjectId()))
                people->push_back({place, path, c->GeneratedObjectId()});
        for (const auto& child : node.children()) Collect(place, *child, path + "/" + child->name());
    }
    static json Cmd(const std::string& line) { return game->Execute(line); }
    static int Made(const std::string& path) {
        engine::Node* n = game->scene()->Find(path);
        auto* c = n ? n->GetComponent<QVTPC::ObjectCreator>() : nullptr;
        return c ? c->GeneratedObjectId() : -1;
    }
    static HumanoidObject* Hum(int id) { return TPCObjectsManager::GetAs<HumanoidObject>(id); }
    // The first bed among what the person owns: the one the job generator sends it to.
    static BedRepairIntrObj* OwnBed(HumanoidObject& h) {
        for (int id : h.HumAiKnowelegeBase().OwnObjects())
            if (auto* bed = TPCObjectsManager::GetAs<BedRepairIntrObj>(id)) return bed;
        return nullptr;
    }
    static void Teleport(const engine::Vector3& p) {
        const json t = Cmd("teleport 0 " + S(p));
        ASSERT_FALSE(t.contains("error")) << t.dump();
        Cmd("run 0.2");
    }

    static inline std::filesystem::path* dir = nullptr;
    static inline QVTPC::HeadlessGame* game = nullptr;
    static inline std::vector<Person>* people = nullptr;
    // How far a person sees a foe and is set upon (the job generator's enemy distance).
    static constexpr float FoeSight = 15.0f;
    // How far a guard keeps watch over a foe it attacks on sight.
    static constexpr float GuardWatch = 40.0f;
};

TEST_F(SettledPlacesTest, EveryPersonHasAHomeAndABedOfTheirOwnWithinWalkingReach) {
    EXPECT_GE(people->size(), 50u) << "the three places together are the world's main population";
    const auto houses = TPCObjectsManager::GetAll<HouseObject>(true);
    std::map<int, std::string> bedOwner;
    std::map<std::string, int> perPlace;
    for (const Person& p : *people) {
        SCOPED_TRACE(p.path);
        ++perPlace[p.place];
        HumanoidObject* h = Hum(p.id);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(QVTPC::Fractions::Of(*h), nullptr) << "every person belongs to a faction";
        BedRepairIntrObj* bed = OwnBed(*h);
        ASSERT_NE(bed, nullptr) << "owns no bed";
        auto [it, fresh] = bedOwner.emplace(bed->UniqID(), p.path);
        EXPECT_TRUE(fresh) << "sleeps in the bed of " << it->second;
        bool roofed = false;
        for (HouseObject* house : houses) roofed = roofed || house->IsObjectInVolume(bed->UniqID());
        EXPECT_TRUE(roofed) << "the bed stands under no house's roof";
        EXPECT_GT(h->HumAiKnowelegeBase().OwnObjects().size(), 1u) << "owns nothing but the bed";
        // The job generator walks it from home to bed over the navigation mesh.
        engine::Vector3 from, to;
        ASSERT_TRUE(QVTPC::PathFinder::TryGetClosestNavPoint(h->HumAiKnowelegeBase().HomePosition().GetPos(), 2, from))
            << "home off the mesh";
        ASSERT_TRUE(QVTPC::PathFinder::TryGetClosestNavPoint(bed->Position(), 2, to)) << "bed off the mesh";
        EXPECT_TRUE(QVTPC::PathFinder::HasPath(from, to)) << "no way from home to bed";
    }
    for (const char* place : {"Farm", "City", "Diriz"}) EXPECT_GT(perPlace[place], 5) << place;
}

TEST_F(SettledPlacesTest, MerchantsHoldStockAndGoldAndTheWeaponMerchantSellsASword) {
    int merchants = 0;
    for (const Person& p : *people) {
        HumanoidObject* h = Hum(p.id);
        const auto& roles = h->HumAiKnowelegeBase().ActiveAiTemplates();
        if (std::find(roles.begin(), roles.end(), Role::trading) == roles.end()) continue;
        ++merchants;
        SCOPED_TRACE(p.path);
        EXPECT_GE(h->InventoryRef().size(), 8u) << "a trader with next to nothing to sell";
        EXPECT_GT(h->GetCollectebleCount(CT::golds), 0) << "a trader who cannot pay";
    }
    EXPECT_GE(merchants, 4) << "the market, the smithy and the inn trade";

    const int merchant = Made("World/City/Market/WeaponMerchant");
    HumanoidObject* m = Hum(merchant);
    ASSERT_NE(m, nullptr);
    HumanoidObject* player = Hum(0);
    player->AddCollectebleCount(CT::golds, 1000);
    // Across the counter from the merchant.
    Teleport(m->Position() + m->Rotation() * engine::Vector3::forward() * 2.1f);
    const json start = Cmd("trade " + S(merchant));
    ASSERT_EQ(start.value("trading", false), true) << start.dump();
    const json buy = Cmd("buy template:2005");
    ASSERT_EQ(buy.value("moved", false), true) << buy.dump();
    const json done = Cmd("trade-confirm");
    ASSERT_EQ(done.value("confirmed", false), true) << done.dump();
    EXPECT_FALSE(player->GetItemsByPrefubId(2005).empty()) << "the long sword is the player's";
    EXPECT_TRUE(m->GetItemsByPrefubId(2005).empty());
}

TEST_F(SettledPlacesTest, TheInnsGuestChestOpensWithTheKeyFromTheInnkeepersChestOnly) {
    auto* chest = TPCObjectsManager::GetAs<QVTPC::LockedContainerObj>(Made("World/City/Inn/GuestRoomChest"));
    ASSERT_NE(chest, nullptr);
    const int key = Made("World/City/Inn/InnkeeperChest/GuestRoomKey");
    ASSERT_GE(key, 0);
    EXPECT_EQ(chest->KeyId(), key);
    ASSERT_FALSE(chest->InventoryRef().empty());
    const int ledger = chest->InventoryRef().front();
    const engine::Vector3 byChest = chest->Position() + chest->Rotation() * engine::Vector3::forward() * 1.2f;

    Teleport(byChest);
    const json locked = Cmd("take 0 " + S(ledger));
    EXPECT_EQ(locked.value("taken", true), false) << locked.dump();
    EXPECT_EQ(locked.value("reason", ""), "needKey") << locked.dump();

    auto* keeper = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(Made("World/City/Inn/InnkeeperChest"));
    ASSERT_NE(keeper, nullptr);
    Teleport(keeper->Position() + keeper->Rotation() * engine::Vector3::forward() * 1.2f);
    const json got = Cmd("take 0 " + S(key));
    ASSERT_EQ(got.value("taken", false), true) << got.dump();

    Teleport(byChest);
    const json opened = Cmd("take 0 " + S(ledger));
    EXPECT_EQ(opened.value("taken", false), true) << opened.dump();
    EXPECT_TRUE(Hum(0)->Contain(key)) << "a room key is kept, not used up";
}

TEST_F(SettledPlacesTest, TheTreasuryDoorStaysShutUntilTheHeroOfTheCityQuestIsDone) {
    engine::Node* door = game->scene()->Find("World/City/TreasuryDoor");
    ASSERT_NE(door, nullptr);
    const engine::Vector3 hall = door->position() + engine::Vector3{0, 0, 2.0f};
    const engine::Vector3 inward{0, 0, -1};
    auto blocked = [&] {
        engine::RaycastHit hit;
        return engine::Physics::Raycast(hall, inward, hit, 4.0f) && hit.node == door;
    };
    Cmd("run 4");
    EXPECT_TRUE(blocked()) << "shut before the quest";
    Hum(0)->HumAiKnowelegeBase().CompleteQuest(5, true);
    Cmd("run 4");
    EXPECT_FALSE(blocked()) << "open within a check of the quest";
}

// Where a settled person goes for food when it runs low, by the job generator's rule: the
// nearest hunting ground (armed) or gathering place (unarmed) more than 10 units from home.
// That ground is the village's or the town's own, on its own level (not down in Hell's
// cavern), and neither it nor the way to it passes a foe the person would not fight itself
// and nobody guards against: a fisherman who forages next to the reeds' wolves, or a hunter
// whose way leads past the highwaymen on the road, dies there.
TEST_F(SettledPlacesTest, FoodRunsStayClearOfFoesThePeopleWouldNotFight) {
    using QVTPC::FExt;
    using Attitude = QVTPC::FractionConfig::Attitudes;
    using QVTPC::ObjectsReplenisher;
    auto segment = [](const engine::Vector3& p, const engine::Vector3& a, const engine::Vector3& b) {
        const engine::Vector3 ab{b.x - a.x, 0, b.z - a.z};
        const float len2 = ab.x * ab.x + ab.z * ab.z;
        const float t = len2 > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / len2, 0.0f, 1.0f) : 0.0f;
        return std::hypot(a.x + ab.x * t - p.x, a.z + ab.z * t - p.z);
    };
    const auto beings = TPCObjectsManager::GetAll<QVTPC::LifeObject>(true);
    // A foe within the watch of somebody who defends the person and attacks the foe on sight
    // (the City's guards and the lookouts below its gate) is theirs to fight.
    auto watched = [&](const QVTPC::LifeObject& foe, const QVTPC::FractionConfig* mine) {
        for (QVTPC::LifeObject* w : beings) {
            const auto* theirs = QVTPC::Fractions::Of(*w);
            if (!w->IsDead() && FExt::GetAttitudeTo(theirs, mine) == Attitude::defendAlways &&
                FExt::GetAttitudeTo(theirs, QVTPC::Fractions::Of(foe)) == Attitude::aggressive &&
                engine::Vector3::Distance(w->Position(), foe.Position()) < GuardWatch)
                return true;
        }
        return false;
    };
    for (const Person& p : *people) {
        SCOPED_TRACE(p.path);
        HumanoidObject* h = Hum(p.id);
        const auto* mine = QVTPC::Fractions::Of(*h);
        const bool armed = h->GetCurrentEquipedID(QVTPC::enums::EquipTypes::meleeOneHand) >= 0 ||
                           h->GetCurrentEquipedID(QVTPC::enums::EquipTypes::meleeTwoHand) >= 0;
        const engine::Vector3 home = h->HumAiKnowelegeBase().HomePosition().GetPos();
        const auto& grounds = armed ? ObjectsReplenisher::WildAnimals : ObjectsReplenisher::FoodPlants;
        const engine::Vector3* goal = nullptr;
        for (const auto& g : grounds)
            if (engine::Vector3::Distance(g, home) > 10.0f &&
                (!goal || engine::Vector3::Distance(g, home) < engine::Vector3::Distance(*goal, home)))
                goal = &g;
        ASSERT_NE(goal, nullptr) << "nowhere to find food";
        EXPECT_LT(std::fabs(goal->y - home.y), 12.0f) << (armed ? "hunts" : "gathers") << " at " << S(*goal);
        for (QVTPC::LifeObject* b : beings) {
            if (b->IsDead() || b->UniqID() == 0) continue;
            const auto* theirs = QVTPC::Fractions::Of(*b);
            if (FExt::GetAttitudeTo(theirs, mine) != Attitude::aggressive ||
                FExt::GetAttitudeTo(mine, theirs) == Attitude::aggressive || watched(*b, mine))
                continue;
            EXPECT_GT(engine::Vector3::Distance(b->Position(), *goal), FoeSight)
                << "a foe, " << b->UniqID() << " (template " << b->PrefubId() << "), stands by the ground at "
                << S(*goal);
            EXPECT_GT(segment(b->Position(), home, *goal), 10.0f)
                << "the way to " << S(*goal) << " passes " << b->UniqID() << " (template " << b->PrefubId() << ")";
        }
    }
}

// Last in the suite: it runs the world on into the night. People lie down when tired,
// each at its own time and after its own walk home, so the evening is watched.
TEST_F(SettledPlacesTest, OnTheFirstEveningEveryoneSleepsInTheirOwnBed) {
    Hum(0)->GodMode = true;  // the hero waits at the Farm through the day unharmed
    Teleport({0, 0.2f, 0});
    Cmd("run 720");  // to 18:00
    std::set<int> slept;
    auto look = [&] {
        for (const Person& p : *people) {
            HumanoidObject* h = Hum(p.id);
            BedRepairIntrObj* bed = h ? OwnBed(*h) : nullptr;
            if (bed && h->CurrentInterObject() == bed->UniqID() &&
                BedRepairIntrObj::IsSleepInteraction(bed->CurrentInteractionIo()))
                slept.insert(p.id);
        }
    };
    // Until half past eleven.
    for (int i = 0; i < 60 && Cmd("clock").value("clock", "").substr(11, 5) < "23:30"; ++i) {
        Cmd("run 10");
        look();
    }
    const json clock = Cmd("clock");
    ASSERT_EQ(clock.value("clock", "").substr(0, 13), "0856-05-02 23") << clock.dump();
    for (const Person& p : *people) {
        HumanoidObject* h = Hum(p.id);
        if (h->IsDead()) continue;  // the wilds are dangerous; the dead sleep elsewhere
        EXPECT_TRUE(slept.count(p.id)) << p.path << " did not sleep in its bed; " << Cmd("job " + S(p.id)).dump()
                                       << " at " << Cmd("pos " + S(p.id)).dump();
    }
}

}  // namespace
