// Handler table: the round robin, elapsed time, the corpse cleaner, scene objects and
// visibility around the player.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>

#include "SimulationFixture.hpp"
#include "core/records/Animals.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/records/WeatherObject.hpp"

using namespace QVTPC;

namespace {
// Checks how each record gets a handler, how handlers are visited in turn, and when a record has
// an object in the scene. Records come from TPCObjectsManager, OnCreated gives them a handler, and
// AddVisibleHandler or the pre-handler adds the scene object. The first tests drive
// ObjectsHandlers by hand with explicit times; the later ones add a pre-handler, which does this
// wiring itself and chooses by distance from the player. Handlers, records and the time multiplier
// are static state shared by all of these, so the order of calls inside a test matters.
constexpr int kPlayer = 0;
constexpr int kTownsman = 1;
constexpr int kBoar = 3000;
constexpr int kBread = 4003;

// Deals the largest finite float as damage, so the being dies whatever its health.
void Kill(LifeObject& life) {
    DamageParameters d(-1, life.UniqID(), std::numeric_limits<float>::max());
    life.SetDamage(d);
}
}  // namespace

class HandlersTest : public SimulationTest {};

TEST_F(HandlersTest, RoundRobinVisitsFivePerFrameInCreationOrder) {
    ObjectsHandlers::OnCreated(TPCObjectsManager::CreatNewFood({0, 0, 0}, {}, kBread)->UniqID());
    ObjectsHandlers::OnCreated(TPCObjectsManager::CreatNewFood({1, 0, 0}, {}, kBread)->UniqID());
    ObjectsHandlers::OnCreated(TPCObjectsManager::CreatNewFood({2, 0, 0}, {}, kBread)->UniqID());
    std::vector<int> visits;
    // The id is captured by value, so each subscription keeps its own, while all of them write to
    // the one list.
    for (int id : ObjectsHandlers::Order())
        ObjectsHandlers::GetHandler(id)->_baseUpdater.Subscribe(
            [&visits, id](float) { visits.push_back(id); });

    ObjectsHandlers::Update(1.0);
    // Five visits over three handlers wrap round: 0, 1, 2, 0, 1. The cursor then stands at index
    // 2.
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(ObjectsHandlers::CurrentUpdIndex(), 2u);
    ObjectsHandlers::Update(2.0);
    // The second frame starts where the first stopped and adds 2, 0, 1, 2, 0. Starting again at 0
    // would favour the oldest handlers.
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
}

TEST_F(HandlersTest, VisitAdvancesTheRecordByTheWholeElapsedTimeTimesTheMultiplier) {
    // The weather record turns elapsed time into world time at 50x: an easy probe.
    int weather = TPCObjectsManager::CreateWeather(WorldDateTime(856, 5, 2, 8).Ticks())->UniqID();
    ObjectsHandlers::OnCreated(weather);
    std::vector<float> deltas;
    ObjectsHandlers::GetHandler(weather)->_baseUpdater.Subscribe([&](float d) { deltas.push_back(d); });

    ObjectsHandlers::Update(10.0);  // handler made at time 0; five visits: 10 s, then 0 four times
    // With a single handler all five visits of the frame fall to it. The first takes the whole
    // elapsed time and leaves none for the others.
    ASSERT_EQ(deltas.size(), 5u);
    EXPECT_FLOAT_EQ(deltas[0], 10.0f);
    EXPECT_FLOAT_EQ(deltas[1], 0.0f);
    // 10 s at 50x is 500 world seconds, or 8 min 20 s after 08:00.
    EXPECT_EQ(GameGlobalTimer::CurrentData().ToString(), "0856-05-02 08:08:20");

    BaseObjectHandler::UpdateTimeMultiplier = BaseObjectHandler::SleepTimeMultiplier;
    ObjectsHandlers::Update(11.0);  // 1 s asleep = 100 s of record time = 5000 world seconds
    // Index 5 is the first visit of the second frame. The multiplier scales the 1 s since the last
    // visit, not the time before it.
    EXPECT_FLOAT_EQ(deltas[5], 100.0f);
    // 5000 s is 1 h 23 min 20 s, added to 08:08:20.
    EXPECT_EQ(GameGlobalTimer::CurrentData().ToString(), "0856-05-02 09:31:40");
}

