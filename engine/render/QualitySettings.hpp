// The engine's graphics quality level (0 lowest .. 4 highest) and its change listeners,
// and the global shader values effects share by name ("_WaterLocalUvNX", ...).
// Process-wide, main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class QualitySettings {
  public:
    static constexpr int kLevels = 5;
    static int GetQualityLevel();
    // Held within 0..4; listeners are called after every set, even to the same level.
    static void SetQualityLevel(int level);
    static std::uint64_t AddListener(std::function<void(int)> listener);
    static void RemoveListener(std::uint64_t token);
    static void Reset();  // level 2, no listeners (tests)
};

class Shader {
  public:
    static void SetGlobalFloat(std::string_view name, float value);
    // 0 for a value never set.
    static float GetGlobalFloat(std::string_view name);
    static void ClearGlobals();
};

}  // namespace engine
