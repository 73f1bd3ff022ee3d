// The animator's rules on a small skeleton: clips from poses and oscillators, parameters
// by name, transitions with triggers, conditions and exit times, cross-fades, blend trees,
// layers with masks, state scripts, events and fast-forward; and content errors that
// name the file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/animation/Animator.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace engine {
namespace {

using json = nlohmann::json;

// Degrees of a pose's rotation about x (the clips here turn about x only).
float AngleX(const BonePose& p) {
    // The rotated forward vector gives the angle: at 90 degrees (0, 0, 1) becomes (0, -1, 0), and
    // atan2(1, 0) is 90. Results lie between -180 and 180, and a turn about another axis would
    // give a misleading number.
    const Vector3 f = p.rotation * Vector3::forward();
    return std::atan2(-f.y, f.z) * 180.0f / 3.14159265f;
}

// The animator gets its own instances through the registered factory, which the tests cannot
// reach, so the counters are static. They outlive a test and must be set back to 0 in SetUp.
struct CountingScript : AnimatorStateScript {
    static inline int enters = 0, exits = 0;
    void OnStateEnter(Animator&, int) override { ++enters; }
    void OnStateExit(Animator&, int) override { ++exits; }
};

// Every test starts from the same small content: SetUp writes a skeleton, a clip set and a
// controller as JSON, loads them and puts an animator on a matching node tree. Tests then set
// parameters, call Advance and look at states, poses or events.
class AnimatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("skv-anim-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "anim");
        Resources::SetContentRoot(dir_);
        // Every test loads the same asset names, so a controller cached by an earlier test must
        // not be returned for the files written here.
        AnimatorController::ClearCache();
        // Registration has to come before the controller is loaded, because a state script of an
        // unknown type is a content error.
        AnimatorStateScript::Register("Counting", [] { return std::make_unique<CountingScript>(); });
        CountingScript::enters = CountingScript::exits = 0;
        // The order of this list sets the indices into a pose: Hips 0, Spine 1, Arm 2, Leg 3. Arm
        // lies below Spine and Leg does not, which is what the mask tests rely on.
        Write("anim/Skeleton", R"({"bones": [{"name": "Hips"}, {"name": "Spine", "parent": "Hips"},
                                             {"name": "Arm", "parent": "Spine"}, {"name": "Leg", "parent": "Hips"}]})");
        // Zero and Ninety hold one constant pose, so blended angles are easy to work out. Swing
        // does not key Leg, which therefore stays at rest, and Strike is the only clip that does
        // not loop.
        Write("anim/Clips", R"({"skeleton": "anim/Skeleton", "clips": [
            {"name": "Zero", "length": 1, "loop": true, "poses": [{"time": 0, "bones": {"Arm": [0, 0, 0], "Leg": [0, 0, 0]}}]},
            {"name": "Ninety", "length": 1, "loop": true, "poses": [{"time": 0, "bones": {"Arm": [90, 0, 0], "Leg": [90, 0, 0]}}]},
            {"name": "Swing", "length": 2, "loop": true, "oscillators": [{"bone": "Arm", "amplitude": 30, "phase": 0.25}],
             "events": [{"time": 0.5, "function": "Step"}]},
            {"name": "Strike", "length": 1, "poses": [{"time": 0, "bones": {"Arm": [0, 0, 0]}},
                                                      {"time": 0.5, "bones": {"Arm": [60, 0, 0], "Hips": {"rot": [0, 0, 0], "pos": [0, 0, 1]}}}],
             "events": [{"time": 0.5, "function": "Hit"}]}]})");
        // Base holds the states under test. Top plays Ninety all the time at half weight over
        // Spine and the bones below it, so Arm always shows a mix of both layers, while Leg shows
        // Base alone.
        Write("anim/Ctl", R"({"clips": "anim/Clips",
            "parameters": [{"name": "Speed", "type": "float"}, {"name": "X", "type": "float"}, {"name": "Y", "type": "float"},
                           {"name": "Weapon", "type": "int"}, {"name": "Attack", "type": "trigger"},
                           {"name": "Armed", "type": "bool"}, {"name": "Mult", "type": "float", "default": 1}],
            "layers": [{"name": "Base", "defaultState": "Move", "states": [
                  {"name": "Move", "motion": {"blend1d": {"parameter": "Speed", "children": [
                      {"motion": "Zero", "threshold": 0}, {"motion": "Ninety", "threshold": 1}]}}},
                  {"name": "Plane", "motion": {"blend2d": {"x": "X", "y": "Y", "children": [
                      {"motion": "Zero", "position": [0, 0]}, {"motion": "Ninety", "position": [1, 0]}]}}},
                  {"name": "Strike", "motion": "Strike", "speedParameter": "Mult", "scripts": [{"type": "Counting"}]},
                  {"name": "Swing", "motion": "Swing"}],
                "transitions": [
                  {"from": "Any", "to": "Strike", "duration": 0, "conditions": [{"parameter": "Attack"}, {"parameter": "Weapon", "mode": "equals", "value": 1}]},
                  {"from": "Strike", "to": "Move", "exitTime": 0.9, "duration": 0.2},
                  {"from": "Move", "to": "Swing", "duration": 0.5, "conditions": [{"parameter": "Armed"}]},
                  {"from": "Swing", "to": "Move", "duration": 0, "conditions": [{"parameter": "Armed", "mode": "ifNot"}]}]},
              {"name": "Top", "weight": 0.5, "mask": ["Spine"], "states": [{"name": "Top", "motion": "Ninety"}]}]})");
        // Loading pulls in the clip set and, through it, the skeleton, so all three files must be
        // written by now.
        ctl_ = AnimatorController::Load("anim/Ctl");
        node_ = scene_.CreateNode("Model");
        // The innermost call runs first, giving Model, Hips, Spine, Arm. There is no Leg node, so
        // the leg can only be read from the animator's pose.
        arm_ = scene_.CreateNode("Arm", scene_.CreateNode("Spine", scene_.CreateNode("Hips", node_)));
        animator_ = &node_->AddComponent<Animator>();
        // With manual updates time passes only in Advance, which keeps the times in the tests
        // exact.
        animator_->updateMode = Animator::UpdateMode::Manual;
        animator_->SetController(ctl_);
    }
    void TearDown() override {
        AnimatorController::ClearCache();
        Resources::ResetContentRoot();
        std::filesystem::remove_all(dir_);
    }
    // The name comes without its extension and its folder must already exist. The temporary stream
    // closes at the end of the statement, so a load right after it sees the whole text.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / (name + ".json")) << text; }
    // The name must be one of the skeleton's bones, because the index is used without a check.
    const BonePose& Bone(const char* name) const {
        return animator_->pose()[static_cast<std::size_t>(ctl_->clips->skeleton->IndexOf(name))];
    }

    std::filesystem::path dir_;
    std::shared_ptr<const AnimatorController> ctl_;
    Scene scene_;
    Node* node_ = nullptr;
    Node* arm_ = nullptr;
    Animator* animator_ = nullptr;
};

