/*
 * Drives the ripples, shore waves, stream foam, grass and lava. The computing sits in functions
 * and plain classes that take rays, camera position and random generator as arguments, and the
 * components feed them from the engine. A water surface is baked once in Start, when a box grid of
 * rays yields emission points; its emitter then draws batches of points near the camera and turns
 * them into short-lived particles. Ripples arrive by event and grass by a timed sweep around the
 * camera. Configuration must come before Start, because baking uses the box and step it sets.
 */
#include "environment/WaterSurfaceEffects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "character/UserController.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "ui/Screens.hpp"

namespace QVTPC {
namespace {

float Rand01(std::mt19937& rng) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }

// A field of a component's configuration: a number of the wrong kind or out of range for
// the field (a capacity of 1e95, a negative count) is a content error naming the field,
// never a conversion that wraps.
template <typename T>
T Read(const nlohmann::json& c, const char* key, T def, const engine::json::JsonPlace& place) {
    return engine::json::Optional<T>(c, key, def, place);
}

Vector3 ReadVec(const nlohmann::json& c, const char* key, Vector3 def, const engine::json::JsonPlace& place) {
    // A value that is absent or is not an array of three keeps the default. The elements
    // themselves go through As, which gets a place such as center/1 for its errors.
    if (!c.contains(key) || !c[key].is_array() || c[key].size() != 3) return def;
    const engine::json::JsonPlace at = place / key;
    return {engine::json::As<float>(c[key][0], at / std::size_t{0}),
            engine::json::As<float>(c[key][1], at / std::size_t{1}),
            engine::json::As<float>(c[key][2], at / std::size_t{2})};
}

Vector3 CameraPosition() {
    engine::Node* cam = engine::MainCamera::Current();
    // Without a camera the world origin stands in, so the distance tests below measure from there.
    return cam ? cam->position() : Vector3{};
}

// The points of a box grid along one axis. Far from the origin a step can be smaller
// than the float spacing, and adding it no longer moves the coordinate: the count bounds
// the walk there.
double GridSteps(float lo, float hi, float step) {
    // The extra step is slack for rounding: from 0 to 1 at a step of 0.25 this gives 5, though
    // only 4 points lie below the maximum, and the coordinate test in ForGrid ends the walk. The
    // difference is taken in double to keep precision for large coordinates.
    const double span = static_cast<double>(hi) - static_cast<double>(lo);
    return span > 0.0 ? std::ceil(span / step) + 1.0 : 0.0;
}

// Runs over a box grid: every x, y, z from the minimum up to (excluding) the maximum.
// A box flat along one axis has no points at all, however long it is along the others.
template <class F>
void ForGrid(const Vector3& c, const Vector3& e, float step, F&& f) {
    // Written as a negation so that a NaN step is turned away along with zero and negative ones.
    if (!(step > 0.0f)) return;
    const Vector3 lo = c - e, hi = c + e;
    const double sx = GridSteps(lo.x, hi.x, step), sy = GridSteps(lo.y, hi.y, step), sz = GridSteps(lo.z, hi.z, step);
    if (sx == 0.0 || sy == 0.0 || sz == 0.0) return;
    // The counts are capped while still doubles, because converting an infinite or far too large
    // double to an integer is undefined.
    constexpr double kMostSteps = 1e15;
    const auto nx = static_cast<long>(std::min(sx, kMostSteps)), ny = static_cast<long>(std::min(sy, kMostSteps)),
               nz = static_cast<long>(std::min(sz, kMostSteps));
    float x = lo.x;
    // Normally the coordinate test ends the loop. The count takes over where adding the step no
    // longer changes x.
    for (long i = 0; i < nx && x < hi.x; ++i, x += step) {
        float y = lo.y;
        for (long j = 0; j < ny && y < hi.y; ++j, y += step) {
            float z = lo.z;
            for (long k = 0; k < nz && z < hi.z; ++k, z += step) f(Vector3{x, y, z});
        }
    }
}

}  // namespace

