// The use protocol: reach and busy tests, beds with their options by hour, sleeping and
// waking, getting up beside the bed; locked chests with kept or consumed keys; house
// volumes.
#include "tests/objects/ObjectsFixture.hpp"

namespace skvtest {
namespace {

// Follows objects through being used: a user asks for an object, is refused or bound to it,
// chooses an option, and is released. The binding is stored twice, as CurrentUserID on the object
// and CurrentInterObject on the user, so many tests check both sides. Sleep depends on two
// separate times: the world clock, set by SetHour or moved by Advance, decides when a sleep to day
// or night ends, while the seconds passed to Update decide how much energy is gained. Moving the
// clock does nothing to the sleeper until the bed is updated.
std::vector<std::string> Descriptions(const QVTPC::HumanoidObject& h) {
    std::vector<std::string> out;
    for (const auto& a : h.AvalibleInterAction()) out.push_back(a.Description());
    return out;
}

// In the table sleepToRepair is offered at each hour tried, sleepToDay from the 14 row on, and
// sleepToNight up to the 16 row but not at 17:30. The vectors are compared in order, so the
// options must also keep their sequence.
TEST_F(ObjectsTest, BedOffersSleepKindsByTheHour) {
    struct Case {
        int hour;
        std::vector<std::string> options;
    };
    const Case table[] = {
        {14, {"sleepToRepair", "sleepToDay", "sleepToNight"}},
        {17, {"sleepToRepair", "sleepToDay"}},
        {10, {"sleepToRepair", "sleepToNight"}},
        {12, {"sleepToRepair", "sleepToNight"}},
        {16, {"sleepToRepair", "sleepToDay", "sleepToNight"}},
    };
    auto* player = Human(tmpl::player);
    auto* bed = Bed();
    for (const auto& c : table) {
        SetHour(c.hour, 30);
        bed->StartUse(player->UniqID());
        EXPECT_EQ(Descriptions(*player), c.options) << c.hour << ":30";
        for (const auto& a : player->AvalibleInterAction()) {
            EXPECT_EQ(a.TargetID(), bed->UniqID());
            EXPECT_EQ(a.UserID(), player->UniqID());
        }
        bed->StopUse(player->UniqID());
        // Lying down and getting up both move the player, so each case starts again from the same
        // spot within reach.
        player->SetPosition({0, 0, 0});
    }
}

TEST_F(ObjectsTest, SleepingToNightEndsAtTheFirstUpdateFromSixInTheEvening) {
    auto* player = Human(tmpl::player);
    player->SetParametr(SP::energy, 10);
    auto* bed = Bed({1, 0, 0});
    SetHour(15);
    bed->StartUse(player->UniqID());
    EXPECT_EQ(player->Position(), bed->Position()) << "the sleeper lies on the bed";
    ASSERT_NE(player->GetAvalibleAction(IT::sleepToNight), nullptr);
    // Executes the option itself rather than going through the player's StartActionOnActiveObject;
    // both sides must still record the choice.
    player->GetAvalibleAction(IT::sleepToNight)->Execute();
    EXPECT_EQ(bed->CurrentInteractionIo(), IT::sleepToNight);
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::sleepToNight)
        << "an executed option is the sleeper's own interaction too (it is saved and sets the time factor)";
    EXPECT_TRUE(player->AvalibleInterAction().empty()) << "no options while sleeping";

    // Half-hour steps of world time; the bed sees each as 10 s of sleep.
    int wokeAt = -1;
    for (int step = 0; step < 12 && wokeAt < 0; ++step) {
        // The clock is moved first, so the bed judges the new hour: 15:00 plus six half hours is
        // 18:00, the sixth visit. Twelve steps cap the loop if nobody wakes.
        QVTPC::WorldClockLink::Advance(1800.0);
        bed->Update(10.0f);
        if (bed->CurrentUserID() < 0) wokeAt = Hour();
    }
    EXPECT_EQ(wokeAt, 18);
    // Six visits of 10 s at 0.6 energy per second add 36 to the 10, so the visit that wakes the
    // sleeper still counts as sleep.
    EXPECT_FLOAT_EQ(player->GetParametr(SP::energy), 10.0f + 6 * 10 * 0.6f);
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::none);
}

