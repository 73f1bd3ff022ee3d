// Near, far and reach tables from a world snapshot: the grid method and the all-pairs
// reference. Both compute every distance and limit with the same expressions so that
// their comparisons agree bit for bit.
#include "core/registry/ProximityCalculator.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace QVTPC {
namespace proximity_detail {
std::atomic<ProximityVectors> pinned{ProximityVectors::kWidest};
}  // namespace proximity_detail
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

// floor(v) clamped to the search range; v is never NaN. The truncation is corrected
// for negative fractions, which is floor without a library call.
inline std::int64_t ClampedCell(double v) {
    v = std::clamp(v, -kCellClamp, kCellClamp);
    const auto t = static_cast<std::int64_t>(v);
    return t - (v < static_cast<double>(t));
}

// Records whose limits fall in one power-of-two class [2^(e-1), 2^e) share a grid with
// cells 2^(e-1) along x and a quarter of that along z (exact cell indices: the edges are
// powers of two). A being searches the cells that a circle of the class's largest limit
// around it touches, row by row, and every row of cells (one x, a range of z) is one
// contiguous run of the grid's items. Rows as tall as the limit keep them few (three or
// four a being): a row costs more to set up than the vector tests of the extra records
// it takes in; short cells along the row let its run end within a few metres of the
// circle instead of up to a whole cell beyond it. Columns are kept apart (structure of
// arrays) and padded for whole-vector loads.
constexpr double kCellsAlongZ = 4;

struct Grid {
    double cell = 1;  // along x; along z it is cell / kCellsAlongZ
    float maxLimit = 0;
    std::vector<std::uint64_t> keys;  // sorted (sparse grids only)
    // `below` is each item's limit in squared distance: the largest float whose square
    // root is below the limit, so that testing the square tests the rounded distance.
    std::vector<float> x, y, z, below;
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

// Entries past a grid's last item so that a search may load a whole vector of lanes.
constexpr std::size_t kPadding = 8;

// What a near entry carries besides its distance: its snapshot index, which orders equal
// distances, and, when both fit in 16 bits (as in the registry, whose identities stay
// below 10,000), the record's identity below it, so that the near table is read straight
// off the sorted entries.
struct Tags {
    bool packed = false;
    std::uint32_t Of(std::size_t index, int id) const {
        return packed ? static_cast<std::uint32_t>(index << 16 | static_cast<std::uint32_t>(id))
                      : static_cast<std::uint32_t>(index);
    }
    std::size_t Index(std::uint32_t tag) const { return packed ? tag >> 16 : tag; }
};

struct Candidate {
    std::int64_t cx, cz;
    std::uint32_t index;
    float limit;
};

// The largest float s with sqrt(s) < limit (limit positive and finite). The float square
// root is correctly rounded and so never decreases as its argument grows: sqrt(d2) <
// limit exactly when d2 <= this.
float SquareBelow(float limit) {
    float s = limit * limit;
    if (!std::isfinite(s)) s = std::numeric_limits<float>::max();
    while (s > 0.0f && !(std::sqrt(s) < limit)) s = std::nextafter(s, 0.0f);
    for (;;) {
        const float up = std::nextafter(s, std::numeric_limits<float>::infinity());
        if (!std::isfinite(up) || !(std::sqrt(up) < limit)) return s;
        s = up;
    }
}

// Lays out one class's candidates (given in snapshot order) cell by cell, snapshot
// order within a cell: a counting sort over a dense cell table when the occupied
// rectangle is small, a sort by cell key otherwise (sparse worlds with outliers).
void BuildGrid(Grid& g, double cell, std::vector<Candidate>& items, const std::vector<ProximityRecord>& recs,
               const Tags& tags, std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& fill) {
    g.cell = cell;
    g.maxLimit = 0;
    g.keys.clear();
    g.x.clear();
    g.y.clear();
    g.z.clear();
    g.below.clear();
    g.index.clear();
    g.start.clear();
    g.x0 = g.z0 = g.w = g.h = 0;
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
    order.resize(items.size());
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
        fill.assign(g.start.begin(), g.start.end() - 1);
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
    const std::size_t padded = items.size() + kPadding;
    g.x.reserve(padded);
    g.y.reserve(padded);
    g.z.reserve(padded);
    g.below.reserve(padded);
    g.index.reserve(padded);
    float lastLimit = 0.0f, lastBelow = 0.0f;  // limits repeat: most records share a few
    for (std::uint32_t k : order) {
        const auto& c = items[k];
        const auto& p = recs[c.index].position;
        g.x.push_back(p.x);
        g.y.push_back(p.y);
        g.z.push_back(p.z);
        if (c.limit != lastLimit) {
            lastLimit = c.limit;
            lastBelow = SquareBelow(c.limit);
        }
        g.below.push_back(lastBelow);
        g.index.push_back(tags.Of(c.index, recs[c.index].id));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t k = 0; k < kPadding; ++k) {
        g.x.push_back(nan);
        g.y.push_back(nan);
        g.z.push_back(nan);
        g.below.push_back(-1.0f);
        g.index.push_back(std::numeric_limits<std::uint32_t>::max());
    }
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

// Scratch for one being's near entries. It is sized once a cycle for every candidate
// (a being visits each grid item at most once) plus a vector's worth, so the search
// stores whole vectors unconditionally and advances only past the entries that pass.
struct FoundBuffer {
    std::vector<std::uint64_t> data;
    std::size_t n = 0;
    // Lane by lane, at least the largest distance of an entry (the sort's scale).
    alignas(32) float farLanes[8] = {};

    void Fit(std::size_t candidates) {
        if (data.size() < candidates + 16) data.resize(candidates + 16);
    }
    void Reset() {
        n = 0;
        std::fill(std::begin(farLanes), std::end(farLanes), 0.0f);
    }
    float Far() const { return *std::max_element(std::begin(farLanes), std::end(farLanes)); }
};

// The item ranges of one grid that a being's search visits, a row of cells each; the
// vector search takes them all in one call, so its set-up is paid once a grid. A search
// circle spans at most six rows (its radius is within a hair of two rows); more would
// be passed on in several calls.
struct Runs {
    static constexpr std::size_t kMax = 8;
    std::size_t first[kMax], last[kMax];
    std::size_t count = 0;
};

// A grid's columns as plain pointers for the searches: they store through vector types
// that may alias anything, so pointers read out of the vectors would be reloaded on
// every iteration.
struct Columns {
    const float *x, *y, *z, *below;
    const std::uint32_t* index;
    explicit Columns(const Grid& g)
        : x(g.x.data()), y(g.y.data()), z(g.z.data()), below(g.below.data()), index(g.index.data()) {}
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SKV_PROXIMITY_WIDE 1
// These extensions include fused multiply-add, which GCC would otherwise use for the
// squared distance and so round differently from the plain expression.
#if defined(__clang__)
#define SKV_WIDE_TARGET(features) __attribute__((target(features)))
#else
#define SKV_WIDE_TARGET(features) __attribute__((target(features), optimize("fp-contract=off")))
#endif
// The same search eight lanes at a time on processors with 512-bit vector extensions:
// the same operations in the same order per lane (no fused multiply-add), so every
// distance and comparison is the scalar one. Passing entries are packed in a register
// and stored whole; the buffer has room for the lanes that did not pass.
SKV_WIDE_TARGET("avx512f,avx512vl,avx512dq,popcnt") void SearchRunWide(
    const Grid& g, const Runs& runs, const engine::Vector3& bp, std::uint32_t self,
    FoundBuffer& found) {
    const Columns col(g);
    std::uint64_t* out = found.data.data();
    std::size_t n = found.n;
    const __m256 bx = _mm256_set1_ps(bp.x), by = _mm256_set1_ps(bp.y), bz = _mm256_set1_ps(bp.z);
    const __m256i selfv = _mm256_set1_epi32(static_cast<int>(self));
    __m256 far = _mm256_load_ps(found.farLanes);
    for (std::size_t run = 0; run < runs.count; ++run) {
        const std::size_t first = runs.first[run], last = runs.last[run];
        for (std::size_t j = first; j < last; j += 8) {
            const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(col.x + j), bx);
            const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(col.y + j), by);
            const __m256 dz = _mm256_sub_ps(_mm256_loadu_ps(col.z + j), bz);
            const __m256 sq =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
            const __m256 d = _mm256_sqrt_ps(sq);
            const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col.index + j));
            const std::size_t lanes = std::min<std::size_t>(8, last - j);
            const __mmask8 inRun = static_cast<__mmask8>((1u << lanes) - 1u);
            const __mmask8 pass = _mm256_mask_cmp_ps_mask(inRun, sq, _mm256_loadu_ps(col.below + j), _CMP_LE_OQ) &
                                  _mm256_cmpneq_epi32_mask(idx, selfv);
            // Stored whether or not a lane passed: a branch on it would be mispredicted
            // about as often as taken. The zero-masked forms: the plain ones start from an undefined register, which
            // some compilers warn about.
            const __m512i keys = _mm512_or_si512(
                _mm512_maskz_slli_epi64(0xFF, _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_castps_si256(d)), 32),
                _mm512_maskz_cvtepu32_epi64(0xFF, idx));
            _mm512_storeu_si512(out + n, _mm512_maskz_compress_epi64(pass, keys));
            n += static_cast<std::size_t>(__builtin_popcount(pass));
            far = _mm256_mask_max_ps(far, pass, far, d);
        }
    }
    found.n = n;
    _mm256_store_ps(found.farLanes, far);
}

