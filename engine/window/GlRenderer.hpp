// Draws a scene with OpenGL 3.3: every visible MeshRenderer as its primitive through
// shapeToWorld() in its colour (see-through colours blended after the solid ones; a mesh's
// vertex colours multiply the draw colour), lit by one directional light (Lambert plus ambient,
// darkened where the depth map of the casters seen from the sun says the sun is hidden),
// faded into distance fog, over the background colour, seen through a Camera; after the scene
// the effects (blended and added triangles, camera-facing particles). The unit
// primitives are uploaded once (one vertex array each; capsules one per cap height);
// other meshes, such as the world's bare collision geometry, can be uploaded and drawn
// beside them. Needs a current GL context for its whole life.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/math/Matrix4x4.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/Color.hpp"
#include "engine/render/EffectDrawList.hpp"
#include "engine/render/PrimitiveMesh.hpp"
#include "engine/render/RenderSettings.hpp"

namespace engine {

class Scene;

class GlRenderer {
  public:
    using MeshId = int;
    struct Stats {
        int draws = 0;
        std::int64_t triangles = 0;
        int shadowDraws = 0;
    };

    // Throws std::runtime_error when the shaders do not build.
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    MeshId Upload(const MeshData& mesh);
    void Release(MeshId mesh);

    // Sun shadows, before BeginFrame: BeginShadows starts the depth map of the casters round
    // the camera (false, and nothing to do, when the settings have no shadows or the sun is
    // down); the casters are then drawn with DrawShadowMesh / DrawSceneShadows, and
    // BeginFrame shades the frame with the map. A frame without a shadow pass has none.
    bool BeginShadows(const Camera& camera, const RenderSettings& settings);
    void DrawShadowMesh(MeshId mesh, const Matrix4x4& toWorld);
    void DrawSceneShadows(const Scene& scene);
    void EndShadows();
    // Clears to the background, draws the sky dome when the settings have one, and sets the
    // camera and lights for the draws after it.
    void BeginFrame(const Camera& camera, const RenderSettings& settings, int width, int height);
    // After the scene: the sun's lens flare when the settings have one and the sun is in view.
    void FinishFrame();
    void DrawScene(const Scene& scene);
    void DrawMesh(MeshId mesh, const Matrix4x4& toWorld, const Color& color);
    void DrawPrimitive(PrimitiveType type, const Vector3& size, const Matrix4x4& toWorld, const Color& color);
    // After the scene: the effects, tested against its depth without hiding one another.
    void DrawEffects(const EffectDrawList& list);
    // Counts of the draws since BeginFrame.
    const Stats& stats() const { return stats_; }

  private:
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int indexCount = 0;
    };
    MeshId PrimitiveMeshFor(PrimitiveType type, const Vector3& size);
    void DrawSky();
    void ResizeShadowMap(int size);

    struct Frame {
        Camera camera;
        RenderSettings settings;
        Matrix4x4 viewProj;
        float aspect = 1;
    } frame_;
    unsigned skyProgram_ = 0, flareProgram_ = 0, emptyVao_ = 0;
    int uSkyModel_ = -1, uSkyViewProj_ = -1, uSkyCamera_ = -1, uSkyColor_ = -1, uSkyOffset_ = -1, uSkySun_ = -1,
        uSkySunColor_ = -1, uSkyFog_ = -1;
    int uFlareSun_ = -1, uFlareAspect_ = -1, uFlareStrength_ = -1, uFlareColor_ = -1;

    unsigned program_ = 0;
    int uModel_ = -1, uViewProj_ = -1, uNormal_ = -1, uColor_ = -1, uLightDir_ = -1, uLightColor_ = -1,
        uAmbient_ = -1, uCameraPos_ = -1, uFogMode_ = -1, uFogColor_ = -1, uFogParams_ = -1;
    int uLightViewProj_ = -1, uNormalOffset_ = -1, uShadowMap_ = -1, uShadows_ = -1, uShadowTexel_ = -1,
        uShadowStrength_ = -1, uDepthBias_ = -1, uWaterShine_ = -1, uTime_ = -1;

    unsigned shadowProgram_ = 0, shadowFbo_ = 0, shadowTex_ = 0;
    int uShadowModel_ = -1, uShadowViewProj_ = -1;
    int shadowSize_ = 0;
    bool shadowComplete_ = false, inShadowPass_ = false, shadowsPending_ = false;
    Matrix4x4 lightViewProj_ = Matrix4x4::identity();
    float shadowTexelWorld_ = 0, shadowDepthRange_ = 1;

    unsigned effectProgram_ = 0, fxVao_ = 0, fxVbo_ = 0;
    int uFxViewProj_ = -1, uFxCamera_ = -1, uFxFogMode_ = -1, uFxFogColor_ = -1, uFxFogParams_ = -1,
        uFxAdditive_ = -1, uFxLit_ = -1;
    std::vector<float> fxScratch_;

    std::vector<GpuMesh> meshes_;  // by MeshId; a released slot has vao 0
    MeshId primitives_[5] = {-1, -1, -1, -1, -1};
    std::map<int, MeshId> capsules_;  // by cap height in 1/64
    Stats stats_;
};

}  // namespace engine
