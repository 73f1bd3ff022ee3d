// The player's body on the test valley, steered through the command channel: standing,
// falling, swimming, diving, drifting, sliding off the steep slope and climbing the ledge;
// and the refusals of pos, teleport and steer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

using namespace QVTPC;
using engine::Vector3;
using nlohmann::json;

// Each test puts the player at a named marker of the valley, lets game time pass with run commands
// and then reads position, velocity and surface back from the JSON answers. Nothing moves between
// two commands unless a run stands between them, so a teleport or a steer has to be followed by
// one before its effect is checked. Steering stays in force until it is replaced or switched off.
// SetUp lets the world run for 1.1 s first, so the tests begin with a settled player.
class CharacterValleyTest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base SetUp would
        // otherwise go on to the command below.
        if (HasFatalFailure()) return;
        Cmd("run 1.1");
    }
    static Vector3 V(const json& a) { return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; }
    static std::string S(const Vector3& v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }
    // A missing marker is recorded as a failure but the test goes on with the origin, because a
    // fatal assertion can't be used in a function that returns a value.
    Vector3 Marker(const std::string& name) {
        json a = Cmd("where " + name);
        EXPECT_TRUE(a.contains("pos")) << a.dump();
        return a.contains("pos") ? V(a["pos"]) : Vector3{};
    }
    // The yaw is in degrees from +z towards +x: 0 gives (0, 0, 1) and 90 gives (1, 0, 0). The
    // result is level and of length one, so a dot product with it measures metres forward.
    Vector3 Facing(const std::string& name) {
        const float yaw = Cmd("where " + name)["yaw"].get<float>() * 3.14159265f / 180.0f;
        return {std::sin(yaw), 0, std::cos(yaw)};
    }
    json Pos(int id = 0) { return Cmd("pos " + std::to_string(id)); }
    // A record without a body answers null for its surface; it becomes the word "null" here, so
    // that callers can compare strings.
    std::string Surface(int id = 0) {
        json p = Pos(id);
        return p["surface"].is_string() ? p["surface"].get<std::string>() : "null";
    }
    // The assertion ends only this helper: after a refused teleport the calling test continues
    // from the old place.
    void Teleport(const Vector3& p, int id = 0) {
        json a = Cmd("teleport " + std::to_string(id) + " " + S(p));
        ASSERT_FALSE(a.contains("error")) << a.dump();
    }

};

TEST_F(CharacterValleyTest, PlayerStandsOnTheTerrainAndFallsBackOntoIt) {
    json p = Pos();
    ASSERT_EQ(p["surface"], "onGround") << p.dump();
    EXPECT_EQ(p["id"], 0);
    EXPECT_EQ(p["velocity"].size(), 3u);
    EXPECT_TRUE(p["yaw"].is_number());
    const Vector3 flat = Marker("flat");
    Teleport(flat + Vector3{0, 6, 0});
    Cmd("run 0.2");
    EXPECT_EQ(Surface(), "inAir");
    EXPECT_LT(Pos()["velocity"][1].get<float>(), -1.0f);
    Cmd("run 2");
    p = Pos();
    EXPECT_EQ(p["surface"], "onGround");
    EXPECT_NEAR(V(p["pos"]).y, flat.y, 0.05f);
    // Steered, it walks; released, it stops.
    Cmd("steer 0 1 0 0");
    Cmd("run 1");
    // The three numbers after the id are x, y and z, so the walk is measured along x alone.
    EXPECT_GT(V(Pos()["pos"]).x, flat.x + 3.0f);
    EXPECT_EQ(Cmd("steer 0 off")["was"], true);
    Cmd("run 0.5");
    EXPECT_NEAR(V(Pos()["velocity"]).magnitude(), 0.0f, 1e-3f);
}

TEST_F(CharacterValleyTest, ShallowsKeepTheGroundThePondSwimsAndDives) {
    Teleport(Marker("shallows"));
    Cmd("run 1");
    EXPECT_EQ(Surface(), "onGround");
    const Vector3 pond = Marker("pond");
    Teleport(pond + Vector3{0, 0.5f, 0});
    Cmd("run 1");
    ASSERT_EQ(Surface(), "onWater");
    EXPECT_NEAR(V(Pos()["pos"]).y, pond.y - 0.9f, 0.05f);  // half of the 1.8 m body under the surface
    Cmd("steer 0 0 -1 0");
    Cmd("run 1");
    EXPECT_EQ(Surface(), "underWater");
    // Zero steering is not the same as off: the player stays under command with no input, and must
    // keep its depth to within 1 cm.
    Cmd("steer 0 0 0 0");
    const float depth = V(Pos()["pos"]).y;
    Cmd("run 1");
    EXPECT_EQ(Surface(), "underWater");
    EXPECT_NEAR(V(Pos()["pos"]).y, depth, 0.01f);
    Cmd("steer 0 0 1 0");
    Cmd("run 3");
    EXPECT_EQ(Surface(), "onWater");
    Cmd("steer 0 off");
    // No saving while swimming; back on the ground it saves.
    json refused = Cmd("save 2");
    EXPECT_EQ(refused["saved"], false) << refused.dump();
    EXPECT_NE(refused.dump().find("not on the ground"), std::string::npos) << refused.dump();
    Teleport(Marker("flat"));
    Cmd("run 1");
    EXPECT_EQ(Cmd("save 2")["saved"], true);
}