bool WideSearchAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                                  __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    return available;
}
#endif

// Appends the items of a grid's runs that are within their limit of the being
// at `bp`, except the being itself (snapshot index `self`).
void SearchRun(const Grid& g, const Runs& runs, const engine::Vector3& bp,
               std::uint32_t self, FoundBuffer& found) {
    std::uint64_t* out = found.data.data();
    std::size_t n = found.n;
#if defined(__SSE2__)
    const Columns col(g);
    const __m128 bx = _mm_set1_ps(bp.x), by = _mm_set1_ps(bp.y), bz = _mm_set1_ps(bp.z);
    const __m128i selfv = _mm_set1_epi32(static_cast<int>(self));
    // Lanes past the run may raise this too; a larger scale only coarsens the buckets.
    __m128 far = _mm_load_ps(found.farLanes);
    for (std::size_t run = 0; run < runs.count; ++run) {
        const std::size_t first = runs.first[run], last = runs.last[run];
        for (std::size_t j = first; j < last; j += 4) {
            // The same operations in the same order as the scalar distance, lane by lane.
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(col.x + j), bx);
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(col.y + j), by);
            const __m128 dz = _mm_sub_ps(_mm_loadu_ps(col.z + j), bz);
            const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 d = _mm_sqrt_ps(sq);
            const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col.index + j));
            const __m128 isSelf = _mm_castsi128_ps(_mm_cmpeq_epi32(idx, selfv));
            const __m128 pass = _mm_andnot_ps(isSelf, _mm_cmple_ps(sq, _mm_loadu_ps(col.below + j)));
            const std::size_t lanes = std::min<std::size_t>(4, last - j);
            const unsigned mask = static_cast<unsigned>(_mm_movemask_ps(pass)) & ((1u << lanes) - 1u);
            if (mask == 0) continue;
            far = _mm_max_ps(far, _mm_and_ps(d, pass));
            // (index, distance) pairs are the keys; each is stored in turn and kept if it passed.
            const __m128i keys01 = _mm_unpacklo_epi32(idx, _mm_castps_si128(d));
            const __m128i keys23 = _mm_unpackhi_epi32(idx, _mm_castps_si128(d));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), keys01);
            n += mask & 1u;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_unpackhi_epi64(keys01, keys01));
            n += (mask >> 1) & 1u;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), keys23);
            n += (mask >> 2) & 1u;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_unpackhi_epi64(keys23, keys23));
            n += mask >> 3;
        }
    }
    _mm_store_ps(found.farLanes, far);
