// Particle paths from the burst's age and a per-burst seed.
#include "engine/render/ParticleBurst.hpp"

#include <algorithm>
#include <cmath>

#include "engine/math/Quaternion.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"

namespace engine {
namespace {

// Never destroyed: a scene that outlives the static teardown (one held by a static, torn
// down at exit) still takes its bursts off this list as it goes.
std::vector<ParticleBurst*>& Live() {
    static auto* list = new std::vector<ParticleBurst*>;
    return *list;
}

// A small counter-based hash: the same (seed, index, salt) always gives the same value.
float Hash01(std::uint32_t seed, std::uint32_t i, std::uint32_t salt) {
    // The salt separates the draws of one particle: Emit uses 1 for life, 2 and 3 for direction, 4
    // for speed and 5 for radius. Changing a salt or a constant changes how every burst looks.
    std::uint32_t h = seed * 0x9E3779B1u ^ (i + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and always
    // below 1.
    return static_cast<float>(h >> 8) / static_cast<float>(1u << 24);
}

Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

const std::vector<ParticleBurst*>& ParticleBurst::All() { return Live(); }

void ParticleBurst::Awake() {
    static std::uint32_t next = 1;
    // Seeds count up in the order bursts awake, so two bursts with equal settings still scatter
    // differently.
    seed_ = next++;
    Live().push_back(this);
}

// Listing lasts from Awake to OnDestroy, so All() can hold finished bursts and ones on inactive
// nodes; Emit adds nothing for those.
void ParticleBurst::OnDestroy() { std::erase(Live(), this); }

// Age is the only thing that moves a burst on; Emit works out every path afresh from it.
void ParticleBurst::Update() { age += Time::deltaTime(); }

void ParticleBurst::Emit(std::vector<Billboard>& out) const {
    if (!node() || !node()->activeInHierarchy() || Finished()) return;
    const Vector3 origin = node()->position();
    const Vector3 axis = upAxis ? Vector3::up() : node()->forward();
    // Two directions across the axis.
    Vector3 side = Vector3::Cross(axis, std::abs(axis.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
    // With the axis close to vertical, side is taken across world right, because a cross product
    // with up would shrink toward zero. This second vector completes the frame around the axis.
    const Vector3 other = Vector3::Cross(axis, side).normalized();
    // Count 24 at density 0.5 shows 12 particles; at density 0.01 it rounds to 0 and is raised to
    // 1, so a burst with particles never vanishes entirely. The first indices are kept, and their
    // paths don't change with density.
    const int shown = std::max(count > 0 ? 1 : 0, static_cast<int>(std::lround(count * std::clamp(density, 0.0f, 1.0f))));
    // A spread of 0 gives 1, all particles on the axis; 180 gives -1, the whole sphere.
    const float cosMax = std::cos(std::clamp(spread, 0.0f, 180.0f) * 3.14159265f / 180.0f);
    for (int i = 0; i < shown; ++i) {
        const auto k = static_cast<std::uint32_t>(i);
        // Hash values in 0..1 map to 60..100 % of the lifetime: 0.9 s gives 0.54 to 0.9 s.
        const float life = lifetime * (0.6f + 0.4f * Hash01(seed_, k, 1));
        const float t = age;
        if (t > life) continue;
        // A uniform direction in the cone about the axis.
        const float cz = 1.0f - Hash01(seed_, k, 2) * (1.0f - cosMax);
        // Area on a sphere grows evenly with height along the axis, so an even draw of cz spreads
        // directions evenly. The max keeps rounding from putting a negative number under the root.
        const float sz = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
        const float phi = Hash01(seed_, k, 3) * 6.2831853f;
        const Vector3 dir = axis * cz + side * (sz * std::cos(phi)) + other * (sz * std::sin(phi));
        // Speed 3 with jitter 0.5 gives speeds between 1.5 and 3.
        const float v = speed * (1.0f - std::clamp(speedJitter, 0.0f, 1.0f) * Hash01(seed_, k, 4));
        // With drag the speed decays as exp(-drag t): the distance is v (1 - exp(-drag t)) / drag.
        const float travel = drag > 0 ? (1.0f - std::exp(-drag * t)) / drag : t;
        const float speedNow = drag > 0 ? std::exp(-drag * t) : 1.0f;
        Billboard b;
        // Drag slows only the throw; the fall is added undamped, so gravity 9.81 drops a particle
        // 4.905 in the first second.
        b.position = origin + dir * (v * travel) + Vector3{0, -0.5f * gravity * t * t, 0};
        const float f = t / life;
        b.radius = (size + grow * t) * (0.7f + 0.6f * Hash01(seed_, k, 5));
        b.color = Mix(color, endColor, f);
        if (streaks) {
            const Vector3 vel = dir * (v * speedNow) + Vector3{0, -gravity * t, 0};
            // The streak spans 0.035 s of motion: at speed 3 it is 0.105 long.
            b.streak = vel * 0.035f;
        }
        out.push_back(b);
    }
}

void ParticleBurst::ConfigureAt(const nlohmann::json& c, const json::JsonPlace& place) {
    json::ExpectObject(c, place);
    static const char* fields[] = {"type",     "enabled", "count", "color",    "endColor", "speed",   "speedJitter",
                                   "spread",   "gravity", "drag",  "size",     "grow",     "lifetime", "axis",
                                   "streaks",  "glow"};
    for (const auto& item : c.items())
        if (const std::string& key = item.key(); std::find_if(std::begin(fields), std::end(fields), [&](const char* f) { return key == f; }) == std::end(fields))
            json::Fail(place / key, "unknown field");
    // Callers pass the member's present value as the default, so an absent field leaves it
    // unchanged. Both bounds are inclusive.
    auto number = [&](const char* f, float def, float lo, float hi) {
        const float v = json::Optional<float>(c, f, def, place);
        if (!std::isfinite(v) || v < lo || v > hi) json::Fail(place / f, "out of range");
        return v;
    };
    // The range is checked before the cast, which drops any fraction: 2.9 becomes 2.
    count = static_cast<int>(number("count", static_cast<float>(count), 0, 2000));
    if (c.contains("color")) color = Color::FromJson(c["color"], place / "color");
    if (c.contains("endColor")) endColor = Color::FromJson(c["endColor"], place / "endColor");
    speed = number("speed", speed, 0, 1000);
    speedJitter = number("speedJitter", speedJitter, 0, 1);
    spread = number("spread", spread, 0, 180);
    gravity = number("gravity", gravity, -1000, 1000);
    drag = number("drag", drag, 0, 1000);
    size = number("size", size, 0, 100);
    grow = number("grow", grow, -100, 100);
    lifetime = number("lifetime", lifetime, 0, 3600);
    // Unlike the numbers, an absent axis goes back to "forward".
    const std::string axisName = json::Optional<std::string>(c, "axis", "forward", place);
    if (axisName != "forward" && axisName != "up") json::Fail(place / "axis", "must be \"forward\" or \"up\"");
    upAxis = axisName == "up";
    streaks = json::Optional<bool>(c, "streaks", streaks, place);
    glow = json::Optional<bool>(c, "glow", glow, place);
    if (c.contains("enabled")) SetEnabled(json::As<bool>(c["enabled"], place / "enabled"));
}

}  // namespace engine
