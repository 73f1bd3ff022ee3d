// The off-screen AI on a small catalogue: a flat ground of boxes (with gaps where a test
// wants them) for the ground ray, a navigation stand-in that joins any two points, and
// humanoid handlers visited by hand with chosen elapsed times.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/BaseAIFunctions.hpp"
#include "ai/FractionConfig.hpp"
#include "ai/HumJobGeneratorHandler.hpp"
#include "ai/PathFinder.hpp"
#include "ai/UnvisAIStates.hpp"
#include "ai/UnvisibleAIController.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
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
using S = AiStateTypes;

// The tests find these templates by name through T(), and each FractionConfig string must match a
// key in FactionDocs(). The bonus of 5 on bread is the number the eating test relies on: hunger
// goes from 0 to -5.
const char* kCatalogue = R"({
  "_chars": [
    {"name": "player", "FractionConfig": "f/Player"},
    {"name": "villager", "FractionConfig": "f/Villager"},
    {"name": "bandit", "FractionConfig": "f/Bandit", "paramBonus": 4},
    {"name": "ghost", "FractionConfig": "f/Ghost"}
  ],
  "_weapons": [{"name": "sword", "type": "oneHandMelee", "paramBonus": 3}],
  "_foods": [{"name": "bread", "paramBonus": 5}],
  "_intrObjs": [{"name": "bed"}, {"name": "chest"}]
})";

// Looks a template up by name so that the tests need no fixed ids. ADD_FAILURE marks the test
// failed but does not stop it, so after a missing name the caller goes on with -1.
int T(const std::string& name) {
    for (const auto* t : GameDataBase::GetAll())
        if (t->name == name) return t->id;
    ADD_FAILURE() << "no template " << name;
    return -1;
}

// One attitude document per faction. The bandit is set aggressive towards villagers while the
// villager document names no bandits, so in the tests a bandit opens the fight. The ghost faction
// switches life simulation off, which the standing-still test depends on.
std::map<std::string, json> FactionDocs() {
    auto att = [](const char* f, const char* a) { return json{{"FractionConfig", f}, {"Attitude", a}}; };
    return {
        {"f/Player", json::object()},
        {"f/Villager", {{"AttitudesToFraction", json::array({att("f/Villager", "defendIfAttacked")})}}},
        {"f/Bandit", {{"AttitudesToFraction", json::array({att("f/Villager", "aggressive")})}}},
        {"f/Ghost", {{"disableLifeSimulation", true}}},
    };
}

// Every point is walkable and every two points are joined straight.
class FlatWorld : public PathFinder::IMeshService {
  public:
    // Accepts every point and hands it back unchanged, height included. A walker's final height
    // therefore cannot come from here; it has to come from the ray against the ground boxes. The
    // search radius and area mask are ignored.
    bool SamplePosition(const Vector3& source, engine::NavMeshHit& hit, float, int) override {
        hit.position = source;
        hit.hit = true;
        return true;
    }
    // A route is just its two end points, so walkers head straight for the target. With `joined`
    // off it reports failure and leaves `path` untouched, which is how a test plays a target that
    // no route leads to.
    bool CalculatePath(const Vector3& from, const Vector3& to, int, engine::NavMeshPath& path) override {
        if (!joined) return false;
        path.corners = {from, to};
        path.status = engine::NavMeshPathStatus::PathComplete;
        return true;
    }
    float GameTime() override { return time; }
    bool joined = true;
    float time = 0.0f;
};

