// Camera matrices and the orbit rig.
#include "engine/render/Camera.hpp"

#include <cmath>

#include "engine/math/Mathf.hpp"

namespace engine {

// Builds a camera's view and projection matrices and steers it through an orbit rig. Orbit, Zoom
// and Pan change only the rig's own fields; the camera moves when Apply writes its rotation and
// position.
Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS(position, rotation, Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix(float aspect) const {
    return Matrix4x4::Perspective(fieldOfView, aspect > 0 ? aspect : 1.0f, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewport(const Vector3& point, float aspect) const {
    return (projectionMatrix(aspect) * worldToCameraMatrix()).MultiplyPoint(point);
}

void OrbitRig::Orbit(float deltaYaw, float deltaPitch) {
    yaw = std::fmod(yaw + deltaYaw, 360.0f);
    // fmod keeps the sign of its first argument: yaw 10 turned by -30 gives -20, which becomes 340
    // here.
    if (yaw < 0) yaw += 360;
    pitch = Mathf::Clamp(pitch + deltaPitch, minPitch, maxPitch);
}

void OrbitRig::Zoom(float steps) {
    distance = Mathf::Clamp(distance * std::pow(0.9f, steps), minDistance, maxDistance);
}

void OrbitRig::Pan(float right, float forward) {
    // Pitch is left out so that panning stays level however steeply the camera looks down.
    const Quaternion heading = Quaternion::Euler(0, yaw, 0);
    target = target + heading * Vector3::right() * right + heading * Vector3::forward() * forward;
}

void OrbitRig::Apply(Camera& camera) const {
    camera.rotation = Quaternion::Euler(pitch, yaw, 0);
    // Uses the rotation set just above, which puts the target straight ahead at exactly distance.
    camera.position = target - camera.rotation * Vector3::forward() * distance;
}

}  // namespace engine
