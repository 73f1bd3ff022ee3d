// A burst of particles thrown out once from its node when it starts: blood drops, sparks,
// landing dust, a splash. Each particle leaves along a random direction within `spread`
// degrees of the node's forward (or of world up with "axis": "up"), at `speed` less up to
// `speedJitter` of it, falls with `gravity` (negative: rises, as dust does), is slowed by
// `drag` and fades out over its life (`lifetime`, each particle 60..100 % of it). The
// motion is worked out from the burst's age, so drawing needs no per-frame state and the
// same burst looks the same every run. Content form (every field optional):
//   { "type": "ParticleBurst", "count": 24, "color": "#a0080a", "endColor": "#50000080",
//     "speed": 3, "speedJitter": 0.5, "spread": 35, "gravity": 9.81, "drag": 0,
//     "size": 0.05, "grow": 0, "lifetime": 0.9, "axis": "forward", "streaks": false,
//     "glow": false }
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/Color.hpp"
#include "engine/render/EffectDrawList.hpp"
#include "engine/scene/Component.hpp"

namespace engine {

class ParticleBurst : public Component {
  public:
    int count = 20;
    Color color{0.63f, 0.03f, 0.04f, 1};
    Color endColor{0.35f, 0.0f, 0.0f, 0};
    float speed = 3;
    float speedJitter = 0.5f;  // share of the speed a particle may lose, 0..1
    float spread = 35;         // degrees from the axis, 0..180
    float gravity = 9.81f;
    float drag = 0;
    float size = 0.05f;  // radius at birth
    float grow = 0;      // radius gained per second
    float lifetime = 0.9f;
    bool upAxis = false;
    bool streaks = false;
    bool glow = false;

    // Seconds since the burst started; advanced by the frame's game time.
    float age = 0;
    // Share of the particles drawn (lower graphics quality draws fewer).
    static inline float density = 1.0f;

    // The particles alive now, appended to `out`.
    void Emit(std::vector<Billboard>& out) const;
    bool Finished() const { return age > lifetime; }

    static const std::vector<ParticleBurst*>& All();

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;

  private:
    std::uint32_t seed_ = 1;
};

}  // namespace engine