// Empties a body in two steps, because golds, arrows and bolts are kept as counts and are not
// reached by the loop over the items.
static void LootBare(ContainerObject& body) {
    for (int item : body.Inventory()) TPCObjectsManager::GetAs<TakebleObject>(item)->StartUse(-1);
    for (auto type : {ContainerObject::CollectebleTypes::golds, ContainerObject::CollectebleTypes::arrows,
                      ContainerObject::CollectebleTypes::bolts})
        body.RemoveCollectebleCount(type, body.GetCollectebleCount(type));
}

TEST_F(HandlersTest, CorpseIsRemovedOnlyOnceLootedEmpty) {
    // The player, dead and bare, is never cleared: identity 0 stays the player.
    auto* player = TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer);
    // The exemption goes by identity, so the test means something only if the player really has 0.
    ASSERT_EQ(player->UniqID(), 0);
    auto* looted = TPCObjectsManager::CreatNewAnimal({0, 0, 0}, 0, kBoar);
    auto* carrying = TPCObjectsManager::CreatNewHuman({5, 0, 0}, 0, kTownsman);
    auto* alive = TPCObjectsManager::CreatNewAnimal({9, 0, 0}, 0, kBoar);
    auto* bread = TPCObjectsManager::CreatNewFood({5, 0, 0}, {}, kBread);
    bread->StartUse(carrying->UniqID());
    ASSERT_EQ(bread->TakedBy(), carrying->UniqID());
    for (int id : TPCObjectsManager::GetAll()) ObjectsHandlers::OnCreated(id);
    // There is no pre-handler here to pass removals on, so the test does it; otherwise the handler
    // of a removed record would stay behind.
    TPCObjectsManager::OnRemoved.Subscribe([](int id) { ObjectsHandlers::OnDestroy(id); });
    Kill(*player);
    Kill(*looted);
    Kill(*carrying);
    // Loot the boar's body bare (beings may leave goods when they die).
    LootBare(*looted);
    // Made as bare as the boar, so only its identity can spare the player.
    LootBare(*player);
    ASSERT_TRUE(looted->IsConteinerEmpty());
    ASSERT_TRUE(player->IsConteinerEmpty());
    ASSERT_TRUE(player->IsDead());
    // Identities are copied before the update, because the pointer to the looted boar must not be
    // used once its record is removed.
    int lootedId = looted->UniqID(), carryingId = carrying->UniqID(), aliveId = alive->UniqID();

    // Five handlers and five visits: each is reached once, even though one of them is removed
    // during the round.
    ObjectsHandlers::Update(1.0);
    EXPECT_EQ(TPCObjectsManager::Get(lootedId), nullptr);
    EXPECT_EQ(ObjectsHandlers::GetHandler(lootedId), nullptr);
    EXPECT_NE(TPCObjectsManager::Get(0), nullptr);
    EXPECT_NE(TPCObjectsManager::Get(carryingId), nullptr);
    EXPECT_NE(TPCObjectsManager::Get(aliveId), nullptr);
    // The round robin went on over the remaining handlers without skipping one.
    EXPECT_EQ(ObjectsHandlers::Order(), (std::vector<int>{0, carryingId, aliveId, bread->UniqID()}));

    for (int item : carrying->Inventory())
        TPCObjectsManager::GetAs<TakebleObject>(item)->StartUse(-1);  // looted
    // Four handlers are left for five visits, so the townsman is reached wherever the cursor
    // stands.
    ObjectsHandlers::Update(2.0);
    EXPECT_EQ(TPCObjectsManager::Get(carryingId), nullptr);
    // The player, the living boar and the bread remain.
    EXPECT_EQ(ObjectsHandlers::HandlerCount(), 3u);
    EXPECT_NE(TPCObjectsManager::Get(0), nullptr);
    TPCObjectsManager::CollectRemoved();
}