// From each grid point a ray drops one step to look for level water, and eight level rays then
// search for a bank around the spot found. Each bank that is steep enough and has open water
// before it yields one point, so a spot in a narrow corner can give several. The downward ray is
// as long as the layers of the grid are apart, so the layers together cover the height of the box
// without searching the same water repeatedly.
std::vector<PointData> BakeShoreWaves(const Vector3& c, const Vector3& e, float stepWave, float waveMinSpace,
                                      float waveDistFromEdge, const WaterRaycast& ray) {
    std::vector<PointData> out;
    ForGrid(c, e, stepWave, [&](const Vector3& p) {
        auto hit = ray(p, Vector3::down(), stepWave, kWaterLayerMask);
        // Only flat water: a surface facing straight up.
        if (!hit || hit->normal.y < 0.9999f) return;
        // Raised a little so that the level rays run above the water and do not start on its
        // surface.
        const Vector3 from = hit->point + Vector3::up() * 0.15f;
        // Eight directions, 45 degrees apart; a = 90 gives (1, 0, 0).
        for (int a = 0; a < 360; a += 45) {
            const float r = static_cast<float>(a) * 3.14159265f / 180.0f;
            const Vector3 dir{std::sin(r), 0.0f, std::cos(r)};
            auto shore = ray(from, dir, 2.0f * stepWave, -1);
            // A normal with y above 0.97 belongs to ground tilted less than about 14 degrees,
            // which is too level to count as a bank.
            if (!shore || shore->normal.y > 0.97f) continue;
            Vector3 n{shore->normal.x, 0.0f, shore->normal.z};
            // A surface facing straight down, normal (0, -1, 0), passes the test above but has no
            // level part to normalize.
            if (n.sqrMagnitude() < 1e-12f) continue;
            n = n.normalized();
            if (ray(shore->point, n, waveMinSpace, -1)) continue;  // open water too narrow
            PointData pd;
            // The wave starts out on the water and travels back to the bank: with n = (1, 0, 0) it
            // begins waveDistFromEdge along +x from the bank and moves along -x.
            pd.startPosition = shore->point + n * waveDistFromEdge;
            pd.direction = n * -1.0f;
            pd.speed = 1.0f;
            // The 90 degrees about x tip the wave over, and the second angle turns it to its
            // direction of travel. A wave heading along forward has a signed angle of 0 and so
            // gets 90.
            pd.rotation3d = {90.0f, Vector3::SignedAngle(Vector3::forward(), pd.direction, Vector3::down()) + 90.0f,
                             0.0f};
            out.push_back(pd);
        }
    });
    return out;
}

// The counterpart of BakeShoreWaves for sloping water: it keeps the surfaces that the other one
// skips as not level, and the tilt supplies both the direction and the speed of the foam.
std::vector<PointData> BakeStreamFoam(const Vector3& c, const Vector3& e, float stepWave, const WaterRaycast& ray) {
    std::vector<PointData> out;
    ForGrid(c, e, stepWave, [&](const Vector3& p) {
        auto hit = ray(p, Vector3::down(), stepWave, kWaterLayerMask);
        if (!hit || !(hit->normal.y < 1.0f)) return;
        const Vector3 h{hit->normal.x, 0.0f, hit->normal.z};
        // The level part of a unit normal grows with the tilt: a length of 0.02 gives a speed of
        // 1, and from 0.1, a tilt of nearly 6 degrees, the speed stays at 5.
        const float strength = std::clamp(h.magnitude() * 50.0f, 0.0f, 5.0f);
        if (strength <= 0.0f) return;
        // The level part of the normal points to the downhill side, and projecting it onto the
        // surface makes it follow the slope. A normal of (0.6, 0.8, 0) gives (1, 0, 0), then
        // (0.64, -0.48, 0), and after normalizing (0.8, -0.6, 0), which runs down the slope.
        Vector3 flow = Vector3::ProjectOnPlane(h.normalized(), hit->normal);
        // On a vertical face the normal is already level, so its projection vanishes and there is
        // no direction to normalize.
        if (flow.sqrMagnitude() < 1e-12f) return;
        PointData pd;
        pd.startPosition = hit->point + hit->normal * 0.1f;
        pd.direction = flow.normalized();
        pd.speed = strength;
        out.push_back(pd);
    });
    return out;
}

// Points are drawn at random from the whole baked list, and those too far from the camera are
// thrown away. The same point can come up more than once in a batch. The limit on draws ends the
// search when few or no points are near, so a batch may be short or empty.
void WaterPointEmitter::NewBatch(const Vector3& camera, std::mt19937& rng) {
    currentIndex_ = 0;
    points_.clear();
    if (bakedPoints.empty()) return;
    std::uniform_int_distribution<size_t> pick(0, bakedPoints.size() - 1);
    for (int draws = 0; draws < kMaxDraws && points_.size() < static_cast<size_t>(kBatchSize); ++draws) {
        const PointData& p = bakedPoints[pick(rng)];
        if (Vector3::Distance(p.startPosition, camera) <= spawnDist) points_.push_back(p);
    }
}

