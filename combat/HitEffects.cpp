/*
 * Turns hits into things to see and hear: blood sprays, sparks on blocks, decals on the ground and
 * spots on characters. Sprays and sparks start from global events, sprays through a queue that is
 * emptied one per frame and sparks after a short delay. Decal droppers and painters are components
 * that do their attempts over several frames or physics steps. Sprays, sparks and decals share
 * Spawn, which supplies a plain shape when no template can be used, and random choices draw on one
 * shared source. Static lists of live effects serve the counts and the decal limit.
 */
#include "combat/HitEffects.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/Color.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Time.hpp"
#include "environment/AudioSystem.hpp"

namespace QVTPC {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Guards the event handlers: a NaN or infinite coordinate would otherwise end up in a node's
// transform.
bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Effects draw from their own random source: they are looks only, and taking numbers from
// the game's source would change every roll of the fight that follows them.
std::minstd_rand& EffectRandom() {
    // Created once and shared by all effects here, so the order in which they draw numbers affects
    // each other's looks.
    static std::minstd_rand source(0x5EEDu);
    return source;
}

float Range(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(EffectRandom());
}

float RandomAngle() {
    return Range(0.0f, 360.0f);
}

template <typename T>
const T& PickOne(const std::vector<T>& items) {
    // The list must not be empty: size() - 1 would wrap around to a huge index. Callers test for
    // that first.
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(EffectRandom())];
}

void PlayAt(const std::vector<std::shared_ptr<engine::AudioClip>>& clips, const Vector3& point) {
    if (clips.empty()) return;
    if (const auto& clip = PickOne(clips)) baseLogic::Audio::AudioSystem::PlayEffect(clip, point);
}

// A template by name; on a missing or broken template a plain shape stands in so the
// effect still shows.
Node* Spawn(engine::Scene& scene, const std::string& templateName, const char* fallbackName,
            engine::PrimitiveType shape, const Vector3& size, const engine::Color& color) {
    Node* node = nullptr;
    if (!templateName.empty()) {
        try {
            node = scene.InstantiateTemplate(templateName);
        } catch (const std::exception& e) {
            // A failing template costs a warning, not the frame: node stays null and the plain
            // shape below is made.
            engine::Debug::LogWarning("Effect template " + templateName + " failed: " + e.what());
        }
    }
    if (!node) {
        node = scene.CreateNode(fallbackName);
        auto& look = node->AddComponent<engine::MeshRenderer>();
        look.SetPrimitive(shape);
        look.SetSize(size);
        look.SetColor(color);
        look.SetCastShadows(false);
    }
    return node;
}

// A missing field gives an empty list, so configuring without it leaves the effect silent. Clips
// that can't be found are left out; an entry of the wrong type is reported with its place in the
// content.
std::vector<std::shared_ptr<engine::AudioClip>> ClipList(const nlohmann::json& config, const char* field,
                                                         const engine::json::JsonPlace& place) {
    std::vector<std::shared_ptr<engine::AudioClip>> out;
    if (!config.contains(field)) return out;
    const auto& arr = engine::json::RequireArray(config, field, place);
    for (std::size_t i = 0; i < arr.size(); ++i)
        if (auto clip = engine::Sounds::Get(engine::json::As<std::string>(arr[i], place / field / i)))
            out.push_back(std::move(clip));
    return out;
}

// Unlike ClipList, this requires the field, so callers test for it first and keep their present
// list when it is absent.
std::vector<std::string> NameList(const nlohmann::json& config, const char* field,
                                  const engine::json::JsonPlace& place) {
    std::vector<std::string> out;
    const auto& arr = engine::json::RequireArray(config, field, place);
    for (std::size_t i = 0; i < arr.size(); ++i)
        out.push_back(engine::json::As<std::string>(arr[i], place / field / i));
    return out;
}

// Rejects misspelt settings: a key such as "Cont" for "Count" raises an error naming its path
// instead of being ignored. "type" has to be in each caller's list although the Configure code
// doesn't read it.
void CheckFields(const nlohmann::json& config, std::initializer_list<const char*> fields,
                 const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(config, place);
    for (const auto& item : config.items()) {
        const std::string& key = item.key();
        if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return key == f; }))
            throw engine::ContentError(place.str() + "/" + key + ": unknown field");
    }
}

}  // namespace

