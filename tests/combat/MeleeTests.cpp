// Melee blows on real bodies: the lunge, the victim in the cone, blocks by facing and
// reach, counter-blocks, dodges, the knock-back, god mode, critical hits and what a
// miss costs. Random rolls are pinned by seeding the generator just before a blow lands
// and replaying the same draws to know what the rule must decide.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

#include "character/RandomBlandeTree.hpp"
#include "combat/AttackAnimNumController.hpp"
#include "combat/CharContrActions.hpp"
#include "combat/MeleeWeaponTrailEffect.hpp"
#include "engine/render/QualitySettings.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "objects/RPGMath.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using QVTPC::AttackJob;
using QVTPC::CCSingleActions;
using QVTPC::CharacterController;
using QVTPC::DamageParameters;
using QVTPC::GlobalSettings;
using QVTPC::GlobalTPCEvents;
using QVTPC::HumanoidObject;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using engine::Vector3;
using A = CCSingleActions;
using DP = LifeObject::DependetParams;
using SP = LifeObject::SpecifedParams;
using FS = LifeObject::FightingStates;

constexpr int kDagger = 2001;     // one-handed: reach 2 m
constexpr int kShortSword = 2000;  // one-handed: reach 2 m
constexpr int kWoodAxe = 2023;    // two-handed: reach 3 m, needs strength 2

// Fixture for fights between spawned bodies on flat ground. A case places fighters, refreshes the
// near lists, starts actions and advances physics time until the blow is due, then compares
// health, energy and jobs. Rolls are made predictable by seeding the shared generator inside the
// blow's own event, so whatever else draws numbers during the swing does not matter. Settings and
// event lists are static, hence the resets on both sides of each test.
class MeleeTest : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        QVTPC::CharContrActions::ResetStaticEvents();
        GlobalSettings::Reset();
        // With criticals off, the damage of a blow does not vary. The tests about criticals set
        // their own chance.
        GlobalSettings::Inst().GPSettings.CriticalAttackChance = 0.0f;
        // The cases refresh the near tables themselves (Proximity). A query must not also
        // hand the calculator thread a snapshot on the wall clock: on a busy machine its
        // late tables, taken before a case's fighters stood, replaced the fresh ones.
        TPCObjectsManager::QueriesHandOverSnapshots = false;
        Ground(0.0f, 200.0f);
    }
    // Handlers subscribed by a test may hold references to its locals, and changed settings would
    // carry over, so both are cleared before the world is taken down.
    void TearDown() override {
        QVTPC::CharContrActions::ResetStaticEvents();
        QVTPC::ObjectsLinks::Reset();  // a test's message stand-in lives on its stack
        GlobalSettings::Reset();
        CharacterTest::TearDown();
    }

    // A townsman at `pos` facing `yaw` degrees, holding `weapon` (or nothing) in melee.
    CharacterController& Fighter(const Vector3& pos, float yaw, std::optional<int> weapon) {
        CharacterController& cc = SpawnHuman(pos, kTownsmanTemplate, yaw);
        auto* hum = cc.HumanObj();
        // Strength 3 covers the axe's requirement of 2, so the same helper can hand out each
        // weapon used here.
        hum->SetParametr(SP::strength, 3.0f);
        if (weapon) {
            auto* w = TPCObjectsManager::CreatNewWeapon(pos, engine::Quaternion::identity(), *weapon);
            w->StartUse(hum->UniqID());
            // EXPECT is used because ASSERT cannot appear in a function that returns a value. A
            // refused weapon is therefore reported, but the fighter is still returned, with empty
            // hands.
            EXPECT_TRUE(hum->TryEquip(*w));
        }
        hum->SetCurrentFightState(FS::melee);
        return cc;
    }
    // Past the first second of physics time (no block or dodge before it), settled.
    void Settle() { Seconds(1.05f); }
    // Puts a body back where a case wants it, at rest.
    static void Place(CharacterController& cc, const Vector3& p) {
        // Position is held by both the node and the character's record, so both are set. The
        // velocity is cleared as well, or a body still moving from a knock-back would drift off
        // its mark.
        cc.node()->SetPosition(p);
        cc.RigBody()->SetVelocity(Vector3::zero());
        cc.Params()->SetPosition(p);
    }
    static float Health(CharacterController& cc) { return cc.Params()->GetParametr(SP::currentHealth); }
    // The near lists the victim search walks, as of now.
    static void Proximity() { TPCObjectsManager::RunCalculatorCycle(); }
    // Seeds the generator the moment `who`'s blow falls due.
    void SeedAtBlow(CharacterController& who, std::uint64_t seed) {
        // The event fires for the blows of all characters, so the handler compares the address of
        // the actions to pick out one attacker. Both values are captured by copy because the
        // handler outlives this call. It stays subscribed until the test clears GlobalOnBlow,
        // which drops every other handler too.
        QVTPC::CharContrActions* q = &who.AvalibleActions();
        AttackJob::GlobalOnBlow.Subscribe([q, seed](AttackJob& job) {
            if (&job.Actions() == q) engine::Random::InitState(seed);
        });
    }
    // The draws a seed gives.
    static std::pair<float, float> Draws(std::uint64_t seed) {
        // This reseeds the shared generator as a side effect. It gives the same two numbers that a
        // blow seeded by SeedAtBlow will draw: the first decides a block or the cost of a miss,
        // the second a counter. Drawing `r` in its own statement fixes their order.
        engine::Random::InitState(seed);
        const float r = engine::Random::value();
        return {r, engine::Random::value()};
    }
};

