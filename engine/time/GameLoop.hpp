// Advances the world one frame of a given real length:
//   1. clocks: unscaled time += frame; game time += min(frame, maximumDeltaTime) x scale;
//   2. fixed steps from the accumulator, each: pending Starts, FixedUpdate of every
//      component, then the scene's fixed-step systems (physics);
//   3. pending Starts, Update; 4. the scheduler (delayed calls, routines);
//   5. LateUpdate; 6. deferred destroys; 7. a requested scene load.
// Spiral-of-death guard: at most maxFixedStepsPerFrame() steps run per frame; game time
// that would need more is dropped from the accumulator (the world slows down instead of
// falling ever further behind). With the default cap of 16 and the 1/3 s frame limit
// this only triggers with a custom, very small fixed step.
#pragma once

#include <cstdint>

namespace engine {

class Scene;

class GameLoop {
  public:
    explicit GameLoop(Scene& scene);

    void RunFrame(float frameSeconds);
    void RunFrames(int count, float frameSeconds);

    Scene& scene() { return *scene_; }
    void SetScene(Scene& scene) { scene_ = &scene; }

    std::int64_t frames() const { return frames_; }
    std::int64_t fixedSteps() const { return fixedSteps_; }
    std::int64_t droppedSteps() const { return droppedSteps_; }
    int maxFixedStepsPerFrame() const { return maxSteps_; }
    void SetMaxFixedStepsPerFrame(int n);
    double accumulator() const { return accumulator_; }

  private:
    Scene* scene_;
    double accumulator_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t fixedSteps_ = 0;
    std::int64_t droppedSteps_ = 0;
    int maxSteps_ = 16;
};

}  // namespace engine
