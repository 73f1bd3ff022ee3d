// Near, far and reach tables: a hand-made world with known answers, and seeded random
// worlds on which the grid method must match the all-pairs reference exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/registry/ProximityCalculator.hpp"

using namespace QVTPC;
using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr std::uint8_t kHumanoid = kProximityLife | kProximityHumanoid | kProximityInteractive;
constexpr std::uint8_t kAnimal = kProximityLife | kProximityInteractive;
constexpr std::uint8_t kItem = kProximityInteractive | kProximityTakeble;
constexpr std::uint8_t kChest = kProximityInteractive;
constexpr std::uint8_t kPlain = 0;

ProximityRecord Rec(int id, std::uint8_t kinds, Vector3 pos, float yaw = 0, float mul = 1, bool tmpl = true,
                    bool carried = false) {
    ProximityRecord r;
    r.id = id;
    r.kinds = kinds;
    r.position = pos;
    r.rotation = Quaternion::Euler(0, yaw, 0);
    r.visibilityMultiplier = mul;
    r.hasTemplate = tmpl;
    r.carried = carried;
    return r;
}

std::vector<int> Vec(std::span<const int> s) {
    return {s.begin(), s.end()};
}

// Everything a being's lists must show, in one small world around the player at the origin.
class HandMadeWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& r = snap.records;
        r.push_back(Rec(0, kHumanoid, {0, 0, 0}));                 // the player, facing +z
        r.push_back(Rec(14, kItem, {-5, 0, 0}));                   // 5 m, before id 11 in snapshot order
        r.push_back(Rec(11, kItem, {5, 0, 0}));                    // 5 m, tie
        r.push_back(Rec(12, kItem, {0, 0, 5}, 0, 1, true, true));  // carried: far only
        r.push_back(Rec(13, kPlain, {1, 0, 0}, 0, 1, false));      // no template: far only
        r.push_back(Rec(15, kPlain, {30, 0, 0}));                  // exactly at the limit: far
        r.push_back(Rec(16, kPlain, {29.5f, 0, 0}));               // just inside
        r.push_back(Rec(17, kPlain, {50, 0, 0}, 0, 2));            // limit 60 m
        r.push_back(Rec(18, kPlain, {10, 0, 0}, 0, 0.25f));        // limit 7.5 m
        r.push_back(Rec(20, kChest, {0, 0, 2}));                   // ahead, in reach
        r.push_back(Rec(21, kChest, {0, 0, -2}));                  // behind
        r.push_back(Rec(22, kChest, {2.9f, 0, 0}));                // exactly 90 degrees to the side
        r.push_back(Rec(23, kChest, {0, 0, 3}));                   // exactly at use distance
        r.push_back(Rec(24, kPlain, {0, 0, 1}));                   // ahead but not interactive
        r.push_back(Rec(30, kAnimal, {0, 0, 20}));                 // a being without reach lists
        r.push_back(Rec(40, kHumanoid, {200, 0, 200}, 200));       // yaw 200
        r.push_back(Rec(41, kChest, {200, 0, 198}));               // behind it: 180 - 200 < 90
    }
    ProximitySnapshot snap;
};

TEST_F(HandMadeWorld, NearListIsSortedFilteredAndExcludesSelf) {
    auto t = ComputeProximity(snap);
    int b = t.BeingIndex(0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Vec(t.Near(b)), (std::vector<int>{24, 20, 21, 22, 23, 14, 11, 30, 16, 17}));
    EXPECT_EQ(t.Far(b), (std::vector<int>{12, 13, 15, 18, 40, 41}));
}

TEST_F(HandMadeWorld, ReachNeedsInteractiveInFrontWithinUseDistance) {
    auto t = ComputeProximity(snap);
    EXPECT_EQ(Vec(t.Reach(t.HumanoidIndex(0))), (std::vector<int>{20}));
    // The heading test is the plain difference of angle and yaw: a large yaw lets an
    // object behind count as in front.
    EXPECT_EQ(Vec(t.Reach(t.HumanoidIndex(40))), (std::vector<int>{41}));
}

TEST_F(HandMadeWorld, OnlyBeingsHaveNearListsAndOnlyHumanoidsReachLists) {
    auto t = ComputeProximity(snap);
    EXPECT_EQ(t.beings, (std::vector<int>{0, 30, 40}));
    EXPECT_EQ(t.humanoids, (std::vector<int>{0, 40}));
    EXPECT_EQ(t.BeingIndex(11), -1);
    EXPECT_EQ(t.HumanoidIndex(30), -1);
    EXPECT_EQ(t.BeingIndex(9999), -1);
    // The animal 20 m ahead; the double-range record is 53.9 m from it, the player 20 m.
    EXPECT_EQ(Vec(t.Near(t.BeingIndex(30))), (std::vector<int>{23, 20, 24, 0, 22, 14, 11, 21, 17}));
}