// Guards turned by up to 35 degrees must block and those turned by 45 or more must not, so the
// limit lies between the two. Eight seeds per angle give eight different rolls, and the outcome
// has to be the same for each of them.
TEST_F(MeleeTest, ARaisedGuardFacingTheAttackerBlocksEveryBlowAndTurnedAwayNone) {
    struct Case {
        float turn;  // degrees the defender is turned away from facing the attacker
        bool blocks;
    } cases[] = {{0.0f, true}, {30.0f, true}, {-35.0f, true}, {45.0f, false}, {90.0f, false}, {180.0f, false}};
    int caseIndex = 0;
    for (const Case& c : cases) {
        // Pairs stand 6 m apart along x, three times the sword's reach, so a pair left over from
        // an earlier case can neither hit nor be hit by this one.
        const float x = 6.0f * static_cast<float>(caseIndex++);
        CharacterController& attacker = Fighter({x, 0, 0}, 0.0f, kShortSword);
        CharacterController& defender = Fighter({x, 0, 1.5f}, 180.0f + c.turn, kShortSword);
        // Equal reach matters here: behind a raised guard it gives a block chance of 1, so no roll
        // can get past the guard.
        ASSERT_EQ(attacker.Params()->GetParametr(DP::attackDistMeele), defender.Params()->GetParametr(DP::attackDistMeele));
        Settle();
        Proximity();
        int blocked = 0;
        auto token = GlobalTPCEvents::OnAttackBlocked.Subscribe([&](Vector3 p) {
            ++blocked;
            EXPECT_NEAR(p.y, 1.0f, 0.05f) << "halfway between them, 1 m up";
            EXPECT_NEAR(p.z, 0.75f, 0.05f);
        });
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            // Both energies are refilled in each round, so that an action is not refused for lack
            // of them after several blows.
            attacker.AvalibleActions().GetEnergyData(A::SimpleAttack).Current = 1.0f;
            defender.AvalibleActions().GetEnergyData(A::AttackToBlock).Current = 1.0f;
            // An unblocked blow knocks the defender back, so it is returned to 1.5 m before the
            // next one.
            Place(defender, {x, 0, 1.5f});
            const float before = Health(defender);
            ASSERT_TRUE(defender.AvalibleActions().DoActions(A::AttackToBlock)) << defender.AvalibleActions().LastRefusal();
            ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack)) << attacker.AvalibleActions().LastRefusal();
            SeedAtBlow(attacker, seed);
            // The blow lands within this time. The seeding handler is removed right after, so that
            // the next round adds its own instead of piling up.
            Seconds(0.54f);
            AttackJob::GlobalOnBlow.Clear();
            if (c.blocks)
                EXPECT_EQ(Health(defender), before) << "turn " << c.turn << " seed " << seed;
            else
                EXPECT_LT(Health(defender), before) << "turn " << c.turn << " seed " << seed;
            Seconds(1.6f);  // both free again (a miss never happens here)
            // Without healing, the cases that do not block could kill the defender before the
            // eighth seed.
            defender.Params()->SetParametr(SP::currentHealth, defender.Params()->GetParametr(DP::maxHealth));
        }
        EXPECT_EQ(blocked, c.blocks ? 8 : 0) << "turn " << c.turn;
        // The handler refers to this round's `blocked`, so it has to go before the loop body ends.
        GlobalTPCEvents::OnAttackBlocked.Unsubscribe(token);
    }
}

// Asks for the chance itself, without a roll, so exact values can be compared. Only the first
// defender stands within the attacker's reach; the others still get their chances, because facing
// and reach decide them and not distance.
TEST_F(MeleeTest, BlockChanceFollowsFacingReachAndWhatTheDefenderIsDoing) {
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kShortSword);
    CharacterController& sword = Fighter({0, 0, 1.5f}, 180.0f, kDagger);
    CharacterController& axe = Fighter({5, 0, 1.5f}, 180.0f, kWoodAxe);
    CharacterController& bare = Fighter({10, 0, 1.5f}, 180.0f, std::nullopt);
    Settle();
    LifeObject& me = *attacker.Params();
    auto chance = [&](CharacterController& d) {
        return AttackJob::GetBaseBlockChance(me, attacker.Forward(), &d, *d.Params());
    };
    EXPECT_EQ(chance(sword), 0.0f) << "standing idle never blocks";
    // A null controller is accepted and gives 0, even though the record passed along is that of an
    // armed fighter.
    EXPECT_EQ(AttackJob::GetBaseBlockChance(me, attacker.Forward(), nullptr, *sword.Params()), 0.0f)
        << "no body, no block";
    for (auto* d : {&sword, &axe, &bare}) ASSERT_TRUE(d->AvalibleActions().DoActions(A::AttackToBlock));
    // A guard doubles the plain chance: 0.5 becomes 1.0 for equal reach and 0.9 becomes 1.8 for
    // the longer axe. Values above 1 are not cut off here and simply mean that every roll blocks.
    // In the reversed check further down the attacker's forward is kept, because the axe bearer
    // faces the same way as the dagger's.
    EXPECT_FLOAT_EQ(chance(sword), 1.0f) << "equal reach behind a guard";
    EXPECT_FLOAT_EQ(chance(axe), 1.8f) << "longer reach behind a guard";
    EXPECT_EQ(chance(bare), 0.0f) << "no weapon in hand";
    // A shorter reach behind a guard: one blow in five.
    EXPECT_FLOAT_EQ(AttackJob::GetBaseBlockChance(*axe.Params(), attacker.Forward(), &sword, *sword.Params()), 0.2f);
    // Gives the guard time to end, so that the axe can start a swing of its own.
    Seconds(1.0f);
    // In the middle of its own swing a defender parries at the plain chance.
    ASSERT_TRUE(axe.AvalibleActions().DoActions(A::SimpleAttack));
    EXPECT_FLOAT_EQ(chance(axe), 0.9f);
}

