// Scalar helpers and vector operations whose edge cases the game leans on.
#include <gtest/gtest.h>

#include "engine/math/Mathf.hpp"

using engine::Mathf;
using engine::Vector3;

namespace {

// Checks scalar and vector helpers with fixed inputs, mostly at their edges: wrapped angles,
// factors outside 0 to 1, empty ranges, zero vectors and values too large for an int. Each test
// stands alone, with no shared state. Exact comparison is used where the result must be hit
// exactly, such as a clamp or an arrival at a target, and a tolerance where rounding may enter.
TEST(Mathf, AngleHelpers) {
    struct Case {
        float a, b, delta;
    };
    // The shortest turn is wanted: 350 to 10 is +20, and 540 wraps to 180. A half turn could go
    // either way and is reported as +180.
    const Case cases[] = {{10, 30, 20},  {350, 10, 20}, {10, 350, -20},
                          {0, 180, 180}, {0, 540, 180}, {-90, 90, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b);
        EXPECT_NEAR(Mathf::DeltaAngle(c.a, c.b), c.delta, 1e-4f);
    }
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 5), 355, 1e-4f);
    // The step of 50 exceeds the gap of 20, so the result is the target itself, not 370.
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 50), 10, 1e-4f);
    // The result is not wrapped: 350 + 20 * 0.5 = 360, not 0.
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360, 1e-4f);
    EXPECT_NEAR(Mathf::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, 1e-3f);
    EXPECT_NEAR(Mathf::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90, 1e-3f);
}

TEST(Mathf, ClampLerpInverseLerpMoveTowards) {
    EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(-3, 0, 10), 0);
    EXPECT_EQ(Mathf::Lerp(0, 10, 1.5f), 10.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15.0f);
    EXPECT_EQ(Mathf::InverseLerp(2, 2, 5), 0.0f);  // degenerate range, no division by zero
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10, 20, 15), 0.5f);
    // A falling range works too: (15 - 20) / (10 - 20) = 0.5.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(20, 10, 15), 0.5f);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, -10, 3), -3.0f);
    EXPECT_EQ(Mathf::MoveTowards(9, 10, 3), 10.0f);
    // Repeat wraps negatives upwards, where fmod would leave -1. PingPong climbs to 2 and turns
    // back, so 3 becomes 4 - 3 = 1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359.0f);
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1.0f);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

TEST(Mathf, IntConversionsRoundAsNamedAndSaturateOutsideTheIntRange) {
    const float inf = Mathf::Infinity, nan = std::numeric_limits<float>::quiet_NaN();
    const int maxI = std::numeric_limits<int>::max(), minI = std::numeric_limits<int>::min();
    struct Case {
        float f;
        int round, floor, ceil;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and -2.5 gives -2. Converting 3e9,
    // infinity or NaN straight to int is undefined in C++, hence the fixed results.
    const Case cases[] = {{2.5f, 2, 2, 3},         {-2.5f, -2, -3, -2},      {1.2f, 1, 1, 2},
                          {-1.2f, -1, -2, -1},     {3e9f, maxI, maxI, maxI}, {-3e9f, minI, minI, minI},
                          {inf, maxI, maxI, maxI}, {-inf, minI, minI, minI}, {nan, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(Mathf::RoundToInt(c.f), c.round);
        EXPECT_EQ(Mathf::FloorToInt(c.f), c.floor);
        EXPECT_EQ(Mathf::CeilToInt(c.f), c.ceil);
    }
}

TEST(Vector3, NormalizeMoveTowardsAndAngles) {
    // A zero vector has no direction, so normalizing must not divide by its length; Angle below
    // likewise gives 0, not NaN.
    EXPECT_EQ(Vector3::zero().normalized(), Vector3::zero());
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).magnitude(), 5.0f);
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 4), Vector3(4, 0, 0));
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 4), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::forward(), Vector3::right()), 90.0f);
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::right()), 0.0f);
    EXPECT_EQ(Vector3::ProjectOnPlane({1, 2, 3}, Vector3::up()), Vector3(1, 0, 3));
    EXPECT_EQ(Vector3::ClampMagnitude({10, 0, 0}, 2), Vector3(2, 0, 0));
    // The factor -1 is clamped to 0, which returns the start point.
    EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, -1), Vector3::zero());
}

}  // namespace