TEST_F(ObjectsTest, SleepingToDayWaitsForTheMorning) {
    auto* player = Human(tmpl::player);
    auto* bed = Bed();
    SetHour(20);
    bed->StartUse(player->UniqID());
    player->StartActionOnActiveObject(IT::sleepToDay);
    std::vector<int> hoursSeen;
    // From 20:00 the hours seen run 21, 22, 23, 0 and on to 6, ten in all; the limit of 40 only
    // stops a sleep that does not end.
    while (bed->CurrentUserID() >= 0 && hoursSeen.size() < 40) {
        QVTPC::WorldClockLink::Advance(3600.0);
        hoursSeen.push_back(Hour());
        bed->Update(1.0f);
    }
    EXPECT_EQ(hoursSeen.back(), 6);
    EXPECT_EQ(hoursSeen.size(), 10u);
}

// While the player sleeps the bed is visited seconds apart, which are hours of the world's
// clock: a visit that skips the waking hours must not keep the sleeper in bed for another
// day (hungry, with the world run a hundred times faster).
TEST_F(ObjectsTest, ASleepWhoseVisitsSkipTheWakingHoursEndsAtTheNextVisit) {
    auto* player = Human(tmpl::player);
    auto* bed = Bed();
    struct Case {
        const char* what;
        IT kind;
        int startHour;
        std::vector<double> jumps;  // hours between the bed's visits
        int wokeAt;                 // the hour of the visit that wakes the sleeper
    };
    // 20:00 plus 9 hours is 5:00, still too early, and 7 more is noon, past the morning window;
    // 8:00 plus 9 is 17:00 and 8 more is 1:00. In these two rows no visit falls inside the window,
    // so the hour of the visit alone cannot tell the bed to end the sleep.
    const Case table[] = {
        {"to the morning, the visits jumping from five to noon", IT::sleepToDay, 20, {9, 7}, 12},
        {"to the evening, the visits jumping from five to one at night", IT::sleepToNight, 8, {9, 8}, 1},
        {"to the morning, a visit inside the waking hours", IT::sleepToDay, 20, {9, 3}, 8},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        SetHour(c.startHour);
        player->SetPosition({0, 0, 0});
        bed->StartUse(player->UniqID());
        player->StartActionOnActiveObject(c.kind);
        ASSERT_EQ(bed->CurrentInteractionIo(), c.kind);
        // Gives the bed a visit at the start hour, so that the following one has an earlier time
        // to be compared with. The next test makes no such visit and expects 12:00 not to wake.
        bed->Update(1.0f);  // the first visit, right after lying down
        int woke = -1;
        for (double h : c.jumps) {
            ASSERT_GE(bed->CurrentUserID(), 0) << "woke too early, at " << Hour();
            QVTPC::WorldClockLink::Advance(h * 3600.0);
            bed->Update(1.0f);
            if (bed->CurrentUserID() < 0) woke = Hour();
        }
        EXPECT_EQ(woke, c.wokeAt);
        if (bed->CurrentUserID() >= 0) bed->StopUse(player->UniqID());
    }
}

// The window runs from 6:00 to 11:59. The only visit comes after the clock is set and is judged by
// its own hour: 12:00 and 13:00 do not wake, as no earlier visit in the same sleep shows that the
// morning was passed over.
TEST_F(ObjectsTest, SleepingToDayEndsOnlyFromSixToEleven) {
    auto* player = Human(tmpl::player);
    auto* bed = Bed();
    struct Case {
        int hour, minute;
        bool wakes;
    };
    const Case table[] = {{5, 59, false}, {6, 0, true},   {11, 0, true},   {11, 59, true},
                          {12, 0, false}, {13, 0, false}, {23, 30, false}, {0, 0, false}};
    for (const auto& c : table) {
        SetHour(20);
        player->SetPosition({0, 0, 0});
        bed->StartUse(player->UniqID());
        player->StartActionOnActiveObject(IT::sleepToDay);
        ASSERT_EQ(bed->CurrentInteractionIo(), IT::sleepToDay);
        SetHour(c.hour, c.minute);
        bed->Update(1.0f);
        EXPECT_EQ(bed->CurrentUserID() < 0, c.wakes) << c.hour << ":" << c.minute;
        // The rows that do not wake leave the sleeper in bed, and the next StartUse would then
        // find the bed busy.
        if (bed->CurrentUserID() >= 0) bed->StopUse(player->UniqID());
    }
}

