// Presentation of water, grass and lava around the camera.
//
// Ripples: WaterCirclesEffectController listens to GlobalTPCEvents::OnWaterCircle while
// enabled and keeps a bounded pool of ripples (the oldest is reused when it is full); a
// ripple farther than 20 units from the camera is not made, and each lives `lifeTime` s.
// Shore waves and river foam: emission points are computed once when the level is built
// (BakeShoreWaves / BakeStreamFoam) and particles are emitted from a random batch of up to
// 100 points near the camera, a few every 0.1 s.
// Grass: GrassGenerator keeps a bounded pool of blades placed on grass triangles of the
// terrain in a grid around the camera, re-placed when the camera has moved 5 units.
// Content forms:
//   { "type": "WaterCirclesEffectController", "lifeTime": 2, "capacity": 64 }
//   { "type": "WaterSurfaceEffectsController", "center": [x,y,z], "extents": [x,y,z] }
//   { "type": "StreamRiverEffectController", "center": [x,y,z], "extents": [x,y,z] }
//   { "type": "GrassGenerator", "maxSlope": 0.9, "capacity": 3000 }
//   { "type": "LavaMaterialsEffect", "maxColor": "#ff6010", "minColor": "#801000" }
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/Color.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

using engine::Vector3;

struct PointData {
    Vector3 startPosition;
    Vector3 direction;
    Vector3 rotation3d;  // degrees
    float speed = 1.0f;
};

struct WaterRayHit {
    Vector3 point;
    Vector3 normal;
};
// (origin, direction, length, layer mask) → the nearest hit.
using WaterRaycast = std::function<std::optional<WaterRayHit>(const Vector3&, const Vector3&, float, int)>;

constexpr int kWaterLayerMask = 16;

// Shore waves: grid points of the water's bounds, rays down onto flat water, then a ring of
// eight rays finds sloped shores with enough open water in front of them.
std::vector<PointData> BakeShoreWaves(const Vector3& boundsCenter, const Vector3& extents, float stepWave,
                                      float waveMinSpace, float waveDistFromEdge, const WaterRaycast& ray);
// Current foam: hits on sloped water flow down the slope, faster the steeper it is.
std::vector<PointData> BakeStreamFoam(const Vector3& boundsCenter, const Vector3& extents, float stepWave,
                                      const WaterRaycast& ray);

struct WaterParticle {
    Vector3 position;
    Vector3 velocity;
    Vector3 rotation3d;
    float age = 0.0f;
    float lifeTime = 0.0f;
};

// The emitting half of a water body: batches of baked points near the camera.
class WaterPointEmitter {
  public:
    static constexpr int kBatchSize = 100;
    static constexpr int kMaxDraws = 1000;

    std::vector<PointData> bakedPoints;
    float spawnInterval = 0.1f;
    int spawnByFrame = 1;
    float spawnDist = 150.0f;
    float lifeTime = 10.0f;
    size_t maxParticles = 2000;

    // One frame at game time `now`; `dt` ages the particles.
    void Tick(double now, float dt, const Vector3& camera, std::mt19937& rng);
    const std::vector<WaterParticle>& Particles() const { return particles_; }
    const std::vector<PointData>& Batch() const { return points_; }

  private:
    void NewBatch(const Vector3& camera, std::mt19937& rng);
    std::vector<PointData> points_;
    size_t currentIndex_ = 0;
    double nextTimeSpawn_ = -1e300;
    std::vector<WaterParticle> particles_;
};

struct WaterCircle {
    Vector3 position;
    Vector3 normal;
    float angle = 0.0f;  // whole degrees about the normal
    float age = 0.0f;
    float LifeTime = 2.0f;
};

// A bounded ripple pool. Not a component so it can be driven without a scene.
class RipplePool {
  public:
    static constexpr float kMaxCameraDistance = 20.0f;
    explicit RipplePool(size_t capacity = 64, float lifeTime = 2.0f) : capacity_(capacity ? capacity : 1), lifeTime_(lifeTime) {}
    // False when too far from the camera.
    bool Spawn(const Vector3& position, const Vector3& direction, const Vector3& camera, std::mt19937& rng);
    void Tick(float dt);
    const std::vector<WaterCircle>& Active() const { return circles_; }
    size_t Capacity() const { return capacity_; }

  private:
    size_t capacity_;
    float lifeTime_;
    std::vector<WaterCircle> circles_;
};

// Grass: a grid of cells around the camera; a ray down from each cell outside the previous
// run's sphere places a blade where it meets a grass triangle.
class GrassField {
  public:
    struct Blade {
        Vector3 position;
        float yaw = 0.0f;
        bool shown = false;
    };
    // (origin, length) → the hit point when the ray meets a grass triangle.
    using GrassRay = std::function<std::optional<Vector3>(const Vector3&, float)>;

