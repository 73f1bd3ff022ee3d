// Order of the component callbacks through creation, activation, frames and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

namespace {

using Journal = std::vector<std::string>;

// Writes its callbacks as "tag.Callback" lines into a journal that several recorders can share, so
// comparing one vector checks the order across nodes as well as within one. It holds the journal
// by reference and logs even while being destroyed, so the journal has to live longer than the
// component.
class Recorder : public engine::Component {
  public:
    Recorder(Journal& j, std::string tag) : j_(j), tag_(std::move(tag)) {}
    void Awake() override { j_.push_back(tag_ + ".Awake"); }
    void OnEnable() override { j_.push_back(tag_ + ".OnEnable"); }
    void Start() override { j_.push_back(tag_ + ".Start"); }
    void Update() override {
        if (logFrames) j_.push_back(tag_ + ".Update");
    }
    void FixedUpdate() override {
        if (logFrames) j_.push_back(tag_ + ".FixedUpdate");
    }
    void LateUpdate() override {
        if (logFrames) j_.push_back(tag_ + ".LateUpdate");
    }
    void OnDisable() override { j_.push_back(tag_ + ".OnDisable"); }
    void OnDestroy() override { j_.push_back(tag_ + ".OnDestroy"); }
    // Off by default, so tests about activation can run frames without per-frame lines in the
    // journal. The other callbacks are logged whatever its value.
    bool logFrames = false;