// Living particles move and expire on every call, while new ones appear only when the spawn time
// has come. Expired particles leave before the count is compared with maxParticles, so they take
// no room from new ones.
void WaterPointEmitter::Tick(double now, float dt, const Vector3& camera, std::mt19937& rng) {
    for (auto& p : particles_) {
        p.age += dt;
        p.position = p.position + p.velocity * dt;
    }
    std::erase_if(particles_, [](const WaterParticle& p) { return p.age >= p.lifeTime; });
    if (now < nextTimeSpawn_) return;
    nextTimeSpawn_ = now + spawnInterval;
    for (int i = 0; i < spawnByFrame; ++i) {
        // When the batch runs out, this call stops emitting and draws the next one. The time of
        // minus infinity makes the next call emit without waiting for the interval. If the new
        // batch is empty, the next call simply draws again.
        if (currentIndex_ >= points_.size()) {
            // The batch is drawn at once here, so emission resumes on the next step.
            NewBatch(camera, rng);
            nextTimeSpawn_ = -std::numeric_limits<double>::infinity();
            return;
        }
        const PointData& pd = points_[currentIndex_++];
        // Particles are appended at the back and erase_if keeps their order, so the front one is
        // the oldest and makes room.
        if (particles_.size() >= maxParticles) particles_.erase(particles_.begin());
        particles_.push_back({pd.startPosition, pd.direction * pd.speed, pd.rotation3d, 0.0f, lifeTime});
    }
}

bool RipplePool::Spawn(const Vector3& position, const Vector3& direction, const Vector3& camera, std::mt19937& rng) {
    if (Vector3::Distance(position, camera) > kMaxCameraDistance) return false;
    // A direction too short to normalize is taken as straight up, which suits level water.
    const Vector3 n = direction.sqrMagnitude() > 1e-12f ? direction.normalized() : Vector3::up();
    WaterCircle c;
    // Set slightly off the surface along its normal so that the circle does not lie in the same
    // plane as the water.
    c.position = position + n * 0.05f;
    c.normal = n;
    c.angle = static_cast<float>(std::uniform_int_distribution<int>(0, 359)(rng));
    // Each ripple carries its own copy of the lifetime, which Tick compares with its age.
    c.LifeTime = lifeTime_;
    if (circles_.size() >= capacity_) {
        // The oldest ripple makes room.
        auto oldest = std::max_element(circles_.begin(), circles_.end(),
                                       [](const WaterCircle& a, const WaterCircle& b) { return a.age < b.age; });
        *oldest = c;
    } else {
        circles_.push_back(c);
    }
    return true;
}

void RipplePool::Tick(float dt) {
    for (auto& c : circles_) c.age += dt;
    std::erase_if(circles_, [](const WaterCircle& c) { return c.age >= c.LifeTime; });
}

GrassField::GrassField() { prevCenterPos_ = Vector3{}; }

void GrassField::ReturnToPool(size_t i) {
    // A hidden blade is already in the pool; adding its index again would let two places claim the
    // same blade.
    if (!blades_[i].shown) return;
    blades_[i].shown = false;
    std::erase(spawned_, i);
    pool_.push_back(i);
}

