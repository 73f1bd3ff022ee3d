// The on-screen states on a flat box ground with a straight-line navigation service:
// walking speeds by distance, a moveTo that stops making progress, the shooter's ally
// test and its fall-back to melee, the melee fighter's defence only after a hit and its
// side-step around an ally in the swing, a faction that keeps its weapon drawn, and the
// take, loot and sleep steps.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "ai/BaseAIFunctions.hpp"
#include "ai/CharacterControllerAI.hpp"
#include "ai/FractionConfig.hpp"
#include "ai/VisibleAIStates.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/records/WorldRecords.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using namespace QVTPC;
using engine::Vector3;
using A = CCSingleActions;
using J = AIJobTypes;
using FS = enums::FightingStates;
using Mgr = TPCObjectsManager;
using SP = LifeObject::SpecifedParams;
using DP = LifeObject::DependetParams;

constexpr int kBow = 2020, kSword = 2000, kArrows = 1001, kMeat = 4001, kBandit = 11;

// Every point is walkable and routes are straight lines.
class StraightRoutes : public PathFinder::IMeshService {
  public:
    bool SamplePosition(const Vector3& source, engine::NavMeshHit& hit, float, int) override {
        hit.position = source;
        hit.hit = true;
        return true;
    }
    bool CalculatePath(const Vector3& from, const Vector3& to, int, engine::NavMeshPath& path) override {
        path.corners = {from, to};
        path.status = engine::NavMeshPathStatus::PathComplete;
        return true;
    }
};

class VisibleAIStatesTest : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        CharacterControllerAI::InstallViewStep();
        CharContrActions::ResetStaticEvents();
        PathFinder::SetMeshService(&routes);
        Ground();
        actionsToken = CharContrActions::GlobalOnCharAction.Subscribe([this](CharContrActions& a, A action) {
            if (LifeObject* p = a.Params()) acted[p->UniqID()].push_back(action);
        });
        player = &SpawnHuman({-40, 0, -40}, kPlayerTemplate);
    }
    void TearDown() override {
        CharContrActions::GlobalOnCharAction.Unsubscribe(actionsToken);
        PathFinder::SetMeshService(nullptr);
        Fractions::Reset();
        CharacterTest::TearDown();
    }
    // Steps with the proximity tables refreshed before each, as the game's loop does.
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) {
            Mgr::RunCalculatorCycle();
            Steps(1);
        }
    }
    HumanoidObject& Hum(CharacterController& cc) { return *cc.HumanObj(); }
    // The job becomes the only one on the agenda.
    static void Give(HumanoidObject& h, AIJobData job) {
        auto& kb = h.HumAiKnowelegeBase();
        while (kb.CurrentAiJob().JobType() != J::none) kb.CompleteCurrentAIJob();
        kb.SetCurrentAIJob(std::move(job));
    }
    static J Current(HumanoidObject& h) { return h.HumAiKnowelegeBase().CurrentAiJob().JobType(); }
    void Arm(HumanoidObject& h, int weapon) {
        auto* w = Mgr::CreatNewWeapon(h.Position(), engine::Quaternion::identity(), weapon);
        w->StartUse(h.UniqID());
        ASSERT_TRUE(h.TryEquip(*w));
    }
    void Archer(HumanoidObject& h) {
        h.SetParametr(SP::dexterity, 5);
        Arm(h, kBow);
        h.AddCollectebleCount(enums::CollectebleTypes::arrows, 50);
    }
    int Count(int id, std::initializer_list<A> actions) {
        int n = 0;
        for (A a : acted[id])
            for (A b : actions) n += a == b;
        return n;
    }
    CharacterControllerAI& Brain(CharacterController& cc) { return *cc.node()->GetComponent<CharacterControllerAI>(); }
    FightingAIState* Fighting(CharacterController& cc) {
        return dynamic_cast<FightingAIState*>(&Brain(cc).AiControler()->CurrentActionState());
    }

    StraightRoutes routes;
    Event<CharContrActions&, A>::Token actionsToken = 0;
    std::map<int, std::vector<A>> acted;
    CharacterController* player = nullptr;
};

TEST_F(VisibleAIStatesTest, EveryNonPlayerHumanoidGetsABrainAndThePlayerNone) {
    auto& npc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    EXPECT_NE(npc.node()->GetComponent<CharacterControllerAI>(), nullptr);
    EXPECT_EQ(player->node()->GetComponent<CharacterControllerAI>(), nullptr);
    auto& boar = Spawn(Mgr::CreatNewAnimal({5, 0, 5}, 0, kBoarTemplate));
    EXPECT_EQ(boar.node()->GetComponent<CharacterControllerAI>(), nullptr);
}

