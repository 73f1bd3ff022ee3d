// Looks read from content: the accepted forms of every field, the errors bad looks give
// (with the place inside the file), and where the primitive ends up in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Scene.hpp"

namespace {

using nlohmann::json;

// Each Build adds another node to the same scene, so a test can hold several looks side by side.
// gtest makes a new fixture for each test, so no nodes carry over into the next one.
class MeshRendererTest : public ::testing::Test {
  protected:
    // Templates name their components by type string, so the render types have to be registered
    // before the first Build. This runs before each test, so within one process the registration
    // repeats.
    void SetUp() override { engine::RegisterRenderComponents(); }

    // Builds a one-node template carrying the given look.
    engine::MeshRenderer* Build(const json& look) {
        // The look is the only component, so errors about it are placed under /components/0.
        // json::array keeps the list an array even with a single entry.
        json tmpl = {{"name", "Thing"}, {"components", json::array({look})}};
        // The JsonPlace supplies the file name that error messages carry; no such file is read
        // here. A bad look leaves by exception on this line, so n is not used after a failure.
        engine::Node* n = scene.Instantiate(tmpl, nullptr, engine::json::JsonPlace("prefabs/Thing.json"));
        return n->GetComponent<engine::MeshRenderer>();
    }

    engine::Scene scene;
};

// The tolerance is far below one step of an 8-bit channel (1/255 is about 0.0039), so a hex colour
// that is off by one still fails.
void ExpectColor(const engine::Color& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-4f);
    EXPECT_NEAR(c.g, g, 1e-4f);
    EXPECT_NEAR(c.b, b, 1e-4f);
    EXPECT_NEAR(c.a, a, 1e-4f);
}

