// Pins the rotation convention: left-handed, y up, Euler applied roll (z), pitch (x), yaw (y).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Mathf.hpp"
#include "engine/math/Matrix4x4.hpp"
#include "engine/math/Quaternion.hpp"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Fixes what a rotation means by turning known vectors and comparing where they land. ExpectNear
// compares component by component, with a tolerance the caller can widen. Euler angles are checked
// forwards against AngleAxis products and backwards through eulerAngles; the later tests cover
// look, slerp and from-to rotations, and the matrix built from the same quaternion. Rotations are
// mostly compared by the angle between them, since different numbers can stand for the same one.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, eps) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, eps) << a << " vs " << b;
}

// One row of the table: turning in by the angles, given in degrees as x, y, z, must yield out.
struct RotCase {
    Vector3 euler;
    Vector3 in;
    Vector3 out;
};

TEST(QuaternionEuler, KnownRotationsOfBasisVectors) {
    const RotCase cases[] = {
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},  // yaw right
        {{0, -90, 0}, Vector3::forward(), Vector3::left()},
        {{0, 90, 0}, Vector3::right(), Vector3::back()},
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},  // pitch nose down
        {{90, 0, 0}, Vector3::up(), Vector3::forward()},
        {{0, 0, 90}, Vector3::right(), Vector3::up()},  // roll
        {{0, 0, 90}, Vector3::up(), Vector3::left()},
        {{0, 0, 90}, Vector3::forward(), Vector3::forward()},
        // Order: roll first, then pitch, then yaw. Roll 90 takes right to up; pitch 90 takes up
        // to forward; yaw 90 takes forward to right.
        {{90, 90, 90}, Vector3::right(), Vector3::right()},
        // Pitch then yaw: forward -> down (pitch) -> down (yaw leaves it).
        {{90, 90, 0}, Vector3::forward(), Vector3::down()},
        // Yaw 90 after pitch 45: forward -> (0,-0.707,0.707) -> (0.707,-0.707,0).
        {{45, 90, 0}, Vector3::forward(), Vector3{0.70710678f, -0.70710678f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler << " applied to " << c.in);
        ExpectNear(Quaternion::Euler(c.euler) * c.in, c.out);
    }
}

TEST(QuaternionEuler, ComposesAsYawTimesPitchTimesRoll) {
    Quaternion q = Quaternion::Euler(30, 50, 70);
    // The rightmost factor acts first, so this product rolls by 70, pitches by 30 and then yaws by
    // 50. Another order would give another rotation.
    Quaternion manual = Quaternion::AngleAxis(50, Vector3::up()) *
                        Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(70, Vector3::forward());
    EXPECT_LT(Quaternion::Angle(q, manual), 1e-3f);
}

TEST(QuaternionEuler, RoundTripKeepsRotationAndReadsBackInRange) {
    // Includes angles over a full turn, pitches beyond 90 and gimbal lock at 90, -90 and 270,
    // where the angles read back may differ from those put in.
    const Vector3 angles[] = {
        {0, 0, 0},    {10, 20, 30},    {-10, -20, -30}, {45, 180, 0}, {0, 270, 0},   {359, 359, 359},
        {89, 45, 10}, {-89, 200, 300}, {90, 0, 0},      {90, 45, 30}, {-90, 45, 30}, {270, 120, 60},
        {180, 0, 0},  {0, 0, 180},     {720, -450, 33}, {30, 360, 0},
    };
    for (const auto& e : angles) {
        SCOPED_TRACE(testing::Message() << "euler " << e);
        Quaternion q = Quaternion::Euler(e);
        Vector3 back = q.eulerAngles();
        for (float a : {back.x, back.y, back.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
            // The range check above cannot catch this, because -0 compares equal to 0.
            EXPECT_FALSE(std::signbit(a)) << "negative zero";  // it would be stored as -0
        }
        // Rebuilding the rotation is the fair comparison: pitch 180, for example, is the same as
        // yaw 180 with roll 180.
        EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(back)), 0.05f);
    }
}

TEST(QuaternionEuler, NonGimbalAnglesReadBackExactly) {
    // With pitch between -90 and 90 the three angles are unique up to whole turns, so they can be
    // compared directly: -10 returns as 350, and 450 as 90.
    const Vector3 cases[][2] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{0, 450, 0}, {0, 90, 0}},
        {{45, 0, 0}, {45, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c[0]);
        ExpectNear(Quaternion::Euler(c[0]).eulerAngles(), c[1], 2e-3f);
    }
}