// The names double as JSON keys in the `effects` command, so changing one means changing it there
// too.
const char* EnumName(SpraySizes size) {
    switch (size) {
        case SpraySizes::small: return "small";
        case SpraySizes::medium: return "medium";
        case SpraySizes::big: return "big";
        case SpraySizes::veryBig: return "veryBig";
    }
    return "small";
}

// ---- HitEffectLife ------------------------------------------------------------------

void HitEffectLife::Awake() {
    // Listed from Awake until OnDestroy, which is the span in which Count can see the effect.
    _all.push_back(this);
}

void HitEffectLife::Start() {
    // The lifetime runs from Start, and its end destroys the whole node, not just this component.
    Invoke(Lifetime, [this] {
        if (node() && node()->scene()) node()->scene()->Destroy(node());
    });
}

void HitEffectLife::OnDestroy() {
    _all.erase(std::remove(_all.begin(), _all.end(), this), _all.end());
}

// A node marked for destruction can still be in the list until its OnDestroy runs, so such nodes
// are filtered out.
int HitEffectLife::Count(Kinds kind) {
    return static_cast<int>(std::count_if(_all.begin(), _all.end(), [&](const HitEffectLife* e) {
        return e->kind == kind && e->node() && !e->node()->isDestroying();
    }));
}

// ---- blood sprays --------------------------------------------------------------------

SpraySizes BloodEffectController::SizeFor(float ratio) {
    // Thresholds are tested from the largest down and are strict: a ratio of exactly 0.3 is big,
    // not veryBig. Losing 18 of 120 health gives 0.15, which is also big.
    if (ratio > 0.3f) return SpraySizes::veryBig;
    if (ratio > 0.1f) return SpraySizes::big;
    if (ratio > 0.05f) return SpraySizes::medium;
    return SpraySizes::small;
}

const std::string& BloodEffectController::TemplateOf(SpraySizes size) const {
    switch (size) {
        case SpraySizes::veryBig: return _prefubVeryBig;
        case SpraySizes::big: return _prefubBig;
        case SpraySizes::medium: return _prefubMedium;
        case SpraySizes::small: break;
    }
    return _prefubSmall;
}

void BloodEffectController::OnEnable() {
    // A fixed seed per world keeps the same fight looking the same.
    EffectRandom().seed(0x5EEDu);
    // The token doubles as the subscribed flag. The reseeding above it happens on each enable,
    // even when the subscription is still in place.
    if (_token) return;
    _token = CharacterController::GlobalOnDamageEffect.Subscribe(
        [this](const DamageParameters& d, Vector3 p, Vector3 dir) { OnDamageEffect(d, p, dir); });
}

void BloodEffectController::OnDisable() {
    if (_token) CharacterController::GlobalOnDamageEffect.Unsubscribe(_token);
    _token = 0;
}

void BloodEffectController::OnDamageEffect(const DamageParameters& damage, Vector3 point, Vector3 direction) {
    // The blood setting is tested when the hit arrives; sprays already queued are still shown
    // after it is switched off.
    if (!GameplaySettings::UseBlood() || !Finite(point) || !Finite(direction)) return;
    // When the queue is over its limit the oldest hits are dropped, so a burst shows its latest
    // blows.
    _jobs.push_back({damage, point, direction});
    while (_jobs.size() > MaxJobs) _jobs.pop_front();
}

