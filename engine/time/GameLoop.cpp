// The frame sequence; see GameLoop.hpp for the order and the step cap.
#include "engine/time/GameLoop.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/Time.hpp"

namespace engine {

// Turns a real frame length into game time and whole fixed steps, then runs the scene's per-frame
// work. The clocks are static members of Time and are advanced before any scene code runs, so
// Update, the scheduler and LateUpdate see the same readings. The accumulator belongs to the loop
// object and carries the unused part of a step into the next frame.
GameLoop::GameLoop(Scene& scene) : scene_(&scene) {}

void GameLoop::SetMaxFixedStepsPerFrame(int n) {
    if (n < 1) throw std::invalid_argument("GameLoop: at least one fixed step per frame");
    maxSteps_ = n;
}

void GameLoop::RunFrames(int count, float frameSeconds) {
    for (int i = 0; i < count; ++i) RunFrame(frameSeconds);
}

void GameLoop::RunFrame(float frameSeconds) {
    if (!std::isfinite(frameSeconds) || frameSeconds < 0)
        throw std::invalid_argument("GameLoop::RunFrame: frame length must be >= 0");
    Scene& scene = *scene_;
    ++Time::frameCount_;
    Time::unscaledDeltaTime_ = frameSeconds;
    Time::unscaledTime_ += frameSeconds;
    Time::deltaTime_ = std::min(frameSeconds, Time::maximumDeltaTime_) * Time::timeScale_;
    Time::time_ += Time::deltaTime_;
    // Must come before the fixed steps and Update, so delays started there count from this frame's
    // readings, the same ones Tick gets below.
    scene.scheduler().SetClock(Time::time_, Time::unscaledTime_);

    accumulator_ += Time::deltaTime_;
    int steps = 0;
    // A tiny tolerance so 0.03 + 0.03 + ... in floats does not lose a step to rounding.
    const double eps = 1e-7;
    while (accumulator_ + eps >= Time::fixedDeltaTime_) {
        // Another step is due but the cap is spent. With a cap of 2, a step of 0.03 and 0.10
        // accumulated, two steps leave 0.04; one whole step is dropped and 0.01 is kept.
        if (steps == maxSteps_) {
            double dropped = std::floor((accumulator_ + eps) / Time::fixedDeltaTime_);
            droppedSteps_ += static_cast<std::int64_t>(dropped);
            accumulator_ = std::max(0.0, accumulator_ - dropped * Time::fixedDeltaTime_);
            break;
        }
        float dt = Time::fixedDeltaTime_;
        accumulator_ -= dt;
        Time::fixedTime_ += dt;
        Time::inFixedStep_ = true;
        // Cleared by a destructor so that an exception from FixedStep cannot leave Time reading
        // the fixed-step clock.
        struct Out {
            ~Out() { Time::inFixedStep_ = false; }
        } out;
        scene.FixedStep(dt);
        ++steps;
        ++fixedSteps_;
    }
    // The tolerance can let a step run up to 1e-7 early, which leaves a tiny negative rest.
    if (accumulator_ < 0) accumulator_ = 0;

    scene.Update();
    scene.scheduler().Tick(Time::time_, Time::unscaledTime_);
    scene.LateUpdate();
    scene.EndFrame();
    SceneManager::ProcessPendingLoad(scene);
    ++frames_;
}

}  // namespace engine