  private:
    Journal& j_;
    std::string tag_;
};

class LifecycleTest : public ::testing::Test {
  protected:
    // The clock and the scene manager are static state shared by all tests in the process. The
    // fixture's members are already constructed when this runs, so the resets happen with the
    // scene and loop in place.
    void SetUp() override {
        engine::Time::Reset();
        engine::SceneManager::Reset();
    }
    void TearDown() override { engine::Time::Reset(); }
    Journal j;  // outlives the scene: teardown callbacks still write to it
    engine::Scene scene;
    // Built from the scene, so it must stay declared after it: members are constructed in
    // declaration order and destroyed in reverse.
    engine::GameLoop loop{scene};
};

TEST_F(LifecycleTest, AwakeAndEnableOnAddStartBeforeFirstFixedUpdateThenFramePhases) {
    auto* n = scene.CreateNode("A");
    auto& r = n->AddComponent<Recorder>(j, "A");
    // Both callbacks run inside AddComponent, before it returns. Start is missing because it waits
    // for a frame.
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable"}));
    r.logFrames = true;
    j.clear();
    loop.RunFrame(0.03f);  // exactly one fixed step
    EXPECT_EQ(j, (Journal{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate"}));
    j.clear();
    // The first frame used up its 0.03 s, so the accumulator now holds about 0.01 s, less than one
    // 0.03 s step. Start is not repeated either.
    loop.RunFrame(0.01f);  // no fixed step this frame
    EXPECT_EQ(j, (Journal{"A.Update", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, StartComesBeforeUpdateWhenNoFixedStepRuns) {
    auto* n = scene.CreateNode("A");
    n->AddComponent<Recorder>(j, "A").logFrames = true;
    j.clear();
    // 0.001 s is far below one fixed step, so FixedUpdate is skipped and Start has to be triggered
    // by the frame itself.
    loop.RunFrame(0.001f);
    EXPECT_EQ(j, (Journal{"A.Start", "A.Update", "A.LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivatingParentDisablesActiveChildrenAndReactivatingEnablesThem) {
    auto* parent = scene.CreateNode("P");
    auto* child = scene.CreateNode("C", parent);
    auto* off = scene.CreateNode("Off", parent);
    parent->AddComponent<Recorder>(j, "P");
    child->AddComponent<Recorder>(j, "C");
    // Must come before AddComponent: on an active node the recorder would wake at once, and the
    // last check of this test would find no Awake left to run.
    off->SetActive(false);
    off->AddComponent<Recorder>(j, "Off");  // no Awake while inactive
    // Lets P and C have their Start now, so that a Start logged after reactivation could only be a
    // second one.
    loop.RunFrame(0.016f);
    j.clear();

    parent->SetActive(false);
    // Callbacks run parent first. Off was inactive already, so it logs nothing. The child loses
    // its place in the active hierarchy but keeps its own flag, which is how reactivating the
    // parent knows to bring it back.
    EXPECT_EQ(j, (Journal{"P.OnDisable", "C.OnDisable"}));
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    j.clear();

    parent->SetActive(true);
    EXPECT_EQ(j, (Journal{"P.OnEnable", "C.OnEnable"}));
    j.clear();
    loop.RunFrame(0.016f);  // already started: no second Start
    // The streamed j.front() is evaluated only if the check fails, and then the journal has an
    // entry. On an empty vector the call would be undefined.
    EXPECT_TRUE(j.empty()) << j.front();

    off->SetActive(true);
    EXPECT_EQ(j, (Journal{"Off.Awake", "Off.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndAndTakesChildren) {
    // Requests the destruction in Update and looks at the victim again in LateUpdate of the same
    // frame. Reading through the raw pointer there relies on the node staying allocated until the
    // frame ends.
    class Killer : public engine::Component {
      public:
        engine::Node* victim = nullptr;
        Journal* j = nullptr;
        void Update() override {
            node()->scene()->Destroy(victim);
            j->push_back("destroy requested");
        }
        void LateUpdate() override {
            j->push_back(victim->isDestroying() ? "victim pending" : "victim gone");
        }
    };
    auto* victim = scene.CreateNode("V");
    auto* child = scene.CreateNode("VC", victim);
    victim->AddComponent<Recorder>(j, "V");
    child->AddComponent<Recorder>(j, "VC");
    // Handles turn false once their node is gone, so the result can be checked after the frame
    // without touching the dangling raw pointers.
    engine::Handle<engine::Node> hv(victim), hc(child);
    auto& k = scene.CreateNode("K")->AddComponent<Killer>();
    k.victim = victim;
    k.j = &j;
    j.clear();
    loop.RunFrame(0.016f);
    // The subtree is torn down in two passes, each parent first: both nodes are disabled before
    // either gets OnDestroy.
    EXPECT_EQ(j, (Journal{"V.Start", "VC.Start", "destroy requested", "victim pending", "V.OnDisable",
                          "VC.OnDisable", "V.OnDestroy", "VC.OnDestroy"}));
    EXPECT_FALSE(hv);
    EXPECT_FALSE(hc);
    EXPECT_EQ(scene.nodeCount(), 1u);
}

TEST_F(LifecycleTest, DisabledComponentGetsNoStartUntilEnabled) {
    auto* n = scene.CreateNode("A");
    auto& r = n->AddComponent<Recorder>(j, "A");
    // The component has woken already, so this logs OnDisable at once. The 0.05 s frame that
    // follows is long enough for a fixed step, yet Start stays pending.
    r.SetEnabled(false);
    loop.RunFrame(0.05f);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A.OnDisable"}));
    j.clear();
    r.SetEnabled(true);
    loop.RunFrame(0.001f);
    EXPECT_EQ(j, (Journal{"A.OnEnable", "A.Start"}));
}

TEST_F(LifecycleTest, SceneTeardownDestroysEverything) {
    Journal local;
    {
        // The inner block ends the scene's life while the journal outside it is still there to
        // receive the last callbacks. No frame ran, so the expected list has no Start.
        engine::Scene s2;
        s2.CreateNode("X")->AddComponent<Recorder>(local, "X");
    }
    EXPECT_EQ(local, (Journal{"X.Awake", "X.OnEnable", "X.OnDisable", "X.OnDestroy"}));
}

}  // namespace

// A component that, when it wakes, looks at the subtree below it.
class SubtreeProbe : public engine::Component {
  public:
    void Awake() override {
        // Looks at direct children only, while the recorder count below covers deeper levels too
        // and leaves out inactive nodes.
        for (const auto& ch : node()->children()) seenActive.push_back(ch->activeInHierarchy());
        childRecorders = node()->GetComponentsInChildren<Recorder>().size();
    }
    std::vector<bool> seenActive;
    std::size_t childRecorders = 0;
};

TEST_F(LifecycleTest, AwakeSeesTheWholeActiveSubtreeAndParentsWakeFirst) {
    // Built inactive, then switched on at once: as when a scene or template comes in.
    auto* root = scene.CreateNode("Root");
    root->SetActive(false);
    auto& probe = root->AddComponent<SubtreeProbe>();
    auto* a = scene.CreateNode("A", root);
    auto* b = scene.CreateNode("B", root);
    auto* off = scene.CreateNode("Off", root);
    off->SetActive(false);
    a->AddComponent<Recorder>(j, "A");
    b->AddComponent<Recorder>(j, "B");
    off->AddComponent<Recorder>(j, "Off");
    scene.CreateNode("A1", a)->AddComponent<Recorder>(j, "A1");
    EXPECT_TRUE(j.empty());

    root->SetActive(true);
    // The probe wakes before its children do, yet A and B already report active. The active state
    // therefore has to be settled for the whole subtree before the first Awake runs.
    EXPECT_EQ(probe.seenActive, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(probe.childRecorders, 3u);  // A, A1, B; not the inactive one
    // Waking goes depth first: A1 comes between A and its sibling B, and each node gets OnEnable
    // right after its own Awake.
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A1.Awake", "A1.OnEnable", "B.Awake", "B.OnEnable"}));
}

// Switching a sibling off from a callback before it woke keeps it asleep.
class SwitchesOffSibling : public engine::Component {
  public:
    void Awake() override {
        if (auto* s = node()->parent()->FindChild("Later")) s->SetActive(false);
    }
};

TEST_F(LifecycleTest, NodeSwitchedOffBeforeItWokeStaysAsleep) {
    auto* root = scene.CreateNode("Root");
    root->SetActive(false);
    // First has to be created before Later, since siblings wake in creation order; the other way
    // round, Later would be awake before it could be switched off.
    scene.CreateNode("First", root)->AddComponent<SwitchesOffSibling>();
    auto* later = scene.CreateNode("Later", root);
    later->AddComponent<Recorder>(j, "Later");
    root->SetActive(true);
    EXPECT_TRUE(j.empty()) << j.front();
    EXPECT_FALSE(later->activeInHierarchy());
    // The skipped wake-up is not lost: the first real activation still delivers Awake, then
    // OnEnable.
    later->SetActive(true);
    EXPECT_EQ(j, (Journal{"Later.Awake", "Later.OnEnable"}));
}
