// Knowledge base bookkeeping, the job generator's rules, factions and the interaction
// options, on a small catalogue with its own faction table and a flat walkable world.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/FractionConfig.hpp"
#include "ai/HumJobGeneratorHandler.hpp"
#include "ai/HumanoidInterGenerator.hpp"
#include "ai/PathFinder.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Random.hpp"
#include "engine/platform/Resources.hpp"
#include "objects/ObjectsLinks.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;
using engine::Vector3;
using SP = LifeObject::SpecifedParams;
using DP = LifeObject::DependetParams;
using Mgr = TPCObjectsManager;
using J = AIJobTypes;
using A = FractionConfig::Attitudes;

// Runs the job generator on characters built from an in-memory catalogue and checks which jobs end
// up in their knowledge bases. The fixture installs the catalogue, the faction table and fake
// mesh, conversation and dialog services in global registries, and clears them again around each
// test. A typical test creates characters, attaches generators with Gen, lets Proximity work out
// who sees whom, calls Generate with a time step, then reads the current job and the queue. Jobs
// caused by damage arrive through events instead, without a Generate call. The last part covers
// faction loading and interaction options, with one test that reads the shipped content.
const char* kCatalogue = R"({
  "_chars": [
    {"name": "player", "FractionConfig": "f/Player"},
    {"name": "villager", "FractionConfig": "f/Villager"},
    {"name": "guard", "FractionConfig": "f/Guard"},
    {"name": "watcher", "FractionConfig": "f/Watch"},
    {"name": "bandit", "FractionConfig": "f/Bandit"},
    {"name": "ghost", "FractionConfig": "f/Ghost"}
  ],
  "_weapons": [{"name": "sword", "type": "oneHandMelee", "paramBonus": 3},
               {"name": "bow", "type": "bows", "paramBonus": 2}],
  "_animals": [{"name": "boar", "paramBonus": 2, "FractionConfig": "f/Beast"}],
  "_foods": [{"name": "bread", "paramBonus": 5}],
  "_intrObjs": [{"name": "bed"}]
})";

// Templates by name, so that a renumbered catalogue does not break the tests.
int T(const std::string& name) {
    // The keys compared here are the catalogue's names, and the id found is whatever the database
    // assigned, so tests never hold a fixed number.
    for (const auto* t : GameDataBase::GetAll())
        if (t->name == name) return t->id;
    // ADD_FAILURE does not stop the test, so the caller goes on with id -1; this message then
    // explains the later errors.
    ADD_FAILURE() << "no template " << name;
    return -1;
}

// The keys must match the FractionConfig strings in kCatalogue. A faction that is not listed under
// another has no attitude to it: villagers say nothing of bandits, although bandits are hostile to
// villagers.
std::map<std::string, json> FactionDocs() {
    // The attitude is taken as json so that it can be a word or a number; the bandits use the
    // number 3, which must read the same as "aggressive".
    auto att = [](const char* f, json a) { return json{{"FractionConfig", f}, {"Attitude", std::move(a)}}; };
    return {
        {"f/Player", json::object()},
        {"f/Villager", {{"AttitudesToFraction", json::array({att("f/Villager", "defendIfAttacked")})}}},
        {"f/Guard",
         {{"AttitudesToFraction",
           json::array({att("f/Villager", "defendIfAttacked"), att("f/Bandit", "aggressive")})}}},
        // Protects villagers whatever they do, but also protects bandits.
        {"f/Watch",
         {{"AttitudesToFraction", json::array({att("f/Villager", "defendAlways"), att("f/Bandit", "defendAlways")})}}},
        {"f/Bandit", {{"AttitudesToFraction", json::array({att("f/Villager", 3)})}}},
        {"f/Beast", json::object()},
        {"f/Ghost", {{"disableLifeSimulation", true}, {"alwaysFightingState", true}}},
    };
}

// Every point is walkable and every two points are joined.
class FlatWorld : public PathFinder::IMeshService {
  public:
    // Answers with the asked point itself and ignores radius and mask, so a goal keeps the exact
    // distance the generator gave it and the tests can measure it.
    bool SamplePosition(const Vector3& source, engine::NavMeshHit& hit, float, int) override {
        if (!walkable) return false;
        hit.position = source;
        hit.hit = true;
        return true;
    }
    // Does not look at walkable: when that switch is off, routes still succeed and only the
    // sampling above fails.
    bool CalculatePath(const Vector3& from, const Vector3& to, int, engine::NavMeshPath& path) override {
        path.corners = {from, to};
        path.status = engine::NavMeshPathStatus::PathComplete;
        return true;
    }
    bool walkable = true;
};

// Only DialogInProgress influences these tests; the other overrides exist to satisfy the
// interface.
class Conversation : public IConversationRules {
  public:
    bool DialogInProgress() override { return inDialog; }
    void StartConversation(HumanoidObject&, HumanoidObject&) override {}
    std::vector<ActionAndDescription> GenerateOptions(HumanoidObject&, int) override { return {}; }
    void ChooseAnswer(HumanoidObject&, int) override {}
    bool inDialog = false;
};

