// Scenes and templates from content: building, configuration, look-ups, single-mode
// loads with persistent roots, and the errors bad content gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"

namespace fs = std::filesystem;

namespace {

// Counts Awake calls of Lamp alone, over all nodes and scenes, and SetUp sets it back to 0. Tests
// use it to see whether a node woke up at all.
int gAwakes = 0;

// Takes its settings through ConfigureAt, which is given the place in the file, so an error can
// point at the exact field. Plain below shows the simpler way.
class Lamp : public engine::Component {
  public:
    float radius = 1.0f;
    std::string color = "white";
    bool awakeSawConfig = false;
    void ConfigureAt(const nlohmann::json& j, const engine::json::JsonPlace& place) override {
        // The current value is passed as the fallback, so an absent field keeps its default. A
        // value of the wrong type is an error placed at /radius.
        radius = engine::json::Optional<float>(j, "radius", radius, place);
        color = engine::json::Optional<std::string>(j, "color", color, place);
    }
    void Awake() override {
        ++gAwakes;
        // Becomes true only if a radius other than the default of 1 was set before Awake ran, so a
        // test using it must give the lamp such a radius.
        awakeSawConfig = radius != 1.0f;
    }
};

class Plain : public engine::Component {
  public:
    int count = 0;
    // Gets no place. A count of the wrong type makes the JSON library throw, and the loader has to
    // turn that into a ContentError, which can name the component but not the field.
    void Configure(const nlohmann::json& j) override { count = j.value("count", 0); }
};

class ContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock, the scene manager and the content root are process-wide, so each test has to
        // start them afresh.
        engine::Time::Reset();
        engine::SceneManager::Reset();
        engine::ComponentRegistry::Register<Lamp>("Lamp");
        engine::ComponentRegistry::Register<Plain>("Plain");
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Whatever an earlier run left under the same name is cleared first.
        root = fs::path(testing::TempDir()) / ("skv_content_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "prefabs");
        engine::Resources::SetContentRoot(root);
        gAwakes = 0;
    }
    void TearDown() override {
        // Done before the folder is deleted, so the content root does not go on pointing at a
        // missing path.
        engine::Resources::ResetContentRoot();
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line loads it. An existing file is replaced.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
    // Gives an empty string when the load succeeds, so a search for expected text then fails.
    // Other exception types are not caught and fail the test.
    std::string LoadError(int index) {
        try {
            engine::SceneManager::LoadSceneNow(scene, index);
        } catch (const engine::ContentError& e) {
            return e.what();
        }
        return "";
    }
    fs::path root;
    engine::Scene scene;
};

TEST_F(ContentTest, TemplateBuildsTreeConfiguresBeforeAwakeAndSupportsLookups) {
    Write("prefabs/Post.json", R"({"name": "Post", "layer": 4, "position": [1, 2, 3], "rotation": [0, 90, 0],
        "components": [{"type": "Lamp", "radius": 2.5}],
        "children": [{"name": "Top", "position": [0, 0, 1], "components": [{"type": "Plain", "count": 3}],
                      "children": [{"name": "Bulb", "active": false, "components": [{"type": "Lamp"}]}]}]})");
    engine::Node* post = scene.InstantiateTemplate("prefabs/Post");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->layer(), 4);
    auto* lamp = post->GetComponent<Lamp>();
    ASSERT_NE(lamp, nullptr);
    EXPECT_FLOAT_EQ(lamp->radius, 2.5f);
    EXPECT_TRUE(lamp->awakeSawConfig);
    // The template holds two lamps, but only the one on the active root has woken.
    EXPECT_EQ(gAwakes, 1);  // the inactive bulb is not awake yet
    engine::Node* top = post->FindChild("Top");
    ASSERT_NE(top, nullptr);
    // Yaw 90 turns the child's forward offset into +x.
    engine::Vector3 p = top->position();
    // Post stands at (1, 2, 3), and the offset (0, 0, 1) turned by 90 degrees becomes (1, 0, 0),
    // so Top is at (2, 2, 3).
    EXPECT_NEAR(p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
    // A bare name is also found below the direct children, so both forms reach the same node.
    EXPECT_EQ(post->FindChild("Top/Bulb"), post->FindChild("Bulb"));
    EXPECT_EQ(post->GetComponentInChildren<Plain>()->count, 3);
    // Look-ups pass over inactive nodes unless told otherwise, so the bulb's lamp is counted only
    // when true is passed.
    EXPECT_EQ(post->GetComponentsInChildren<Lamp>().size(), 1u);
    EXPECT_EQ(post->GetComponentsInChildren<Lamp>(true).size(), 2u);
    EXPECT_EQ(post->FindChild("Bulb")->GetComponentInParent<Plain>(true), top->GetComponent<Plain>());

    // A copy of the live tree brings its own configured components.
    engine::Node* copy = scene.Instantiate(*post);
    EXPECT_FLOAT_EQ(copy->GetComponent<Lamp>()->radius, 2.5f);
    EXPECT_EQ(copy->FindChild("Top")->GetComponent<Plain>()->count, 3);
    EXPECT_NE(copy->GetComponent<Lamp>(), lamp);
}

