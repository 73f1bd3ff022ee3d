// Ground, water, ledge and bed checks of one character per physics step.
#include "character/SurfaceCheckerUpdHandler.hpp"

#include <algorithm>
#include <cmath>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"

namespace QVTPC {

using engine::Mathf;
using engine::Physics;
using engine::Quaternion;
using engine::RaycastHit;
using engine::Vector3;
using S = SurfaseStates;

namespace {
// Landing faster than this hurts the player; 7 m/s more costs the whole maxHealth.
constexpr float kSafeFallSpeed = 8.0f;
// A fall at 11.5 m/s gives (11.5 - 8) / 7 = 0.5, so a player with a maxHealth of 100 loses 50.
constexpr float kFallDamageRange = 7.0f;
// Jump speeds are multiplied by the move vector, so an upward vector of length 1 adds 6 m/s, or 10
// in parkur mode.
constexpr float kJump = 6.0f;
constexpr float kParkurJump = 10.0f;
}  // namespace

SurfaceCheckerUpdHandler::SurfaceCheckerUpdHandler(CharacterController* cc,
                                                   std::function<void(SurfaseStates)> callback)
    : CharcterUpdateHandler(cc), _callForSurfStateChange(std::move(callback)) {
    // The water and ledge checks use this height, read once; GroundCheck reads the record's height
    // anew each step. Without a record the default of 1.8 stays.
    if (cc && cc->Params()) _charHeight = cc->Params()->GetParametr(LifeObject::SpecifedParams::height);
    if (cc) {
        _climbToken = cc->OnClimbingUp.Subscribe([this] { OnClimbingUp(); });
        _subscribed = true;
    }
}

SurfaceCheckerUpdHandler::~SurfaceCheckerUpdHandler() {
    OnDestroy();
}

void SurfaceCheckerUpdHandler::OnDestroy() {
    // Both the destructor and outside callers may come here, so the flag makes sure that the token
    // is given back only once.
    if (_subscribed && _cc) _cc->OnClimbingUp.Unsubscribe(_climbToken);
    _subscribed = false;
}

void SurfaceCheckerUpdHandler::OnClimbingUp() {
    // Ledge checks pause for one second, the same wait as after letting go.
    _climbDalay = 1.0f;
}

SurfaseStates SurfaceCheckerUpdHandler::State() const {
    return _cc->CurSurfState();
}

void SurfaceCheckerUpdHandler::Request(SurfaseStates state) {
    if (_callForSurfStateChange) _callForSurfStateChange(state);
}

void SurfaceCheckerUpdHandler::Update() {
    // The checks below use the record and the rigid body without testing them again. Each check
    // filters on the current state, so a change made by one can bring a later one into play in the
    // same step.
    if (!_cc || !_cc->RecordAlive() || !_cc->RigBody()) return;
    GroundCheck();
    WaterCheck();
    CheckClimb();
    InteractionCheck();
}

bool SurfaceCheckerUpdHandler::SwimmableAt(const Vector3& feet, float height, float p) const {
    RaycastHit water;
    // This mirrors the water test in GroundCheck and must change along with it. With a height of
    // 1.8 and p = 0.5 the ray may run 1.4 down from the head, so water counts as swimmable once it
    // stands 0.4 above the feet.
    return Physics::Raycast(feet + Vector3::up() * height, Vector3::down(), water, p + height, WaterMask) &&
           water.distance <= p + height * 0.5f;
}

// ---- ground --------------------------------------------------------------------------

void SurfaceCheckerUpdHandler::GroundCheck() {
    const S state = State();
    if (state != S::inAir && state != S::onGround) return;
    CharacterController& cc = *_cc;
    LifeObject& record = *cc.Params();
    engine::Rigidbody& body = *cc.RigBody();
    const float dt = CharacterController::FixedStep();
    const float h = record.GetParametr(LifeObject::SpecifedParams::height);
    const Vector3 pos = cc.Position();
    const float vy = body.velocity().y;
    // Negative while falling. At 10 m/s down and a step of 0.02 it is -0.2, so p becomes 0.7; the
    // clamp keeps p between -4.5 and 5.5.
    const float drop = Mathf::Clamp(vy * dt, -5.0f, 5.0f);
    // The probes reach further below the feet the faster the body falls.
    const float p = 0.5f - drop;

    RaycastHit hit;
    if (Physics::Raycast(pos + Vector3::up() * h, Vector3::down(), hit, p + h, WaterMask)) {
        if (hit.distance <= p + h * 0.5f) {
            // Deep enough to swim: float with the surface at half the body's height.
            if (state == S::inAir) {
                GlobalTPCEvents::OnWaterSplash(hit.point);
                GlobalTPCEvents::OnWaterCircle(hit.point, hit.normal);
            }
            Request(S::onWater);
            // At the surface WaterCheck needs to look no higher than the head.
            _waterSurfaceDist = 0.0f;
            body.SetPosition(hit.point - Vector3::up() * (h * 0.5f));
            // Returning here keeps the bottom below from being taken for ground. WaterCheck then
            // carries on from the new state in this same step.
            return;
        }
        SpawnCircles(hit);
    }

    const float ctf = cc.ColliderToFootDist();
    // A rising body gets no extra reach, so a jump that has just begun is not pulled back down. A
    // body on the ground gets one metre more, which keeps it attached when walking down slopes and
    // steps: at rest it reaches 1.5 below the feet, against 0.5 in the air.
    const float e = (vy > 0.0f && p > 0.0f) ? 0.0f : p;
    const float length = e + (state == S::onGround ? 1.0f : 0.0f) + ctf;
    if (!Physics::Raycast(pos + Vector3::up() * ctf, Vector3::down(), hit, length, GroundMask) ||
        !(hit.normal.y > MinGroundNormalY)) {
        // No ground within reach and ground that is too steep are treated alike: the character
        // falls.
        Request(S::inAir);
        return;
    }
    cc.SetSurfaceNormal(hit.normal);
    const Vector3 m = cc.MoveVector();
    const bool player = record.UniqID() == GlobalSettings::PlayerUniqID;
    const bool parkur = player && GlobalSettings::PlayerModifications.ParkurMode;
    if (m.y > 0.0f) {
        // The jump returns before the body is set onto the ground below.
        body.AddForce(m * (parkur ? kParkurJump : kJump), engine::ForceMode::VelocityChange);
        Request(S::inAir);
        return;
    }
    // The body is placed exactly on the hit point each step, which closes the gap that the longer
    // probe allows.
    body.SetPosition(hit.point);
    if (state == S::inAir) {
        if (vy < -kSafeFallSpeed) {
            const float q = (std::fabs(vy) - kSafeFallSpeed) / kFallDamageRange;
            if (q > 0.0f && !parkur) {
                // Others only flinch: a blow of nothing still raises the damage reaction.
                const float cut = player ? q * record.GetParametr(LifeObject::DependetParams::maxHealth) : 0.0f;
                DamageParameters damage(-1, record.UniqID(), cut, false, 0.0f, 1.0f);
                record.SetDamage(damage);
                // The blow may have killed the character; then neither a landing is raised nor a
                // ground state requested.
                if (!cc.RecordAlive()) return;
            }
        }
        GlobalTPCEvents::OnLanding(hit.point);
    }
    Request(S::onGround);
}

// ---- water ---------------------------------------------------------------------------

void SurfaceCheckerUpdHandler::WaterCheck() {
    S state = State();
    if (state != S::onWater && state != S::underWater) return;
    CharacterController& cc = *_cc;
    engine::Rigidbody& body = *cc.RigBody();
    const Vector3 pos = cc.Position();
    const float ctf = cc.ColliderToFootDist();
    RaycastHit hit;

    // This short ray ends at the feet, so only ground that reaches them counts, and only for a
    // swimmer at the surface. Without the depth test below, the state would flip between swimming
    // and standing in deep enough water.
    if (state == S::onWater && Physics::Raycast(pos + Vector3::up() * ctf, Vector3::down(), hit, ctf, GroundMask)) {
        // The shore or a shallow; water the ground check would swim in again is no shore.
        if (!SwimmableAt(hit.point, _charHeight, 0.5f)) {
            body.SetPosition(hit.point);
            Request(S::onGround);
            return;
        }
    }

    // The ray has to start above the surface to hit it from outside. At the surface it starts at
    // the head; for a diver it starts higher by the distance kept from the last step.
    const float reach = _charHeight + _waterSurfaceDist;
    if (!Physics::Raycast(pos + Vector3::up() * reach, Vector3::down(), hit, reach, WaterMask)) {
        Request(S::inAir);
        return;
    }
    // A tilted surface (a river) drives the swimmer downhill.
    cc.SetWaterStream(Vector3::ClampMagnitude(Vector3(hit.normal.x * 50.0f, 0.0f, hit.normal.z * 50.0f), 5.0f));

    if (state == S::onWater) {
        SpawnCircles(hit);
        if (cc.MoveVector().y >= 0.0f) {
            body.SetPosition(hit.point - Vector3::up() * (_charHeight * 0.5f));
        } else {
            Request(S::underWater);
            // A first guess for the ray's reach, as the depth of the dive is not measured yet.
            _waterSurfaceDist = 10.0f;
        }
    }
    // The state is read again, so a dive begun just above is measured in this same step.
    if (State() == S::underWater) {
        const float d = Vector3::Distance(hit.point, cc.Position());
        // Closer than half the height (0.9 for 1.8) means surfacing, the same depth at which a
        // swimmer floats.
        if (d < _charHeight * 0.5f) {
            Request(S::onWater);
            _waterSurfaceDist = 0.0f;
        } else {
            // The margin of 10 leaves room to sink before the next step. At a distance of 3 it
            // stores 13, so with a height of 1.8 the next ray starts 14.8 above the feet.
            _waterSurfaceDist = d + 10.0f;
        }
    }
}

// ---- ledges --------------------------------------------------------------------------

void SurfaceCheckerUpdHandler::CheckClimb() {
    const float dt = CharacterController::FixedStep();
    if (_climbDalay > 0.0f) {
        // The wait runs down in every state, not just near a ledge.
        _climbDalay -= dt;
        return;
    }
    CharacterController& cc = *_cc;
    const S state = State();
    if (cc.Params()->UniqID() != GlobalSettings::PlayerUniqID) return;
    if (state != S::inAir && state != S::onVStair && state != S::onConerClimb) return;
    engine::Node& n = *cc.node();
    engine::Rigidbody& body = *cc.RigBody();
    const Vector3 pos = cc.Position();
    const Vector3 fwd = n.forward();
    const Vector3 head = pos + Vector3::up() * _charHeight;
    const Vector3 above = pos + Vector3::up() * (_charHeight + 1.0f);
    RaycastHit hit;

    if (state == S::onVStair || state == S::onConerClimb) {
        // Ground between head and feet means the climber can stand, so the hold ends.
        if (Physics::Raycast(head, -n.up(), hit, _charHeight, GroundMask)) {
            ExitFromClimb();
            return;
        }
    }
    // Room over the ledge, a wall at head height, a flat top.
    if (Physics::Raycast(above, fwd, hit, 1.0f, GroundMask)) {
        // A wall one metre above the head leaves no room over the ledge.
        ExitFromClimb();
        return;
    }
    if (!Physics::Raycast(head, fwd, hit, 1.0f, GroundMask)) {
        ExitFromClimb();
        return;
    }
    // The next rays overwrite hit, so the wall's point and normal are kept first.
    const Vector3 w = hit.point;
    Vector3 wallNormal(hit.normal.x, 0.0f, hit.normal.z);
    // A purely vertical normal gives no sideways direction to face, and normalizing it would be
    // meaningless.
    if (wallNormal.sqrMagnitude() < 1e-8f) {
        ExitFromClimb();
        return;
    }
    wallNormal = wallNormal.normalized();
    // The ray drops from one metre above the head to head height, one metre ahead, so only tops
    // within that band count. A normal of 0.8 allows a slope of about 37 degrees, flatter than
    // what GroundCheck accepts for standing.
    if (!Physics::Raycast(above + fwd * 1.0f, Vector3::down(), hit, 1.0f, GroundMask) || hit.normal.y < 0.8f) {
        ExitFromClimb();
        return;
    }
    const float top = hit.point.y;
    // The hanging position puts the head half a metre below the top and the body 0.2 back from the
    // wall point. For a top at 3.0 and a height of 1.8, the feet are at 0.7.
    const Vector3 g = Vector3(w.x, top, w.z) - Vector3::up() * (_charHeight + 0.5f) - fwd * 0.2f;
    const Vector3 toG = g - pos;
    // The way to the hanging position must be free, or the body would be moved through geometry. A
    // body already there skips the ray, which would have no direction.
    if (toG.sqrMagnitude() > 1e-12f && Physics::Raycast(pos, toG, hit, toG.magnitude(), GroundMask)) {
        ExitFromClimb();
        return;
    }
    // Repeated on every step the ledge is found, which holds the body in place while it hangs.
    body.SetPosition(g);
    n.SetRotation(Quaternion::LookRotation(-wallNormal));
    if (state != S::onConerClimb) Request(S::onConerClimb);
    if (cc.MoveVector().y < 0.0f) {
        // Letting go: no ledge for a second.
        _climbDalay = 1.0f;
        Request(S::inAir);
    }
}

void SurfaceCheckerUpdHandler::ExitFromClimb() {
    CharacterController& cc = *_cc;
    const S state = State();
    if (state == S::onVStair || state == S::onConerClimb) {
        // Half a second without ledge checks, so the same ledge is not caught again at once.
        _climbDalay = 0.5f;
        engine::Rigidbody& body = *cc.RigBody();
        body.SetVelocity(Vector3::zero());
        Request(S::inAir);
        // Free the body from the wall.
        engine::Node& n = *cc.node();
        const Vector3 pos = cc.Position();
        const Vector3 fwd = n.forward();
        RaycastHit hit;
        // A wall ahead of the feet, or ground close below them on the next line, means the body
        // stays where it is.
        if (Physics::Raycast(pos, fwd, hit, 1.0f, GroundMask)) return;
        if (Physics::Raycast(pos + Vector3::up() * 0.5f, Vector3::down(), hit, 1.0f, GroundMask)) return;
        // Otherwise a ray from one metre behind looks for the wall's face, and the body is set one
        // metre in front of it.
        if (Physics::Raycast(pos - fwd * 1.0f, fwd, hit, 2.0f, GroundMask)) body.SetPosition(hit.point - fwd * 1.0f);
    } else if (state != S::inAir) {
        Request(S::inAir);
    }
}

// ---- beds ----------------------------------------------------------------------------

void SurfaceCheckerUpdHandler::InteractionCheck() {
    HumanoidObject* hum = _cc->HumanObj();
    if (!hum) return;
    const int c = hum->CurrentInterObject();
    // A negative index means no object in use. The cast lets only beds through, so using another
    // kind of object does not bring the Interaction state.
    const bool inBed = c >= 0 && dynamic_cast<BedRepairIntrObj*>(TPCObjectsManager::Get(c)) != nullptr;
    if (State() == S::Interaction) {
        if (!inBed) {
            // A negative value means no wait is running, so the half second starts here. The
            // return below skips the reset at the end, letting the wait run on over the following
            // steps.
            if (_delayExitInteractionState < 0.0f) _delayExitInteractionState = 0.5f;
            _delayExitInteractionState -= CharacterController::FixedStep();
            if (_delayExitInteractionState <= 0.0f) Request(S::onGround);
            return;
        }
    } else if (inBed) {
        // A bed takes over from any other state, whatever the earlier checks decided.
        Request(S::Interaction);
    }
    _delayExitInteractionState = -1.0f;
}

// ---- ripples -------------------------------------------------------------------------

void SurfaceCheckerUpdHandler::SpawnCircles(const RaycastHit& hit) {
    const float now = CharacterController::PhysicsTime();
    // One timer serves both wading and swimming, so passing from one to the other does not double
    // the ripples.
    if (!(now > nextCircTime)) return;
    GlobalTPCEvents::OnWaterCircle(hit.point, hit.normal);
    // For a random value between 0 and 1, a moving body makes its next ripple after 0.2 to 0.3
    // seconds, a still one after 0.2 to 2.2.
    const float spread = _cc->MoveVector().magnitude() > 0.05f ? 0.1f : 2.0f;
    nextCircTime = now + 0.2f + engine::Random::value() * spread;
}

}  // namespace QVTPC
