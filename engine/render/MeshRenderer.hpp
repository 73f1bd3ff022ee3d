// The look of a scene node: one primitive shape with a colour, placed by the node's
// pose. There is no mesh asset behind it: a renderer draws the unit primitive through
// shapeToWorld(). Content form (every field but "primitive" optional):
//   { "type": "MeshRenderer", "primitive": "capsule", "size": [0.4, 1.2, 0.3],
//     "center": [0, 0.9, 0], "color": "#a05a2c", "castShadows": true, "enabled": true }
// Unit primitives, all centred on the origin: box -0.5..0.5 on each axis; sphere of
// diameter 1; capsule and cylinder of diameter 1 and height 1 along y; plane 1 x 1 in
// the xz plane facing +y. "size" scales the unit shape (diameters and full lengths) and
// "center" moves it in the node's frame, so one node can carry a look off its origin.
#pragma once

#include <optional>
#include <string_view>

#include "engine/math/Matrix4x4.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/render/Color.hpp"
#include "engine/scene/Component.hpp"

namespace engine {

enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Plane };

// "box", "sphere", "capsule", "cylinder", "plane".
std::string_view PrimitiveName(PrimitiveType type);
std::optional<PrimitiveType> ParsePrimitive(std::string_view name);

class MeshRenderer : public Component {
  public:
    PrimitiveType primitive() const { return primitive_; }
    void SetPrimitive(PrimitiveType type) { primitive_ = type; }
    const Vector3& size() const { return size_; }
    // Every extent must be positive (a plane's y may be 0: it has no thickness).
    void SetSize(const Vector3& size);
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& center) { center_ = center; }
    const Color& color() const { return color_; }
    void SetColor(const Color& color) { color_ = color; }
    bool castShadows() const { return castShadows_; }
    void SetCastShadows(bool value) { castShadows_ = value; }

    // Whether a renderer should draw it now: enabled on a node active in the hierarchy.
    bool visible() const;
    // Maps the unit primitive to world space: the node's world transform, then the
    // centre offset, then the size.
    Matrix4x4 shapeToWorld() const;

    // Strict: unknown fields and wrong types are content errors naming the place.
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;

  private:
    PrimitiveType primitive_ = PrimitiveType::Box;
    Vector3 size_ = Vector3::one();
    Vector3 center_ = Vector3::zero();
    Color color_ = Color::white();
    bool castShadows_ = true;
};

}  // namespace engine
