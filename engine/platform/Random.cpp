// xoshiro128** (Blackman and Vigna) with splitmix64 seeding. Floats come from the top
// 24 bits divided by 2^24 - 1, so both 0 and 1 are reachable and every step is an
// exactly rounded IEEE operation: the same bits on every machine.
#include "engine/platform/Random.hpp"

#include <cmath>

namespace engine {
namespace {

Random::State g_state;
bool g_seeded = false;

std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::uint32_t Rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

void EnsureSeeded() {
    if (!g_seeded) Random::InitState(Random::kDefaultSeed);
}

// Uniform in [0, bound) without modulo bias (Lemire's multiply-and-reject).
std::uint32_t Below(std::uint32_t bound) {
    std::uint64_t m = static_cast<std::uint64_t>(Random::NextUInt()) * bound;
    auto low = static_cast<std::uint32_t>(m);
    if (low < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = static_cast<std::uint64_t>(Random::NextUInt()) * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// Uniform in [-1, 1] with both ends reachable.
float Signed() {
    return Random::value() * 2.0f - 1.0f;
}

}  // namespace

void Random::InitState(std::uint64_t seed) {
    std::uint64_t x = seed;
    for (int i = 0; i < 4; i += 2) {
        const std::uint64_t v = SplitMix64(x);
        g_state[i] = static_cast<std::uint32_t>(v);
        g_state[i + 1] = static_cast<std::uint32_t>(v >> 32);
    }
    // The all-zero state is the generator's only fixed point.
    if (g_state[0] == 0 && g_state[1] == 0 && g_state[2] == 0 && g_state[3] == 0) g_state[0] = 1;
    g_seeded = true;
}

Random::State Random::state() {
    EnsureSeeded();
    return g_state;
}

void Random::SetState(const State& state) {
    if (state[0] == 0 && state[1] == 0 && state[2] == 0 && state[3] == 0) {
        InitState(kDefaultSeed);
        return;
    }
    g_state = state;
    g_seeded = true;
}

std::uint32_t Random::NextUInt() {
    EnsureSeeded();
    auto& s = g_state;
    const std::uint32_t result = Rotl(s[1] * 5u, 7) * 9u;
    const std::uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 11);
    return result;
}

float Random::value() {
    // A correctly rounded division: the top value gives exactly 1.0f.
    return static_cast<float>(NextUInt() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) {
    const float t = value();
    if (t >= 1.0f) return max;
    const float r = min + (max - min) * t;
    // Rounding may step just past the far end; keep the result inside the range.
    const float lo = min < max ? min : max;
    const float hi = min < max ? max : min;
    return r < lo ? lo : (r > hi ? hi : r);
}

int Random::Range(int min, int max) {
    if (min == max) return min;
    if (min < max) {
        const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
        return static_cast<int>(static_cast<std::int64_t>(min) + Below(span));
    }
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(min) - max);
    return static_cast<int>(static_cast<std::int64_t>(min) - Below(span));
}

Vector3 Random::insideUnitCircle() {
    for (;;) {
        const float x = Signed();
        const float y = Signed();
        if (x * x + y * y <= 1.0f) return {x, y, 0.0f};
    }
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        const float x = Signed();
        const float y = Signed();
        const float z = Signed();
        if (x * x + y * y + z * z <= 1.0f) return {x, y, z};
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        const Vector3 p = insideUnitSphere();
        const float sq = p.x * p.x + p.y * p.y + p.z * p.z;
        if (sq > 1e-6f) {
            const float inv = 1.0f / std::sqrt(sq);
            return {p.x * inv, p.y * inv, p.z * inv};
        }
    }
}

}  // namespace engine
