// The registry: identity pool order, registration errors, replace-all, events, ground
// snapping, near/far/reach queries with line of sight, and the calculator thread's life
// cycle on an injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"

using namespace QVTPC;
using engine::Quaternion;
using engine::Vector3;
using M = TPCObjectsManager;

namespace {

constexpr int kPlayerTemplate = 0;    // first character template
constexpr int kBreadTemplate = 4003;  // a food template
constexpr int kChestTemplate = 5002;  // a container

class Registry : public ::testing::Test {
  protected:
    void SetUp() override { M::ResetForTests(); }
    void TearDown() override {
        M::ResetForTests();
        engine::SceneManager::SetActiveScene(nullptr);
    }

    // A physics scene with a 100 x 100 m ground slab whose top is at y = 0.
    void MakeGround() {
        scene = std::make_unique<engine::Scene>("registry");
        engine::SceneManager::SetActiveScene(scene.get());
        engine::PhysicsWorld::Of(*scene);
        Box("ground", {0, -5, 0}, {100, 10, 100});
    }
    void Box(const char* name, Vector3 pos, Vector3 size) {
        engine::Node* n = scene->CreateNode(name);
        n->SetLayer(0);
        n->SetPosition(pos);
        n->AddComponent<engine::BoxCollider>().SetSize(size);
        engine::Physics::SyncTransforms();
    }

    static FoodObject* Food(Vector3 pos = {}) { return M::CreatNewFood(pos, Quaternion::identity(), -1); }

    std::unique_ptr<engine::Scene> scene;
};

// ---- identities ---------------------------------------------------------------------

TEST_F(Registry, FreedIdentitiesGoToTheBackOfTheQueue) {
    EXPECT_EQ(Food()->UniqID(), 0);
    EXPECT_EQ(Food()->UniqID(), 1);
    EXPECT_EQ(Food()->UniqID(), 2);
    M::Remove(1);
    for (int expected = 3; expected < M::_maxObjsCount; ++expected) ASSERT_EQ(Food()->UniqID(), expected);
    EXPECT_EQ(Food()->UniqID(), 1);
    // Every identity is now in use: the next creation fails and changes nothing.
    EXPECT_THROW(Food(), std::length_error);
    EXPECT_EQ(M::Count(), static_cast<std::size_t>(M::_maxObjsCount));
    M::Remove(77);
    EXPECT_EQ(Food()->UniqID(), 77);
}

TEST_F(Registry, RemovingAnUnregisteredIdentityThrowsAndChangesNothing) {
    Food();
    EXPECT_THROW(M::Remove(5), std::invalid_argument);
    EXPECT_THROW(M::Remove(-1), std::invalid_argument);
    EXPECT_THROW(M::Remove(10000), std::invalid_argument);
    M::Remove(0);
    EXPECT_THROW(M::Remove(0), std::invalid_argument);
    EXPECT_EQ(M::Count(), 0u);
    // The failed removals did not put identities into the queue.
    EXPECT_EQ(Food()->UniqID(), 1);
}

std::unique_ptr<BaseTPCGameObject> Loaded(int id, Vector3 pos = {}) {
    auto r = std::make_unique<FoodObject>(id, -1, pos, Quaternion::identity());
    r->InitBeforeSerialize();  // stores the pose, as a saved record has it
    return r;
}

TEST_F(Registry, ReplaceAllRebuildsTheQueueFromTheIdentitiesLeft) {
    Food();
    Food();
    std::vector<std::unique_ptr<BaseTPCGameObject>> list;
    for (int id : {0, 5, 7}) list.push_back(Loaded(id));
    M::AllObjects(std::move(list));
    EXPECT_EQ(M::GetAll(), (std::vector<int>{0, 5, 7}));
    std::vector<int> next;
    for (int i = 0; i < 6; ++i) next.push_back(Food()->UniqID());
    EXPECT_EQ(next, (std::vector<int>{1, 2, 3, 4, 6, 8}));
}

TEST_F(Registry, ReplaceAllRejectsBadListsBeforeChangingAnything) {
    Food();
    struct Case {
        const char* what;
        std::vector<int> ids;  // -2 stands for a null record
    };
    for (const Case& c : {Case{"duplicate", {3, 4, 3}}, Case{"out of range", {1, 10000}},
                          Case{"negative", {-1}}, Case{"null", {2, -2}}}) {
        std::vector<std::unique_ptr<BaseTPCGameObject>> list;
        for (int id : c.ids) list.push_back(id == -2 ? nullptr : Loaded(id));
        EXPECT_THROW(M::AllObjects(std::move(list)), std::invalid_argument) << c.what;
        EXPECT_EQ(M::GetAll(), (std::vector<int>{0})) << c.what;
    }
    EXPECT_EQ(Food()->UniqID(), 1);
}

TEST_F(Registry, ReplaceAllAnnouncesInListOrderThenRestoresStoredPoses) {
    std::vector<std::pair<int, Vector3>> created;
    M::OnCreated.Subscribe([&](int id) { created.emplace_back(id, M::Get(id)->Position()); });
    std::vector<std::unique_ptr<BaseTPCGameObject>> list;
    list.push_back(Loaded(7, {1, 2, 3}));
    list.push_back(Loaded(0, {4, 5, 6}));
    for (auto& r : list) r->SetPosition({9, 9, 9});  // moved after saving: the stored pose wins
    M::AllObjects(std::move(list));
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].first, 7);
    EXPECT_EQ(created[1].first, 0);
    EXPECT_EQ(created[0].second, (Vector3{9, 9, 9}));  // announced before the pose is restored
    EXPECT_EQ(M::Get(7)->Position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(M::Get(0)->Position(), (Vector3{4, 5, 6}));
}