TEST(QuaternionEuler, GimbalLockPutsTurnIntoYaw) {
    // At pitch 90 yaw and roll turn about the same line, and only their difference can be
    // recovered. The rule is to report it all as yaw with roll 0.
    Vector3 e = Quaternion::Euler(90, 30, 0).eulerAngles();
    EXPECT_NEAR(e.x, 90, 0.05f);
    EXPECT_NEAR(e.y, 30, 0.05f);
    EXPECT_NEAR(e.z, 0, 0.05f);
}

TEST(Quaternion, InverseUndoesRotation) {
    Quaternion q = Quaternion::Euler(12, 34, 56);
    Vector3 v{1, 2, 3};
    ExpectNear(Quaternion::Inverse(q) * (q * v), v);
    EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::identity());
}

TEST(Quaternion, LookRotationFacesForwardAndKeepsUp) {
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-3, 0.5f, 2}, {0, 1, 0}, {0, -1, 0}};
    for (const auto& d : dirs) {
        SCOPED_TRACE(testing::Message() << "forward " << d);
        Quaternion q = Quaternion::LookRotation(d);
        // The directions are not all of unit length, so the expected one is normalized first.
        ExpectNear(q * Vector3::forward(), d.normalized(), 1e-4f);
        // Right stays horizontal unless looking straight up/down.
        if (std::fabs(d.normalized().y) < 0.99f) {
            EXPECT_NEAR((q * Vector3::right()).y, 0.0f, 1e-4f);
        }
    }
    // A zero vector gives no direction to face, and the answer is no rotation.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
    EXPECT_LT(Quaternion::Angle(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)),
              1e-2f);
}

TEST(Quaternion, AngleSlerpAndRotateTowards) {
    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.5f)), 45.0f, 1e-2f);
    EXPECT_EQ(Quaternion::Slerp(a, b, 2.0f), b);  // clamped
    // The step is in degrees: 10 of the 90 between them. The step of 500 below must stop at b and
    // not turn past it.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 10)), 10.0f, 1e-2f);
    EXPECT_EQ(Quaternion::RotateTowards(a, b, 500), b);
    // q and -q are the same rotation.
    EXPECT_EQ(b, (Quaternion{-b.x, -b.y, -b.z, -b.w}));
}

TEST(Quaternion, FromToRotationIncludingOpposite) {
    // For the opposite pair the cross product is zero and gives no axis, so one has to be chosen
    // another way. The last pair has neither unit length nor equal lengths.
    const Vector3 pairs[][2] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, -1}}, {{1, 2, 3}, {-1, 0.5f, 2}}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << p[0] << " -> " << p[1]);
        ExpectNear(Quaternion::FromToRotation(p[0], p[1]) * p[0].normalized(), p[1].normalized(), 1e-4f);
    }
}

TEST(Matrix4x4, TrsMatchesQuaternionAndInverts) {
    Vector3 t{1, 2, 3}, s{2, 3, 4};
    Quaternion r = Quaternion::Euler(10, 20, 30);
    auto m = engine::Matrix4x4::TRS(t, r, s);
    Vector3 p{0.5f, -1, 2};
    // TRS scales first, then rotates, then moves; swapping the first two would differ because the
    // scale is uneven.
    ExpectNear(m.MultiplyPoint3x4(p), t + r * Vector3::Scale(s, p), 1e-4f);
    // A direction ignores the translation: forward is scaled by the z factor 4 and then rotated.
    ExpectNear(m.MultiplyVector(Vector3::forward()), r * Vector3{0, 0, 4}, 1e-4f);
    ExpectNear(m.inverse().MultiplyPoint(m.MultiplyPoint(p)), p, 1e-4f);
    // Rotation and translation leave the determinant alone, so it is the product of the scales, 2
    // * 3 * 4 = 24.
    EXPECT_NEAR(m.determinant(), 24.0f, 1e-3f);
    // A zero scale flattens space and has no inverse; the zero matrix is returned in its place, so
    // callers get no infinities.
    EXPECT_EQ(engine::Matrix4x4::Scale({0, 1, 1}).inverse(), engine::Matrix4x4::zero());
}

}  // namespace