// Takes one queued hit per frame, which spreads the cost of a burst over the following frames.
void BloodEffectController::Update() {
    if (_jobs.empty() || !scene()) return;
    Job job = _jobs.front();
    _jobs.pop_front();
    // The victim is looked up now, not when the hit was queued. If it has gone, or has no positive
    // maximum health, the ratio stays 0 and the small spray is used.
    float ratio = 0.0f;
    if (auto* victim = dynamic_cast<LifeObject*>(TPCObjectsManager::Get(job.damage.Target))) {
        const float maxHealth = victim->GetParametr(enums::DependetParams::maxHealth);
        if (maxHealth > 0.0f) ratio = job.damage.CutDamage / maxHealth;
    }
    const SpraySizes size = SizeFor(ratio);
    // Indexed by the enum's value, so the order must follow SpraySizes from small to veryBig. The
    // sizes reach the plain sphere, not a template.
    static constexpr float Scale[] = {0.15f, 0.3f, 0.5f, 0.8f};
    const float s = Scale[static_cast<int>(size)];
    Node* spray = Spawn(*scene(), TemplateOf(size), "BloodSpray", engine::PrimitiveType::Sphere, Vector3(s, s, s),
                        engine::Color{0.6f, 0.02f, 0.02f, 1.0f});
    // A near-zero direction can't be normalised, so such a spray goes straight up.
    Vector3 dir = job.direction.sqrMagnitude() > 1e-12f ? job.direction.normalized() : Vector3::up();
    // LookRotation needs an up vector that isn't parallel to the view direction; for a nearly
    // vertical spray forward takes that role.
    const Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up();
    spray->SetPosition(job.point);
    // First turns the spray along dir, then rolls it by a random angle about that same axis, so
    // repeated sprays differ without changing direction.
    spray->SetRotation(Quaternion::AngleAxis(RandomAngle(), dir) * Quaternion::LookRotation(dir, up));
    // A template may already carry the component; reusing it avoids two lifetimes on one node.
    HitEffectLife* life = spray->GetComponent<HitEffectLife>();
    if (!life) life = &spray->AddComponent<HitEffectLife>();
    life->kind = HitEffectLife::Kinds::spray;
    life->size = size;
    PlayAt(AudioClips, job.point);
}

void BloodEffectController::Configure(const nlohmann::json& config) {
    ConfigureAt(config, engine::json::JsonPlace("<BloodEffectController>"));
}

void BloodEffectController::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    CheckFields(config, {"type", "_prefubSmall", "_prefubMedium", "_prefubBig", "_prefubVeryBig", "AudioClips"},
                place);
    // Each template name keeps its present value when its field is absent, whereas AudioClips
    // below is replaced, with an empty list if need be.
    _prefubSmall = engine::json::Optional<std::string>(config, "_prefubSmall", _prefubSmall, place);
    _prefubMedium = engine::json::Optional<std::string>(config, "_prefubMedium", _prefubMedium, place);
    _prefubBig = engine::json::Optional<std::string>(config, "_prefubBig", _prefubBig, place);
    _prefubVeryBig = engine::json::Optional<std::string>(config, "_prefubVeryBig", _prefubVeryBig, place);
    AudioClips = ClipList(config, "AudioClips", place);
}

// ---- sparks --------------------------------------------------------------------------

void BlockEffectController::OnEnable() {
    if (_token) return;
    // The point is checked before the delay starts, so Spawn can rely on it. The delay runs on
    // real time, apart from the game's time scale.
    _token = GlobalTPCEvents::OnAttackBlocked.Subscribe([this](Vector3 p) {
        if (!Finite(p)) return;
        InvokeRealtime(Delay, [this, p] { Spawn(p); });
    });
}

void BlockEffectController::OnDisable() {
    if (_token) GlobalTPCEvents::OnAttackBlocked.Unsubscribe(_token);
    _token = 0;
}

void BlockEffectController::Spawn(Vector3 point) {
    // Tested again here because the call comes after a delay, and the component may have left its
    // scene by then.
    if (!scene()) return;
    static const std::string none;
    // Qualified because the member Spawn hides the free function of the same name.
    Node* spark = QVTPC::Spawn(*scene(), _prefubs.empty() ? none : PickOne(_prefubs), "Sparks",
                               engine::PrimitiveType::Sphere, Vector3(0.12f, 0.12f, 0.12f),
                               engine::Color{1.0f, 0.85f, 0.3f, 1.0f});
    spark->SetPosition(point);
    HitEffectLife* life = spark->GetComponent<HitEffectLife>();
    if (!life) life = &spark->AddComponent<HitEffectLife>();
    life->kind = HitEffectLife::Kinds::spark;
    PlayAt(_audioClips, point);
}

