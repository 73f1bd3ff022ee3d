// The shaping steps of an authored terrain.
#include "engine/physics/TerrainHeights.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {
namespace {

using nlohmann::json;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Errors name the step so that a long list in content is easy to fix.
struct StepReader {
    // A reference, so the JSON must outlive the reader. The sample functions built from a reader
    // capture parsed values and do not depend on it.
    const json& step;
    // Prefix of each error message; GenerateTerrainHeights appends the op name once it has been
    // read.
    std::string where;

    // Being [[noreturn]] lets callers use it as the last statement of a failing branch and go on
    // as if the check had passed.
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::invalid_argument(where + ": " + what);
    }
    // An explicit null counts as absent, so it takes the default or raises the same "is missing"
    // error.
    const json* Find(const char* field) const {
        auto it = step.find(field);
        return it == step.end() || it->is_null() ? nullptr : &*it;
    }
    // A missing field gives the default if there is one and otherwise fails. A default is returned
    // without further checks.
    float Number(const char* field, std::optional<float> def = std::nullopt) const {
        const json* v = Find(field);
        if (!v) {
            if (def) return *def;
            Fail(std::string("\"") + field + "\" is missing");
        }
        if (!v->is_number()) Fail(std::string("\"") + field + "\" must be a number");
        const float f = v->get<float>();
        // Tested after the conversion to float, because a valid JSON number such as 1e39 is too
        // large for a float and becomes infinity.
        if (!std::isfinite(f)) Fail(std::string("\"") + field + "\" must be finite");
        return f;
    }
    float NonNegative(const char* field, std::optional<float> def = std::nullopt) const {
        const float f = Number(field, def);
        if (f < 0) Fail(std::string("\"") + field + "\" must not be negative");
        return f;
    }
    template <std::size_t N>
    std::array<float, N> Numbers(const char* field, std::optional<std::array<float, N>> def = std::nullopt) const {
        const json* v = Find(field);
        if (!v) {
            if (def) return *def;
            Fail(std::string("\"") + field + "\" is missing");
        }
        // One message serves a wrong type, a wrong length and a bad element, so each of them tells
        // the author the expected shape.
        const std::string shape = "\"" + std::string(field) + "\" must be an array of " + std::to_string(N) + " numbers";
        if (!v->is_array() || v->size() != N) Fail(shape);
        std::array<float, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            if (!(*v)[i].is_number()) Fail(shape);
            out[i] = (*v)[i].get<float>();
            if (!std::isfinite(out[i])) Fail(shape);
        }
        return out;
    }
    // Catches misspelt optional fields, which would otherwise be ignored and quietly replaced by
    // their defaults.
    void OnlyFields(std::initializer_list<const char*> known) const {
        for (auto it = step.begin(); it != step.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == k;
            if (!ok) Fail("unknown field \"" + it.key() + "\"");
        }
    }
};

// Eases from 0 to 1 with zero slope at both ends, so a fade meets its surroundings without a
// crease. For t = 0.25 it gives 0.0625 * 2.5 = 0.15625.
float Smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Weight of a step at distance d: 1 up to `inner`, fading to 0 over `falloff`.
float Fade(float d, float inner, float falloff) {
    if (d <= inner) return 1.0f;
    // Without a falloff the edge is a hard cut; returning here also avoids dividing by zero below.
    if (falloff <= 0.0f) return 0.0f;
    // With inner 10 and falloff 4, a sample at distance 11 has t = 0.25 and weight 1 - 0.15625 =
    // 0.84375. From distance 14 on the weight is 0.
    return 1.0f - Smoothstep((d - inner) / falloff);
}

using SampleFn = std::function<void(float x, float z, float& h)>;

// Visits the grid row by row, with columns along x and rows along z. In a grid of 5 columns, row 2
// column 3 is index 13. Positions are multiplied out from the origin rather than accumulated, so
// rounding does not build up across the grid.
void ForEachSample(const TerrainGrid& g, float ox, float oz, std::vector<float>& heights, const SampleFn& fn) {
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            fn(ox + c * g.spacingX, oz + r * g.spacingZ, heights[static_cast<std::size_t>(r) * g.columns + c]);
}

