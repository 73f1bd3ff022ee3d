// The action queue: availability in its order, energy pools and their refill, busy
// times, the delayed jobs and what death, damage and dodges do to them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/combat/ActionsFixture.hpp"

namespace skvtest {
namespace {

using QVTPC::ActionsEnergy;
using QVTPC::AttackJob;
using QVTPC::CharContrActions;

// Drives one pool by hand through its whole cycle: spend, refuse, wait, refill. The two event
// lists serve as the record, so a change that fires too often shows up as clearly as a wrong
// balance.
TEST(ActionsEnergyTest, FullPoolPaysFiveUsesAndRefillsAtOnceTenSecondsAfterTheFirstDrop) {
    ActionsEnergy e({QVTPC::CCSingleActions::AttackToBlock});
    std::vector<float> changed;
    std::vector<float> progress;
    e.OnChanged.Subscribe([&](float f) { changed.push_back(f); });
    e.OnRefreshChanged.Subscribe([&](float f) { progress.push_back(f); });

    for (int i = 0; i < 5; ++i) ASSERT_TRUE(e.TryUse(QVTPC::CCSingleActions::AttackToBlock)) << "use " << i + 1;
    // What five uses leave in 32-bit floats is a crumb: not enough for a sixth, but above zero.
    EXPECT_GT(e.Current, 0.0f);
    // A full pool is 1.0. Five uses succeed and leave a positive rest below one Cost, so Cost has
    // to sit just under or at a fifth of the pool as 32-bit floats subtract it.
    EXPECT_LT(e.Current, ActionsEnergy::Cost);
    EXPECT_FALSE(e.CanUse(QVTPC::CCSingleActions::AttackToBlock));
    EXPECT_FALSE(e.TryUse(QVTPC::CCSingleActions::AttackToBlock));
    // Five paid uses give five OnChanged calls. The refused sixth adds none, so listeners hear
    // about real changes of the balance and not about attempts.
    EXPECT_EQ(changed.size(), 5u);
    // Actions the pool does not cover are free.
    EXPECT_TRUE(e.TryUse(QVTPC::CCSingleActions::SimpleAttack));
    // A use the pool does not cover succeeds without touching Current, hence the count of events
    // stays at five.
    EXPECT_EQ(changed.size(), 5u);

    // The refill timer runs from the first drop; later uses do not restart it.
    for (int i = 0; i < 332; ++i) e.Update(0.03f);
    // 332 steps of 0.03 s make 9.96 s, and the reported progress is the elapsed share of ten
    // seconds: 0.996. Until the end the balance itself does not creep up; it still cannot pay for
    // one use.
    EXPECT_LT(e.Current, ActionsEnergy::Cost);
    EXPECT_NEAR(progress.back(), 0.996f, 1e-3f);
    // Two more steps bring the timer to 9.99 s and then 10.02 s. Taking both keeps the check
    // independent of how rounding in the summed floats falls around exactly ten seconds.
    e.Update(0.03f);
    e.Update(0.03f);
    EXPECT_FLOAT_EQ(e.Current, 1.0f);
    EXPECT_FLOAT_EQ(e.RefreshTimer, 0.0f);
    EXPECT_FLOAT_EQ(changed.back(), 1.0f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // The refill zeroed the timer and filled the pool, so a further Update has nothing to count
    // and must leave the progress list at the same length.
    const auto seen = progress.size();
    e.Update(0.03f);
    EXPECT_EQ(progress.size(), seen) << "a full pool reports no refill";

    // TryUse checks the balance first, Deduct does not: 1.0 minus 1.5 gives -0.5. Code reading
    // Current must therefore expect negative values.
    e.Deduct(1.5f);
    EXPECT_FLOAT_EQ(e.Current, -0.5f) << "a deduction may go below zero";
}

// The position in the returned vector is part of the contract checked here: 0 dodges, 1 attacks, 2
// blocks. Inserting a pool in the middle would break anyone who indexes it this way.
TEST(ActionsEnergyTest, CreateBuildsDodgeAttackAndBlockPoolsInThatOrder) {
    const auto pools = ActionsEnergy::Create();
    ASSERT_EQ(pools.size(), 3u);
    EXPECT_TRUE(pools[0].Covers(QVTPC::CCSingleActions::DodgeBack));
    EXPECT_TRUE(pools[0].Covers(QVTPC::CCSingleActions::DodgeLeft));
    EXPECT_TRUE(pools[1].Covers(QVTPC::CCSingleActions::SimpleAttack));
    EXPECT_TRUE(pools[2].Covers(QVTPC::CCSingleActions::AttackToBlock));
    EXPECT_FALSE(pools[2].Covers(QVTPC::CCSingleActions::SimpleAttack));
}

// Checks the block pool through the queue, where a block has to pass both the busy time and the
// energy check. Unlike an attack, a block with too little energy is refused outright.
TEST_F(ActionsTest, FiveBlocksFromAFullPoolAndTheSixthIsRefused) {
    auto* player = Human(tmpl::player);
    auto a = Bind(player);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(a.q->DoActions(A::AttackToBlock)) << "block " << i + 1 << ": " << a.q->LastRefusal();
        EXPECT_FLOAT_EQ(a.q->DelayProcess(), 0.6f);
        // 0.63 s is 21 steps, just past the 0.6 s a block keeps the queue busy, so the next one is
        // not refused as busy. Five rounds take 3.15 s, far short of the ten-second refill.
        Run(0.63f, {a.q.get()});
    }
    EXPECT_FALSE(a.q->IsAvalible(A::AttackToBlock));
    EXPECT_FALSE(a.q->DoActions(A::AttackToBlock));
    EXPECT_EQ(a.q->LastRefusal(), "not enough energy");
    EXPECT_TRUE(a.q->IsAvalible(A::DodgeBack)) << "the dodge pool is separate";
    // Eating belongs to no pool. Asking for its energy data throws instead of returning some
    // default, so callers must ask only for actions that a pool covers.
    EXPECT_THROW(a.q->GetEnergyData(A::Eating), std::invalid_argument);
}

// Compares a paid and an unpaid blow under identical conditions. Both land halfway through their
// duration: a paid one after half the attack time, an unpaid one, being twice as long, after a
// full attack time.
TEST_F(ActionsTest, BlowPaidShortTakesTwiceTheAttackTimeAndNeverLunges) {
    auto* player = Human(tmpl::player);
    player->SetCurrentFightState(FS::melee);
    auto a = Bind(player);
    a.body->selectedPos = engine::Vector3{0, 0, 3.5f};  // far beyond the reach
    a.body->move = {0, 0, 1};                           // and pushing forward
    const float attackTime = player->GetParametr(DP::attackTime);
    ASSERT_GT(attackTime, 0.0f);
    int blows = 0;
    AttackJob::GlobalOnBlow.Subscribe([&](AttackJob&) { ++blows; });

    // A paid blow lunges toward the far target shortly before it lands.
    ASSERT_TRUE(a.q->DoActions(A::SimpleAttack));
    EXPECT_FLOAT_EQ(a.q->AttacksDuration(), attackTime);
    // Half the attack time plus one step carries the clock just past the moment a paid blow is
    // due, whatever attack time the record yields.
    Run(attackTime * 0.5f + 0.03f, {a.q.get()});
    EXPECT_EQ(blows, 1);
    ASSERT_FALSE(a.body->pushes.empty());
    EXPECT_NEAR(a.body->pushes.back().v.z, AttackJob::GetPushDist(3.5f), 1e-4f);
    EXPECT_FLOAT_EQ(a.body->pushes.back().duration, 0.1f);
    // The blow has landed, but the queue stays busy for the rest of the swing. Without this wait
    // the second attack would be refused as busy.
    Run(attackTime, {a.q.get()});

    // Drain the attack pool, then the blow the pool cannot pay.
    a.q->GetEnergyData(A::SimpleAttack).Current = 0.1f;
    // 0.1 is less than one use costs, yet the attack remains available below: lack of energy slows
    // an attack down rather than forbidding it. The pushes are cleared so that only the second
    // blow can fill the list.
    a.body->pushes.clear();
    ASSERT_TRUE(a.q->IsAvalible(A::SimpleAttack));
    ASSERT_TRUE(a.q->DoActions(A::SimpleAttack));
    EXPECT_FLOAT_EQ(a.q->AttackDurationMultiplier(), 2.0f);
    EXPECT_FLOAT_EQ(a.q->AttacksDuration(), 2 * attackTime);
    EXPECT_FLOAT_EQ(a.q->DelayProcess(), 2 * attackTime);
    ASSERT_EQ(a.q->Jobs().size(), 1u);
    // The job holds an absolute physics time, not a countdown. With the multiplier at 2 the
    // duration is twice the attack time, and its half, one attack time from now, is when the blow
    // falls.
    EXPECT_FLOAT_EQ(a.q->Jobs()[0]->Time(), now + attackTime);
    EXPECT_FLOAT_EQ(a.q->GetEnergyData(A::SimpleAttack).Current, 0.1f) << "nothing charged";
    // Stops about two steps before the blow is due; the three steps that follow carry the clock
    // past it. Together they pin the landing time from both sides.
    Run(attackTime - 0.06f, {a.q.get()});
    EXPECT_EQ(blows, 1) << "not due before the attack time";
    Run(0.09f, {a.q.get()});
    EXPECT_EQ(blows, 2);
    EXPECT_TRUE(a.body->pushes.empty()) << "an unpaid blow never lunges";
    EXPECT_TRUE(a.q->InProcess());
    // The blow fell at half the doubled duration, so roughly one more attack time has to pass
    // before the queue is free.
    Run(attackTime, {a.q.get()});
    EXPECT_FALSE(a.q->InProcess());

    // The next paid action restores the normal speed.
    ASSERT_TRUE(a.q->DoActions(A::AttackToBlock));
    EXPECT_FLOAT_EQ(a.q->AttacksDuration(), attackTime);
}

// The body stands at the origin facing +z, so a target's z is its distance and v.z is the signed
// lunge. The expected lengths follow distance minus 1 m, capped at 2 m: 3.5 gives 2.5, cut to 2,
// and 0.6 gives -0.4.
TEST_F(ActionsTest, LungeLengthFollowsTheDistanceAndStepsBackWhenTooClose) {
    auto* player = Human(tmpl::player);
    player->SetCurrentFightState(FS::melee);
    struct Case {
        std::optional<float> target;  // distance ahead
        engine::Vector3 move;
        std::optional<float> push;  // expected lunge along forward
    } cases[] = {
        {3.5f, {0, 0, 0}, 2.0f},        // beyond reach: up to the 2 m cap
        {1.5f, {0, 0, 0}, std::nullopt},  // within reach, no forward input: none
        {0.6f, {0, 0, 1}, -0.4f},       // too close with forward input: back to 1 m
        {std::nullopt, {0, 0, 1}, 1.0f},  // nothing selected, forward input: d = 2
        {1.0f, {0, 0, 1}, std::nullopt},  // already at 1 m: a push of nothing is none
        {3.5f, {std::nanf(""), 0, 1}, 2.0f},  // a broken move vector: only the distance counts
        {std::nullopt, {std::nanf(""), 0, 1}, std::nullopt},
    };
    // A new queue per case brings full pools, so each blow is a paid one and may lunge. Reusing
    // one queue would drain the attack pool along the way and turn later cases into unpaid blows.
    for (const auto& c : cases) {
        auto a = Bind(player);
        if (c.target) a.body->selectedPos = engine::Vector3{0, 0, *c.target};
        a.body->move = c.move;
        ASSERT_TRUE(a.q->DoActions(A::SimpleAttack));
        Run(2.0f, {a.q.get()});
        if (c.push) {
            ASSERT_EQ(a.body->pushes.size(), 1u) << (c.target ? *c.target : -1.0f);
            EXPECT_NEAR(a.body->pushes[0].v.z, *c.push, 1e-4f);
        } else {
            EXPECT_TRUE(a.body->pushes.empty());
        }
    }
}

// Three times overlap here: the dodge keeps the queue busy for 0.4 s, its push lasts 0.6 s, and
// blocks and further dodges wait a full second from the start of the dodge.
TEST_F(ActionsTest, NoBlockOrDodgeWithinASecondOfADodgeStartButAnAttack) {
    auto* player = Human(tmpl::player);
    auto a = Bind(player);
    ASSERT_TRUE(a.q->DoActions(A::DodgeRight));
    EXPECT_TRUE(a.q->InDodge());
    EXPECT_EQ(a.q->CurrentAction(), A::DodgeRight);
    EXPECT_FLOAT_EQ(a.q->DelayProcess(), 0.4f);
    ASSERT_EQ(a.body->pushes.size(), 1u);
    EXPECT_FALSE(a.body->pushes[0].center) << "nothing selected: a straight push";
    EXPECT_FLOAT_EQ(a.body->pushes[0].v.x, 2.0f);
    EXPECT_FLOAT_EQ(a.body->pushes[0].duration, 0.6f);
    EXPECT_FALSE(a.q->DoActions(A::SimpleAttack)) << "busy during the dodge";

    // 0.45 s is past the busy time but inside the second, so the refusals below can come only from
    // the dodge rule. The attack that follows shows the queue is otherwise free.
    Run(0.45f, {a.q.get()});
    EXPECT_FALSE(a.q->InDodge());
    EXPECT_EQ(a.q->CurrentAction(), A::none);
    for (A refused : {A::AttackToBlock, A::DodgeBack, A::DodgeLeft}) {
        EXPECT_FALSE(a.q->DoActions(refused)) << QVTPC::EnumName(refused);
        EXPECT_EQ(a.q->LastRefusal(), "too soon after a dodge");
    }
    EXPECT_TRUE(a.q->DoActions(A::SimpleAttack));

    // Waits out the attack, which also takes the clock beyond a second after the dodge; the block
    // below needs both.
    Run(a.q->DelayProcess() + 0.03f, {a.q.get()});
    EXPECT_TRUE(a.q->IsAvalible(A::AttackToBlock)) << a.q->LastRefusal();
    // With an opponent selected the dodge circles it.
    a.body->selectedPos = engine::Vector3{0, 0, 2};
    ASSERT_TRUE(a.q->DoActions(A::DodgeLeft));
    // The attack in between added no push, since nothing was selected and the move vector was
    // zero. The second entry is therefore the dodge to the left, still 2 m along the body's right
    // axis but now with a centre.
    ASSERT_EQ(a.body->pushes.size(), 2u);
    ASSERT_TRUE(a.body->pushes[1].center);
    EXPECT_FLOAT_EQ(a.body->pushes[1].center->z, 2.0f);
    EXPECT_FLOAT_EQ(a.body->pushes[1].v.x, -2.0f);
}

TEST_F(ActionsTest, DodgesAndBlocksAreForPeopleOnTheGround) {
    auto* player = Human(tmpl::player);
    auto* boar = Mgr::CreatNewAnimal({3, 0, 0}, 0.0f, tmpl::boar);
    auto p = Bind(player);
    auto b = Bind(boar);
    EXPECT_FALSE(b.q->DoActions(A::DodgeBack));
    EXPECT_FALSE(b.q->DoActions(A::AttackToBlock));
    EXPECT_TRUE(b.q->DoActions(A::SimpleAttack)) << "animals bite";
    // The player is idle with full pools, so the missing ground is the reason for each refusal,
    // which LastRefusal confirms.
    p.body->onGround = false;
    for (A a : {A::DodgeBack, A::AttackToBlock, A::SimpleAttack, A::ToMeleeFight}) {
        EXPECT_FALSE(p.q->DoActions(a)) << QVTPC::EnumName(a);
        EXPECT_EQ(p.q->LastRefusal(), "not on the ground");
    }
    EXPECT_FLOAT_EQ(p.q->GetEnergyData(A::DodgeBack).Current, 1.0f) << "a refusal charges nothing";
}

// The dialog flag is shared by the whole fixture, so both queues see the same dialog and differ
// only in whether their record is the player's.
TEST_F(ActionsTest, StopUsingIsAcceptedWhileBusyButNotDuringThePlayersDialog) {
    auto* player = Human(tmpl::player);
    auto* npc = Human(tmpl::merchant, {2, 0, 0});
    auto* bed = Bed({1, 0, 0});
    auto* npcBed = Bed({2, 0, 1});
    auto p = Bind(player);
    auto n = Bind(npc);
    EXPECT_FALSE(p.q->DoActions(A::StopUseObject));
    EXPECT_EQ(p.q->LastRefusal(), "not using anything");

    bed->StartUse(player->UniqID());
    npcBed->StartUse(npc->UniqID());
    ASSERT_EQ(player->CurrentInterObject(), bed->UniqID());
    ASSERT_EQ(npc->CurrentInterObject(), npcBed->UniqID());

    // Busy with a stance change: leaving the bed still goes.
    ASSERT_TRUE(p.q->DoActions(A::ToMeleeFight));
    ASSERT_TRUE(p.q->InProcess());
    conversation.inDialog = true;
    EXPECT_FALSE(p.q->DoActions(A::StopUseObject));
    EXPECT_EQ(p.q->LastRefusal(), "a dialog is in progress");
    EXPECT_TRUE(n.q->DoActions(A::StopUseObject)) << "only the player is kept in bed by a dialog";
    EXPECT_FALSE(n.q->DoActions(A::ToMeleeFight)) << "nothing else runs during a dialog";
    // One step is enough: the job that ends the use runs at the next Update, while the busy time
    // of the action goes on for a second.
    Run(0.03f, {p.q.get(), n.q.get()});
    EXPECT_EQ(npc->CurrentInterObject(), -1);
    EXPECT_EQ(player->CurrentInterObject(), bed->UniqID());

    conversation.inDialog = false;
    // The stance change has not finished yet. The accepted action sets the busy time to its own
    // 1.0 s instead of adding it to what was left.
    ASSERT_TRUE(p.q->InProcess());
    ASSERT_TRUE(p.q->DoActions(A::StopUseObject));
    EXPECT_FLOAT_EQ(p.q->DelayProcess(), 1.0f);
    Run(0.03f, {p.q.get()});
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(bed->CurrentUserID(), -1);
}

TEST_F(ActionsTest, DeathDropsAPendingBlowForGood) {
    auto* player = Human(tmpl::player);
    player->SetCurrentFightState(FS::melee);
    auto a = Bind(player);
    int blows = 0;
    AttackJob::GlobalOnBlow.Subscribe([&](AttackJob&) { ++blows; });
    ASSERT_TRUE(a.q->DoActions(A::SimpleAttack));
    EXPECT_FALSE(a.q->DoActions(A::ToNoFight)) << "busy with the blow";
    Run(0.06f, {a.q.get()});

    QVTPC::DamageParameters kill(-1, player->UniqID(), 1e6f);
    player->SetDamage(kill);
    ASSERT_TRUE(player->IsDead());
    ASSERT_TRUE(a.q->DoActions(A::Death));
    EXPECT_TRUE(a.q->Jobs().empty());
    EXPECT_EQ(a.q->LastAction(), A::Death);
    Run(3.0f, {a.q.get()});
    EXPECT_EQ(blows, 0);
    // Damage, CounterBlock and StopUseObject get through a busy queue, so they are the ones that
    // could slip past a check placed too late. The dead state has to be tested before those
    // exceptions.
    for (A refused : {A::SimpleAttack, A::Damage, A::CounterBlock, A::StopUseObject}) {
        EXPECT_FALSE(a.q->DoActions(refused)) << QVTPC::EnumName(refused);
        EXPECT_EQ(a.q->LastRefusal(), "dead");
    }

    // The record is brought back first, then the queue is told. The three seconds after that would
    // be ample for the old blow to land if it had survived in the job list.
    player->Resurrection();
    ASSERT_TRUE(a.q->DoActions(A::Revive));
    EXPECT_FLOAT_EQ(a.q->DelayProcess(), 1.0f);
    Run(3.0f, {a.q.get()});
    EXPECT_EQ(blows, 0) << "revival does not bring the blow back";
}

// A hit on a shooter cancels the pending shot in both cases; the melee flag of the last damage
// decides whether the stance changes as well.
TEST_F(ActionsTest, DamageInTheShootingStance) {
    auto* player = Human(tmpl::player);
    struct Case {
        bool melee;
        FS after;
        A current;
    } cases[] = {{false, FS::shoot, A::Damage}, {true, FS::melee, A::ToMeleeFight}};
    for (const auto& c : cases) {
        player->SetCurrentFightState(FS::shoot);
        auto a = Bind(player);
        int blows = 0;
        auto token = AttackJob::GlobalOnBlow.Subscribe([&](AttackJob&) { ++blows; });
        a.q->GetEnergyData(A::SimpleAttack).Current = 0;  // the shot is not paid: it waits a while
        player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::arrows, 5);
        ASSERT_TRUE(player->TryEquip(*Carried(*player, tmpl::bow)));
        ASSERT_TRUE(a.q->DoActions(A::SimpleAttack)) << a.q->LastRefusal();
        a.body->lastDamage = QVTPC::DamageParameters(1, 0, 1.0f, c.melee);
        ASSERT_TRUE(a.q->DoActions(A::Damage));
        // For a melee hit the queue turns Damage into ToMeleeFight within the same call, so the
        // last action is the stance change and not the damage.
        EXPECT_EQ(a.q->LastAction(), c.current);
        if (c.melee) {
            EXPECT_FLOAT_EQ(a.q->DelayProcess(), 1.0f);
        }
        // 15 steps reach 0.45 s and three more 0.54 s, which brackets the 0.5 s delay of the
        // stance change.
        Run(0.45f, {a.q.get()});
        EXPECT_EQ(player->CurrentFightState(), FS::shoot) << "the stance changes after 0.5 s";
        Run(0.09f, {a.q.get()});
        EXPECT_EQ(player->CurrentFightState(), c.after);
        Run(3.0f, {a.q.get()});
        EXPECT_EQ(blows, 0) << "a shooter hit while aiming loses the shot";
        // The handler refers to this pass's own counter. Left subscribed, it would write to a dead
        // variable when a later blow fires the static event.
        AttackJob::GlobalOnBlow.Unsubscribe(token);
        player->UnEquip(Slot::bow);
    }
}

// The counterpart of the shooting case: in melee the same hit leaves both the stance and the
// pending blow alone, and only a counter-block removes the blow.
TEST_F(ActionsTest, AHitDuringAMeleeSwingDoesNotStopIt) {
    auto* player = Human(tmpl::player);
    player->SetCurrentFightState(FS::melee);
    auto a = Bind(player);
    int blows = 0;
    AttackJob::GlobalOnBlow.Subscribe([&](AttackJob&) { ++blows; });
    ASSERT_TRUE(a.q->DoActions(A::SimpleAttack));
    a.body->lastDamage = QVTPC::DamageParameters(1, 0, 1.0f, true);
    ASSERT_TRUE(a.q->DoActions(A::Damage)) << "damage ignores the busy time";
    EXPECT_EQ(player->CurrentFightState(), FS::melee);
    // A counter-block needs a blow of one's own in the air, and cancels it.
    ASSERT_TRUE(a.q->IsAvalible(A::CounterBlock));
    ASSERT_TRUE(a.q->DoActions(A::CounterBlock));
    // Cancelling the blow also ends the busy time at once. With no blow left in the air, a second
    // counter-block has nothing to answer and is unavailable.
    EXPECT_FALSE(a.q->InProcess());
    EXPECT_FALSE(a.q->IsAvalible(A::CounterBlock));
    Run(3.0f, {a.q.get()});
    EXPECT_EQ(blows, 0);

    // A fresh attack lands normally, so the counter-block cancelled that one blow and left no
    // lasting mark on the queue.
    ASSERT_TRUE(a.q->DoActions(A::SimpleAttack));
    Run(3.0f, {a.q.get()});
    EXPECT_EQ(blows, 1);
}

// Fixes the order inside DoActions: the duration multiplier is set, then the events fire, and only
// afterwards does CurrentAction change. A handler that needs the new action must use its argument.
TEST_F(ActionsTest, EventsCarryTheNewDurationButThePreviousAction) {
    auto* player = Human(tmpl::player);
    player->SetCurrentFightState(FS::melee);
    auto a = Bind(player);
    a.q->GetEnergyData(A::SimpleAttack).Current = 0;
    std::vector<std::string> seen;
    std::vector<std::pair<std::string, bool>> analytics;
    a.q->OnActions.Subscribe([&](A act) {
        seen.push_back(std::string(QVTPC::EnumName(act)) + "/" + std::string(QVTPC::EnumName(a.q->CurrentAction())) +
                       "/" + std::to_string(a.q->AttackDurationMultiplier()));
    });
    std::vector<CharContrActions*> global;
    CharContrActions::GlobalOnCharAction.Subscribe([&](CharContrActions& q, A) { global.push_back(&q); });
    CharContrActions::GlobalOnAnalyticsEvent.Subscribe(
        [&](std::string_view name, bool once) { analytics.emplace_back(std::string(name), once); });
    ASSERT_TRUE(a.q->DoActions(A::AttackToBlock));
    ASSERT_TRUE(a.q->DoActions(A::Damage));
    // Refused because the queue is busy. It should leave no trace, which is why the lists below
    // hold two entries and not three.
    ASSERT_FALSE(a.q->DoActions(A::SimpleAttack));
    EXPECT_EQ(global, (std::vector<CharContrActions*>{a.q.get(), a.q.get()}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "AttackToBlock/none/1.000000");
    // During the Damage event CurrentAction still names the block, the action accepted before it.
    EXPECT_EQ(seen[1], "Damage/AttackToBlock/1.000000");
    ASSERT_EQ(analytics.size(), 2u);
    EXPECT_EQ(analytics[0], (std::pair<std::string, bool>{"AttackToBlock", true}));

    // A non-player's actions send no analytics.
    auto* npc = Human(tmpl::merchant, {3, 0, 0});
    auto n = Bind(npc);
    ASSERT_TRUE(n.q->DoActions(A::ToMeleeFight));
    EXPECT_EQ(analytics.size(), 2u);
}

// Taking and eating are delayed jobs: accepting the action only queues them, and the object
// changes hands or disappears when the job comes due.
TEST_F(ActionsTest, TakingAndEatingRunHalfASecondLater) {
    auto* player = Human(tmpl::player);
    auto a = Bind(player);
    std::vector<std::pair<std::string, bool>> analytics;
    CharContrActions::GlobalOnAnalyticsEvent.Subscribe(
        [&](std::string_view name, bool once) { analytics.emplace_back(std::string(name), once); });
    auto* bread = Mgr::CreatNewFood({0.5f, 0, 0}, engine::Quaternion::identity(), tmpl::bread);
    EXPECT_FALSE(a.q->DoActions(A::Eating)) << "nothing selected";
    EXPECT_FALSE(a.q->DoActions(A::StartUseObject));
    EXPECT_EQ(a.q->LastRefusal(), "nothing selected");

    a.body->selected = bread->UniqID();
    EXPECT_FALSE(a.q->DoActions(A::Eating)) << "not carried yet";
    ASSERT_TRUE(a.q->DoActions(A::StartUseObject));
    // For using an object, analytics receive the name of the job chosen for the target, here
    // TakeJob for food, and not the name of the action.
    EXPECT_EQ(analytics.back().first, "TakeJob");
    // 15 steps give 0.45 s, before the job is due, and the next two give 0.51 s, just after it.
    Run(0.45f, {a.q.get()});
    EXPECT_EQ(bread->TakedBy(), -1);
    Run(0.06f, {a.q.get()});
    EXPECT_EQ(bread->TakedBy(), player->UniqID());

    Run(0.6f, {a.q.get()});
    const float hunger = player->GetParametr(SP::hunger);
    // The ID is kept because eating destroys the object; afterwards the pointer must not be
    // followed, only the ID looked up.
    const int breadID = bread->UniqID();
    ASSERT_TRUE(a.q->DoActions(A::Eating)) << a.q->LastRefusal();
    // The selection goes when the action is accepted, half a second before the bread is eaten, so
    // the job has to remember its target by itself.
    EXPECT_EQ(a.body->selected, -1) << "eating clears the selection at once";
    Run(0.51f, {a.q.get()});
    EXPECT_EQ(Mgr::Get(breadID), nullptr);
    EXPECT_NE(player->GetParametr(SP::hunger), hunger) << "the bread was eaten by its carrier";

    // A target that vanished before its job ran: the job ends without effect.
    Run(0.6f, {a.q.get()});
    auto* meat = Mgr::CreatNewFood({0.5f, 0, 0}, engine::Quaternion::identity(), tmpl::meat);
    a.body->selected = meat->UniqID();
    ASSERT_TRUE(a.q->DoActions(A::StartUseObject));
    // Removed while the take is still pending. When due, the job has to notice that its target is
    // gone, and it must still leave the list.
    Mgr::Remove(meat->UniqID());
    Run(0.6f, {a.q.get()});
    EXPECT_TRUE(a.q->Jobs().empty());
}

TEST_F(ActionsTest, StanceChangesNeedTheirPreconditions) {
    auto* player = Human(tmpl::player);
    auto a = Bind(player);
    EXPECT_FALSE(a.q->DoActions(A::ToNoFight));
    EXPECT_FALSE(a.q->DoActions(A::ToShooting));
    EXPECT_EQ(a.q->LastRefusal(), "no bow or crossbow equipped");
    ASSERT_TRUE(a.q->DoActions(A::ToMeleeFight));
    EXPECT_FALSE(a.q->CanMove());
    EXPECT_FALSE(a.q->CanRotate()) << "no stance yet";
    Run(0.51f, {a.q.get()});
    EXPECT_EQ(player->CurrentFightState(), FS::melee);
    // The stance changed after 0.5 s and no job is left, so turning is allowed while the queue is
    // still busy. Moving has to wait for the full second, reached by the next run.
    EXPECT_TRUE(a.q->CanRotate()) << "in melee with no job waiting";
    Run(0.51f, {a.q.get()});
    EXPECT_TRUE(a.q->CanMove());
    EXPECT_FALSE(a.q->DoActions(A::ToMeleeFight));

    // In the shooting stance a shot needs a loaded bow, not the ground.
    player->SetCurrentFightState(FS::shoot);
    // The reason given below is the missing ammunition, not the missing ground: the ground check
    // does not apply in this stance. The body stays off the ground to the end, even for the shot
    // that is available.
    a.body->onGround = false;
    EXPECT_FALSE(a.q->DoActions(A::SimpleAttack));
    EXPECT_EQ(a.q->LastRefusal(), "nothing to shoot");
    auto* crossbow = Carried(*player, tmpl::crossbow);
    ASSERT_TRUE(player->TryEquip(*crossbow));
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::arrows, 3);
    EXPECT_FALSE(a.q->IsAvalible(A::SimpleAttack)) << "arrows do not fit a crossbow";
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::bolts, 1);
    EXPECT_TRUE(a.q->IsAvalible(A::SimpleAttack));
}