TEST_F(ContentTest, SingleModeLoadKeepsPersistentRootsAndReplacesTheRest) {
    Write("scenes/scene0.json", R"({"name": "Startup", "nodes": [
        {"name": "Root", "persistent": true, "components": [{"type": "Plain", "count": 1}]},
        {"name": "Splash"}]})");
    // A node may take its body from a template and still set its own name and position, so the
    // button turns up as Play at height 5.
    Write("scenes/scene1.json", R"({"name": "Menu", "nodes": [
        {"name": "Menu", "children": [{"template": "prefabs/Button", "name": "Play", "position": [0, 5, 0]}]}]})");
    Write("prefabs/Button.json", R"({"name": "Button", "components": [{"type": "Lamp", "color": "red"}]})");
    engine::SceneManager::LoadSceneNow(scene, 0);
    EXPECT_EQ(scene.buildIndex(), 0);
    EXPECT_NE(scene.Find("Splash"), nullptr);
    // A handle and not a raw pointer, so it can still be asked after the load whether the node is
    // alive.
    engine::Handle<engine::Node> rootNode(scene.Find("Root"));

    engine::GameLoop loop(scene);
    // This only files the request. The old scene stays whole, as the next line checks, until
    // RunFrame reaches its end.
    engine::SceneManager::LoadScene(1);  // at the end of the frame
    EXPECT_NE(scene.Find("Splash"), nullptr);
    loop.RunFrame(0.016f);
    EXPECT_EQ(scene.Find("Splash"), nullptr);
    EXPECT_TRUE(rootNode);
    EXPECT_EQ(scene.name(), "Menu");
    engine::Node* play = scene.Find("Menu/Play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetComponent<Lamp>()->color, "red");
    EXPECT_FLOAT_EQ(play->position().y, 5.0f);
    // Two scene files were written by this test, and the count follows from them.
    EXPECT_EQ(engine::SceneManager::sceneCountInBuildSettings(), 2);
}

TEST_F(ContentTest, AsyncLoadWaitsForActivation) {
    Write("scenes/scene0.json", R"({"nodes": [{"name": "A"}]})");
    Write("scenes/scene1.json", R"({"nodes": [{"name": "B"}]})");
    engine::SceneManager::LoadSceneNow(scene, 0);
    engine::GameLoop loop(scene);
    auto op = engine::SceneManager::LoadSceneAsync(1);
    // Has to be set before a frame runs, or the load could already switch scenes.
    op->allowSceneActivation = false;
    loop.RunFrames(3, 0.016f);
    // A load that is ready but held back stays at 0.9, however many frames pass, and the old scene
    // stays in place. Code waiting for 1 without allowing activation would wait for good.
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_NE(scene.Find("A"), nullptr);
    op->allowSceneActivation = true;
    loop.RunFrame(0.016f);
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(scene.Find("B"), nullptr);
    EXPECT_EQ(scene.Find("A"), nullptr);
}

