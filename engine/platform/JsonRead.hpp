// Typed reads of content JSON with errors that say where: a JsonPlace is a file name
// plus a JSON pointer, extended as a reader walks down ("/nodes/3/components/0"), and
// every failure throws ContentError("file: /nodes/3/components/0/radius: expected number").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/math/Vector3.hpp"
#include "engine/platform/Resources.hpp"

namespace engine::json {

class JsonPlace {
  public:
    JsonPlace() = default;
    explicit JsonPlace(std::string file, std::string pointer = "")
        : file_(std::make_shared<const std::string>(std::move(file))), pointer_(std::move(pointer)) {}

    JsonPlace operator/(std::string_view key) const;
    JsonPlace operator/(std::size_t index) const;
    const std::string& file() const;
    // RFC 6901 pointer, "" for the document root.
    const std::string& pointer() const { return pointer_; }
    // "file: /pointer" (or "file: /" for the root).
    std::string str() const;

  private:
    // A reader makes a place for every value it reads and nearly all of them are never
    // shown, so the file name is shared by every place of a document rather than copied.
    JsonPlace(std::shared_ptr<const std::string> file, std::string pointer)
        : file_(std::move(file)), pointer_(std::move(pointer)) {}

    std::shared_ptr<const std::string> file_;
    std::string pointer_;
};

[[noreturn]] void Fail(const JsonPlace& place, std::string_view message);

// "object", "array", "string", "number", "integer", "boolean", "null".
std::string_view TypeName(const nlohmann::json& j);

// Converts a value at `place`; supported T: bool, int, std::int64_t, unsigned, float,
// double, std::string, Vector3 ([x, y, z] or {"x","y","z"}), nlohmann::json.
template <typename T>
T As(const nlohmann::json& value, const JsonPlace& place);

template <>
bool As<bool>(const nlohmann::json&, const JsonPlace&);
template <>
int As<int>(const nlohmann::json&, const JsonPlace&);
template <>
std::int64_t As<std::int64_t>(const nlohmann::json&, const JsonPlace&);
template <>
unsigned As<unsigned>(const nlohmann::json&, const JsonPlace&);
template <>
float As<float>(const nlohmann::json&, const JsonPlace&);
template <>
double As<double>(const nlohmann::json&, const JsonPlace&);
template <>
std::string As<std::string>(const nlohmann::json&, const JsonPlace&);
template <>
Vector3 As<Vector3>(const nlohmann::json&, const JsonPlace&);
template <>
nlohmann::json As<nlohmann::json>(const nlohmann::json&, const JsonPlace&);

// The field must exist in the object `j` (itself at `place`).
template <typename T>
T Require(const nlohmann::json& j, std::string_view field, const JsonPlace& place);

// The field may be missing (or null); a present value of the wrong type is still an error.
template <typename T>
T Optional(const nlohmann::json& j, std::string_view field, T defaultValue, const JsonPlace& place);

const nlohmann::json& RequireObject(const nlohmann::json& j, std::string_view field, const JsonPlace& place);
const nlohmann::json& RequireArray(const nlohmann::json& j, std::string_view field, const JsonPlace& place);
void ExpectObject(const nlohmann::json& j, const JsonPlace& place);
void ExpectArray(const nlohmann::json& j, const JsonPlace& place);

}  // namespace engine::json
