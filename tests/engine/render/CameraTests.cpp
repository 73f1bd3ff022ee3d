// Camera projection and the orbit rig: what the camera looks at lands mid-screen.
#include <gtest/gtest.h>

#include "engine/render/Camera.hpp"

namespace engine {
namespace {

TEST(Camera, PointsProjectAsALeftHandedWorldExpects) {
    Camera cam;  // at the origin looking along +z
    const Vector3 ahead = cam.WorldToViewport({0, 0, 10}, 1.0f);
    EXPECT_NEAR(ahead.x, 0, 1e-5f);
    EXPECT_NEAR(ahead.y, 0, 1e-5f);
    EXPECT_GT(ahead.z, -1);
    EXPECT_LT(ahead.z, 1);
    EXPECT_GT(cam.WorldToViewport({1, 0, 10}, 1.0f).x, 0) << "+x is to the right";
    EXPECT_GT(cam.WorldToViewport({0, 1, 10}, 1.0f).y, 0) << "+y is up";
    EXPECT_LT(cam.WorldToViewport({0, 0, 5}, 1.0f).z, ahead.z) << "nearer is less deep";
    // Beyond the far plane and before the near plane fall out of the depth range.
    EXPECT_GT(cam.WorldToViewport({0, 0, 2000}, 1.0f).z, 1);
    EXPECT_LT(cam.WorldToViewport({0, 0, 0.1f}, 1.0f).z, -1);
    // The edge of a 60 degree view is at tan(30) of the distance.
    EXPECT_NEAR(cam.WorldToViewport({0, 10 * 0.57735f, 10}, 1.0f).y, 1, 1e-4f);
}

struct RigCase {
    float yaw, pitch, distance;
};

TEST(OrbitRig, AlwaysLooksAtItsTargetFromItsDistance) {
    const RigCase cases[] = {{0, 20, 8}, {90, 45, 3}, {200, -5, 30}, {359, 80, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.distance);
        OrbitRig rig;
        rig.target = {3, 1, -2};
        rig.yaw = c.yaw;
        rig.pitch = c.pitch;
        rig.distance = c.distance;
        Camera cam;
        rig.Apply(cam);
        EXPECT_NEAR(Vector3::Distance(cam.position, rig.target), c.distance, 1e-4f);
        const Vector3 v = cam.WorldToViewport(rig.target, 16.0f / 9.0f);
        EXPECT_NEAR(v.x, 0, 1e-4f);
        EXPECT_NEAR(v.y, 0, 1e-4f);
        // A positive pitch looks down on the target.
        if (c.pitch > 0) {
            EXPECT_GT(cam.position.y, rig.target.y);
        }
    }
}

TEST(OrbitRig, PitchAndDistanceStayInTheirLimitsAndYawWraps) {
    OrbitRig rig;
    rig.Orbit(-370, 500);
    EXPECT_FLOAT_EQ(rig.pitch, rig.maxPitch);
    EXPECT_NEAR(rig.yaw, 350, 1e-3f);
    rig.Orbit(0, -500);
    EXPECT_FLOAT_EQ(rig.pitch, rig.minPitch);
    rig.Zoom(200);
    EXPECT_FLOAT_EQ(rig.distance, rig.minDistance);
    rig.Zoom(-200);
    EXPECT_FLOAT_EQ(rig.distance, rig.maxDistance);
}

TEST(OrbitRig, PanMovesAlongTheViewOnTheGround) {
    OrbitRig rig;
    rig.yaw = 90;  // looking along +x
    rig.Pan(0, 2);
    EXPECT_NEAR(rig.target.x, 2, 1e-5f);
    EXPECT_NEAR(rig.target.z, 0, 1e-5f);
    rig.Pan(1, 0);  // right of +x is -z
    EXPECT_NEAR(rig.target.z, -1, 1e-5f);
    EXPECT_FLOAT_EQ(rig.target.y, 0);
}

}  // namespace
}  // namespace engine
