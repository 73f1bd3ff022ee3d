// Spawn points: their kinds, the count and placement on the navigation mesh.
#include <gtest/gtest.h>

#include "SimulationFixture.hpp"
#include "core/records/Animals.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/root/GlobalData.hpp"
#include "engine/navigation/NavMesh.hpp"

using namespace QVTPC;
using Kind = ObjectsReplenisher::ObjTypes;
using engine::Vector3;

// Builds spawn points in a fresh scene, then checks the settings their kind gives them, how they
// count objects nearby and when they make a new one. Point creates a configured point, and
// BuildNavMesh prepares the surface on which new objects are placed. A test that expects an object
// to appear adds ground first, then builds the mesh, then replenishes. Some tests call
// TryReplenish directly, while one lets the game loop run the scheduled checks.
class ReplenishmentTest : public SimulationTest {
  protected:
    // The node stays inactive until the kind and the limit are set, so that activation finds the
    // component already configured.
    ObjectsReplenisher& Point(Kind kind, engine::Vector3 at, int limit = 4) {
        engine::Node* n = scene->CreateNode("Spawn");
        n->SetPosition(at);
        n->SetActive(false);
        auto& p = n->AddComponent<ObjectsReplenisher>();
        p.SetType(kind);
        p.SetMaxCountLimit(limit);
        n->SetActive(true);
        return p;
    }
    // Call this after AddGround, because the mesh is built from what the scene holds at that
    // moment.
    void BuildNavMesh() { engine::NavMesh::Of(*scene).BuildFromScene(*scene); }
};

TEST_F(ReplenishmentTest, KindsSetTheirTemplatesRadiusAndPointLists) {
    struct Case {
        Kind kind;
        int templ;
        float radius;
        float interval;
    };
    for (auto c : {Case{Kind::boars, 3000, 15, 120}, Case{Kind::mashroms, 4000, 5, 120},
                   Case{Kind::corn, 4002, 5, 120}, Case{Kind::giantSpider, 3016, 20, 300},
                   Case{Kind::scelets, 6002, 20, 300}}) {
        // The scene keeps each point after its pass, so the list sizes checked below cover all
        // five together.
        auto& p = Point(c.kind, {0, 0, 0});
        EXPECT_EQ(p.PrefubVariants(), std::vector<int>{c.templ});
        EXPECT_EQ(p.Radius(), c.radius);
        EXPECT_EQ(p.Interval(), c.interval);
    }
    EXPECT_EQ(ObjectsReplenisher::WildAnimals.size(), 1u);
    EXPECT_EQ(ObjectsReplenisher::FoodPlants.size(), 2u);
    EXPECT_EQ(ObjectsReplenisher::GeneratePoints.size(), 5u);
    // The AI's nearest-point queries see the same points.
    const Vector3 far{1000, 0, 0};
    // The second argument is a minimum distance. The points lie 1000 m from the asking position,
    // so they qualify with 0 but not with 2000, where the query gives back the position it was
    // asked from.
    EXPECT_EQ(GlobalData::GetClosestWildAnimals(far, 0), (Vector3{0, 0, 0}));
    EXPECT_EQ(GlobalData::GetClosestFoodGrow(far, 0), (Vector3{0, 0, 0}));
    EXPECT_EQ(GlobalData::GetClosestFoodGrow(far, 2000), far);  // none beyond the minimum
    scene.reset();                                              // the last point gone: the lists are emptied
    EXPECT_TRUE(ObjectsReplenisher::GeneratePoints.empty());
    EXPECT_TRUE(ObjectsReplenisher::WildAnimals.empty());
}

TEST_F(ReplenishmentTest, BoarPointFillsUpToItsLimitOnWalkableGround) {
    // A half size of 40 covers the 15 m area and also the boar placed at x = 30, so that one is
    // left out for its distance and not for lack of ground.
    AddGround(40);
    BuildNavMesh();
    auto& p = Point(Kind::boars, {0, 0, 0});
    // Three boars inside the radius leave exactly one free place under the default limit of 4.
    for (float x : {2.0f, 4.0f, 6.0f}) TPCObjectsManager::CreatNewAnimal({x, 0, 0}, 0, 3000);
    TPCObjectsManager::CreatNewAnimal({30, 0, 0}, 0, 3000);  // outside the 15 m area
    TPCObjectsManager::CreatNewAnimal({1, 0, 0}, 0, 3001);   // another template
    EXPECT_EQ(p.CheckObjsCount(), 3);
    BaseTPCGameObject* made = p.TryReplenish();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<AllEatAnimalObj*>(made), nullptr);
    EXPECT_EQ(made->PrefubId(), 3000);
    EXPECT_LT(engine::Vector3::Distance(made->Position(), {0, 0, 0}), 15.0f * 2);
    // The ground box is 1 m high and centred at y = -0.5, so its top is at 0. The tolerance allows
    // a small height difference between mesh and surface.
    EXPECT_NEAR(made->Position().y, 0.0f, 0.3f);
    EXPECT_EQ(p.TryReplenish(), nullptr);  // four now
    // A dead boar still counts while its body is registered.
    auto* body = dynamic_cast<LifeObject*>(made);
    // The amount is huge so that a single blow kills whatever health the boar has.
    DamageParameters d(-1, made->UniqID(), 1e30f);
    body->SetDamage(d);
    EXPECT_EQ(p.TryReplenish(), nullptr);
    // Leaving the registry is what frees the place: the count drops from four to three and the
    // next call may make a boar again.
    TPCObjectsManager::Remove(made->UniqID());
    EXPECT_NE(p.TryReplenish(), nullptr);
}