#else
    for (std::size_t run = 0; run < runs.count; ++run) {
        const std::size_t first = runs.first[run], last = runs.last[run];
        for (std::size_t j = first; j < last; ++j) {
            const float dx = g.x[j] - bp.x;
            const float dy = g.y[j] - bp.y;
            const float dz = g.z[j] - bp.z;
            const float sq = dx * dx + dy * dy + dz * dz;
            const float d = std::sqrt(sq);
            out[n] = NearKey(d, g.index[j]);
            const bool pass = (sq <= g.below[j]) & (g.index[j] != self);
            n += pass;
            if (pass) found.farLanes[0] = std::max(found.farLanes[0], d);
        }
    }
#endif
    found.n = n;
}

// Bucket of each entry: its squared distance times `scale`, below `top` (the last bucket).
void BucketsOf(const std::uint64_t* found, std::size_t n, float scale, std::size_t last, std::uint16_t* bucket) {
    const float top = static_cast<float>(last);
    for (std::size_t k = 0; k < n; ++k) {
        const float d = KeyDistance(found[k]);
        const float scaled = d * d * scale;
        bucket[k] = static_cast<std::uint16_t>(scaled < top ? static_cast<std::size_t>(scaled) : last);
    }
}

#if defined(SKV_PROXIMITY_WIDE)

// Buckets are only a first ordering that the insertion pass corrects, so how they are
// rounded never changes a table; this form gives the same ones as the scalar loop.
SKV_WIDE_TARGET("avx512f,avx512vl,avx512dq,avx512bw") void BucketsOfWide(const std::uint64_t* found,
                                                                                  std::size_t n, float scale,
                                                                                  std::size_t last,
                                                                                  std::uint16_t* bucket) {
    const __m256 scalev = _mm256_set1_ps(scale), top = _mm256_set1_ps(static_cast<float>(last));
    const __m256i lastv = _mm256_set1_epi32(static_cast<int>(last));
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 d = _mm256_castsi256_ps(_mm512_maskz_cvtepi64_epi32(0xFF, 
            _mm512_maskz_srli_epi64(0xFF, _mm512_loadu_si512(found + k), 32)));
        const __m256 scaled = _mm256_mul_ps(_mm256_mul_ps(d, d), scalev);
        const __mmask8 below = _mm256_cmp_ps_mask(scaled, top, _CMP_LT_OQ);
        const __m256i b = _mm256_mask_blend_epi32(below, lastv, _mm256_cvttps_epi32(scaled));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bucket + k), _mm256_cvtepi32_epi16(b));
    }
    BucketsOf(found + k, n - k, scale, last, bucket + k);
}
#endif

// Counts are 16-bit, so a vector holds twice as many of them: a list long enough to
// overflow one is sorted outright.
constexpr std::size_t kMaxCounted = 0xFFFF;

#if !defined(__SSE2__)
// Exclusive prefix sums of `n` counts in place (n a multiple of 16).
void PrefixCounts(std::uint16_t* count, std::size_t n) {
    std::uint16_t sum = 0;  // the running total kept in a register
    for (std::size_t b = 0; b < n; ++b) {
        const std::uint16_t c = count[b];
        count[b] = sum;
        sum = static_cast<std::uint16_t>(sum + c);
    }
}
#endif

#if defined(SKV_PROXIMITY_WIDE)
// Sixteen counts at a time, widened to 32 bits: an in-register scan (shifts by 1, 2, 4
// and 8 lanes) plus the total of the blocks before. Zero-masked forms throughout, as in
// the search.
SKV_WIDE_TARGET("avx512f,avx512bw,avx512vl") void PrefixCountsWide(std::uint16_t* count, std::size_t n) {
    const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(15);
    __m512i carry = zero;
    for (std::size_t b = 0; b < n; b += 16) {
        auto* at = reinterpret_cast<__m256i*>(count + b);
        const __m512i x = _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm256_loadu_si256(at));
        __m512i s = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 15));
        s = _mm512_add_epi32(s, _mm512_maskz_alignr_epi32(0xFFFF, s, zero, 14));
        s = _mm512_add_epi32(s, _mm512_maskz_alignr_epi32(0xFFFF, s, zero, 12));
        s = _mm512_add_epi32(s, _mm512_maskz_alignr_epi32(0xFFFF, s, zero, 8));
        _mm256_storeu_si256(at, _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_add_epi32(_mm512_sub_epi32(s, x), carry)));
        carry = _mm512_add_epi32(carry, _mm512_maskz_permutexvar_epi32(0xFFFF, last, s));
    }
}
#endif

// Near identities from sorted entries: the identity of each entry's snapshot index, or
// the identity packed into the entry's tag.
void EmitIds(const std::uint64_t* entries, std::size_t n, const int* ids, int* out) {
    for (std::size_t k = 0; k < n; ++k) out[k] = ids[entries[k] & 0xffffffffu];
}
void EmitPackedIds(const std::uint64_t* entries, std::size_t n, const int*, int* out) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<int>(entries[k] & 0xffffu);
}

#if defined(SKV_PROXIMITY_WIDE)
SKV_WIDE_TARGET("avx512f,avx512vl,avx2") void EmitIdsWide(const std::uint64_t* entries, std::size_t n,
                                                             const int* ids, int* out) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i index = _mm512_maskz_cvtepi64_epi32(0xFF, _mm512_loadu_si512(entries + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_i32gather_epi32(ids, index, 4));
    }
    EmitIds(entries + k, n - k, ids, out + k);
}

SKV_WIDE_TARGET("avx512f,avx512vl") void EmitPackedIdsWide(const std::uint64_t* entries, std::size_t n,
                                                            const int* ids, int* out) {
    const __m256i low = _mm256_set1_epi32(0xffff);
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i tag = _mm512_maskz_cvtepi64_epi32(0xFF, _mm512_loadu_si512(entries + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_and_si256(tag, low));
    }
    EmitPackedIds(entries + k, n - k, ids, out + k);
}
#endif