// Works out from the seed what the rule must decide, then lets the real blow draw the same
// numbers. With r = 0.3 and r2 = 0.7 the blow is blocked but not countered; with r2 = 0.2 it is
// countered as well; with r = 0.6 it hits and the second roll means nothing.
TEST_F(MeleeTest, ABlockedBlowIsCounteredOnlyByTheSecondRollAndOnlyDuringTheDefendersOwnSwing) {
    int seen[3] = {0, 0, 0};  // hit, blocked, countered
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        // Every seed gets a new pair on its own spot, so health, energy and delays left from one
        // fight cannot affect the next.
        const float x = 6.0f * static_cast<float>(seed);
        CharacterController& attacker = Fighter({x, 0, 0}, 0.0f, kShortSword);
        CharacterController& defender = Fighter({x, 0, 1.5f}, 180.0f, kShortSword);
        // Two steps are enough here, since the first second of physics time holds back blocks and
        // dodges but not swings.
        Steps(2);
        Proximity();
        const auto [r, r2] = Draws(seed);
        // Equal reach: the parry at the plain chance 0.5, the counter at 0.5.
        const bool blocked = r < 0.5f;
        const bool countered = blocked && r2 < 0.5f;
        const float attackerHealth = Health(attacker);
        const float defenderHealth = Health(defender);
        ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack))
            << "seed " << seed << ": " << attacker.AvalibleActions().LastRefusal();
        // The defender starts 0.21 s later, so when the attacker's blow lands the defender is in
        // mid-swing, the only state in which a counter is possible here.
        Seconds(0.21f);
        ASSERT_TRUE(defender.AvalibleActions().DoActions(A::SimpleAttack)) << "its own blow lands later";
        SeedAtBlow(attacker, seed);
        Seconds(0.33f);  // the attacker's blow has landed, the defender's not yet
        AttackJob::GlobalOnBlow.Clear();
        auto& dq = defender.AvalibleActions();
        EXPECT_EQ(Health(defender) < defenderHealth, !blocked) << "seed " << seed;
        // A plain block leaves the defender's own swing pending, and so does a hit. A counter
        // takes the job away.
        EXPECT_EQ(dq.HasAttackJob(), !countered) << "seed " << seed;
        EXPECT_EQ(dq.InProcess(), !countered) << "a counter frees the defender at once";
        Seconds(0.6f);
        // The attacker loses health when the defender's own blow arrives. That needs a swing that
        // was not used up by a counter and a defender who was not killed by the first hit.
        EXPECT_EQ(Health(attacker) < attackerHealth, !countered && !defender.Params()->IsDead())
            << "a countered blow never lands; the other one does";
        ++seen[countered ? 2 : (blocked ? 1 : 0)];
        EXPECT_NE(attacker.AvalibleActions().LastAction(), A::BreackedAttack)
            << "the attacker is still busy with its blow: no stagger";
    }
    // If the seeds gave only hits, say, the checks above would pass without having tried a block
    // or a counter, so each outcome has to occur at least once.
    for (int n : seen) EXPECT_GT(n, 0) << "every outcome shows among the seeds";
}

TEST_F(MeleeTest, ADodgingVictimIsNeverHitEvenInTheConeAndInReach) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const float x = 6.0f * static_cast<float>(seed);
        CharacterController& attacker = Fighter({x, 0, 0}, 0.0f, kShortSword);
        CharacterController& victim = Fighter({x, 0, 1.4f}, 180.0f, kShortSword);
        Seconds(1.1f);  // a dodge needs a second of physics time since the last
        Proximity();
        const float before = Health(victim);
        ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
        Seconds(0.3f);
        // Odd seeds dodge to the left and even ones to the right. The dodge starts 0.3 s into the
        // swing, so it is still going on when the blow lands.
        ASSERT_TRUE(victim.AvalibleActions().DoActions(seed % 2 ? A::DodgeLeft : A::DodgeRight));
        // Starting from false means that a blow that never fires fails the test too.
        bool inCone = false;
        QVTPC::CharContrActions* q = &attacker.AvalibleActions();
        AttackJob::GlobalOnBlow.Subscribe([&, q, seed](AttackJob& job) {
            if (&job.Actions() != q) return;
            // The victim search is repeated at the moment of the blow. If it still finds the
            // victim, unchanged health is due to the dodge and not to a step out of the cone.
            // Seeding comes last, so nothing done in the handler can shift the blow's draws.
            inCone = AttackJob::GetTargetForDamage(attacker, 2.0f) == victim.Params();
            engine::Random::InitState(seed);
        });
        Seconds(0.3f);
        AttackJob::GlobalOnBlow.Clear();
        EXPECT_TRUE(inCone) << "seed " << seed;
        EXPECT_EQ(Health(victim), before) << "seed " << seed;
    }
}

