// A perspective camera (pose, field of view, clip planes) and the orbit rig that keeps
// it looking at a target from a yaw, a pitch and a distance. Pure math: the renderer
// reads the matrices, the viewer drives the rig from the mouse.
#pragma once

#include "engine/math/Matrix4x4.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace engine {

struct Camera {
    Vector3 position;
    Quaternion rotation = Quaternion::identity();
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    Vector3 forward() const { return rotation * Vector3::forward(); }
    // World to view space. The view space is right-handed (looks down -z), as OpenGL's
    // projections expect, so the world's z is flipped here.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix(float aspect) const;
    // Where a world point lands in normalised device coordinates (x, y in -1..1 on
    // screen, z in -1..1 between the clip planes).
    Vector3 WorldToViewport(const Vector3& point, float aspect) const;
};

class OrbitRig {
  public:
    Vector3 target;
    float yaw = 0;     // degrees about y; 0 looks along +z
    float pitch = 20;  // degrees down from the horizon
    float distance = 8;
    float minDistance = 1.5f, maxDistance = 120;
    float minPitch = -10, maxPitch = 85;

    // Turns by mouse pixels times degrees per pixel.
    void Orbit(float deltaYaw, float deltaPitch);
    // Positive steps move closer; each step scales the distance by 10 %.
    void Zoom(float steps);
    // Moves the target in the ground plane relative to the view: x right, z forward.
    void Pan(float right, float forward);
    void Apply(Camera& camera) const;
};

}  // namespace engine
