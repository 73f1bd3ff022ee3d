// Reading a look from content and placing its primitive in the world.
#include "engine/render/MeshRenderer.hpp"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/platform/JsonRead.hpp"
#include "engine/scene/Node.hpp"

namespace engine {
namespace {

// Reads the look of a node from JSON and works out the matrix that puts its primitive in the
// world. One table serves both directions between primitive types and their content names.
// ConfigureAt and SetSize share the same size check, but the first reports a content error and the
// second throws invalid_argument.
constexpr std::array<std::pair<PrimitiveType, std::string_view>, 5> kPrimitives{{
    {PrimitiveType::Box, "box"},
    {PrimitiveType::Sphere, "sphere"},
    {PrimitiveType::Capsule, "capsule"},
    {PrimitiveType::Cylinder, "cylinder"},
    {PrimitiveType::Plane, "plane"},
}};

// The keys ConfigureAt accepts; a new content field must be added here too, or it is refused as
// unknown.
constexpr std::array<std::string_view, 7> kFields{"type",  "primitive",   "size",   "center",
                                                  "color", "castShadows", "enabled"};

// Empty when the size suits the primitive, else what is wrong with it.
std::string SizeProblem(PrimitiveType type, const Vector3& s) {
    // Must come first: NaN fails none of the comparisons below and would pass as a valid size.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) return "size must be finite";
    if (s.x <= 0 || s.z <= 0) return "size must be positive";
    if (type == PrimitiveType::Plane ? s.y < 0 : s.y <= 0)
        return type == PrimitiveType::Plane ? "a plane's size y must be 0 or more" : "size must be positive";
    return {};
}

}  // namespace

std::string_view PrimitiveName(PrimitiveType type) {
    for (const auto& [t, name] : kPrimitives)
        if (t == type) return name;
    // Reached only by a value outside the enum.
    return "box";
}

std::optional<PrimitiveType> ParsePrimitive(std::string_view name) {
    for (const auto& [t, n] : kPrimitives)
        if (n == name) return t;
    return std::nullopt;
}

void MeshRenderer::SetSize(const Vector3& size) {
    // The size is judged against the current primitive, so a y of 0 passes only while that is a
    // plane. A refused size leaves size_ as it was.
    if (auto problem = SizeProblem(primitive_, size); !problem.empty())
        throw std::invalid_argument("MeshRenderer: " + problem);
    size_ = size;
}

bool MeshRenderer::visible() const {
    return enabled() && node() && node()->activeInHierarchy() && !isDestroying();
}

Matrix4x4 MeshRenderer::shapeToWorld() const {
    // Size applies before centre: with size y 1.2 and centre y 0.9, the top of the unit shape at
    // 0.5 lands at 0.6 + 0.9 = 1.5 in the node's frame. The loop then multiplies each ancestor on
    // the left, up to the root.
    Matrix4x4 m = Matrix4x4::Translate(center_) * Matrix4x4::Scale(size_);
    for (const Node* n = node(); n; n = n->parent())
        m = Matrix4x4::TRS(n->localPosition(), n->localRotation(), n->localScale()) * m;
    return m;
}

void MeshRenderer::Configure(const nlohmann::json& config) {
    ConfigureAt(config, json::JsonPlace("<MeshRenderer>"));
}

void MeshRenderer::ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) {
    json::ExpectObject(config, place);
    for (auto it = config.begin(); it != config.end(); ++it) {
        bool known = false;
        for (auto f : kFields) known = known || it.key() == f;
        if (!known) json::Fail(place / it.key(), "unknown field of MeshRenderer");
    }
    const auto name = json::Require<std::string>(config, "primitive", place);
    const auto type = ParsePrimitive(name);
    if (!type)
        json::Fail(place / "primitive",
                   "unknown primitive \"" + name + "\" (box, sphere, capsule, cylinder or plane)");
    const Vector3 size = json::Optional<Vector3>(config, "size", Vector3::one(), place);
    if (auto problem = SizeProblem(*type, size); !problem.empty()) json::Fail(place / "size", problem);
    const Vector3 center = json::Optional<Vector3>(config, "center", Vector3::zero(), place);
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
        json::Fail(place / "center", "center must be finite");
    Color color = Color::white();
    // A null colour counts as absent and gives white.
    if (auto it = config.find("color"); it != config.end() && !it->is_null())
        color = Color::FromJson(*it, place / "color");
    const bool shadows = json::Optional<bool>(config, "castShadows", true, place);
    const bool enabled = json::Optional<bool>(config, "enabled", true, place);

    // Members are written only after every value has been read and checked, so a config that fails
    // leaves the old look whole.
    primitive_ = *type;
    size_ = size;
    center_ = center;
    color_ = color;
    castShadows_ = shadows;
    SetEnabled(enabled);
}

}  // namespace engine
