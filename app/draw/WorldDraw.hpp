// Draws the world scene of the running game as a camera sees it, at a graphics quality
// level: the terrain and the other bare collision geometry as meshes, every look of the
// scene, the grass blades round the camera, then the effects (ripples, foam, shore
// waves, weapon trails, blood, sparks, dust) and the sun's flare. The window and the
// frame-time benchmark draw through it, so what is measured is what is shown.
//
// By level: 0 and 1 draw a third of the particles, 2 two thirds and no shadows; 3 (high)
// adds the sun's shadows from a 1024-texel map over 40 m round the camera (and the grass,
// which the grass generator grows at high quality only); 4 (ultra) a 2048-texel map over
// 70 m with filtered edges and shining water. Weapon trails show above level 1.
#pragma once

#include <cstdint>

#include "engine/render/Camera.hpp"
#include "engine/render/EffectDrawList.hpp"
#include "engine/render/RenderSettings.hpp"
#include "engine/window/GlRenderer.hpp"

namespace engine {
class Scene;
}

namespace skolvaran {

struct QualityLook {
    bool shadows = false;
    int shadowMapSize = 1024;
    float shadowDistance = 40;
    bool softShadows = false;
    float particleDensity = 1;
    bool waterShine = false;
};
QualityLook LookFor(int quality);

class WorldDraw {
  public:
    explicit WorldDraw(engine::GlRenderer& renderer) : renderer_(renderer) {}
    ~WorldDraw();
    WorldDraw(const WorldDraw&) = delete;
    WorldDraw& operator=(const WorldDraw&) = delete;

    // One frame of `scene` (nothing but the sky and background without one). The camera's
    // far plane follows the level's reach; `underWaterFog` > 0 closes the fog in to it.
    void Draw(engine::Scene* scene, engine::Camera& camera, int quality, int width, int height,
              float underWaterFog = 0);
    // The world's geometry is built again before the next frame (a new world).
    void Invalidate() { geometryDirty_ = true; }
    const engine::EffectDrawList& effects() const { return effects_; }
    std::size_t grassTriangles() const { return grassTriangles_; }

  private:
    void Rebuild(const engine::Scene& scene);
    void UpdateGrass();

    engine::GlRenderer& renderer_;
    engine::GlRenderer::MeshId bareMesh_ = -1, terrainMesh_ = -1, grassMesh_ = -1;
    const engine::Scene* geometryScene_ = nullptr;
    bool geometryDirty_ = true;
    std::uint64_t grassSignature_ = 0;
    std::size_t grassTriangles_ = 0;
    engine::EffectDrawList effects_;
};

}  // namespace skolvaran