TEST_F(HandlersTest, AHandlerPerIdentityIsAnError) {
    int id = TPCObjectsManager::CreatNewFood({0, 0, 0}, {}, kBread)->UniqID();
    ObjectsHandlers::OnCreated(id);
    // The second call is refused without replacing or doubling the first handler.
    EXPECT_THROW(ObjectsHandlers::OnCreated(id), std::logic_error);
    EXPECT_EQ(ObjectsHandlers::HandlerCount(), 1u);
}

TEST_F(HandlersTest, SceneObjectsByKind) {
    int player = TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer)->UniqID();
    int boar = TPCObjectsManager::CreatNewAnimal({3, 0, 0}, 90, kBoar)->UniqID();
    int bread = TPCObjectsManager::CreatNewFood({1, 0, 2}, {}, kBread)->UniqID();
    int weather = TPCObjectsManager::CreateWeather(0)->UniqID();
    for (int id : {player, boar, bread, weather}) {
        // The handler has to exist before its record is made visible.
        ObjectsHandlers::OnCreated(id);
        ObjectsHandlers::AddVisibleHandler(id);
    }
    ASSERT_NE(ObjectsHandlers::Get(boar), nullptr);
    EXPECT_EQ(ObjectsHandlers::Get(boar)->name(), "Character");
    // The heading given at creation becomes the turn about y; the tolerance allows for rounding in
    // the rotation.
    EXPECT_NEAR(ObjectsHandlers::Get(boar)->eulerAngles().y, 90.0f, 0.01f);
    EXPECT_NE(ObjectsHandlers::Get(boar)->GetComponent<engine::CapsuleCollider>(), nullptr);
    ASSERT_NE(ObjectsHandlers::Get(bread), nullptr);
    EXPECT_EQ(ObjectsHandlers::Get(bread)->name(), "MWeapon");
    EXPECT_EQ(ObjectsHandlers::Get(bread)->position(), (engine::Vector3{1, 0, 2}));
    // A record without a scene template is visible without a scene object.
    EXPECT_EQ(ObjectsHandlers::Get(weather), nullptr);
    EXPECT_TRUE(ObjectsHandlers::HasVisibleEntry(weather));
    EXPECT_TRUE(ObjectsHandlers::GetHandler(weather)->IsVisible());

    // The reverse look-up, from node to identity; a node that belongs to no record gives -1, as
    // below.
    EXPECT_EQ(ObjectsHandlers::GetID(ObjectsHandlers::Get(boar)), boar);
    engine::Node* stray = scene->CreateNode("stray");
    EXPECT_EQ(ObjectsHandlers::GetID(stray), -1);

    ObjectsHandlers::RemoveVisibleHandler(boar);
    EXPECT_EQ(ObjectsHandlers::Get(boar), nullptr);
    // The handler stays and is only marked hidden, so the record goes on being updated out of
    // sight.
    EXPECT_FALSE(ObjectsHandlers::GetHandler(boar)->IsVisible());
    EXPECT_NE(TPCObjectsManager::Get(boar), nullptr);  // hiding never touches the record
}

TEST_F(HandlersTest, CarriedItemGetsNoSceneObject) {
    int owner = TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kTownsman)->UniqID();
    auto* bread = TPCObjectsManager::CreatNewFood({0, 0, 0}, {}, kBread);
    // Taken before it gets a handler, so the item already has an owner when visibility is asked
    // for.
    bread->StartUse(owner);
    ObjectsHandlers::OnCreated(bread->UniqID());
    ObjectsHandlers::AddVisibleHandler(bread->UniqID());
    EXPECT_EQ(ObjectsHandlers::Get(bread->UniqID()), nullptr);
}