// Blades are slots that are reused: an index is either in pool_, hidden, or in spawned_, shown. A
// run takes back the blades that have fallen too far from the centre, then tries jittered cells
// around it and puts a blade wherever the ray finds ground. The result is the number of blades
// placed in this run, so 0 also stands for a run that was skipped.
int GrassField::Run(const Vector3& centre, bool highQuality, const GrassRay& ray, std::mt19937& rng) {
    if (blades_.empty()) {
        // The pool is filled once: 500 hidden pieces, each with its own turn.
        const size_t first = std::min<size_t>(500, capacity);
        for (size_t i = 0; i < first; ++i) {
            blades_.push_back({Vector3{}, Rand01(rng) * 360.0f, false});
            pool_.push_back(i);
        }
    }
    if (!highQuality) {
        // ReturnToPool erases from spawned_, so the loop goes over a copy.
        for (size_t i : std::vector<size_t>(spawned_)) ReturnToPool(i);
        havePrev_ = false;  // the grass comes back in full when quality rises again
        return 0;
    }
    // Less than 5 m of movement leaves the field as it is and saves the rays of a full sweep.
    if (havePrev_ && Vector3::Distance(centre, prevCenterPos_) < 5.0f) return 0;
    const float radius = Radius();
    for (size_t i : std::vector<size_t>(spawned_)) {
        const Vector3 d = blades_[i].position - centre;
        // Each axis is tested on its own, so blades are kept in a cube around the centre, while
        // the test for ground already covered further down uses a sphere.
        if (std::abs(d.x) > radius || std::abs(d.y) > radius || std::abs(d.z) > radius) ReturnToPool(i);
    }
    int placed = 0;
    // Turns 0, 1, 2, 3, 4 into 0, 1, -1, 2, -2, so each axis is walked from the centre outwards
    // and both sides are covered.
    auto offset = [&](int i) { return (i % 2 == 1) ? (i + 1) / 2 : -i / 2; };
    for (int xi = 0; xi < StepsDiameter; ++xi)
        for (int yi = 0; yi < StepsDiameter; ++yi)
            for (int zi = 0; zi < StepsDiameter; ++zi) {
                // The random part moves the cell by up to half a Step either way on each axis,
                // which hides the regular grid.
                const Vector3 cell{centre.x + Step * offset(xi) + (Rand01(rng) - 0.5f) * Step,
                                   centre.y + Step * offset(yi) + (Rand01(rng) - 0.5f) * Step,
                                   centre.z + Step * offset(zi) + (Rand01(rng) - 0.5f) * Step};
                // The previous run's sphere is already covered.
                if (havePrev_ && Vector3::Distance(cell, prevCenterPos_) <= radius) continue;
                // The ray is as long as the cells are apart in height, so each layer searches
                // about the space down to the next one.
                auto hit = ray(cell, Step);
                if (!hit) continue;
                size_t idx;
                // Returned blades are used before new ones are made, and a reused blade keeps the
                // turn it was given at creation. The list grows only while the pool is empty and
                // the capacity allows it.
                if (!pool_.empty()) {
                    idx = pool_.front();
                    pool_.erase(pool_.begin());
                } else if (blades_.size() < capacity) {
                    idx = blades_.size();
                    blades_.push_back({Vector3{}, Rand01(rng) * 360.0f, false});
                } else {
                    continue;  // every blade is in use
                }
                blades_[idx].position = *hit;
                blades_[idx].shown = true;
                spawned_.push_back(idx);
                ++placed;
            }
    // The centre is recorded only after the sweep, because the cells are compared with the
    // previous centre while it runs.
    prevCenterPos_ = centre;
    havePrev_ = true;
    return placed;
}

LavaLook LavaAt(float t, const engine::Color& maxColor, const engine::Color& minColor, float offsetMultiplier,
                float offsetSpeedMultiplier, float colorSpeedMultiplier) {
    LavaLook l;
    l.offsetX = std::sin(t * offsetSpeedMultiplier) * offsetMultiplier;
    // The factor 0.8 gives the second axis a slower swing, so the offset wanders and does not
    // slide back and forth along one line.
    l.offsetY = std::sin(t * offsetSpeedMultiplier * 0.8f) * offsetMultiplier;
    // Moves the sine from -1..1 to 0..1: k = 0 gives maxColor and k = 1 gives minColor. At t = 0
    // the colour is halfway between them.
    const float k = (std::sin(t * colorSpeedMultiplier) + 1.0f) / 2.0f;
    l.emisColor = {maxColor.r + (minColor.r - maxColor.r) * k, maxColor.g + (minColor.g - maxColor.g) * k,
                   maxColor.b + (minColor.b - maxColor.b) * k, maxColor.a + (minColor.a - maxColor.a) * k};
    return l;
}

WaterLook WaterLookFor(bool ultraQuality) { return {ultraQuality, ultraQuality}; }

// ---- components ----

void WaterCirclesEffectController::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    // The pool is replaced as a whole, so ripples that were active before are dropped.
    pool_ = RipplePool(Read(c, "capacity", 64u, place), Read(c, "lifeTime", 2.0f, place));
}

