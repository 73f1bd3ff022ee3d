// The valley's people living off screen: their homes and the bandit camp, a fight of
// guards and bandits settled far from the player, a walker handed over between the
// off-screen and the on-screen AI, and a whole day of the valley with a save and a load
// in the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ValleyFixture.hpp"
#include "ai/BaseAIStatesController.hpp"
#include "ai/FractionConfig.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HouseObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/WorldSaver.hpp"
#include "simulation/CommandTable.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;
using engine::Vector3;
using SP = LifeObject::SpecifedParams;
using DP = LifeObject::DependetParams;

constexpr int kBlacksmith = 5, kTownswoman = 2, kFarmer = 3, kGuard = 7, kBandit = 11, kBanditChief = 12;
const Vector3 kCamp{-45, 0, -40};
// Far from the town, the farm and the camp: everybody there is off screen.
const Vector3 kAway{60, 0, -10};

class OffScreenValley : public ValleyTest {
  protected:
    // The person of the template nearest to a point, or nullptr.
    HumanoidObject* Person(int tmpl, const Vector3& near) {
        HumanoidObject* best = nullptr;
        float bestD = 1e9f;
        for (auto* h : All<HumanoidObject>())
            if (h->PrefubId() == tmpl && h->UniqID() != 0) {
                const float d = Vector3::Distance(h->Position(), near);
                if (d < bestD) bestD = d, best = h;
            }
        return best;
    }
    std::vector<HumanoidObject*> Bandits() {
        std::vector<HumanoidObject*> out;
        for (auto* h : All<HumanoidObject>())
            if ((h->PrefubId() == kBandit || h->PrefubId() == kBanditChief) &&
                Vector3::Distance(h->Position(), kCamp) < 25)
                out.push_back(h);
        return out;
    }
    std::vector<HumanoidObject*> Guards() {
        std::vector<HumanoidObject*> out;
        for (auto* h : All<HumanoidObject>())
            if (h->PrefubId() == kGuard) out.push_back(h);
        return out;
    }
    void Teleport(int id, const Vector3& p) {
        json r = Cmd("teleport " + std::to_string(id) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                     " " + std::to_string(p.z));
        ASSERT_FALSE(r.contains("error")) << r.dump();
    }
    std::string StateOf(int id) {
        const json j = Cmd("job " + std::to_string(id));
        return j["state"].is_object() ? j["state"]["move"].get<std::string>() + "/" + j["state"]["action"].get<std::string>()
                                      : std::string("none");
    }
    static json Job(const AIJobData& j) {
        json out = {{"type", static_cast<int>(j.JobType())}, {"target", j.TargetId()}, {"rot", j.UseTargetRot()}};
        if (const auto* p = j.Position()) out["pos"] = {p->GetPos().x, p->GetPos().y, p->GetPos().z};
        return out;
    }
    // What a person is, does and has: the job and queue, home, goods and knowledge.
    static json Mind(HumanoidObject& h) {
        const auto& kb = h.HumAiKnowelegeBase();
        json queue = json::array();
        for (const auto& j : kb.AiJobsList()) queue.push_back(Job(j));
        const auto home = kb.HomePosition().GetPos();
        json goods = json::object();
        for (auto t : {enums::CollectebleTypes::golds, enums::CollectebleTypes::arrows, enums::CollectebleTypes::bolts})
            goods[std::to_string(static_cast<int>(t))] = h.CollectebleInventar().GetOr(t, 0);
        return {{"job", Job(kb.CurrentAiJob())},
                {"queue", queue},
                {"home", {home.x, home.y, home.z}},
                {"homeRandom", kb.HomePositionRandom()},
                {"own", kb.OwnObjects()},
                {"recent", kb.LastUsedObjects()},
                {"inventory", h.InventoryRef()},
                {"goods", goods},
                {"templates", kb.ActiveAiTemplates().size()}};
    }
    static void ExpectSoundWorld(const char* when) {
        SCOPED_TRACE(when);
        save::StoredWorld world = save::CaptureWorld();
        EXPECT_EQ(save::FindInvariantViolations(world), std::vector<std::string>{});
        std::vector<std::string> mends;
        for (const auto& m : save::MendWorld(world)) mends.push_back(m.text);
        EXPECT_EQ(mends, std::vector<std::string>{});
    }
};

