/*
 * Turns camera input into a yaw and a pitch each frame and, in the physics step, places the rig
 * around its target from them. Orient changes the two static angles and Follow reads them, so a
 * turn shows on the rig at the next physics step; in the shoulder view Follow also writes the yaw
 * back. The target and the angles are static and shared, so they outlast a rig until ResetStatics,
 * while the offsets and the look vector belong to the rig and carry its smoothing from step to
 * step.
 */
#include "character/CameraController.hpp"

#include <cmath>

#include "character/CharacterController.hpp"
#include "character/UserController.hpp"
#include "character/VirtualInput.hpp"
#include "core/records/LifeObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "engine/time/Time.hpp"
#include "ui/base/UIScreens.hpp"

namespace QVTPC {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

bool InGameScreen() {
    using baseLogic::uiScreens::UIScreen;
    using baseLogic::uiScreens::UIScreensManager;
    // Without a screen layer (headless) the game is always in play.
    return !UIScreensManager::CurrentScreen() || UIScreensManager::CurrentType() == UIScreen::ScreenTypes::gameController;
}

// Gives the horizontal direction at unit length, or zero for a vector that points straight up or
// down; callers that need a heading test for zero first.
Vector3 Flat(const Vector3& v) {
    Vector3 f(v.x, 0.0f, v.z);
    return f.sqrMagnitude() < 1e-12f ? Vector3::zero() : f.normalized();
}

// Measures from +z toward +x, so (0, 0, 1) gives 0 and (1, 0, 0) gives 90 degrees, the same sense
// as the yaw passed to Quaternion::Euler.
float YawOf(const Vector3& forward) {
    return std::atan2(forward.x, forward.z) * Mathf::Rad2Deg;
}

// Turns `from` toward `to` by at most `maxRadians`.
Vector3 RotateTowards(const Vector3& from, const Vector3& to, float maxRadians) {
    const Vector3 a = from.normalized(), b = to.normalized();
    const float angle = Vector3::Angle(a, b) * Mathf::Deg2Rad;
    // Lands exactly on the goal once it is within reach, which prevents overshoot, and leaves
    // before a cross product of nearly equal vectors could yield a useless axis.
    if (angle <= maxRadians || angle < 1e-6f) return b;
    Vector3 axis = Vector3::Cross(a, b);
    // Opposite vectors have no cross product to turn around, so the turn goes about the vertical
    // instead.
    if (axis.sqrMagnitude() < 1e-12f) axis = Vector3::up();
    return (Quaternion::AngleAxis(maxRadians * Mathf::Rad2Deg, axis.normalized()) * a).normalized();
}

}  // namespace

void CameraController::SetTarget(engine::Node* target) {
    _target = target;
    _ccTarget = nullptr;
    if (!target) return;
    _ccTarget = target->GetComponent<CharacterController>();
    const Vector3 f = Flat(target->forward());
    if (f.sqrMagnitude() > 0.0f) _yWorldAxis = YawOf(f);
    // Drops the stored position, otherwise the distance between the old and the new target would
    // count as a huge velocity in the next step.
    if (_inst) _inst->_havePrev = false;
}

// Reuses the registered rig if there is one. Returns nullptr without an active scene, so callers
// must check.
CameraController* CameraController::Ensure() {
    if (_inst) return _inst;
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    if (!scene) return nullptr;
    engine::Node* rig = scene->CreateNode("MainCameraRig");
    return &rig->AddComponent<CameraController>();
}

void CameraController::OnEnable() {
    // The first enabled rig stays registered; a second one does not displace it, and disabling
    // that second one leaves the registration alone.
    if (!_inst) _inst = this;
}

void CameraController::OnDisable() {
    if (_inst == this) _inst = nullptr;
}

void CameraController::Update() {
    Orient(engine::Time::deltaTime());
}

void CameraController::FixedUpdate() {
    Follow(engine::Time::fixedDeltaTime());
}