void BlockEffectController::Configure(const nlohmann::json& config) {
    ConfigureAt(config, engine::json::JsonPlace("<BlockEffectController>"));
}

void BlockEffectController::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    CheckFields(config, {"type", "_prefubs", "_audioClips"}, place);
    // Without the field the present templates stay; an empty array clears them and leads to the
    // plain shape.
    if (config.contains("_prefubs")) _prefubs = NameList(config, "_prefubs", place);
    _audioClips = ClipList(config, "_audioClips", place);
}

// ---- ground decals -------------------------------------------------------------------

void DecalDropper::Register(Node* decal) {
    // Appends the new decal and then trims from the front, so the queue runs from oldest to newest
    // and the one just added is the last to go.
    if (!decal) return;
    spawnedDecals.emplace_back(decal);
    // Decals destroyed by others (a scene going away) leave the queue first.
    while (!spawnedDecals.empty() && !spawnedDecals.front().get()) spawnedDecals.pop_front();
    // The limit is on queue entries. One decal too many destroys the oldest; a handle that no
    // longer resolves is just removed.
    while (spawnedDecals.size() > DecalMaxCount) {
        if (Node* oldest = spawnedDecals.front().get(); oldest && oldest->scene()) oldest->scene()->Destroy(oldest);
        spawnedDecals.pop_front();
    }
}

// Entries whose node is gone or on its way out are skipped, so the result can be shorter than the
// queue.
std::vector<Node*> DecalDropper::Decals() {
    std::vector<Node*> out;
    for (const auto& h : spawnedDecals)
        if (Node* n = h.get(); n && !n->isDestroying()) out.push_back(n);
    return out;
}

void DecalDropper::Start() {
    _started = true;
    _attempts = 0;
}

// One attempt per frame until Count is used up. Attempts that find no ground count too, so Count
// is the upper bound on decals, not a promise.
void DecalDropper::Update() {
    if (!_started || _attempts >= Count) return;
    ++_attempts;
    Attempt();
}

void DecalDropper::Attempt() {
    engine::NavMesh* nav = engine::NavMesh::active();
    if (!nav || !scene()) return;
    // Count also sets the spread: with 6, each attempt lands up to 3 to either side of the node on
    // x and z.
    const float half = static_cast<float>(Count) * 0.5f;
    const Vector3 offset = node()->position() +
                           Vector3(Range(-half, half), 0.0f, Range(-half, half));
    engine::NavMeshHit navHit;
    // The random point is snapped to the navigation mesh within 3, which keeps decals where the
    // mesh lies; a point with no mesh near it uses up its attempt.
    if (!nav->SamplePosition(offset, navHit, 3.0f, 1) || !navHit.hit) return;
    // The mesh lies a little above the ground it was built from, so the ray starts just
    // above the mesh point to find the ground below it.
    engine::RaycastHit ground;
    // From 0.05 above the mesh point a length of 1.05 reaches 1.0 below it. Without ground in that
    // range no decal is made.
    if (!engine::Physics::Raycast(navHit.position + Vector3::up() * 0.05f, Vector3::down(), ground, 1.05f, 1))
        return;
    static const std::string none;
    Node* decal = Spawn(*scene(), Prefubs.empty() ? none : PickOne(Prefubs), "BloodDecal",
                        engine::PrimitiveType::Cylinder, Vector3(0.7f, 0.01f, 0.7f),
                        engine::Color{0.35f, 0.0f, 0.0f, 1.0f});
    const Vector3 n = ground.normal.sqrMagnitude() > 1e-12f ? ground.normal.normalized() : Vector3::up();
    // The small lift along the normal keeps the flat decal from coinciding with the surface.
    decal->SetPosition(navHit.position + n * 0.01f);
    // Tilts the decal from upright onto the surface normal, then spins it about that normal, so it
    // stays flat on a slope while its pattern varies.
    decal->SetRotation(Quaternion::AngleAxis(RandomAngle(), n) * Quaternion::FromToRotation(Vector3::up(), n));
    Register(decal);
}

void DecalDropper::Configure(const nlohmann::json& config) {
    ConfigureAt(config, engine::json::JsonPlace("<DecalDropper>"));
}