TEST_F(Registry, ARecordCreatedWhileAListIsRegisteredGetsAFreeIdentity) {
    // A fresh registry (no queue yet) and a handler that makes a record on the first
    // announcement: it must not take an identity a later record of the list holds.
    int made = -1;
    M::OnCreated.Subscribe([&](int id) {
        if (id == 0 && made < 0) made = Food()->UniqID();
    });
    std::vector<std::unique_ptr<BaseTPCGameObject>> list;
    for (int id : {0, 1, 2}) list.push_back(Loaded(id));
    ASSERT_NO_THROW(M::AllObjects(std::move(list)));
    EXPECT_EQ(made, 3);
    EXPECT_EQ(M::GetAll(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(Food()->UniqID(), 4);
}

TEST_F(Registry, ListOrderReusesFreedSlotsAndSavingStoresPoses) {
    Food();
    Food();
    Food();
    M::Remove(1);
    FoodObject* moved = Food();  // identity 3 takes the freed place
    moved->SetPosition({3, 0, 3});
    const auto& all = M::AllObjects();
    std::vector<int> ids;
    for (auto* r : all) ids.push_back(r->UniqID());
    EXPECT_EQ(ids, (std::vector<int>{0, 3, 2}));
    ASSERT_NE(moved->SerializeblePosition(), nullptr);
    EXPECT_EQ(moved->SerializeblePosition()->GetPos(), (Vector3{3, 0, 3}));
    EXPECT_EQ(&M::AllObjects(), &all);
}

TEST_F(Registry, ClearAllEmptiesSilentlyAndRestartsIdentitiesAtZero) {
    Food();
    Food();
    int events = 0;
    M::OnCreated.Subscribe([&](int) { ++events; });
    M::OnRemoved.Subscribe([&](int) { ++events; });
    M::ClearAll();
    EXPECT_EQ(events, 0);
    EXPECT_EQ(M::Count(), 0u);
    EXPECT_EQ(Food()->UniqID(), 0);
    EXPECT_EQ(events, 1);
}

// ---- look-up and events -------------------------------------------------------------

TEST_F(Registry, EventsFollowCreationAndRemoval) {
    std::vector<std::string> seen;
    M::OnCreated.Subscribe(
        [&](int id) { seen.push_back("+" + std::to_string(id) + (M::Get(id) ? "" : "?")); });
    M::OnRemoved.Subscribe(
        [&](int id) { seen.push_back("-" + std::to_string(id) + (M::Get(id) ? "?" : "")); });
    Food();
    Food();
    M::Remove(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"+0", "+1", "-0"}));
}