TEST_F(ObjectsTest, StartingAnOptionOnAnObjectThatIsGoneClearsTheUse) {
    auto* player = Human(tmpl::player);
    auto* chest = Chest({1, 0, 0});
    chest->StartUse(player->UniqID());
    ASSERT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer);
    const int chestId = chest->UniqID();
    Mgr::Remove(chestId);
    ASSERT_EQ(player->CurrentInterObject(), chestId) << "removal leaves the user's side as it was";
    // The id now leads to no object, so the action has to clear the player's side itself, or the
    // player would stay tied to something that no longer exists.
    player->StartActionOnActiveObject(IT::tradeConfirm);
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::none);

    // An object in use that is not an interactive object is cleared the same way.
    auto* house = Mgr::CreatNewHouseVolume(tmpl::house);
    // Sets the player's object in use directly, with no options; this time the id finds an object,
    // but of a kind that cannot run an interaction.
    player->SetAvalibleInteractionOptions(house->UniqID(), {});
    player->StartActionOnActiveObject(IT::sleepToRepair);
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::none);
}

TEST_F(ObjectsTest, SleepingToRepairEndsWhenRestedAndGetsUpBesideTheBed) {
    auto* player = Human(tmpl::player);
    player->SetParametr(SP::energy, 50);
    auto* bed = Bed({1, 0, 0}, engine::Quaternion::Euler(0, 90, 0));
    bed->StartUse(player->UniqID());
    player->StartActionOnActiveObject(IT::sleepToRepair);
    // With the player asleep each engine second is 100 s of record time: the bed adds 60
    // and the life update takes 10.
    int seconds = 0;
    // The bed is updated before the player: 50 + 60 is cut to 100, which ends the sleep, and the
    // life update then takes 10, leaving 90. In the other order the result would be 100.
    while (bed->CurrentUserID() >= 0 && seconds < 10) {
        bed->Update(100.0f);
        player->Update(100.0f);
        ++seconds;
    }
    EXPECT_EQ(seconds, 1);
    EXPECT_NEAR(player->GetParametr(SP::energy), 90.0f, 1e-3f);
    // Beside the bed: 1.5 m along the bed's right (turned 90 degrees: -z), at the bed's
    // height where there is no ground to stand on (never half a metre into the floor),
    // facing the bed's heading + 90.
    EXPECT_NEAR(player->Position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(player->Position().y, 0.0f, 1e-4f);
    EXPECT_NEAR(player->Position().z, -1.5f, 1e-4f);
    EXPECT_NEAR(player->Rotation().eulerAngles().y, 180.0f, 1e-2f);
}

TEST_F(ObjectsTest, BusyBedLosesItsSleeperAndABlowWakesToo) {
    auto* player = Human(tmpl::player);
    auto* npc = Human(tmpl::player, {2, 0, 0});
    auto* bed = Bed({1, 0, 0});
    std::vector<std::tuple<int, FT, int>> failures;
    player->OnInteractionFailure.Subscribe([&](int o, FT f, int n) { failures.emplace_back(o, f, n); });

    bed->StartUse(npc->UniqID());
    npc->StartActionOnActiveObject(IT::sleepToRepair);
    ASSERT_EQ(bed->CurrentUserID(), npc->UniqID());
    player->SetPosition({0.5f, 0, 0});
    // A newcomer's attempt has two effects: a busy report to the newcomer and the end of the
    // sleeper's use.
    bed->StartUse(player->UniqID());
    EXPECT_EQ(failures, (std::vector<std::tuple<int, FT, int>>{{bed->UniqID(), FT::busy, 0}}));
    EXPECT_EQ(bed->CurrentUserID(), -1) << "the sleeper was woken";
    EXPECT_EQ(npc->CurrentInterObject(), -1);
    EXPECT_EQ(player->CurrentInterObject(), -1) << "the newcomer does not get in either";

    // Out of reach: nothing at all, not even a report.
    auto* far = Human(tmpl::player, {20, 0, 0});
    bed->StartUse(npc->UniqID());
    npc->StartActionOnActiveObject(IT::sleepToRepair);
    bed->StartUse(far->UniqID());
    EXPECT_EQ(bed->CurrentUserID(), npc->UniqID());
    EXPECT_EQ(far->Position(), (engine::Vector3{20, 0, 0}));

    QVTPC::DamageParameters blow(-1, npc->UniqID(), 1.0f);
    conversation.inDialog = true;
    // inDialog holds the sleeper in place: the use goes on through this blow and ends when the
    // same blow is repeated with the flag off.
    npc->SetDamage(blow);
    EXPECT_EQ(bed->CurrentUserID(), npc->UniqID()) << "a conversation holds";
    conversation.inDialog = false;
    npc->SetDamage(blow);
    EXPECT_EQ(bed->CurrentUserID(), -1);
    EXPECT_EQ(npc->CurrentInterObject(), -1);
}

TEST_F(ObjectsTest, OnlyTheUserEndsAUse) {
    auto* player = Human(tmpl::player);
    auto* npc = Human(tmpl::player, {2, 0, 0});
    auto* chest = Chest({1, 0, 0});
    chest->StartUse(player->UniqID());
    ASSERT_EQ(chest->CurrentUserID(), player->UniqID());

    // Somebody else letting go of the chest neither frees it nor touches the user.
    chest->StopUse(npc->UniqID());
    EXPECT_EQ(chest->CurrentUserID(), player->UniqID());
    EXPECT_EQ(chest->CurrentInteractionIo(), IT::tradeContainer);
    EXPECT_EQ(player->CurrentInterObject(), chest->UniqID());

    // A humanoid whose object in use was pointed at the chest is cleared on its own side.
    npc->SetAvalibleInteractionOptions(chest->UniqID(), {});
    QVTPC::DamageParameters blow(-1, npc->UniqID(), 1.0f);
    // A blow makes the npc let go. The chest is not released by anyone but its user, so the npc
    // must clear its own record or stay tied to a chest it never held.
    npc->SetDamage(blow);
    EXPECT_EQ(npc->CurrentInterObject(), -1);
    EXPECT_EQ(chest->CurrentUserID(), player->UniqID());

    chest->StopUse(player->UniqID());
    EXPECT_EQ(chest->CurrentUserID(), -1);
    EXPECT_EQ(player->CurrentInterObject(), -1);
}

TEST_F(ObjectsTest, LockedChestNeedsItsKeyAndMayUseItUp) {
    using CT = QVTPC::ContainerObject::CollectebleTypes;
    auto* player = Human(tmpl::player);
    auto* chest = Chest({1, 0, 0});
    chest->AddCollectebleCount(CT::golds, 30);
    auto* key = Mgr::CreatNewNoTradeble({0, 0, 0}, engine::Quaternion::identity(), tmpl::key);
    // Naming a key is what locks the chest; the key need not be carried by anyone yet.
    chest->SetKeyId(key->UniqID());
    chest->SetConsumeKey(true);
    std::vector<FT> failures;
    player->OnInteractionFailure.Subscribe([&](int, FT f, int) { failures.push_back(f); });

    chest->StartUse(player->UniqID());
    EXPECT_EQ(failures, std::vector<FT>{FT::needKey});
    EXPECT_EQ(chest->CurrentUserID(), -1);
    EXPECT_EQ(player->CurrentInterObject(), -1);

    const int keyId = key->UniqID();
    key->StartUse(player->UniqID());
    chest->StartUse(player->UniqID());
    EXPECT_EQ(chest->CurrentUserID(), player->UniqID());
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer) << "opening goes straight to looting";
    EXPECT_EQ(chest->CurrentInteractionIo(), IT::tradeContainer);
    // With the key used up the chest forgets it: -1 means no lock, which is why the second opening
    // below asks for nothing.
    EXPECT_EQ(chest->KeyId(), -1);
    EXPECT_FALSE(player->Contain(keyId));
    EXPECT_EQ(Mgr::Get(keyId), nullptr);
    ASSERT_EQ(chest->PosibleTradeElements().size(), 1u) << "the gold is on offer";

    chest->StopUse(player->UniqID());
    failures.clear();
    chest->StartUse(player->UniqID());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(chest->CurrentUserID(), player->UniqID()) << "open for good";
}