TEST_F(AnimatorTest, ClipsInterpolatePosesHoldTheirEndsAndLoopOscillators) {
    const auto& clips = *ctl_->clips;
    // One entry for each of the four bones; the indices used below follow the skeleton's order.
    std::vector<BonePose> pose(4);
    const AnimationClip& strike = clips.clips[static_cast<std::size_t>(clips.IndexOf("Strike"))];
    // Between the keys at 0 s and 0.5 s the angle grows evenly, so 0.25 s gives 30. Before the
    // first key and after the last one the nearest key holds, even at 5 s, far past the clip's
    // length of 1 s.
    const std::pair<float, float> strikeAt[] = {{0, 0}, {0.25f, 30}, {0.5f, 60}, {1, 60}, {5, 60}, {-1, 0}};
    for (auto [t, deg] : strikeAt) {
        strike.Sample(t, pose);
        EXPECT_NEAR(AngleX(pose[2]), deg, 0.1f) << "at " << t;
    }
    // The pose is still the one sampled last, at -1 s. Hips has its only key at 0.5 s, yet its
    // offset is already 1.
    EXPECT_NEAR(pose[0].offset.z, 1, 1e-5f) << "a bone keyed once holds that key from the start";
    const AnimationClip& swing = clips.clips[static_cast<std::size_t>(clips.IndexOf("Swing"))];
    // One oscillation fills the clip's 2 s. Phase 0.25 is a quarter turn, so the arm is at 30 *
    // sin(90°) = 30 at 0 s and at 30 * sin(270°) = -30 at 1 s.
    swing.Sample(0, pose);
    EXPECT_NEAR(AngleX(pose[2]), 30, 0.5f) << "a quarter-phase start is the peak";
    swing.Sample(1, pose);
    EXPECT_NEAR(AngleX(pose[2]), -30, 0.5f);
    swing.Sample(2 + 1, pose);
    EXPECT_NEAR(AngleX(pose[2]), -30, 0.5f) << "looping";
}