// ---- the pre-handler ----------------------------------------------------------------

struct DistanceCase {
    // Measured along x from a player at the origin, so this one number is the whole distance.
    float distance;
    float visibleDistance;
    bool visible;
};

class PreHandlerDistance : public SimulationTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(PreHandlerDistance, RecordsCreatedNearThePlayerGetASceneObject) {
    // Set before the pre-handler is added, so its first choice already uses this limit.
    TPCObjectsPreHandler::DistForVisibleObj = GetParam().visibleDistance;
    TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer);
    auto& pre = AddPreHandler();
    Run(kFrame);  // finds the player and moves to it
    ASSERT_NE(pre.PlayerHum(), nullptr);
    EXPECT_NE(ObjectsHandlers::Get(0), nullptr);
    // Created after the pre-handler has started, so the handler comes from the creation itself and
    // not from the first pass over existing records.
    int id = TPCObjectsManager::CreatNewAnimal({GetParam().distance, 0, 0}, 0, kBoar)->UniqID();
    // Expected at every distance: the limit decides only about the scene object.
    EXPECT_NE(ObjectsHandlers::GetHandler(id), nullptr);
    EXPECT_EQ(ObjectsHandlers::Get(id) != nullptr, GetParam().visible);
}

// A boar at 35 is hidden with a limit of 30 and shown with 100, so the limit decides and not the
// distance alone. The other two cases lie 5 beyond or within their limits.
INSTANTIATE_TEST_SUITE_P(Distances, PreHandlerDistance,
                         ::testing::Values(DistanceCase{25, 30, true}, DistanceCase{35, 30, false},
                                           DistanceCase{35, 100, true}, DistanceCase{105, 100, false}));

class PreHandlerTest : public SimulationTest {};

TEST_F(PreHandlerTest, PeriodicUpdateFollowsTheNearAndFarLists) {
    TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer);
    // 10 and 50 lie on either side of the default visible distance.
    int near = TPCObjectsManager::CreatNewAnimal({10, 0, 0}, 0, kBoar)->UniqID();
    int far = TPCObjectsManager::CreatNewAnimal({50, 0, 0}, 0, kBoar)->UniqID();
    AddPreHandler();
    EXPECT_NE(ObjectsHandlers::Get(near), nullptr);
    EXPECT_EQ(ObjectsHandlers::Get(far), nullptr);
    // They trade places; the next periodic update (with a fresh proximity cycle) follows.
    TPCObjectsManager::Get(near)->SetPosition({60, 0, 0});
    TPCObjectsManager::Get(far)->SetPosition({5, 0, 0});
    // Has the near and far lists worked out in step with the update, so the result does not hang
    // on the timing of a thread.
    TPCObjectsPreHandler::SetSynchronousProximity(true);
    // Periodic updates come once a second, so 1.1 s is sure to contain one.
    Run(1.1f);
    EXPECT_EQ(ObjectsHandlers::Get(near), nullptr);
    EXPECT_NE(ObjectsHandlers::Get(far), nullptr);
    EXPECT_NE(ObjectsHandlers::Get(0), nullptr);
    TPCObjectsManager::StopCalculator();
}

TEST_F(PreHandlerTest, RemovedRecordLosesItsHandlerAndSceneObject) {
    TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer);
    int boar = TPCObjectsManager::CreatNewAnimal({3, 0, 0}, 0, kBoar)->UniqID();
    AddPreHandler();
    // A handle does not keep the node alive; it turns false once the node is destroyed, which
    // makes the check after the frame possible.
    engine::Handle<engine::Node> view = ObjectsHandlers::Get(boar);
    ASSERT_TRUE(view);
    TPCObjectsManager::Remove(boar);
    // The handler goes at once with the record, while the node lasts until the frame ends.
    EXPECT_EQ(ObjectsHandlers::GetHandler(boar), nullptr);
    Run(kFrame);
    EXPECT_FALSE(view);  // destroyed at the end of the frame
}