// The distances are chosen so that only the cone can rule out two of the four. The one behind is
// 0.8 m away and the one aside about 1.03 m, both closer than the expected victim at about 1.08 m,
// who stands some 22 degrees off the axis.
TEST_F(MeleeTest, TheVictimIsTheNearestLivingBeingInTheConeWithinReachFriendOrFoe) {
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kShortSword);
    CharacterController& ahead = Fighter({0.3f, 0, 1.6f}, 180.0f, std::nullopt);
    CharacterController& nearer = Fighter({-0.4f, 0, 1.0f}, 180.0f, std::nullopt);
    CharacterController& aside = Fighter({0.9f, 0, 0.5f}, 180.0f, std::nullopt);  // 61 degrees off
    CharacterController& behind = Fighter({0, 0, -0.8f}, 0.0f, std::nullopt);
    Steps(2);
    // The lists are built once and not refreshed after the death and the removal below, so the
    // later searches have to cope with entries that are out of date.
    Proximity();
    attacker.SetSelectedObjID(ahead.Params()->UniqID());
    EXPECT_EQ(AttackJob::GetTargetForDamage(attacker, 2.0f), nearer.Params()) << "the selection plays no part";
    DamageParameters kill(-1, nearer.Params()->UniqID(), 1e6f);
    nearer.Params()->SetDamage(kill);
    ASSERT_TRUE(nearer.Params()->IsDead());
    EXPECT_EQ(AttackJob::GetTargetForDamage(attacker, 2.0f), ahead.Params()) << "the dead are skipped";
    // The remaining candidate stands about 1.63 m away, inside a reach of 2 m but outside 1.5 m.
    EXPECT_EQ(AttackJob::GetTargetForDamage(attacker, 1.5f), nullptr) << "out of reach";
    // The id is copied first because the record may not be used once it has been removed.
    const int aheadId = ahead.Params()->UniqID();
    TPCObjectsManager::Remove(aheadId);  // removed between the proximity cycle and the blow
    EXPECT_EQ(AttackJob::GetTargetForDamage(attacker, 2.0f), nullptr);
    EXPECT_EQ(AttackJob::GetTargetForDamage(attacker, std::nanf("")), nullptr);
    (void)aside;
    (void)behind;
}

// Three distances for a reach of 2 m. From 3.5 m a push of 2 m brings the attacker to 1.5 m, which
// is the distance of the second case, where no push is needed. From 0.6 m the push of 0.4 m goes
// backwards and opens the gap to 1 m, even with the input held forward.
TEST_F(MeleeTest, LungeRunsAtTheCapAndStepsBackWhenTooClose) {
    struct Case {
        float distance;
        bool forwardInput;
        float push;  // along forward; 0 for none
    } cases[] = {{3.5f, false, 2.0f}, {1.5f, false, 0.0f}, {0.6f, true, -0.4f}};
    int i = 0;
    for (const Case& c : cases) {
        const float x = 8.0f * static_cast<float>(i++);
        CharacterController& attacker = Fighter({x, 0, 0}, 0.0f, kShortSword);
        CharacterController& target = Fighter({x, 0, c.distance}, 180.0f, std::nullopt);
        Steps(2);
        ASSERT_FLOAT_EQ(attacker.Params()->GetParametr(DP::attackDistCurrent), 2.0f);
        attacker.SetSelectedObjID(target.Params()->UniqID());
        ASSERT_NE(attacker.SelectedObject(), nullptr);
        attacker.SetMoveVector(c.forwardInput ? Vector3{0, 0, 1} : Vector3{0, 0, 0});
        ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
        // Read while the blow is still queued, since the start of the push is measured back from
        // this time.
        const float due = attacker.AvalibleActions().Jobs().front()->Time();
        std::optional<float> started;
        // Stepping one at a time finds the very step on which the push begins. The limit of 20
        // ends the search in the case that has no push.
        for (int s = 0; s < 20 && !started; ++s) {
            Steps(1);
            if (attacker.InPushing()) started = CharacterController::PhysicsTime();
        }
        if (c.push == 0.0f) {
            EXPECT_FALSE(started) << c.distance;
            continue;
        }
        ASSERT_TRUE(started) << c.distance;
        EXPECT_LE(due - *started, AttackJob::LungeWindow + 1e-4f);
        // The push starts on the first step inside the window before the blow. The time left
        // therefore lies between the window less one step and the full window.
        EXPECT_GT(due - *started, AttackJob::LungeWindow - kStep);
        // The loop stopped on the step that began the push, so its timer has not run down yet.
        EXPECT_NEAR(attacker.pushTimer, AttackJob::LungeTime, 1e-5f);
        EXPECT_NEAR(attacker.pushVelocity, std::min(10.0f, std::fabs(c.push) / AttackJob::LungeTime), 0.01f);
        EXPECT_NEAR(Vector3::Dot(attacker.pushDir, attacker.Forward()), c.push > 0 ? 1.0f : -1.0f, 1e-4f);
    }
}