TEST_F(AnimatorTest, BlendTreesMixTheirChildrenByTheParameters) {
    // Speed 0.5 lies half-way between the thresholds 0 and 1, so the leg gets half of 90. Speeds
    // outside the thresholds, 3 and -2, take the nearest child alone and are not extrapolated.
    for (auto [speed, deg] : {std::pair{0.0f, 0.0f}, {0.5f, 45.0f}, {1.0f, 90.0f}, {3.0f, 90.0f}, {-2.0f, 0.0f}}) {
        animator_->SetFloat("Speed", speed);
        animator_->Advance(0.01f);
        // The leg is measured because the upper layer does not touch it; the arm would carry that
        // layer's share too.
        EXPECT_NEAR(AngleX(Bone("Leg")), deg, 0.5f) << speed;
    }
    // The arm under the masked layer is pulled half-way to that layer's 90 degrees.
    animator_->SetFloat("Speed", 0);
    animator_->Advance(0.01f);
    EXPECT_NEAR(AngleX(Bone("Arm")), 45, 0.5f) << "a layer of weight 0.5 over its mask";
    EXPECT_NEAR(AngleX(Bone("Leg")), 0, 0.5f) << "outside the mask the base layer rules";
    // The pose lands on the model's nodes on top of their rest pose.
    EXPECT_NEAR(AngleX(BonePose{arm_->localRotation(), {}}), 45, 0.5f);
}

TEST_F(AnimatorTest, TriggersFireOnceWhenEveryConditionHoldsAndExitTimesEndStates) {
    animator_->SetTrigger("Attack");
    // Weapon is still 0 and the transition asks for 1, so the trigger alone is not enough.
    animator_->Advance(0.05f);
    EXPECT_EQ(animator_->CurrentStateName(), "Move") << "the weapon condition fails";
    EXPECT_TRUE(animator_->GetTrigger("Attack")) << "a trigger no transition used stays set";
    animator_->SetInteger("Weapon", 1);
    animator_->Advance(0.05f);
    EXPECT_EQ(animator_->CurrentStateName(), "Strike");
    EXPECT_FALSE(animator_->GetTrigger("Attack")) << "used up";
    EXPECT_EQ(CountingScript::enters, 1);
    animator_->Advance(0.5f);
    EXPECT_EQ(animator_->CurrentStateName(), "Strike") << "the Any transition does not restart its own target";
    animator_->Advance(0.45f);  // past the exit time: the cross-fade back begins
    // Strike lasts 1 s, so its exit time 0.9 falls at 0.9 s. The clock now stands between 0.95 and
    // 1.0 s, and the 0.2 s fade is under way but not finished.
    ASSERT_TRUE(animator_->IsInTransition());
    EXPECT_EQ(*animator_->NextStateName(), "Move");
    animator_->Advance(0.25f);
    // The step of 0.25 s is longer than the whole fade, so Move is now the only state and Strike
    // has been left exactly once.
    EXPECT_FALSE(animator_->IsInTransition());
    EXPECT_EQ(animator_->CurrentStateName(), "Move");
    EXPECT_EQ(CountingScript::exits, 1);

    // A speed parameter scales the state's clock: at 2x the strike ends in half the time.
    animator_->SetFloat("Mult", 2);
    // Weapon is still 1 from above, so the trigger alone starts the strike again.
    animator_->SetTrigger("Attack");
    animator_->Advance(0.05f);
    animator_->Advance(0.45f);
    // Half a second at double speed brings the strike to about 1.0 s, past its exit time. At
    // normal speed it would stand near 0.5 s with no transition running.
    EXPECT_TRUE(animator_->IsInTransition());
}

TEST_F(AnimatorTest, ACrossFadeBlendsThePosesOverItsDuration) {
    animator_->SetFloat("Speed", 1);  // Move poses the leg at 90
    animator_->SetBool("Armed", true);
    animator_->Advance(0.01f);
    ASSERT_TRUE(animator_->IsInTransition());
    animator_->Advance(0.24f);  // half of the 0.5 s fade into Swing, whose leg is at rest (0)
    // A quarter of a second into the 0.5 s fade the leg is half-way from 90 to 0. The tolerance
    // covers the first short step: 0.01 s of this fade is 1.8 degrees.
    EXPECT_NEAR(AngleX(Bone("Leg")), 45, 3);
    animator_->Advance(0.3f);
    // The steps add up to 0.55 s, more than the fade lasts, so Swing alone sets the pose.
    EXPECT_EQ(animator_->CurrentStateName(), "Swing");
    EXPECT_NEAR(AngleX(Bone("Leg")), 0, 0.5f);
    animator_->SetBool("Armed", false);
    animator_->Advance(0.01f);
    EXPECT_EQ(animator_->CurrentStateName(), "Move") << "a fade of 0 switches at once";
}

