// The fixed-step accumulator, its time-scale behaviour and the clocks the loop advances.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

namespace {

class StepCounter : public engine::IFixedStepSystem {
  public:
    std::vector<float> steps;
    void Step(float dt) override { steps.push_back(dt); }
};

class GameLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::SceneManager::Reset();
        scene.AddFixedStepSystem(&counter);
    }
    void TearDown() override { engine::Time::Reset(); }
    StepCounter counter;
    engine::Scene scene;
    engine::GameLoop loop{scene};
};

TEST_F(GameLoopTest, AccumulatorRunsWholeStepsAndCarriesTheRest) {
    struct Case {
        float frame;
        int frames;
        long expectedSteps;
    };
    const Case cases[] = {
        {1.0f / 60.0f, 60, 33},  // 1 s at 0.03 s
        {0.03f, 10, 10},         // one per frame, no loss to float rounding
        {0.1f, 3, 10},           // 0.3 s: 3 + 3 + 4 (carry)
        {0.001f, 29, 0},         // not enough for one step yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.frame);
        engine::Time::Reset();
        engine::GameLoop fresh(scene);
        counter.steps.clear();
        fresh.RunFrames(c.frames, c.frame);
        EXPECT_EQ(static_cast<long>(counter.steps.size()), c.expectedSteps);
        EXPECT_EQ(fresh.fixedSteps(), c.expectedSteps);
        EXPECT_LT(fresh.accumulator(), engine::Time::fixedDeltaTime() + 1e-6);
    }
}

TEST_F(GameLoopTest, TimeScaleScalesGameTimeAndStepCountButNotUnscaledTime) {
    engine::Time::SetTimeScale(0.5f);
    loop.RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(engine::Time::time(), 0.5f, 1e-4f);
    EXPECT_NEAR(engine::Time::unscaledTime(), 1.0f, 1e-4f);
    EXPECT_NEAR(engine::Time::deltaTime(), 0.5f / 60.0f, 1e-6f);
    EXPECT_NEAR(engine::Time::unscaledDeltaTime(), 1.0f / 60.0f, 1e-6f);
    EXPECT_EQ(counter.steps.size(), 16u);  // 0.5 s / 0.03

    // A smaller step under a slow scale keeps physics smooth: 0.1 x 0.03. The 0.02 s left
    // in the accumulator from normal speed is now run in small steps too: 0.12 / 0.003.
    counter.steps.clear();
    engine::Time::SetTimeScale(0.1f);
    engine::Time::SetFixedDeltaTime(0.003f);
    loop.RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(static_cast<double>(counter.steps.size()), 40.0, 1.0);
    for (float dt : counter.steps) EXPECT_FLOAT_EQ(dt, 0.003f);

    counter.steps.clear();
    engine::Time::SetTimeScale(0.0f);
    float before = engine::Time::time();
    loop.RunFrames(30, 1.0f / 60.0f);
    EXPECT_TRUE(counter.steps.empty());
    EXPECT_EQ(engine::Time::time(), before);
}

TEST_F(GameLoopTest, LongFrameIsCappedInsteadOfSpiralling) {
    loop.RunFrame(10.0f);  // a 10 s stall adds at most maximumDeltaTime of game time
    EXPECT_NEAR(engine::Time::time(), engine::Time::maximumDeltaTime(), 1e-5f);
    EXPECT_EQ(counter.steps.size(), 11u);
    EXPECT_NEAR(engine::Time::unscaledTime(), 10.0f, 1e-5f);

    // With a tiny step the per-frame cap drops the excess.
    engine::Time::SetFixedDeltaTime(0.001f);
    counter.steps.clear();
    loop.RunFrame(0.1f);
    EXPECT_EQ(static_cast<int>(counter.steps.size()), loop.maxFixedStepsPerFrame());
    EXPECT_GT(loop.droppedSteps(), 0);
    EXPECT_LT(loop.accumulator(), 0.001 + 1e-9);
}

TEST_F(GameLoopTest, FixedUpdateSeesFixedClockAndUpdateSeesFrameClock) {
    struct Probe : engine::Component {
        float fixedDt = -1, frameDt = -1, fixedTime = -1;
        void FixedUpdate() override {
            fixedDt = engine::Time::deltaTime();
            fixedTime = engine::Time::time();
        }
        void Update() override { frameDt = engine::Time::deltaTime(); }
    };
    auto& p = scene.CreateNode("P")->AddComponent<Probe>();
    loop.RunFrame(0.05f);
    EXPECT_FLOAT_EQ(p.fixedDt, 0.03f);
    EXPECT_FLOAT_EQ(p.fixedTime, 0.03f);
    EXPECT_FLOAT_EQ(p.frameDt, 0.05f);
    EXPECT_EQ(engine::Time::frameCount(), 1);
}

TEST(TimeSetters, RejectInvalidValues) {
    EXPECT_THROW(engine::Time::SetTimeScale(-0.1f), std::invalid_argument);
    EXPECT_THROW(engine::Time::SetFixedDeltaTime(0.0f), std::invalid_argument);
    engine::Scene s;
    engine::GameLoop loop(s);
    EXPECT_THROW(loop.RunFrame(-1.0f), std::invalid_argument);
    engine::Time::Reset();
}

}  // namespace