#if defined(SKV_PROXIMITY_WIDE)
// One compare-exchange of the pairs (first, first + 1), (first + 2, first + 3), ... of
// out[0, n), sixteen entries at a time; lanes past the end load as the largest key and
// are not stored back.
SKV_WIDE_TARGET("avx512f") void ExchangePairsWide(std::uint64_t* out, std::size_t n) {
    const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    const __m512i low = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i high = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    const __m512i top = _mm512_set1_epi64(-1);
    for (std::size_t i = 0; i + 1 < n; i += 16) {
        const std::size_t left = n - i;
        const auto m0 = static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1u);
        const auto m1 = static_cast<__mmask8>(left >= 16 ? 0xFF : (left <= 8 ? 0u : (1u << (left - 8)) - 1u));
        const __m512i a = _mm512_mask_loadu_epi64(top, m0, out + i);
        const __m512i b = _mm512_mask_loadu_epi64(top, m1, out + i + 8);
        const __m512i e = _mm512_permutex2var_epi64(a, evens, b);
        const __m512i o = _mm512_permutex2var_epi64(a, odds, b);
        const __m512i mn = _mm512_maskz_min_epu64(0xFF, e, o), mx = _mm512_maskz_max_epu64(0xFF, e, o);
        _mm512_mask_storeu_epi64(out + i, m0, _mm512_permutex2var_epi64(mn, low, mx));
        _mm512_mask_storeu_epi64(out + i + 8, m1, _mm512_permutex2var_epi64(mn, high, mx));
    }
}

// Three passes (even pairs, odd pairs, even pairs again) put right, without a branch on
// the data, every entry that the buckets left one place out and most of those left two
// places out: that is nearly all of them, so the insertion pass after them seldom has to
// move anything.
SKV_WIDE_TARGET("avx512f") void SwapNeighboursWide(std::uint64_t* out, std::size_t n) {
    ExchangePairsWide(out, n);
    if (n > 1) ExchangePairsWide(out + 1, n - 1);
    ExchangePairsWide(out, n);
}
#endif

void SwapNeighbours(std::uint64_t*, std::size_t) {}

// The first i in [from, n), from >= 1, with out[i - 1] > out[i], or n.
std::size_t NextDescent(const std::uint64_t* out, std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < n; ++i)
        if (out[i - 1] > out[i]) return i;
    return n;
}

#if defined(SKV_PROXIMITY_WIDE)
SKV_WIDE_TARGET("avx512f") std::size_t NextDescentWide(const std::uint64_t* out, std::size_t from, std::size_t n) {
    std::size_t i = from;
    for (; i + 8 <= n; i += 8) {
        const __mmask8 down = _mm512_cmpgt_epu64_mask(_mm512_loadu_si512(out + i - 1), _mm512_loadu_si512(out + i));
        if (down != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(down)));
    }
    return NextDescent(out, i, n);
}
#endif


#if defined(__SSE2__)
// The four-lane forms of the sort's passes, for processors without the wide ones.
void BucketsOfNarrow(const std::uint64_t* found, std::size_t n, float scale, std::size_t last,
                     std::uint16_t* bucket) {
    const __m128 scalev = _mm_set1_ps(scale), top = _mm_set1_ps(static_cast<float>(last));
    const __m128i lastv = _mm_set1_epi32(static_cast<int>(last));
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        // The distances are the high halves of the four entries.
        const __m128 d = _mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(found + k)),
                                        _mm_loadu_ps(reinterpret_cast<const float*>(found + k + 2)),
                                        _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 scaled = _mm_mul_ps(_mm_mul_ps(d, d), scalev);
        const __m128i below = _mm_castps_si128(_mm_cmplt_ps(scaled, top));
        const __m128i b = _mm_or_si128(_mm_and_si128(below, _mm_cvttps_epi32(scaled)), _mm_andnot_si128(below, lastv));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bucket + k), _mm_packs_epi32(b, b));
    }
    BucketsOf(found + k, n - k, scale, last, bucket + k);
}

// Eight counts at a time: shifts by 1, 2 and 4 lanes, then the total of the blocks before.
void PrefixCountsNarrow(std::uint16_t* count, std::size_t n) {
    __m128i carry = _mm_setzero_si128();
    for (std::size_t b = 0; b < n; b += 8) {
        auto* at = reinterpret_cast<__m128i*>(count + b);
        const __m128i x = _mm_loadu_si128(at);
        __m128i s = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        s = _mm_add_epi16(s, _mm_slli_si128(s, 4));
        s = _mm_add_epi16(s, _mm_slli_si128(s, 8));
        _mm_storeu_si128(at, _mm_add_epi16(_mm_sub_epi16(s, x), carry));
        const __m128i high = _mm_shufflehi_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
        carry = _mm_add_epi16(carry, _mm_unpackhi_epi64(high, high));
    }
}

void EmitPackedIdsNarrow(const std::uint64_t* entries, std::size_t n, const int* ids, int* out) {
    const __m128i low = _mm_set1_epi32(0xffff);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 tags = _mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(entries + k)),
                                           _mm_loadu_ps(reinterpret_cast<const float*>(entries + k + 2)),
                                           _MM_SHUFFLE(2, 0, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_and_si128(_mm_castps_si128(tags), low));
    }
    EmitPackedIds(entries + k, n - k, ids, out + k);
}
#define SKV_NARROW(name) name##Narrow
#else
#define SKV_NARROW(name) name
#endif


#if defined(SKV_PROXIMITY_WIDE)
// ---- the eight-lane forms on 256-bit vectors without the 512-bit extensions ----------

// For each eight-lane mask, the lanes that passed in order, three bits a lane: AVX2 has
// no compress, so a permutation packs the passing lanes to the front instead.
constexpr auto kPassingLanes = [] {
    std::array<std::uint32_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned at = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (mask >> lane & 1u) table[mask] |= lane << (3 * at++);
    }
    return table;
}();

