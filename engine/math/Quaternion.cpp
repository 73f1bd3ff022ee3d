// Quaternion construction, conversion and interpolation.
#include "engine/math/Quaternion.hpp"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.hpp"

namespace engine {

namespace {

// Rotation matrix entries (row r, column c) of a unit quaternion.
struct Rot3 {
    float m[3][3];
};

// Expects a unit quaternion; the caller normalizes. The entries match Matrix4x4::Rotate, so a
// change of convention must be made in both.
Rot3 ToMatrix(const Quaternion& q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Rot3 r{};
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy - wz);
    r.m[0][2] = 2 * (xz + wy);
    r.m[1][0] = 2 * (xy + wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz - wx);
    r.m[2][0] = 2 * (xz - wy);
    r.m[2][1] = 2 * (yz + wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

// Quaternion from an orthonormal basis given as columns (right, up, forward).
Quaternion FromBasis(const Vector3& X, const Vector3& Y, const Vector3& Z) {
    float m00 = X.x, m01 = Y.x, m02 = Z.x;
    float m10 = X.y, m11 = Y.y, m12 = Z.y;
    float m20 = X.z, m21 = Y.z, m22 = Z.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // The branches choose a component that is not near zero to divide by. Here trace + 1 equals
    // 4w², so s is 4w; the identity has trace 3, which gives s = 4 and w = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        // Now s is 4x. A half turn about x has the diagonal 1, -1, -1, so w is 0 and could not be
        // the divisor, while s = 4 and x = 1.
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    // Takes out the rounding error left by a basis that is only nearly orthonormal.
    return q.normalized();
}

// fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // fmod of a tiny negative can round up to exactly 360.
    if (r >= 360.0f) r = 0.0f;
    return r + 0.0f;  // -0 reads back as 0, as angles in [0, 360) should
}

}  // namespace

// Stores half the angle, since rotating a vector applies the quaternion on both sides. The axis is
// normalized first, or its length would scale the vector part.
Quaternion Quaternion::AngleAxis(float angle, const Vector3& axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.0f) return identity();
    float h = angle * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// eulerAngles() is derived from this exact product order, so the two must change together.
Quaternion Quaternion::Euler(float pitchX, float yawY, float rollZ) {
    return AngleAxis(yawY, Vector3::up()) * AngleAxis(pitchX, Vector3::right()) *
           AngleAxis(rollZ, Vector3::forward());
}

Vector3 Quaternion::eulerAngles() const {
    Rot3 r = ToMatrix(normalized());
    // For M = Ry * Rx * Rz: M[1][2] = -sin(pitch), M[0][2]/M[2][2] give yaw, M[1][0]/M[1][1] give roll.
    float sp = std::clamp(-r.m[1][2], -1.0f, 1.0f);
    float pitch, yaw, roll;
    // Beyond about 89.7 degrees of pitch, both arguments of the yaw and roll atan2 calls approach
    // zero and would yield mostly rounding noise.
    if (std::fabs(sp) < 0.99999f) {
        pitch = std::asin(sp);
        yaw = std::atan2(r.m[0][2], r.m[2][2]);
        roll = std::atan2(r.m[1][0], r.m[1][1]);
    } else {
        // Gimbal lock: yaw and roll turn about the same axis; put it all into yaw.
        pitch = sp > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
        roll = 0.0f;
        // At +90 pitch the matrix depends only on yaw minus roll, at -90 only on their sum. Yaw 50
        // with roll 20 therefore reads back as yaw 30 or 70 with roll 0, which is still the same
        // rotation.
        yaw = sp > 0 ? std::atan2(r.m[0][1], r.m[0][0]) : std::atan2(-r.m[0][1], r.m[0][0]);
    }
    return {Wrap360(pitch * Mathf::Rad2Deg), Wrap360(yaw * Mathf::Rad2Deg), Wrap360(roll * Mathf::Rad2Deg)};
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A quaternion of almost no length has no direction to keep, so it becomes identity instead of
    // being divided by near zero.
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    Quaternion q = normalized();
    // q and -q are the same rotation; choosing w >= 0 keeps the angle within 0 to 180. A turn of
    // 270 degrees about z comes back as 90 about -z.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    // s is the sine of half the angle. Near zero the axis is undefined, so right() stands in and
    // the result is still a unit vector.
    axis = s < 1e-6f ? Vector3::right() : Vector3{q.x / s, q.y / s, q.z / s};
}

Vector3 Quaternion::operator*(const Vector3& v) const {
    // v' = v + 2w(u x v) + 2 u x (u x v), u the vector part.
    Vector3 u{x, y, z};
    // Shared by both terms. For 90 degrees about z and v = (1, 0, 0), t is (0, 1.414, 0); t * w
    // adds 1 to y and the last cross product takes 1 from x, giving (0, 1, 0). This holds for unit
    // quaternions only, and nothing is normalized here.
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
}

bool Quaternion::operator==(const Quaternion& o) const {
    // For unit quaternions the dot product is the cosine of half the angle between them, so
    // rotations within roughly 0.16 degrees compare equal. Equality is therefore not transitive.
    return std::fabs(Dot(*this, o)) > 1.0f - 1e-6f;
}

// Dividing by the squared length makes this right for non-unit input too: (0, 0, 0, 2) gives w =
// 0.5.
Quaternion Quaternion::Inverse(const Quaternion& q) {
    float n = Dot(q, q);
    if (n < 1e-12f) return identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::fabs(Dot(a.normalized(), b.normalized()));
    d = std::min(d, 1.0f);
    // Snaps tiny angles to exactly 0, because acos magnifies rounding near 1 and RotateTowards
    // tests for 0 by equality.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    float c = Dot(a, b);
    // A negative dot product means b lies on the far side; its negation is the same rotation,
    // reached by the shorter way.
    if (c < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    float wa, wb;
    // sin(th) gets too small to divide by as the inputs meet, and over such a short arc linear
    // weights are nearly identical.
    if (c > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        // th is half the rotation angle: inputs 90 degrees apart give 45, and t = 0.5 makes both
        // weights about 0.541.
        float th = std::acos(std::min(c, 1.0f));
        float s = std::sin(th);
        wa = std::sin((1 - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Blends along the straight line and normalizes, which follows the same arc as Slerp but not at a
// constant speed.
Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& bIn, float t) {
    t = Mathf::Clamp01(t);
    Quaternion b = Dot(a, bIn) < 0 ? Quaternion{-bIn.x, -bIn.y, -bIn.z, -bIn.w} : bIn;
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // Turns the step into a fraction of the whole angle: 30 of 90 degrees gives t = 1/3. Only the
    // upper end is limited, so a negative step turns away from the target.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // A zero up vector also ends here, as its cross product is zero.
    if (r.sqrMagnitude() < 1e-10f) {
        // Up parallel to forward: take any perpendicular as right.
        r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3::up() : Vector3::forward(), f);
    }
    r = r.normalized();
    // f and r are perpendicular unit vectors, so u needs no normalizing. It replaces the given up,
    // which may be tilted towards forward.
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
    float d = Vector3::Dot(a, b);
    // For opposite vectors the cross product and 1 + d both vanish. Any perpendicular axis serves
    // for a half turn; up is crossed instead when a lies along right.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The vector part has length sin and w is 1 + cos of the angle, a ratio equal to the tangent
    // of half of it. Normalizing thus yields the half-angle form without trigonometry: at 90
    // degrees w goes from 1 to 0.707.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

}  // namespace engine
