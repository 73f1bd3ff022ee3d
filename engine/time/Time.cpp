// Clock readings and their setters.
#include "engine/time/Time.hpp"

#include <cmath>
#include <stdexcept>

namespace engine {

// Answers clock queries and checks the values that steer the clocks. The inFixedStep_ flag, set by
// GameLoop round each fixed step, switches time and delta between the frame's values and the
// fixed-step ones; the unscaled readings ignore it. The setters throw before they store anything,
// so a rejected value leaves the old one in force.
float Time::time() {
    return static_cast<float>(timeAsDouble());
}
double Time::timeAsDouble() {
    return inFixedStep_ ? fixedTime_ : time_;
}
float Time::deltaTime() {
    return inFixedStep_ ? fixedDeltaTime_ : deltaTime_;
}
float Time::unscaledTime() {
    return static_cast<float>(unscaledTime_);
}
double Time::unscaledTimeAsDouble() {
    return unscaledTime_;
}
float Time::unscaledDeltaTime() {
    return unscaledDeltaTime_;
}

void Time::SetTimeScale(float scale) {
    // NaN compares false with everything, so `scale < 0` alone would let it through.
    if (!std::isfinite(scale) || scale < 0.0f)
        throw std::invalid_argument("Time::SetTimeScale: scale must be >= 0");
    timeScale_ = scale;
}

// Zero is refused too: GameLoop compares its accumulator with this step and divides by it when
// dropping steps.
void Time::SetFixedDeltaTime(float step) {
    if (!std::isfinite(step) || step <= 0.0f)
        throw std::invalid_argument("Time::SetFixedDeltaTime: step must be > 0");
    fixedDeltaTime_ = step;
}

void Time::SetMaximumDeltaTime(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0f)
        throw std::invalid_argument("Time::SetMaximumDeltaTime: must be > 0");
    maximumDeltaTime_ = seconds;
}

// Touches the Time statics alone; a GameLoop keeps its own accumulator and counters.
void Time::Reset() {
    time_ = unscaledTime_ = fixedTime_ = 0;
    deltaTime_ = unscaledDeltaTime_ = 0;
    fixedDeltaTime_ = kDefaultFixedDeltaTime;
    maximumDeltaTime_ = kDefaultMaximumDeltaTime;
    timeScale_ = 1;
    frameCount_ = 0;
    inFixedStep_ = false;
}

}  // namespace engine