// Adds the product of a sine along x and one along z, giving a checker of hills and hollows. With
// amplitude 2, both wavelengths 40 and no phase, the point (10, 10) is a quarter wave along each
// axis and rises by 2. Phases are in degrees.
SampleFn Wave(const StepReader& s) {
    s.OnlyFields({"op", "amplitude", "wavelength", "phase"});
    const float a = s.Number("amplitude");
    const auto len = s.Numbers<2>("wavelength");
    const auto phase = s.Numbers<2>("phase", std::array<float, 2>{0, 0});
    // The lengths are divisors just below; the negated test refuses zero as well as negatives.
    if (!(len[0] > 0) || !(len[1] > 0)) s.Fail("\"wavelength\" must be positive");
    const float kx = 2 * 3.14159265358979f / len[0], kz = 2 * 3.14159265358979f / len[1];
    const float px = phase[0] * kDegToRad, pz = phase[1] * kDegToRad;
    return [=](float x, float z, float& h) { h += a * std::sin(kx * x + px) * std::sin(kz * z + pz); };
}

// Pulls heights toward a level inside a circle. Where the weight is 0.5, a height of 5 with a
// target of 9 becomes 7; at weight 0 it stays as it was.
SampleFn Flatten(const StepReader& s) {
    s.OnlyFields({"op", "center", "radius", "falloff", "height"});
    const auto c = s.Numbers<2>("center");
    const float radius = s.NonNegative("radius"), falloff = s.NonNegative("falloff", 0.0f);
    const float target = s.Number("height");
    return [=](float x, float z, float& h) {
        const float w = Fade(std::hypot(x - c[0], z - c[1]), radius, falloff);
        h += (target - h) * w;
    };
}

// Replaces the heights inside a rectangle with a level or sloping plane. Unlike the other shaping
// steps it has no falloff and ignores the earlier height, so what previous steps did there is
// lost.
SampleFn Plane(const StepReader& s) {
    s.OnlyFields({"op", "min", "max", "height", "angle", "rising", "clamp"});
    const auto lo = s.Numbers<2>("min"), hi = s.Numbers<2>("max");
    if (!(lo[0] <= hi[0] && lo[1] <= hi[1])) s.Fail("\"min\" must not exceed \"max\"");
    const float base = s.Number("height");
    const float angle = s.Number("angle", 0.0f);
    // The slope is a tangent, which has no usable value at 90 degrees. A negative angle is allowed
    // and makes the plane descend in the "rising" direction.
    if (!(angle > -90.0f && angle < 90.0f)) s.Fail("\"angle\" must lie between -90 and 90 degrees");
    const float rise = std::tan(angle * kDegToRad);
    int axis = 0;   // 0 = x, 1 = z
    bool up = true;  // rising toward + of the axis
    if (const json* r = s.Find("rising")) {
        // A value that is not a string becomes empty and so ends in the error branch below.
        const std::string d = r->is_string() ? r->get<std::string>() : "";
        if (d == "+x") axis = 0, up = true;
        else if (d == "-x") axis = 0, up = false;
        else if (d == "+z") axis = 1, up = true;
        else if (d == "-z") axis = 1, up = false;
        else s.Fail("\"rising\" must be \"+x\", \"-x\", \"+z\" or \"-z\"");
    }
    // The default bounds are so wide that they leave ordinary heights unclamped.
    const auto bounds = s.Numbers<2>("clamp", std::array<float, 2>{-1e30f, 1e30f});
    if (bounds[0] > bounds[1]) s.Fail("\"clamp\" must be [low, high]");
    // Samples on the rectangle's edges belong to it, whatever the rounding of their position.
    constexpr float kEdge = 1e-3f;
    return [=](float x, float z, float& h) {
        if (x < lo[0] - kEdge || x > hi[0] + kEdge || z < lo[1] - kEdge || z > hi[1] + kEdge) return;
        const float p = axis == 0 ? x : z;
        // Distance from the edge where the slope starts: the low edge when rising toward +, the
        // high edge otherwise. For x from 10 to 30 rising "-x", a sample at x = 25 has t = 5; with
        // height 2 and angle 45 it ends at 7.
        const float t = up ? p - (axis == 0 ? lo[0] : lo[1]) : (axis == 0 ? hi[0] : hi[1]) - p;
        // Samples accepted just outside the starting edge have a slightly negative t, so it is
        // raised to 0 and they get the base height.
        h = std::clamp(base + rise * std::max(t, 0.0f), bounds[0], bounds[1]);
    };
}