// Only the primitive has to be given. Each value checked after it is what a look gets when the
// field is absent.
TEST_F(MeshRendererTest, DefaultsFillWhatALookLeavesOut) {
    auto* r = Build(json::parse(R"({"type": "MeshRenderer", "primitive": "sphere"})"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->primitive(), engine::PrimitiveType::Sphere);
    EXPECT_EQ(r->size(), engine::Vector3::one());
    EXPECT_EQ(r->center(), engine::Vector3::zero());
    EXPECT_EQ(r->color(), engine::Color::white());
    EXPECT_TRUE(r->castShadows());
    EXPECT_TRUE(r->enabled());
    EXPECT_TRUE(r->visible());
}

// Each optional field gets a value that differs from its default, so a field the reader skipped
// would show up as a failure.
TEST_F(MeshRendererTest, ReadsEveryField) {
    auto* r = Build(json::parse(R"({"type": "MeshRenderer", "primitive": "capsule", "size": [0.4, 1.2, 0.3],
        "center": [0, 0.9, 0], "color": [0.2, 0.4, 0.6], "castShadows": false, "enabled": false})"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->primitive(), engine::PrimitiveType::Capsule);
    EXPECT_EQ(r->size(), engine::Vector3(0.4f, 1.2f, 0.3f));
    EXPECT_EQ(r->center(), engine::Vector3(0, 0.9f, 0));
    // Three numbers were given, so alpha is filled in as 1.
    ExpectColor(r->color(), 0.2f, 0.4f, 0.6f, 1.0f);
    EXPECT_FALSE(r->castShadows());
    EXPECT_FALSE(r->enabled());
    // The node is still active here: switching off the component alone is enough to hide it. The
    // other way, through an inactive node, is checked in ShapeFollowsNodeChainCentreAndSize.
    EXPECT_FALSE(r->visible());
    EXPECT_FALSE(r->isActiveAndEnabled());
}

TEST_F(MeshRendererTest, ColourForms) {
    struct Case {
        // Kept as JSON text and parsed in the loop, so one table can hold arrays, strings and
        // null.
        const char* color;
        float r, g, b, a;
    };
    // Hex pairs are bytes divided by 255, so "80" is 128 / 255, about 0.502, and upper and lower
    // case digits read alike. A form without a fourth part gets alpha 1. A null counts as a field
    // left out and gives the default white.
    const std::vector<Case> cases = {
        {R"([1, 0, 0])", 1, 0, 0, 1},
        {R"([0, 0.5, 1, 0.25])", 0, 0.5f, 1, 0.25f},
        {R"("#ff8000")", 1, 128 / 255.0f, 0, 1},
        {R"("#FF800040")", 1, 128 / 255.0f, 0, 64 / 255.0f},
        {R"("#a0B1c2")", 160 / 255.0f, 177 / 255.0f, 194 / 255.0f, 1},
        {R"(null)", 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        json look = {{"type", "MeshRenderer"}, {"primitive", "box"}, {"color", json::parse(c.color)}};
        auto* r = Build(look);
        ASSERT_NE(r, nullptr);
        ExpectColor(r->color(), c.r, c.g, c.b, c.a);
    }
}

// Takes each name round the full circle: from enum to name, back through ParsePrimitive, then
// through a template into a live component. A new primitive has to be added to this list to be
// covered.
TEST_F(MeshRendererTest, EveryPrimitiveByName) {
    for (auto type :
         {engine::PrimitiveType::Box, engine::PrimitiveType::Sphere, engine::PrimitiveType::Capsule,
          engine::PrimitiveType::Cylinder, engine::PrimitiveType::Plane}) {
        const std::string name(engine::PrimitiveName(type));
        SCOPED_TRACE(name);
        EXPECT_EQ(engine::ParsePrimitive(name), type);
        auto* r = Build({{"type", "MeshRenderer"}, {"primitive", name}});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->primitive(), type);
    }
    // Names are case-sensitive. ParsePrimitive answers an unknown name with an empty optional and
    // does not throw; it is the content reader that turns one into an error.
    EXPECT_FALSE(engine::ParsePrimitive("Box").has_value());
}

TEST_F(MeshRendererTest, BadLooksNameTheFileAndThePlace) {
    struct Case {
        const char* look;
        const char* where;  // expected in the message
    };
    // A fault in one element is placed at its index, as in /center/1, while a wrong element count
    // is placed at the array itself. A missing field has no place of its own, so it is reported at
    // the component. Sizes must be positive on each axis, except for a plane's y: the plane here
    // fails because its x is 0.
    const std::vector<Case> cases = {
        {R"({"type": "MeshRenderer"})", "/components/0: missing field \"primitive\""},
        {R"({"type": "MeshRenderer", "primitive": "cube"})", "/components/0/primitive"},
        {R"({"type": "MeshRenderer", "primitive": 3})", "/components/0/primitive"},
        {R"({"type": "MeshRenderer", "primitive": "box", "colour": [1, 0, 0]})", "/components/0/colour"},
        {R"({"type": "MeshRenderer", "primitive": "box", "size": [1, 2]})", "/components/0/size"},
        {R"({"type": "MeshRenderer", "primitive": "box", "size": "big"})", "/components/0/size"},
        {R"({"type": "MeshRenderer", "primitive": "box", "size": [1, 0, 1]})", "/components/0/size"},
        {R"({"type": "MeshRenderer", "primitive": "sphere", "size": [1, -1, 1]})", "/components/0/size"},
        {R"({"type": "MeshRenderer", "primitive": "plane", "size": [0, 0, 1]})", "/components/0/size"},
        {R"({"type": "MeshRenderer", "primitive": "box", "center": [0, "up", 0]})", "/components/0/center/1"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": [1, 0]})", "/components/0/color"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": [1, 0, 0, 1, 1]})", "/components/0/color"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": [1.5, 0, 0]})", "/components/0/color/0"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": [-0.1, 0, 0]})", "/components/0/color/0"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": [0, "red", 0]})", "/components/0/color/1"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": "red"})", "/components/0/color"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": "#12345"})", "/components/0/color"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": "#12345g"})", "/components/0/color"},
        {R"({"type": "MeshRenderer", "primitive": "box", "color": 7})", "/components/0/color"},
        {R"({"type": "MeshRenderer", "primitive": "box", "castShadows": 1})", "/components/0/castShadows"},
        {R"({"type": "MeshRenderer", "primitive": "box", "enabled": "yes"})", "/components/0/enabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        try {
            Build(json::parse(c.look));
            // The search is for a part of the message, so the wording around the place may change
            // without breaking these cases.
            ADD_FAILURE() << "accepted";
        } catch (const engine::ContentError& e) {
            const std::string msg = e.what();
            // Both parts are needed to find a mistake in content: which file it is in, and where
            // inside that file.
            EXPECT_NE(msg.find("prefabs/Thing.json"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
        }
    }
    // A rejected template leaves nothing behind.
    EXPECT_EQ(scene.nodeCount(), 0u);
}

TEST_F(MeshRendererTest, PlaneMayBeFlatButOtherShapesMayNot) {
    auto* plane = Build(json::parse(R"({"type": "MeshRenderer", "primitive": "plane", "size": [2, 0, 3]})"));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->size(), engine::Vector3(2, 0, 3));
    // A plane's y may be 0 but not negative. A direct call has no file place to report, so it
    // throws std::invalid_argument and not ContentError.
    EXPECT_THROW(plane->SetSize({1, -1, 1}), std::invalid_argument);
    auto* box = Build(json::parse(R"({"type": "MeshRenderer", "primitive": "box"})"));
    EXPECT_THROW(box->SetSize({1, 0, 1}), std::invalid_argument);
    // The refused call must leave the old size in place, here still the default of one.
    EXPECT_EQ(box->size(), engine::Vector3::one());
}

TEST_F(MeshRendererTest, ShapeFollowsNodeChainCentreAndSize) {
    // Parent turned 90 degrees about y and doubled; the look sits on a child 1 m up.
    json tmpl =
        json::parse(R"({"name": "Root", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
        "children": [{"name": "Arm", "position": [0, 1, 0], "components": [
            {"type": "MeshRenderer", "primitive": "box", "size": [1, 0.5, 4], "center": [0, 0, 1]}]}]})");
    engine::Node* root = scene.Instantiate(tmpl);
    auto* r = root->FindChild("Arm")->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    const engine::Matrix4x4 m = r->shapeToWorld();
    // The unit box's far end (+0.5 z) is 1 + 2 = 3 m forward of the child in its frame,
    // which the parent's turn points along +x and its scale doubles.
    const engine::Vector3 tip = m.MultiplyPoint3x4({0, 0, 0.5f});
    // The root's x of 10 plus the 3 m reach doubled by its scale gives 16. The height is the
    // child's 1 m doubled, 2.
    EXPECT_NEAR(tip.x, 16.0f, 1e-4f);
    EXPECT_NEAR(tip.y, 2.0f, 1e-4f);
    EXPECT_NEAR(tip.z, 0.0f, 1e-4f);
    const engine::Vector3 top = m.MultiplyPoint3x4({0, 0.5f, 0});
    // Half the unit box times the size's 0.5 is 0.25 m, on a child 1 m up: 1.25 m, doubled by the
    // root to 2.5.
    EXPECT_NEAR(top.y, 2.5f, 1e-4f);

    // Deactivating the node hides the look.
    root->SetActive(false);
    // The look's own enabled flag was not touched. Switching off the root is enough, although the
    // look sits on its child.
    EXPECT_FALSE(r->visible());
}

TEST_F(MeshRendererTest, CopiesOfALiveNodeKeepTheLook) {
    auto* r = Build(json::parse(R"({"type": "MeshRenderer", "primitive": "cylinder", "color": "#102030",
        "castShadows": false, "enabled": false})"));
    // This overload copies a live node instead of reading JSON. The look was built with values
    // unlike the defaults, so a copy that merely made a fresh component would fail below.
    engine::Node* copy = scene.Instantiate(*r->node());
    auto* c = copy->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->primitive(), engine::PrimitiveType::Cylinder);
    EXPECT_EQ(c->color(), r->color());
    EXPECT_FALSE(c->castShadows());
    EXPECT_FALSE(c->enabled());
}

TEST_F(MeshRendererTest, RegisteringTwiceIsHarmless) {
    // SetUp has already registered the components, so this is the second call within this test.
    engine::RegisterRenderComponents();
    EXPECT_TRUE(engine::ComponentRegistry::Contains("MeshRenderer"));
}

}  // namespace
