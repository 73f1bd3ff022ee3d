// Near, far and reach tables from a world snapshot: the grid method and the all-pairs
// reference. Both compute every distance and limit with the same expressions so that
// their comparisons agree bit for bit.
#include "core/registry/ProximityCalculator.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace QVTPC {
namespace {

inline float SquaredDistance(const engine::Vector3& a, const engine::Vector3& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

inline float Distance(const engine::Vector3& a, const engine::Vector3& b) {
    return std::sqrt(SquaredDistance(a, b));
}

// The visibility limit of a record: the handlers' distance times its template's factor.
inline float Limit(const ProximitySnapshot& s, const ProximityRecord& r) {
    return s.visibleDistance * r.visibilityMultiplier;
}

// Records that can appear in near lists at all: not carried, with a template.
inline bool NearCandidate(const ProximityRecord& r) {
    if (r.Is(kProximityTakeble) && r.carried) return false;
    return r.hasTemplate;
}

inline float Yaw(const engine::Quaternion& q) {
    return q.eulerAngles().y;
}

inline bool Facing(const engine::Vector3& userPos, float userYaw, const engine::Vector3& objPos) {
    float a = engine::Vector3::Angle(engine::Vector3::forward(), objPos - userPos);
    return a - userYaw < 90.0f;
}

inline bool Finite(const engine::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::vector<int> SlotsById(const std::vector<ProximityRecord>& recs, const std::vector<int>& members) {
    int maxId = -1;
    for (const auto& r : recs) maxId = std::max(maxId, r.id);
    std::vector<int> slots(static_cast<std::size_t>(maxId + 1), -1);
    for (std::size_t i = 0; i < members.size(); ++i)
        slots[static_cast<std::size_t>(members[i])] = static_cast<int>(i);
    return slots;
}

void CheckIds(const ProximitySnapshot& s) {
    for (const auto& r : s.records)
        if (r.id < 0) throw std::invalid_argument("proximity snapshot: negative record identity");
}

// ---- the grid ----------------------------------------------------------------------

// Grid cell coordinates are clamped to this range; records beyond it are checked
// against everyone directly.
constexpr double kMaxCell = 1e9;
// Cells searched on each side of the being's cell.
constexpr std::int64_t kReach = 2;

inline std::uint64_t CellKey(std::int64_t cx, std::int64_t cz) {
    const std::int64_t bias = std::int64_t{1} << 31;
    return (static_cast<std::uint64_t>(cx + bias) << 32) | static_cast<std::uint32_t>(cz + bias);
}

inline std::int64_t CellOf(float v, double cell) {
    double c = std::floor(static_cast<double>(v) / cell);
    c = std::clamp(c, -kMaxCell - 2 * kReach, kMaxCell + 2 * kReach);
    return static_cast<std::int64_t>(c);
}

// Records whose limits fall in one power-of-two class share a grid. Its cell edge is
// more than half of every limit of the class, so whatever lies within a limit of a
// being is in the 5 x 5 cells around it. Cell indices are exact: the edge is a power of
// two. Columns are kept apart (structure of arrays) for a tight, branch-free filter.
struct Grid {
    double cell = 1;
    std::vector<std::uint64_t> keys;  // sorted
    std::vector<float> x, y, z, limit, limitSq;
    std::vector<std::uint32_t> index;
    // Dense start table over the occupied cell rectangle when it is small enough:
    // cell (cx, cz) holds items [start[(cx-x0)*w + cz-z0], start[... + 1]).
    std::int64_t x0 = 0, z0 = 0, w = 0, h = 0;
    std::vector<std::uint32_t> start;

    // Items of cells cx, cz0..cz1 (one row of the search square), as a range.
    std::pair<std::size_t, std::size_t> Row(std::int64_t cx, std::int64_t cz0, std::int64_t cz1) const {
        if (!start.empty()) {
            if (cx < x0 || cx >= x0 + h) return {0, 0};
            cz0 = std::max(cz0, z0);
            cz1 = std::min(cz1, z0 + w - 1);
            if (cz0 > cz1) return {0, 0};
            const std::size_t base = static_cast<std::size_t>((cx - x0) * w - z0);
            return {start[base + static_cast<std::size_t>(cz0)],
                    start[base + static_cast<std::size_t>(cz1) + 1]};
        }
        const auto first = std::lower_bound(keys.begin(), keys.end(), CellKey(cx, cz0));
        const auto last = std::upper_bound(first, keys.end(), CellKey(cx, cz1));
        return {static_cast<std::size_t>(first - keys.begin()),
                static_cast<std::size_t>(last - keys.begin())};
    }

    void BuildStartTable() {
        if (keys.empty()) return;
        const std::int64_t bias = std::int64_t{1} << 31;
        auto cxOf = [&](std::uint64_t k) { return static_cast<std::int64_t>(k >> 32) - bias; };
        auto czOf = [&](std::uint64_t k) { return static_cast<std::int64_t>(k & 0xffffffffu) - bias; };
        std::int64_t zmin = czOf(keys.front()), zmax = zmin;
        for (auto k : keys) {
            zmin = std::min(zmin, czOf(k));
            zmax = std::max(zmax, czOf(k));
        }
        x0 = cxOf(keys.front());
        h = cxOf(keys.back()) - x0 + 1;
        z0 = zmin;
        w = zmax - zmin + 1;
        // Sparse worlds (outliers far away) keep the binary search.
        if (h > 1 << 16 || w > 1 << 16 || h * w > static_cast<std::int64_t>(8 * keys.size() + 4096)) return;
        start.assign(static_cast<std::size_t>(h * w + 1), 0);
        for (auto k : keys) ++start[static_cast<std::size_t>((cxOf(k) - x0) * w + (czOf(k) - z0)) + 1];
        for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    }
};

struct Candidate {
    std::uint64_t key;
    std::uint32_t index;
    float limit;
};

// Squares of distances that round below the limit are at most a few units in the last
// place above limit * limit; this bound keeps the pre-filter from dropping any of them.
inline float PreFilterBound(float limit) {
    return limit * limit * 1.0001f;
}

// Sorts packed (distance bits, snapshot index) entries: a counting pass by distance
// bucket, then one insertion sort pass, which only has to fix order within buckets.
// When some bucket is crowded (unbounded limits) the entries are sorted outright.
void SortFound(std::vector<std::uint64_t>& found, std::vector<std::uint64_t>& tmp,
               std::vector<std::uint16_t>& buckets) {
    const std::size_t n = found.size();
    constexpr std::size_t kBuckets = 1024;
    constexpr std::uint32_t kCrowded = 48;
    if (n < 48) {
        std::sort(found.begin(), found.end());
        return;
    }
    // Buckets by distance up to the farthest entry, about two buckets per entry.
    std::uint64_t maxKey = 0;
    for (std::uint64_t f : found) maxKey = std::max(maxKey, f);
    const float maxD = std::bit_cast<float>(static_cast<std::uint32_t>(maxKey >> 32));
    const std::size_t used = std::min(kBuckets, 2 * n);
    const float top = static_cast<float>(used - 1);
    const float scale = maxD > 0.0f && std::isfinite(maxD) ? top / maxD : 0.0f;
    std::uint32_t count[kBuckets + 1];
    std::fill(count, count + used + 1, 0u);
    buckets.resize(n);
    std::size_t maxBucket = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const float d = std::bit_cast<float>(static_cast<std::uint32_t>(found[k] >> 32));
        const float scaled = d * scale;
        const std::size_t b = scaled < top ? static_cast<std::size_t>(scaled) : used - 1;
        buckets[k] = static_cast<std::uint16_t>(b);
        ++count[b + 1];
        maxBucket = std::max(maxBucket, b);
    }
    for (std::size_t b = 0; b <= maxBucket; ++b) {
        if (count[b + 1] > kCrowded) {
            std::sort(found.begin(), found.end());
            return;
        }
        count[b + 1] += count[b];
    }
    tmp.resize(n);
    for (std::size_t k = 0; k < n; ++k) tmp[count[buckets[k]]++] = found[k];
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t v = tmp[i];
        std::size_t j = i;
        for (; j > 0 && tmp[j - 1] > v; --j) tmp[j] = tmp[j - 1];
        tmp[j] = v;
    }
    found.swap(tmp);
}

}  // namespace