// Stands in for the dialog content. A test fills the lists and can later ask how often they were
// fetched.
class Dialogs : public ISelfStartingDialogs {
  public:
    std::vector<Entry> Collect(HumanoidObject&) override {
        // Counting the calls shows whether a generator keeps its list or fetches it again on a
        // later step.
        ++collected;
        return entries;
    }
    bool CanStart(int dialogId, HumanoidObject& player, HumanoidObject&) override {
        // Requires id 0, which the player holds because SetUp creates it first after the registry
        // reset. Passing another character as the player makes the answer false.
        return player.UniqID() == 0 && std::find(startable.begin(), startable.end(), dialogId) != startable.end();
    }
    // Order matters: an entry is a dialog id and a flag that limits it to visible characters, and
    // the list is tried from the front.
    std::vector<Entry> entries;
    std::vector<int> startable;
    int collected = 0;
};

class JobGeneratorTest : public ::testing::Test {
  protected:
    // The order counts. Old global state goes first, the catalogue must be in place before Human
    // can look up a template, and the player comes last but ahead of the test's own characters. At
    // 200 units out on both axes it stays beyond the 15 unit sight range of characters near the
    // origin.
    void SetUp() override {
        Reset();
        // A fixed seed makes the random scatter of goals repeat from run to run.
        engine::Random::InitState(5);
        GameDataBase::SetInstance(GameDataBase::FromJson(json::parse(kCatalogue), "job test catalogue"));
        Fractions::SetTable(FactionDocs());
        ObjectsLinks::SetConversation(&conversation);
        PathFinder::SetMeshService(&world);
        HumJobGeneratorHandler::SetSelfStartingDialogs(&dialogs);
        player = Human("player", {-200, 0, -200});
    }
    // Generators are released before the handlers they were attached to, and both before the reset
    // empties the registry of the characters they work on.
    void TearDown() override {
        gens.clear();
        handlers.clear();
        Reset();
        GameDataBase::Destroy();
    }
    // Called at both ends of a test. It also unhooks the mesh and dialog services, which are
    // members of the fixture and must not be reachable through static pointers after it is gone.
    static void Reset() {
        Mgr::ResetForTests();
        ObjectsLinks::Reset();
        PathFinder::SetMeshService(nullptr);
        HumJobGeneratorHandler::SetSelfStartingDialogs(nullptr);
        Fractions::Reset();
        LifeObject::ResetStaticEvents();
        HumanoidObject::ResetStaticEvents();
        HumAIKnowelegeBase::ResetStaticEvents();
        ObjectsReplenisher::ResetStatics();
        GlobalSettings::Reset();
    }

    // The pointer is only borrowed from the object manager; after Mgr::Remove or
    // Mgr::ResetForTests it must not be used.
    HumanoidObject* Human(const std::string& tmpl, Vector3 pos = {0, 0, 0}) {
        return Mgr::CreatNewHuman(pos, 0.0f, T(tmpl));
    }
    // A non-player that is neither tired nor hungry and carries enough food not to hunt.
    HumanoidObject* Npc(const std::string& tmpl = "villager", Vector3 pos = {0, 0, 0}, int food = 3) {
        // The defaults leave going home as the only need: energy is full, hunger of -50 is far
        // below the -5 at which eating starts, and three foods are just enough to avoid a hunt.
        auto* h = Human(tmpl, pos);
        h->SetParametr(SP::energy, h->GetParametr(DP::maxEnergy));
        h->SetParametr(SP::hunger, -50);
        for (int i = 0; i < food; ++i) Food(*h);
        return h;
    }
    FoodObject* Food(HumanoidObject& h) {
        auto* f = Mgr::CreatNewFood(h.Position(), engine::Quaternion::identity(), T("bread"));
        // Use by the character is what makes the bread count as carried. Food created without this
        // step lies free in the world and can be picked up by a hunter.
        f->StartUse(h.UniqID());
        return f;
    }
    // The new bed belongs to nobody; a test has to pass its id to AddOwnObject before a character
    // will sleep in it.
    BedRepairIntrObj* Bed(Vector3 pos = {2, 0, 0}) {
        return dynamic_cast<BedRepairIntrObj*>(Mgr::CreatNewInteractObject(
            InteractiveObject::InterObjectTypes::bed, pos, engine::Quaternion::identity(), T("bed")));
    }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper only, and
    // the calling test continues.
    void Arm(HumanoidObject& h, const std::string& weapon) {
        auto* w = Mgr::CreatNewWeapon(h.Position(), engine::Quaternion::identity(), T(weapon));
        w->StartUse(h.UniqID());
        ASSERT_TRUE(h.TryEquip(*w));
    }
    // Both vectors hold pointers, so the returned reference stays valid when further generators
    // are added. The visible flag stands for being on screen.
    HumJobGeneratorHandler& Gen(HumanoidObject& h, bool visible = true) {
        handlers.push_back(std::make_unique<HumanoidObjectHandler>(h.UniqID(), h, 0.0, visible));
        gens.push_back(HumJobGeneratorHandler::Attach(*handlers.back()));
        return *gens.back();
    }
    static AIJobTypes Current(HumanoidObject& h) { return h.HumAiKnowelegeBase().CurrentAiJob().JobType(); }
    // Puts the running job first and the waiting ones behind it in queue order. An idle character
    // gives a single none.
    static std::vector<AIJobTypes> Agenda(HumanoidObject& h) {
        std::vector<AIJobTypes> out{Current(h)};
        for (const auto& j : h.HumAiKnowelegeBase().AiJobsList()) out.push_back(j.JobType());
        return out;
    }
    // Sight depends on this cycle, so it has to run after objects are created and before the
    // Generate call that should notice them.
    static void Proximity() { Mgr::RunCalculatorCycle(); }