TEST_F(ObjectsTest, KeptKeyAndKeyInsideTheChest) {
    auto* player = Human(tmpl::player);
    auto* chest = Chest({1, 0, 0});
    auto* key = Mgr::CreatNewNoTradeble({0, 0, 0}, engine::Quaternion::identity(), tmpl::key);
    chest->SetKeyId(key->UniqID());
    key->StartUse(player->UniqID());
    chest->StartUse(player->UniqID());
    EXPECT_EQ(chest->CurrentUserID(), player->UniqID());
    EXPECT_TRUE(player->Contain(key->UniqID())) << "a kept key stays with its owner";
    EXPECT_EQ(chest->KeyId(), key->UniqID());
    chest->StopUse(player->UniqID());

    // A key locked inside its own chest opens it, and is never used up there.
    auto* other = Chest({-1, 0, 0});
    auto* inner = Mgr::CreatNewNoTradeble({0, 0, 0}, engine::Quaternion::identity(), tmpl::key);
    inner->StartUse(other->UniqID());
    other->SetKeyId(inner->UniqID());
    other->SetConsumeKey(true);
    // The player does not carry this chest's key, only the first chest's; the lock accepts the one
    // found in the chest's own inventory. Consuming is on, yet the key has to survive, being part
    // of the contents.
    other->StartUse(player->UniqID());
    EXPECT_EQ(other->CurrentUserID(), player->UniqID());
    EXPECT_NE(Mgr::Get(inner->UniqID()), nullptr);
    EXPECT_TRUE(other->Contain(inner->UniqID()));
}