TEST_F(Registry, FindByClassExactOrDerived) {
    M::CreatNewFood({}, Quaternion::identity(), kBreadTemplate);
    M::CreatNewNoTradeble({}, Quaternion::identity(), -1);
    M::CreatNewInteractObject(enums::InterObjectTypes::bed, {}, Quaternion::identity(), -1);
    M::CreatNewInteractObject(enums::InterObjectTypes::container, {}, Quaternion::identity(), kChestTemplate);
    EXPECT_EQ(M::GetAll<FoodObject>(false).size(), 1u);
    EXPECT_EQ(M::GetAll<TakebleObject>(false).size(), 0u);
    EXPECT_EQ(M::GetAll<TakebleObject>(true).size(), 2u);
    EXPECT_EQ(M::GetAll<InteractiveObject>(true).size(), 4u);
    EXPECT_EQ(M::GetAll(typeid(BedRepairIntrObj)).size(), 1u);
    EXPECT_EQ(M::GetAll(typeid(LockedContainerObj)).size(), 1u);
    EXPECT_NE(M::GetAs<BedRepairIntrObj>(2), nullptr);
    EXPECT_EQ(M::GetAs<BedRepairIntrObj>(3), nullptr);
    EXPECT_EQ(M::Get(42), nullptr);
}

TEST_F(Registry, BeingsGetTheirTemplateStrengthAndDexterityAndAHeading) {
    using P = LifeObject::SpecifedParams;
    struct Case {
        const char* what;
        int prefubId;
        std::function<LifeObject*(int)> create;                 // yAxis 90 at the origin
        std::function<std::unique_ptr<LifeObject>(int)> plain;  // the same record, never registered
    };
    const Vector3 at{};
    const Quaternion yaw = Quaternion::Euler(0, 90, 0);
    const Case cases[] = {
        {"guard captain", 8, [&](int t) -> LifeObject* { return M::CreatNewHuman(at, 90, t); },
         [&](int t) -> std::unique_ptr<LifeObject> {
             return std::make_unique<HumanoidObject>(9999, t, at, yaw);
         }},
        {"wolf", 3001, [&](int t) -> LifeObject* { return M::CreatNewAnimal(at, 90, t); },
         [&](int t) -> std::unique_ptr<LifeObject> {
             return std::make_unique<AllEatAnimalObj>(9999, t, at, yaw);
         }},
        {"skeleton", 6002, [&](int t) -> LifeObject* { return M::CreatNewArmoredMonster(at, 90, t); },
         [&](int t) -> std::unique_ptr<LifeObject> {
             return std::make_unique<ArmoredMonsterObject>(9999, t, at, yaw);
         }},
    };
    for (const Case& c : cases) {
        const auto* tmpl = dynamic_cast<const GameDataBase::Life*>(GameDataBase::Get(c.prefubId));
        ASSERT_NE(tmpl, nullptr) << c.what;
        ASSERT_NE(tmpl->Strength, 0.0f) << c.what << ": the case needs a template that adds something";
        LifeObject* made = c.create(c.prefubId);
        auto plain = c.plain(c.prefubId);
        EXPECT_FLOAT_EQ(made->GetParametr(P::strength) - plain->GetParametr(P::strength), tmpl->Strength)
            << c.what;
        EXPECT_FLOAT_EQ(made->GetParametr(P::dexterity) - plain->GetParametr(P::dexterity), tmpl->Dexterity)
            << c.what;
        EXPECT_NEAR(made->Rotation().eulerAngles().y, 90.0f, 1e-3f) << c.what;
        EXPECT_NEAR(made->Rotation().eulerAngles().x, 0.0f, 1e-3f) << c.what;
    }

    // A template that is not a being's (or none) adds nothing and still makes the record.
    engine::LogCapture log;
    for (int notALife : {kBreadTemplate, -1}) {
        HumanoidObject* h = M::CreatNewHuman(at, 0, notALife);
        HumanoidObject plain(9999, notALife, at, Quaternion::identity());
        EXPECT_EQ(M::Get(h->UniqID()), h);
        EXPECT_FLOAT_EQ(h->GetParametr(P::strength), plain.GetParametr(P::strength)) << notALife;
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "is not a life template"), 2u);
}

TEST_F(Registry, RemovingACarriedItemTakesItOutOfItsContainer) {
    HumanoidObject* owner = M::CreatNewHuman({}, 0, kPlayerTemplate);
    FoodObject* bread = M::CreatNewFood({}, Quaternion::identity(), kBreadTemplate);
    bread->StartUse(owner->UniqID());
    ASSERT_EQ(owner->Inventory(), (std::vector<int>{bread->UniqID()}));
    M::Remove(bread->UniqID());
    EXPECT_TRUE(owner->Inventory().empty());
    EXPECT_EQ(M::Get(1), nullptr);
}