TEST_F(ContentTest, ALaterLoadOfEitherKindEndsAWaitingAsyncLoadAsFailed) {
    Write("scenes/scene0.json", R"({"nodes": [{"name": "A"}]})");
    Write("scenes/scene1.json", R"({"nodes": [{"name": "B"}]})");
    engine::SceneManager::LoadSceneNow(scene, 0);
    engine::GameLoop loop(scene);
    // The second round starts from scene A again, because the first one ended by loading it.
    for (bool laterIsAsync : {true, false}) {
        SCOPED_TRACE(laterIsAsync);
        auto first = engine::SceneManager::LoadSceneAsync(1);
        first->allowSceneActivation = false;
        loop.RunFrame(0.016f);
        if (laterIsAsync)
            engine::SceneManager::LoadSceneAsync(0);
        else
            engine::SceneManager::LoadScene(0);
        // The waiting load ends inside the later call, before another frame runs. It counts as
        // done but carries an error, so callers must check error() to tell this from success.
        EXPECT_TRUE(first->isDone());  // a loading screen waiting on it moves on
        EXPECT_NE(first->error().find("replaced"), std::string::npos);
        loop.RunFrame(0.016f);
        EXPECT_NE(scene.Find("A"), nullptr);
        EXPECT_EQ(scene.Find("B"), nullptr);
    }
}

TEST_F(ContentTest, BadContentNamesFileAndPlaceAndLeavesSceneUntouched) {
    Write("scenes/scene0.json", R"({"nodes": [{"name": "Keep", "components": [{"type": "Lamp"}]}]})");
    engine::SceneManager::LoadSceneNow(scene, 0);
    // Already 1 here, from the lamp on Keep.
    const int awakes = gAwakes;
    struct Case {
        const char* text;
        const char* expectA;
        const char* expectB;
    };
    const Case cases[] = {
        {R"({"nodes": [{"name": "X",)", "scenes/scene1.json", ":1:25"},
        {R"({"nodes": [{"name": "X", "children": [{"components": [{"type": "Lamp"}, {"type": "Nope"}]}]}]})",
         "/nodes/0/children/0/components/1/type", "unknown component \"Nope\""},
        {R"({"nodes": [{"components": [{"type": "Lamp", "radius": "big"}]}]})",
         "/nodes/0/components/0/radius", "scenes/scene1.json"},
        {R"({"nodes": [{"components": [{"type": "Plain", "count": "many"}]}]})", "/nodes/0/components/0",
         "scenes/scene1.json"},
        {R"({"nodes": [{"template": "prefabs/Missing"}]})", "/nodes/0/template", "prefabs/Missing"},
        {R"({"nodes": [{"layer": 40}]})", "/nodes/0/layer", "0..31"},
        {R"({"nodes": {"name": "X"}})", "/nodes", "scenes/scene1.json"},
        {R"({"nodes": [{"name": 5}]})", "/nodes/0/name", "scenes/scene1.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same file is rewritten for each case, so the loader has to read it from disk again
        // each time.
        Write("scenes/scene1.json", c.text);
        std::string err = LoadError(1);
        EXPECT_NE(err.find(c.expectA), std::string::npos) << err;
        EXPECT_NE(err.find(c.expectB), std::string::npos) << err;
        EXPECT_NE(scene.Find("Keep"), nullptr);
        EXPECT_EQ(scene.roots().size(), 1u);
        // In the second case a valid lamp comes before the unknown component. It must not wake
        // either, so Awake has to wait until the whole scene has been built.
        EXPECT_EQ(gAwakes, awakes);  // nothing of the failed scene woke up
    }
    // No scene7 was written, so the error has to name the missing file.
    EXPECT_NE(LoadError(7).find("scenes/scene7"), std::string::npos);
}

TEST_F(ContentTest, SelfIncludingTemplateIsAnErrorNotAStackOverflow) {
    // The template lists itself as its own child, so expanding it would never end unless the
    // loader notices the repeat.
    Write("prefabs/Loop.json", R"({"name": "Loop", "children": [{"template": "prefabs/Loop"}]})");
    EXPECT_THROW(scene.InstantiateTemplate("prefabs/Loop"), engine::ContentError);
    // The nodes built before the error was found must be gone again.
    EXPECT_EQ(scene.nodeCount(), 0u);
}

}  // namespace
