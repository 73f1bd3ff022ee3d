// The shot, the projectile's flight and the stopped projectiles.
#include "combat/ArrowController.hpp"

#include "engine/render/SkinnedMeshRenderer.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <utility>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/Time.hpp"

namespace QVTPC {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using DP = LifeObject::DependetParams;
using SP = LifeObject::SpecifedParams;
using CT = enums::CollectebleTypes;
using WT = enums::WeaponTypes;

namespace {

// Used before a pose is trusted in arithmetic: one NaN or infinite component would spread into
// positions and distances, where comparisons with NaN are false.
bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A value the shooter gives, or the fallback when it is not a usable positive number.
float Positive(float v, float fallback) {
    return std::isfinite(v) && v > 0.0f ? v : fallback;
}

// The living record of an identity, or nullptr (removed, not a being, dead).
LifeObject* Living(int id) {
    // Looked up again at each use, since an id may stop naming a living being between two physics
    // steps or while an event listener runs.
    auto* life = TPCObjectsManager::GetAs<LifeObject>(id);
    return life && !life->IsDead() ? life : nullptr;
}

// Turns `node` so that its forward becomes `to`, keeping its roll about the heading.
void TurnForward(Node& node, const Vector3& to) {
    const Vector3 from = node.forward();
    // The extra turn multiplies on the left, so it applies in world space on top of the present
    // rotation. Building a new rotation from `to` alone would lose the roll.
    node.SetRotation(Quaternion::FromToRotation(from, to) * node.rotation());
}

// True for names ending in "Pivot". The length test comes first because size() - 5 is unsigned and
// would wrap on a shorter name, making compare throw.
bool IsPivot(const Node& n) {
    const std::string& name = n.name();
    return name.size() >= 5 && name.compare(name.size() - 5, 5, "Pivot") == 0;
}

// Walks depth first, parents before children. `slots` is shared by the whole recursion, so the
// limit holds for the walk and not per branch. A pivot or inactive node is skipped with its whole
// subtree, while a node that merely fails the bone test is still descended into.
void CollectBones(const Node& n, std::vector<Node*>& out, int& slots) {
    for (const auto& child : n.children()) {
        if (slots >= ArrowController::MaxBoneSlots) return;
        Node* c = child.get();
        if (!c->activeSelf() || c->isDestroying() || IsPivot(*c)) continue;
        // A stuck projectile is a node too; it never becomes a bone for the next one.
        if (c->GetComponent<ArrowObject>() || c->GetComponent<ArrowController>()) continue;
        if (c->components().empty() && c->childCount() > 0) {
            ++slots;
            out.push_back(c);
        }
        CollectBones(*c, out, slots);
    }
}

}  // namespace

// ---- spawning ---------------------------------------------------------------------------

Node* ArrowController::ShootArrow(LifeObject& shooter, const Vector3& startPoint, const Vector3& direction) {
    return Shoot(GlobalSettings::Inst().Graphics.Arrow, shooter, startPoint, direction);
}

Node* ArrowController::ShootBolt(LifeObject& shooter, const Vector3& startPoint, const Vector3& direction) {
    return Shoot(GlobalSettings::Inst().Graphics.Bold, shooter, startPoint, direction);
}

Node* ArrowController::Shoot(const std::string& templateName, LifeObject& shooter, const Vector3& startPoint,
                             const Vector3& direction) {
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    // Tested before a node is created, so a refused shot leaves nothing in the scene.
    if (!scene || !Finite(startPoint)) return nullptr;
    Node* node = nullptr;
    if (!templateName.empty()) {
        try {
            node = scene->InstantiateTemplate(templateName);
        } catch (const std::exception& e) {
            engine::Debug::LogWarning("Projectile template " + templateName + " failed: " + e.what());
        }
    }
    // Reached with an empty name, a template that threw or one that gave no node. The shot then
    // still flies and hits, only without the template's look.
    if (!node) node = scene->CreateNode("Arrow");

    Vector3 dir = Finite(direction) && direction.sqrMagnitude() > 1e-12f ? direction.normalized() : Vector3::forward();
    // For a level unit direction the bias lifts the heading by atan(0.1), about 5.7 degrees. A
    // steeper aim is lifted less, because more of the bias lies along it.
    dir = dir + Vector3::up() * AimUpBias;
    node->SetPosition(startPoint);
    node->SetRotation(Quaternion::LookRotation(dir, Vector3::up()));

    auto& arrow = node->AddComponent<ArrowController>();
    arrow._shooter = shooter.UniqID();
    arrow._maxDist = Positive(shooter.GetParametr(DP::attackDistCurrent), DefaultMaxDist);
    arrow.arrowSpeed = Positive(shooter.GetParametr(DP::rangeAttackSpeed), DefaultArrowSpeed);
    // The error turns the heading about its own axes: down, right and rolled, never more
    // than the accuracy per axis.
    float a = shooter.GetParametr(DP::rangeAttackAccuracy);
    if (!std::isfinite(a)) a = 0.0f;
    // Drawn in separate statements because C++ leaves the evaluation order of function arguments
    // open; drawn inside the Euler call, the same random sequence could land on different axes.
    const float r1 = engine::Random::value();
    const float r2 = engine::Random::value();
    const float r3 = engine::Random::value();
    node->SetRotation(node->rotation() * Quaternion::Euler(a * r1, a * r2, a * r3));
    arrow._dist = 0.0f;
    // The candidates are fixed at the shot: a being that comes near later is never tested by this
    // projectile, and one that dies is skipped at each step. The shooter is left out so that the
    // projectile cannot hit it at the start.
    for (int id : TPCObjectsManager::GetClosest(shooter.UniqID()))
        if (id != shooter.UniqID() && Living(id)) arrow._posibleAttacked.push_back(id);
    arrow.damage = shooter.GetParametr(DP::attackCurrent);
    if (!std::isfinite(arrow.damage) || arrow.damage < 0.0f) arrow.damage = 0.0f;

    // The visible shaft spun about the heading, for variety.
    if (node->childCount() > 0) {
        // Only the child turns. The root's rotation is the flight heading, which FixedUpdate and
        // Steer read, so a spin there would also change the axes of later turns.
        Node* shaft = node->GetChild(0);
        const float spin = engine::Random::Range(0.0f, 360.0f);
        shaft->SetLocalRotation(Quaternion::AngleAxis(spin, Vector3::forward()) * shaft->localRotation());
    }
    return node;
}

std::vector<Node*> ArrowController::GetAllBones(Node& root) {
    std::vector<Node*> out;
    int slots = 0;
    if (!root.activeInHierarchy()) return out;
    // A skinned body names its skeleton: the bones its parts follow.
    for (auto* body : root.GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        for (const auto& b : body->bones())
            if (Node* bone = b.get(); bone && !bone->isDestroying() && slots < MaxBoneSlots) {
                out.push_back(bone);
                ++slots;
            }
        // The first skinned part that yields a usable bone settles the result, so several parts
        // following the same skeleton don't list its bones twice. The walk below runs only when no
        // skinned part gave one.
        if (!out.empty()) return out;
    }
    // The root's children are its looks (the model's own root node), not bones.
    for (const auto& look : root.children())
        if (look->activeSelf() && !look->isDestroying() && !IsPivot(*look)) CollectBones(*look, out, slots);
    return out;
}

// ---- flight -------------------------------------------------------------------------------

void ArrowController::OnEnable() {
    // Appending keeps the list oldest first.
    _flying.push_back(this);
}

void ArrowController::OnDisable() {
    // StopArrow and DestroyProjectile may already have removed the entry; erasing an absent
    // pointer does nothing, so both paths can run.
    std::erase(_flying, this);
}

void ArrowController::FixedUpdate() {
    // The component can outlive the end of its flight for a while, and a further step must not
    // move it or deal damage again.
    if (_done) return;
    Node* self = node();
    const float dt = engine::Time::fixedDeltaTime();
    // The length of this step, also used as the length of the wall ray. At 50 units per second and
    // a step of 0.02 s it is 1 unit.
    const float s = arrowSpeed * dt;
    _flightTime += dt;
    const Vector3 before = self->position();
    Vector3 forward = self->forward();
    // The test is written as !(s > 0) so that a NaN speed ends the flight too. The time limit
    // catches a projectile so slow that it would hardly ever use up its range.
    if (!Finite(before) || !Finite(forward) || !(s > 0.0f) || !std::isfinite(s) || _flightTime > MaxFlightTime) {
        DestroyProjectile();
        return;
    }

    // 1. The wall in front, within this step.
    engine::RaycastHit wall;
    // Cast from the old position along the old heading, before the move, so that it covers exactly
    // the stretch travelled in this step and a thin wall is not jumped over.
    const bool wallHit = engine::Physics::Raycast(before, forward, wall, s, WallLayerMask,
                                                  engine::QueryTriggerInteraction::Ignore);
    // Adding the full range forces the range test below to end the flight in this step: 12 of 30
    // becomes 42. The wall itself is handled only after the beings, so a being reached in the same
    // step takes precedence.
    if (wallHit) _dist += _maxDist;
    // 2-4. Move, steer, count the distance.
    self->SetPosition(before + forward * s);
    // Runs after the move, so the new heading first counts in the next step and this step's ray
    // and move share one direction.
    Steer();
    _dist += s;
    const Vector3 pos = self->position();

    // 5. The beings, in the shooter's near-list order at the shot.
    LifeObject* shooter = TPCObjectsManager::GetAs<LifeObject>(_shooter);
    // The first being in list order that is within reach takes the hit, even when a later one is
    // nearer. One projectile damages at most one being.
    for (int id : _posibleAttacked) {
        LifeObject* being = Living(id);
        if (!being) continue;
        const float height = being->GetParametr(SP::height);
        const Vector3 top = being->Position() + Vector3::up() * height;
        const float d = Vector3::Distance(top, pos);
        // Raised in every step in which the conditions hold, so a listener can hear of the same
        // pair several times during one approach.
        if (shooter && d < FatalPredictionDistance && being->IsFatalDamage(damage)) {
            OnFatalDamagePredicted(*self, *shooter, *being);
            // A listener may have ended the world around us.
            if (_done || !Living(id)) continue;
        }
        // The reach is a sphere around the top of the being with its height as radius, so it just
        // touches the feet. With height 1.8, a projectile 1.2 up and 1.0 to the side is sqrt(0.36
        // + 1.0), about 1.17, from the top and hits. The negated form lets a NaN distance count as
        // a miss.
        if (!(d <= height)) continue;
        // The shooter may be gone by now: the hit then has no source.
        DamageParameters hit(shooter ? shooter->UniqID() : -1, id, damage, false, HitStunTime, 1.0f);
        being->SetDamage(hit);
        // Damage can set off listeners that end this flight; the projectile must then not be
        // placed or destroyed a second time.
        if (_done) return;
        CharacterController* body = CharacterController::GetController(being);
        // On success TryPlaceOnBone has already stopped the projectile. A victim without a
        // controller, a body node or bones makes it vanish instead.
        if (body && body->node() && TryPlaceOnBone(*body)) return;
        DestroyProjectile();
        return;
    }

    // 6. Out of range, or stopped by the wall.
    if (_dist + 1e-4f * _maxDist < _maxDist) return;
    if (wallHit) {
        GlobalTPCEvents::OnAttackBlocked(before);
        self->SetPosition(wall.point);
        // Adds the direction into the wall to the flight direction, so the shaft points halfway
        // between them: a hit at 45 degrees ends 22.5 degrees off the perpendicular. If the two
        // cancel out there is no direction to look along, and the old rotation stays.
        Vector3 facing = forward - wall.normal;
        if (facing.sqrMagnitude() > 1e-8f) self->SetRotation(Quaternion::LookRotation(facing.normalized()));
        StopArrow();
        return;
    }
    DestroyProjectile();
}

void ArrowController::Steer() {
    Node* self = node();
    const Vector3 forward = self->forward();
    const Vector3 pos = self->position();
    const bool autoAim = _shooter == GlobalSettings::PlayerUniqID && GlobalSettings::PlayerModifications.AutoAim;
    if (autoAim) {
        float best = FLT_MAX;
        Vector3 aim;
        for (int id : _posibleAttacked) {
            LifeObject* being = Living(id);
            if (!being) continue;
            const Vector3 point = being->Position() + Vector3::up() * AutoAimHeight;
            const Vector3 to = point - pos;
            const float d = to.magnitude();
            // The negated comparisons also reject NaN. The first one keeps the division by d below
            // from meeting zero, and all three run before the ray, so a ray is cast only for a
            // candidate that would become the new nearest.
            if (!(d > 1e-4f) || !(d < best) || !(Vector3::Angle(forward, to) <= AutoAimAngle)) continue;
            if (engine::Physics::Raycast(pos, to / d, d, WallLayerMask, engine::QueryTriggerInteraction::Ignore))
                continue;
            best = d;
            aim = to / d;
        }
        // The turn is made in full at once, without an angular speed limit. With no target in
        // sight the heading stays as it is, because the return below skips the sinking as well.
        if (best < FLT_MAX) TurnForward(*self, aim);
        return;
    }
    // The heading sinks toward straight down at a fixed angular speed.
    const float maxTurn = GlobalSettings::Inst().GPSettings.ArrowGravityAngleSpeed * engine::Time::fixedDeltaTime();
    if (!(maxTurn > 0.0f) || !std::isfinite(maxTurn)) return;
    const Vector3 down = Vector3::down();
    const float angle = Vector3::Angle(forward, down);
    // Within one step of straight down the heading snaps to it, since a full turn would overshoot.
    // This also takes the case of already pointing down, where the cross product below would be
    // zero.
    if (angle <= maxTurn) {
        TurnForward(*self, down);
        return;
    }
    Vector3 axis = Vector3::Cross(forward, down);
    if (axis.sqrMagnitude() < 1e-12f) axis = self->right();  // flying straight up
    self->SetRotation(Quaternion::AngleAxis(maxTurn, axis.normalized()) * self->rotation());
}

bool ArrowController::TryPlaceOnBone(CharacterController& victim) {
    Node* body = victim.node();
    if (!body) return false;
    std::vector<Node*> bones = GetAllBones(*body);
    if (bones.empty()) return false;
    // Shuffled by random keys (equal keys keep their order), so that equally near bones
    // take turns.
    std::vector<std::pair<int, Node*>> keyed;
    keyed.reserve(bones.size());
    for (Node* b : bones) keyed.emplace_back(engine::Random::Range(0, 1000), b);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const Vector3 pos = node()->position();
    float smallest = FLT_MAX;
    parentBones.clear();
    for (const auto& [key, bone] : keyed) {
        const float d = Vector3::Distance(bone->position(), pos);
        // A bone enters the front of the list only if it is at least as near as all those before
        // it, so the list runs nearest first but may leave bones out. Shuffled distances 0.5, 0.3,
        // 0.4, 0.2 give 0.2, 0.3, 0.5. The shuffle therefore also decides how many there are to
        // pick from.
        if (d <= smallest) {
            parentBones.insert(parentBones.begin(), engine::Handle<Node>(bone));
            smallest = d;
        }
    }
    if (parentBones.empty()) return false;
    const int pick = engine::Random::Range(0, std::min<int>(NearestBonesToPick, static_cast<int>(parentBones.size())));
    Node* bone = parentBones[static_cast<std::size_t>(pick)].get();
    if (!bone) return false;
    Node* self = node();
    // The projectile goes to the bone's own position, not to where it touched the body, and as its
    // child then follows the animation.
    self->SetPosition(bone->position());
    self->SetParent(bone, true);
    StopArrow();
    if (auto* stuck = self->GetComponent<ArrowObject>()) {
        engine::Scene* scene = self->scene();
        // A handle, because the node can be gone before the delay ends, for instance when newer
        // stopped projectiles push it out.
        engine::Handle<Node> handle(self);
        stuck->Invoke(StuckInBodyLifetime, [scene, handle] {
            if (Node* n = handle.get(); n && scene && !n->isDestroying()) scene->Destroy(n);
        });
    }
    return true;
}

void ArrowController::StopArrow() {
    _done = true;
    Node* self = node();
    std::erase(_flying, this);
    // Only this component goes; the node stays as the visible stopped projectile. `self` was
    // fetched before, so the last line doesn't need this component any more.
    if (engine::Scene* scene = self->scene()) scene->Destroy(this);
    self->AddComponent<ArrowObject>();
}

void ArrowController::DestroyProjectile() {
    _done = true;
    std::erase(_flying, this);
    Node* self = node();
    if (engine::Scene* scene = self->scene(); scene && !self->isDestroying()) scene->Destroy(self);
}

// ---- stopped projectiles ------------------------------------------------------------------

int ArrowObject::Limit() {
    return HighGraphicsQuality && HighGraphicsQuality() ? LimitCountBestGraphic : LimitCount;
}

void ArrowObject::OnEnable() {
    _arrows.push_back(this);
    const auto limit = static_cast<std::size_t>(Limit());
    while (_arrows.size() > limit) {
        ArrowObject* oldest = _arrows.front();
        // Removed from the list before its node is destroyed, so the loop shrinks on each pass
        // even if the node is already on its way out. If the limit has dropped from 20 to 10, the
        // next projectile to stop clears all the surplus at once.
        _arrows.erase(_arrows.begin());
        Node* n = oldest->node();
        if (engine::Scene* scene = n ? n->scene() : nullptr; scene && !n->isDestroying()) scene->Destroy(n);
    }
}

void ArrowObject::OnDisable() {
    std::erase(_arrows, this);
}

// ---- the ammunition counter ------------------------------------------------------------

ArrowsCountShower ArrowsCountShower::For(HumanoidObject* player) {
    ArrowsCountShower out;
    if (!player) return out;
    WeaponObject* launcher = player->GetCurrentEquiped(enums::EquipTypes::bow);
    if (!launcher) return out;
    // Whatever is in the slot and is not a bow counts bolts, so at most one of the two markers can
    // be set.
    const bool bow = launcher->WeaponType() == WT::bows;
    const int count = player->GetCollectebleCount(bow ? CT::arrows : CT::bolts);
    out._text = std::to_string(count);
    out.ArrowsDificit = bow && count == 0;
    out.BoltsDificit = !bow && count == 0;
    return out;
}

// ---- the shot -----------------------------------------------------------------------------

void RangedAttack::Install() {
    // The handler's result is dropped, so the attack job does not learn through it whether a shot
    // was released.
    AttackJob::ShootHandler = [](AttackJob& job) { Shoot(job); };
}

bool RangedAttack::Shoot(AttackJob& job) {
    CharContrActions& actions = job.Actions();
    IActionsOwner* owner = actions.Owner();
    HumanoidObject* hum = actions.HumanObj();
    if (!owner || !hum) return false;
    WeaponObject* weapon = hum->GetCurrentEquiped(enums::EquipTypes::bow);
    if (!weapon) return false;
    const WT type = weapon->WeaponType();
    if (type != WT::bows && type != WT::crossBow) return false;
    const CT ammo = type == WT::bows ? CT::arrows : CT::bolts;
    // All refusals up to here come before any event or change to the goods, so a failed attempt
    // has no side effects.
    if (hum->GetCollectebleCount(ammo) < 1) return false;

    Vector3 start;
    Vector3 direction;
    if (CharacterController* cc = actions.Controller()) {
        start = cc->ShootPoint();
        direction = cc->LookVector();
    } else {
        // Without a controller the start is estimated near the head: a height of 1.8 puts it 1.53
        // above the body position.
        start = owner->BodyPosition() + Vector3::up() * (hum->GetParametr(SP::height) * 0.85f);
        direction = owner->BodyForward();
    }
    if (!Finite(start)) {
        engine::Debug::LogWarning("A shot from a pose that is not finite was dropped");
        return false;
    }
    // Falls back to the body's own heading here, since ArrowController::Shoot would replace an
    // unusable direction with the world forward, whichever way the shooter faces.
    if (!Finite(direction) || direction.sqrMagnitude() < 1e-12f) direction = owner->BodyForward();

    const Vector3 at = hum->Position();
    if (type == WT::bows) {
        // Raised before the projectile exists, with the position of the shooter's record and not
        // the start point of the shot.
        GlobalTPCEvents::OnShootBow(at);
        ArrowController::ShootArrow(*hum, start, direction);
    } else {
        GlobalTPCEvents::OnShootCrossbow(at);
        ArrowController::ShootBolt(*hum, start, direction);
    }
    hum->RemoveCollectebleCount(ammo, 1);
    return true;
}

}  // namespace QVTPC