    Conversation conversation;
    FlatWorld world;
    Dialogs dialogs;
    HumanoidObject* player = nullptr;
    std::vector<std::unique_ptr<HumanoidObjectHandler>> handlers;
    std::vector<std::shared_ptr<HumJobGeneratorHandler>> gens;
};

// ---- knowledge base ---------------------------------------------------------------

TEST_F(JobGeneratorTest, JournalIsNewestFirstAndRecentUseKeepsTheLastFiveOnce) {
    auto& kb = Npc()->HumAiKnowelegeBase();
    kb.AddToLog(1, "first");
    kb.AddToLog(2, "second");
    ASSERT_EQ(kb.journalLogs.size(), 2u);
    EXPECT_EQ(kb.journalLogs[0].message, "second");
    EXPECT_EQ(kb.journalLogs[1].message, "first");

    // Five ids fill the list as 1, 2, 3, 4, 5. Then 6 gives 2 to 6, the next 1 gives 3, 4, 5, 6,
    // 1, and 7 pushes out the 3.
    for (int id : {1, 2, 3, 2, 4, 5, 6, 1, 7}) kb.OnUseObject(id);
    // The repeated 2 is ignored; 1, 2 and 3 fall off the front, and 1 comes back anew.
    EXPECT_EQ(kb.LastUsedObjects(), (std::vector<int>{4, 5, 6, 1, 7}));
    EXPECT_FALSE(kb.IsRecentlyUsed(3));
    EXPECT_TRUE(kb.IsRecentlyUsed(1));
    EXPECT_TRUE(kb.IsRecentlyUsed(7));
}

TEST_F(JobGeneratorTest, PreemptedJobsResumeWhenThePreemptingJobCompletes) {
    auto& kb = Npc()->HumAiKnowelegeBase();
    kb.AddAIJob(AIJobData(J::moveTo, Vector3{1, 0, 0}));
    kb.AddAIJob(AIJobData(J::sleep, 5));
    EXPECT_EQ(kb.CurrentAiJob().JobType(), J::moveTo);  // idle: the first queued job is taken at once
    // Setting a job directly displaces moveTo to the front of the queue, ahead of the sleep job
    // that was already waiting, so the completions below bring back moveTo before sleep.
    kb.SetCurrentAIJob(AIJobData(J::kill, 3));
    kb.CompleteCurrentAIJob();
    EXPECT_EQ(kb.CurrentAiJob().JobType(), J::moveTo);
    kb.CompleteCurrentAIJob();
    EXPECT_EQ(kb.CurrentAiJob().JobType(), J::sleep);
    kb.CompleteCurrentAIJob();
    EXPECT_EQ(kb.CurrentAiJob().JobType(), J::none);
}

// ---- needs: sleep, eat, hunt, home ---------------------------------------------------

