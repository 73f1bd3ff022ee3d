// Skinned bodies read from content: the errors bad bodies give, binding to a skeleton by
// name, handing the body another skeleton, and where each part is drawn as its bone moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/Scene.hpp"

namespace {

using nlohmann::json;
using engine::Node;
using engine::SkinnedMeshRenderer;
using engine::Vector3;

json Part(const std::string& name, const std::string& bone, const json& uv, const char* colour = "#806040") {
    json p = {{"name", name}, {"bone", bone}, {"primitive", "box"}, {"size", {0.2, 0.4, 0.2}}, {"uv", uv}};
    if (colour) p["color"] = colour;
    return p;
}

// A model: Hips > Spine > Head, and beside them the body mesh.
json Model(const json& parts) {
    return {{"name", "Model"},
            {"children",
             {{{"name", "Hips"},
               {"position", {0, 1, 0}},
               {"children", {{{"name", "Spine"}, {"position", {0, 0.2, 0}}, {"children", {{{"name", "Head"}, {"position", {0, 0.5, 0}}}}}}}}},
              {{"name", "body"},
               {"components", {{{"type", "SkinnedMeshRenderer"}, {"rootBone", "Hips"}, {"parts", parts}}}}}}}};
}

class SkinnedMeshRendererTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::RegisterRenderComponents(); }
    SkinnedMeshRenderer* Build(const json& parts) {
        Node* n = scene.Instantiate(Model(parts), nullptr, engine::json::JsonPlace("prefabs/Model.json"));
        return n->FindChild("body")->GetComponent<SkinnedMeshRenderer>();
    }
    engine::Scene scene;
};

TEST_F(SkinnedMeshRendererTest, BadBodiesAreContentErrorsNamingThePlace) {
    struct Case {
        const char* what;
        json parts;
        const char* expected;
    };
    json noBone = Part("torso", "Spine", "torso");
    noBone.erase("bone");
    json noUv = Part("torso", "Spine", "torso");
    noUv.erase("uv");
    json badSize = Part("torso", "Spine", "torso");
    badSize["size"] = {0.2, 0, 0.2};
    json typo = Part("torso", "Spine", "torso");
    typo["colour"] = "#000000";
    const Case cases[] = {
        {"unknown region", json::array({Part("torso", "Spine", "belly")}), "unknown body region"},
        {"texel outside", json::array({Part("torso", "Spine", json::array({4, 0}))}), "outside the image"},
        {"two colours on one texel",
         json::array({Part("a", "Spine", "torso", "#ff0000"), Part("b", "Hips", "torso", "#00ff00")}),
         "another colour"},
        {"no bone", json::array({noBone}), "bone"},
        {"no texel", json::array({noUv}), "uv"},
        {"flat size", json::array({badSize}), "positive"},
        {"misspelt field", json::array({typo}), "unknown field"},
    };
    for (const Case& c : cases) {
        try {
            Build(c.parts);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const engine::ContentError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("prefabs/Model.json"), std::string::npos) << c.what << ": " << msg;
            EXPECT_NE(msg.find(c.expected), std::string::npos) << c.what << ": " << msg;
        }
    }
    // Two parts sharing a texel of one colour are fine (left and right sleeves).
    EXPECT_NO_THROW(Build(json::array({Part("l", "Spine", "upperArm", "#ff0000"), Part("r", "Hips", "upperArm", "#FF0000")})));
}

TEST_F(SkinnedMeshRendererTest, PartsFollowTheirBonesAndTakeTheirTexelsColour) {
    SkinnedMeshRenderer* mesh =
        Build(json::array({Part("torso", "Spine", "torso", "#ff8000"), Part("head", "Head", "face", "#102030")}));
    ASSERT_TRUE(mesh->bound());
    EXPECT_EQ(mesh->rootBone()->name(), "Hips");
    const engine::Color face = mesh->PartColor(1);
    EXPECT_NEAR(face.r, 0x10 / 255.0f, 1e-4f);
    EXPECT_NEAR(face.b, 0x30 / 255.0f, 1e-4f);
    EXPECT_EQ(face.a, 1.0f) << "bodies are opaque whatever the image's alpha";
    auto at = [&](std::size_t i) { return mesh->PartToWorld(i)->MultiplyPoint3x4({0, 0, 0}); };
    EXPECT_NEAR(at(1).y, 1.7f, 1e-4f);
    // The head bone turns and moves: the head part goes with it, the torso stays.
    Node* head = scene.roots().front()->FindChild("Head");
    head->SetLocalPosition({0.3f, 0.5f, 0});
    EXPECT_NEAR(at(1).x, 0.3f, 1e-4f);
    EXPECT_NEAR(at(0).x, 0.0f, 1e-4f);
    // A new main image recolours the parts.
    auto image = mesh->mainTexture()->Copy();
    image->SetPixel(0, 0, {1, 1, 1, 0});
    mesh->SetMainTexture(image);
    EXPECT_EQ(mesh->PartColor(1).g, 1.0f);
}

TEST_F(SkinnedMeshRendererTest, AnotherSkeletonIsFollowedByNameAndUnknownBonesHangOnItsFirst) {
    SkinnedMeshRenderer* mesh = Build(json::array({Part("torso", "Spine", "torso"), Part("tail", "Tail", "detailA")}));
    // Found by name beside the mesh: the tail's bone is missing, so the tail is not drawn.
    EXPECT_TRUE(mesh->PartToWorld(0).has_value());
    EXPECT_FALSE(mesh->PartToWorld(1).has_value());
    // Another body's skeleton, in another order.
    Node* other = scene.CreateNode("Other");
    other->SetPosition({5, 0, 0});
    Node* hips = scene.CreateNode("Hips", other);
    Node* spine = scene.CreateNode("Spine", hips);
    spine->SetLocalPosition({0, 2, 0});
    mesh->SetBones({hips, spine}, hips);
    EXPECT_EQ(mesh->rootBone(), hips);
    EXPECT_NEAR(mesh->PartToWorld(0)->MultiplyPoint3x4({0, 0, 0}).y, 2.0f, 1e-4f) << "the torso on the other spine";
    EXPECT_NEAR(mesh->PartToWorld(1)->MultiplyPoint3x4({0, 0, 0}).x, 5.0f, 1e-4f) << "the tail on the first bone";
    // A bone destroyed: its parts are not drawn (nothing is read after it is gone).
    scene.DestroyImmediate(spine);
    EXPECT_FALSE(mesh->PartToWorld(0).has_value());
}

TEST(BodyLayout, RegionsAreTexelsOfTheFourByFourImage) {
    EXPECT_EQ(engine::BodyRegion("face")->x, 0);
    EXPECT_EQ(engine::BodyRegion("hand")->x, 2);
    EXPECT_EQ(engine::BodyRegion("torso")->y, 1);
    EXPECT_EQ(engine::BodyRegion("detailC")->x, 3);
    EXPECT_EQ(engine::BodyRegion("detailC")->y, 3);
    EXPECT_FALSE(engine::BodyRegion("Face").has_value());
}

}  // namespace
