// The world frame: shadow pass, geometry, looks, grass, effects.
#include "app/draw/WorldDraw.hpp"

#include <algorithm>

#include "engine/math/Quaternion.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleBurst.hpp"
#include "engine/render/PrimitiveMesh.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Time.hpp"
#include "environment/EffectsPresentation.hpp"
#include "environment/WaterSurfaceEffects.hpp"
#include "ui/Screens.hpp"

namespace skolvaran {
namespace {

const engine::Color kBareGeometry{0.42f, 0.55f, 0.30f, 1};  // collision shapes without a look
constexpr float kMoonLight = 0.3f;  // the moon's light at midnight
constexpr float kMoonRise = 0.3f;   // the sun's light below which the moon shows

// The world's static solid shapes that have no look of their own, as one mesh, so the
// world is not drawn floating in the sky: height fields (terrain) coloured by height and
// slope, everything else flat in one colour.
engine::MeshData BareGeometry(const engine::Scene& scene, bool terrain) {
    std::vector<engine::Vector3> vertices;
    std::vector<int> indices;
    for (const auto& root : scene.roots())
        for (engine::Collider* c : root->GetComponentsInChildren<engine::Collider>()) {
            if (!c->enabled() || c->isTrigger() || c->attachedRigidbody()) continue;
            if (c->node()->GetComponent<engine::MeshRenderer>()) continue;
            if ((dynamic_cast<engine::HeightFieldCollider*>(c) != nullptr) != terrain) continue;
            c->AppendTriangles(vertices, indices);
        }
    return terrain ? engine::TerrainMesh(vertices, indices) : engine::FlatMesh(vertices, indices);
}

}  // namespace

QualityLook LookFor(int quality) {
    QualityLook look;
    look.particleDensity = quality <= 1 ? 0.35f : quality == 2 ? 0.7f : 1.0f;
    if (quality >= 3) {
        look.shadows = true;
        look.shadowMapSize = quality >= 4 ? 2048 : 1024;
        look.shadowDistance = quality >= 4 ? 70.0f : 40.0f;
        look.softShadows = quality >= 4;
    }
    look.waterShine = quality >= 4;
    return look;
}

WorldDraw::~WorldDraw() {
    for (auto id : {bareMesh_, terrainMesh_, grassMesh_})
        if (id >= 0) renderer_.Release(id);
}

void WorldDraw::Rebuild(const engine::Scene& scene) {
    if (bareMesh_ >= 0) renderer_.Release(bareMesh_);
    if (terrainMesh_ >= 0) renderer_.Release(terrainMesh_);
    engine::MeshData bare = BareGeometry(scene, false);
    bareMesh_ = bare.indices.empty() ? -1 : renderer_.Upload(bare);
    engine::MeshData terrain = BareGeometry(scene, true);
    terrainMesh_ = terrain.indices.empty() ? -1 : renderer_.Upload(terrain);
    geometryScene_ = &scene;
    geometryDirty_ = false;
    grassSignature_ = 0;
}

void WorldDraw::UpdateGrass() {
    const QVTPC::GrassGenerator* grass = QVTPC::GrassGenerator::inst;
    const std::uint64_t signature = grass ? QVTPC::GrassSignature(grass->Field()) : 0;
    if (signature == grassSignature_ && (grassMesh_ >= 0 || signature == 0)) return;
    grassSignature_ = signature;
    if (grassMesh_ >= 0) renderer_.Release(grassMesh_);
    grassMesh_ = -1;
    grassTriangles_ = 0;
    if (!grass) return;
    engine::MeshData mesh = QVTPC::GrassMesh(grass->Field());
    grassTriangles_ = mesh.triangleCount();
    if (!mesh.indices.empty()) grassMesh_ = renderer_.Upload(mesh);
}

void WorldDraw::Draw(engine::Scene* scene, engine::Camera& camera, int quality, int w, int h, float underWaterFog) {
    // The quality level decides how far the world is drawn and where the fog closes in.
    const auto reach = QualitySettingsController::ReachFor(quality);
    const QualityLook look = LookFor(quality);
    camera.farClipPlane = reach.farClip;
    engine::RenderSettings settings = engine::RenderSettings::ForFrame();
    settings.fogStartDistance = std::min(settings.fogStartDistance, reach.fogStart);
    settings.fogEndDistance = std::min(settings.fogEndDistance, reach.fogEnd);
    if (underWaterFog > 0) {
        settings.fogEndDistance = std::min(settings.fogEndDistance, underWaterFog);
        settings.fogStartDistance = std::min(settings.fogStartDistance, underWaterFog * 0.1f);
    }
    // By night the moon lights the valley dimly from high in the south-west, and the sky
    // shows its disc where the sun's would be; it takes over once it gives more light.
    const float moon = kMoonLight * std::clamp(1.0f - settings.lightIntensity / kMoonRise, 0.0f, 1.0f);
    if (moon > settings.lightIntensity) {
        settings.lightRotation = engine::Quaternion::Euler(55, 200, 0);
        settings.lightColor = {0.62f, 0.70f, 0.95f, 1};
        settings.lightIntensity = moon;
        settings.lensFlare = false;
        settings.shadowStrength *= 0.6f;
    }
    settings.shadows = look.shadows;
    settings.shadowMapSize = look.shadowMapSize;
    settings.shadowDistance = look.shadowDistance;
    settings.softShadows = look.softShadows;
    settings.waterShine = look.waterShine;
    settings.time = engine::Time::time();
    if (scene && (geometryDirty_ || scene != geometryScene_)) Rebuild(*scene);
    if (scene) UpdateGrass();

    if (scene && renderer_.BeginShadows(camera, settings)) {
        if (terrainMesh_ >= 0) renderer_.DrawShadowMesh(terrainMesh_, engine::Matrix4x4::identity());
        if (bareMesh_ >= 0) renderer_.DrawShadowMesh(bareMesh_, engine::Matrix4x4::identity());
        renderer_.DrawSceneShadows(*scene);
        renderer_.EndShadows();
    }
    renderer_.BeginFrame(camera, settings, w, h);
    if (!scene) return;
    if (bareMesh_ >= 0) renderer_.DrawMesh(bareMesh_, engine::Matrix4x4::identity(), kBareGeometry);
    if (terrainMesh_ >= 0) renderer_.DrawMesh(terrainMesh_, engine::Matrix4x4::identity(), engine::Color::white());
    if (grassMesh_ >= 0) renderer_.DrawMesh(grassMesh_, engine::Matrix4x4::identity(), engine::Color::white());
    renderer_.DrawScene(*scene);
    engine::ParticleBurst::density = look.particleDensity;
    effects_.Clear();
    QVTPC::CollectEffects(camera, effects_);
    renderer_.DrawEffects(effects_);
    renderer_.FinishFrame();
}

}  // namespace skolvaran