TEST_F(CharacterValleyTest, SwimmerInTheStreamDriftsDownhill) {
    const Vector3 s = Marker("stream");
    Teleport(s + Vector3{0, 0.3f, 0});
    Cmd("run 0.5");
    ASSERT_EQ(Surface(), "onWater");
    const Vector3 start = V(Pos()["pos"]);
    Cmd("run 1.5");
    const Vector3 end = V(Pos()["pos"]);
    const Vector3 toPond = Marker("pond") - s;
    const Vector3 drift = end - start;
    EXPECT_GT(drift.magnitude(), 1.0f);
    // Height is dropped from both directions before they are normalized, so only the heading
    // counts; 0.9 allows about 26 degrees off the line to the pond.
    EXPECT_GT(Vector3::Dot(Vector3{drift.x, 0, drift.z}.normalized(), Vector3{toPond.x, 0, toPond.z}.normalized()),
              0.9f);
    EXPECT_LT(end.y, start.y);
}

TEST_F(CharacterValleyTest, SteepSlopeDoesNotHoldThePlayer) {
    const Vector3 steep = Marker("slope56");
    Teleport(steep + Vector3{0, 0.05f, 0});
    Cmd("run 0.3");
    EXPECT_EQ(Surface(), "inAir");
    // It started 5 cm above the marker, so ending over 10 cm below it means it really slid and
    // didn't just settle.
    EXPECT_LT(V(Pos()["pos"]).y, steep.y - 0.1f);
    Teleport(Marker("slope45") + Vector3{0, 0.05f, 0});
    Cmd("run 0.5");
    EXPECT_EQ(Surface(), "onGround");
}

TEST_F(CharacterValleyTest, PlayerJumpsAtTheLedgeHangsClimbsOverAndStandsOnTop) {
    const Vector3 at = Marker("ledge");
    const Vector3 facing = Facing("ledge");
    Teleport(at);
    // The optional last three numbers are the direction to face; here the player turns without
    // moving.
    Cmd("steer 0 0 0 0 " + S(facing));
    Cmd("run 0.5");  // turned to the wall
    Cmd("steer 0 0 1 0 " + S(facing));
    Cmd("run 0.5");
    ASSERT_EQ(Surface(), "onConerClimb");
    Cmd("run 1.2");  // a second of hanging, then the climb starts
    // The upward input is released before the climb ends, so the player is left without input on
    // top.
    Cmd("steer 0 0 0 0");
    Cmd("run 2");
    json p = Pos();
    EXPECT_EQ(p["surface"], "onGround") << p.dump();
    const Vector3 top = V(p["pos"]);
    EXPECT_GT(top.y, at.y + 1.5f);
    EXPECT_GT(Vector3::Dot(top - at, facing), 0.9f);
    Cmd("steer 0 off");
}

TEST_F(CharacterValleyTest, BadInputIsRefusedAndChangesNothing) {
    const json before = Pos();
    const Vector3 flat = Marker("flat");
    // 60 m along both x and z is about 85 m away over the ground.
    int far = Cmd("spawn 1 " + S(flat + Vector3{60, 10, 60}))["id"];
    ASSERT_EQ(Pos(far)["surface"], nullptr);  // no body far from the player
    // Strings are wrapped so that the whole list has one type. Besides bad numbers and unknown ids
    // it tries a point 3 m under the ground, one 2 m into the ledge, a facing of zero length, and
    // two or four numbers where steer takes three or six.
    for (const std::string& bad :
         {std::string("pos 99999"), std::string("pos x"), std::string("pos -1"), std::string("teleport 0 nan 0 0"),
          std::string("teleport 0 inf 0 0"), std::string("teleport 0 1e9 0 0"), "teleport 0 " + S(flat + Vector3{0, -3, 0}),
          "teleport 0 " + S(Marker("ledge") + Facing("ledge") * 2.0f + Vector3{0, 0.2f, 0}),
          std::string("teleport 0 5000 0 5000"), std::string("teleport 99999 0 0 0"), std::string("steer 0 nan 0 0"),
          std::string("steer 0 1 0 0 0 0 0"), std::string("steer 0 1 0"), std::string("steer 0 on"),
          std::string("steer 0 1 0 0 1"), "steer " + std::to_string(far) + " 1 0 0", std::string("steer 99999 off")}) {
        json a = Cmd(bad);
        EXPECT_TRUE(a.contains("error")) << bad << " -> " << a.dump();
    }
    // A command that was wrongly accepted gets time to show; the player stands still, so the
    // positions must match exactly.
    Cmd("run 0.1");
    EXPECT_EQ(Pos()["pos"], before["pos"]);
    EXPECT_EQ(Pos()["surface"], "onGround");
    // A record without a body moves as a record, and gets its body standing there later.
    json moved = Cmd("teleport " + std::to_string(far) + " " + S(flat + Vector3{55, 10, 55}));
    EXPECT_EQ(moved["body"], false) << moved.dump();
    // Removed records are refused.
    Cmd("remove " + std::to_string(far));
    EXPECT_TRUE(Cmd("pos " + std::to_string(far)).contains("error"));
    EXPECT_TRUE(Cmd("teleport " + std::to_string(far) + " 0 0 0").contains("error"));
}