void WaterCirclesEffectController::OnEnable() {
    inst = this;
    token_ = GlobalTPCEvents::OnWaterCircle.Subscribe(
        [this](const Vector3& p, const Vector3& d) { Spawn(p, d); });
}

void WaterCirclesEffectController::OnDisable() {
    // The handler captures this, so it must not outlast the enabled component.
    GlobalTPCEvents::OnWaterCircle.Unsubscribe(token_);
    token_ = 0;
    // Cleared only if it still points here, so another controller that was enabled in the meantime
    // stays reachable.
    if (inst == this) inst = nullptr;
}

void WaterCirclesEffectController::Spawn(const Vector3& p, const Vector3& d) {
    pool_.Spawn(p, d, CameraPosition(), rng_);
}

void WaterCirclesEffectController::Update() {
    pool_.Tick(engine::Time::deltaTime());
    // The under-water screen pass is on exactly while the player dives.
    CharacterController* player = UserController::PlayerCharacter();
    CameraWaterPostProcess::enabled = player && player->CurSurfState() == SurfaseStates::underWater;
}

namespace {
WaterRaycast PhysicsRay() {
    // Wraps the engine's physics in the ray signature that the baking functions take, which keeps
    // those functions independent of the scene. Collide makes the rays report trigger colliders
    // too, so water modelled as a trigger volume is found.
    return [](const Vector3& o, const Vector3& d, float len, int mask) -> std::optional<WaterRayHit> {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(o, d, hit, len, mask, engine::QueryTriggerInteraction::Collide)) return {};
        return WaterRayHit{hit.point, hit.normal};
    };
}
}  // namespace

void WaterSurfaceEffectsController::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    center_ = ReadVec(c, "center", center_, place);
    extents_ = ReadVec(c, "extents", extents_, place);
    // The stream's own defaults have to be set before the two reads below, which take the present
    // values as their fallback.
    if (IsStream()) {
        stepWave_ = 1.0f;
        emitter_.lifeTime = 1.0f;
    }
    // The lower bound also keeps the division in the grid estimate away from zero.
    stepWave_ = std::max(0.25f, Read(c, "stepWave", stepWave_, place));
    emitter_.lifeTime = Read(c, "lifeTime", emitter_.lifeTime, place);
    // Start probes the water with rays at every point of the grid over the box: a box of
    // kilometres at a fine step would never finish loading.
    double points = 1.0;
    for (const float e : {extents_.x, extents_.y, extents_.z})
        points *= std::max(0.0, std::ceil(2.0 * static_cast<double>(e) / stepWave_));
    if (points > kMaxGridPoints) {
        std::ostringstream why;
        why << "a grid of " << points << " points at a step of " << stepWave_ << " m, more than " << kMaxGridPoints;
        engine::json::Fail(place / "extents", why.str());
    }
}

// The list holds raw pointers, so OnDestroy has to take this one out again.
void WaterSurfaceEffectsController::Awake() { all.push_back(this); }

void WaterSurfaceEffectsController::Start() {
    // The level's colliders are all in place by now: the emission points are computed once.
    const Vector3 c = node()->position() + center_;
    emitter_.bakedPoints = IsStream() ? BakeStreamFoam(c, extents_, stepWave_, PhysicsRay())
                                      : BakeShoreWaves(c, extents_, stepWave_, waveMinSpace_, waveDistFromEdge_,
                                                       PhysicsRay());
}

void WaterSurfaceEffectsController::OnDestroy() { std::erase(all, this); }

void WaterSurfaceEffectsController::Update() {
    // Quality is read on every frame, so a change in the settings reaches the emitter and the
    // surface without a restart. Streams emit more particles than shores but within a shorter
    // distance of the camera.
    const bool ultra = QualitySettingsController::IsUltraQuality();
    emitter_.spawnByFrame = IsStream() ? (ultra ? 50 : 20) : (ultra ? 3 : 1);
    emitter_.spawnDist = IsStream() ? (ultra ? 70.0f : 50.0f) : (ultra ? 250.0f : 150.0f);
    emitter_.Tick(engine::Time::timeAsDouble(), engine::Time::deltaTime(), CameraPosition(), rng_);
    if (auto* r = node()->GetComponent<engine::MeshRenderer>()) {
        const WaterLook look = WaterLookFor(ultra);
        engine::Color col = r->color();
        // Only the alpha changes; the renderer's other colour channels are written back as they
        // were read.
        col.a = look.highMaterial ? 0.85f : 0.75f;
        r->SetColor(col);
    }
}

