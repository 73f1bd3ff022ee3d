// People of the valley living on screen through their own brains: the townsman, armed
// and without food, hunts boars at the hunting ground, loots their meat and carries it
// home; tired at night, he walks into the inn to his own bed and sleeps until he is
// rested, in the morning. The same seed gives the same day, step for step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/Animals.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using namespace QVTPC;
using engine::Vector3;
using nlohmann::json;

class HumanoidAIValleyTest : public ValleyTest {
  protected:
    HumanoidObject* Townsman() {
        for (auto* h : All<HumanoidObject>())
            if (h->PrefubId() == 1) return h;
        return nullptr;
    }
    int Food(HumanoidObject& h) {
        int n = 0;
        for (int id : h.InventoryRef()) n += TPCObjectsManager::GetAs<FoodObject>(id) != nullptr;
        return n;
    }
    json Ok(const std::string& line) {
        json a = Cmd(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }

    struct Hunt {
        std::vector<int> boarsKilled;
        int meat = 0;
        bool fightSeen = false;
        float homeDistance = 1e9f;
        std::vector<std::string> trace;
    };
    // The player stands between the town and the hunting ground, so that both are on screen.
    Hunt RunHunt() {
        Hunt out;
        HumanoidObject* t = Townsman();
        EXPECT_NE(t, nullptr);
        if (!t) return out;
        const int id = t->UniqID();
        const std::string I = std::to_string(id);
        EXPECT_GE(t->GetCurrentEquipedID(enums::EquipTypes::meleeOneHand), 0) << "armed";
        EXPECT_EQ(Food(*t), 0) << "no food";
        // The valley's boars come in packs and bite back; what is watched here is the course
        // of the hunt, so the hunter is made one whom nothing harms (and whose blows fell).
        t->GodMode = true;
        // The player follows the hunter a little behind, so that the hunt stays on screen
        // (and is not harmed by a boar that comes for it).
        TPCObjectsManager::GetAs<LifeObject>(0)->GodMode = true;
        auto follow = [&] {
            const Vector3 p = t->Position() + Vector3(-6, 0, 6);
            Cmd("teleport 0 " + std::to_string(p.x) + " " + std::to_string(p.y + 0.5f) + " " + std::to_string(p.z));
        };
        follow();
        // The farmer is held at home: a helper's stray blow would start a brawl between them.
        for (int i = 0; i < 30; ++i) {
            bool held = true;
            for (auto* h : All<HumanoidObject>())
                if (h->UniqID() != 0 && h->UniqID() != id && ObjectsHandlers::Get(h->UniqID()))
                    held = !Cmd("steer " + std::to_string(h->UniqID()) + " 0 0 0").contains("error") && held;
            if (held) break;
            Ok("run 0.1");
        }
        const Vector3 home = t->HumAiKnowelegeBase().HomePosition().GetPos();
        const float radius = t->HumAiKnowelegeBase().HomePositionRandom();
        for (int s = 0; s < 400; ++s) {
            Ok("run 1");
            t = TPCObjectsManager::GetAs<HumanoidObject>(id);
            if (!t) break;
            if (s % 5 == 0) follow();
            EXPECT_FALSE(t->IsDead()) << "the hunter survives";
            if (t->IsDead()) break;
            const json job = Ok("job " + I);
            const json& cur = job["current"];
            if (cur["type"] == "kill") {
                auto* boar = TPCObjectsManager::GetAs<AllEatAnimalObj>(cur["target"].get<int>());
                EXPECT_NE(boar, nullptr) << "hunts an animal, not " << cur.dump();
                if (job["state"].is_object() && job["state"]["action"] == "FightingAIState") out.fightSeen = true;
                if (boar && (out.boarsKilled.empty() || out.boarsKilled.back() != boar->UniqID()))
                    out.boarsKilled.push_back(boar->UniqID());
            }
            out.trace.push_back(Ok("pos " + I)["pos"].dump());
            out.meat = Food(*t);
            if (out.meat >= 3 && cur["type"] == "moveTo") {
                out.homeDistance = Vector3::Distance(Flat(t->Position()), Flat(home));
                if (out.homeDistance <= radius + 1.0f) break;
            }
        }
        for (int boar : out.boarsKilled) {
            auto* b = TPCObjectsManager::GetAs<LifeObject>(boar);
            EXPECT_TRUE(!b || b->IsDead()) << "boar " << boar << " killed";
        }
        return out;
    }
    static Vector3 Flat(const Vector3& v) { return {v.x, 0, v.z}; }
};

TEST_F(HumanoidAIValleyTest, AnArmedTownsmanWithoutFoodHuntsBoarsAndCarriesTheirMeatHome) {
    const Hunt first = RunHunt();
    EXPECT_TRUE(first.fightSeen) << "fights on screen";
    EXPECT_GE(first.boarsKilled.size(), 1u);
    // Two food items or fewer send him hunting again, so he comes home with three.
    EXPECT_GE(first.meat, 3) << "meat carried";
    EXPECT_LE(first.homeDistance, 6.0f) << "back home";

    ASSERT_FALSE(Cmd("new-game").contains("error"));
    const Hunt again = RunHunt();
    EXPECT_EQ(again.trace, first.trace) << "the same seed, the same hunt";
}

TEST_F(HumanoidAIValleyTest, ATiredTownsmanWalksToHisBedAtNightAndSleepsUntilMorning) {
    HumanoidObject* t = Townsman();
    ASSERT_NE(t, nullptr);
    const int id = t->UniqID();
    BedRepairIntrObj* bed = t->HumAiKnowelegeBase().MyBed();
    ASSERT_NE(bed, nullptr) << "the townsman owns the inn's bed";
    // Fed (nothing to hunt for) and with nothing else to do, at half past four at night.
    for (int i = 0; i < 3; ++i)
        TPCObjectsManager::CreatNewFood(t->Position(), engine::Quaternion::identity(), 4003)->StartUse(id);
    auto& kb = t->HumAiKnowelegeBase();
    while (kb.CurrentAiJob().JobType() != AIJobTypes::none) kb.CompleteCurrentAIJob();
    GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 3, 4, 30, 0));
    const float max = t->GetParametr(enums::DependetParams::maxEnergy);
    t->SetParametr(enums::SpecifedParams::energy, 0.15f * max);
    Ok("teleport 0 10 0 20");  // near the inn, so that he stays on screen

    bool walked = false, lay = false;
    int lyingHour = -1, wakeHour = -1;
    for (int s = 0; s < 600 && wakeHour < 0; ++s) {
        Ok("run 1");
        t = TPCObjectsManager::GetAs<HumanoidObject>(id);
        ASSERT_NE(t, nullptr);
        const json job = Ok("job " + std::to_string(id));
        if (job["current"]["type"] == "sleep" && job["state"].is_object() && job["state"]["move"] == "WalkToAIState")
            walked = true;
        const bool inBed = bed->CurrentUserID() == id;
        if (inBed && !lay) {
            lay = true;
            lyingHour = GameGlobalTimer::CurrentData().Hour();
            EXPECT_EQ(job["state"]["action"], "SleepingAIState");
        }
        if (lay && !inBed) {
            wakeHour = GameGlobalTimer::CurrentData().Hour();
            // Up past nine tenths; awake, it falls again a little within the second.
            EXPECT_GT(t->GetParametr(enums::SpecifedParams::energy), 0.85f * max) << "rested";
            EXPECT_NE(kb.CurrentAiJob().JobType(), AIJobTypes::sleep);
        }
    }
    EXPECT_TRUE(walked) << "walked to the bed";
    ASSERT_TRUE(lay) << "lay down in his bed";
    EXPECT_LT(lyingHour, 6) << "at night";
    EXPECT_GE(wakeHour, 6) << "up in the morning";
    EXPECT_LT(wakeHour, 10);
}

}  // namespace