// The cross-section shared by "profile" and "ribbon": [[distance, dy], ...] and the mode.
struct CrossSection {
    enum class Mode { Set, Min, Max, Add } mode = Mode::Set;
    // Never empty and strictly increasing in distance once Read returns. Apply relies on both: it
    // takes the first and last entries unchecked and divides by the gap between neighbours.
    std::vector<std::pair<float, float>> points;
    float falloff = 0.0f;

    static CrossSection Read(const StepReader& s) {
        CrossSection c;
        const json* p = s.Find("profile");
        if (!p || !p->is_array() || p->empty()) s.Fail("\"profile\" must be a non-empty array of [distance, dy]");
        for (const json& e : *p) {
            if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number())
                s.Fail("\"profile\" entries must be [distance, dy]");
            const float d = e[0].get<float>(), dy = e[1].get<float>();
            if (!std::isfinite(d) || !std::isfinite(dy) || d < 0)
                s.Fail("\"profile\" entries must be finite, distances >= 0");
            // Equal distances are refused as well, since they would give a zero-width segment to
            // interpolate across.
            if (!c.points.empty() && d <= c.points.back().first) s.Fail("\"profile\" distances must increase");
            c.points.emplace_back(d, dy);
        }
        if (const json* m = s.Find("mode")) {
            const std::string v = m->is_string() ? m->get<std::string>() : "";
            if (v == "set") c.mode = Mode::Set;
            else if (v == "min") c.mode = Mode::Min;
            else if (v == "max") c.mode = Mode::Max;
            else if (v == "add") c.mode = Mode::Add;
            else s.Fail("\"mode\" must be \"set\", \"min\", \"max\" or \"add\"");
        }
        c.falloff = s.NonNegative("falloff", 0.0f);
        return c;
    }

    // Applies the section at horizontal distance d from a centre line of height y.
    void Apply(float d, float y, float& h) const {
        // The last point's distance is the inner radius of the fade, so the whole profile acts at
        // full weight and the falloff lies beyond it.
        const float w = Fade(d, points.back().first, falloff);
        if (w <= 0.0f) return;
        // Past the last point its dy is held while the weight fades.
        float dy = points.back().second;
        if (d < points.back().first) {
            // Covers a profile with a single point, for which the loop below does not run.
            dy = points.front().second;
            for (std::size_t i = 1; i < points.size(); ++i)
                if (d <= points[i].first) {
                    const auto [d0, y0] = points[i - 1];
                    const auto [d1, y1] = points[i];
                    // Linear between neighbours: with points [0, 0] and [4, 2], distance 1 gives
                    // 0.5. The first case applies when d lies before the first point, whose dy is
                    // then used unchanged.
                    dy = d <= d0 ? y0 : y0 + (y1 - y0) * (d - d0) / (d1 - d0);
                    break;
                }
        }
        const float target = y + dy;
        switch (mode) {
            case Mode::Set: h += (target - h) * w; break;
            // Lowers ground above the target and leaves lower ground alone, as for a cutting. With
            // target 6 and weight 0.5, a height of 10 becomes 8 and a height of 4 stays. Max is
            // the mirror image and only raises.
            case Mode::Min: h += (std::min(h, target) - h) * w; break;
            case Mode::Max: h += (std::max(h, target) - h) * w; break;
            // Uses dy rather than the target, so the centre line's height y plays no part in this
            // mode.
            case Mode::Add: h += dy * w; break;
        }
    }
};