TEST_F(MeleeTest, AHitKnocksTheVictimBackByWhatTheReachLeaves) {
    struct Case {
        // The expected values fit four fifths of the reach less the distance, kept between 0 and
        // 5. For 2.5 and 1.0 that is 2.0 - 1.0 = 1.0; for 2.0 and 1.9 it would be negative and
        // becomes 0; for 10 and 0 it would be 8 and is cut to 5. A distance that is not a number
        // gives 0.
        float reach, distance, expected;
    } cases[] = {{2.5f, 1.0f, 1.0f}, {2.0f, 1.5f, 0.1f}, {2.0f, 1.9f, 0.0f}, {10.0f, 0.0f, 5.0f},
                 {1.5f, std::nanf(""), 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(AttackJob::KnockBackDist(c.reach, c.distance), c.expected, 1e-5f) << c.reach << " " << c.distance;

    // A two-handed axe (3 m reach) at 1.4 m throws the victim 1 m over 0.2 s.
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kWoodAxe);
    // The victim is unarmed and looks away, so no block can get in the way of the throw.
    CharacterController& victim = Fighter({0, 0, 1.4f}, 0.0f, std::nullopt);
    Steps(2);
    Proximity();
    ASSERT_FLOAT_EQ(attacker.Params()->GetParametr(DP::attackDistMeele), 3.0f);
    const Vector3 start = victim.Position();
    const float before = Health(victim);
    ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
    // Stepping up to exactly this time lets the push be read on the step that starts it, before it
    // has slowed or ended.
    const float due = attacker.AvalibleActions().Jobs().front()->Time();
    while (CharacterController::PhysicsTime() < due) Steps(1);
    EXPECT_LT(Health(victim), before);
    EXPECT_TRUE(victim.InPushing());
    EXPECT_NEAR(victim.pushVelocity, 1.0f / AttackJob::KnockBackTime, 1e-4f);
    EXPECT_NEAR(victim.pushDir.z, 1.0f, 1e-4f) << "straight away from the attacker";
    Seconds(0.5f);
    // The wait is longer than the push itself, so the full distance has been covered. The wide
    // tolerance is for a body moved by physics.
    EXPECT_NEAR(victim.Position().z - start.z, 1.0f, 0.15f);
    EXPECT_EQ(victim.AvalibleActions().LastAction(), A::Damage);
}

TEST_F(MeleeTest, GodModeStrikesWithAHundredThousandUnblockedAndAGodModeVictimTakesNothing) {
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kShortSword);
    CharacterController& victim = Fighter({0, 0, 1.5f}, 180.0f, kShortSword);
    Settle();
    Proximity();
    const float defence = victim.Params()->GetParametr(DP::defenceCurrent);
    std::optional<DamageParameters> dealt;
    // The handler copies the blow it is given, so the values can be examined after the blow is
    // over.
    victim.Params()->OnDamage.Subscribe([&](DamageParameters& d) { dealt = d; });

    // A god-mode victim: no damage, no hit reaction.
    victim.Params()->GodMode = true;
    const float before = Health(victim);
    ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
    Seconds(1.2f);
    EXPECT_EQ(Health(victim), before);
    // Damage to a victim in god mode does not even raise OnDamage, so nothing has been recorded.
    EXPECT_FALSE(dealt);
    EXPECT_NE(victim.AvalibleActions().LastAction(), A::Damage);
    // Has to be switched off again, or the second half could not show any damage.
    victim.Params()->GodMode = false;

    // A god-mode attacker is never blocked, even by a raised guard that always blocks.
    attacker.Params()->GodMode = true;
    // The weapons have equal reach and the victim faces the attacker, so for an ordinary attacker
    // this guard would stop every roll.
    ASSERT_TRUE(victim.AvalibleActions().DoActions(A::AttackToBlock));
    ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
    Seconds(0.6f);
    ASSERT_TRUE(dealt);
    // Even this blow is reduced by the victim's defence, with MinDamage as the floor.
    EXPECT_FLOAT_EQ(dealt->CutDamage, std::max(LifeObject::MinDamage, AttackJob::GodModeDamage - defence));
    EXPECT_TRUE(dealt->MeleeWeaponAttack);
    EXPECT_EQ(dealt->Source, attacker.Params()->UniqID());
    EXPECT_FLOAT_EQ(dealt->StunTime, 0.5f);
    EXPECT_TRUE(victim.Params()->IsDead());
}

TEST_F(MeleeTest, ABlowDealsTheAttackersAttackAndCriticalsMultiplyIt) {
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kShortSword);
    CharacterController& victim = Fighter({0, 0, 1.5f}, 180.0f, std::nullopt);
    Steps(2);
    Proximity();
    const float attack = attacker.Params()->GetParametr(DP::attackCurrent);
    const float defence = victim.Params()->GetParametr(DP::defenceCurrent);
    // The victim has to live through two blows, the second of them multiplied.
    victim.Params()->SetParametr(SP::currentHealth, 1000.0f);
    std::vector<float> dealt;
    victim.Params()->OnDamage.Subscribe([&](DamageParameters& d) { dealt.push_back(d.CutDamage); });
    auto& gp = GlobalSettings::Inst().GPSettings;
    // Chances of 0 and 1 leave nothing to the roll, so no seed is needed.
    for (float chance : {0.0f, 1.0f}) {
        gp.CriticalAttackChance = chance;
        attacker.AvalibleActions().GetEnergyData(A::SimpleAttack).Current = 1.0f;
        ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
        // Lets the swing finish before the next one starts. The first hit moves the victim back by
        // only 0.1 m, to about 1.6 m, so it is still within the 2 m reach for the second.
        Seconds(1.2f);
    }
    ASSERT_EQ(dealt.size(), 2u);
    EXPECT_FLOAT_EQ(dealt[0], std::max(LifeObject::MinDamage, attack - defence));
    // The multiplier applies to the attack before defence is taken off. An attack of 10, a
    // multiplier of 2 and a defence of 3 give 17, not 14.
    EXPECT_FLOAT_EQ(dealt[1], std::max(LifeObject::MinDamage, attack * gp.CriticalAttackMultiplier - defence));
}