TEST_F(HandMadeWorld, ReferenceAgreesOnTheHandMadeWorld) {
    auto ref = ProximityReference(snap);
    auto t = ComputeProximity(snap);
    ASSERT_EQ(ref.beings, t.beings);
    for (std::size_t i = 0; i < ref.beings.size(); ++i) {
        EXPECT_EQ(ref.nearLists[i], Vec(t.Near(i)));
        EXPECT_EQ(ref.farLists[i], t.Far(i));
    }
}

// Unpinned, the calculation runs on the widest form the processor has, so a processor
// without the 512-bit extensions still gets eight lanes.
TEST(ProximityCalculator, RunsOnTheWidestFormTheProcessorHas) {
    ASSERT_TRUE(SetProximityVectors(ProximityVectors::kWidest));
    const ProximityVectors expected = ProximityVectorsAvailable(ProximityVectors::kEightLaneAvx512)
                                          ? ProximityVectors::kEightLaneAvx512
                                      : ProximityVectorsAvailable(ProximityVectors::kEightLaneAvx2)
                                          ? ProximityVectors::kEightLaneAvx2
                                          : ProximityVectors::kFourLane;
    EXPECT_EQ(ActiveProximityVectors(), expected);
    EXPECT_TRUE(ProximityVectorsAvailable(ProximityVectors::kFourLane));
    // Pinning a form that is missing leaves the setting as it was.
    for (auto form : {ProximityVectors::kEightLaneAvx2, ProximityVectors::kEightLaneAvx512}) {
        if (ProximityVectorsAvailable(form)) continue;
        EXPECT_FALSE(SetProximityVectors(form));
        EXPECT_EQ(ActiveProximityVectors(), expected);
    }
}

TEST(ProximityCalculator, NegativeIdentityIsRejected) {
    ProximitySnapshot s;
    s.records.push_back(Rec(-1, kHumanoid, {0, 0, 0}));
    EXPECT_THROW(ComputeProximity(s), std::invalid_argument);
}

TEST(ProximityCalculator, EmptyWorldAndLoneBeing) {
    ProximitySnapshot s;
    auto t = ComputeProximity(s);
    EXPECT_TRUE(t.beings.empty());
    s.records.push_back(Rec(0, kHumanoid, {0, 0, 0}));
    t = ComputeProximity(s);
    ASSERT_EQ(t.beings.size(), 1u);
    EXPECT_TRUE(t.Near(0).empty());
    EXPECT_TRUE(t.Far(0).empty());
    EXPECT_TRUE(t.Reach(0).empty());
}

// Random worlds built to stress the grid: coordinates on a half-metre lattice (many
// equal distances), records on cell edges and exactly at the visibility distance,
// assorted template factors including zero, negative, NaN and unbounded ones, carried
// items, records without templates and positions that are not finite.
ProximitySnapshot RandomWorld(std::uint32_t seed, int count, float extent) {
    std::mt19937 rng(seed);
    auto uni = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    const float muls[] = {1, 1, 1, 1, 2, 0.5f, 0.1f, 3.7f, 0, -1, 1.0f / 3.0f};
    ProximitySnapshot s;
    s.visibleDistance = (seed % 2) ? 30.0f : 100.0f;
    std::vector<int> ids(10000);
    for (int i = 0; i < 10000; ++i) ids[static_cast<std::size_t>(i)] = i;
    std::shuffle(ids.begin(), ids.end(), rng);
    for (int i = 0; i < count; ++i) {
        ProximityRecord r;
        r.id = ids[static_cast<std::size_t>(i)];
        switch (uni(6)) {
            case 0:
                r.kinds = kHumanoid;
                break;
            case 1:
                r.kinds = kAnimal;
                break;
            case 2:
                r.kinds = kChest;
                break;
            case 3:
                r.kinds = kPlain;
                break;
            default:
                r.kinds = kItem;
                r.carried = uni(2) == 0;
                break;
        }
        r.hasTemplate = uni(10) != 0;
        r.visibilityMultiplier = muls[uni(static_cast<int>(std::size(muls)))];
        const int halfSteps = static_cast<int>(extent * 2);
        r.position = {uni(halfSteps) * 0.5f - extent / 2, static_cast<float>(uni(3)),
                      uni(halfSteps) * 0.5f - extent / 2};
        if (uni(12) == 0) r.position.x = std::round(r.position.x / 32) * 32;  // on a cell edge
        r.rotation = Quaternion::Euler(0, static_cast<float>(uni(360)), 0);
        s.records.push_back(r);
    }
    // Pairs exactly at the visibility distance and exactly at use distance from a being.
    for (std::size_t i = 0; i + 2 < s.records.size(); i += 37) {
        auto& b = s.records[i];
        s.records[i + 1].position = b.position + Vector3{s.visibleDistance, 0, 0};
        s.records[i + 1].visibilityMultiplier = 1;
        s.records[i + 2].position = b.position + Vector3{0, 0, kProximityUseDistance};
    }
    s.records[3].visibilityMultiplier = std::numeric_limits<float>::infinity();
    s.records[3].hasTemplate = true;
    s.records[3].kinds = kPlain;
    s.records[5].visibilityMultiplier = std::numeric_limits<float>::quiet_NaN();
    s.records[7].position.x = std::numeric_limits<float>::quiet_NaN();
    s.records[9].position.z = std::numeric_limits<float>::infinity();
    s.records[11].position.x = 3e30f;  // far outside any grid
    s.records[11].visibilityMultiplier = 1e30f;
    s.records[11].hasTemplate = true;
    return s;
}