SKV_WIDE_TARGET("avx2,popcnt") void SearchRunAvx2(const Grid& g, const Runs& runs,
                                                  const engine::Vector3& bp, std::uint32_t self,
                                                  FoundBuffer& found) {
    const Columns col(g);
    std::uint64_t* out = found.data.data();
    std::size_t n = found.n;
    const __m256 bx = _mm256_set1_ps(bp.x), by = _mm256_set1_ps(bp.y), bz = _mm256_set1_ps(bp.z);
    const __m256i selfv = _mm256_set1_epi32(static_cast<int>(self));
    const __m256i laneShifts = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21), seven = _mm256_set1_epi32(7);
    __m256 far = _mm256_load_ps(found.farLanes);
    for (std::size_t run = 0; run < runs.count; ++run) {
        const std::size_t first = runs.first[run], last = runs.last[run];
        for (std::size_t j = first; j < last; j += 8) {
            // The same operations in the same order as the scalar distance, lane by lane.
            const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(col.x + j), bx);
            const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(col.y + j), by);
            const __m256 dz = _mm256_sub_ps(_mm256_loadu_ps(col.z + j), bz);
            const __m256 sq =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
            const __m256 d = _mm256_sqrt_ps(sq);
            const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col.index + j));
            const __m256 isSelf = _mm256_castsi256_ps(_mm256_cmpeq_epi32(idx, selfv));
            const __m256 pass = _mm256_andnot_ps(isSelf, _mm256_cmp_ps(sq, _mm256_loadu_ps(col.below + j), _CMP_LE_OQ));
            const std::size_t lanes = std::min<std::size_t>(8, last - j);
            const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(pass)) & ((1u << lanes) - 1u);
            // Lanes past the run may raise this too; a larger scale only coarsens the buckets.
            far = _mm256_max_ps(far, _mm256_and_ps(d, pass));
            // Passing lanes to the front, then (index, distance) pairs into 64-bit keys; all
            // eight are stored, as in the other forms, and only the passing ones counted.
            const __m256i perm =
                _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kPassingLanes[mask])), laneShifts),
                                 seven);
            const __m256i packedD = _mm256_permutevar8x32_epi32(_mm256_castps_si256(d), perm);
            const __m256i packedI = _mm256_permutevar8x32_epi32(idx, perm);
            const __m256i keys0145 = _mm256_unpacklo_epi32(packedI, packedD);
            const __m256i keys2367 = _mm256_unpackhi_epi32(packedI, packedD);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), _mm256_permute2x128_si256(keys0145, keys2367, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n + 4),
                                _mm256_permute2x128_si256(keys0145, keys2367, 0x31));
            n += static_cast<std::size_t>(__builtin_popcount(mask));
        }
    }
    found.n = n;
    _mm256_store_ps(found.farLanes, far);
}

// The high (distance) or low (tag) halves of eight entries, in entry order.
SKV_WIDE_TARGET("avx2") inline __m256i HalvesAvx2(const std::uint64_t* entries, int high) {
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(entries));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(entries + 4));
    // The shuffle works within 128-bit halves and leaves entries 0 1 4 5 2 3 6 7.
    const __m256 mixed = high ? _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)) : _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_permute4x64_epi64(_mm256_castps_si256(mixed), _MM_SHUFFLE(3, 1, 2, 0));
}

SKV_WIDE_TARGET("avx2") void BucketsOfAvx2(const std::uint64_t* found, std::size_t n, float scale,
                                           std::size_t last, std::uint16_t* bucket) {
    const __m256 scalev = _mm256_set1_ps(scale), top = _mm256_set1_ps(static_cast<float>(last));
    const __m256i lastv = _mm256_set1_epi32(static_cast<int>(last));
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 d = _mm256_castsi256_ps(HalvesAvx2(found + k, 1));
        const __m256 scaled = _mm256_mul_ps(_mm256_mul_ps(d, d), scalev);
        const __m256 below = _mm256_cmp_ps(scaled, top, _CMP_LT_OQ);
        const __m256i b = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(lastv), _mm256_castsi256_ps(_mm256_cvttps_epi32(scaled)), below));
        // Buckets are below 2^15, so the signed pack keeps them; it packs within halves.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(b, b), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bucket + k), _mm256_castsi256_si128(packed));
    }
    BucketsOf(found + k, n - k, scale, last, bucket + k);
}

// Sixteen counts at a time: a scan within each 128-bit half, the low half's total carried
// into the high half, plus the total of the blocks before.
// Each 128-bit half's last 16-bit lane in all of that half's lanes.
SKV_WIDE_TARGET("avx2") inline __m256i HalfTotalsAvx2(__m256i s) {
    const __m256i high = _mm256_shufflehi_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm256_unpackhi_epi64(high, high);
}

SKV_WIDE_TARGET("avx2") void PrefixCountsAvx2(std::uint16_t* count, std::size_t n) {
    __m256i carry = _mm256_setzero_si256();
    for (std::size_t b = 0; b < n; b += 16) {
        auto* at = reinterpret_cast<__m256i*>(count + b);
        const __m256i x = _mm256_loadu_si256(at);
        __m256i s = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
        s = _mm256_add_epi16(s, _mm256_slli_si256(s, 4));
        s = _mm256_add_epi16(s, _mm256_slli_si256(s, 8));
        const __m256i lowTotal = HalfTotalsAvx2(s);
        s = _mm256_add_epi16(s, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
        _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_sub_epi16(s, x), carry));
        const __m256i totals = HalfTotalsAvx2(s);
        carry = _mm256_add_epi16(carry, _mm256_permute2x128_si256(totals, totals, 0x11));
    }
}

SKV_WIDE_TARGET("avx2") void EmitIdsAvx2(const std::uint64_t* entries, std::size_t n, const int* ids, int* out) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_i32gather_epi32(ids, HalvesAvx2(entries + k, 0), 4));
    EmitIds(entries + k, n - k, ids, out + k);
}

