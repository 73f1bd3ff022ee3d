// The game's own animators: every shipped controller loads with its clips and scripts, a
// shot plays the clip of its weapon, a death draws one of three poses and a character
// spawned dead shows the settled pose after a fast-forward.
#include <gtest/gtest.h>

#include <set>

#include "engine/animation/Animator.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/EnvironmentComponents.hpp"

namespace {

// Steps the Humanoid and Animal controllers through time by hand and checks the name of the state
// they reach. Each test gets its animators from Make, sets parameters and triggers, and calls
// Advance, which is what moves them, since they are in manual mode and no game loop runs. The
// controller cache is emptied before and after each test, and the random generator is seeded, so
// drawn poses repeat from run to run.
class ShippedAnimators : public ::testing::Test {
  protected:
    void SetUp() override {
        QVTPC::RegisterEnvironmentComponents();
        engine::AnimatorController::ClearCache();
        engine::Random::InitState(11);
    }
    void TearDown() override { engine::AnimatorController::ClearCache(); }
    // The node lives in the fixture's scene, so the reference stays good for the rest of the test.
    // Each call adds a fresh node, so no state carries over from an earlier animator.
    engine::Animator& Make(const char* controller) {
        auto* n = scene.CreateNode("Model");
        auto& a = n->AddComponent<engine::Animator>();
        a.updateMode = engine::Animator::UpdateMode::Manual;
        a.SetController(engine::AnimatorController::Load(controller));
        return a;
    }
    engine::Scene scene;
};

TEST_F(ShippedAnimators, EveryWeaponKindHasItsAttackAndTheShotsTheirOwnClips) {
    struct Case {
        float weapon;
        const char* state;
    };
    for (const Case& c : {Case{0, "AttackUnarmed"}, Case{1, "Attack1H"}, Case{2, "Attack2H"}, Case{3, "ShootBow"},
                          Case{4, "ShootCrossbow"}}) {
        engine::Animator& a = Make("animation/controllers/Humanoid");
        a.SetFloat("CurrentWeapon", c.weapon);
        a.SetFloat("AttackMultiplier", 1.0f / 1.5f);
        a.SetTrigger("SimpleAttack");
        a.Advance(0.2f);
        // After 0.2 s the attack may still be blending in, so the state being entered is read
        // during a transition and the current one otherwise.
        EXPECT_EQ(a.IsInTransition() ? *a.NextStateName() : a.CurrentStateName(), c.state) << c.weapon;
        a.Advance(3.0f);
        EXPECT_EQ(a.CurrentStateName(), "Locomotion") << "back to moving after the attack";
    }
}

TEST_F(ShippedAnimators, DeathDrawsOneOfThreePosesAndASettledBodyStaysDown) {
    std::set<int> poses;
    // If the three poses are equally likely, thirty draws miss one of them about once in 64,000
    // seeds, and the fixed seed makes the outcome repeatable.
    for (int i = 0; i < 30; ++i) {
        engine::Animator& a = Make("animation/controllers/Humanoid");
        a.SetTrigger("Death");
        a.Advance(3.0f);  // a body spawned dead: fast-forwarded to its settled pose
        EXPECT_EQ(a.CurrentStateName(), "Death");
        poses.insert(a.GetInteger("AnimNumDeath"));
        // The surface changing under a body does not get it up again.
        a.SetInteger("SurfaceType", 3);
        a.SetTrigger("SurfaceTypeSwitch");
        a.Advance(0.5f);
        EXPECT_EQ(a.CurrentStateName(), "Death");
    }
    EXPECT_EQ(poses, (std::set<int>{0, 1, 2}));

    engine::Animator& wolf = Make("animation/controllers/Animal");
    wolf.SetTrigger("Death");
    wolf.Advance(3.0f);
    EXPECT_EQ(wolf.CurrentStateName(), "Death");
    wolf.SetTrigger("Revive");
    wolf.Advance(1.0f);
    EXPECT_EQ(wolf.CurrentStateName(), "Locomotion");
}

TEST_F(ShippedAnimators, SurfacesSwitchTheLocomotionAndBedsAreLeftOnTheActionTrigger) {
    engine::Animator& a = Make("animation/controllers/Humanoid");
    struct Step {
        int surface;
        const char* state;
    };
    // One animator walks through all the rows, so each starts in the state the row before it left.
    // Sleep comes last because the lines below leave the bed from there.
    for (const Step& s : {Step{3, "SwimSurface"}, Step{2, "SwimUnder"}, Step{1, "Locomotion"}, Step{0, "InAir"},
                          Step{5, "Hang"}, Step{1, "Locomotion"}, Step{6, "Sleep"}}) {
        a.SetInteger("SurfaceType", s.surface);
        a.SetTrigger("SurfaceTypeSwitch");
        a.Advance(0.5f);
        EXPECT_EQ(a.CurrentStateName(), s.state) << s.surface;
    }
    // SurfaceType is still 6 here, so it is the trigger and not a new surface that ends the sleep.
    a.SetTrigger("ActionTrigger");
    a.Advance(0.6f);
    EXPECT_EQ(a.CurrentStateName(), "Locomotion");
    a.SetBool("Talking", true);
    a.Advance(0.5f);
    EXPECT_EQ(a.CurrentStateName(1), "Talk") << "talking over the upper body";
    EXPECT_EQ(a.CurrentStateName(0), "Locomotion");
}

}  // namespace