void GrassGenerator::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    maxSlope = Read(c, "maxSlope", maxSlope, place);
    // At least one blade is kept even if the content asks for 0.
    field_.capacity = std::max<size_t>(1, Read(c, "capacity", static_cast<unsigned>(field_.capacity), place));
    Delay = std::max(0.05f, Read(c, "Delay", Delay, place));
}

void GrassGenerator::Awake() {
    inst = this;
    // The first sweep falls at a random moment within the first second after waking, and later
    // ones follow at least Delay apart.
    nextRun_ = engine::Time::timeAsDouble() + std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
}

void GrassGenerator::OnDestroy() {
    if (inst == this) inst = nullptr;
}

void GrassGenerator::Update() {
    const double now = engine::Time::timeAsDouble();
    if (now < nextRun_) return;
    // Counted from the present time, so after a long frame one sweep runs and the missed ones are
    // not made up.
    nextRun_ = now + Delay;
    const float slope = maxSlope;
    field_.Run(CameraPosition(), QualitySettingsController::IsHighQuality(),
               [slope](const Vector3& o, float len) { return GrassAt(o, len, slope); }, rng_);
}

std::optional<Vector3> GrassGenerator::GrassAt(const Vector3& origin, float length, float maxSlope) {
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(origin, Vector3::down(), hit, length, engine::Physics::DefaultRaycastLayers,
                                  engine::QueryTriggerInteraction::Ignore))
        return {};
    // Grass grows on the flat open ground of the terrain: not on its bare ground (roads,
    // the beds of water and lava, paved halls), and not under a roof or a floor.
    auto* terrain = dynamic_cast<engine::HeightFieldCollider*>(hit.collider);
    if (!terrain || hit.normal.y < maxSlope || terrain->IsBare(hit.point.x, hit.point.z)) return {};
    engine::RaycastHit above;
    // Starting 5 cm above the hit keeps the upward ray from beginning on the ground itself. Cover
    // higher than kRoofSearch is not noticed.
    if (engine::Physics::Raycast(hit.point + Vector3{0, 0.05f, 0}, Vector3::up(), above, kRoofSearch,
                                 engine::Physics::DefaultRaycastLayers, engine::QueryTriggerInteraction::Ignore))
        return {};
    return hit.point;
}

void LavaMaterialsEffect::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    // Text that FromHex cannot read, or a value that is not a string, leaves the colour as it was.
    if (auto v = c.find("maxColor"); v != c.end() && v->is_string())
        if (auto col = engine::Color::FromHex(v->get<std::string>())) maxColor_ = *col;
    if (auto v = c.find("minColor"); v != c.end() && v->is_string())
        if (auto col = engine::Color::FromHex(v->get<std::string>())) minColor_ = *col;
    offsetMultiplier_ = Read(c, "offsetMultiplier", offsetMultiplier_, place);
    offsetSpeedMultiplier_ = Read(c, "offsetSpeedMultiplier", offsetSpeedMultiplier_, place);
    colorSpeedMultiplier_ = Read(c, "colorSpeedMultiplier", colorSpeedMultiplier_, place);
}

void LavaMaterialsEffect::Update() {
    // The look depends on the game time alone, so lava surfaces with the same settings pulse
    // together and no phase has to be stored.
    look_ = LavaAt(engine::Time::time(), maxColor_, minColor_, offsetMultiplier_, offsetSpeedMultiplier_,
                   colorSpeedMultiplier_);
    if (auto* r = node()->GetComponent<engine::MeshRenderer>()) r->SetColor(look_.emisColor);
}

void RegisterWaterComponents() {
    auto add = [](const char* name, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        // Names already registered are skipped, so calling this again adds nothing.
        if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
    };
    add("WaterCirclesEffectController", static_cast<WaterCirclesEffectController*>(nullptr));
    add("WaterSurfaceEffectsController", static_cast<WaterSurfaceEffectsController*>(nullptr));
    add("StreamRiverEffectController", static_cast<StreamRiverEffectController*>(nullptr));
    add("GrassGenerator", static_cast<GrassGenerator*>(nullptr));
    add("LavaMaterialsEffect", static_cast<LavaMaterialsEffect*>(nullptr));
}

}  // namespace QVTPC