void DecalDropper::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    CheckFields(config, {"type", "Prefubs", "Count"}, place);
    if (config.contains("Prefubs")) Prefubs = NameList(config, "Prefubs", place);
    // The upper bound caps both the number of attempts and the spread, which is at most 50 to
    // either side.
    Count = std::clamp(engine::json::Optional<int>(config, "Count", Count, place), 0, 100);
}

// ---- blood on characters -------------------------------------------------------------

void CharacterPainter::Start() {
    Invoke(PaintDelay, [this] { _ready = true; });
}

// Alternates between finding a collider and painting it one step later. If the first ray hits,
// step one stores the collider, step two paints, step three casts the reverse ray and step four
// paints again. A collider gone by the next step doesn't use up its attempt: the same ray
// direction is tried again with new random offsets.
void CharacterPainter::FixedUpdate() {
    if (!_ready || _attempt >= 2) return;
    if (Node* target = _hit.get() ? _hit.get()->node() : nullptr) {
        // One physics step after the hit: the collider is still there, paint it.
        _hit = engine::Handle<engine::Collider>();
        // The first hit adds the paint component to the character; later hits share it, and with
        // it the spot limit and the wash timer.
        CharacterUVPaintController* paint = target->GetComponent<CharacterUVPaintController>();
        if (!paint) paint = &target->AddComponent<CharacterUVPaintController>();
        paint->Paint(_origin, _direction);
        ++_attempt;
        return;
    }
    TryAttempt();
}

// Misses are handled within the same step: the loop goes straight on to the second attempt, and
// leaves early as soon as a character is hit.
void CharacterPainter::TryAttempt() {
    while (_attempt < 2) {
        const Node* me = node();
        const float u = Range(-1.0f, 1.0f);
        const float w = Range(-1.0f, 1.0f);
        _origin = me->position() + me->right() * (u * 0.5f) + me->up() * (w * 0.5f);
        _direction = me->forward();
        // The second attempt starts one unit ahead and looks back, so it can hit a character from
        // the opposite side.
        if (_attempt == 1) {
            _origin = _origin + me->forward();
            _direction = -_direction;
        }
        engine::RaycastHit hit;
        if (engine::Physics::Raycast(_origin, _direction, hit, RayLength) && hit.collider && hit.collider->node() &&
            hit.collider->node()->GetComponent<CharacterController>()) {
            _hit = hit.collider;
            return;  // paint on the next physics step if the collider is still there
        }
        ++_attempt;
    }
}

// How many seconds of washing pass per second. A remaining delay of 100 lasts 100 seconds on the
// ground, 10 on water and 2 under water.
float CharacterUVPaintController::WashRate(SurfaseStates state) {
    switch (state) {
        case SurfaseStates::onWater: return 10.0f;
        case SurfaseStates::underWater: return 50.0f;
        default: return 1.0f;
    }
}

// Adds a spot if there is room and restarts the wash timer in either case. The return value tells
// whether a spot was made.
bool CharacterUVPaintController::Paint(const Vector3& point, const Vector3& direction) {
    bool painted = false;
    // Spots stay on the skin at most MaxSpots; spots restored by the wash drop out first.
    _spots.erase(std::remove_if(_spots.begin(), _spots.end(), [](const auto& h) { return !h.get(); }),
                 _spots.end());
    // Count rises once per call in OnPaint, even when no spot was made, so the limit is on hits
    // taken during this component's life.
    if (Count < MaxSpots && scene() && Finite(point)) {
        Node* spot = scene()->CreateNode("BloodSpot", node());
        auto& look = spot->AddComponent<engine::MeshRenderer>();
        look.SetPrimitive(engine::PrimitiveType::Sphere);
        const float r = Range(0.12f, 0.2f);
        // Thin along z, which the rotation below points away from the body: a radius value of 0.2
        // gives a depth of 0.07.
        look.SetSize(Vector3(r, r, r * 0.35f));
        look.SetColor(engine::Color{0.55f, 0.0f, 0.0f, 1.0f});
        look.SetCastShadows(false);
        // On the skin: the point pulled onto the character's axis-near surface.
        const Vector3 centre = node()->position();
        // Drops the height and keeps the horizontal direction from the character's axis. An offset
        // of (3, 1, 4) gives (0.6, 0, 0.8) times the capsule radius. A point on the axis has no
        // such direction, so the side facing the blow is used.
        Vector3 flat(point.x - centre.x, 0.0f, point.z - centre.z);
        const float reach = CharacterController::CapsuleRadius;
        flat = flat.sqrMagnitude() > 1e-6f ? flat.normalized() * reach : -direction.normalized() * reach;
        // Keeps the spot between 0.5 and 1.8 above the node's position, whatever height the ray
        // started at.
        const float height = std::clamp(point.y - centre.y, 0.5f, 1.8f);
        spot->SetPosition(centre + flat + Vector3::up() * height);
        const Vector3 out = flat.sqrMagnitude() > 1e-6f ? flat.normalized() : Vector3::forward();
        spot->SetRotation(Quaternion::AngleAxis(RandomAngle(), out) * Quaternion::LookRotation(out));
        _spots.emplace_back(spot);
        painted = true;
    }
    OnPaint();
    return painted;
}

