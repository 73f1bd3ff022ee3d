// The clocks the game reads: game time (scaled, stops at time scale 0), unscaled time,
// the current frame's delta, and the fixed physics step. The GameLoop advances them;
// during a fixed step time() and deltaTime() read the fixed-step clock, as physics code
// expects. Process-wide; Reset() restores the start state (tests call it).
#pragma once

#include <cstdint>

namespace engine {

class Time {
  public:
    static constexpr float kDefaultFixedDeltaTime = 0.03f;
    // A frame never adds more than this to game time (a long stall is not replayed).
    static constexpr float kDefaultMaximumDeltaTime = 1.0f / 3.0f;

    static float time();
    static double timeAsDouble();
    static float deltaTime();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    static float unscaledDeltaTime();
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    static float fixedTime() { return static_cast<float>(fixedTime_); }
    static float timeScale() { return timeScale_; }
    static float maximumDeltaTime() { return maximumDeltaTime_; }
    static std::int64_t frameCount() { return frameCount_; }
    static bool inFixedTimeStep() { return inFixedStep_; }

    // Negative or non-finite values are programming errors (std::invalid_argument).
    static void SetTimeScale(float scale);
    // Must be > 0 (std::invalid_argument).
    static void SetFixedDeltaTime(float step);
    static void SetMaximumDeltaTime(float seconds);
    static void Reset();

  private:
    friend class GameLoop;
    static inline double time_ = 0;
    static inline double unscaledTime_ = 0;
    static inline double fixedTime_ = 0;
    static inline float deltaTime_ = 0;
    static inline float unscaledDeltaTime_ = 0;
    static inline float fixedDeltaTime_ = kDefaultFixedDeltaTime;
    static inline float maximumDeltaTime_ = kDefaultMaximumDeltaTime;
    static inline float timeScale_ = 1;
    static inline std::int64_t frameCount_ = 0;
    static inline bool inFixedStep_ = false;
};

}  // namespace engine