TEST_F(ObjectsTest, HouseVolumeTellsInsideStrictlyAndListsWhatItHolds) {
    auto* house = Mgr::CreatNewHouseVolume(tmpl::house);
    ASSERT_NE(house, nullptr);
    struct Case {
        engine::Vector3 point;
        bool inside;
    };
    // The points fit a box from 8 to 12 in x and about -1 to 1 in y. A point exactly on a face,
    // such as x = 12, x = 8 or y = 1, is outside.
    const Case table[] = {{{10, 0, 0}, true},     {{11.9f, 0.9f, -1.9f}, true}, {{12, 0, 0}, false},
                          {{10, 1, 0}, false},    {{8, 0, 0}, false},           {{10, 0, 2.01f}, false},
                          {{10, -0.99f, 0}, true}};
    for (const auto& c : table)
        EXPECT_EQ(house->IsPointInVolume(c.point), c.inside)
            << c.point.x << ", " << c.point.y << ", " << c.point.z;

    auto* inhabitant = Human(tmpl::player, {10, 0, 0});
    auto* outsider = Human(tmpl::player, {0, 0, 0});
    auto* chest = Chest({11, 0, 1});
    auto* bread = Mgr::CreatNewFood({11, 0, 1}, engine::Quaternion::identity(), tmpl::bread);
    bread->StartUse(chest->UniqID());
    // Taken inside, carried out: it goes with its holder, not with where it was picked up.
    auto* knife = Weapon(tmpl::dagger, {10, 0, 0});
    // The outsider stands ten metres away and still gets the knife, so taking an item asks for no
    // reach, unlike using a bed.
    knife->StartUse(outsider->UniqID());
    EXPECT_EQ(house->GetObjectsInVolume(),
              (std::vector<int>{inhabitant->UniqID(), chest->UniqID(), bread->UniqID()}));
    EXPECT_TRUE(house->IsObjectInVolume(inhabitant->UniqID()));
    EXPECT_FALSE(house->IsObjectInVolume(outsider->UniqID()));
    // An id with no object gives false rather than an error.
    EXPECT_FALSE(house->IsObjectInVolume(9999));
}

}  // namespace
}  // namespace skvtest
