// The action queue on the real character body: the dodge energy sets walking speed, a
// dodge is a push of the body, and the controller's damage and death hooks reach the
// queue (a shooter hit by a sword draws the melee weapon, death drops a pending blow).
#include <gtest/gtest.h>

#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using QVTPC::AttackJob;
using QVTPC::CCSingleActions;
using QVTPC::LifeObject;
using engine::Vector3;

class ActionsOnBodyTest : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        QVTPC::CharContrActions::ResetStaticEvents();
    }
    void TearDown() override {
        QVTPC::CharContrActions::ResetStaticEvents();
        CharacterTest::TearDown();
    }
};

TEST_F(ActionsOnBodyTest, WalkingSlowsToAThirdOnlyWhenTheDodgeEnergyIsSpent) {
    Ground();
    QVTPC::CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    Steps(5);
    const float speed = cc.Params()->GetParametr(LifeObject::DependetParams::maxMoveSpeed);
    ASSERT_GT(speed, 0.0f);

    // What five dodges leave of a full pool: a crumb above zero.
    QVTPC::ActionsEnergy spent({CCSingleActions::DodgeBack});
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(spent.TryUse(CCSingleActions::DodgeBack));
    ASSERT_GT(spent.Current, 0.0f);

    struct Case {
        float energy;
        float factor;
    } cases[] = {{1.0f, 1.0f}, {spent.Current, 1.0f}, {0.0f, 0.33f}, {-0.2f, 0.33f}};
    for (const auto& c : cases) {
        auto& pool = cc.AvalibleActions().GetEnergyData(CCSingleActions::DodgeBack);
        cc.SetMoveVector({0, 0, 0});
        Steps(3);
        cc.SetMoveVector({0, 0, 1});
        pool.Current = c.energy;
        pool.RefreshTimer = 0;
        Steps(2);
        const float v = cc.RigBody()->velocity().magnitude();
        EXPECT_NEAR(v, speed * c.factor, 0.02f * speed) << "dodge energy " << c.energy;
    }
}

TEST_F(ActionsOnBodyTest, ADodgeMovesTheBodyTwoMetres) {
    Ground();
    QVTPC::CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    Seconds(1.2f);  // physics time past the first second
    const Vector3 start = cc.Position();
    const Vector3 right = cc.Right();
    ASSERT_TRUE(cc.AvalibleActions().DoActions(CCSingleActions::DodgeRight)) << cc.AvalibleActions().LastRefusal();
    EXPECT_TRUE(cc.InPushing());
    EXPECT_NEAR(cc.pushVelocity, 2.0f / 0.6f, 1e-3f);
    Seconds(0.9f);
    const Vector3 moved = cc.Position() - start;
    EXPECT_NEAR(Vector3::Dot(moved, right), 2.0f, 0.15f);
    EXPECT_FALSE(cc.AvalibleActions().InDodge());
    EXPECT_FALSE(cc.AvalibleActions().DoActions(CCSingleActions::DodgeLeft)) << "within a second of the last";
}

TEST_F(ActionsOnBodyTest, DamageAndDeathHooksReachTheQueue) {
    Ground();
    QVTPC::CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    auto* enemy = QVTPC::TPCObjectsManager::CreatNewHuman({0, 0, 2}, 0, kTownsmanTemplate);
    Seconds(0.3f);
    auto& q = cc.AvalibleActions();
    LifeObject& me = *cc.Params();

    // A shooter hit by a sword draws the melee weapon half a second later.
    me.SetCurrentFightState(LifeObject::FightingStates::shoot);
    QVTPC::DamageParameters sword(enemy->UniqID(), me.UniqID(), 1.0f, true);
    me.SetDamage(sword);
    EXPECT_EQ(q.CurrentAction(), CCSingleActions::ToMeleeFight);
    Seconds(0.6f);
    EXPECT_EQ(me.CurrentFightState(), LifeObject::FightingStates::melee);
    Seconds(1.0f);

    // Death through the record drops the pending blow.
    int blows = 0;
    AttackJob::GlobalOnBlow.Subscribe([&](AttackJob&) { ++blows; });
    ASSERT_TRUE(q.DoActions(CCSingleActions::SimpleAttack)) << q.LastRefusal();
    ASSERT_FALSE(q.Jobs().empty());
    QVTPC::DamageParameters kill(enemy->UniqID(), me.UniqID(), 1e6f, true);
    me.SetDamage(kill);
    ASSERT_TRUE(me.IsDead());
    EXPECT_EQ(q.LastAction(), CCSingleActions::Death);
    EXPECT_TRUE(q.Jobs().empty());
    Seconds(3.0f);
    EXPECT_EQ(blows, 0);
}

}  // namespace