void CameraController::Orient(float frameTime) {
    if (BlockCameraController) return;
    // 1. The water look.
    if (CharacterController* player = UserController::PlayerCharacter()) {
        // This follows the player's character even when the camera targets another node. With no
        // player the last look is kept.
        underWaterLook = player->CurSurfState() == SurfaseStates::underWater;
        visibleLayers = underWaterLook ? inWaterMask : outWaterMask;
        fogEndDistance = underWaterLook ? WaterFogDist : MaxFogDist;
    }
    // 2. Sensitivity; no turning outside the game screen.
    float s = GameplaySettings::JoystickCameraSensitivity() * 360.0f;
    // Zero sensitivity silences only the input axes; the lock-on below still turns the camera. A
    // setting of 0.5 gives 180 degrees per axis unit, or 1.8 under PC control.
    if (!InGameScreen()) s = 0.0f;
    if (UserController::IsPCControl) s /= 100.0f;
    // 3.
    _xWorldAxis -= s * VirtualInput::GetAxis("Mouse Y");
    // 4. Lock-on.
    CharacterController* cc = TargetController();
    engine::Node* opponent = cc ? cc->SelectedObject() : nullptr;
    LifeObject* record = cc && cc->RecordAlive() ? cc->Params() : nullptr;
    if (opponent && record && record->CurrentFightState() != enums::FightingStates::none && node()) {
        const Vector3 p = opponent->position() + Vector3::up();
        // Signed distance of the opponent from the view's centre line, positive to the right. The
        // turn is proportional to it and fades out as the opponent gets centred: 0.5 to the right
        // over a 0.02 s frame adds 1.8 degrees of yaw.
        const float sideways = Vector3::Dot(p - node()->position(), node()->right());
        _yWorldAxis += sideways * frameTime * 180.0f;
        _xWorldAxis = Mathf::MoveTowards(_xWorldAxis, LockOnPitch, 180.0f * frameTime);
    } else {
        _yWorldAxis += s * VirtualInput::GetAxis("Mouse X");
    }
    // 5.
    _xWorldAxis = Mathf::Clamp(_xWorldAxis, MinPitch, MaxPitch);
    // fmod of an infinite or NaN yaw is NaN and would stick from then on, so such a value is reset
    // first. The wrap keeps the sign: 370 becomes 10 and -370 becomes -10.
    if (!std::isfinite(_yWorldAxis)) _yWorldAxis = 0.0f;
    _yWorldAxis = std::fmod(_yWorldAxis, 360.0f);
}

