// What a frame shows besides the scene's solid and see-through shapes: unlit, blended
// triangles (trails, ripples, foam lying on the water, shore waves) and camera-facing
// particles (blood drops, sparks, dust, splashes), each either mixed over what is drawn
// or added to it as light. Game code fills the list from its effects; a renderer draws it
// after the scene, tested against the scene's depth without writing it.
#pragma once

#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/render/Color.hpp"

namespace engine {

struct EffectVertex {
    Vector3 position;
    Color color;
    // With `soft` the shape fades out toward u, v of length 1 (a round or oval blob).
    float u = 0, v = 0;
    bool soft = false;
};

struct Billboard {
    Vector3 position;
    float radius = 0.05f;
    Color color = Color::white();
    // Non-zero: the particle is drawn as a streak from position back along it (sparks).
    Vector3 streak;
};

struct EffectDrawList {
    std::vector<EffectVertex> blended;   // triangles, three vertices each
    std::vector<EffectVertex> additive;  // triangles whose colour is added as light
    std::vector<Billboard> particles;
    std::vector<Billboard> glowingParticles;

    void Clear() {
        blended.clear();
        additive.clear();
        particles.clear();
        glowingParticles.clear();
    }
    bool Empty() const { return blended.empty() && additive.empty() && particles.empty() && glowingParticles.empty(); }
    // A flat quad a, b, c, d (in order round its edge) as two triangles.
    void Quad(std::vector<EffectVertex>& into, const EffectVertex& a, const EffectVertex& b, const EffectVertex& c,
              const EffectVertex& d) {
        into.insert(into.end(), {a, b, c, a, c, d});
    }
};

}  // namespace engine
