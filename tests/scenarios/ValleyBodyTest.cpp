// The player's real body on the valley's named places: the ground holds it or not as its
// slope says, the water floats it, the stream carries it, the ledge is grabbed from a jump
// and the stairs are walked up.
#include <cmath>

#include "character/CharacterController.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using engine::Vector3;

class ValleyBodyTest : public ValleyTest {
  protected:
    struct Marker {
        Vector3 pos, facing;
    };
    Marker Where(const std::string& name) {
        nlohmann::json a = Cmd("where " + name);
        EXPECT_FALSE(a.contains("error")) << a.dump();
        if (a.contains("error")) return {};
        const float yaw = a["yaw"].get<float>() * 3.14159265f / 180.0f;
        return {{a["pos"][0].get<float>(), a["pos"][1].get<float>(), a["pos"][2].get<float>()},
                {std::sin(yaw), 0, std::cos(yaw)}};
    }
    // The player's body at a place, at rest, facing `facing`.
    CharacterController& PlayerAt(const Vector3& p, const Vector3& facing = {0, 0, 1}) {
        auto* body = ObjectsHandlers::Get(0);
        EXPECT_NE(body, nullptr);
        auto* cc = body->GetComponent<CharacterController>();
        EXPECT_NE(cc, nullptr);
        Place(0, p);
        body->SetRotation(engine::Quaternion::LookRotation(facing));
        cc->SetLookVector(facing);
        cc->SetMoveVector(Vector3::zero());
        cc->RigBody()->SetVelocity(Vector3::zero());
        return *cc;
    }
    Vector3 PlayerPos() { return ObjectsHandlers::Get(0)->position(); }
};

TEST_F(ValleyBodyTest, GroundHoldsTheBodyOnlyWhereItIsGentleEnough) {
    struct Case {
        const char* marker;
        bool holds;
    };
    for (const Case& c : {Case{"flat", true}, Case{"slope45", true}, Case{"stairs", true}, Case{"shallows", true},
                          Case{"slope56", false}}) {
        SCOPED_TRACE(c.marker);
        const Vector3 m = Where(c.marker).pos;
        CharacterController& cc = PlayerAt(m);
        Cmd("run 1");
        if (c.holds) {
            EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
            EXPECT_LT(Vector3::Distance(PlayerPos(), m), 0.2f);
        } else {
            // It slides or falls off the face instead of standing on it.
            EXPECT_LT(PlayerPos().y, m.y - 0.5f);
        }
    }
}

TEST_F(ValleyBodyTest, DeepWaterFloatsTheBodyAndTheStreamCarriesIt) {
    CharacterController& pond = PlayerAt(Where("pond").pos);
    Cmd("run 1");
    EXPECT_EQ(pond.CurSurfState(), SurfaseStates::onWater);
    EXPECT_LT(pond.WaterStream().magnitude(), 0.01f);  // a level pond does not drift

    const Marker stream = Where("stream");
    const Vector3 toPond = Vector3{Where("pond").pos.x - stream.pos.x, 0, Where("pond").pos.z - stream.pos.z}.normalized();
    CharacterController& cc = PlayerAt(stream.pos);
    Cmd("run 0.5");
    ASSERT_EQ(cc.CurSurfState(), SurfaseStates::onWater);
    EXPECT_GT(Vector3::Dot(cc.WaterStream(), toPond), 1.0f);
    const Vector3 before = PlayerPos();
    Cmd("run 3");
    EXPECT_GT(Vector3::Dot(PlayerPos() - before, toPond), 3.0f) << "the stream did not carry the swimmer";
}

TEST_F(ValleyBodyTest, JumpingAtTheLedgeWallGrabsItsTop) {
    const Marker ledge = Where("ledge");
    CharacterController& cc = PlayerAt(ledge.pos, ledge.facing);
    Cmd("run 0.5");
    ASSERT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
    // Standing there grabs nothing; a jump (up and a little toward the wall) does.
    cc.SetMoveVector(Vector3{0, 1, 0} + ledge.facing * 0.2f);
    Cmd("run 0.05");
    cc.SetMoveVector(ledge.facing * 0.2f);
    bool grabbed = false;
    for (int i = 0; i < 40 && !grabbed; ++i) {
        Cmd("run 0.05");
        grabbed = cc.CurSurfState() == SurfaseStates::onConerClimb;
    }
    EXPECT_TRUE(grabbed) << "state " << static_cast<int>(cc.CurSurfState()) << " at y " << PlayerPos().y;
}

TEST_F(ValleyBodyTest, WalkingUpTheStairsReachesTheLedgeTop) {
    const Marker stairs = Where("stairs");
    CharacterController& cc = PlayerAt(stairs.pos, stairs.facing);
    Cmd("run 0.5");
    // Step by step up to the top of the wall, never falling on the way.
    // Held against the player's own brain, which writes the move vector every frame.
    cc.SetSteering(stairs.facing, std::nullopt);
    float lastY = PlayerPos().y;
    for (int i = 0; i < 60 && PlayerPos().y < 2.9f; ++i) {
        Cmd("run 0.05");
        EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround) << "at " << PlayerPos().x;
        EXPECT_GE(PlayerPos().y, lastY - 0.01f);
        lastY = PlayerPos().y;
    }
    cc.ClearSteering();
    Cmd("run 0.5");
    EXPECT_NEAR(PlayerPos().y, 3.0f, 0.05f);
    EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
}