struct WorldCase {
    std::uint32_t seed;
    int count;
    float extent;
};

class GridMatchesReference : public ::testing::TestWithParam<WorldCase> {};
void CheckSeededWorld();

// Runs `check` on every vector form this processor can run. A form it lacks is named in
// the test's output, so that a run which did not hold it to the reference says so.
template <typename Check>
void OnEverySearchPath(Check check) {
    const std::pair<ProximityVectors, const char*> forms[] = {
        {ProximityVectors::kFourLane, "four-lane (SSE2) form"},
        {ProximityVectors::kEightLaneAvx2, "eight-lane AVX2 form"},
        {ProximityVectors::kEightLaneAvx512, "eight-lane AVX-512 form"},
    };
    for (const auto& [form, name] : forms) {
        if (!SetProximityVectors(form)) {
            ::testing::Test::RecordProperty(name, "not on this processor");
            continue;
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(ActiveProximityVectors(), form);
        check();
        if (::testing::Test::HasFatalFailure()) break;
    }
    SetProximityVectors(ProximityVectors::kWidest);
}

TEST_P(GridMatchesReference, SameNearFarAndReachTablesInTheSameOrder) {
    OnEverySearchPath([] { CheckSeededWorld(); });
}

void CheckSeededWorld() {
    const auto& c = ::testing::TestWithParam<WorldCase>::GetParam();
    auto snap = RandomWorld(c.seed, c.count, c.extent);
    auto ref = ProximityReference(snap);
    auto t = ComputeProximity(snap);
    ASSERT_EQ(ref.beings, t.beings);
    ASSERT_EQ(ref.humanoids, t.humanoids);
    std::size_t nonEmptyNear = 0, nonEmptyReach = 0;
    for (std::size_t i = 0; i < ref.beings.size(); ++i) {
        ASSERT_EQ(ref.nearLists[i], Vec(t.Near(i))) << "near list of " << ref.beings[i];
        ASSERT_EQ(ref.farLists[i], t.Far(i)) << "far list of " << ref.beings[i];
        nonEmptyNear += !ref.nearLists[i].empty();
    }
    for (std::size_t i = 0; i < ref.humanoids.size(); ++i) {
        ASSERT_EQ(ref.reachLists[i], Vec(t.Reach(i))) << "reach list of " << ref.humanoids[i];
        nonEmptyReach += !ref.reachLists[i].empty();
    }
    // The world must actually exercise the lists.
    EXPECT_GT(nonEmptyNear, ref.beings.size() / 2);
    EXPECT_GT(nonEmptyReach, 0u);
}

void ExpectSameAsReference(const ProximitySnapshot& snap) {
    auto ref = ProximityReference(snap);
    auto t = ComputeProximity(snap);
    ASSERT_EQ(ref.beings, t.beings);
    for (std::size_t i = 0; i < ref.beings.size(); ++i)
        ASSERT_EQ(ref.nearLists[i], Vec(t.Near(i))) << "near list of " << ref.beings[i];
    for (std::size_t i = 0; i < ref.humanoids.size(); ++i)
        ASSERT_EQ(ref.reachLists[i], Vec(t.Reach(i))) << "reach list of " << ref.humanoids[i];
}

// Identities too large to travel inside a near entry take the other way to the table.
TEST(ProximityCalculator, LargeIdentitiesGiveTheSameTables) {
    auto snap = RandomWorld(6, 400, 150);
    for (auto& r : snap.records) r.id += 70000;
    OnEverySearchPath([&] {
        ExpectSameAsReference(snap);
        EXPECT_EQ(ProximityReference(snap).farLists[0], ComputeProximity(snap).Far(0));
    });
}

INSTANTIATE_TEST_SUITE_P(SeededWorlds, GridMatchesReference,
                         ::testing::Values(WorldCase{1, 300, 120}, WorldCase{2, 400, 200},
                                           WorldCase{3, 250, 40}, WorldCase{4, 500, 400},
                                           WorldCase{5, 300, 60}));

}  // namespace

