// World records: construction from templates, the save hooks (transient state copied
// into persisted fields and rebuilt after loading), and the shared record queries.
#include <gtest/gtest.h>

#include "RecordsFixture.hpp"
#include "engine/scene/Scene.hpp"

using namespace QVTPC;
using engine::Quaternion;
using engine::Vector3;
using skvtest::RecordsTest;

namespace {

// The slot is not stored but worked out from the template's weapon type. Six templates share five
// slots, as 2001 and 2005 both go to the bow slot, so only one of those two can occupy it at a
// time.
TEST_F(RecordsTest, WeaponSlotFollowsTheTemplatesWeaponType) {
    struct Case {
        int prefub;
        HumanoidObject::EquipTypes slot;
    } cases[] = {{2000, HumanoidObject::EquipTypes::meleeOneHand}, {2001, HumanoidObject::EquipTypes::bow},
                 {2002, HumanoidObject::EquipTypes::shield},       {2003, HumanoidObject::EquipTypes::armor},
                 {2004, HumanoidObject::EquipTypes::meleeTwoHand}, {2005, HumanoidObject::EquipTypes::bow}};
    // Each weapon needs its own identity because all six stay in the registry together.
    int id = 10;
    for (const auto& c : cases) {
        auto* w = registry.Add<WeaponObject>(id++, c.prefub, Vector3::zero(), Quaternion::identity());
        EXPECT_EQ(w->EuipType(), c.slot) << c.prefub;
        // For both the wearer and the holder, -1 means nobody; 0 cannot serve for that, since it
        // is the player's identity.
        EXPECT_EQ(w->EuipedBy(), -1);
        EXPECT_EQ(w->TakedBy(), -1);
        // The slot is derived again after loading.
        w->InitAfterDeserialize();
        EXPECT_EQ(w->EuipType(), c.slot) << c.prefub;
    }
}

// Each record class is built once with the arguments it needs, and the state it must have before
// anything acts on it is checked. Records without a template report -1 as PrefubId, and those
// without a place in the world have a null pose.
TEST_F(RecordsTest, EveryRecordClassStartsWithItsDefaults) {
    const Vector3 pos(1, 2, 3);
    const Quaternion rot = Quaternion::Euler(0, 30, 0);

    // Template 1 is of level 3, so experience and points must be filled in by the constructor to
    // agree with that level.
    auto* guard = registry.Add<HumanoidObject>(1, 1, pos, rot);
    EXPECT_EQ(guard->Config(), GameDataBase::Get(1));
    EXPECT_EQ(guard->GetName(), "guard");
    EXPECT_EQ(guard->CurrentUserID(), -1);
    EXPECT_EQ(guard->CurrentInteractionIo(), InteractiveObject::InteractionType::none);
    EXPECT_EQ(guard->InterObjectType(), InteractiveObject::InterObjectTypes::human);
    EXPECT_EQ(guard->CurrentInterObject(), -1);
    EXPECT_TRUE(guard->EquipedAmmos().empty());
    EXPECT_TRUE(guard->Inventory().empty());
    // Experience of the template's level (3): 400, and two points for the two levels.
    EXPECT_FLOAT_EQ(guard->SpecifidParams().GetOr(LifeObject::SpecifedParams::expirence, -1), 400);
    EXPECT_FLOAT_EQ(guard->GetParametr(LifeObject::SpecifedParams::expPoints), 2);
    EXPECT_FLOAT_EQ(guard->GetParametr(LifeObject::DependetParams::level), 3);
    EXPECT_FLOAT_EQ(guard->GetParametr(LifeObject::DependetParams::defenceCurrent),
                    2);  // template DefenseBonus
    // Home is the pose at creation; a non-player activates no quests.
    EXPECT_EQ(guard->HumAiKnowelegeBase().HomePosition().GetPos(), pos);
    EXPECT_FLOAT_EQ(guard->HumAiKnowelegeBase().HomePositionRandom(), 5.0f);
    EXPECT_TRUE(guard->HumAiKnowelegeBase().activeQuests.empty());
    ASSERT_NE(guard->SerializeblePosition(), nullptr);

    auto* boar = registry.Add<AllEatAnimalObj>(2, 3000, pos, rot);
    EXPECT_EQ(boar->HomePosition(), pos);
    EXPECT_FLOAT_EQ(boar->GetParametr(LifeObject::DependetParams::attackDistMeele), 1.75f);

    // Kind and count are passed to the constructor, so a pile made this way does not depend on the
    // count in its template.
    auto* pile = registry.Add<CollectebleObjects>(3, 1000, CollectebleObjects::Types::arrows, 12, pos, rot);
    EXPECT_EQ(pile->Type(), CollectebleObjects::Types::arrows);
    EXPECT_EQ(pile->Count(), 12);

    auto* chest = registry.Add<LockedContainerObj>(4, 5001, pos, rot);
    EXPECT_EQ(chest->KeyId(), -1);
    // With no key set there is nothing to consume, so the call reports failure.
    EXPECT_FALSE(chest->ConsumeKey());

    auto* bed = registry.Add<BedRepairIntrObj>(5, 5000, pos, rot);
    EXPECT_EQ(bed->InterObjectType(), InteractiveObject::InterObjectTypes::bed);

    // Making the record also makes it the one that I() returns, so code can reach the arena
    // without knowing its identity.
    auto* arena = registry.Add<ArenaObject>(6);
    EXPECT_EQ(ArenaObject::I(), arena);
    EXPECT_EQ(arena->PrefubId(), -1);
    EXPECT_EQ(arena->SerializeblePosition(), nullptr);
    EXPECT_EQ(arena->State, ArenaStates::none);

    auto* quest = registry.Add<KillQuestHandlerObject>(7, std::vector<int>{2}, 4);
    // The first delay lies in the range from 0 up to but excluding 3 seconds, so an update of 3
    // seconds is always enough to bring about the first check.
    EXPECT_GE(quest->DelayToCheck(), 0.0f);
    EXPECT_LT(quest->DelayToCheck(), 3.0f);
    EXPECT_EQ(quest->PrefubId(), -1);

    const auto ticks = WorldClockLink::TicksFromDate(900, 1, 2, 21, 30, 0);
    // Constructing the weather record sets the shared world clock to the given ticks, which the
    // next line reads back.
    auto* weather = registry.Add<WeatherObject>(8, ticks);
    EXPECT_EQ(WorldClockLink::CurrentTicks(), ticks);
    EXPECT_EQ(weather->SerializeblePosition(), nullptr);

    auto* house = registry.Add<HouseObject>(9, 8000);
    EXPECT_EQ(house->Position(), Vector3::zero());
    EXPECT_EQ(house->SerializeblePosition(), nullptr);
    ASSERT_EQ(house->HouseVolumes().size(), 2u);  // the root node counts as a box
}

// Quests are activated inside the constructor, and only for identity 0. The order in the knowledge
// base and the order of the events must both follow the start quests.
TEST_F(RecordsTest, PlayerActivatesStartQuestsInOrder) {
    std::vector<int> activated;
    // The event is static and shared by every knowledge base. Subscribing has to come before the
    // player is made, because the activations happen during construction and would be missed
    // afterwards.
    HumAIKnowelegeBase::OnQuestActivate.Subscribe([&](int q) { activated.push_back(q); });
    auto* player = registry.Add<HumanoidObject>(0, 0, Vector3::zero(), Quaternion::identity());
    EXPECT_EQ(player->HumAiKnowelegeBase().activeQuests, (std::vector<int>{0, 2}));
    EXPECT_EQ(activated, (std::vector<int>{0, 2}));
    // A blank player made for loading activates nothing.
    HumanoidObject loaded{ForDeserialize{}};
    EXPECT_TRUE(loaded.HumAiKnowelegeBase().activeQuests.empty());
}

// The hall spans 8 to 12 in x, -1 to 1 in y and -2 to 2 in z. The porch's local offset of 1 is
// multiplied by the hall's depth of 4, which puts its centre at z = 4. A point belongs to the
// house if it is inside at least one box, and points on a face are outside.
TEST_F(RecordsTest, HouseBoxesAreStrictlyInside) {
    auto* house = registry.Add<HouseObject>(9, 8000);
    // Hall: centre (10,0,0), size 4x2x4. Porch: child at local (0,0,1) scaled by the hall.
    EXPECT_TRUE(house->IsPointInVolume({10, 0, 0}));
    EXPECT_TRUE(house->IsPointInVolume({11.9f, 0.9f, -1.9f}));
    EXPECT_FALSE(house->IsPointInVolume({12, 0, 0}));  // exactly on a face
    EXPECT_FALSE(house->IsPointInVolume({10, 1, 0}));
    EXPECT_TRUE(house->IsPointInVolume({10, 0, 4.5f}));  // inside the porch only
    EXPECT_FALSE(house->IsPointInVolume({10, 0, 5.1f}));

    auto* inside = registry.Add<LockedContainerObj>(20, 5001, Vector3(10, 0, 0), Quaternion::identity());
    // The food lies far away at x = 50 but is put into the chest, so it counts as being where its
    // holder is. The next one, at x = 0, is outside the hall and held by nobody, so it is left
    // out.
    registry.Add<FoodObject>(21, 4000, Vector3(50, 0, 0), Quaternion::identity())->StartUse(20);
    registry.Add<FoodObject>(22, 4000, Vector3(0, 0, 0), Quaternion::identity());
    EXPECT_EQ(house->GetObjectsInVolume(), (std::vector<int>{20, 21}));
    EXPECT_TRUE(house->IsObjectInVolume(inside->UniqID()));
}

// A carried item has no place of its own: its pose is dropped on saving and its holder is found
// again from the inventories. An item on the ground keeps its pose and is put back there.
TEST_F(RecordsTest, CarriedItemIsSavedWithoutPoseAndFindsItsHolderAfterLoading) {
    auto* chest = registry.Add<LockedContainerObj>(1, 5001, Vector3(3, 0, 3), Quaternion::identity());
    auto* carried = registry.Add<WeaponObject>(2, 2000, Vector3(7, 0, 7), Quaternion::identity());
    auto* ground = registry.Add<WeaponObject>(3, 2000, Vector3(-4, 1, 2), Quaternion::Euler(0, 90, 0));
    carried->StartUse(chest->UniqID());
    EXPECT_EQ(carried->TakedBy(), 1);
    EXPECT_EQ(chest->Inventory(), (std::vector<int>{2}));

    // A save and a load are imitated by running the hooks on the live records. The two passes are
    // separate because a record's after-load hook may look at other records, which must all have
    // been prepared by then.
    for (auto* r : registry.All()) r->InitBeforeSerialize();
    EXPECT_EQ(carried->SerializeblePosition(), nullptr);
    ASSERT_NE(ground->SerializeblePosition(), nullptr);
    EXPECT_EQ(ground->SerializeblePosition()->GetPos(), Vector3(-4, 1, 2));
    EXPECT_NEAR(ground->SerializeblePosition()->_rotY, 90, 1e-3f);

    // Loading: the ground item is moved away by the snap and gets its pose back; the
    // carried one is found in the chest.
    ground->SetPosition(Vector3(99, 99, 99));
    for (auto* r : registry.All()) r->InitAfterDeserialize();
    EXPECT_EQ(ground->Position(), Vector3(-4, 1, 2));
    EXPECT_EQ(ground->TakedBy(), -1);
    EXPECT_EQ(carried->TakedBy(), 1);
    EXPECT_EQ(carried->SerializeblePosition(), nullptr);
}

// Releasing an item puts it where its holder stands, (3, 0, 3), and not back at (7, 0, 7) where it
// was picked up. It gets a pose again because it now lies in the world.
TEST_F(RecordsTest, DroppedItemFallsAtItsHolderAndRemovalEmptiesTheInventory) {
    auto* chest = registry.Add<LockedContainerObj>(1, 5001, Vector3(3, 0, 3), Quaternion::identity());
    auto* a = registry.Add<FoodObject>(2, 4000, Vector3(7, 0, 7), Quaternion::identity());
    auto* b = registry.Add<FoodObject>(3, 4000, Vector3(7, 0, 7), Quaternion::identity());
    a->StartUse(1);
    b->StartUse(1);
    EXPECT_EQ(chest->Inventory(), (std::vector<int>{3, 2}));  // newest first
    a->StartUse(-1);
    EXPECT_EQ(a->Position(), Vector3(3, 0, 3));
    EXPECT_EQ(a->TakedBy(), -1);
    EXPECT_NE(a->SerializeblePosition(), nullptr);
    // Food 3 is still carried, so its removal must also take it out of the chest's list, or the
    // chest would keep an identity that leads to no record.
    registry.Remove(3);
    EXPECT_TRUE(chest->Inventory().empty());
}

// Taking a pile adds its count to the holder's purse and removes the pile's record, so nothing
// enters the inventory. A container counts as empty only if its purse is empty too.
TEST_F(RecordsTest, GoodsPileBecomesPurseCount) {
    auto* chest = registry.Add<LockedContainerObj>(1, 5001, Vector3::zero(), Quaternion::identity());
    registry.Add<CollectebleObjects>(2, 1000, CollectebleObjects::Types::arrows, 10, Vector3::zero(),
                                     Quaternion::identity());
    // The pile destroys itself in this call, so no pointer to it may be used afterwards; the next
    // line asks the registry by identity.
    static_cast<TakebleObject*>(registry.Get(2))->StartUse(1);
    EXPECT_EQ(registry.Get(2), nullptr);
    EXPECT_EQ(chest->GetCollectebleCount(ContainerObject::CollectebleTypes::arrows), 10);
    EXPECT_TRUE(chest->Inventory().empty());
    EXPECT_FALSE(chest->IsConteinerEmpty());
}

// The home and the clock live outside the persisted fields while the game runs. The before-save
// hook copies them in and the after-load hook copies them back.
TEST_F(RecordsTest, AnimalHomeAndWorldClockSurviveASave) {
    auto* boar = registry.Add<AllEatAnimalObj>(1, 3000, Vector3(5, 0, 5), Quaternion::identity());
    boar->SetHomePosition(Vector3(8, 1, -3));
    boar->SetPosition(Vector3(20, 0, 20));
    const auto ticks = WorldClockLink::TicksFromDate(856, 5, 2, 8, 0, 0);
    auto* weather = registry.Add<WeatherObject>(2, ticks);
    // World time runs 50 times as fast as the update time: 3 seconds become 150.
    weather->Update(3.0f);  // 150 world seconds
    const auto saved = WorldClockLink::CurrentTicks();
    EXPECT_EQ(saved - ticks, 150 * WorldClockLink::kTicksPerSecond);

    for (auto* r : registry.All()) r->InitBeforeSerialize();
    EXPECT_EQ(weather->CurrentTime(), saved);

    // Home and clock are spoiled on purpose, so the values checked below can only come from the
    // saved fields.
    boar->SetHomePosition(Vector3::zero());
    WorldClockLink::SetCurrentTicks(0);
    for (auto* r : registry.All()) r->InitAfterDeserialize();
    EXPECT_EQ(boar->HomePosition(), Vector3(8, 1, -3));
    EXPECT_EQ(boar->Position(), Vector3(20, 0, 20));
    EXPECT_EQ(WorldClockLink::CurrentTicks(), saved);
}

// The bed's user is rebuilt on loading by looking for the humanoid whose interaction points at the
// bed, and the same kind of interaction is then resumed on both sides.
TEST_F(RecordsTest, BedResumesTheSleepOfTheHumanoidSavedInIt) {
    auto* bed = registry.Add<BedRepairIntrObj>(1, 5000, Vector3(0, 0, 0), Quaternion::identity());
    auto* sleeper = registry.Add<HumanoidObject>(2, 1, Vector3(1, 0, 0), Quaternion::identity());
    // This makes the bed the active object, which the next call acts on, so the order of the two
    // matters.
    sleeper->SetAvalibleInteractionOptions(bed->UniqID(), {});
    sleeper->StartActionOnActiveObject(InteractiveObject::InteractionType::sleepToRepair);
    ASSERT_EQ(sleeper->CurrentInterInteractionHum(), InteractiveObject::InteractionType::sleepToRepair);

    for (auto* r : registry.All()) r->InitBeforeSerialize();
    for (auto* r : registry.All()) r->InitAfterDeserialize();
    EXPECT_EQ(bed->CurrentUserID(), 2);
    EXPECT_EQ(bed->CurrentInteractionIo(), InteractiveObject::InteractionType::sleepToRepair);
    EXPECT_EQ(sleeper->CurrentInterObject(), 1);
}

// Null prefabs and an empty name are valid answers for a record without a template. Instantiating
// it still yields a node, so callers always have something to attach to.
TEST_F(RecordsTest, RecordWithoutTemplateBuildsAnEmptyNewObject) {
    auto* arena = registry.Add<ArenaObject>(3);
    EXPECT_EQ(arena->GetPrefub(), nullptr);
    EXPECT_EQ(arena->GetBasePrefub(), nullptr);
    EXPECT_EQ(arena->GetName(), "");
    engine::Scene scene;
    engine::Node* node = arena->Instantiate(scene);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name(), "NewObject");
    EXPECT_EQ(node->childCount(), 0u);
}

