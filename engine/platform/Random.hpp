// The one random source of the game (xoshiro128** seeded through splitmix64, with our
// own mapping to floats and ranges), so a fixed seed gives the same sequence on every
// run and machine. Main thread only, like the rest of the frame loop.
#pragma once

#include <array>
#include <cstdint>

#include "engine/math/Vector3.hpp"

namespace engine {

class Random {
  public:
    using State = std::array<std::uint32_t, 4>;
    static constexpr std::uint64_t kDefaultSeed = 0x5EEDu;

    static void InitState(std::uint64_t seed);
    static State state();
    static void SetState(const State& state);

    // Uniform in [0, 1], both ends included.
    static float value();
    // Uniform in [min, max], both ends included (also for min > max).
    static float Range(float min, float max);
    // Uniform in [min, max); min when they are equal; in (max, min] when max < min.
    static int Range(int min, int max);
    // A point inside the unit circle in the x/y plane (z = 0), like a 2D vector widened to 3D.
    static Vector3 insideUnitCircle();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();

    // Raw 32 random bits.
    static std::uint32_t NextUInt();
};

}  // namespace engine