// Runs without the fixture, so it resets the settings itself at the start, before the rate check
// and at the end.
TEST(DamageParametersTest, EveryBlowOfTheGameRollsItsCriticalAndExactBlowsNever) {
    GlobalSettings::Reset();
    auto& gp = GlobalSettings::Inst().GPSettings;
    struct Case {
        float chance, factor, multiplier, cut;
        float expected;
    } cases[] = {
        {1.0f, 1.0f, 2.0f, 7.0f, 14.0f},         // always critical
        {0.0f, 1.0f, 2.0f, 7.0f, 7.0f},          // never
        {0.5f, 0.0f, 2.0f, 7.0f, 7.0f},          // a factor of 0 rules it out
        {1.0f, 1.0f, 3.0f, FLT_MAX, FLT_MAX},    // the killing volume's blow stays finite
    };
    for (const Case& c : cases) {
        gp.CriticalAttackChance = c.chance;
        gp.CriticalAttackMultiplier = c.multiplier;
        DamageParameters d(1, 2, c.cut, true, 0.5f, c.factor);
        EXPECT_FLOAT_EQ(d.CutDamage, c.expected) << c.chance << " " << c.factor;
        // A critical normally shows in the changed damage. At FLT_MAX the multiplied value is held
        // at the same number, so there the flag has to be expected from the chance instead.
        EXPECT_EQ(d.Critical, c.expected != c.cut || (c.cut == FLT_MAX && c.chance > 0));
        EXPECT_TRUE(std::isfinite(d.CutDamage));
    }
    gp.CriticalAttackChance = 1.0f;
    // The three-argument form does not roll at all: even with a chance of 1 the damage stays at 7.
    DamageParameters exact(1, 2, 7.0f);
    EXPECT_FLOAT_EQ(exact.CutDamage, 7.0f);
    EXPECT_FLOAT_EQ(exact.StunTime, 0.5f);
    EXPECT_TRUE(exact.isForward);
    // The rate: about one blow in twenty with the default chance.
    GlobalSettings::Reset();
    // A fixed seed makes the count the same on every run. About 200 criticals in 4000 blows are
    // expected, and the tolerance accepts roughly 140 to 260.
    engine::Random::InitState(99);
    int critical = 0;
    for (int i = 0; i < 4000; ++i) critical += DamageParameters(1, 2, 1.0f, true, 0.5f, 1.0f).Critical ? 1 : 0;
    EXPECT_NEAR(critical / 4000.0, 0.05, 0.015);
    GlobalSettings::Reset();
}

// Nobody stands in front of the attacker, so each blow is a miss. The seed's first draw tells
// beforehand whether the miss costs anything: below 0.9 it does.
TEST_F(MeleeTest, AMissCostsASecondAndAttackEnergyNineTimesInTenAndSwingsTheSword) {
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kShortSword);
    Steps(2);
    Proximity();
    int swings = 0;
    GlobalTPCEvents::OnAttackMellee.Subscribe([&](Vector3) { ++swings; });
    auto& q = attacker.AvalibleActions();
    int costly = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        // Starting each round from full energy makes the remainder depend on this blow alone.
        q.GetEnergyData(A::SimpleAttack).Current = 1.0f;
        const bool expectCost = Draws(seed).first < 0.9f;
        ASSERT_TRUE(q.DoActions(A::SimpleAttack));
        SeedAtBlow(attacker, seed);
        const float due = q.Jobs().front()->Time();
        while (CharacterController::PhysicsTime() < due) Steps(1);
        AttackJob::GlobalOnBlow.Clear();
        const float energy = q.GetEnergyData(A::SimpleAttack).Current;
        if (expectCost) {
            ++costly;
            // The blow itself costs 0.2 and the miss another 0.2, which leaves 0.6 of 1. A miss
            // that costs nothing leaves 0.8.
            EXPECT_NEAR(energy, 0.6f, 1e-5f) << "the blow's price and the miss's";
            // Half a second of the swing is still to come when the blow falls due, and the miss
            // adds one more second. The tolerance allows for the length of a physics step.
            EXPECT_NEAR(q.DelayProcess(), 0.5f + 1.0f, 0.04f);
        } else {
            EXPECT_NEAR(energy, 0.8f, 1e-5f);
            EXPECT_NEAR(q.DelayProcess(), 0.5f, 0.04f);
        }
        // The delay differs between the two outcomes, so the wait is taken from the queue; a fixed
        // short one would let the next attack be refused.
        Seconds(q.DelayProcess() + 0.05f);
    }
    EXPECT_GT(costly, 0);
    EXPECT_LT(costly, 30);
    // The swing is reported once for each blow, whether or not the miss was costly.
    EXPECT_EQ(swings, 30);
}