// ---- ground snap ---------------------------------------------------------------------

TEST_F(Registry, NewRecordsAreSnappedToGroundWithinTheRayLimits) {
    MakeGround();
    struct Case {
        Vector3 start;
        float expectedY;
    } cases[] = {
        {{0, 1.9f, 0}, 0.0f},                           // up to 2 m above: onto the ground
        {{1, 0.2f, 0}, 0.0f},   {{2, -0.9f, 0}, 0.0f},  // up to 1 m below the surface: back up
        {{3, 2.5f, 0}, 2.5f},                           // higher: keeps its position
        {{4, -1.5f, 0}, -1.5f},  // too deep: the ray starts inside and finds no surface above
        {{80, 1.0f, 0}, 1.0f},   // nothing below
    };
    for (const auto& c : cases) {
        FoodObject* f = Food(c.start);
        EXPECT_NEAR(f->Position().y, c.expectedY, 1e-4f) << "start y " << c.start.y << " x " << c.start.x;
        EXPECT_EQ(f->Position().x, c.start.x);
    }
}

// ---- proximity queries ----------------------------------------------------------------

class RegistryProximity : public Registry {
  protected:
    void SetUp() override {
        Registry::SetUp();
        // A frozen clock: the thread, once started, never times out during a test and
        // a cycle only runs when the test asks for it.
        M::SetClock([] { return M::Clock::time_point{}; });
    }
};

