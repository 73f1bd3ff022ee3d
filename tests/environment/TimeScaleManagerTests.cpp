// The smallest registered limit sets the game speed and the physics step.
#include <gtest/gtest.h>

#include "engine/platform/Application.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/TimeScaleManager.hpp"

using QVTimeScale::TimeScaleLimit;
using QVTimeScale::TimeScaleManager;

namespace {

// The time scale and the registered limits are static, so both are cleared before and after each
// test; a limit left behind would slow the tests that follow.
class TimeScaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Time::Reset();
        TimeScaleManager::Reset();
    }
    void TearDown() override {
        TimeScaleManager::Reset();
        engine::Time::Reset();
    }
    // Checks the two values together, since the physics step follows the speed: the normal step of
    // 0.03 times the scale, so 0.2 gives 0.006.
    static void ExpectSpeed(float scale, float step) {
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), scale);
        EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), step);
    }
};

TEST_F(TimeScaleTest, SlowestLimitWinsAndRemovalRestoresTheNext) {
    TimeScaleLimit slow(0.2f), slower(0.1f);
    TimeScaleManager::Add(&slow);
    ExpectSpeed(0.2f, 0.006f);
    TimeScaleManager::Add(&slower);
    ExpectSpeed(0.1f, 0.003f);
    // With the smallest limit gone the speed goes back to the next smallest, 0.2, and only with
    // none left to 1. The result depends on what is still registered and not on the order of
    // adding.
    TimeScaleManager::Remove(&slower);
    ExpectSpeed(0.2f, 0.006f);
    TimeScaleManager::Remove(&slow);
    ExpectSpeed(1.0f, 0.03f);
}

TEST_F(TimeScaleTest, StepIsClampedBetweenOneMillisecondAndNormal) {
    struct Case {
        float limit, scale, step;
    };
    // Limits are cut to 0 to 1, so 2 acts as 1 and -1 as 0. The step has its own floor: 0.02 *
    // 0.03 would be 0.0006 and is raised to 0.001, and even a stopped game keeps a step above
    // zero.
    const Case cases[] = {{2.0f, 1.0f, 0.03f},
                          {0.0f, 0.0f, 0.001f},
                          {0.02f, 0.02f, 0.001f},
                          {0.5f, 0.5f, 0.015f},
                          {-1.0f, 0.0f, 0.001f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        TimeScaleLimit l(c.limit);
        TimeScaleManager::Add(&l);
        ExpectSpeed(c.scale, c.step);
        TimeScaleManager::Remove(&l);
    }
}

TEST_F(TimeScaleTest, SameLimitTwiceCountsOnceAndOneRemovalRemovesIt) {
    TimeScaleLimit l(0.3f);
    TimeScaleManager::Add(&l);
    // The manager keeps a limit once however often it is added, so there is no count of additions
    // to balance with removals.
    TimeScaleManager::Add(&l);
    EXPECT_EQ(TimeScaleManager::Count(), 1u);
    TimeScaleManager::Remove(&l);
    EXPECT_EQ(TimeScaleManager::Count(), 0u);
    ExpectSpeed(1.0f, 0.03f);
    TimeScaleManager::Remove(&l);  // not registered: only recalculates
    ExpectSpeed(1.0f, 0.03f);
}

TEST_F(TimeScaleTest, ChangingARegisteredLimitAppliesAtOnceAndUnregisteredDoesNot) {
    TimeScaleLimit l(0.2f);
    TimeScaleManager::Add(&l);
    // The limit tells the manager of its change while registered, so the new speed holds without a
    // second Add.
    l.MaxTimeScale(0.5f);
    ExpectSpeed(0.5f, 0.015f);
    TimeScaleManager::Remove(&l);
    l.MaxTimeScale(0.1f);  // no longer subscribed
    ExpectSpeed(1.0f, 0.03f);
}

TEST_F(TimeScaleTest, DestroyedLimitUnregistersItself) {
    {
        // The inner block ends the limit's life while it is still registered. Its destructor must
        // take it out, or the manager would keep a pointer to a dead object.
        TimeScaleLimit l(0.1f);
        TimeScaleManager::Add(&l);
    }
    EXPECT_EQ(TimeScaleManager::Count(), 0u);
    ExpectSpeed(1.0f, 0.03f);
}

TEST_F(TimeScaleTest, ContainerHoldsItsLimitWhileEnabledAndReplacesItOnChange) {
    engine::SceneManager::Reset();
    engine::Scene scene;
    auto& c = scene.CreateNode("Menu")->AddComponent<QVTimeScale::TimeScaleLimitContainer>();
    // Adding the component to an active node enables it at once: its limit already holds though no
    // frame has run.
    ExpectSpeed(0.0f, 0.001f);  // default 0 stops the game
    c.MaxTimeScale(0.4f);
    // The count stays at 1 because the old limit is replaced. If it were kept beside the new one,
    // its 0 would win and the game would stay stopped.
    EXPECT_EQ(TimeScaleManager::Count(), 1u);
    ExpectSpeed(0.4f, 0.012f);
    c.node()->SetActive(false);
    EXPECT_EQ(TimeScaleManager::Count(), 0u);
    ExpectSpeed(1.0f, 0.03f);
    c.MaxTimeScale(0.25f);  // disabled: only stored
    ExpectSpeed(1.0f, 0.03f);
    // Enabling again registers the value stored meanwhile, 0.25, and not the 0.4 from before: 0.25
    // * 0.03 = 0.0075.
    c.node()->SetActive(true);
    ExpectSpeed(0.25f, 0.0075f);
}

TEST_F(TimeScaleTest, ScaledGameTimeAndStepsButUnscaledTimeRunsOn) {
    engine::SceneManager::Reset();
    engine::Scene scene;
    engine::GameLoop loop(scene);
    TimeScaleLimit l(0.1f);
    TimeScaleManager::Add(&l);
    loop.RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(engine::Time::unscaledTime(), 1.0f, 1e-4f);
    EXPECT_NEAR(engine::Time::time(), 0.1f, 1e-4f);
    // 0.1 s of game time in 0.003 s steps.
    EXPECT_NEAR(static_cast<double>(loop.fixedSteps()), 33.0, 1.0);
    // At scale 0 game time stands at 0.1 while unscaled time goes on to 2.
    l.MaxTimeScale(0.0f);
    loop.RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(engine::Time::time(), 0.1f, 1e-4f);
    EXPECT_NEAR(engine::Time::unscaledTime(), 2.0f, 1e-4f);
}

TEST_F(TimeScaleTest, FpsUnlockerAsksForSixtyOnStart) {
    engine::SceneManager::Reset();
    engine::Application::SetTargetFrameRate(30);
    engine::Scene scene;
    engine::GameLoop loop(scene);
    scene.CreateNode("Root")->AddComponent<QVTimeScale::FPSUnlocker>();
    // Still 30 after the component is added: the request is made on start, which comes with the
    // first frame.
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    loop.RunFrame(0.016f);
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
}

}  // namespace