SKV_WIDE_TARGET("avx2") void EmitPackedIdsAvx2(const std::uint64_t* entries, std::size_t n, const int* ids,
                                               int* out) {
    const __m256i low = _mm256_set1_epi32(0xffff);
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_and_si256(HalvesAvx2(entries + k, 0), low));
    EmitPackedIds(entries + k, n - k, ids, out + k);
}

// The compare-exchange of pairs (0, 1), (2, 3), ... of out[0, n) with signed 64-bit
// compares, which order the entries as unsigned ones do: a distance is never negative,
// so no entry has its top bit set.
SKV_WIDE_TARGET("avx2") void ExchangePairsAvx2(std::uint64_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(out + i);
        const __m256i a = _mm256_loadu_si256(at), b = _mm256_loadu_si256(at + 1);
        const __m256i first = _mm256_unpacklo_epi64(a, b), second = _mm256_unpackhi_epi64(a, b);
        const __m256i swap = _mm256_cmpgt_epi64(first, second);
        const __m256i lo = _mm256_blendv_epi8(first, second, swap), hi = _mm256_blendv_epi8(second, first, swap);
        _mm256_storeu_si256(at, _mm256_unpacklo_epi64(lo, hi));
        _mm256_storeu_si256(at + 1, _mm256_unpackhi_epi64(lo, hi));
    }
    for (; i + 1 < n; i += 2)
        if (out[i] > out[i + 1]) std::swap(out[i], out[i + 1]);
}

SKV_WIDE_TARGET("avx2") void SwapNeighboursAvx2(std::uint64_t* out, std::size_t n) {
    ExchangePairsAvx2(out, n);
    if (n > 1) ExchangePairsAvx2(out + 1, n - 1);
    ExchangePairsAvx2(out, n);
}

// The first i in [from, n), from >= 1, with out[i - 1] > out[i], or n; signed compares
// as in the exchange above.
SKV_WIDE_TARGET("avx2") std::size_t NextDescentAvx2(const std::uint64_t* out, std::size_t from, std::size_t n) {
    std::size_t i = from;
    for (; i + 4 <= n; i += 4) {
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i - 1));
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        const auto down = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(before, at))));
        if (down != 0) return i + static_cast<std::size_t>(std::countr_zero(down));
    }
    return NextDescent(out, i, n);
}

bool Avx2Available() {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return available;
}
#endif

using SearchFn = void (*)(const Grid&, const Runs&, const engine::Vector3&, std::uint32_t, FoundBuffer&);

// One vector form of every pass a being goes through.
struct Kernels {
    SearchFn search;
    void (*bucketsOf)(const std::uint64_t*, std::size_t, float, std::size_t, std::uint16_t*);
    void (*prefix)(std::uint16_t*, std::size_t);
    void (*swapNeighbours)(std::uint64_t*, std::size_t);
    std::size_t (*nextDescent)(const std::uint64_t*, std::size_t, std::size_t);
    void (*emitIds)(const std::uint64_t*, std::size_t, const int*, int*);
    void (*emitPackedIds)(const std::uint64_t*, std::size_t, const int*, int*);
};

constexpr Kernels kFourLaneKernels{SearchRun,      SKV_NARROW(BucketsOf), SKV_NARROW(PrefixCounts),
                                   SwapNeighbours, NextDescent,           EmitIds,
                                   SKV_NARROW(EmitPackedIds)};
#if defined(SKV_PROXIMITY_WIDE)
constexpr Kernels kAvx2Kernels{SearchRunAvx2,      BucketsOfAvx2,   PrefixCountsAvx2, SwapNeighboursAvx2,
                               NextDescentAvx2,    EmitIdsAvx2,     EmitPackedIdsAvx2};
constexpr Kernels kAvx512Kernels{SearchRunWide,   BucketsOfWide, PrefixCountsWide, SwapNeighboursWide,
                                 NextDescentWide, EmitIdsWide,   EmitPackedIdsWide};
#endif

bool Available(ProximityVectors v) {
    switch (v) {
        case ProximityVectors::kWidest:
        case ProximityVectors::kFourLane:
            return true;
#if defined(SKV_PROXIMITY_WIDE)
        case ProximityVectors::kEightLaneAvx2:
            return Avx2Available();
        case ProximityVectors::kEightLaneAvx512:
            return WideSearchAvailable();
#endif
        default:
            return false;
    }
}

ProximityVectors Resolved(ProximityVectors v) {
    if (v != ProximityVectors::kWidest) return v;
    if (Available(ProximityVectors::kEightLaneAvx512)) return ProximityVectors::kEightLaneAvx512;
    if (Available(ProximityVectors::kEightLaneAvx2)) return ProximityVectors::kEightLaneAvx2;
    return ProximityVectors::kFourLane;
}

const Kernels& KernelsOf(ProximityVectors v) {
    switch (v) {
#if defined(SKV_PROXIMITY_WIDE)
        case ProximityVectors::kEightLaneAvx2:
            return kAvx2Kernels;
        case ProximityVectors::kEightLaneAvx512:
            return kAvx512Kernels;
#endif
        default:
            return kFourLaneKernels;
    }
}

