// 4x4 float matrix for transforms (translation, rotation, scale) and projections.
// Stored column-major so data() can go straight to OpenGL; indexed as (row, column).
#pragma once

#include <array>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace engine {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Matrix4x4 {
    std::array<float, 16> m{};  // m[column * 4 + row]

    static Matrix4x4 identity();
    static Matrix4x4 zero() { return Matrix4x4{}; }
    static Matrix4x4 Translate(const Vector3& t);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& s);
    // Translation * Rotation * Scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);
    // OpenGL-style projections (camera looks down -z in view space, depth to [-1, 1]).
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    float operator()(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
    float& operator()(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
    const float* data() const { return m.data(); }

    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(const Vector4& v) const;
    bool operator==(const Matrix4x4& o) const { return m == o.m; }

    // Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform of a point (ignores the projective row).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Transform of a direction (no translation).
    Vector3 MultiplyVector(const Vector3& v) const;

    Matrix4x4 transpose() const;
    // General inverse; a singular matrix gives the zero matrix.
    Matrix4x4 inverse() const;
    float determinant() const;
    Vector4 GetColumn(int c) const { return {(*this)(0, c), (*this)(1, c), (*this)(2, c), (*this)(3, c)}; }
    Vector4 GetRow(int r) const { return {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2), (*this)(r, 3)}; }
};

}  // namespace engine