// Applies a cross-section around a point or along one segment. "center" sets both ends to the same
// point, which makes the section a set of rings. Points are stored as [x, z, y], so index 2 is the
// height.
SampleFn Profile(const StepReader& s) {
    s.OnlyFields({"op", "center", "from", "to", "profile", "mode", "falloff"});
    std::array<float, 3> a{}, b{};
    if (s.Find("center")) {
        if (s.Find("from") || s.Find("to")) s.Fail("give either \"center\" or \"from\" and \"to\"");
        a = b = s.Numbers<3>("center");
    } else {
        a = s.Numbers<3>("from");
        b = s.Numbers<3>("to");
    }
    const CrossSection section = CrossSection::Read(s);
    const float sx = b[0] - a[0], sz = b[1] - a[1], len2 = sx * sx + sz * sz;
    return [=](float x, float z, float& h) {
        float t = 0.0f;
        // Nearest point of the segment, as a fraction of its length. From (0, 0) to (10, 0), the
        // sample (4, 3) gives t = 0.4 and distance 3. Clamping makes the section wrap round the
        // ends; a zero length keeps t at 0, which is the "center" case.
        if (len2 > 0) t = std::clamp(((x - a[0]) * sx + (z - a[1]) * sz) / len2, 0.0f, 1.0f);
        const float d = std::hypot(x - (a[0] + sx * t), z - (a[1] + sz * t));
        section.Apply(d, a[2] + (b[2] - a[2]) * t, h);
    };
}

// A profile swept along a polyline "points" [[x, z, y], ...]: roads, river beds, ridges.
// Each sample takes the section of the nearest point of the line, whose height is
// interpolated along its segment, so a winding road keeps one even grade per leg.
SampleFn Ribbon(const StepReader& s) {
    s.OnlyFields({"op", "points", "profile", "mode", "falloff"});
    const json* p = s.Find("points");
    if (!p || !p->is_array() || p->size() < 2) s.Fail("\"points\" must be an array of at least 2 [x, z, y]");
    std::vector<std::array<float, 3>> line;
    for (const json& e : *p) {
        if (!e.is_array() || e.size() != 3) s.Fail("\"points\" entries must be [x, z, y]");
        std::array<float, 3> v{};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!e[i].is_number()) s.Fail("\"points\" entries must be [x, z, y]");
            v[i] = e[i].get<float>();
            if (!std::isfinite(v[i])) s.Fail("\"points\" entries must be finite");
        }
        line.push_back(v);
    }
    const CrossSection section = CrossSection::Read(s);
    // Beyond this distance the fade weight is 0, so skipping those samples does not change the
    // result. A last point at 6 with falloff 4 reaches 10.
    const float reach = section.points.back().first + section.falloff;
    // Bounds of the line grown by the section's reach: samples outside are left alone.
    float minX = line[0][0], maxX = minX, minZ = line[0][1], maxZ = minZ;
    for (const auto& v : line) {
        minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
        minZ = std::min(minZ, v[1]), maxZ = std::max(maxZ, v[1]);
    }
    minX -= reach, maxX += reach, minZ -= reach, maxZ += reach;
    return [=](float x, float z, float& h) {
        // A cheap test that spares distant samples the loop over the line's segments.
        if (x < minX || x > maxX || z < minZ || z > maxZ) return;
        float best = 1e30f, y = 0.0f;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const auto& a = line[i - 1];
            const auto& b = line[i];
            const float sx = b[0] - a[0], sz = b[1] - a[1], len2 = sx * sx + sz * sz;
            float t = 0.0f;
            // A repeated point makes a segment of zero length; t stays 0 and the point itself is
            // measured.
            if (len2 > 0) t = std::clamp(((x - a[0]) * sx + (z - a[1]) * sz) / len2, 0.0f, 1.0f);
            const float d = std::hypot(x - (a[0] + sx * t), z - (a[1] + sz * t));
            // Strict comparison keeps the earlier segment on a tie. At a joint both segments give
            // the joint's own height, so the choice does not matter there.
            if (d < best) best = d, y = a[2] + (b[2] - a[2]) * t;
        }
        section.Apply(best, y, h);
    };
}

}  // namespace