// Sorts packed near entries from `found` into `out`. Entries go to buckets by squared
// distance scaled to `far`, the search's largest distance (records spread over the
// ground fill them evenly); neighbours left one place out are swapped, then one
// insertion pass fixes what is left. When that pass has to move too much (crowds at one
// distance in a different order) the entries are sorted outright; so are short lists
// and distances whose square does not fit a float.
void SortFound(const std::uint64_t* found, std::size_t n, float far, std::uint64_t* out,
               std::vector<std::uint16_t>& buckets, const Kernels& kernels) {
    constexpr std::size_t kBuckets = 8192;
    const float farSq = far * far;
    if (n < 32 || n > kMaxCounted || !(farSq > 0.0f) || !std::isfinite(farSq)) {
        std::copy(found, found + n, out);
        std::sort(out, out + n);
        return;
    }
    // Two buckets an entry (a multiple of 16, for the vector prefix sum).
    const std::size_t used = std::min(kBuckets, (2 * n + 15) & ~std::size_t{15});
    const float scale = static_cast<float>(used - 1) / farSq;
    alignas(64) std::uint16_t count[kBuckets];
    std::fill(count, count + used, std::uint16_t{0});
    if (buckets.size() < n) buckets.resize(std::max(n, 2 * buckets.size()));
    std::uint16_t* bucket = buckets.data();
    kernels.bucketsOf(found, n, scale, used - 1, bucket);
    // Unrolled: the loop's own counter and branch were a third of these two passes.
#pragma GCC unroll 8
    for (std::size_t k = 0; k < n; ++k) ++count[bucket[k]];
    kernels.prefix(count, used);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < n; ++k) out[count[bucket[k]]++] = found[k];
    kernels.swapNeighbours(out, n);
    // The entries are nearly in order now: a vector scan finds each entry smaller than the
    // one before it, and only those are moved back to their place.
    std::size_t budget = 4 * n + 64;
    for (std::size_t i = kernels.nextDescent(out, 1, n); i < n; i = kernels.nextDescent(out, i + 1, n)) {
        const std::uint64_t v = out[i];
        std::size_t j = i;
        for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
        out[j] = v;
        const std::size_t moved = i - j;
        if (moved > budget) {
            std::sort(out, out + n);
            break;
        }
        budget -= moved;
    }
}

// Searches the cells of one grid that a circle of the grid's largest limit around the
// being at (px, pz) touches, row by row of cells.
void SearchGrid(const Grid& g, double px, double pz, const engine::Vector3& bp, std::uint32_t self,
                FoundBuffer& found, SearchFn search) {
    Runs runs;
    const auto add = [&](std::size_t first, std::size_t last) {
        if (first >= last) return;
        if (runs.count == Runs::kMax) {
            search(g, runs, bp, self, found);
            runs.count = 0;
        }
        runs.first[runs.count] = first;
        runs.last[runs.count++] = last;
    };
    // A little beyond the largest limit of the class covers every rounding of a distance
    // that ends up below its limit.
    const double r = static_cast<double>(g.maxLimit) * 1.0001;
    const double c = g.cell;
    // The cell edges are powers of two: multiplying by their inverses divides exactly.
    const double inv = 1.0 / c, invZ = inv * kCellsAlongZ;
    if (!g.start.empty()) {
        // Dense grid: rows and columns counted from the rectangle's corner and clamped to
        // it before conversion, so truncation is floor and nothing outside is visited.
        const double top = static_cast<double>(g.h - 1), right = static_cast<double>(g.w - 1);
        const double ux0 = (px - r) * inv - static_cast<double>(g.x0);
        const double ux1 = (px + r) * inv - static_cast<double>(g.x0);
        if (!(ux1 >= 0.0) || !(ux0 < top + 1.0)) return;
        const auto row0 = static_cast<std::int64_t>(std::max(ux0, 0.0));
        const auto row1 = static_cast<std::int64_t>(std::min(ux1, top));
        const double zc = pz * invZ - static_cast<double>(g.z0);
        for (std::int64_t row = row0; row <= row1; ++row) {
            const double lo = static_cast<double>(row + g.x0) * c, hi = lo + c;
            const double ddx = px < lo ? lo - px : (px > hi ? px - hi : 0.0);
            if (ddx > r) continue;
            const double span = std::sqrt(r * r - ddx * ddx) * invZ;
            const double uz0 = zc - span, uz1 = zc + span;
            if (!(uz1 >= 0.0) || !(uz0 < right + 1.0)) continue;
            const auto col0 = static_cast<std::size_t>(std::max(uz0, 0.0));
            const auto col1 = static_cast<std::size_t>(std::min(uz1, right));
            const std::size_t base = static_cast<std::size_t>(row * g.w);
            const std::size_t first = g.start[base + col0], last = g.start[base + col1 + 1];
            add(first, last);
        }
        if (runs.count > 0) search(g, runs, bp, self, found);
        return;
    }
    const std::int64_t cx0 = ClampedCell((px - r) * inv), cx1 = ClampedCell((px + r) * inv);
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        const double lo = static_cast<double>(cx) * c, hi = lo + c;
        const double ddx = px < lo ? lo - px : (px > hi ? px - hi : 0.0);
        if (ddx > r) continue;
        const double half = std::sqrt(r * r - ddx * ddx);
        const auto [first, last] = g.Row(cx, ClampedCell((pz - half) * invZ), ClampedCell((pz + half) * invZ));
        add(first, last);
    }
    if (runs.count > 0) search(g, runs, bp, self, found);
}

// Scratch of one thread's cycles, kept between calls so that a cycle allocates little
// beyond the tables it hands out.
struct Workspace {
    std::vector<std::pair<int, std::vector<Candidate>>> classes;  // by exponent
    std::vector<Grid> grids;
    std::vector<std::uint32_t> order, fill;
    FoundBuffer found;
    std::vector<std::uint64_t> sorted;
    std::vector<std::uint16_t> buckets;
    std::vector<std::uint8_t> kinds;  // by snapshot index
    std::size_t nearHint = 0;  // near entries of the last cycle