namespace {

// Crowds at one distance (a pile of records on one spot, a ring of records at equal
// distances) must keep snapshot order however many there are, and continuous
// coordinates around negative cell borders must round the same way as the reference.
TEST(ProximityCalculator, CrowdsAtEqualDistancesKeepSnapshotOrder) {
    ProximitySnapshot s;
    std::mt19937 rng(77);
    std::vector<int> ids(2000);
    for (int i = 0; i < 2000; ++i) ids[static_cast<std::size_t>(i)] = i;
    std::shuffle(ids.begin(), ids.end(), rng);
    std::size_t next = 0;
    auto take = [&] { return ids[next++]; };
    s.records.push_back(Rec(take(), kHumanoid, {-8, 0, -16}));
    for (int i = 0; i < 300; ++i) s.records.push_back(Rec(take(), kChest, {-8, 0, -6}));  // 10 m, one pile
    for (int i = 0; i < 64; ++i) {                                                        // 5 m ring
        const float a = static_cast<float>(i % 4) * 1.5707964f;
        s.records.push_back(Rec(take(), kItem, {-8 + 5 * std::cos(a), 0, -16 + 5 * std::sin(a)}));
    }
    std::uniform_real_distribution<float> u(-70, 10);
    for (int i = 0; i < 800; ++i) {
        const std::uint8_t kinds = i % 5 == 0 ? kAnimal : (i % 5 == 1 ? kHumanoid : kChest);
        s.records.push_back(Rec(take(), kinds, {u(rng), u(rng) * 0.01f, u(rng)}, static_cast<float>(i % 360),
                                i % 7 == 0 ? 1.5f : 1.0f));
    }
    std::shuffle(s.records.begin() + 1, s.records.end(), rng);
    OnEverySearchPath([&] { ExpectSameAsReference(s); });
}

// Records a float step inside, on and a step outside their limit from a being, along
// the axes and the diagonals, with limits of every grid class: the grid must keep
// exactly those the plain distance keeps, whatever cell they fall in.
TEST(ProximityCalculator, RecordsAtTheirLimitAreDecidedAsTheReferenceDecidesThem) {
    ProximitySnapshot s;
    s.visibleDistance = 30.0f;
    int id = 0;
    std::vector<Vector3> beings = {{0, 0, 0}, {-8, 0, -16}, {13.37f, 2, -7.5f}, {64, 0, 64}};
    const float muls[] = {1, 1.5f, 0.25f, 2, 1.0f / 3.0f};
    // Beings a tenth of a millimetre more than a limit short of a cell border (32 m and -32 m lie on
    // the borders of every grid): the records just inside that limit lie past the border,
    // in a cell that a search circle only a hair too small would not reach.
    for (float mul : muls) {
        const float limit = s.visibleDistance * mul;
        beings.push_back({32 - limit + 0.0001f, 0, 0.5f});
        beings.push_back({0.5f, 0, -32 + limit - 0.0001f});
    }
    for (const auto& b : beings) s.records.push_back(Rec(id++, kHumanoid, b));
    const Vector3 dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0.6f, 0, 0.8f}, {-0.8f, 0, 0.6f}};
    for (const auto& b : beings)
        for (float mul : muls)
            for (const auto& dir : dirs) {
                const float limit = s.visibleDistance * mul;
                for (float r : {std::nextafter(limit, 0.0f), limit, std::nextafter(limit, 1e9f)})
                    s.records.push_back(Rec(id++, kChest, b + dir * r, 0, mul));
            }
    OnEverySearchPath([&] {
        ExpectSameAsReference(s);
        // Both sides of the limit occur: the case is not vacuous.
        const auto t = ComputeProximity(s);
        const auto near = t.Near(static_cast<std::size_t>(t.BeingIndex(0)));
        EXPECT_GT(near.size(), 30u);
        EXPECT_LT(near.size(), s.records.size() - 1);
    });
}

}  // namespace