TEST_F(RegistryProximity, NearAndFarListsFromACycle) {
    HumanoidObject* player = M::CreatNewHuman({0, 0, 0}, 0, kPlayerTemplate);
    M::CreatNewFood({0, 0, 10}, Quaternion::identity(), kBreadTemplate);                       // 1: near
    M::CreatNewFood({0, 0, 5}, Quaternion::identity(), kBreadTemplate);                        // 2: nearer
    M::CreatNewFood({0, 0, 40}, Quaternion::identity(), kBreadTemplate);                       // 3: too far
    FoodObject* carried = M::CreatNewFood({0, 0, 1}, Quaternion::identity(), kBreadTemplate);  // 4
    M::CreatNewFood({0, 0, 2}, Quaternion::identity(), -1);  // 5: no template
    carried->StartUse(player->UniqID());
    ASSERT_GE(carried->TakedBy(), 0);

    EXPECT_TRUE(M::GetClosest(0).empty());  // nothing published yet
    M::RunCalculatorCycle();
    EXPECT_EQ(M::GetClosest(0), (std::vector<int>{2, 1}));
    EXPECT_EQ(M::GetFarest(0), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(M::GetClosest(1).empty());  // items have no lists
    // Far lists are built once per cycle and handed out as the same array.
    EXPECT_TRUE(M::GetFarest(0).SameStorage(M::GetFarest(0)));

    // The visibility distance comes from the handlers' setting.
    M::DistForVisibleObj = 100.0f;
    IdArray before = M::GetClosest(0);
    M::RunCalculatorCycle();
    EXPECT_EQ(M::GetClosest(0), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(before, (std::vector<int>{2, 1}));  // a held array is never changed
}

TEST_F(RegistryProximity, SightAndReachAreCheckedAtQueryTime) {
    MakeGround();
    M::CreatNewHuman({0, 0, 0}, 0, kPlayerTemplate);                                        // 0
    auto* chest = M::CreatNewInteractObject(enums::InterObjectTypes::container, {0, 0, 2},  // 1
                                            Quaternion::identity(), kChestTemplate);
    M::CreatNewInteractObject(enums::InterObjectTypes::container, {0, 0, -2},  // 2: behind
                              Quaternion::identity(), kChestTemplate);
    M::CreatNewFood({0, 0, 8}, Quaternion::identity(), kBreadTemplate);  // 3
    M::CreatNewFood({8, 0, 0}, Quaternion::identity(), kBreadTemplate);  // 4
    M::RunCalculatorCycle();
    EXPECT_EQ(M::GetClosest(0), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(M::GetObjectsForUse(0), (std::vector<int>{1}));
    EXPECT_EQ(M::GetVisible(0, 10), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(M::GetVisible(0, 2), (std::vector<int>{1, 2}));
    EXPECT_TRUE(M::GetVisible(0, 0).empty());
    EXPECT_TRUE(M::GetVisible(0, -3).empty());

    // A wall between the player and records 1 and 3 (the lists stay, sight does not).
    Box("wall", {0, 1.5f, 1.2f}, {4, 3, 0.2f});
    EXPECT_FALSE(M::IsVisible(0, 1));
    EXPECT_TRUE(M::IsVisible(0, 4));
    EXPECT_EQ(M::GetVisible(0, 10), (std::vector<int>{2, 4}));
    EXPECT_TRUE(M::GetObjectsForUse(0).empty());
    EXPECT_FALSE(M::IsVisible(0, 99));
    EXPECT_FALSE(M::IsVisible(99, 0));
    EXPECT_TRUE(M::CanBeUsedByDist(*M::Get(0), *chest));
}

TEST_F(RegistryProximity, RemovingAHumanoidDropsItsReachList) {
    M::CreatNewHuman({0, 0, 0}, 0, kPlayerTemplate);
    M::CreatNewInteractObject(enums::InterObjectTypes::container, {0, 0, 2}, Quaternion::identity(),
                              kChestTemplate);
    M::RunCalculatorCycle();
    ASSERT_EQ(M::GetObjectsForUse(0).size(), 0u + 1);
    M::Remove(0);
    EXPECT_TRUE(M::GetObjectsForUse(0).empty());
    // The near table keeps naming removed records until the next cycle; callers look
    // each identity up.
    EXPECT_EQ(M::GetClosest(0), (std::vector<int>{1}));
    M::RunCalculatorCycle();
    EXPECT_TRUE(M::GetClosest(0).empty());
}

// ---- the calculator thread ------------------------------------------------------------

class ManualClock {
  public:
    M::Clock::time_point Now() const {
        return M::Clock::time_point{} + std::chrono::milliseconds(ms_.load());
    }
    void Advance(int ms) { ms_ += ms; }

  private:
    std::atomic<long long> ms_{1000};
};

template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

TEST_F(Registry, CalculatorStartsOnQueryAndStopsFiveSecondsAfterTheLast) {
    engine::LogCapture log;
    ManualClock clock;
    M::SetClock([&clock] { return clock.Now(); });
    EXPECT_FALSE(M::IsCalculatorRunning());

    M::GetClosest(0);
    EXPECT_TRUE(M::IsCalculatorRunning());
    ASSERT_TRUE(
        WaitFor([&] { return log.Contains(engine::LogLevel::Info, "RPGObjectManeger Calculator Started"); }));

    clock.Advance(4900);
    std::this_thread::sleep_for(std::chrono::milliseconds(450));  // two cycles
    EXPECT_TRUE(M::IsCalculatorRunning());
    M::GetFarest(0);  // keeps it alive: 5 s from now
    clock.Advance(4900);
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    EXPECT_TRUE(M::IsCalculatorRunning());

    clock.Advance(100);
    ASSERT_TRUE(WaitFor([] { return !M::IsCalculatorRunning(); }));
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "RPGObjectManeger Calculator Stopped"), 1u);

    // A later query restarts it: one started/stopped pair per run.
    M::GetObjectsForUse(0);
    EXPECT_TRUE(M::IsCalculatorRunning());
    clock.Advance(5000);
    ASSERT_TRUE(WaitFor([] { return !M::IsCalculatorRunning(); }));
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "RPGObjectManeger Calculator Started"), 2u);
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "RPGObjectManeger Calculator Stopped"), 2u);
}

// A clock in microseconds that only the test moves, one frame at a time.
class FrameClock {
  public:
    M::Clock::time_point Now() const {
        return M::Clock::time_point{} + std::chrono::microseconds(us_.load());
    }
    void Advance(long long us) { us_ += us; }

  private:
    std::atomic<long long> us_{1'000'000};
};