    std::vector<Candidate>& Class(int exponent) {
        for (auto& [e, items] : classes)
            if (e == exponent) return items;
        classes.emplace_back(exponent, std::vector<Candidate>{});
        return classes.back().second;
    }
};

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
    // One workspace per thread: the calculator thread and a synchronous caller never share.
    thread_local Workspace ws;
    const auto& recs = s.records;
    ProximityTables t;
    t.ids.reserve(recs.size());
    // The reach test looks at the kinds of a few near records of every humanoid; a byte
    // per record keeps those look-ups in cache.
    ws.kinds.resize(recs.size());
    int maxId = -1;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        t.ids.push_back(recs[i].id);
        maxId = std::max(maxId, recs[i].id);
        ws.kinds[i] = recs[i].kinds;
        if (recs[i].Is(kProximityLife)) t.beings.push_back(recs[i].id);
        if (recs[i].Is(kProximityHumanoid)) t.humanoids.push_back(recs[i].id);
    }

    Tags tags;
    tags.packed = recs.size() <= 0x10000 && maxId < 0x10000;

    // Bucket the candidates. Records that cannot be near anyone (limit not positive,
    // NaN, or a position that is not finite: the distance to them is never below a
    // limit) are left out; unbounded limits and far-out coordinates go to `direct`.
    for (auto& [exponent, items] : ws.classes) items.clear();
    std::vector<Candidate> direct;
    // Most records share a few limits: the class of the last one is kept.
    float lastLimit = std::numeric_limits<float>::quiet_NaN();
    double inv = 1.0;
    std::vector<Candidate>* lastClass = nullptr;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& r = recs[i];
        if (!NearCandidate(r)) continue;
        const float limit = Limit(s, r);
        if (!(limit > 0.0f) || !Finite(r.position)) continue;
        Candidate c{0, 0, static_cast<std::uint32_t>(i), limit};
        if (std::isinf(limit)) {
            direct.push_back(c);
            continue;
        }
        if (limit != lastLimit) {
            int exponent = 0;
            std::frexp(static_cast<double>(limit), &exponent);  // 2^(exponent-1) <= limit < 2^exponent
            inv = std::ldexp(1.0, 1 - exponent);  // a power of two: multiplying by it divides exactly
            lastLimit = limit;
            lastClass = &ws.Class(exponent);
        }
        const double gx = std::floor(static_cast<double>(r.position.x) * inv);
        const double gz = std::floor(static_cast<double>(r.position.z) * inv * kCellsAlongZ);
        if (std::fabs(gx) > kMaxCell || std::fabs(gz) > kMaxCell) {
            direct.push_back(c);
            continue;
        }
        c.cx = static_cast<std::int64_t>(gx);
        c.cz = static_cast<std::int64_t>(gz);
        lastClass->push_back(c);
    }
    std::size_t gridCount = 0;
    for (auto& [exponent, items] : ws.classes) {
        if (items.empty()) continue;
        if (ws.grids.size() <= gridCount) ws.grids.emplace_back();
        BuildGrid(ws.grids[gridCount++], std::ldexp(1.0, exponent - 1), items, recs, tags, ws.order, ws.fill);
    }
    const std::span<const Grid> grids(ws.grids.data(), gridCount);
    std::size_t candidates = direct.size();
    for (const Grid& g : grids) candidates += g.index.size();
    ws.found.Fit(candidates);

    t.nearOffsets.reserve(t.beings.size() + 1);
    t.nearOffsets.push_back(0);
    t.reachOffsets.reserve(t.humanoids.size() + 1);
    t.reachOffsets.push_back(0);
    // As many near entries as the last cycle had, with room to spare; the table grows
    // past this if it must.
    t.nearFlat.reserve(std::max(t.beings.size() * 64, ws.nearHint + ws.nearHint / 8));

    FoundBuffer& found = ws.found;
    const Kernels& kernels = KernelsOf(ActiveProximityVectors());
    const auto emitIds = tags.packed ? kernels.emitPackedIds : kernels.emitIds;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& b = recs[i];
        if (!b.Is(kProximityLife)) continue;
        found.Reset();
        const engine::Vector3 bp = b.position;
        const std::uint32_t self = tags.Of(i, b.id);
        if (Finite(bp)) {
            const double px = bp.x, pz = bp.z;
            for (const Grid& g : grids) SearchGrid(g, px, pz, bp, self, found, kernels.search);
        }
        for (const auto& c : direct) {
            if (c.index == i) continue;
            const float d = Distance(recs[c.index].position, bp);
            if (d < c.limit) {
                found.data[found.n++] = NearKey(d, tags.Of(c.index, recs[c.index].id));
                found.farLanes[0] = std::max(found.farLanes[0], d);
            }
        }
        if (ws.sorted.size() < found.n) ws.sorted.resize(std::max(found.n, 2 * ws.sorted.size()));
        std::uint64_t* entries = ws.sorted.data();
        SortFound(found.data.data(), found.n, found.Far(), entries, ws.buckets, kernels);

        const std::size_t at = t.nearFlat.size();
        t.nearFlat.resize(at + found.n);
        int* near = t.nearFlat.data() + at;
        emitIds(entries, found.n, t.ids.data(), near);
        t.nearOffsets.push_back(static_cast<std::uint32_t>(t.nearFlat.size()));

        if (b.Is(kProximityHumanoid)) {
            bool haveYaw = false;
            float yaw = 0.0f;
            for (std::size_t k = 0; k < found.n; ++k) {
                if (!(KeyDistance(entries[k]) < kProximityUseDistance))
                    break;  // sorted: nothing further is in reach
                const std::size_t index = tags.Index(static_cast<std::uint32_t>(entries[k]));
                if (!(ws.kinds[index] & kProximityInteractive)) continue;
                const auto& r = recs[index];
                if (!haveYaw) {
                    yaw = Yaw(b.rotation);
                    haveYaw = true;
                }
                // The angle is at most 180 degrees, so past a yaw of 90 every object counts as
                // in front and the angle need not be worked out.
                if (yaw > 90.5f || Facing(bp, yaw, r.position)) t.reachFlat.push_back(r.id);
            }
            t.reachOffsets.push_back(static_cast<std::uint32_t>(t.reachFlat.size()));
        }
    }
    ws.nearHint = t.nearFlat.size();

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

namespace QVTPC {
bool ProximityVectorsAvailable(ProximityVectors vectors) {
    return Available(vectors);
}

bool SetProximityVectors(ProximityVectors vectors) {
    if (!Available(vectors)) return false;
    proximity_detail::pinned.store(vectors, std::memory_order_relaxed);
    return true;
}

ProximityVectors ActiveProximityVectors() {
    return Resolved(proximity_detail::pinned.load(std::memory_order_relaxed));
}
}  // namespace QVTPC
