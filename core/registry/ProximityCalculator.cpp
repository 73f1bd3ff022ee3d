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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Grid cell coordinates beyond this range are not bucketed; such records are checked
// against everyone directly.
constexpr double kMaxCell = 1e9;
// Search rows and columns are clamped to a little beyond the bucketed range.
constexpr double kCellClamp = kMaxCell + 8;

inline std::uint64_t CellKey(std::int64_t cx, std::int64_t cz) {
    const std::int64_t bias = std::int64_t{1} << 31;
    return (static_cast<std::uint64_t>(cx + bias) << 32) | static_cast<std::uint32_t>(cz + bias);
}

inline std::int64_t ClampedCell(double v) {
    return static_cast<std::int64_t>(std::clamp(std::floor(v), -kCellClamp, kCellClamp));
}

// Records whose limits fall in one power-of-two class [2^(e-1), 2^e) share a grid with
// cells of 2^(e-2) (exact cell indices: the edge is a power of two). A being searches
// the cells that a circle of the class's largest limit around it touches, row by row,
// and every row of cells is one contiguous run of the grid's items. Columns are kept
// apart (structure of arrays) and padded for four-wide loads.
struct Grid {
    double cell = 1;
    float maxLimit = 0;
    std::vector<std::uint64_t> keys;  // sorted (sparse grids only)
    std::vector<float> x, y, z, limit;
    std::vector<std::uint32_t> index;
    // Dense start table over the occupied cell rectangle when it is small enough:
    // cell (cx, cz) holds items [start[(cx-x0)*w + cz-z0], start[... + 1]).
    std::int64_t x0 = 0, z0 = 0, w = 0, h = 0;
    std::vector<std::uint32_t> start;

    // Items of cells cx, cz0..cz1 (one row of the search), as a range.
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
};

struct Candidate {
    std::int64_t cx, cz;
    std::uint32_t index;
    float limit;
};

// Lays out one class's candidates (given in snapshot order) cell by cell, snapshot
// order within a cell: a counting sort over a dense cell table when the occupied
// rectangle is small, a sort by cell key otherwise (sparse worlds with outliers).
Grid BuildGrid(double cell, std::vector<Candidate>& items, const std::vector<ProximityRecord>& recs) {
    Grid g;
    g.cell = cell;
    std::int64_t xmin = items.front().cx, xmax = xmin, zmin = items.front().cz, zmax = zmin;
    for (const auto& c : items) {
        xmin = std::min(xmin, c.cx);
        xmax = std::max(xmax, c.cx);
        zmin = std::min(zmin, c.cz);
        zmax = std::max(zmax, c.cz);
        g.maxLimit = std::max(g.maxLimit, c.limit);
    }
    const std::int64_t h = xmax - xmin + 1, w = zmax - zmin + 1;
    const bool dense =
        h <= (1 << 16) && w <= (1 << 16) && h * w <= static_cast<std::int64_t>(8 * items.size() + 4096);
    std::vector<std::uint32_t> order(items.size());
    if (dense) {
        g.x0 = xmin;
        g.z0 = zmin;
        g.h = h;
        g.w = w;
        g.start.assign(static_cast<std::size_t>(h * w + 1), 0);
        auto slot = [&](const Candidate& c) {
            return static_cast<std::size_t>((c.cx - xmin) * w + (c.cz - zmin));
        };
        for (const auto& c : items) ++g.start[slot(c) + 1];
        for (std::size_t k = 1; k < g.start.size(); ++k) g.start[k] += g.start[k - 1];
        std::vector<std::uint32_t> fill(g.start.begin(), g.start.end() - 1);
        for (std::size_t k = 0; k < items.size(); ++k)
            order[fill[slot(items[k])]++] = static_cast<std::uint32_t>(k);
    } else {
        for (std::size_t k = 0; k < items.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto ka = CellKey(items[a].cx, items[a].cz), kb = CellKey(items[b].cx, items[b].cz);
            return ka < kb || (ka == kb && a < b);
        });
        for (std::uint32_t k : order) g.keys.push_back(CellKey(items[k].cx, items[k].cz));
    }
    // Padding entries never pass (NaN coordinates) and are never read as results.
    const std::size_t padded = items.size() + 4;
    g.x.reserve(padded);
    g.y.reserve(padded);
    g.z.reserve(padded);
    g.limit.reserve(padded);
    g.index.reserve(padded);
    for (std::uint32_t k : order) {
        const auto& c = items[k];
        const auto& p = recs[c.index].position;
        g.x.push_back(p.x);
        g.y.push_back(p.y);
        g.z.push_back(p.z);
        g.limit.push_back(c.limit);
        g.index.push_back(c.index);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 4; ++k) {
        g.x.push_back(nan);
        g.y.push_back(nan);
        g.z.push_back(nan);
        g.limit.push_back(0.0f);
        g.index.push_back(std::numeric_limits<std::uint32_t>::max());
    }
    return g;
}

