// What the effects of the running world look like, as lists a renderer draws: water
// ripples as widening rings, stream foam as soft flecks and shore waves as long soft
// swells on the water, weapon trails as fading ribbons from grip to tip, and the particle
// bursts (blood, sparks, dust, splashes) as camera-facing particles. The grass blades of
// the grass generator become one lit mesh of leaf tufts, rebuilt only when the blades move.
#pragma once

#include <cstdint>

#include "engine/render/Camera.hpp"
#include "engine/render/EffectDrawList.hpp"
#include "engine/render/PrimitiveMesh.hpp"

namespace QVTPC {

class GrassField;
struct WaterCircle;
struct WaterParticle;

// Everything the live effects show now, appended to `out`.
void CollectEffects(const engine::Camera& camera, engine::EffectDrawList& out);

// The pieces, for tests and for drawing single effects.
void AppendRipple(const WaterCircle& ripple, engine::EffectDrawList& out);
void AppendFoam(const WaterParticle& particle, engine::EffectDrawList& out);
void AppendShoreWave(const WaterParticle& particle, engine::EffectDrawList& out);

// The shown blades as tufts of leaves standing on the ground (empty when none show).
engine::MeshData GrassMesh(const GrassField& field);
// Changes whenever the shown blades change, so the mesh is rebuilt only then.
std::uint64_t GrassSignature(const GrassField& field);

}  // namespace QVTPC