// Fills the grid with "base" and runs the steps in array order over the same heights, each working
// on what the previous ones left. Reordering steps therefore changes the terrain. Bad input
// throws, so no partly shaped result is returned.
std::vector<float> GenerateTerrainHeights(const TerrainGrid& grid, const nlohmann::json& terrain) {
    if (grid.columns < 2 || grid.rows < 2) throw std::invalid_argument("terrain grid needs at least 2 x 2 samples");
    if (!terrain.is_object()) throw std::invalid_argument("\"terrain\" must be an object");
    StepReader top{terrain, "\"terrain\""};
    top.OnlyFields({"origin", "base", "steps", "bare"});
    const auto origin = top.Numbers<2>("origin", std::array<float, 2>{0, 0});
    std::vector<float> heights(static_cast<std::size_t>(grid.columns) * grid.rows, top.Number("base", 0.0f));
    const json* steps = top.Find("steps");
    if (steps && !steps->is_array()) top.Fail("\"steps\" must be an array");
    // Testing `steps` in the condition lets a terrain without steps pass straight through as flat
    // ground.
    for (std::size_t i = 0; steps && i < steps->size(); ++i) {
        const json& step = (*steps)[i];
        // Steps are numbered from 0 in messages, like the array. The op name is added further
        // down, once it is known to be a string.
        StepReader s{step, "terrain step " + std::to_string(i)};
        if (!step.is_object()) s.Fail("must be an object");
        const json* op = s.Find("op");
        const std::string name = op && op->is_string() ? op->get<std::string>() : "";
        s.where += name.empty() ? "" : " (" + name + ")";
        SampleFn fn;
        if (name == "wave") fn = Wave(s);
        else if (name == "flatten") fn = Flatten(s);
        else if (name == "plane") fn = Plane(s);
        else if (name == "profile") fn = Profile(s);
        else if (name == "ribbon") fn = Ribbon(s);
        else s.Fail("\"op\" must be \"wave\", \"flatten\", \"plane\", \"profile\" or \"ribbon\"");
        ForEachSample(grid, origin[0], origin[1], heights, fn);
    }
    // Finite parameters can still overflow when steps add up, so the finished heights are checked
    // as well.
    for (float h : heights)
        if (!std::isfinite(h)) throw std::invalid_argument("\"terrain\" gives heights that are not finite");
    return heights;
}

