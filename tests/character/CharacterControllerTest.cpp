// The character body: binding, the per-step order, walking, pushes, melee spacing and
// the damage, death and revival hooks.
#include "CharacterFixture.hpp"

#include "character/CharcterUpdateHandler.hpp"
#include "core/records/DamageParameters.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"

using namespace QVTPC;
using engine::Vector3;

TEST_F(CharacterTest, NewPlayerControllerStandsOnGroundWithItsHandlerBeforeTheFirstStep) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    ASSERT_EQ(cc.Params()->UniqID(), 0);
    EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
    EXPECT_NE(dynamic_cast<MoveOnGroundUpdHandler*>(cc.MoveUpdHandler()), nullptr);
    EXPECT_NE(dynamic_cast<SurfaceCheckerUpdHandler*>(cc.SurfChecker()), nullptr);
    EXPECT_EQ(CharacterController::GetController(cc.Params()), &cc);
    EXPECT_EQ(cc.HumanObj(), cc.Params());
    // The body: a capsule spanning 0.5-1.8 m on the character layer, rotation frozen.
    ASSERT_NE(cc.Collider(), nullptr);
    EXPECT_FLOAT_EQ(cc.Collider()->height(), 1.3f);
    EXPECT_FLOAT_EQ(cc.Collider()->radius(), 0.25f);
    EXPECT_FLOAT_EQ(cc.Collider()->center().y, 1.15f);
    EXPECT_EQ(cc.node()->layer(), 1);
    ASSERT_NE(cc.RigBody(), nullptr);
    EXPECT_FALSE(cc.RigBody()->isKinematic());
    EXPECT_TRUE(cc.RigBody()->freezeRotation());
    EXPECT_FALSE(cc.RigBody()->useGravity());

    Steps(10);
    // Whatever body the scene object had before is gone.
    EXPECT_EQ(cc.node()->GetComponents<engine::Collider>().size(), 1u);
    EXPECT_EQ(cc.node()->GetComponents<engine::Rigidbody>().size(), 1u);
    EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
    EXPECT_NEAR(cc.Position().y, 0.0f, 1e-4f);
}