TEST_F(PreHandlerTest, FirstVisibilityChoiceIsMeasuredFromThePlayer) {
    // The camera node stands at the origin; the player is far from it.
    TPCObjectsManager::SetClock([] { return TPCObjectsManager::Clock::time_point{}; });  // no cycles
    TPCObjectsManager::CreatNewHuman({200, 0, 0}, 0, kPlayer);
    int byPlayer = TPCObjectsManager::CreatNewAnimal({210, 0, 0}, 0, kBoar)->UniqID();
    int byCamera = TPCObjectsManager::CreatNewAnimal({5, 0, 0}, 0, kBoar)->UniqID();
    // The node is made by hand so that the test can check where the pre-handler moves it.
    engine::Node* camera = scene->CreateNode("Camera");
    auto& pre = camera->AddComponent<TPCObjectsPreHandler>();
    // Nothing is set up before InitDelay has passed; the two extra frames let the start-up
    // complete.
    Run(TPCObjectsPreHandler::InitDelay + 2 * kFrame);
    ASSERT_TRUE(pre.Initialized());
    EXPECT_EQ(pre.PlayerHum(), TPCObjectsManager::Get(0));
    EXPECT_EQ(camera->position(), (engine::Vector3{200, 0, 0}));
    // Seen from the player the boars are 10 and 195 away, but from the origin 210 and 5. A choice
    // made before the camera node moved would turn both results round.
    EXPECT_NE(ObjectsHandlers::Get(byPlayer), nullptr);
    EXPECT_EQ(ObjectsHandlers::Get(byCamera), nullptr);
}

TEST_F(PreHandlerTest, ThreadedNearListsShowAnArrivalAtTheNextPeriodicUpdate) {
    // The calculator's clock follows the frames; every cycle is waited for.
    std::atomic<long long> us{0};
    TPCObjectsManager::SetClock(
        [&us] { return TPCObjectsManager::Clock::time_point{} + std::chrono::microseconds(us.load()); });
    TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer);
    int boar = TPCObjectsManager::CreatNewAnimal({50, 0, 0}, 0, kBoar)->UniqID();
    AddPreHandler();  // periodic update now and every second
    // Steps the game first, then the clock, then waits for the calculator, so no frame runs ahead
    // of the lists. The ASSERT leaves only the lambda, not the test.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            loop->RunFrames(1, kFrame);
            us += 1'000'000 / 30;
            ASSERT_TRUE(TPCObjectsManager::WaitForCalculator(std::chrono::seconds(20)));
        }
    };
    frames(63);  // 2.1 s: just after the update of second 2
    ASSERT_EQ(ObjectsHandlers::Get(boar), nullptr);
    TPCObjectsManager::Get(boar)->SetPosition({10, 0, 0});
    frames(29);  // 3.07 s: past the update of second 3
    EXPECT_NE(ObjectsHandlers::Get(boar), nullptr) << "shown by the first update after it came near";
    TPCObjectsManager::Get(boar)->SetPosition({50, 0, 0});
    // 122 frames in all, or about 4.07 s: past the update of second 4.
    frames(30);
    EXPECT_EQ(ObjectsHandlers::Get(boar), nullptr);
    // The clock refers to a local variable, so the thread has to stop before this function
    // returns.
    TPCObjectsManager::StopCalculator();
}