// Two fights run side by side. In one the target is removed during the swing, in the other the
// attacker dies. Both queues must become empty, and the dead attacker's blow must not arrive.
TEST_F(MeleeTest, PendingBlowsSurviveTheirTargetsDisappearingAndDieWithTheirAttacker) {
    CharacterController& attacker = Fighter({0, 0, 0}, 0.0f, kShortSword);
    CharacterController& victim = Fighter({0, 0, 1.5f}, 180.0f, kShortSword);
    CharacterController& third = Fighter({6, 0, 0}, 0.0f, kShortSword);
    CharacterController& thirdsVictim = Fighter({6, 0, 1.5f}, 180.0f, std::nullopt);
    Steps(2);
    Proximity();
    // With a selected target and input towards it, the pending blow has something to refer to that
    // is about to disappear.
    attacker.SetSelectedObjID(victim.Params()->UniqID());
    attacker.SetMoveVector({0, 0, 1});
    ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
    ASSERT_TRUE(third.AvalibleActions().DoActions(A::SimpleAttack));
    // Well before the blows are due, so both are still queued when the target goes and the other
    // attacker dies.
    Seconds(0.2f);
    // The target leaves the world mid-swing; the swinging third is killed.
    TPCObjectsManager::Remove(victim.Params()->UniqID());
    DamageParameters kill(-1, third.Params()->UniqID(), 1e9f);
    third.Params()->SetDamage(kill);
    const float before = Health(thirdsVictim);
    Seconds(2.0f);
    EXPECT_TRUE(attacker.AvalibleActions().Jobs().empty());
    EXPECT_TRUE(third.AvalibleActions().Jobs().empty());
    EXPECT_EQ(Health(thirdsVictim), before) << "the dead never strike";
    EXPECT_FALSE(attacker.AvalibleActions().InProcess()) << "nothing is busy for ever";
    // NaN steering is ignored and a blow still resolves.
    attacker.SetMoveVector({std::nanf(""), 0, 1});
    ASSERT_TRUE(attacker.AvalibleActions().DoActions(A::SimpleAttack));
    Seconds(2.5f);
    EXPECT_TRUE(attacker.AvalibleActions().Jobs().empty());
    EXPECT_TRUE(std::isfinite(attacker.Position().x));
}

TEST_F(MeleeTest, TheWeaponTrailShowsFromThreeToSevenTenthsOfAMeleeBlowWithTheWeaponInHand) {
    CharacterController& fighter = Fighter({0, 0, 0}, 0.0f, kShortSword);
    // This is the id of the sword held by this fighter, not the template number it was created
    // from. The trail compares against it to know whether its weapon is in hand.
    const int sword = fighter.HumanObj()->GetCurrentEquipedID(QVTPC::HumanoidObject::EquipTypes::meleeOneHand);
    ASSERT_GE(sword, 0);
    // Builds a trail on a child node of the fighter. Only a trail with a weapon gets Init; the
    // other kind has to find its character by itself.
    auto trailOn = [&](int weaponID, bool noWeaponMode) -> QVTPC::MeleeWeaponTrailEffect& {
        engine::Node* n = scene->CreateNode("Trail", fighter.node());
        auto& t = n->AddComponent<QVTPC::MeleeWeaponTrailEffect>();
        t.NoWeaponMode = noWeaponMode;
        if (!noWeaponMode) t.Init(fighter, weaponID);
        return t;
    };
    auto& inHand = trailOn(sword, false);
    auto& other = trailOn(sword + 1000, false);  // a visual of some other weapon
    auto& bare = trailOn(-1, true);
    EXPECT_FALSE(inHand.trail.emitting);
    EXPECT_EQ(inHand.trail.time, 0.0f);
    Settle();
    EXPECT_EQ(bare.Controller(), &fighter) << "a trail without weapon finds its character";

    // The trail needs both a quality above 1 and the melee stance. Each of the two middle cases
    // takes one of these away, so the running count goes 1, 1, 1, 2.
    struct Case {
        int quality;
        FS stance;
        int shown;  // blows the weapon's trail was shown for, after this case
    } cases[] = {{2, FS::melee, 1}, {1, FS::melee, 1}, {4, FS::none, 1}, {4, FS::melee, 2}};
    auto& q = fighter.AvalibleActions();
    for (const Case& c : cases) {
        engine::QualitySettings::SetQualityLevel(c.quality);
        fighter.Params()->SetCurrentFightState(c.stance);
        q.GetEnergyData(A::SimpleAttack).Current = 1.0f;
        ASSERT_TRUE(q.DoActions(A::SimpleAttack)) << q.LastRefusal();
        const float duration = q.AttacksDuration();
        // Checks just after three tenths of the swing. The extra 0.04 s leaves room for the step
        // on which the trail is switched on, and it is carried over to the check at seven tenths.
        Seconds(duration * 0.3f + 0.04f);
        const bool expected = c.quality > 1 && c.stance == FS::melee;
        EXPECT_EQ(inHand.trail.emitting, expected) << c.quality;
        if (expected) {
            EXPECT_FLOAT_EQ(inHand.trail.time, 0.2f);
        }
        EXPECT_FALSE(other.trail.emitting) << "only the weapon in hand streaks";
        Seconds(duration * 0.4f);
        EXPECT_FALSE(inHand.trail.emitting) << "hidden again at 0.7";
        Seconds(2.5f);  // free again, misses included
        EXPECT_EQ(inHand.Shown, c.shown);
        // The trail without a weapon follows the same conditions, so its count keeps pace with
        // that of the sword.
        EXPECT_EQ(bare.Shown, c.shown);
    }
    // The quality level is global and would otherwise stay at the last case's value for later
    // tests.
    engine::QualitySettings::Reset();
    // A trail that outlives its character is left without one.
    scene->Destroy(fighter.node());
    Steps(1);
}