namespace {

// A world run through several cycles in a row, as the calculator thread runs them (its
// scratch carries over from cycle to cycle): records on cell borders of every grid, beings
// beyond the occupied cells looking in, records that move within and across cells, and
// records removed and added between cycles. Every cycle must match the reference.
TEST(ProximityCalculator, ConsecutiveCyclesOfAChangingWorldMatchTheReference) {
    std::mt19937 rng(4242);
    auto uni = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    ProximitySnapshot s;
    s.visibleDistance = 30.0f;
    int nextId = 0;
    auto add = [&](std::uint8_t kinds, Vector3 pos, float mul = 1, bool tmpl = true) {
        s.records.push_back(Rec(nextId++, kinds, pos, static_cast<float>(uni(360)), mul, tmpl, uni(4) == 0));
    };
    // Cell edges are 16 m for limits of 16-32 m, 32 m for 32-64 m, 8 m for 8-16 m.
    const float borders[] = {-64, -48, -32, -16, -8, -4, 0, 4, 8, 16, 32, 48};
    for (int i = 0; i < 500; ++i) {
        const std::uint8_t kinds = i % 4 == 0 ? kHumanoid : (i % 4 == 1 ? kAnimal : (i % 4 == 2 ? kChest : kItem));
        const float mul = i % 5 == 0 ? 1.5f : (i % 7 == 0 ? 0.4f : 1.0f);
        Vector3 p{static_cast<float>(uni(1280)) * 0.1f - 64, 0, static_cast<float>(uni(1280)) * 0.1f - 64};
        if (i % 3 == 0) p.x = borders[uni(static_cast<int>(std::size(borders)))];
        if (i % 3 == 1) p.z = borders[uni(static_cast<int>(std::size(borders)))];
        if (i % 11 == 0) p = {std::nextafter(p.x, -1e9f), 0, std::nextafter(p.z, 1e9f)};
        add(kinds, p, mul);
    }
    // Beings without a template are in no grid, so these stand outside the occupied cells
    // and look in across its edges.
    for (const Vector3 p : {Vector3{70, 0, 0}, Vector3{-90, 0, 10}, Vector3{0, 0, 85}, Vector3{80, 0, -80}})
        add(kHumanoid, p, 1, false);

    for (int cycle = 0; cycle < 8; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        OnEverySearchPath([&] { ExpectSameAsReference(s); });
        // Between cycles: beings walk up to a metre, some jump whole cells, a few records
        // go and new ones come (new identities at the end, freed ones reused in the middle).
        for (auto& r : s.records) {
            if (r.Is(kProximityLife)) {
                r.position.x += static_cast<float>(uni(201) - 100) * 0.01f;
                r.position.z += static_cast<float>(uni(201) - 100) * 0.01f;
                if (uni(10) == 0) r.position.x += 8.0f * static_cast<float>(uni(5) - 2);
            }
            if (r.Is(kProximityTakeble) && uni(8) == 0) r.carried = !r.carried;
        }
        std::vector<int> freed;
        for (int k = 0; k < 15; ++k) {
            const auto at = static_cast<std::size_t>(uni(static_cast<int>(s.records.size())));
            freed.push_back(s.records[at].id);
            s.records.erase(s.records.begin() + static_cast<std::ptrdiff_t>(at));
        }
        for (int k = 0; k < 20; ++k) {
            const Vector3 p{static_cast<float>(uni(128)) - 64, 0, static_cast<float>(uni(128)) - 64};
            add(k % 2 ? kChest : kAnimal, p, k % 3 ? 1.0f : 1.5f);
            if (k < static_cast<int>(freed.size())) {
                // A freed identity taken again, its record placed where a removed one was.
                auto rec = s.records.back();
                s.records.pop_back();
                --nextId;
                rec.id = freed[static_cast<std::size_t>(k)];
                s.records.insert(s.records.begin() + static_cast<std::ptrdiff_t>(uni(static_cast<int>(s.records.size()))), rec);
            }
        }
    }
}

}  // namespace