void CameraController::Follow(float dt) {
    if (BlockCameraController || !node()) return;
    engine::Node* target = _target.get();
    // Written as a negated comparison so that a NaN step is refused too; dt divides the movement
    // below and must be positive.
    if (!target || !(dt > 0.0f)) return;
    CharacterController* cc = TargetController();
    if (cc && cc->CurSurfState() == SurfaseStates::Interaction) return;  // lying in bed: stay put
    engine::Node& rig = *node();
    const Vector3 pos = target->position();
    const Vector3 camRight = Flat(rig.right()), camForward = Flat(rig.forward());

    // 1. Motion lead.
    float f = 0.0f, g = 0.0f;
    Vector3 velocity;
    if (_havePrev) velocity = (pos - _prevPos) / dt;
    if (cc && cc->CurSurfState() == SurfaseStates::onGround && velocity.sqrMagnitude() >= 0.1f) {
        Vector3 local(Vector3::Dot(velocity, camRight), 0.0f, Vector3::Dot(velocity, camForward));
        if (local.sqrMagnitude() > 1e-12f) {
            // Only the direction of movement counts, not its speed. Running straight away from the
            // camera gives f = 0 and g = 1, which moves the usual goal from 2 to 3 units behind.
            local = local.normalized();
            f = local.x;
            g = local.z;
        }
    }
    _prevPos = pos;
    _havePrev = true;

    // 2. Desired direction from the yaw and pitch.
    Vector3 D = (Quaternion::Euler(_xWorldAxis, _yWorldAxis, 0.0f) * Vector3::forward()).normalized();

    // 3. Goal offset by the fighting state.
    LifeObject* record = cc && cc->RecordAlive() ? cc->Params() : nullptr;
    // Without a controller and its record the state is none, so the fight branches below can rely
    // on cc being set.
    const auto fight = record ? record->CurrentFightState() : enums::FightingStates::none;
    const float height = cc ? cc->Height() : 1.8f;
    const bool pushed = cc && cc->InPushing();
    // Offsets are given along the target's right, the world's up and the look vector, in that
    // order; the candidate position P below uses them the same way.
    Vector3 goal(-f, 2.0f, -2.0f - g);
    float u = 1.0f;
    bool shoulder = false;
    if (fight == enums::FightingStates::shoot) {
        goal = Vector3(0.3f - f, height, -1.0f - g);
    } else if (fight == enums::FightingStates::melee && cc->SelectedObject() &&
               GraphicsSettings::UseCameraOffsetInMeleeFighting) {
        shoulder = true;
        const Vector3 tf = Flat(target->forward()), tr = Flat(target->right());
        // The yaw is overwritten with the body's heading, so input has no lasting effect on it
        // here and the normal view resumes from that heading.
        if (tf.sqrMagnitude() > 0.0f) _yWorldAxis = YawOf(tf);
        // Renewed in each step of the shoulder view, so after leaving it the look vector still
        // turns gradually for about a second before it follows the input directly.
        delayToSmothLookVector = 1.0f;
        float side = rightOffset ? 1.0f : -1.0f;
        // Changes shoulder when the target moves faster than 6 units per second toward the side
        // the camera is on: at the right shoulder, a speed of 7 to the right moves it to the left
        // one.
        if (Vector3::Dot(velocity, camRight) * side > 6.0f) {
            rightOffset = !rightOffset;
            side = -side;
        }
        D = (tf - tr * (0.25f * side) + Vector3::down() * 0.2f).normalized();
        goal = Vector3(0.4f * side - f, 1.6666666f, -1.3333334f - g);
        u = pushed ? 10.0f : 3.0f;
    }

    // 4. Viewing direction.
    if (delayToSmothLookVector > 0.0f || shoulder) {
        delayToSmothLookVector -= dt;
        lookVector = RotateTowards(lookVector, D, (pushed ? 10.0f : 3.0f) * dt);
    } else {
        lookVector = D;
    }

    // 5-7. Candidate, eye point and occlusion.
    const Vector3 targetRight = target->right();
    const Vector3 P = pos + Vector3::up() * _camOffsets.y + targetRight * _camOffsets.x + lookVector * _camOffsets.z;
    // The eye point sits at head height, slightly ahead along the view. It is the start of the
    // occlusion ray and the fallback position when that ray hits something.
    const Vector3 E = pos + Vector3::up() * height + lookVector.normalized() * 0.2f;
    bool blocked = false;
    const Vector3 toP = P - E;
    const float dist = toP.magnitude();
    if (engine::PhysicsWorld* world = engine::Physics::world(); world && dist > 1e-4f) {
        engine::RaycastHit hit;
        blocked = world->Raycast(E, toP / dist, hit, dist, 1, engine::QueryTriggerInteraction::Ignore);
    }
    if (blocked) {
        // The rig goes to the eye point at once and the offsets are left as they are, so it
        // returns to the earlier distance when the way is clear. Otherwise they approach the goal
        // by at most u * dt, which is 0.02 units for u = 1 and a 0.02 s step.
        rig.SetPosition(E);
    } else {
        rig.SetPosition(P);
        _camOffsets = Vector3::MoveTowards(_camOffsets, goal, u * dt);
    }
    // 8.
    rig.SetRotation(Quaternion::LookRotation(lookVector, Vector3::up()));
    // The scene's main camera stands where the rig looks from, so that what goes by the
    // camera (the zone music, the water near it, the fog colour) follows the player also
    // without a window to copy the view over.
    if (engine::Node* main = engine::MainCamera::Current(); main && main != &rig) {
        main->SetPosition(rig.position());
        main->SetRotation(rig.rotation());
    }
}

// Leaves _inst alone, since OnEnable and OnDisable manage that registration; the angles return to
// their initial values.
void CameraController::ResetStatics() {
    _target = nullptr;
    _ccTarget = nullptr;
    _yWorldAxis = 0.0f;
    _xWorldAxis = 10.0f;
    BlockCameraController = false;
}

}  // namespace QVTPC