TEST_F(MeleeTest, ThePlayerIsToldOfItsMissesAndOfTheBlowsItBlocks) {
    // Stands in for the player's message display and records each notification. GetText wraps the
    // key in angle brackets, so the checks compare keys and do not depend on translated texts.
    struct Messages : QVTPC::IPlayerMessages {
        void ShowCenterNotification(const std::string& text, QVTPC::CenterNotificationTypes type, bool) override {
            shown.emplace_back(text, type);
        }
        std::string GetText(const std::string& key) override { return "<" + key + ">"; }
        std::vector<std::pair<std::string, QVTPC::CenterNotificationTypes>> shown;
    } messages;
    QVTPC::ObjectsLinks::SetMessages(&messages);
    // Makes the cost of a miss certain, so this test needs no seed.
    GlobalSettings::Inst().GPSettings.DelayOnMissChance = 1.0f;
    CharacterController& player = SpawnHuman({0, 0, 0}, kPlayerTemplate, 0.0f);
    ASSERT_EQ(player.Params()->UniqID(), GlobalSettings::PlayerUniqID);
    auto* sword = TPCObjectsManager::CreatNewWeapon({0, 0, 0}, engine::Quaternion::identity(), kShortSword);
    sword->StartUse(0);
    ASSERT_TRUE(player.HumanObj()->TryEquip(*sword));
    player.Params()->SetCurrentFightState(FS::melee);
    Settle();
    Proximity();
    ASSERT_TRUE(player.AvalibleActions().DoActions(A::SimpleAttack));
    Seconds(0.6f);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, "<attackMiss>");
    EXPECT_EQ(messages.shown[0].second, QVTPC::CenterNotificationTypes::damage);
    // The miss has added a second to the delay, which must pass before the player can raise a
    // guard.
    Seconds(1.5f);

    // The foe is created only now, because the first swing had to find nobody. The near lists are
    // then rebuilt to include it.
    CharacterController& foe = Fighter({0, 0, 1.5f}, 180.0f, kShortSword);
    Settle();
    Proximity();
    player.SetLookVector({0, 0, 1});
    ASSERT_TRUE(player.AvalibleActions().DoActions(A::AttackToBlock)) << player.AvalibleActions().LastRefusal();
    ASSERT_TRUE(foe.AvalibleActions().DoActions(A::SimpleAttack));
    Seconds(0.55f);
    // One message for the miss and one for the block: the foe's own swing adds nothing.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].first, "<attackBlock>");
    EXPECT_EQ(messages.shown[1].second, QVTPC::CenterNotificationTypes::attack);
    // Drops the pointer while `messages` still exists. If an ASSERT leaves the test earlier,
    // TearDown does the same.
    QVTPC::ObjectsLinks::Reset();
}

TEST(AttackAnimNumControllerTest, SuccessiveBlowsPlayTheWeaponsAttacksInTurn) {
    QVTPC::AttackAnimNumController script;
    // One limit for each weapon, being the highest attack number it has. With 2 the numbers go 0,
    // 1, 2 and back to 0; with 1 they alternate; with 0 they stay at 0.
    script._limits = {2.0f, 1.0f, 0.0f};
    struct Case {
        float current, weapon;
        int next;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 0}, {0, 1, 1}, {1, 1, 0}, {0, 2, 0},
                 {0, -1, 1},   // no weapon yet: the first limit
                 {0, 7, 0},    // past the last weapon: the last limit
                 {std::nanf(""), 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(script.Next(c.current, c.weapon), c.next) << c.current << " " << c.weapon;

    // On the character's animator, where "AnimNum" is an integer and "CurrentWeapon" a float.
    QVTPC::RandomBlandeTree::RegisterType();
    // Both script types are registered before the controller is loaded below.
    QVTPC::AttackAnimNumController::RegisterType();
    engine::Scene scene("anim-num");
    auto& animator = scene.CreateNode("Model")->AddComponent<engine::Animator>();
    animator.SetController(engine::AnimatorController::Load("animation/controllers/Humanoid"));
    animator.SetFloat("CurrentWeapon", 1.0f);
    std::vector<int> played;
    for (int blow = 0; blow < 4; ++blow) {
        // Leaving the state is what picks the next number. With weapon 1 the limit is 1, so
        // starting from 0 the four blows give 1, 0, 1, 0.
        script.OnStateExit(animator, 0);
        played.push_back(animator.GetInteger("AnimNum"));
        EXPECT_EQ(script.targetAnimNum, played.back());
    }
    EXPECT_EQ(played, (std::vector<int>{1, 0, 1, 0}));
    // Loaded controllers are kept in a static cache, which is emptied so that later tests load
    // their own.
    engine::AnimatorController::ClearCache();
}

}  // namespace