TEST_F(VisibleAIStatesTest, TheWalkerCreepsNearItsGoalWalksAndRunsOnlyToThePlayerForADialog) {
    struct Case {
        const char* what;
        float distance;
        bool toPlayer;
        float speed;
    };
    const Case cases[] = {
        {"at 0.5 it stands", 0.5f, false, 0.0f},     {"at 1.5 it creeps", 1.5f, false, 0.15f},
        {"at 5 it walks", 5.0f, false, 0.3f},        {"at 12 it walks", 12.0f, false, 0.3f},
        {"to the player at 12 it runs", 12.0f, true, 1.0f}, {"to the player at 5 it walks", 5.0f, true, 0.3f},
        {"to the player at 1.5 it creeps", 1.5f, true, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3 start = player->Position() + Vector3(c.distance, 0, 0);
        auto& cc = SpawnHuman(start, kTownsmanTemplate);
        if (c.toPlayer)
            Give(Hum(cc), AIJobData(J::autoActivateDialog, 0));
        else
            Give(Hum(cc), AIJobData(J::moveTo, player->Position()));
        Run(kStep);
        EXPECT_NEAR(cc.MoveVector().magnitude(), c.speed, 1e-4f);
        if (c.speed > 0) {
            EXPECT_LT(cc.MoveVector().x, 0.0f) << "toward the goal";
        }
        Mgr::Remove(Hum(cc).UniqID());
    }
}

TEST_F(VisibleAIStatesTest, AWalkThatStopsMakingProgressIsCompletedWithinASecondOrSo) {
    // One walker against a wall, one in the open.
    Box({3, 1.5f, 0}, {0.5f, 3, 6});
    auto& stuck = SpawnHuman({2, 0, 0}, kTownsmanTemplate);
    auto& free = SpawnHuman({0, 0, 10}, kTownsmanTemplate);
    Give(Hum(stuck), AIJobData(J::moveTo, Vector3(20, 0, 0)));
    Give(Hum(free), AIJobData(J::moveTo, Vector3(0, 0, 40)));
    Run(0.5f);
    EXPECT_EQ(Current(Hum(stuck)), J::moveTo);
    Run(2.1f);
    EXPECT_EQ(Current(Hum(stuck)), J::none) << "pressed against the wall";
    EXPECT_EQ(Current(Hum(free)), J::moveTo) << "still walking";

    // Arrived: it stands, and the job ends within the next window.
    Give(Hum(free), AIJobData(J::moveTo, Hum(free).Position() + Vector3(0, 0, 0.5f)));
    Run(2.1f);
    EXPECT_EQ(Current(Hum(free)), J::none);
}

TEST_F(VisibleAIStatesTest, AShooterHoldsFireForAnAllyNearTheTargetAndShootsPastOneOffItsAim) {
    // The target stands 12 m ahead of the shooter.
    const float a = 30.0f * 0.0174533f;
    struct Case {
        const char* what;
        Vector3 ally;
        bool shoots;
    };
    const Case cases[] = {
        {"ally 2 units beside the target", {2, 0, 12}, false},
        {"ally 4 units away, 30 degrees off the aim", Vector3(std::sin(a), 0, std::cos(a)) * 4.0f, true},
        {"ally in the line of fire", {0.5f, 0, 6}, false},
        {"ally 1.5 units behind the shooter", {0, 0, -1.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acted.clear();
        auto& shooter = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        Archer(Hum(shooter));
        auto* target = Mgr::CreatNewAnimal({0, 0, 12}, 0, kBoarTemplate);
        Spawn(target);
        auto& ally = SpawnHuman(c.ally, kTownsmanTemplate);
        Give(Hum(shooter), AIJobData(J::kill, target->UniqID()));
        Run(2.5f);
        EXPECT_EQ(Hum(shooter).CurrentFightState(), FS::shoot);
        EXPECT_EQ(Count(Hum(shooter).UniqID(), {A::SimpleAttack}) > 0, c.shoots);
        for (int id : {Hum(shooter).UniqID(), Hum(ally).UniqID(), target->UniqID()}) Mgr::Remove(id);
    }
}

TEST_F(VisibleAIStatesTest, ShootingWithoutAHitFallsBackToMeleeForTheDelay) {
    const auto& gp = GlobalSettings::Inst().GPSettings;
    auto& shooter = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    Archer(Hum(shooter));
    Arm(Hum(shooter), kSword);
    auto* target = Mgr::CreatNewAnimal({0, 0, 12}, 0, kBoarTemplate);
    Spawn(target);
    // The arrows fly nowhere here (no ranged layer), so no shot ever hits.
    Give(Hum(shooter), AIJobData(J::kill, target->UniqID()));
    Run(1.5f);
    EXPECT_EQ(Hum(shooter).CurrentFightState(), FS::shoot);
    Run(gp.AIShootingFailedAttackLimit + 0.5f);
    ASSERT_NE(Fighting(shooter), nullptr);
    EXPECT_GT(Fighting(shooter)->ShootingDelay(), 0.0f);
    Run(1.0f);
    EXPECT_EQ(Hum(shooter).CurrentFightState(), FS::melee) << "draws the melee weapon";
    // Meanwhile it closed in with the sword; the delay runs out all the same.
    Run(gp.AIShootingFailedAttackDelay);
    EXPECT_LE(Fighting(shooter)->ShootingDelay(), 0.0f);
}

TEST_F(VisibleAIStatesTest, AMeleeFighterDefendsOnlyAfterItWasHit) {
    auto& fighter = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    Arm(Hum(fighter), kSword);
    // A sturdy target that does not fight back.
    auto* target = Mgr::CreatNewAnimal({0, 0, 1.5f}, 180, kBoarTemplate);
    Spawn(target);
    target->GodMode = true;
    const int me = Hum(fighter).UniqID();
    Give(Hum(fighter), AIJobData(J::kill, target->UniqID()));
    Run(12.0f);
    EXPECT_GT(Count(me, {A::SimpleAttack}), 3);
    EXPECT_EQ(Count(me, {A::DodgeLeft, A::DodgeRight, A::AttackToBlock}), 0) << "never hit, never defends";
    ASSERT_NE(Fighting(fighter), nullptr);
    EXPECT_FALSE(Fighting(fighter)->DodgeTrigger());

    // Hit again and again: the defence rolls start.
    for (int i = 0; i < 8; ++i) {
        DamageParameters d(target->UniqID(), me, 0.1f);
        Hum(fighter).SetDamage(d);
        Hum(fighter).SetParametr(SP::currentHealth, Hum(fighter).GetParametr(DP::maxHealth));
        Run(2.0f);
    }
    EXPECT_GT(Count(me, {A::DodgeLeft, A::DodgeRight, A::AttackToBlock}), 0);
}

TEST_F(VisibleAIStatesTest, AnAllyInTheSwingMakesTheFighterSideStepInsteadOfStriking) {
    auto& fighter = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    Arm(Hum(fighter), kSword);
    auto* target = Mgr::CreatNewAnimal({0, 0, 1.6f}, 180, kBoarTemplate);
    Spawn(target);
    target->GodMode = true;
    // A townsman just beside the line to the boar, within the reach plus one.
    SpawnHuman({0.8f, 0, 1.0f}, kTownsmanTemplate);
    const int me = Hum(fighter).UniqID();
    Give(Hum(fighter), AIJobData(J::kill, target->UniqID()));
    Run(4.0f);
    EXPECT_GT(Count(me, {A::DodgeLeft, A::DodgeRight}), 0);
    EXPECT_EQ(Count(me, {A::SimpleAttack}), 0);
}

TEST_F(VisibleAIStatesTest, AFactionThatAlwaysFightsKeepsItsMeleeStanceWalkingAndIdle) {
    // The shipped factions, with the townsfolk made a faction that always fights.
    std::map<std::string, nlohmann::json> docs;
    for (const char* f : {"Bandits", "Guards", "Monsters", "Player", "ShyAnimals", "Townsfolk", "WildAnimals"}) {
        std::ifstream in(std::string(SKV_CONTENT_DIR) + "/factions/" + f + ".json");
        ASSERT_TRUE(in) << f;
        docs["factions/" + std::string(f)] = nlohmann::json::parse(in);
    }
    docs["factions/Townsfolk"]["alwaysFightingState"] = true;
    Fractions::SetTable(docs);
    auto& walker = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    auto& plain = SpawnHuman({10, 0, 0}, kBandit);
    Run(1.0f);
    EXPECT_EQ(Hum(walker).CurrentFightState(), FS::melee) << "idle " << Brain(walker).Fraction() << " "
                                                           << walker.AvalibleActions().LastRefusal() << " "
                                                           << acted[Hum(walker).UniqID()].size();
    Give(Hum(walker), AIJobData(J::moveTo, Vector3(0, 0, 30)));
    Run(3.0f);
    EXPECT_EQ(Hum(walker).CurrentFightState(), FS::melee) << "walking";
    EXPECT_GT(Hum(walker).Position().z, 1.0f);
    EXPECT_EQ(Hum(plain).CurrentFightState(), FS::none);
}

TEST_F(VisibleAIStatesTest, TakingWaitsForReachAndLootingTakesOnlyTheFood) {
    auto& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    HumanoidObject& h = Hum(cc);
    // An item lying 6 m away is walked to, then taken.
    auto* meat = Mgr::CreatNewFood({0, 0, 6}, engine::Quaternion::identity(), kMeat);
    Give(h, AIJobData(J::takeItem, meat->UniqID()));
    Run(0.5f);
    EXPECT_LT(meat->TakedBy(), 0) << "not taken from afar";
    Run(8.0f);
    EXPECT_EQ(meat->TakedBy(), h.UniqID());
    EXPECT_EQ(Current(h), J::none);

    // A dead boar with meat, gold and arrows: only the meat comes along.
    auto* boar = Mgr::CreatNewAnimal(h.Position() + Vector3(0, 0, 4), 0, kBoarTemplate);
    Spawn(boar);
    auto* boarMeat = Mgr::CreatNewFood(boar->Position(), engine::Quaternion::identity(), kMeat);
    boarMeat->StartUse(boar->UniqID());
    ASSERT_EQ(boarMeat->TakedBy(), boar->UniqID());
    boar->AddCollectebleCount(enums::CollectebleTypes::golds, 7);
    boar->SetParametr(SP::currentHealth, 0);
    ASSERT_TRUE(boar->IsDead());
    Give(h, AIJobData(J::lootContainer, boar->UniqID()));
    Run(0.3f);
    EXPECT_EQ(Current(h), J::lootContainer) << "out of reach, it walks on";
    Run(8.0f);
    EXPECT_EQ(Current(h), J::none);
    EXPECT_EQ(boarMeat->TakedBy(), h.UniqID());
    EXPECT_EQ(boar->GetCollectebleCount(enums::CollectebleTypes::golds), 7);
    EXPECT_EQ(h.GetCollectebleCount(enums::CollectebleTypes::golds), 0);
    EXPECT_LT(h.CurrentInterObject(), 0) << "the body is let go";
}

TEST_F(VisibleAIStatesTest, ASleeperLiesInItsOwnBedUntilItsEnergyPassesNineTenths) {
    auto& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    HumanoidObject& h = Hum(cc);
    auto* bed = dynamic_cast<BedRepairIntrObj*>(Mgr::CreatNewInteractObject(
        enums::InterObjectTypes::bed, {0, 0, 5}, engine::Quaternion::identity(), 5000));
    ASSERT_NE(bed, nullptr);
    h.HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
    h.HumAiKnowelegeBase().Init(&h);
    const float max = h.GetParametr(DP::maxEnergy);
    h.SetParametr(SP::energy, 0.1f * max);
    Give(h, AIJobData(J::sleep, bed->UniqID()));
    for (int i = 0; i < 400 && bed->CurrentUserID() != h.UniqID(); ++i) Run(0.1f);
    ASSERT_EQ(bed->CurrentUserID(), h.UniqID()) << "walked to the bed and lay down";
    Run(1.0f);
    EXPECT_TRUE(BedRepairIntrObj::IsSleepInteraction(bed->CurrentInteractionIo()));

    // Exactly 0.9 of the maximum keeps it in bed; above, it gets up.
    h.SetParametr(SP::energy, 0.9f * max);
    EXPECT_FALSE(BaseAIFunctions::SleepJobTryComplete(h));
    EXPECT_EQ(Current(h), J::sleep);
    EXPECT_EQ(bed->CurrentUserID(), h.UniqID());
    h.SetParametr(SP::energy, 0.9f * max + 0.01f);
    Run(kStep);
    EXPECT_EQ(Current(h), J::none);
    EXPECT_LT(bed->CurrentUserID(), 0);
}

TEST_F(VisibleAIStatesTest, ABedTakenBySomebodyElseGivesTheSleepJobUp) {
    auto& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    HumanoidObject& h = Hum(cc);
    auto* other = Mgr::CreatNewHuman({0, 0, 5}, 0, kTownsmanTemplate);
    auto* bed = dynamic_cast<BedRepairIntrObj*>(Mgr::CreatNewInteractObject(
        enums::InterObjectTypes::bed, {0, 0, 5}, engine::Quaternion::identity(), 5000));
    h.HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
    h.HumAiKnowelegeBase().Init(&h);
    h.SetParametr(SP::energy, 0.0f);
    bed->StartUse(other->UniqID());
    ASSERT_EQ(bed->CurrentUserID(), other->UniqID());
    Give(h, AIJobData(J::sleep, bed->UniqID()));
    Run(kStep * 2);
    EXPECT_EQ(Current(h), J::none);
}

}  // namespace