// The template's root becomes a child of the new node instead of replacing it. Its own offset is
// cleared, so the hall sits at the node's origin although its box is centred on x = 10.
TEST_F(RecordsTest, InlineSceneTemplateIsPlacedUnderTheNewObject) {
    auto* house = registry.Add<HouseObject>(9, 8000);
    engine::Scene scene;
    engine::Node* node = house->Instantiate(scene);
    ASSERT_EQ(node->childCount(), 1u);
    EXPECT_EQ(node->GetChild(0)->name(), "hall");
    EXPECT_EQ(node->GetChild(0)->localPosition(), Vector3::zero());  // reset without a "model" marker
}

// A target counts as done when its health is 0 or when the registry has no such record, as with
// 77, which is never made. One living target is enough to hold the quest back.
TEST_F(RecordsTest, KillQuestCompletesForThePlayerWhenTargetsAreDeadOrGone) {
    auto* player = registry.Add<HumanoidObject>(0, 0, Vector3::zero(), Quaternion::identity());
    auto* boar = registry.Add<AllEatAnimalObj>(1, 3000, Vector3::zero(), Quaternion::identity());
    registry.Add<KillQuestHandlerObject>(2, std::vector<int>{1, 77}, 4);
    auto* watcher = static_cast<KillQuestHandlerObject*>(registry.Get(2));
    watcher->Update(3.0f);
    EXPECT_FALSE(player->HumAiKnowelegeBase().IsQuestCompleted(4));
    // After a check that finds living targets, the delay starts again at the full 3 seconds, so
    // the next update of 3 seconds brings another check.
    EXPECT_FLOAT_EQ(watcher->DelayToCheck(), 3.0f);
    boar->SetParametr(LifeObject::SpecifedParams::currentHealth, 0);
    watcher->Update(3.0f);
    EXPECT_TRUE(player->HumAiKnowelegeBase().IsQuestCompleted(4));
    // The watcher pointer is dangling by now, so the registry is asked by identity instead.
    EXPECT_EQ(registry.Get(2), nullptr);  // the watcher removed itself
}

