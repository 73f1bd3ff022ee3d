// Stored poses: Euler angles in the engine's convention in both directions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/records/ObjSerializeblePosition.hpp"

using engine::Quaternion;
using engine::Vector3;
using QVTPC::ObjSerializeblePosition;

namespace {

float AngleDiff(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

TEST(ObjSerializeblePosition, StoredAnglesSurviveQuaternionAndBack) {
    struct Case {
        float x, y, z;
    };
    const Case cases[] = {{0, 0, 0},    {0, 90, 0},    {30, 45, 0},    {10, 200, 30},
                          {340, 15, 5}, {45, 270, 90}, {80, 359, 179}, {300, 123.5f, 250}};
    for (const auto& c : cases) {
        ObjSerializeblePosition stored;
        stored._rotX = c.x;
        stored._rotY = c.y;
        stored._rotZ = c.z;
        ObjSerializeblePosition again;
        again.SetRot(stored.GetRot());
        EXPECT_LT(AngleDiff(again._rotX, c.x), 1e-3f) << c.x << "," << c.y << "," << c.z;
        EXPECT_LT(AngleDiff(again._rotY, c.y), 1e-3f) << c.x << "," << c.y << "," << c.z;
        EXPECT_LT(AngleDiff(again._rotZ, c.z), 1e-3f) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(ObjSerializeblePosition, KnownRotationsMatchTheEngineConvention) {
    // A yaw of 90 degrees turns forward (+z) to the right (+x); a pitch of 90 turns it down.
    ObjSerializeblePosition yaw;
    yaw._rotY = 90;
    Vector3 f = yaw.GetRot() * Vector3::forward();
    EXPECT_NEAR(f.x, 1, 1e-5f);
    EXPECT_NEAR(f.z, 0, 1e-5f);

    ObjSerializeblePosition pitch;
    pitch._rotX = 90;
    Vector3 d = pitch.GetRot() * Vector3::forward();
    EXPECT_NEAR(d.y, -1, 1e-5f);

    // Storing a quaternion built by the engine gives back its angles.
    ObjSerializeblePosition p(Vector3(1, 2, 3), Quaternion::Euler(20, 110, 5));
    EXPECT_EQ(p.GetPos(), Vector3(1, 2, 3));
    EXPECT_NEAR(p._rotX, 20, 1e-3f);
    EXPECT_NEAR(p._rotY, 110, 1e-3f);
    EXPECT_NEAR(p._rotZ, 5, 1e-3f);
}

TEST(ObjSerializeblePosition, StaticHelpersHandleAMissingRecord) {
    Vector3 pos(5, 5, 5);
    Quaternion rot = Quaternion::identity();
    ObjSerializeblePosition::DeserializePos(nullptr, pos, rot);
    EXPECT_EQ(pos, Vector3::zero());
    EXPECT_EQ(rot.x, 0);
    EXPECT_EQ(rot.y, 0);
    EXPECT_EQ(rot.z, 0);
    EXPECT_EQ(rot.w, 0);

    ObjSerializeblePosition::SerializePos(nullptr, Vector3(1, 1, 1),
                                          Quaternion::identity());  // no crash, no effect

    ObjSerializeblePosition rec;
    ObjSerializeblePosition::SerializePos(&rec, Vector3(4, 0, -2), Quaternion::Euler(0, 180, 0));
    ObjSerializeblePosition::DeserializePos(&rec, pos, rot);
    EXPECT_EQ(pos, Vector3(4, 0, -2));
    EXPECT_LT(Quaternion::Angle(rot, Quaternion::Euler(0, 180, 0)), 1e-2f);

    // The all-zero rotation of a record without a pose stores as zero angles, never NaN.
    ObjSerializeblePosition zero;
    zero.SetRot(Quaternion(0, 0, 0, 0));
    EXPECT_EQ(zero._rotX, 0);
    EXPECT_EQ(zero._rotY, 0);
    EXPECT_EQ(zero._rotZ, 0);
}

}  // namespace
