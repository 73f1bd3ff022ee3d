// Landing dust and water splashes in the valley, the light-probe tool, and the shapes the
// water and grass effects are drawn with.
#include <gtest/gtest.h>

#include <cmath>

#include "character/GlobalTPCEvents.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/ParticleBurst.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "environment/EffectsPresentation.hpp"
#include "environment/SurfaceChangedEffects.hpp"
#include "environment/WaterSurfaceEffects.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using engine::Vector3;
using json = nlohmann::json;

// Counts the root nodes of a name, leaving out those marked for destruction, which can still be in
// the list though the effect is over.
int Roots(const engine::Scene& scene, const std::string& name) {
    int n = 0;
    for (const auto& r : scene.roots())
        if (r->name() == name && !r->isDestroying()) ++n;
    return n;
}

// Adds a checked command to the valley fixture. A command that reports an error fails the test
// with its text and reply, so a wrong place name or teleport is not mistaken for a missing effect.
class SurfaceEffectsValley : public ValleyTest {
  protected:
    json Ok(const std::string& line) {
        json a = Cmd(line);
        // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function
        // returning void. The caller gets the reply even after a failure.
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
};

TEST_F(SurfaceEffectsValley, FallingIntoThePondSplashesAndLandingRaisesDustForFiveSeconds) {
    Ok("run 1");
    json pond = Ok("where pond");
    // The character is put 3 units above the pond point so that it falls in; the splash belongs to
    // the contact and not to the teleport.
    Ok("teleport 0 " + std::to_string(pond["pos"][0].get<float>()) + " " +
       std::to_string(pond["pos"][1].get<float>() + 3) + " " + std::to_string(pond["pos"][2].get<float>()));
    Ok("run 1.2");
    ASSERT_EQ(Ok("pos 0")["surface"], "onWater");
    EXPECT_EQ(Roots(*game->scene(), "WaterSplash"), 1);
    EXPECT_EQ(Roots(*game->scene(), "LandingDust"), 0);

    json flat = Ok("where flat");
    Ok("teleport 0 " + std::to_string(flat["pos"][0].get<float>()) + " 2 " + std::to_string(flat["pos"][2].get<float>()));
    // The fall from height 2 and the landing both lie within these 1.5 s, so the dust is at most
    // 1.5 s old afterwards. The times below build on that.
    Ok("run 1.5");
    ASSERT_EQ(Ok("pos 0")["surface"], "onGround");
    EXPECT_EQ(Roots(*game->scene(), "LandingDust"), 1);
    bool dustFlies = false;
    // The list holds the bursts of both effects. The splash came before the last run of 1.5 s, so
    // only a burst of the new landing can be younger than 1.2 s.
    for (const engine::ParticleBurst* b : engine::ParticleBurst::All()) dustFlies = dustFlies || b->age < 1.2f;
    EXPECT_TRUE(dustFlies);
    // The splash is now at least 1.5 + 4 = 5.5 s old and has to be gone. The dust may still be
    // under 5 s, so it is not checked until the next run, when it is at least 4 + 1.5 = 5.5 s old.
    Ok("run 4");
    EXPECT_EQ(Roots(*game->scene(), "WaterSplash"), 0) << "gone 5 s after the splash";
    Ok("run 1.5");
    EXPECT_EQ(Roots(*game->scene(), "LandingDust"), 0);
}

TEST(SurfaceChangedEffects, AMissingTemplateSpawnsNothingAndDisablingStopsListening) {
    engine::Scene scene;
    engine::RegisterRenderComponents();  // the templates' particle bursts
    // Both registrations come before Instantiate, which looks the component up by the type named
    // in the JSON.
    QVTPC::RegisterSurfaceEffectComponents();
    engine::Node* n = scene.Instantiate(json::parse(
        R"({"name": "Fx", "components": [{"type": "SurfaceChangedEffectsController", "_waterSplashPrefub": "prefabs/effects/NoSuchSplash"}]})"));
    auto* fx = n->GetComponent<QVTPC::SurfaceChangedEffectsController>();
    ASSERT_NE(fx, nullptr);
    const std::size_t before = scene.roots().size();
    QVTPC::GlobalTPCEvents::OnLanding({0, 0, 0});      // no landing template named
    QVTPC::GlobalTPCEvents::OnWaterSplash({0, 0, 0});  // a template that does not exist
    EXPECT_EQ(scene.roots().size(), before);
    // A template that exists is named before the controller is disabled, so the unchanged root
    // count can only come from its not listening.
    fx->_landingPrefub = "prefabs/effects/LandingDust";
    fx->SetEnabled(false);
    QVTPC::GlobalTPCEvents::OnLanding({0, 0, 0});
    EXPECT_EQ(scene.roots().size(), before) << "a disabled controller does not listen";
    fx->SetEnabled(true);
    QVTPC::GlobalTPCEvents::OnLanding({1, 0, 2});
    ASSERT_EQ(Roots(scene, "LandingDust"), 1);
    // The field is called _landingPrefub. A key the component does not know is refused with a
    // ContentError, so a misspelt name in content does not pass unnoticed.
    EXPECT_THROW(scene.Instantiate(json::parse(R"({"name": "Bad", "components": [{"type": "SurfaceChangedEffectsController", "landing": "x"}]})")),
                 engine::ContentError);
}

TEST(LightProbeGenerator, RegenerateClearsTheGroupAndGroupsComeFromContent) {
    engine::Scene scene;
    QVTPC::RegisterSurfaceEffectComponents();
    engine::Node* n = scene.Instantiate(json::parse(
        R"({"name": "Probes", "components": [{"type": "LightProbeGroup"},
            {"type": "LightProbeGenerator", "groups": [{"area": 2, "offset": [0, 2, 0]}, {"area": 3}]}]})"));
    auto* gen = n->GetComponent<baseLogic::light::LightProbeGenerator>();
    ASSERT_NE(gen, nullptr);
    // The size is asserted before the groups are indexed, as a shorter list would be read past its
    // end.
    ASSERT_EQ(gen->groups.size(), 2u);
    EXPECT_EQ(gen->groups[0].area, 2);
    EXPECT_EQ(gen->groups[0].offset, (Vector3{0, 2, 0}));
    EXPECT_EQ(gen->groups[1].offset, (Vector3{0, 1.5f, 0})) << "the default offset";
    gen->Regenerate();
    scene.EndFrame();  // the scene frees destroyed components at the end of the frame
    EXPECT_EQ(n->GetComponent<baseLogic::light::LightProbeGroup>(), nullptr);
    // The second call finds no group on the node and must simply do nothing.
    gen->Regenerate();  // nothing left to clear
    // An offset needs three numbers; the two given here are a content error and are not filled up
    // with a zero.
    EXPECT_THROW(scene.Instantiate(json::parse(
                     R"({"name": "P", "components": [{"type": "LightProbeGenerator", "groups": [{"offset": [1, 2]}]}]})")),
                 engine::ContentError);
}