void CharacterUVPaintController::OnPaint() {
    // Every hit starts the full delay again, so a character that keeps being hit isn't washed
    // clean in between.
    restoreDelay = RestoreDelay;
    // Looked up at the first hit alone; if there is no controller, Update washes at the ground
    // rate.
    if (Count == 0 && node()) _cc = node()->GetComponent<CharacterController>();
    if (std::find(_all.begin(), _all.end(), this) == _all.end()) _all.push_back(this);
    ++Count;
}

void CharacterUVPaintController::Update() {
    const CharacterController* cc = _cc.get();
    Wash(engine::Time::deltaTime(), cc ? cc->CurSurfState() : SurfaseStates::onGround);
}

void CharacterUVPaintController::Wash(float dt, SurfaseStates state) {
    // The flag stops a second Restore should Update run again before the component is gone.
    // Written as a negation, the time test also turns away NaN, along with the zero step of a
    // paused game.
    if (_restored || !(dt > 0.0f)) return;
    restoreDelay -= dt * WashRate(state);
    if (restoreDelay <= 0.0f) Restore();
}

// Removes the spots and then the component itself, so the next hit begins with a new component, a
// Count of zero and room for all spots again.
void CharacterUVPaintController::Restore() {
    _restored = true;
    for (auto& h : _spots)
        if (Node* spot = h.get(); spot && spot->scene()) spot->scene()->Destroy(spot);
    _spots.clear();
    _all.erase(std::remove(_all.begin(), _all.end(), this), _all.end());
    if (scene()) scene()->Destroy(this);
}

void CharacterUVPaintController::OnDestroy() {
    // Needed as well as the erase in Restore, for a character destroyed with blood still on it;
    // otherwise LiveSpots would follow a dangling pointer.
    _all.erase(std::remove(_all.begin(), _all.end(), this), _all.end());
}

int CharacterUVPaintController::LiveSpots() {
    int n = 0;
    for (const auto* c : _all)
        for (const auto& h : c->_spots)
            if (const Node* s = h.get(); s && !s->isDestroying()) ++n;
    return n;
}

// The null pointers carry just a type for the generic lambda and are never dereferenced.
// CharacterUVPaintController isn't in the list, as CharacterPainter adds it directly.
void RegisterHitEffectComponents() {
    auto add = [](const char* name, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
    };
    add("BloodEffectController", static_cast<BloodEffectController*>(nullptr));
    add("BlockEffectController", static_cast<BlockEffectController*>(nullptr));
    add("DecalDropper", static_cast<DecalDropper*>(nullptr));
    add("CharacterPainter", static_cast<CharacterPainter*>(nullptr));
    add("HitEffectLife", static_cast<HitEffectLife*>(nullptr));
}

// The lists of live effects and painted characters aren't reset here, because their members remove
// themselves in OnDestroy; the decal queue has no such hook.
void ResetHitEffectStatics() {
    DecalDropper::ResetStatics();
}

}  // namespace QVTPC