// An idle queue holds -1, not 0. Adding to that directly would give -0.5 for the first call,
// leaving the queue idle; the result has to be 0.5, and only then do further delays add up.
TEST_F(ActionsTest, AddDelayStartsAfreshFromANegativeBusyTime) {
    auto* player = Human(tmpl::player);
    auto a = Bind(player);
    EXPECT_FLOAT_EQ(a.q->DelayProcess(), -1.0f);
    a.q->AddDelay(0.5f);
    EXPECT_FLOAT_EQ(a.q->DelayProcess(), 0.5f);
    a.q->AddDelay(0.25f);
    EXPECT_FLOAT_EQ(a.q->DelayProcess(), 0.75f);
    EXPECT_FALSE(a.q->DoActions(A::Activate));
    EXPECT_EQ(a.q->LastRefusal(), "busy");
}

// Values without a name yield an empty string and are skipped. The lookup is exact: case matters,
// the empty string matches nothing, and the spelling of a name must stay as it is for the round
// trip to hold.
TEST(CCSingleActionsNames, RoundTripAndUnknownNames) {
    for (int v = 0; v <= 24; ++v) {
        const auto name = QVTPC::EnumName(static_cast<QVTPC::CCSingleActions>(v));
        if (name.empty()) continue;
        EXPECT_EQ(QVTPC::ParseCCSingleActions(name), static_cast<QVTPC::CCSingleActions>(v));
    }
    EXPECT_EQ(QVTPC::EnumName(QVTPC::CCSingleActions::BreackedAttack), "BreackedAttack");
    EXPECT_FALSE(QVTPC::ParseCCSingleActions("simpleattack"));
    EXPECT_FALSE(QVTPC::ParseCCSingleActions(""));
}

// A queue built without an owner has no record or body to ask, so DoActions must refuse before it
// reaches for either, even for Death.
TEST(CharContrActionsUnbound, RefusesAllButRevival) {
    CharContrActions q;
    EXPECT_FALSE(q.DoActions(QVTPC::CCSingleActions::SimpleAttack));
    EXPECT_FALSE(q.DoActions(QVTPC::CCSingleActions::Death));
    EXPECT_TRUE(q.IsAvalible(QVTPC::CCSingleActions::Revive));
}

}  // namespace
}  // namespace skvtest