// Each level gained gives one point, so going from level 1 to 11 gives 10. Points are announced
// once for the whole jump, not once per level, and a gain that changes no level announces nothing.
TEST_F(RecordsTest, ExperienceLevelsAndPoints) {
    auto* h = registry.Add<HumanoidObject>(1, 0, Vector3::zero(), Quaternion::identity());  // level 1
    std::vector<LifeObject::SpecifedParams> changed;
    h->OnParamChanged.Subscribe([&](LifeObject::SpecifedParams p) { changed.push_back(p); });
    h->AddToParametr(LifeObject::SpecifedParams::expirence, 199);
    EXPECT_FLOAT_EQ(h->GetParametr(LifeObject::DependetParams::level), 1);
    EXPECT_TRUE(changed.empty());
    // Subtracting the 199 already given brings the two gains to 101200 together, which is level
    // 11.
    h->AddToParametr(LifeObject::SpecifedParams::expirence, 101200 - 199);
    EXPECT_FLOAT_EQ(h->GetParametr(LifeObject::DependetParams::level), 11);
    EXPECT_FLOAT_EQ(h->GetParametr(LifeObject::SpecifedParams::expPoints), 10);
    EXPECT_EQ(changed, (std::vector<LifeObject::SpecifedParams>{LifeObject::SpecifedParams::expPoints}));
    // The two conversions are checked against each other at level 40: the level gives the
    // experience, and that same amount gives the level back.
    EXPECT_FLOAT_EQ(LifeObject::ExpirenceForLevel(40), 1551200);
    EXPECT_EQ(LifeObject::LevelForExpirence(1551200), 40);
    EXPECT_FLOAT_EQ(LifeObject::ExpirenceForLevel(0), 0);  // clamped (and logged)
}

}  // namespace