std::vector<int> ProximityTables::Far(std::size_t beingIndex) const {
    const int self = beings[beingIndex];
    std::vector<std::uint8_t> excluded(beingSlot.size(), 0);
    excluded[static_cast<std::size_t>(self)] = 1;
    for (int id : Near(beingIndex)) excluded[static_cast<std::size_t>(id)] = 1;
    std::vector<int> out;
    out.reserve(ids.size() > Near(beingIndex).size() ? ids.size() - Near(beingIndex).size() : 0);
    for (int id : ids)
        if (!excluded[static_cast<std::size_t>(id)]) out.push_back(id);
    return out;
}

bool ProximityFacing(const engine::Vector3& userPos, const engine::Quaternion& userRot,
                     const engine::Vector3& objPos) {
    return Facing(userPos, Yaw(userRot), objPos);
}

ProximityTables ComputeProximity(const ProximitySnapshot& s) {
    CheckIds(s);
    const auto& recs = s.records;
    ProximityTables t;
    t.ids.reserve(recs.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        t.ids.push_back(recs[i].id);
        if (recs[i].Is(kProximityLife)) t.beings.push_back(recs[i].id);
        if (recs[i].Is(kProximityHumanoid)) t.humanoids.push_back(recs[i].id);
    }

    // Bucket the candidates. Records that cannot be near anyone (limit not positive,
    // NaN, or a position that is not finite: the distance to them is never below a
    // limit) are left out; unbounded limits and far-out coordinates go to `direct`.
    std::map<int, std::vector<Candidate>> classes;
    std::vector<Candidate> direct;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& r = recs[i];
        if (!NearCandidate(r)) continue;
        const float limit = Limit(s, r);
        if (!(limit > 0.0f) || !Finite(r.position)) continue;
        Candidate c{0, static_cast<std::uint32_t>(i), limit};
        if (std::isinf(limit)) {
            direct.push_back(c);
            continue;
        }
        int exponent = 0;
        std::frexp(static_cast<double>(limit) * 1.001, &exponent);  // 2^(exponent-1) > limit / 2
        const double cell = std::ldexp(1.0, exponent - 1);
        const double gx = std::floor(static_cast<double>(r.position.x) / cell);
        const double gz = std::floor(static_cast<double>(r.position.z) / cell);
        if (std::fabs(gx) > kMaxCell || std::fabs(gz) > kMaxCell) {
            direct.push_back(c);
            continue;
        }
        c.key = CellKey(static_cast<std::int64_t>(gx), static_cast<std::int64_t>(gz));
        classes[exponent].push_back(c);
    }
    std::vector<Grid> grids;
    for (auto& [exponent, items] : classes) {
        std::sort(items.begin(), items.end(), [](const Candidate& a, const Candidate& b) {
            return a.key < b.key || (a.key == b.key && a.index < b.index);
        });
        Grid g;
        g.cell = std::ldexp(1.0, exponent - 1);
        for (const auto& c : items) {
            const auto& p = recs[c.index].position;
            g.keys.push_back(c.key);
            g.x.push_back(p.x);
            g.y.push_back(p.y);
            g.z.push_back(p.z);
            g.limit.push_back(c.limit);
            g.limitSq.push_back(PreFilterBound(c.limit));
            g.index.push_back(c.index);
        }
        g.BuildStartTable();
        grids.push_back(std::move(g));
    }

    t.nearOffsets.reserve(t.beings.size() + 1);
    t.nearOffsets.push_back(0);
    t.reachOffsets.reserve(t.humanoids.size() + 1);
    t.reachOffsets.push_back(0);

    // Near entries are packed as (distance bits, snapshot index): for non-negative
    // floats the bit pattern orders like the value, so sorting the integers gives
    // nearest first with equal distances in snapshot order, as a stable sort by
    // distance over the snapshot would.
    std::vector<std::uint64_t> found, sortTmp;
    std::vector<std::uint16_t> sortBuckets;
    std::vector<std::uint32_t> passed;
    auto exact = [&](const engine::Vector3& rp, float limit, std::uint32_t index, const engine::Vector3& bp) {
        const float d = std::sqrt(SquaredDistance(rp, bp));
        if (d < limit) found.push_back((std::uint64_t{std::bit_cast<std::uint32_t>(d)} << 32) | index);
    };

    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& b = recs[i];
        if (!b.Is(kProximityLife)) continue;
        found.clear();
        const engine::Vector3 bp = b.position;
        if (Finite(bp)) {
            for (const Grid& g : grids) {
                const std::int64_t bx = CellOf(bp.x, g.cell);
                const std::int64_t bz = CellOf(bp.z, g.cell);
                for (std::int64_t cx = bx - kReach; cx <= bx + kReach; ++cx) {
                    const auto [first, last] = g.Row(cx, bz - kReach, bz + kReach);
                    // Branch-free pre-filter on squared distances, then the exact test.
                    passed.resize(last - first);
                    std::size_t n = 0;
                    for (std::size_t j = first; j < last; ++j) {
                        const float dx = g.x[j] - bp.x;
                        const float dy = g.y[j] - bp.y;
                        const float dz = g.z[j] - bp.z;
                        const float sq = dx * dx + dy * dy + dz * dz;
                        passed[n] = static_cast<std::uint32_t>(j);
                        n += (sq <= g.limitSq[j]) & (g.index[j] != i);
                    }
                    for (std::size_t k = 0; k < n; ++k) {
                        const std::size_t j = passed[k];
                        exact({g.x[j], g.y[j], g.z[j]}, g.limit[j], g.index[j], bp);
                    }
                }
            }
        }
        for (const auto& c : direct)
            if (c.index != i) exact(recs[c.index].position, c.limit, c.index, bp);
        SortFound(found, sortTmp, sortBuckets);

        const std::size_t at = t.nearFlat.size();
        t.nearFlat.resize(at + found.size());
        for (std::size_t k = 0; k < found.size(); ++k) t.nearFlat[at + k] = t.ids[found[k] & 0xffffffffu];
        t.nearOffsets.push_back(static_cast<std::uint32_t>(t.nearFlat.size()));

        if (b.Is(kProximityHumanoid)) {
            const float yaw = Yaw(b.rotation);
            for (std::uint64_t f : found) {
                const float d = std::bit_cast<float>(static_cast<std::uint32_t>(f >> 32));
                if (!(d < kProximityUseDistance)) break;  // sorted: nothing further is in reach
                const auto& r = recs[f & 0xffffffffu];
                if (r.Is(kProximityInteractive) && Facing(bp, yaw, r.position)) t.reachFlat.push_back(r.id);
            }
            t.reachOffsets.push_back(static_cast<std::uint32_t>(t.reachFlat.size()));
        }
    }

    t.beingSlot = SlotsById(recs, t.beings);
    t.humanoidSlot = SlotsById(recs, t.humanoids);
    return t;
}