// The game's rates on the threaded path: 30 frames a second, each frame offering the
// calculator a snapshot (as the object handlers do), and one query a second (the
// handlers' periodic visibility update). Every cycle is waited for, so the tables seen
// are the same on every run.
TEST_F(Registry, ThreadedNearListsAreAtMostOneCycleOldAtTheGamesQueryRate) {
    FrameClock clock;
    M::SetClock([&clock] { return clock.Now(); });
    M::CreatNewHuman({0, 0, 0}, 0, kPlayerTemplate);
    FoodObject* bread = M::CreatNewFood({0, 0, 60}, Quaternion::identity(), kBreadTemplate);
    constexpr long long kFrameUs = 1'000'000 / 30;
    constexpr auto kPatience = std::chrono::seconds(20);

    std::vector<std::vector<int>> perSecond;  // the near list of each periodic query
    int handed = 0;
    for (int frame = 1; frame <= 5 * 30; ++frame) {
        clock.Advance(kFrameUs);
        if (M::OfferSnapshot()) {
            ++handed;
            ASSERT_TRUE(M::WaitForCalculator(kPatience));
        }
        if (frame % 30 != 0) continue;
        perSecond.push_back(M::GetClosest(0).ToVector());
        ASSERT_TRUE(M::WaitForCalculator(kPatience));
        // Right after the update of second 2 the bread comes near; after second 3's it
        // goes away again.
        if (frame == 2 * 30) bread->SetPosition({0, 0, 10});
        if (frame == 3 * 30) bread->SetPosition({0, 0, 60});
    }
    M::StopCalculator();
    // Nothing before the first query started the thread; then a cycle every 200 ms.
    EXPECT_GE(handed, 19);
    EXPECT_LE(handed, 21);
    const std::vector<int> none, bread1{bread->UniqID()};
    EXPECT_EQ(perSecond, (std::vector<std::vector<int>>{none, none, bread1, none, none}))
        << "the update after an arrival lists it; one query old would list it a second late";
}

TEST_F(Registry, QueriesFeedTheCalculatorWhenNobodyOffersSnapshots) {
    FrameClock clock;
    M::SetClock([&clock] { return clock.Now(); });
    M::CreatNewHuman({0, 0, 0}, 0, kPlayerTemplate);
    M::CreatNewFood({0, 0, 3}, Quaternion::identity(), kBreadTemplate);
    EXPECT_TRUE(M::GetClosest(0).empty());  // starts the thread; first cycle due in 200 ms
    EXPECT_FALSE(M::OfferSnapshot()) << "not due yet";
    clock.Advance(300'000);
    M::GetClosest(0);  // due, but not a whole period overdue: left for the per-frame offer
    ASSERT_TRUE(M::WaitForCalculator(std::chrono::seconds(20)));
    EXPECT_TRUE(M::GetClosest(0).empty());
    clock.Advance(200'000);
    M::GetClosest(0);  // overdue by a period: the query hands the snapshot over itself
    ASSERT_TRUE(M::WaitForCalculator(std::chrono::seconds(20)));
    EXPECT_EQ(M::GetClosest(0), (std::vector<int>{1}));
    M::StopCalculator();
    EXPECT_TRUE(M::WaitForCalculator(std::chrono::milliseconds(1))) << "a stopped calculator owes nothing";
}

TEST_F(Registry, CalculatorThreadPublishesWhileQueriesArrive) {
    M::CreatNewHuman({0, 0, 0}, 0, kPlayerTemplate);
    M::CreatNewFood({0, 0, 3}, Quaternion::identity(), kBreadTemplate);
    // The main thread keeps querying (and so hands over snapshots) while it moves the
    // item; the thread's tables follow.
    ASSERT_TRUE(WaitFor([] { return M::GetClosest(0) == std::vector<int>{1}; }));
    M::Get(1)->SetPosition({0, 0, 60});
    ASSERT_TRUE(WaitFor([] { return M::GetClosest(0).empty(); }));
    EXPECT_EQ(M::GetFarest(0), (std::vector<int>{1}));
    M::Get(1)->SetPosition({0, 0, 4});
    for (int i = 0; i < 20; ++i) {  // creations and removals while the thread runs
        auto* f = Food({static_cast<float>(i), 0, 0});
        M::GetClosest(0);
        M::Remove(f->UniqID());
    }
    ASSERT_TRUE(WaitFor([] { return M::GetClosest(0) == std::vector<int>{1}; }));
    M::StopCalculator();
    EXPECT_FALSE(M::IsCalculatorRunning());
}

}  // namespace