// ---- content ------------------------------------------------------------------------

TEST_F(OffScreenValley, TownspeopleHaveHomesAndBedsAndTheBanditsACamp) {
    struct Case {
        const char* name;
        int tmpl;
        Vector3 at;
    } cases[] = {
        {"smith", kBlacksmith, {-45, 0, 13}},
        {"farmer's wife", kTownswoman, {34.5f, 0, 44}},
        {"farmhand", kFarmer, {33, 0, 41}},
        {"gate guard", kGuard, {32, 0, 24}},
        {"other gate guard", kGuard, {28, 0, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HumanoidObject* h = Person(c.tmpl, c.at);
        ASSERT_NE(h, nullptr);
        auto& kb = h->HumAiKnowelegeBase();
        BedRepairIntrObj* bed = kb.MyBed();
        ASSERT_NE(bed, nullptr);
        EXPECT_LT(Vector3::Distance(kb.HomePosition().GetPos(), c.at), 0.5f);
        // The way from home to the bed exists on the navigation mesh.
        json path = Cmd("path " + std::to_string(c.at.x) + " 0 " + std::to_string(c.at.z) + " " +
                        std::to_string(bed->Position().x) + " 0 " + std::to_string(bed->Position().z));
        EXPECT_EQ(path["status"], "complete") << path.dump();
    }
    const auto bandits = Bandits();
    ASSERT_EQ(bandits.size(), 4u);
    const json camp = Cmd("where banditCamp");
    ASSERT_FALSE(camp.contains("error")) << camp.dump();
    for (auto* b : bandits) {
        EXPECT_NE(b->HumAiKnowelegeBase().MyBed(), nullptr);
        EXPECT_FALSE(b->InventoryRef().empty());
        const FractionConfig* mine = Fractions::Of(*b);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(FExt::GetAttitudeTo(mine, Fractions::Of(*Guards().front())), FractionConfig::Attitudes::aggressive);
        EXPECT_EQ(FExt::GetAttitudeTo(Fractions::Of(*Guards().front()), mine), FractionConfig::Attitudes::aggressive);
    }
    ExpectSoundWorld("a new valley");
}

// ---- a fight far from the player ------------------------------------------------------

TEST_F(OffScreenValley, GuardsAndBanditsMeetOffScreenTheFightIsSettledAndTheDeadAreLootable) {
    Teleport(0, kAway);
    ASSERT_FALSE(Cmd("run 2").contains("error"));
    const auto guards = Guards();
    const auto bandits = Bandits();
    ASSERT_EQ(guards.size(), 2u);
    std::vector<int> fighters;
    for (auto* g : guards) {
        fighters.push_back(g->UniqID());
        ASSERT_FALSE(Cmd("give-job " + std::to_string(g->UniqID()) + " moveTo -42 0 -34").contains("error"));
        EXPECT_EQ(ObjectsHandlers::Get(g->UniqID()), nullptr);  // off screen
    }
    for (auto* b : bandits) fighters.push_back(b->UniqID());

    bool fought = false;
    int dead = 0;
    for (int t = 0; t < 900 && !(fought && dead > 0 && dead >= 2); t += 10) {
        ASSERT_FALSE(Cmd("run 10").contains("error"));
        dead = 0;
        for (int id : fighters) {
            auto* h = TPCObjectsManager::GetAs<HumanoidObject>(id);
            if (!h || h->IsDead()) ++dead;
            if (h && h->HumAiKnowelegeBase().CurrentAiJob().JobType() == AIJobTypes::kill) fought = true;
            // Nobody got a body: it was all settled off screen.
            EXPECT_EQ(ObjectsHandlers::Get(id), nullptr);
        }
    }
    ASSERT_TRUE(fought);
    ASSERT_GE(dead, 1);
    // The dead keep what they carried until somebody loots them.
    HumanoidObject* corpse = nullptr;
    for (int id : fighters)
        if (auto* h = TPCObjectsManager::GetAs<HumanoidObject>(id); h && h->IsDead() && !h->InventoryRef().empty())
            corpse = h;
    ASSERT_NE(corpse, nullptr);
    ExpectSoundWorld("after the fight");

    // The player walks up and takes a thing off the body.
    Teleport(0, corpse->Position() + Vector3(1.0f, 0.0f, 0.0f));
    ASSERT_FALSE(Cmd("run 1.5").contains("error"));
    const int item = corpse->InventoryRef().front();
    const json taken = Cmd("take 0 " + std::to_string(item));
    EXPECT_EQ(taken["taken"], true) << taken.dump();
    EXPECT_EQ(TPCObjectsManager::GetAs<TakebleObject>(item)->TakedBy(), 0);
}

// ---- on screen and off --------------------------------------------------------------

TEST_F(OffScreenValley, AWalkerGoesOnOffScreenAndTheSameJobGoesOnWhenThePlayerComesNear) {
    HumanoidObject* smith = Person(kBlacksmith, {-45, 0, 13});
    ASSERT_NE(smith, nullptr);
    const std::string id = std::to_string(smith->UniqID());
    Teleport(0, kAway);
    ASSERT_FALSE(Cmd("run 2").contains("error"));
    ASSERT_EQ(ObjectsHandlers::Get(smith->UniqID()), nullptr);

    // A long walk across the town, off screen.
    const Vector3 goal{-48, 0, -15};
    ASSERT_FALSE(Cmd("give-job " + id + " moveTo -48 0 -15").contains("error"));
    const AIJobData given = smith->HumAiKnowelegeBase().CurrentAiJob();
    ASSERT_FALSE(Cmd("run 8").contains("error"));
    EXPECT_EQ(StateOf(smith->UniqID()), "WalkToUnvisAIState/WalkToCompleterUnvisAIState");
    const Vector3 halfway = smith->Position();
    EXPECT_GT(Vector3::Distance(halfway, {-45, 0, 13}), 4.0f);
    EXPECT_LT(Vector3::Distance(halfway, goal), Vector3::Distance({-45, 0, 13}, goal));

    // The player comes near: within a second the smith has a body and its brain walks
    // the same job on, from where the record stood.
    Teleport(0, halfway + Vector3(4, 0, 0));
    ASSERT_FALSE(Cmd("run 1.5").contains("error"));
    ASSERT_NE(ObjectsHandlers::Get(smith->UniqID()), nullptr);
    EXPECT_EQ(Job(smith->HumAiKnowelegeBase().CurrentAiJob()), Job(given));
    EXPECT_EQ(StateOf(smith->UniqID()), "WalkToAIState/MoveToCompleterAIState");
    EXPECT_LT(Vector3::Distance(smith->Position(), halfway), 3.0f);
    // It arrives on screen.
    for (int i = 0; i < 60 && smith->HumAiKnowelegeBase().CurrentAiJob().JobType() == AIJobTypes::moveTo &&
                    Job(smith->HumAiKnowelegeBase().CurrentAiJob()) == Job(given);
         ++i)
        ASSERT_FALSE(Cmd("run 1").contains("error"));
    EXPECT_LT(Vector3::Distance(smith->Position(), goal), 2.5f);
}

TEST_F(OffScreenValley, ASleeperLiesDownOffScreenAndSleepsOnWhenThePlayerComes) {
    HumanoidObject* smith = Person(kBlacksmith, {-45, 0, 13});
    ASSERT_NE(smith, nullptr);
    auto* bed = smith->HumAiKnowelegeBase().MyBed();
    ASSERT_NE(bed, nullptr);
    const std::string id = std::to_string(smith->UniqID());
    Teleport(0, kAway);
    smith->SetParametr(SP::energy, 0.15f * smith->GetParametr(DP::maxEnergy));
    ASSERT_FALSE(Cmd("run 1").contains("error"));
    EXPECT_EQ(smith->HumAiKnowelegeBase().CurrentAiJob().JobType(), AIJobTypes::sleep);
    // Walks home off screen and lies down in its bed.
    for (int i = 0; i < 40 && smith->CurrentInterObject() != bed->UniqID(); ++i)
        ASSERT_FALSE(Cmd("run 1").contains("error"));
    ASSERT_EQ(smith->CurrentInterObject(), bed->UniqID());
    EXPECT_EQ(ObjectsHandlers::Get(smith->UniqID()), nullptr);
    ASSERT_FALSE(Cmd("run 3").contains("error"));
    EXPECT_TRUE(BedRepairIntrObj::IsSleepInteraction(bed->CurrentInteractionIo()));

    // The player comes into the smithy: the smith is shown in bed and sleeps on.
    Teleport(0, {-44, 0, 19});
    ASSERT_FALSE(Cmd("run 1.5").contains("error"));
    ASSERT_NE(ObjectsHandlers::Get(smith->UniqID()), nullptr);
    EXPECT_EQ(smith->HumAiKnowelegeBase().CurrentAiJob().JobType(), AIJobTypes::sleep);
    EXPECT_EQ(smith->CurrentInterObject(), bed->UniqID());
    EXPECT_EQ(StateOf(smith->UniqID()), "WalkToAIState/SleepingAIState");
    // ... until rested.
    for (int i = 0; i < 300 && smith->HumAiKnowelegeBase().CurrentAiJob().JobType() == AIJobTypes::sleep; ++i)
        ASSERT_FALSE(Cmd("run 1").contains("error"));
    EXPECT_NE(smith->HumAiKnowelegeBase().CurrentAiJob().JobType(), AIJobTypes::sleep);
    EXPECT_GT(smith->GetParametr(SP::energy), 0.9f * smith->GetParametr(DP::maxEnergy));
    EXPECT_EQ(bed->CurrentUserID(), -1);
}

// ---- a day ----------------------------------------------------------------------------

// 24 hours of the world clock are 1,728 s of game time (50 clock seconds a second).
TEST_F(OffScreenValley, ADayOfTheValleyRunsWithASaveAndALoadAtNoon) {
    LoggedErrors errors;
    // The player stays in town, awake, while the valley lives around it.
    const json start = Cmd("clock");
    std::map<int, int> sleptOrAte;
    auto watch = [&] {
        for (auto* h : All<HumanoidObject>()) {
            const auto t = h->HumAiKnowelegeBase().CurrentAiJob().JobType();
            if (t == AIJobTypes::sleep || t == AIJobTypes::eat) ++sleptOrAte[h->UniqID()];
        }
    };
    for (int i = 0; i < 12; ++i) {
        ASSERT_FALSE(Cmd("run 72").contains("error"));
        watch();
        if (i % 4 == 3) ExpectSoundWorld("morning");
    }
    // Noon of the next day... and the middle of the run: save, load, compare.
    std::map<int, json> minds;
    for (auto* h : All<HumanoidObject>())
        if (h->UniqID() != 0) minds[h->UniqID()] = Mind(*h);
    json saved = Cmd("save 1");
    if (saved["saved"] != true) saved = Cmd("save 1 force");
    ASSERT_EQ(saved["saved"], true) << saved.dump();
    const json loaded = Cmd("load 1");
    ASSERT_EQ(loaded["ok"], true) << loaded.dump();
    std::map<int, json> after;
    for (auto* h : All<HumanoidObject>())
        if (h->UniqID() != 0) after[h->UniqID()] = Mind(*h);
    EXPECT_EQ(after.size(), minds.size());
    // Loading runs the world's first second, in which an idle person may be given a job.
    for (const auto& [id, mind] : minds)
        for (const auto& [field, value] : mind.items()) {
            if (field == "job" && value["type"] == 0) continue;
            if (field == "queue" && mind["job"]["type"] == 0) continue;
            EXPECT_EQ(after[id][field], value) << "person " << id << " " << field;
        }
    ExpectSoundWorld("just loaded");

    for (int i = 0; i < 12; ++i) {
        ASSERT_FALSE(Cmd("run 72").contains("error"));
        watch();
        if (i % 4 == 3) ExpectSoundWorld("afternoon");
    }
    const json end = Cmd("clock");
    EXPECT_GE(end["ticks"].get<std::int64_t>() - start["ticks"].get<std::int64_t>(), 864000000000LL * 0.99);
    EXPECT_EQ(errors.Take(), std::vector<std::string>{});
    // People lived: somebody slept or ate during the day.
    EXPECT_FALSE(sleptOrAte.empty());
}

}  // namespace
