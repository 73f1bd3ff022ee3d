// Shapes of the water, trail, particle and grass effects.
#include "environment/EffectsPresentation.hpp"

#include <algorithm>
#include <cmath>

#include "combat/MeleeWeaponTrailEffect.hpp"
#include "engine/render/ParticleBurst.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "environment/WaterSurfaceEffects.hpp"

namespace QVTPC {
namespace {

using engine::Color;
using engine::EffectVertex;
using engine::Vector3;

// Turns the state of water, weapon trails, particle bursts and grass into geometry. CollectEffects
// walks the live effects and appends quads to a draw list, through AppendRipple, AppendFoam and
// AppendShoreWave, which build on Ring and Blob. GrassMesh instead builds a whole mesh, and
// GrassSignature condenses the spawned blades into one number that can be compared. The shapes
// keep no state here: they follow from the effect's own data, its age and a position hash.
constexpr float kPi = 3.14159265f;

// Two unit directions across `normal`.
void Across(const Vector3& normal, Vector3& a, Vector3& b) {
    // A normal too short to normalise is replaced by straight up.
    const Vector3 n = normal.sqrMagnitude() > 1e-8f ? normal.normalized() : Vector3::up();
    // The helper axis must not be nearly parallel to n, or the cross product would vanish. For a
    // flat surface (n.y = 1) forward is used, for a wall (n.y = 0) up.
    a = Vector3::Cross(n, std::abs(n.y) < 0.9f ? Vector3::up() : Vector3::forward()).normalized();
    b = Vector3::Cross(n, a).normalized();
}

// A 0..1 value from a position (the same blade always grows the same way).
float Hash(float x, float z, int salt) {
    // The large factor pushes the sine's fine digits above the decimal point, and the fraction
    // that remains looks random. Different salts give different values for the same place.
    const float h = std::sin(x * 12.9898f + z * 78.233f + static_cast<float>(salt) * 37.719f) * 43758.5453f;
    return h - std::floor(h);
}

// `width` is the reach to each side of `radius`, so the band is twice that wide. Each of the 28
// segments is an inner and an outer quad that share the bright middle line.
void Ring(engine::EffectDrawList& out, const Vector3& centre, const Vector3& a, const Vector3& b, float radius,
          float width, const Color& color) {
    constexpr int kSegments = 28;
    Color edge = color;
    edge.a = 0;
    for (int i = 0; i < kSegments; ++i) {
        const float t0 = 2 * kPi * static_cast<float>(i) / kSegments, t1 = 2 * kPi * static_cast<float>(i + 1) / kSegments;
        const Vector3 d0 = a * std::cos(t0) + b * std::sin(t0), d1 = a * std::cos(t1) + b * std::sin(t1);
        // Bright in the middle of the ring's width, fading to both sides.
        const Vector3 in0 = centre + d0 * (radius - width), in1 = centre + d1 * (radius - width);
        const Vector3 mid0 = centre + d0 * radius, mid1 = centre + d1 * radius;
        const Vector3 out0 = centre + d0 * (radius + width), out1 = centre + d1 * (radius + width);
        out.Quad(out.blended, {in0, edge}, {in1, edge}, {mid1, color}, {mid0, color});
        out.Quad(out.blended, {mid0, color}, {mid1, color}, {out1, edge}, {out0, edge});
    }
}

// A flat soft oval on the plane of a and b.
void Blob(engine::EffectDrawList& out, const Vector3& centre, const Vector3& a, const Vector3& b, const Color& c) {
    // a and b are half-axes, so the quad measures 2|a| by 2|b|. The corner values from -1 to 1 put
    // 0 at the centre.
    out.Quad(out.blended, {centre - a - b, c, -1, -1, true}, {centre + a - b, c, 1, -1, true},
             {centre + a + b, c, 1, 1, true}, {centre - a + b, c, -1, 1, true});
}

}  // namespace

void AppendRipple(const WaterCircle& r, engine::EffectDrawList& out) {
    // Keeps the division below valid for a lifetime of 0.
    const float life = std::max(r.LifeTime, 0.01f);
    const float f = std::clamp(r.age / life, 0.0f, 1.0f);
    Vector3 a, b;
    Across(r.normal, a, b);
    const Vector3 n = r.normal.sqrMagnitude() > 1e-8f ? r.normal.normalized() : Vector3::up();
    // Lifted slightly along the normal so the ring does not lie in the same plane as the water.
    const Vector3 centre = r.position + n * 0.02f;
    // Rises quickly, then dies away: 0.2 at birth, 0.92 at f = 0.08 where the rise ends, and 0 at
    // the end of life.
    const float fade = (1.0f - f) * std::min(1.0f, f * 10.0f + 0.2f);
    // An outer ring and a weaker one following it.
    Ring(out, centre, a, b, 0.15f + 1.1f * std::sqrt(f), 0.06f + 0.05f * f, Color{0.92f, 0.96f, 1.0f, 0.75f * fade});
    // The second ring starts after 15% of the life; the test also keeps the square root's argument
    // positive.
    if (f > 0.15f)
        Ring(out, centre, a, b, 0.1f + 0.7f * std::sqrt(f - 0.15f), 0.05f, Color{0.92f, 0.96f, 1.0f, 0.45f * fade});
}

void AppendFoam(const WaterParticle& p, engine::EffectDrawList& out) {
    const float life = std::max(p.lifeTime, 0.01f);
    const float f = std::clamp(p.age / life, 0.0f, 1.0f);
    // The hash varies the size between particles without using the age, so only the last term
    // makes a particle grow over its life. The result lies between 0.18 and 0.4.
    const float size = 0.18f + 0.12f * Hash(p.rotation3d.x + p.velocity.x, p.velocity.z, 1) + 0.1f * f;
    Vector3 flow = Vector3{p.velocity.x, 0, p.velocity.z};
    // A particle with almost no horizontal speed has no direction of its own, so a fixed one is
    // used.
    flow = flow.sqrMagnitude() > 1e-6f ? flow.normalized() : Vector3::forward();
    const Vector3 side = Vector3::Cross(Vector3::up(), flow);
    // Stretched 1.6 times along the flow. The sine makes it fade in and out: alpha 0 at both ends
    // of its life and 0.7 halfway.
    Blob(out, p.position, flow * (size * 1.6f), side * size, Color{0.95f, 0.97f, 1.0f, 0.7f * std::sin(kPi * f)});
}

void AppendShoreWave(const WaterParticle& p, engine::EffectDrawList& out) {
    const float life = std::max(p.lifeTime, 0.01f);
    const float f = std::clamp(p.age / life, 0.0f, 1.0f);
    Vector3 toShore = Vector3{p.velocity.x, 0, p.velocity.z};
    toShore = toShore.sqrMagnitude() > 1e-6f ? toShore.normalized() : Vector3::forward();
    const Vector3 along = Vector3::Cross(Vector3::up(), toShore);
    // A long swell that grows toward the shore and breaks white as it arrives.
    const float length = 1.5f + 2.0f * f, depth = 0.25f + 0.2f * f;
    // The second factor weights the later part of the life: alpha is 0.375 at f = 0.5, and about
    // 0.31 at f = 0.75 against 0.18 at f = 0.25.
    const float alpha = 0.5f * std::sin(kPi * f) * (0.5f + 0.5f * f);
    // The long axis runs along the shore, across the direction of travel, and the short one points
    // toward it.
    Blob(out, p.position + Vector3{0, -0.1f, 0}, along * length, toShore * depth, Color{0.93f, 0.96f, 1.0f, alpha});
}

// Appends to `out` without clearing it, so the caller decides what the list holds beforehand.
void CollectEffects(const engine::Camera& camera, engine::EffectDrawList& out) {
    if (const WaterCirclesEffectController* ripples = WaterCirclesEffectController::inst;
        ripples && ripples->node() && ripples->node()->activeInHierarchy())
        for (const WaterCircle& r : ripples->Pool().Active()) AppendRipple(r, out);
    for (const WaterSurfaceEffectsController* water : WaterSurfaceEffectsController::all) {
        if (!water->node() || !water->node()->activeInHierarchy()) continue;
        for (const WaterParticle& p : water->Emitter().Particles()) {
            // Foam and waves beyond the far plane could not be seen, so no quads are spent on
            // them.
            if (Vector3::Distance(p.position, camera.position) > camera.farClipPlane) continue;
            if (water->Stream()) AppendFoam(p, out);
            else AppendShoreWave(p, out);
        }
    }
    const float now = engine::Time::time();
    for (const MeleeWeaponTrailEffect* trail : MeleeWeaponTrailEffect::All()) {
        const auto& s = trail->Samples();
        const float length = std::max(trail->trail.time, 0.01f);
        // Each quad joins two neighbouring samples, so a trail with fewer than two draws nothing.
        for (std::size_t i = 1; i < s.size(); ++i) {
            // Fades from the newest position back to the oldest, and from the tip to the grip.
            const float a0 = std::clamp(1.0f - (now - s[i - 1].time) / length, 0.0f, 1.0f) * 0.75f;
            const float a1 = std::clamp(1.0f - (now - s[i].time) / length, 0.0f, 1.0f) * 0.75f;
            const Color tip0{0.92f, 0.95f, 1.0f, a0}, tip1{0.92f, 0.95f, 1.0f, a1};
            const Color grip0{0.92f, 0.95f, 1.0f, a0 * 0.15f}, grip1{0.92f, 0.95f, 1.0f, a1 * 0.15f};
            out.Quad(out.blended, {s[i - 1].base, grip0}, {s[i].base, grip1}, {s[i].tip, tip1}, {s[i - 1].tip, tip0});
        }
    }
    for (const engine::ParticleBurst* burst : engine::ParticleBurst::All())
        burst->Emit(burst->glow ? out.glowingParticles : out.particles);
}

// A shown blade becomes 8 tufts of 3 leaves, each leaf one triangle: 24 triangles and 72 vertices.
// The variation comes from hashes and the blade's yaw, so rebuilding an unchanged field gives the
// same mesh.
engine::MeshData GrassMesh(const GrassField& field) {
    engine::MeshData mesh;
    const auto& blades = field.Blades();
    constexpr int kTufts = 8;
    for (std::size_t idx : field.Spawned()) {
        const GrassField::Blade& blade = blades[idx];
        if (!blade.shown) continue;
        for (int t = 0; t < kTufts; ++t) {
            // Tufts scattered round the blade's point, each a few leaves of its own height.
            const float ox = (Hash(blade.position.x, blade.position.z, t * 3 + 1) - 0.5f) * 1.9f;
            const float oz = (Hash(blade.position.x, blade.position.z, t * 3 + 2) - 0.5f) * 1.9f;
            // The root sits a little below the blade's point, so the leaves do not appear to
            // float.
            const Vector3 root = blade.position + Vector3{ox, -0.02f, oz};
            const float height = 0.18f + 0.22f * Hash(root.x, root.z, 7);
            const float shade = Hash(root.x, root.z, 9);
            // From darker than the ground at the root to a fresh green at the tip.
            const Color base{0.20f + 0.04f * shade, 0.36f + 0.06f * shade, 0.13f, 1};
            const Color top{0.34f + 0.12f * shade, 0.60f + 0.08f * shade, 0.20f + 0.04f * shade, 1};
            for (int leaf = 0; leaf < 3; ++leaf) {
                // Leaves of a tuft stand 60 degrees apart and each tuft is turned 47 more: blade
                // yaw 10, t = 2, leaf = 1 gives 10 + 94 + 60 = 164 degrees.
                const float yaw = (blade.yaw + static_cast<float>(t) * 47.0f + static_cast<float>(leaf) * 60.0f) * kPi / 180.0f;
                const Vector3 across{std::cos(yaw) * 0.045f, 0, std::sin(yaw) * 0.045f};
                // At right angles to `across`, so the tip tilts forward or back by up to 0.06 and
                // not along the leaf's width.
                const Vector3 lean = Vector3{-std::sin(yaw), 0, std::cos(yaw)} * (0.12f * (Hash(root.x, root.z, 11 + leaf) - 0.5f));
                // Taken before the insertions, as the indices refer to the three vertices added
                // next.
                const auto first = static_cast<std::uint32_t>(mesh.positions.size());
                mesh.positions.insert(mesh.positions.end(),
                                      {root - across, root + across, root + lean + Vector3{0, height, 0}});
                // Normals point up instead of out of the leaf, so the leaves are shaded like level
                // ground whichever way they face.
                mesh.normals.insert(mesh.normals.end(), {Vector3::up(), Vector3::up(), Vector3::up()});
                mesh.colors.insert(mesh.colors.end(), {base, base, top});
                mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
            }
        }
    }
    return mesh;
}

// A running hash over the spawned blades in their order; the same blades in another order give
// another value. The multiplication wraps around, which is well defined for unsigned integers.
std::uint64_t GrassSignature(const GrassField& field) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(field.Spawned().size());
    for (std::size_t idx : field.Spawned()) {
        const GrassField::Blade& b = field.Blades()[idx];
        mix(idx);
        // Positions count in hundredths, so 1.234 goes in as 123 and smaller shifts usually leave
        // the value alone. Negative ones wrap to large unsigned numbers but stay distinct.
        mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::lround(b.position.x * 100))));
        mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::lround(b.position.z * 100))));
    }
    return h;
}

}  // namespace QVTPC