TEST_F(AnimatorTest, EventsFireAsTheyArePassedAndFastForwardWalksThroughStates) {
    std::vector<std::string> events;
    animator_->onEvent = [&](std::string_view e) { events.emplace_back(e); };
    animator_->SetBool("Armed", true);
    animator_->Advance(0.6f);  // into Swing: its clock runs from the start of the fade
    animator_->Advance(4.0f);  // to about 4.57 s: the event at 0.5 s of each 2 s pass came 3 times
    // Events are due at 0.5, 2.5 and 4.5 s on Swing's clock. The last two fall within a single
    // advance, so a long step must report every pass of a loop and not just the final one.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Step"), 3);
    // Armed has to be off, or Move would go on into Swing after the strike, and the final state
    // and the event list would both be different.
    animator_->SetBool("Armed", false);
    animator_->SetInteger("Weapon", 1);
    animator_->SetTrigger("Attack");
    // Dropping the earlier Step events lets the list be compared as a whole below.
    events.clear();
    // One long advance: the strike starts, hits, passes its exit time and fades back.
    animator_->Advance(3.0f);
    // The strike hits at 0.5 s, begins to fade at 0.9 s and is over after about 1.1 s of the 3 s.
    // The trigger is used up by then, so there is one Hit and no second strike.
    EXPECT_EQ(animator_->CurrentStateName(), "Move");
    EXPECT_EQ(events, std::vector<std::string>{"Hit"});
}

TEST_F(AnimatorTest, UnknownParametersAndKindsWarnOnceAndChangeNothing) {
    LogCapture log;
    // Each mistake is made three times but may be logged only once, so a wrong name used in every
    // frame does not flood the log.
    for (int i = 0; i < 3; ++i) {
        animator_->SetFloat("Nope", 1);
        animator_->SetTrigger("Speed");  // a float, not a trigger
    }
    EXPECT_EQ(log.Count(LogLevel::Warning, "no parameter \"Nope\""), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "\"Speed\" is of another type"), 1u);
    // The wrong call must not have touched the float that bears the name.
    EXPECT_EQ(animator_->GetFloat("Speed"), 0.0f);
    animator_->SetFloat("Speed", std::nanf(""));
    EXPECT_EQ(animator_->GetFloat("Speed"), 0.0f) << "not a number is refused";
    animator_->SetFloat("Speed", 1, 0.1f, 0.1f);
    // The last two arguments are the damping time and the time step. With both at 0.1 s the value
    // covers 1 - e^(-1), about 0.632, of the way from 0 to 1, so Speed must still be 0 before the
    // call.
    EXPECT_NEAR(animator_->GetFloat("Speed"), 1 - std::exp(-1.0f), 1e-4f) << "damped toward the value";
}

TEST_F(AnimatorTest, ContentErrorsNameTheFileAndThePlace) {
    // Each text has one mistake, paired with a part of the message it must cause. The last row
    // shows that a transition with neither conditions nor an exit time is refused.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"clips": "anim/Clips", "layers": [{"states": [{"name": "A", "motion": "Nope"}]}]})", "anim/Bad.json: /layers/0/states/0/motion: no clip \"Nope\""},
        {R"({"clips": "anim/Clips", "layers": [{"states": [{"name": "A", "motion": "Zero"}],
            "transitions": [{"from": "A", "to": "B", "exitTime": 1}]}]})", "anim/Bad.json: /layers/0/transitions/0/to: no state \"B\""},
        {R"({"clips": "anim/Clips", "layers": [{"states": [{"name": "A", "motion": "Zero"}],
            "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "Q"}]}]}]})", "/conditions/0/parameter: no parameter \"Q\""},
        {R"({"clips": "anim/Clips", "layers": [{"mask": ["Tail"], "states": [{"name": "A", "motion": "Zero"}]}]})", "/layers/0/mask/0: no bone \"Tail\""},
        {R"({"clips": "anim/Clips", "layers": [{"states": [{"name": "A", "motion": "Zero", "scripts": [{"type": "Nope"}]}]}]})", "no state script \"Nope\""},
        {R"({"clips": "anim/None", "layers": []})", "/clips: no clip set \"anim/None\""},
        {R"({"clips": "anim/Clips", "layers": [{"states": [{"name": "A", "motion": "Zero"}], "transitions": [{"from": "A", "to": "A"}]}]})", "needs conditions or an exit time"},
    };
    for (auto [text, expected] : cases) {
        Write("anim/Bad", text);
        // Every pass writes the same file name, so the cache is emptied to make the loader read
        // the new text.
        AnimatorController::ClearCache();
        try {
            AnimatorController::Load("anim/Bad");
            ADD_FAILURE() << "accepted " << text;
        } catch (const ContentError& e) {
            // Only a part is searched for, since several rows give just the end of the path or the
            // message.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
    // Clip sets are checked on their own as well, without a controller. The path leads down to the
    // bone's key inside the pose, so the bad entry can be found in a long clip file.
    Write("anim/BadClips", R"({"skeleton": "anim/Skeleton", "clips": [{"name": "A", "length": 1, "poses": [{"time": 0, "bones": {"Tail": [0, 0, 0]}}]}]})");
    try {
        ClipSet::Load("anim/BadClips");
        ADD_FAILURE() << "a clip of a missing bone";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("anim/BadClips.json: /clips/0/poses/0/bones/Tail: no bone \"Tail\""), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace engine