TEST_F(ReplenishmentTest, CarriedFoodNoLongerCountsAndNoGroundMeansNothingMade) {
    // With a limit of 1 the single mushroom fills the point. Once it is carried the count is 0, so
    // the refusal at the end cannot come from the limit.
    auto& p = Point(Kind::mashroms, {0, 0, 0}, 1);
    auto* food = TPCObjectsManager::CreatNewFood({1, 0, 0}, {}, 4000);
    EXPECT_EQ(p.CheckObjsCount(), 1);
    auto* picker = TPCObjectsManager::CreatNewHuman({1, 0, 0}, 0, 1);
    food->StartUse(picker->UniqID());
    EXPECT_EQ(p.CheckObjsCount(), 0);
    EXPECT_EQ(p.TryReplenish(), nullptr);  // no navigation mesh: no walkable spot
}

TEST_F(ReplenishmentTest, ChecksRunOnTheirOwnScheduleOnceStarted) {
    AddGround(40);
    BuildNavMesh();
    engine::Node* n = scene->CreateNode("Spawn");
    n->SetActive(false);
    auto& p = n->AddComponent<ObjectsReplenisher>();
    // The interval of 10 s replaces the 120 s that the boar kind sets, which keeps the simulated
    // time short.
    p.Configure({{"kind", "boars"}, {"interval", 10}, {"maxCountLimit", 2}});
    n->SetActive(true);
    // If the first check comes early, a second one also fits into this time, so one boar or two
    // may exist here.
    Run(21.5f);  // the first check within 1-21 s, the second 10 s later at the latest
    EXPECT_GE(TPCObjectsManager::GetAll<AllEatAnimalObj>(true).size(), 1u);
    Run(20.0f);
    // An exact 2 also tests the limit: with a first check at 1 s there is time for more than two
    // checks in 41.5 s.
    EXPECT_EQ(TPCObjectsManager::GetAll<AllEatAnimalObj>(true).size(), 2u);
}

TEST_F(ReplenishmentTest, BadConfigurationIsRejected) {
    ObjectsReplenisher p;
    // Each call passes a single field, so an exception points to that field. The component has no
    // node, so the fields must be checked without one.
    EXPECT_THROW(p.Configure({{"kind", "dragons"}}), std::invalid_argument);
    EXPECT_THROW(p.Configure({{"prefubVariants", {999999}}}), std::invalid_argument);
    EXPECT_THROW(p.Configure({{"radious", 3}}), std::invalid_argument);
    EXPECT_THROW(p.Configure({{"interval", 0}}), std::invalid_argument);
}

// Each kind of point grows what it is named after, from the shipped catalogue: a point
// whose template were missing or of another kind would keep nothing alive.
TEST_F(ReplenishmentTest, EveryKindGrowsItsOwnTemplate) {
    AddGround(40);
    BuildNavMesh();
    struct Case {
        Kind kind;
        const char* name;
        bool animal, armoured, food;
    };
    const Case cases[] = {{Kind::boars, "animal_boar", true, false, false},
                          {Kind::mashroms, "food_mushroom", false, false, true},
                          {Kind::corn, "food_corn", false, false, true},
                          {Kind::giantSpider, "animal_giantSpider", true, false, false},
                          {Kind::scelets, "monster_skeleton", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Points from earlier passes remain in the scene, but no frames run here, so they make
        // nothing on their own.
        auto& p = Point(c.kind, {0, 0, 0}, 1);
        BaseTPCGameObject* made = p.TryReplenish();
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->Config(), nullptr);
        EXPECT_EQ(made->Config()->name, c.name);
        // The three flags are not exclusive: a skeleton must be both an animal and an armoured
        // monster.
        EXPECT_EQ(dynamic_cast<Animals*>(made) != nullptr, c.animal);
        EXPECT_EQ(dynamic_cast<ArmoredMonsterObject*>(made) != nullptr, c.armoured);
        EXPECT_EQ(dynamic_cast<FoodObject*>(made) != nullptr, c.food);
        EXPECT_EQ(p.TryReplenish(), nullptr);  // its one place is taken
        TPCObjectsManager::Remove(made->UniqID());
    }
}