    int StepsDiameter = 50;
    float Step = 2.0f;
    size_t capacity = 3000;  // the most blades ever made

    GrassField();
    float Radius() const { return Step + Step * static_cast<float>(StepsDiameter / 2); }
    // One generation run; returns the number of blades placed.
    int Run(const Vector3& camera, bool highQuality, const GrassRay& ray, std::mt19937& rng);
    size_t SpawnedCount() const { return spawned_.size(); }
    size_t PoolCount() const { return pool_.size(); }
    const std::vector<Blade>& Blades() const { return blades_; }
    const std::vector<size_t>& Spawned() const { return spawned_; }

  private:
    void ReturnToPool(size_t i);
    std::vector<Blade> blades_;
    std::vector<size_t> pool_;
    std::vector<size_t> spawned_;
    Vector3 prevCenterPos_;
    bool havePrev_ = false;
};

// Lava: texture offset and emission colour at game time t.
struct LavaLook {
    float offsetX = 0.0f, offsetY = 0.0f;
    engine::Color emisColor;
};
LavaLook LavaAt(float t, const engine::Color& maxColor, const engine::Color& minColor, float offsetMultiplier = 0.1f,
                float offsetSpeedMultiplier = 1.0f, float colorSpeedMultiplier = 1.0f);

// The water's look by quality: the high material and reflections only at ultra quality.
struct WaterLook {
    bool highMaterial = false;
    bool reflections = false;
};
WaterLook WaterLookFor(bool ultraQuality);

// ---- Scene components ----

class WaterCirclesEffectController : public engine::Component {
  public:
    static inline WaterCirclesEffectController* inst = nullptr;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override {
        ConfigureAt(config, engine::json::JsonPlace("WaterCirclesEffectController"));
    }
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Spawn(const Vector3& position, const Vector3& direction);
    const RipplePool& Pool() const { return pool_; }

  private:
    RipplePool pool_;
    Event<Vector3, Vector3>::Token token_ = 0;
    std::mt19937 rng_{12};
};

class WaterSurfaceEffectsController : public engine::Component {
  public:
    static inline std::vector<WaterSurfaceEffectsController*> all;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override {
        ConfigureAt(config, engine::json::JsonPlace("WaterSurfaceEffectsController"));
    }
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;
    const WaterPointEmitter& Emitter() const { return emitter_; }
    // Current foam (a stream) rather than shore waves.
    bool Stream() const { return IsStream(); }

  protected:
    virtual bool IsStream() const { return false; }
    Vector3 center_;
    // The most probe points a box's grid (its extents over the step) may have.
    static constexpr long kMaxGridPoints = 100000;
    Vector3 extents_{5, 1, 5};
    float stepWave_ = 5.0f;
    float waveMinSpace_ = 15.0f;
    float waveDistFromEdge_ = 10.0f;
    WaterPointEmitter emitter_;
    std::mt19937 rng_{34};
};

class StreamRiverEffectController : public WaterSurfaceEffectsController {
  protected:
    bool IsStream() const override { return true; }
};

class GrassGenerator : public engine::Component {
  public:
    static inline GrassGenerator* inst = nullptr;
    float Delay = 1.0f;
    static constexpr float kDefaultMaxSlope = 0.9f;
    float maxSlope = kDefaultMaxSlope;  // the least up component of a grass triangle's normal
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override {
        ConfigureAt(config, engine::json::JsonPlace("GrassGenerator"));
    }
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    const GrassField& Field() const { return field_; }
    // Where a blade would stand for a cell ray from `origin` down `length`: the hit on open,
    // flat (normal's up component at least `maxSlope`), grassy terrain, or nothing.
    static std::optional<Vector3> GrassAt(const Vector3& origin, float length, float maxSlope);
    // How high above the ground a roof or floor still keeps the grass from growing.
    static constexpr float kRoofSearch = 30.0f;

  private:
    GrassField field_;
    std::mt19937 rng_{56};
    double nextRun_ = 0.0;
};

class LavaMaterialsEffect : public engine::Component {
  public:
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override {
        ConfigureAt(config, engine::json::JsonPlace("LavaMaterialsEffect"));
    }
    void Update() override;
    const LavaLook& Look() const { return look_; }

  private:
    engine::Color maxColor_{1.0f, 0.45f, 0.1f, 1.0f};
    engine::Color minColor_{0.5f, 0.06f, 0.0f, 1.0f};
    float offsetMultiplier_ = 0.1f, offsetSpeedMultiplier_ = 1.0f, colorSpeedMultiplier_ = 1.0f;
    LavaLook look_;
};

// The under-water screen effect: on exactly while the player is under water.
struct CameraWaterPostProcess {
    static inline bool enabled = false;
};

void RegisterWaterComponents();

}  // namespace QVTPC