TEST_F(JobGeneratorTest, NeedThresholdsPickTheFirstJobThatApplies) {
    struct Case {
        const char* name;
        bool tired;  // energy exactly 0.2 of the maximum (else 0.001 above it)
        float hunger;
        int food;
        AIJobTypes expected;
    };
    // Each row varies one need around its limit. Sleep is chosen before eating, the limits 0.2 and
    // -5 themselves count as tired and hungry, and fewer than three foods sends the character
    // hunting when neither applies.
    const Case cases[] = {
        {"tired at exactly 0.2 sleeps", true, -50, 3, J::sleep},
        {"just above 0.2 goes home", false, -50, 3, J::moveTo},
        {"sleep wins over eat", true, 0, 3, J::sleep},
        {"hunger exactly -5 eats", false, -5.0f, 3, J::eat},
        {"hunger -5.01 does not eat", false, -5.01f, 3, J::moveTo},
        {"two food items: hunting", false, -50, 2, J::goToHunting},
        {"no food and hungry: hunting", false, 0, 0, J::goToHunting},
        {"three food items: home", false, -50, 3, J::moveTo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* h = Npc("villager", {0, 0, 0}, c.food);
        auto* bed = Bed();
        h->HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
        const float max = h->GetParametr(DP::maxEnergy);
        // Uses the generator's own constant and the same maximum, so the boundary row hits the
        // limit exactly instead of a rounded copy of it.
        const float share = HumJobGeneratorHandler::kSleepEnergyShare * max;
        // The 0.001 is in energy units, not a share of the maximum.
        h->SetParametr(SP::energy, c.tired ? share : share + 0.001f);
        h->SetParametr(SP::hunger, c.hunger);
        Gen(*h).Generate(0.5f);
        EXPECT_EQ(Current(*h), c.expected);
        // One step issues one job, even in the row where the character is tired and hungry
        // together.
        EXPECT_TRUE(h->HumAiKnowelegeBase().AiJobsList().empty());
    }
}

TEST_F(JobGeneratorTest, NoSleepJobWhenEveryOwnBedIsTaken) {
    auto* h = Npc();
    auto* bed = Bed();
    h->HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
    // Clearly tired, so only the occupied bed can keep the sleep job away.
    h->SetParametr(SP::energy, 0);
    auto* other = Npc("villager", {3, 0, 0});
    bed->StartUse(other->UniqID());
    ASSERT_EQ(bed->CurrentUserID(), other->UniqID());
    Gen(*h).Generate(0.5f);
    // With sleep ruled out the remaining needs decide: fed and with three foods, the character
    // goes home.
    EXPECT_EQ(Current(*h), J::moveTo);
}

TEST_F(JobGeneratorTest, HuntingGoalDependsOnTheWeaponAndSkipsPointsWithinTenUnits) {
    // Seen from the origin the animals are 8, 40 and 25 away and the plants 9.5, 30 and 60.
    // Dropping the near ones leaves 25 and 30 as the nearest, which are the points expected below.
    ObjectsReplenisher::WildAnimals = {{8, 0, 0}, {40, 0, 0}, {0, 0, 25}};
    ObjectsReplenisher::FoodPlants = {{0, 0, 9.5f}, {-30, 0, 0}, {0, 0, 60}};
    struct Case {
        const char* name;
        const char* weapon;  // nullptr: unarmed
        bool noPoints;
        Vector3 around;
        // The goal lies on a circle of this radius around the chosen point, not anywhere inside
        // it, which is why the distance is compared for equality.
        float scatter;
    };
    const Case cases[] = {
        {"sword: nearest spawn point beyond 10", "sword", false, {0, 0, 25}, 5},
        {"bow is no melee weapon: food plants", "bow", false, {-30, 0, 0}, 2},
        {"unarmed: nearest food plant beyond 10", nullptr, false, {-30, 0, 0}, 2},
        {"no point qualifies: own position", nullptr, true, {0, 0, 0}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly 10 is still too near, so neither plant qualifies. The list is static and stays
        // changed, so this row has to come last.
        if (c.noPoints) ObjectsReplenisher::FoodPlants = {{0, 0, 9.5f}, {10, 0, 0}};
        auto* h = Npc("villager", {0, 0, 0}, 0);
        if (c.weapon) Arm(*h, c.weapon);
        auto& gen = Gen(*h);
        // A running clock makes the reset visible; without it the timer would read 50.5
        // afterwards.
        gen.SetTimer(50);
        gen.Generate(0.5f);
        ASSERT_EQ(Current(*h), J::goToHunting);
        const auto* goal = h->HumAiKnowelegeBase().CurrentAiJob().Position();
        ASSERT_NE(goal, nullptr);
        EXPECT_NEAR(Vector3::Distance(goal->GetPos(), c.around), c.scatter, 1e-3f);
        EXPECT_FLOAT_EQ(gen.Timer(), 0.5f);  // reset when the hunt was issued, then this step's time
    }
}

TEST_F(JobGeneratorTest, HomeRadiusZeroFacesHomeAndNoPathMeansNoJob) {
    auto* h = Npc();
    // Radius 0 removes the scatter, so the goal is the home point itself and the job also carries
    // the rotation to take up there.
    h->HumAiKnowelegeBase().SetHomePositionRandom(0);
    Gen(*h).Generate(0.1f);
    const auto& job = h->HumAiKnowelegeBase().CurrentAiJob();
    ASSERT_EQ(job.JobType(), J::moveTo);
    EXPECT_TRUE(job.UseTargetRot());
    EXPECT_NEAR(Vector3::Distance(job.Position()->GetPos(), h->HumAiKnowelegeBase().HomePosition().GetPos()), 0,
                1e-4f);

    // Sampling now fails. This character would otherwise be sent home like the first, so an empty
    // agenda shows that an unreachable goal is not issued as a job.
    world.walkable = false;
    auto* lost = Npc("villager", {5, 0, 5});
    Gen(*lost).Generate(0.1f);
    EXPECT_EQ(Current(*lost), J::none);
}

// ---- hunting: what the hunter sees -----------------------------------------------------

TEST_F(JobGeneratorTest, HunterThatSeesAnAnimalFightsAndLootsIt) {
    struct Case {
        const char* name;
        bool dead;
        bool looted;
        std::vector<AIJobTypes> expected;
    };
    const Case cases[] = {
        {"live animal: kill, then loot", false, false, {J::kill, J::lootContainer}},
        {"dead animal: loot only", true, false, {J::lootContainer}},
        {"recently looted: ignored", true, true, {J::goToHunting}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with an empty registry, because a boar from an earlier row would still
        // lie within sight. The player was removed with the rest and is created again.
        Mgr::ResetForTests();
        player = Human("player", {-200, 0, -200});
        auto* h = Npc("villager", {0, 0, 0}, 0);
        auto* boar = Mgr::CreatNewAnimal({4, 0, 0}, 0, T("boar"));
        if (c.dead) boar->SetParametr(SP::currentHealth, 0);
        // Marks the boar as recently used, the mark that looting leaves, so the hunter has to pass
        // it by.
        if (c.looted) h->HumAiKnowelegeBase().OnUseObject(boar->UniqID());
        // The character is idle, so the hunt becomes its current job at once. In the first two
        // rows the expected agenda no longer contains it: prey in sight replaces the hunt.
        h->HumAiKnowelegeBase().AddAIJob(AIJobData(J::goToHunting, Vector3{30, 0, 0}));
        Proximity();
        Gen(*h).Generate(0.5f);
        EXPECT_EQ(Agenda(*h), c.expected);
        if (!c.looted) {
            // Where a loot job waits behind the kill, it must name the same boar.
            for (const auto& j : h->HumAiKnowelegeBase().AiJobsList()) EXPECT_EQ(j.TargetId(), boar->UniqID());
        }
    }
}

TEST_F(JobGeneratorTest, HunterTakesFoodLyingInTheWorldAndGivesUpAfterTwoMinutes) {
    auto* h = Npc("villager", {0, 0, 0}, 0);
    auto& gen = Gen(*h);
    gen.Generate(0.5f);  // issues the hunt
    ASSERT_EQ(Current(*h), J::goToHunting);
    // One second past the limit, so the next step must treat the hunt as stale.
    gen.SetTimer(HumJobGeneratorHandler::kHuntTimeout + 1);
    Proximity();
    gen.Generate(0.5f);
    // The stale hunt is dropped; with no food the character sets out again.
    EXPECT_EQ(Current(*h), J::goToHunting);
    // The old clock would have passed the limit again; 0.5 shows that the new hunt started from
    // zero and counted this step.
    EXPECT_FLOAT_EQ(gen.Timer(), 0.5f);

    auto* bread = Mgr::CreatNewFood({3, 0, 0}, engine::Quaternion::identity(), T("bread"));
    // The bread did not exist in the earlier cycle, so sight has to be worked out again before the
    // hunter can find it.
    Proximity();
    gen.Generate(0.5f);
    EXPECT_EQ(Current(*h), J::takeItem);
    EXPECT_EQ(h->HumAiKnowelegeBase().CurrentAiJob().TargetId(), bread->UniqID());
}

// ---- failed jobs ---------------------------------------------------------------------

TEST_F(JobGeneratorTest, JobsWhoseTargetsWentAwayAreDroppedAndReplaced) {
    auto* h = Npc();
    auto* bed = Bed();
    auto* other = Npc("villager", {3, 0, 0});
    auto* victim = Npc("villager", {6, 0, 0});
    auto& kb = h->HumAiKnowelegeBase();
    kb.AddOwnObject(bed->UniqID());
    // Becomes the current job at once, while the three below wait in the queue; the cleanup must
    // therefore cover both places.
    kb.AddAIJob(AIJobData(J::sleep, bed->UniqID()));
    kb.AddAIJob(AIJobData(J::kill, victim->UniqID()));
    // No object has this id or the one below, so both jobs point at nothing from the start.
    kb.AddAIJob(AIJobData(J::lootContainer, 9876));
    kb.AddAIJob(AIJobData(J::eat, 9875));
    // The bed and the victim change only after the jobs are queued, as they would during play.
    bed->StartUse(other->UniqID());  // somebody else lies in the bed
    ASSERT_EQ(bed->CurrentUserID(), other->UniqID());
    victim->SetParametr(SP::currentHealth, 0);  // the target is already dead
    Gen(*h).Generate(0.5f);
    // Every broken job is gone in one step, and the same step plans anew.
    EXPECT_EQ(Agenda(*h), std::vector<AIJobTypes>{J::moveTo});
}

TEST_F(JobGeneratorTest, AKnowledgeBaseFromASaveNamingLostRecordsRecovers) {
    auto* h = Npc();
    auto& kb = h->HumAiKnowelegeBase();
    auto* bed = Bed();
    kb.AddOwnObject(bed->UniqID());
    // Was never an object, unlike the bed, which is removed below; both kinds of lost id must be
    // tolerated.
    kb.AddOwnObject(4444);
    // Written straight into the queue. AddAIJob would make the first one current at once, whereas
    // a loaded list is still waiting for Init.
    for (int id : {7, 7, 8, 9, 10, 11, 12}) kb.AiJobsList().push_back(AIJobData(J::takeItem, id));
    kb.AiJobsList().push_back(AIJobData(static_cast<AIJobTypes>(42), 1));
    Mgr::Remove(bed->UniqID());
    kb.Init(h);  // as after loading
    EXPECT_EQ(kb.MyBed(), nullptr);
    // Init takes the front of the queue as the current job without checking that its target
    // exists; the generator drops it later.
    EXPECT_EQ(Current(*h), J::takeItem);
    h->SetParametr(SP::energy, 0);
    auto& gen = Gen(*h);
    gen.Generate(0.5f);
    gen.Generate(0.5f);
    EXPECT_EQ(Current(*h), J::moveTo);  // tired, but no bed: home
}

// ---- dialogs ---------------------------------------------------------------------------

TEST_F(JobGeneratorTest, NothingIsGeneratedAndTheClockStandsWhileADialogRuns) {
    auto* h = Npc("villager", {0, 0, 0}, 0);
    auto* bandit = Npc("bandit", {3, 0, 0});
    auto& gen = Gen(*h);
    auto& banditGen = Gen(*bandit);
    Proximity();
    // Set after the sight cycle, so the bandit already knows of the villager three units away and
    // only the dialog holds it back.
    conversation.inDialog = true;
    gen.Generate(2);
    banditGen.Generate(2);
    EXPECT_EQ(Current(*h), J::none);
    EXPECT_EQ(Current(*bandit), J::none);
    EXPECT_FLOAT_EQ(gen.Timer(), 0);
    EXPECT_FLOAT_EQ(banditGen.Timer(), 0);
    conversation.inDialog = false;
    gen.Generate(2);
    banditGen.Generate(2);
    EXPECT_EQ(Current(*h), J::goToHunting);
    EXPECT_EQ(Current(*bandit), J::kill);
    // Only the step after the dialog counts. Had the clock run during it, this would be 4.
    EXPECT_FLOAT_EQ(banditGen.Timer(), 2);
}

TEST_F(JobGeneratorTest, ASelfStartingDialogOnlyIfVisibleBlocksLaterOnesOffScreen) {
    // Only 12 can start, but 11 stands before it. Off screen the search stops at 11; on screen 11
    // is tried, fails, and 12 follows.
    dialogs.entries = {{11, true}, {12, false}};
    dialogs.startable = {12};
    auto* off = Npc();
    // Two jobs give one running and one waiting, so the visible character below can show that both
    // are dropped.
    off->HumAiKnowelegeBase().AddAIJob(AIJobData(J::moveTo, Vector3{1, 0, 0}));
    off->HumAiKnowelegeBase().AddAIJob(AIJobData(J::moveTo, Vector3{2, 0, 0}));
    auto& offGen = Gen(*off, false);
    offGen.Generate(0.5f);
    EXPECT_EQ(Current(*off), J::moveTo);

    auto* on = Npc("villager", {1, 0, 0});
    on->HumAiKnowelegeBase().AddAIJob(AIJobData(J::moveTo, Vector3{1, 0, 0}));
    on->HumAiKnowelegeBase().AddAIJob(AIJobData(J::moveTo, Vector3{2, 0, 0}));
    Gen(*on, true).Generate(0.5f);
    // The agenda is dropped for the dialog with the player.
    EXPECT_EQ(Agenda(*on), std::vector<AIJobTypes>{J::autoActivateDialog});
    // Id 0 is the player.
    EXPECT_EQ(on->HumAiKnowelegeBase().CurrentAiJob().TargetId(), 0);

    // Listed the other way round the everywhere dialog starts off screen too.
    dialogs.entries = {{12, false}, {11, true}};
    auto* far = Npc("villager", {2, 0, 0});
    Gen(*far, false).Generate(0.5f);
    EXPECT_EQ(Current(*far), J::autoActivateDialog);
    // The list is collected once per generator.
    offGen.Generate(0.5f);
    // Three generators ran and one of them twice, so a fetch on each step would give 4.
    EXPECT_EQ(dialogs.collected, 3);
}

TEST_F(JobGeneratorTest, OffScreenMembersOfAFactionWithoutLifeSimulationStandStill) {
    // Carries no food, so there is a hunt to issue as soon as the generator is allowed to work.
    auto* ghost = Npc("ghost", {0, 0, 0}, 0);
    auto& gen = Gen(*ghost, false);
    gen.Generate(1);
    EXPECT_EQ(Current(*ghost), J::none);
    EXPECT_FLOAT_EQ(gen.Timer(), 0);
    // Only visibility changes between the two steps, which ties the standstill to being off
    // screen.
    handlers.back()->SetIsVisible(true);
    gen.Generate(1);
    EXPECT_EQ(Current(*ghost), J::goToHunting);
}

// ---- enemies and help -------------------------------------------------------------------

TEST_F(JobGeneratorTest, EnemiesInSightWithinFifteenUnitsAreAttacked) {
    auto* near = Npc("villager", {14, 0, 0});
    auto* bandit = Npc("bandit", {0, 0, 0});
    // The villager stands at 14, so the first bandit is 14 away and attacks, while this one is 16
    // away and just goes home.
    auto* far = Npc("bandit", {30, 0, 0});
    Proximity();
    Gen(*bandit).Generate(0.5f);
    Gen(*far).Generate(0.5f);
    EXPECT_EQ(Current(*bandit), J::kill);
    EXPECT_EQ(bandit->HumAiKnowelegeBase().CurrentAiJob().TargetId(), near->UniqID());
    EXPECT_EQ(Current(*far), J::moveTo);
    // The villager has no quarrel with bandits.
    Gen(*near).Generate(0.5f);
    EXPECT_EQ(Current(*near), J::moveTo);
}

TEST_F(JobGeneratorTest, HelpFollowsTheObserversAttitudes) {
    struct Case {
        const char* name;
        const char* observer;
        LifeObject::FightingStates victimState;
        // Measured from the victim at the origin; the bandit stands at 1. At 15.01 the attacker is
        // only 14.01 away, yet no help comes, so the distance to the victim is what counts.
        float distance;
        bool helps;
    };
    using FS = LifeObject::FightingStates;
    const Case cases[] = {
        {"defendIfAttacked helps a victim not fighting", "guard", FS::none, 5, true},
        {"defendIfAttacked leaves a fighting victim alone", "guard", FS::melee, 5, false},
        {"defendAlways to the attacker never turns on it", "watcher", FS::none, 5, false},
        {"a fellow villager helps its own", "villager", FS::none, 5, true},
        {"at the helping distance", "guard", FS::none, 15, true},
        {"just beyond it", "guard", FS::none, 15.01f, false},
        {"too far away to help", "guard", FS::none, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* victim = Npc("villager", {0, 0, 0});
        auto* bandit = Npc("bandit", {1, 0, 0});
        auto* observer = Npc(c.observer, {c.distance, 0, 0});
        victim->SetCurrentFightState(c.victimState);
        // Attaching is enough. The generator listens to the damage event and Generate is never
        // called here, so a bystander who does not help keeps none.
        Gen(*observer);
        DamageParameters blow;
        blow.Source = bandit->UniqID();
        blow.Target = victim->UniqID();
        LifeObject::GlobalOnDamage(blow);
        EXPECT_EQ(Current(*observer), c.helps ? J::kill : J::none);
        if (c.helps) {
            EXPECT_EQ(observer->HumAiKnowelegeBase().CurrentAiJob().TargetId(), bandit->UniqID());
        }
        // Clears the three characters away so that the next row, placed on the same spots, is not
        // influenced by them.
        Mgr::Remove(victim->UniqID());
        Mgr::Remove(bandit->UniqID());
        Mgr::Remove(observer->UniqID());
    }
}

TEST_F(JobGeneratorTest, AHitCharacterTurnsOnItsAttackerOnceAndKeepsItsAgenda) {
    auto* h = Npc();
    // A fellow villager: being hit is reason enough, without any hostile attitude.
    auto* attacker = Npc("villager", {2, 0, 0});
    h->HumAiKnowelegeBase().AddAIJob(AIJobData(J::moveTo, Vector3{1, 0, 0}));
    Gen(*h);
    DamageParameters blow;
    blow.Source = attacker->UniqID();
    blow.Target = h->UniqID();
    h->OnDamage(blow);
    // The same blow is reported twice, on the victim and globally. It must lead to one kill job,
    // with the earlier walk kept behind it.
    LifeObject::GlobalOnDamage(blow);
    EXPECT_EQ(Agenda(*h), (std::vector<AIJobTypes>{J::kill, J::moveTo}));
    DamageParameters trap;  // no source: nobody to blame
    trap.Target = h->UniqID();
    // Ends the kill so that the walk is current again; otherwise a reaction to the trap would be
    // hard to tell from the first one.
    h->HumAiKnowelegeBase().CompleteCurrentAIJob();
    h->OnDamage(trap);
    EXPECT_EQ(Current(*h), J::moveTo);
}

TEST_F(JobGeneratorTest, ADestroyedHandlerStopsReacting) {
    auto* h = Npc();
    auto* attacker = Npc("villager", {2, 0, 0});
    Gen(*h);
    // The handler object stays alive in the fixture's vector, so the silence afterwards comes from
    // OnDestroy and not from its destructor.
    handlers.back()->OnDestroy();
    DamageParameters blow;
    blow.Source = attacker->UniqID();
    blow.Target = h->UniqID();
    h->OnDamage(blow);
    EXPECT_EQ(Current(*h), J::none);
}

// ---- factions from content ----------------------------------------------------------------

TEST_F(JobGeneratorTest, AttitudesAreOneWay) {
    const auto* guard = Fractions::Get("f/Guard");
    const auto* bandit = Fractions::Get("f/Bandit");
    const auto* villager = Fractions::Get("f/Villager");
    EXPECT_EQ(FExt::GetAttitudeTo(guard, bandit), A::aggressive);
    // The guard's hostility is not mirrored: the bandits list villagers only.
    EXPECT_EQ(FExt::GetAttitudeTo(bandit, guard), A::none);
    EXPECT_EQ(FExt::GetAttitudeTo(bandit, villager), A::aggressive);  // written as a number
    EXPECT_EQ(FExt::GetAttitudeTo(nullptr, villager), A::none);
    EXPECT_TRUE(Fractions::Get("f/Ghost")->disableLifeSimulation);
}

TEST_F(JobGeneratorTest, BadFactionTablesAreContentErrorsNamingThePlace) {
    struct Case {
        const char* name;
        std::map<std::string, json> docs;
        // Text the error message must contain, so that an author can find the faulty entry.
        const char* mentions;
    };
    // Each row is wrong in one respect only. The two attitude rows refer to f/A itself, so the
    // faction name is valid and cannot be the cause.
    const Case cases[] = {
        {"unknown faction", {{"f/A", {{"AttitudesToFraction", {{{"FractionConfig", "f/Nope"}, {"Attitude", 1}}}}}}},
         "f/Nope"},
        {"unknown attitude",
         {{"f/A", {{"AttitudesToFraction", {{{"FractionConfig", "f/A"}, {"Attitude", "hug"}}}}}}},
         "hug"},
        {"attitude out of range",
         {{"f/A", {{"AttitudesToFraction", {{{"FractionConfig", "f/A"}, {"Attitude", 9}}}}}}},
         "out of range"},
        {"not an object", {{"f/A", json::array()}}, "f/A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Has to throw before the current table is replaced; the check after the loop still
            // looks up a faction from SetUp.
            Fractions::SetTable(c.docs);
            ADD_FAILURE() << "accepted";
        } catch (const engine::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
    // The good table stays.
    EXPECT_NE(Fractions::Get("f/Guard"), nullptr);
}

TEST_F(JobGeneratorTest, ATemplateNamingAMissingFactionFileIsAContentError) {
    GameDataBase::SetInstance(GameDataBase::FromJson(
        json::parse(R"({"_chars": [{"name": "p", "FractionConfig": "factions/NoSuchFaction"}]})"), "cat"));
    try {
        Fractions::Load();
        ADD_FAILURE() << "accepted";
    } catch (const engine::ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("factions/NoSuchFaction"), std::string::npos) << e.what();
        // The template's name in quotes must appear too, since the faction path alone does not
        // tell which entry refers to it.
        EXPECT_NE(std::string(e.what()).find("\"p\""), std::string::npos) << e.what();
    }
}

// A plain TEST, because the fixture would install its small catalogue and faction table in place
// of the shipped ones.
TEST(ShippedFactions, EveryFactionTheCatalogueNamesLoads) {
    GameDataBase::Destroy();
    Fractions::Reset();
    Fractions::Load();
    // Counts the templates that were really checked, so that the loop cannot pass by finding none.
    int named = 0;
    for (const auto* t : GameDataBase::GetAll<GameDataBase::Life>(true)) {
        if (t->FractionConfig.empty()) continue;
        ++named;
        EXPECT_NE(Fractions::Get(t->FractionConfig), nullptr) << t->name;
    }
    EXPECT_GT(named, 0);
    const auto* bandits = Fractions::Get("factions/Bandits");
    const auto* guards = Fractions::Get("factions/Guards");
    const auto* player = Fractions::Get("factions/Player");
    // Stops here if a faction is absent, before the attitude checks rely on the pointers.
    ASSERT_TRUE(bandits && guards && player);
    EXPECT_EQ(FExt::GetAttitudeTo(bandits, player), A::aggressive);
    EXPECT_EQ(FExt::GetAttitudeTo(guards, bandits), A::aggressive);
    Fractions::Reset();
    GameDataBase::Destroy();
}

// ---- interaction options ------------------------------------------------------------------

TEST_F(JobGeneratorTest, RolesGiveLearningAndTradingOptions) {
    using IT = InteractiveObject::InteractionType;
    auto* trader = Npc();
    auto& kb = trader->HumAiKnowelegeBase();
    // The roles are added with trading between the two teachers, and the options must come out in
    // that order.
    kb.AddAITemplate(HumAIKnowelegeBase::HumAITemplates::dexterityTeacher);
    kb.AddAITemplate(HumAIKnowelegeBase::HumAITemplates::trading);
    kb.AddAITemplate(HumAIKnowelegeBase::HumAITemplates::strengthTeacher);
    // Generates afresh on each call because the options depend on the trader's current
    // interaction, and checks that each option names the player as user and the trader as target.
    auto types = [&] {
        std::vector<IT> out;
        for (const auto& o : HumanoidInterGenerator::Generate(*trader, *player)) {
            EXPECT_EQ(o.UserID(), player->UniqID());
            EXPECT_EQ(o.TargetID(), trader->UniqID());
            out.push_back(o.Type());
        }
        return out;
    };
    EXPECT_EQ(types(), (std::vector<IT>{IT::askToLearning, IT::tradeContainer, IT::askToLearning}));
    trader->StartUse(player->UniqID());
    // Asking to learn moves the trader to a second level, where the general options, trading
    // included, give way to one entry for each subject taught.
    trader->StartActionByUser(IT::askToLearning);
    ASSERT_EQ(trader->CurrentInteractionIo(), IT::askToLearning);
    EXPECT_EQ(types(), (std::vector<IT>{IT::askToLearningDexterity, IT::askToLearningStrength}));
}

}  // namespace