// Packs a near entry as (distance bits, snapshot index): for non-negative floats the
// bit pattern orders like the value, so sorting the integers gives nearest first with
// equal distances in snapshot order, as a stable sort by distance over the snapshot.
inline std::uint64_t NearKey(float d, std::uint32_t index) {
    return (std::uint64_t{std::bit_cast<std::uint32_t>(d)} << 32) | index;
}
inline float KeyDistance(std::uint64_t key) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(key >> 32));
}

// Growable scratch for one being's near entries, written with spare room so the search
// can store unconditionally and advance only past the entries that pass.
struct FoundBuffer {
    std::vector<std::uint64_t> data;
    std::size_t n = 0;
    std::uint64_t* Room(std::size_t extra) {
        if (data.size() < n + extra) data.resize(std::max(2 * data.size(), n + extra + 64));
        return data.data();
    }
};

// Appends the items [first, last) of a grid that are within their limit of the being
// at `bp`, except the being itself (snapshot index `self`).
void SearchRun(const Grid& g, std::size_t first, std::size_t last, const engine::Vector3& bp,
               std::uint32_t self, FoundBuffer& found) {
    std::uint64_t* out = found.Room(last - first + 4);
    std::size_t n = found.n;
#if defined(__SSE2__)
    const __m128 bx = _mm_set1_ps(bp.x), by = _mm_set1_ps(bp.y), bz = _mm_set1_ps(bp.z);
    const __m128i selfv = _mm_set1_epi32(static_cast<int>(self));
    alignas(16) float dd[4];
    alignas(16) std::uint32_t ii[4];
    for (std::size_t j = first; j < last; j += 4) {
        // The same operations in the same order as the scalar distance, lane by lane.
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(g.x.data() + j), bx);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(g.y.data() + j), by);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(g.z.data() + j), bz);
        const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 d = _mm_sqrt_ps(sq);
        const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.index.data() + j));
        const __m128 isSelf = _mm_castsi128_ps(_mm_cmpeq_epi32(idx, selfv));
        const __m128 pass = _mm_andnot_ps(isSelf, _mm_cmplt_ps(d, _mm_loadu_ps(g.limit.data() + j)));
        const std::size_t lanes = std::min<std::size_t>(4, last - j);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(pass)) & ((1u << lanes) - 1u);
        if (mask == 0) continue;
        _mm_store_ps(dd, d);
        _mm_store_si128(reinterpret_cast<__m128i*>(ii), idx);
        for (unsigned k = 0; k < 4; ++k) {
            out[n] = NearKey(dd[k], ii[k]);
            n += (mask >> k) & 1u;
        }
    }
#else
    for (std::size_t j = first; j < last; ++j) {
        const float dx = g.x[j] - bp.x;
        const float dy = g.y[j] - bp.y;
        const float dz = g.z[j] - bp.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        out[n] = NearKey(d, g.index[j]);
        n += (d < g.limit[j]) & (g.index[j] != self);
    }
#endif
    found.n = n;
}