ProximityReferenceTables ProximityReference(const ProximitySnapshot& s) {
    CheckIds(s);
    const auto& recs = s.records;
    ProximityReferenceTables t;
    for (std::size_t bi = 0; bi < recs.size(); ++bi) {
        const auto& b = recs[bi];
        if (!b.Is(kProximityLife)) continue;
        std::vector<std::pair<int, float>> remembered;
        for (std::size_t ri = 0; ri < recs.size(); ++ri) {
            const auto& r = recs[ri];
            if (r.Is(kProximityTakeble) && r.carried) continue;
            if (!r.hasTemplate) continue;
            const float d = Distance(r.position, b.position);
            const float limit = Limit(s, r);
            if (d < limit && ri != bi) remembered.emplace_back(r.id, d);
        }
        std::stable_sort(remembered.begin(), remembered.end(),
                         [](const auto& x, const auto& y) { return x.second < y.second; });
        std::vector<int> nearList;
        for (const auto& [id, d] : remembered) nearList.push_back(id);

        std::vector<int> farList;
        for (const auto& r : recs) {
            if (&r == &b) continue;
            if (std::find(nearList.begin(), nearList.end(), r.id) != nearList.end()) continue;
            farList.push_back(r.id);
        }
        t.beings.push_back(b.id);
        t.farLists.push_back(std::move(farList));

        if (b.Is(kProximityHumanoid)) {
            std::vector<int> reach;
            for (int id : nearList) {
                auto it = std::find_if(recs.begin(), recs.end(),
                                       [id](const ProximityRecord& r) { return r.id == id; });
                if (it == recs.end() || !it->Is(kProximityInteractive)) continue;
                if (Distance(it->position, b.position) < kProximityUseDistance &&
                    ProximityFacing(b.position, b.rotation, it->position))
                    reach.push_back(id);
            }
            t.humanoids.push_back(b.id);
            t.reachLists.push_back(std::move(reach));
        }
        t.nearLists.push_back(std::move(nearList));
    }
    return t;
}

}  // namespace QVTPC