TEST(EffectShapes, ARippleIsARingThatWidensAndFades) {
    QVTPC::WaterCircle young{{2, 0, 3}, {0, 1, 0}, 0, 0.2f, 2.0f};
    // The older ripple is a copy that differs only in its age, so a difference in size or alpha
    // comes from age alone.
    QVTPC::WaterCircle old = young;
    old.age = 1.6f;
    // Measures a drawn ripple by its vertices: the farthest distance from the centre (2, 3) is the
    // radius, the strongest alpha the opacity. The centre is taken at the vertices' height of
    // 0.02, so the distance is level.
    auto extent = [](const QVTPC::WaterCircle& c, float& radius, float& alpha) {
        engine::EffectDrawList list;
        QVTPC::AppendRipple(c, list);
        radius = 0;
        alpha = 0;
        for (const engine::EffectVertex& v : list.blended) {
            EXPECT_NEAR(v.position.y, 0.02f, 1e-4f) << "on the water, just above it";
            radius = std::max(radius, Vector3::Distance(v.position, {2, 0.02f, 3}));
            alpha = std::max(alpha, v.color.a);
        }
        return list.blended.size();
    };
    float r0, a0, r1, a1;
    // An empty draw list would leave radius and alpha at 0 and make the comparisons below
    // meaningless, so the vertex counts are asserted first.
    ASSERT_GT(extent(young, r0, a0), 0u);
    ASSERT_GT(extent(old, r1, a1), 0u);
    EXPECT_GT(r1, r0 + 0.5f);
    EXPECT_LT(a1, a0);
}

TEST(EffectShapes, GrassTuftsStandOnTheShownBladesAndTheSignatureFollowsThem) {
    QVTPC::GrassField field;
    field.StepsDiameter = 6;
    field.Step = 2;
    std::mt19937 rng(3);
    // Stands in for a downward ray onto ground at y = 0. It misses when it starts below the ground
    // or ends above it: from 0.5 a ray of length 0.2 stops at 0.3 and hits nothing.
    auto flat = [](const Vector3& o, float len) -> std::optional<Vector3> {
        if (o.y < 0 || o.y - len > 0) return std::nullopt;
        return Vector3{o.x, 0, o.z};
    };
    // The signature of the empty field is kept as the mark to compare with, both once blades stand
    // and after they have gone again.
    const std::uint64_t none = QVTPC::GrassSignature(field);
    EXPECT_TRUE(QVTPC::GrassMesh(field).indices.empty());
    ASSERT_GT(field.Run({0, 0.5f, 0}, true, flat, rng), 0);
    const engine::MeshData mesh = QVTPC::GrassMesh(field);
    // Eight tufts of three leaves make 24 triangles for each blade, so a leaf is a single
    // triangle.
    EXPECT_EQ(mesh.triangleCount(), field.SpawnedCount() * 24) << "eight tufts of three leaves a blade";
    for (const Vector3& p : mesh.positions) {
        // The roots may reach 3 cm into the ground, which hides their lower edge, and no tip
        // stands higher than half a unit.
        EXPECT_GE(p.y, -0.03f);
        EXPECT_LE(p.y, 0.5f);
    }
    const std::uint64_t some = QVTPC::GrassSignature(field);
    EXPECT_NE(some, none);
    field.Run({0, 0.5f, 0}, false, flat, rng);  // below high quality every blade goes
    EXPECT_EQ(QVTPC::GrassSignature(field), none);
    EXPECT_TRUE(QVTPC::GrassMesh(field).indices.empty());
}

}  // namespace