// Sorts packed near entries. Entries go to buckets by squared distance (records spread
// over the ground fill them evenly), then one insertion pass fixes the order within
// buckets. When that pass has to move too much (crowds at one distance in a different
// order, unbounded limits) the entries are sorted outright.
void SortFound(std::uint64_t* found, std::size_t n, float maxLimit, std::vector<std::uint64_t>& tmp,
               std::vector<std::uint16_t>& buckets) {
    constexpr std::size_t kBuckets = 1024;
    if (n < 32 || !(maxLimit > 0.0f) || !std::isfinite(maxLimit)) {
        std::sort(found, found + n);
        return;
    }
    const std::size_t used = std::min(kBuckets, 2 * n);
    const float top = static_cast<float>(used - 1);
    const float scale = top / (maxLimit * maxLimit);
    std::uint32_t count[kBuckets + 1];
    std::fill(count, count + used + 1, 0u);
    buckets.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float d = KeyDistance(found[k]);
        const float scaled = d * d * scale;
        const std::size_t b = scaled < top ? static_cast<std::size_t>(scaled) : used - 1;
        buckets[k] = static_cast<std::uint16_t>(b);
        ++count[b + 1];
    }
    for (std::size_t b = 0; b < used; ++b) count[b + 1] += count[b];
    tmp.resize(n);
    std::uint64_t* t = tmp.data();
    for (std::size_t k = 0; k < n; ++k) t[count[buckets[k]]++] = found[k];
    std::size_t budget = 4 * n + 64;
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint64_t v = t[i];
        std::size_t j = i;
        for (; j > 0 && t[j - 1] > v; --j) t[j] = t[j - 1];
        t[j] = v;
        const std::size_t moved = i - j;
        if (moved > budget) {
            std::sort(t, t + n);
            break;
        }
        budget -= moved;
    }
    std::copy(t, t + n, found);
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
    float maxLimit = 0.0f;  // over every candidate, for the sort's buckets
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& r = recs[i];
        if (!NearCandidate(r)) continue;
        const float limit = Limit(s, r);
        if (!(limit > 0.0f) || !Finite(r.position)) continue;
        maxLimit = std::max(maxLimit, limit);
        Candidate c{0, 0, static_cast<std::uint32_t>(i), limit};
        if (std::isinf(limit)) {
            direct.push_back(c);
            continue;
        }
        int exponent = 0;
        std::frexp(static_cast<double>(limit), &exponent);  // 2^(exponent-1) <= limit < 2^exponent
        const double cell = std::ldexp(1.0, exponent - 2);
        const double gx = std::floor(static_cast<double>(r.position.x) / cell);
        const double gz = std::floor(static_cast<double>(r.position.z) / cell);
        if (std::fabs(gx) > kMaxCell || std::fabs(gz) > kMaxCell) {
            direct.push_back(c);
            continue;
        }
        c.cx = static_cast<std::int64_t>(gx);
        c.cz = static_cast<std::int64_t>(gz);
        classes[exponent].push_back(c);
    }
    std::vector<Grid> grids;
    for (auto& [exponent, items] : classes)
        grids.push_back(BuildGrid(std::ldexp(1.0, exponent - 2), items, recs));

    t.nearOffsets.reserve(t.beings.size() + 1);
    t.nearOffsets.push_back(0);
    t.reachOffsets.reserve(t.humanoids.size() + 1);
    t.reachOffsets.push_back(0);
    // About as many near entries per being as the average crowd around a point; the
    // table grows past this if it must.
    t.nearFlat.reserve(t.beings.size() * 64);

    FoundBuffer found;
    std::vector<std::uint64_t> sortTmp;
    std::vector<std::uint16_t> sortBuckets;

    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& b = recs[i];
        if (!b.Is(kProximityLife)) continue;
        found.n = 0;
        const engine::Vector3 bp = b.position;
        const auto self = static_cast<std::uint32_t>(i);
        if (Finite(bp)) {
            const double px = bp.x, pz = bp.z;
            for (const Grid& g : grids) {
                // A little beyond the largest limit of the class covers every rounding
                // of a distance that ends up below its limit.
                const double r = static_cast<double>(g.maxLimit) * 1.0001;
                const double c = g.cell;
                const std::int64_t cx0 = ClampedCell((px - r) / c), cx1 = ClampedCell((px + r) / c);
                for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                    const double lo = static_cast<double>(cx) * c, hi = lo + c;
                    const double ddx = px < lo ? lo - px : (px > hi ? px - hi : 0.0);
                    if (ddx > r) continue;
                    const double half = std::sqrt(r * r - ddx * ddx);
                    const auto [first, last] =
                        g.Row(cx, ClampedCell((pz - half) / c), ClampedCell((pz + half) / c));
                    if (first < last) SearchRun(g, first, last, bp, self, found);
                }
            }
        }
        for (const auto& c : direct) {
            if (c.index == self) continue;
            const float d = Distance(recs[c.index].position, bp);
            if (d < c.limit) found.Room(1)[found.n++] = NearKey(d, c.index);
        }
        std::uint64_t* entries = found.data.data();
        SortFound(entries, found.n, maxLimit, sortTmp, sortBuckets);

        const std::size_t at = t.nearFlat.size();
        t.nearFlat.resize(at + found.n);
        for (std::size_t k = 0; k < found.n; ++k) t.nearFlat[at + k] = t.ids[entries[k] & 0xffffffffu];
        t.nearOffsets.push_back(static_cast<std::uint32_t>(t.nearFlat.size()));

        if (b.Is(kProximityHumanoid)) {
            bool haveYaw = false;
            float yaw = 0.0f;
            for (std::size_t k = 0; k < found.n; ++k) {
                if (!(KeyDistance(entries[k]) < kProximityUseDistance))
                    break;  // sorted: nothing further is in reach
                const auto& r = recs[entries[k] & 0xffffffffu];
                if (!r.Is(kProximityInteractive)) continue;
                if (!haveYaw) {
                    yaw = Yaw(b.rotation);
                    haveYaw = true;
                }
                if (Facing(bp, yaw, r.position)) t.reachFlat.push_back(r.id);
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