// Every test gets its own catalogue, factions, scene and registry. Much of that state is static
// and shared by the whole process, so it is cleared both before and after a test. Humanoids move
// only when a test calls Visit() on their handler.
class OffScreenTest : public ::testing::Test {
  protected:
    // The order matters. Reset() comes first because it would also clear the mesh service set
    // below, and the catalogue must be in place before T("player") looks up an id. The gap test
    // calls this again in its loop to get a scene with no ground.
    void SetUp() override {
        Reset();
        // A fixed seed keeps random choices the same from run to run.
        engine::Random::InitState(11);
        GameDataBase::SetInstance(GameDataBase::FromJson(json::parse(kCatalogue), "off-screen test catalogue"));
        Fractions::SetTable(FactionDocs());
        PathFinder::SetMeshService(&world);
        scene = std::make_unique<engine::Scene>("off-screen");
        engine::SceneManager::SetActiveScene(scene.get());
        engine::PhysicsWorld::Of(*scene);
        // The player stands far from the origin, around which the other characters act.
        player = Mgr::CreatNewHuman({-200, 0, -200}, 0.0f, T("player"));
    }
    // Takes things down in the reverse of their dependence: generators are attached to handlers,
    // and handlers hold references to humanoids in the registry, so both go before Reset(). The
    // scene stops being the active one before it is destroyed.
    void TearDown() override {
        gens.clear();
        handlers.clear();
        Reset();
        engine::SceneManager::SetActiveScene(nullptr);
        scene.reset();
        GameDataBase::Destroy();
    }
    // Static, because it touches nothing of the fixture itself. Clearing the static events matters
    // as well: a test may subscribe a lambda that refers to its own local variables, and it must
    // not outlive that test.
    static void Reset() {
        Mgr::ResetForTests();
        ObjectsLinks::Reset();
        PathFinder::SetMeshService(nullptr);
        Fractions::Reset();
        LifeObject::ResetStaticEvents();
        HumanoidObject::ResetStaticEvents();
        HumAIKnowelegeBase::ResetStaticEvents();
        ObjectsReplenisher::ResetStatics();
        GlobalSettings::Reset();
    }

    // Ground on layer 0 along x from `x0` to `x1` (top at height 0), 20 wide in z.
    void Ground(float x0, float x1) {
        // The box is centred between the ends: Ground(-10, 3.5) gives a centre at x -3.25 and a
        // length of 13.5. Being 1 high and centred at -0.5, its top lies at 0. In z it reaches
        // from -10 to 10, so walkers have to stay inside that strip.
        engine::Node* n = scene->CreateNode("ground");
        n->SetLayer(0);
        n->SetPosition({(x0 + x1) / 2, -0.5f, 0});
        n->AddComponent<engine::BoxCollider>().SetSize({x1 - x0, 1, 20});
    }

    // Starts the character rested and well fed. Eating lowers the hunger value, so -50 is far on
    // the sated side; tests that need a tired or hungry character change the value afterwards.
    HumanoidObject* Npc(const std::string& tmpl = "villager", Vector3 pos = {0, 0, 0}) {
        auto* h = Mgr::CreatNewHuman(pos, 0.0f, T(tmpl));
        h->SetParametr(SP::energy, h->GetParametr(DP::maxEnergy));
        h->SetParametr(SP::hunger, -50);
        return h;
    }
    // Without a carrier the bread lies in the world. With one, StartUse records the carrier's id,
    // which the tests read back through TakedBy().
    FoodObject* Food(Vector3 pos, HumanoidObject* carrier = nullptr) {
        auto* f = Mgr::CreatNewFood(pos, engine::Quaternion::identity(), T("bread"));
        if (carrier) f->StartUse(carrier->UniqID());
        return f;
    }
    // The registry call returns a more general type, while the tests need the bed's own interface,
    // hence the cast. It would give null if another kind of object had been created.
    BedRepairIntrObj* Bed(Vector3 pos) {
        return dynamic_cast<BedRepairIntrObj*>(Mgr::CreatNewInteractObject(
            InteractiveObject::InterObjectTypes::bed, pos, engine::Quaternion::identity(), T("bed")));
    }
    // An off-screen handler with its path finder and controller (and, when asked, the
    // job generator), first visited at time 0.
    HumanoidObjectHandler& Handler(HumanoidObject& h, bool withGenerator = false) {
        // The handlers are held by pointer, so a returned reference stays valid when the vector
        // grows. Tests rely on this when they make a second handler while still using the first.
        handlers.push_back(std::make_unique<HumanoidObjectHandler>(h.UniqID(), h, 0.0, false));
        UnvisibleAIController::Attach(*handlers.back());
        if (withGenerator) gens.push_back(HumJobGeneratorHandler::Attach(*handlers.back()));
        return *handlers.back();
    }
    // One visit `dt` seconds after the previous one.
    void Visit(HumanoidObjectHandler& h, double dt) {
        world.time += static_cast<float>(dt);
        h.SetCurrentTime(h.LastTimeUpdate() + dt);
    }
    static void Give(HumanoidObject& h, AIJobData job) { h.HumAiKnowelegeBase().SetCurrentAIJob(std::move(job)); }
    static AIJobTypes Current(HumanoidObject& h) { return h.HumAiKnowelegeBase().CurrentAiJob().JobType(); }
    static float Flat(const Vector3& a, const Vector3& b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }

    // The path finder is given a plain pointer to this member, so the pointer must be cleared
    // before the fixture dies; Reset() in TearDown() does that.
    FlatWorld world;
    std::unique_ptr<engine::Scene> scene;
    HumanoidObject* player = nullptr;
    std::vector<std::unique_ptr<HumanoidObjectHandler>> handlers;
    std::vector<std::shared_ptr<HumJobGeneratorHandler>> gens;
};

// ---- walking ------------------------------------------------------------------------

TEST_F(OffScreenTest, WalkerCoversOneUnitPerSecondAtMostThreeAVisitOnTheGround) {
    // The time beyond three seconds is lost, not saved up: 2.5 s gives 2.5 units, but 10 s and 600
    // s both give 3. Each case uses a new walker and a single visit, so no earlier step can blur
    // the result.
    Ground(-50, 50);
    struct Case {
        double dt;
        float expected;
    } cases[] = {{0.5, 0.5f}, {1.0, 1.0f}, {2.5, 2.5f}, {3.0, 3.0f}, {10.0, 3.0f}, {600.0, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        auto* h = Npc("villager", {0, 0.7f, 0});
        Give(*h, AIJobData(J::moveTo, Vector3{30, 0, 0}));
        auto& handler = Handler(*h);
        Visit(handler, c.dt);
        EXPECT_NEAR(h->Position().x, c.expected, 1e-3);
        EXPECT_NEAR(h->Position().z, 0.0f, 1e-3);
        // Put down where the ray met the ground, not where it was given.
        EXPECT_NEAR(h->Position().y, 0.0f, 1e-3);
        EXPECT_NEAR(h->Rotation().eulerAngles().y, 90.0f, 0.1f);  // facing +x, the way it went
        Mgr::Remove(h->UniqID());
    }
}

// A visit of 5 s asks for the full step of 3 units, and the shares tried are 3, 2.25, 1.5 and
// 0.75. With a gap from 1.6 to 3.5, the first two end over the gap and 1.5 lands. With a gap from
// 0.5 to 3.5, all four miss and the walker stays at 0.
TEST_F(OffScreenTest, WalkerOverAGapTriesShorterStepsAndOtherwiseStays) {
    struct Case {
        const char* name;
        float gapFrom, gapTo;
        float expected;
    } cases[] = {
        {"the full step lands", 3.5f, 5.0f, 3.0f},
        {"three quarters", 2.5f, 3.5f, 2.25f},
        {"a half", 1.6f, 3.5f, 1.5f},
        {"a quarter", 0.9f, 3.5f, 0.75f},
        {"no ground within reach of any share", 0.5f, 3.5f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ground boxes from the round before would fill this round's gap, so the scene is built
        // anew.
        Reset();
        SetUp();
        Ground(-10, c.gapFrom);
        Ground(c.gapTo, 50);
        auto* h = Npc("villager", {0, 0, 0});
        Give(*h, AIJobData(J::moveTo, Vector3{30, 0, 0}));
        auto& handler = Handler(*h);
        Visit(handler, 5.0);
        EXPECT_NEAR(h->Position().x, c.expected, 1e-3);
    }
}

TEST_F(OffScreenTest, ABedUserDoesNotWalkAndAFightIsAWalkTowardsTheTarget) {
    Ground(-50, 50);
    auto* sleeper = Npc("villager", {0, 0, 0});
    auto* bed = Bed({1, 0, 0});
    bed->StartUse(sleeper->UniqID());
    ASSERT_EQ(sleeper->CurrentInterObject(), bed->UniqID());
    // Read after StartUse, since lying down can itself move the sleeper to the bed. The comparison
    // is then about the visit alone.
    const Vector3 inBed = sleeper->Position();
    Give(*sleeper, AIJobData(J::moveTo, Vector3{20, 0, 0}));
    auto& h1 = Handler(*sleeper);
    Visit(h1, 2.0);
    EXPECT_EQ(sleeper->Position(), inBed);

    // The victim is 20 units off, well outside striking range, so this visit shows the approach
    // without a blow.
    auto* bandit = Npc("bandit", {0, 0, 5});
    auto* victim = Npc("villager", {20, 0, 5});
    Give(*bandit, AIJobData(J::kill, victim->UniqID()));
    auto& h2 = Handler(*bandit);
    Visit(h2, 2.0);
    EXPECT_NEAR(bandit->Position().x, 2.0f, 1e-3);
    const auto* c = h2.AiController();
    ASSERT_NE(c, nullptr);
    // Movement and action are two separate states held at once: the legs walk while the action is
    // already fighting. The humanoid's own fight state stays at none, as the last check shows.
    EXPECT_EQ(c->CurrentMoveState().AiStateType(), S::walkTo);
    EXPECT_EQ(c->CurrentActionState().AiStateType(), S::fighting);
    EXPECT_EQ(bandit->CurrentFightState(), LifeObject::FightingStates::none);
}

TEST_F(OffScreenTest, MoveToEndsWithinTwoUnitsOrAfterSixVisitsWithoutMoving) {
    Ground(-50, 50);
    auto* h = Npc("villager", {0, 0, 0});
    Give(*h, AIJobData(J::moveTo, Vector3{5, 0, 0}));
    auto& handler = Handler(*h);
    Visit(handler, 2.0);  // at 2: 3 units left
    EXPECT_EQ(Current(*h), J::moveTo);
    Visit(handler, 1.5);  // at 3.5: within 2
    EXPECT_EQ(Current(*h), J::none);

    // A point beyond a chasm: the walker never moves, and the job ends on the sixth
    // visit after the one that first saw it stand.
    auto* stuck = Npc("villager", {49.9f, 0, 0});
    Give(*stuck, AIJobData(J::moveTo, Vector3{90, 0, 0}));
    auto& h2 = Handler(*stuck);
    int visits = 0;
    // The cap of 20 keeps a job that never ends from hanging the test; the exact count is checked
    // below.
    while (Current(*stuck) == J::moveTo && visits < 20) {
        Visit(h2, 1.0);
        ++visits;
    }
    EXPECT_EQ(visits, 6);
    EXPECT_NEAR(stuck->Position().x, 49.9f, 1e-3);
}

// ---- fighting ---------------------------------------------------------------------

TEST_F(OffScreenTest, FighterStrikesWithinFiveUnitsAtOnceAndEveryTenSeconds) {
    // Only the bandit has a handler, so the victim neither walks nor strikes back, and the
    // distance changes by the bandit's steps alone. Without a generator, the kill job stays as it
    // was given.
    Ground(-50, 50);
    struct Case {
        float distance;
        bool strikes;
    } cases[] = {{6.0f, false}, {5.0f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        auto* bandit = Npc("bandit", {0, 0, -5});
        auto* victim = Npc("villager", {c.distance, 0, -5});
        const float full = victim->GetParametr(SP::currentHealth);
        // The expected blow is worked out from the two characters' own values, attack less defence
        // with MinDamage as the floor, so changing the catalogue bonuses does not break the test.
        const float blow = std::max(LifeObject::MinDamage, bandit->GetParametr(DP::attackMeele) -
                                                               victim->GetParametr(DP::defenceCurrent));
        Give(*bandit, AIJobData(J::kill, victim->UniqID()));
        auto& handler = Handler(*bandit);
        // A visit with no time passing: the fighter stays where it is.
        Visit(handler, 0.0);
        EXPECT_NEAR(full - victim->GetParametr(SP::currentHealth), c.strikes ? blow : 0.0f, 1e-3);
        if (!c.strikes) {
            // It closes in; the next blow waits for the interval all the same.
            Visit(handler, 3.0);
            EXPECT_FLOAT_EQ(victim->GetParametr(SP::currentHealth), full);
        } else {
            // A second visit at the same moment must not strike again. The clock then stands at
            // 9.9 s, still short of the interval, and the next 0.2 s takes it to 10.1 s, when the
            // second blow falls.
            Visit(handler, 0.0);
            Visit(handler, 9.9);
            EXPECT_NEAR(full - victim->GetParametr(SP::currentHealth), blow, 1e-3);
            Visit(handler, 0.2);
            EXPECT_NEAR(full - victim->GetParametr(SP::currentHealth), 2 * blow, 1e-3);
        }
        Mgr::Remove(bandit->UniqID());
        Mgr::Remove(victim->UniqID());
    }
}

TEST_F(OffScreenTest, ABlowTurnsTheVictimAgainstTheFighterAndTheFightEndsWithTheDeath) {
    Ground(-50, 50);
    auto* bandit = Npc("bandit", {0, 0, 0});
    auto* victim = Npc("villager", {1, 0, 0});
    // So little health is left that the first blow kills.
    victim->SetParametr(SP::currentHealth, 0.5f);
    Give(*bandit, AIJobData(J::kill, victim->UniqID()));
    auto& hb = Handler(*bandit, true);
    Handler(*victim, true);
    int killer = -1;
    // The damage event is the only place where the source and kind of the blow can be seen. An
    // off-screen blow names the fighter as its source but is not marked as a melee weapon attack.
    // `killer` starts at -1, so a missing event fails the check below.
    LifeObject::GlobalOnDamage.Subscribe([&](DamageParameters& d) {
        killer = d.Source;
        EXPECT_FALSE(d.MeleeWeaponAttack);
        EXPECT_FLOAT_EQ(d.StunTime, 0.5f);
    });
    Visit(hb, 0.0);
    EXPECT_EQ(killer, bandit->UniqID());
    EXPECT_TRUE(victim->IsDead());
    // The generator drops the kill of the dead in the same visit.
    EXPECT_NE(Current(*bandit), J::kill);
}

TEST_F(OffScreenTest, AHealthyVictimFightsBackUntilOneOfThemFalls) {
    Ground(-50, 50);
    auto* bandit = Npc("bandit", {0, 0, 0});
    auto* victim = Npc("villager", {3, 0, 0});
    Give(*bandit, AIJobData(J::kill, victim->UniqID()));
    auto& hb = Handler(*bandit, true);
    auto& hv = Handler(*victim, true);
    // Only the bandit is visited here, so the victim's new kill job comes from the blow itself and
    // not from a visit of its own.
    Visit(hb, 0.0);
    EXPECT_EQ(Current(*victim), J::kill);
    EXPECT_EQ(victim->HumAiKnowelegeBase().CurrentAiJob().TargetId(), bandit->UniqID());
    int visits = 0;
    // With blows ten seconds apart and 0.5 s a round, a fighter strikes about once in 20 rounds.
    // The cap of 2000 rounds gives each of them 1000 s to finish.
    while (!bandit->IsDead() && !victim->IsDead() && visits < 2000) {
        Visit(hv, 0.5);
        Visit(hb, 0.5);
        ++visits;
    }
    // Unequal flags mean exactly one is dead. Running into the cap with both alive would fail
    // here.
    EXPECT_TRUE(bandit->IsDead() != victim->IsDead());
    // Both struck: the survivor is hurt too.
    HumanoidObject* survivor = bandit->IsDead() ? victim : bandit;
    EXPECT_LT(survivor->GetParametr(SP::currentHealth), survivor->GetParametr(DP::maxHealth));
}

// ---- eat, take, loot, sleep -----------------------------------------------------------

TEST_F(OffScreenTest, EatAndTakeAreDoneOrDroppedInTheFirstVisit) {
    Ground(-50, 50);
    auto* h = Npc("villager", {0, 0, 0});
    auto* other = Npc("villager", {10, 0, 10});
    auto& handler = Handler(*h);
    struct Case {
        const char* name;
        J job;
        // `target` builds the object when the case runs, not when the table is made, and returns
        // its id. The checks look objects up by that id, because eaten food is gone from the
        // registry and a pointer to it could not be used.
        std::function<int()> target;
        std::function<void(int)> check;
    };
    const Case cases[] = {
        {"eats carried food", J::eat, [&] { return Food({0, 0, 0}, h)->UniqID(); },
         [&](int id) { EXPECT_EQ(Mgr::Get(id), nullptr); EXPECT_FLOAT_EQ(h->GetParametr(SP::hunger), -5); }},
        {"never eats food another carries", J::eat, [&] { return Food({0, 0, 0}, other)->UniqID(); },
         [&](int id) { EXPECT_EQ(Mgr::GetAs<FoodObject>(id)->TakedBy(), other->UniqID()); }},
        {"an eat job of a removed record", J::eat, [&] {
             // Leaves the job holding the id of something that no longer exists. The job must
             // still end, and there is nothing further to check.
             int id = Food({0, 0, 0}, h)->UniqID();
             Mgr::Remove(id);
             return id;
         },
         [&](int) {}},
        {"takes an item lying in the world", J::takeItem, [&] { return Food({2, 0, 0})->UniqID(); },
         [&](int id) { EXPECT_EQ(Mgr::GetAs<FoodObject>(id)->TakedBy(), h->UniqID()); }},
        {"leaves an item another carries", J::takeItem, [&] { return Food({0, 0, 0}, other)->UniqID(); },
         [&](int id) { EXPECT_EQ(Mgr::GetAs<FoodObject>(id)->TakedBy(), other->UniqID()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Npc() starts hunger at -50 and an earlier case may have changed it, so it goes back to 0
        // before every case.
        h->SetParametr(SP::hunger, 0);
        const int id = c.target();
        Give(*h, AIJobData(c.job, id));
        // No time passes, so the walker cannot cover any distance: the job has to be finished or
        // dropped from where it stands, even for the bread lying 2 units away.
        Visit(handler, 0.0);
        EXPECT_EQ(Current(*h), J::none);
        c.check(id);
    }
}

TEST_F(OffScreenTest, LooterWalksToTheCorpseAndTakesOnlyTheFood) {
    Ground(-50, 50);
    auto* looter = Npc("villager", {0, 0, 0});
    auto* corpse = Npc("bandit", {6, 0, 0});
    auto* bread = Food({6, 0, 0}, corpse);
    auto* sword = Mgr::CreatNewWeapon({6, 0, 0}, engine::Quaternion::identity(), T("sword"));
    sword->StartUse(corpse->UniqID());
    corpse->AddCollectebleCount(enums::CollectebleTypes::golds, 12);
    // Zero health is what turns the bandit into a corpse. Its goods are handed over first, while
    // it is still alive.
    corpse->SetParametr(SP::currentHealth, 0);
    Give(*looter, AIJobData(J::lootContainer, corpse->UniqID()));
    auto& handler = Handler(*looter);
    // Six visits of 1.5 s allow up to 9 units of walking, enough for the 6 units to the corpse
    // with visits left for the looting.
    for (int i = 0; i < 6 && Current(*looter) == J::lootContainer; ++i) {
        Mgr::RunCalculatorCycle();
        Visit(handler, 1.5);
    }
    EXPECT_EQ(Current(*looter), J::none);
    EXPECT_EQ(bread->TakedBy(), looter->UniqID());
    EXPECT_EQ(sword->TakedBy(), corpse->UniqID());
    EXPECT_EQ(corpse->GetCollectebleCount(enums::CollectebleTypes::golds), 12);
    // Looting links the two through ids on both sides, and both must be back at -1. A link left on
    // either would keep the looter busy or the corpse occupied.
    EXPECT_EQ(looter->CurrentInterObject(), -1);
    EXPECT_EQ(corpse->CurrentUserID(), -1);
}

TEST_F(OffScreenTest, LooterThatCannotReachItsTargetGivesUp) {
    Ground(-50, 50);
    auto* looter = Npc("villager", {49.5f, 0, 0});
    auto* corpse = Npc("bandit", {80, 0, 0});  // beyond the end of the ground
    Food({80, 0, 0}, corpse);
    corpse->SetParametr(SP::currentHealth, 0);
    Give(*looter, AIJobData(J::lootContainer, corpse->UniqID()));
    auto& handler = Handler(*looter);
    // The count is checked as a range because the looter starts 0.5 short of the edge. A one-unit
    // step ends at 50.5, off the ground, but a quarter step to 49.75 still lands, so it may creep
    // forward a little before it is stuck for good.
    int visits = 0;
    while (Current(*looter) == J::lootContainer && visits < 50) {
        Visit(handler, 1.0);
        ++visits;
    }
    EXPECT_EQ(Current(*looter), J::none);
    EXPECT_GE(visits, ReachingUnvisAIState::kStuckVisits);
    EXPECT_LE(visits, 12);
}

TEST_F(OffScreenTest, SleeperWalksToItsBedSleepsAndGetsUpRested) {
    Ground(-50, 50);
    auto* h = Npc("villager", {-4, 0, 0});
    auto* bed = Bed({2, 0, 0});
    h->HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
    const float max = h->GetParametr(DP::maxEnergy);
    // A tenth of the maximum is far below the rested share, so the sleeper has to stay in bed for
    // a while before the job may end.
    h->SetParametr(SP::energy, 0.1f * max);
    Give(*h, AIJobData(J::sleep, bed->UniqID()));
    auto& handler = Handler(*h);
    // Remembers that the sleeper really lay down at some point. Without it, a job dropped on the
    // way would be noticed only through the energy value.
    bool lay = false;
    for (int i = 0; i < 400 && Current(*h) == J::sleep; ++i) {
        Visit(handler, 1.0);
        bed->Update(1.0f);  // the bed's own handler
        if (h->CurrentInterObject() == bed->UniqID()) {
            lay = true;
            EXPECT_EQ(h->Position(), bed->Position());
        }
    }
    EXPECT_TRUE(lay);
    EXPECT_EQ(Current(*h), J::none);
    EXPECT_GT(h->GetParametr(SP::energy), BaseAIFunctions::kRestedShare * max);
    // Getting up must clear both ends of the link, or the bed would remain occupied and the
    // sleeper would count as still lying in it.
    EXPECT_EQ(h->CurrentInterObject(), -1);
    EXPECT_EQ(bed->CurrentUserID(), -1);
}

TEST_F(OffScreenTest, ASleepJobEndsWhenTheBedIsTakenOrGone) {
    Ground(-50, 50);
    struct Case {
        const char* name;
        bool removeBed;
    } cases[] = {{"another lies in it", false}, {"it was removed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* h = Npc("villager", {0, 0, 0});
        auto* bed = Bed({1, 0, 0});
        h->HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
        h->SetParametr(SP::energy, 0.1f);
        Give(*h, AIJobData(J::sleep, bed->UniqID()));
        auto* intruder = Npc("villager", {1, 0, 1});
        // The bed is lost after the job was given, so the job itself was sound at first and the
        // visit has to notice the change.
        if (c.removeBed)
            Mgr::Remove(bed->UniqID());
        else
            bed->StartUse(intruder->UniqID());
        auto& handler = Handler(*h, true);
        Visit(handler, 1.0);
        // The generator may hand out another job in the same visit, so the check is that sleep is
        // gone, not that there is no job.
        EXPECT_NE(Current(*h), J::sleep);
        // Giving up must not push the intruder out. After a removal the bed pointer is no longer
        // used.
        if (!c.removeBed) {
            EXPECT_EQ(bed->CurrentUserID(), intruder->UniqID());
        }
    }
}

// ---- who runs off screen ------------------------------------------------------------

TEST_F(OffScreenTest, FrozenFactionsThePlayerAndTheVisibleStandStill) {
    Ground(-250, 50);
    auto* ghost = Npc("ghost", {0, 0, 0});
    Give(*ghost, AIJobData(J::moveTo, Vector3{20, 0, 0}));
    auto& hg = Handler(*ghost, true);
    const Vector3 ghostAt = ghost->Position();
    Visit(hg, 2.0);
    // For a frozen faction the job is kept as well as the position: neither the controller nor the
    // attached generator acts on it.
    EXPECT_EQ(ghost->Position(), ghostAt);
    EXPECT_EQ(Current(*ghost), J::moveTo);

    Give(*player, AIJobData(J::moveTo, Vector3{-190, 0, -200}));
    auto& hp = Handler(*player);
    const Vector3 playerAt = player->Position();
    Visit(hp, 2.0);
    EXPECT_EQ(player->Position(), playerAt);

    auto* seen = Npc("villager", {0, 0, 5});
    Give(*seen, AIJobData(J::moveTo, Vector3{20, 0, 5}));
    auto& hs = Handler(*seen);
    hs.SetIsVisible(true);
    const Vector3 seenAt = seen->Position();
    Visit(hs, 2.0);
    EXPECT_EQ(seen->Position(), seenAt);
    // Its off-screen clock runs on regardless, for the blows it will deal off screen.
    EXPECT_NEAR(hs.AiController()->Clock(), 2.0, 1e-9);
}

// ---- bad input ----------------------------------------------------------------------

TEST_F(OffScreenTest, JobsWhoseTargetWentAwayOrHasNoRouteAreDroppedWithoutHarm) {
    Ground(-50, 50);
    struct Case {
        const char* name;
        J job;
        bool removeTarget;
        bool routeFound;
    } cases[] = {
        {"walk to a removed record", J::lootContainer, true, true},
        {"kill a removed record", J::kill, true, true},
        {"sleep in a removed bed", J::sleep, true, true},
        {"loot where no route leads", J::lootContainer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the visit, since the route is asked for through this flag. The last case
        // alone turns it off.
        world.joined = c.routeFound;
        auto* h = Npc("villager", {0, 0, 0});
        HumanoidObject* corpse = Npc("bandit", {8, 0, 0});
        corpse->SetParametr(SP::currentHealth, 0);
        Food({8, 0, 0}, corpse);
        // The id is copied now because the record may be removed below, and the job must still
        // carry the old id.
        int target = corpse->UniqID();
        if (c.job == J::sleep) {
            auto* bed = Bed({8, 0, 0});
            h->HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
            h->SetParametr(SP::energy, 0.1f);
            target = bed->UniqID();
        }
        Give(*h, AIJobData(c.job, target));
        if (c.removeTarget) Mgr::Remove(target);
        auto& handler = Handler(*h, true);
        const Vector3 start = h->Position();
        Visit(handler, 1.0);
        // Two outcomes are expected. With the target gone, the walker must not take even one step
        // towards its old place. With the target present but no route, the job must still come to
        // an end within the extra visits, 8 units being within reach at one unit a second.
        if (c.removeTarget) {
            EXPECT_EQ(h->Position(), start);  // it stands where it is
            EXPECT_NE(Current(*h), c.job);
        } else {
            // Without a route it heads straight for the target, and loots it there.
            for (int i = 0; i < 10 && Current(*h) == c.job; ++i) {
                Mgr::RunCalculatorCycle();
                Visit(handler, 1.0);
            }
            EXPECT_NE(Current(*h), c.job);
        }
        world.joined = true;
    }
}

}  // namespace