TEST_F(PreHandlerTest, EverySleepKindHidesTheWorldAndSpeedsItUpUntilTheSleeperGetsUp) {
    using IT = enums::InteractionType;
    TPCObjectsManager::SetClock([] { return TPCObjectsManager::Clock::time_point{}; });  // no thread cycles
    // With the clock held still the thread delivers no lists, so the periodic updates need them
    // worked out synchronously.
    TPCObjectsPreHandler::SetSynchronousProximity(true);
    auto* player = TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, kPlayer);
    auto* bed = TPCObjectsManager::CreatNewInteractObject(enums::InterObjectTypes::bed, {1, 0, 0},
                                                          engine::Quaternion::identity(), 5000);
    int boar = TPCObjectsManager::CreatNewAnimal({5, 0, 0}, 0, kBoar)->UniqID();
    auto& pre = AddPreHandler();
    Run(kFrame);
    ASSERT_EQ(pre.PlayerHum(), player);
    ASSERT_NE(ObjectsHandlers::Get(boar), nullptr);

    // Each kind at an hour at which it is not over at once, with energy to restore.
    const std::pair<IT, int> kinds[] = {{IT::sleepToNight, 15}, {IT::sleepToDay, 20}, {IT::sleepToRepair, 9}};
    for (auto [kind, hour] : kinds) {
        const std::string what(EnumName(kind));
        GameGlobalTimer::SetCurrentData(WorldDateTime(856, 5, 2, hour));
        // Low again for each kind, since the previous sleep may have restored it and a rested
        // sleeper would get up at once.
        player->SetParametr(LifeObject::SpecifedParams::energy, 10);
        player->SetPosition({0, 0, 0});
        // The bed has to be the object in use before an action on it can start.
        bed->StartUse(player->UniqID());
        player->StartActionOnActiveObject(kind);
        ASSERT_EQ(player->CurrentInterInteractionHum(), kind);
        EXPECT_TRUE(TPCObjectsPreHandler::SleepMode()) << what;
        EXPECT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 100.0f) << what;
        EXPECT_EQ(ObjectsHandlers::Get(boar), nullptr) << what;
        EXPECT_NE(ObjectsHandlers::Get(0), nullptr) << what << ": the sleeper keeps its own";
        // Made beside the sleeper, it stays hidden until the sleeper gets up.
        int newcomer = TPCObjectsManager::CreatNewAnimal({2, 0, 0}, 0, kBoar)->UniqID();
        EXPECT_NE(ObjectsHandlers::GetHandler(newcomer), nullptr) << what;
        EXPECT_EQ(ObjectsHandlers::Get(newcomer), nullptr) << what;
        // Long enough for a periodic update, had sleep not suspended them.
        Run(1.1f);
        EXPECT_EQ(ObjectsHandlers::Get(newcomer), nullptr) << what << ": no periodic update while asleep";

        // Getting up restores the speed at once, but the scene objects wait for the next periodic
        // update, hence the run below.
        bed->StopUse(player->UniqID());
        EXPECT_FALSE(TPCObjectsPreHandler::SleepMode()) << what;
        EXPECT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 1.0f) << what;
        Run(1.1f);
        EXPECT_NE(ObjectsHandlers::Get(boar), nullptr) << what << ": back at the next periodic update";
        EXPECT_NE(ObjectsHandlers::Get(newcomer), nullptr) << what;
        // Leaves only the boar beside the player for the next kind of sleep.
        TPCObjectsManager::Remove(newcomer);
    }

    // Using something that is not a bed is no sleep.
    auto* chest = TPCObjectsManager::CreatNewInteractObject(enums::InterObjectTypes::container, {0, 0, 1},
                                                            engine::Quaternion::identity(), 5002);
    player->SetPosition({0, 0, 0});
    // Takes the same path as the bed, so only the kind of object and action can make the
    // difference.
    chest->StartUse(player->UniqID());
    player->StartActionOnActiveObject(IT::tradeContainer);
    EXPECT_FALSE(TPCObjectsPreHandler::SleepMode());
    EXPECT_EQ(BaseObjectHandler::UpdateTimeMultiplier, 1.0f);
    EXPECT_NE(ObjectsHandlers::Get(boar), nullptr);
    TPCObjectsManager::StopCalculator();
}
