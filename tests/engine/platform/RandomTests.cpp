/*
 * Tests the process-wide Random generator for its exact sequence, its repeatability, the limits of
 * its ranges and the spread of its results. The state is shared by all calls, so a test first sets
 * a seed or a full state and does not depend on what ran before. Fixed seeds also make the
 * statistical checks give the same counts on every run. For the range limits, a state is computed
 * backwards from the raw output that is wanted.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/platform/Random.hpp"

using engine::Random;

namespace {

// Undoes a left rotation by k. k must lie from 1 to 31, because 0 would shift by 32 bits, which is
// undefined.
std::uint32_t Rotr(std::uint32_t x, int k) {
    return (x >> k) | (x << (32 - k));
}

// A state whose next raw output is exactly `r` (the output depends on the second word
// only: rotl(s1 * 5, 7) * 9), so the extreme draws can be tested directly.
Random::State StateYielding(std::uint32_t r) {
    std::uint32_t inv9 = 1, inv5 = 1;
    // Both factors are odd and so have inverses. Starting at 1, the inverse of 9 is right in its
    // low 3 bits and that of 5 in its low 2; a step doubles this, so 2 grows to 4, 8, 16 and 32
    // within the five steps.
    for (int i = 0; i < 5; ++i) {  // Newton steps for the inverses modulo 2^32
        inv9 *= 2 - 9 * inv9;
        inv5 *= 2 - 5 * inv5;
    }
    // Undoes the output formula from the outside in: divide by 9, rotate back by 7, divide by 5.
    // The other words must not all be zero, since r = 0 makes the second word zero and the
    // generator cannot leave an all-zero state.
    return {0x1234u, Rotr(r * inv9, 7) * inv5, 0x5678u, 0x9ABCu};
}

TEST(RandomTest, MatchesTheReferenceGenerator) {
    // Outputs of the published xoshiro128** from the state {1, 2, 3, 4}.
    Random::SetState({1, 2, 3, 4});
    // From the second word, 2: 2 * 5 = 10, rotated left by 7 is 1280, and times 9 is 11520.
    EXPECT_EQ(Random::NextUInt(), 11520u);
    EXPECT_EQ(Random::NextUInt(), 0u);
    EXPECT_EQ(Random::NextUInt(), 5927040u);
    EXPECT_EQ(Random::NextUInt(), 70819200u);
}

TEST(RandomTest, SameSeedSameSequenceAndStateRoundTrips) {
    // Mixes the kinds of draw, so the comparison also fails if one of them uses up a different
    // number of raw outputs.
    auto draw = [] {
        std::vector<float> v;
        for (int i = 0; i < 50; ++i) {
            v.push_back(Random::value());
            v.push_back(Random::Range(-3.0f, 8.0f));
            v.push_back(static_cast<float>(Random::Range(0, 1000)));
            v.push_back(Random::insideUnitCircle().x);
        }
        return v;
    };
    Random::InitState(42);
    const auto a = draw();
    Random::InitState(42);
    EXPECT_EQ(draw(), a);
    Random::InitState(43);
    EXPECT_NE(draw(), a);

    Random::InitState(7);
    const auto saved = Random::state();
    const auto b = draw();
    Random::SetState(saved);
    EXPECT_EQ(draw(), b);
}

TEST(RandomTest, ExtremeDrawsReachBothEndsOfInclusiveRanges) {
    Random::SetState(StateYielding(0xFFFFFFFFu));
    EXPECT_EQ(Random::value(), 1.0f);
    // Only the low eight bits are set, and they must not lift the result above exactly 0.
    Random::SetState(StateYielding(0x000000FFu));
    EXPECT_EQ(Random::value(), 0.0f);

    Random::SetState(StateYielding(0xFFFFFFFFu));
    EXPECT_EQ(Random::Range(0.1f, 0.7f), 0.7f);
    Random::SetState(StateYielding(0));
    EXPECT_EQ(Random::Range(0.1f, 0.7f), 0.1f);
    Random::SetState(StateYielding(0xFFFFFFFFu));
    // With the bounds swapped, the largest draw still lands on the second argument.
    EXPECT_EQ(Random::Range(5.0f, -5.0f), -5.0f);

    // Integer ranges exclude max: the largest draw gives max - 1.
    Random::SetState(StateYielding(0xFFFFFFFFu));
    // The span is 10, so the largest draw gives 3 + 9 = 12. A plain remainder would give 3 + 5 =
    // 8.
    EXPECT_EQ(Random::Range(3, 13), 12);
    Random::SetState(StateYielding(10));
    EXPECT_EQ(Random::Range(3, 13), 3);
    Random::SetState(StateYielding(0xFFFFFFFFu));
    // The span is 4294967295, which does not fit in an int and has to be computed without signed
    // overflow.
    EXPECT_EQ(Random::Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
              std::numeric_limits<int>::max() - 1);
}

TEST(RandomTest, RangesStayInsideAndCoverEveryValue) {
    Random::InitState(1);
    std::map<int, int> seen, reversed;
    for (int i = 0; i < 6000; ++i) {
        ++seen[Random::Range(-2, 4)];
        ++reversed[Random::Range(4, 1)];  // (1, 4]
        const float f = Random::Range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.begin()->first, -2);
    EXPECT_EQ(seen.rbegin()->first, 3);
    // 6000 draws over six values give about 1000 each with a standard deviation near 29, so 150
    // leaves about five deviations.
    for (auto& [value, count] : seen) EXPECT_NEAR(count, 1000, 150) << value;
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed.begin()->first, 2);
    EXPECT_EQ(reversed.rbegin()->first, 4);
    // An empty integer range returns its bound.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(2.5f, 2.5f), 2.5f);
}

TEST(RandomTest, PointsInCircleAndSphere) {
    Random::InitState(3);
    int outerHalf = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto c = Random::insideUnitCircle();
        ASSERT_LE(c.x * c.x + c.y * c.y, 1.0f);
        ASSERT_EQ(c.z, 0.0f);
        const auto s = Random::insideUnitSphere();
        ASSERT_LE(s.sqrMagnitude(), 1.0f);
        const auto o = Random::onUnitSphere();
        ASSERT_NEAR(o.magnitude(), 1.0f, 1e-5f);
        if (c.x * c.x + c.y * c.y > 0.5f) ++outerHalf;
    }
    // Uniform over the area: half of the points lie outside radius sqrt(0.5).
    EXPECT_NEAR(outerHalf, 1000, 120);
}

}  // namespace