// Builds a mask laid out like the heights, with 1 where a shape covers the sample and 0 elsewhere.
// Without a "bare" field the result is empty rather than a mask of zeros, so callers must check
// before indexing.
std::vector<std::uint8_t> GenerateTerrainBare(const TerrainGrid& grid, const nlohmann::json& terrain) {
    if (!terrain.is_object()) throw std::invalid_argument("\"terrain\" must be an object");
    StepReader top{terrain, "\"terrain\""};
    const json* bare = top.Find("bare");
    if (!bare) return {};
    if (!bare->is_array()) top.Fail("\"bare\" must be an array");
    // Same field and default as in GenerateTerrainHeights, so both results refer to the same
    // sample positions.
    const auto origin = top.Numbers<2>("origin", std::array<float, 2>{0, 0});
    std::vector<std::uint8_t> out(static_cast<std::size_t>(grid.columns) * grid.rows, 0);
    // A sample index along an axis of `count` samples; a shape far beyond the grid (or a
    // bound at infinity) lands just outside it rather than past what an int holds.
    auto index = [](double v, int count) {
        // Limits the value while it is still a double, since casting one that does not fit an int
        // is undefined. With a count of 5, 1e12 becomes 5 and -1e12 becomes -1.
        return static_cast<int>(v >= -1.0 ? (v <= count ? v : count) : -1.0);
    };
    // Writes ones and never clears, so overlapping shapes simply join and their order does not
    // matter.
    auto mark = [&](float minX, float minZ, float maxX, float maxZ, const std::function<bool(float, float)>& inside) {
        // Only the samples of the shape's bounding box are looked at.
        const double dx = grid.spacingX, dz = grid.spacingZ;
        // Bounds round outward to whole samples: with origin 0 and spacing 2, a box from 3 to 7
        // covers columns 1 to 4. A box wholly beside the grid gives a first index greater than the
        // last, and the loops do nothing.
        const int c0 = std::max(0, index(std::floor((double{minX} - origin[0]) / dx), grid.columns));
        const int c1 = std::min(grid.columns - 1, index(std::ceil((double{maxX} - origin[0]) / dx), grid.columns));
        const int r0 = std::max(0, index(std::floor((double{minZ} - origin[1]) / dz), grid.rows));
        const int r1 = std::min(grid.rows - 1, index(std::ceil((double{maxZ} - origin[1]) / dz), grid.rows));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (inside(origin[0] + c * grid.spacingX, origin[1] + r * grid.spacingZ))
                    out[static_cast<std::size_t>(r) * grid.columns + c] = 1;
    };
    for (std::size_t i = 0; i < bare->size(); ++i) {
        const json& shape = (*bare)[i];
        StepReader s{shape, "bare ground " + std::to_string(i)};
        if (!shape.is_object()) s.Fail("must be an object");
        if (s.Find("circle")) {
            // Refuses a shape that mixes kinds, such as "circle" together with "rect", instead of
            // picking one silently.
            s.OnlyFields({"circle"});
            const auto c = s.Numbers<3>("circle");
            if (!(c[2] >= 0)) s.Fail("the radius must not be negative");
            mark(c[0] - c[2], c[1] - c[2], c[0] + c[2], c[1] + c[2],
                 [c](float x, float z) { return std::hypot(x - c[0], z - c[1]) <= c[2]; });
        } else if (s.Find("rect")) {
            s.OnlyFields({"rect"});
            const auto b = s.Numbers<4>("rect");
            if (!(b[0] <= b[2] && b[1] <= b[3])) s.Fail("\"rect\" must be [minX, minZ, maxX, maxZ]");
            mark(b[0], b[1], b[2], b[3], [](float, float) { return true; });
        } else if (const json* line = s.Find("line")) {
            s.OnlyFields({"line", "halfWidth"});
            const float w = s.NonNegative("halfWidth");
            if (!line->is_array() || line->empty()) s.Fail("\"line\" must be a non-empty array of [x, z]");
            std::vector<std::array<float, 2>> pts;
            for (const json& p : *line) {
                if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                    s.Fail("\"line\" points must be [x, z]");
                const std::array<float, 2> q{p[0].get<float>(), p[1].get<float>()};
                if (!std::isfinite(q[0]) || !std::isfinite(q[1])) s.Fail("\"line\" points must be finite");
                pts.push_back(q);
            }
            // A lone point is doubled into a segment of zero length, so the loop below runs once
            // and marks a disc of radius halfWidth.
            if (pts.size() == 1) pts.push_back(pts[0]);
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                const auto a = pts[k], b = pts[k + 1];
                // Each segment is marked on its own, in its bounding box grown by the half width.
                // Samples near a joint may be marked twice, which does no harm.
                mark(std::min(a[0], b[0]) - w, std::min(a[1], b[1]) - w, std::max(a[0], b[0]) + w,
                     std::max(a[1], b[1]) + w, [a, b, w](float x, float z) {
                         const float dx = b[0] - a[0], dz = b[1] - a[1], len2 = dx * dx + dz * dz;
                         float t = len2 > 0 ? ((x - a[0]) * dx + (z - a[1]) * dz) / len2 : 0.0f;
                         // Keeps the nearest point on the segment, which rounds the ends. For (0,
                         // 0) to (10, 0) with half width 2, the sample (12, 0) has t = 1.2, cut to
                         // 1; its distance is 2, so it is still marked.
                         t = std::clamp(t, 0.0f, 1.0f);
                         return std::hypot(x - (a[0] + t * dx), z - (a[1] + t * dz)) <= w;
                     });
            }
        } else {
            s.Fail("must be a \"circle\", a \"rect\" or a \"line\"");
        }
    }
    return out;
}

}  // namespace engine
