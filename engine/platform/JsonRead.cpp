// Conversions for the typed content reads. Integers must be written as integers and
// fit the target type: a silently truncated 2.7 or a wrapped 4294967296 in a template
// file would be worse than a clear stop.
#include "engine/platform/JsonRead.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace engine::json {
namespace {

// One step down the pointer, built in a single allocation: "/" and the key with "~"
// and "/" escaped.
std::string Step(const std::string& pointer, std::string_view key) {
    std::string out;
    // The 2 spare bytes cover two escapes, each of which adds one character; more escapes only
    // cost a further allocation.
    out.reserve(pointer.size() + 1 + key.size() + 2);
    out += pointer;
    out += '/';
    // Escaping character by character in one pass keeps the "~" of an escape from being escaped
    // again: "a/b" becomes "a~1b" and "a~b" becomes "a~0b".
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

// Marked noreturn so that callers such as the Vector3 conversion may end with it and return no
// value.
[[noreturn]] void Expected(const nlohmann::json& j, const JsonPlace& place, std::string_view what) {
    Fail(place, "expected " + std::string(what) + ", found " + std::string(TypeName(j)));
}

// Range-checks against lo and hi before any narrowing, so callers can cast the result without
// loss. It relies on lo being at most 0 and hi not being negative, which holds for each caller
// here.
std::int64_t Integer(const nlohmann::json& j, const JsonPlace& place, std::int64_t lo, std::int64_t hi,
                     std::string_view what) {
    // Tested first because is_number_integer is also true for unsigned values. The comparison is
    // made in 64-bit unsigned, since a value above the signed maximum would turn negative if
    // converted first. For int, 4294967296 exceeds 2147483647 and fails.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) Fail(place, std::string(what) + " out of range: " + j.dump());
        return static_cast<std::int64_t>(u);
    }
    // A value written as 2.0 is stored as a float and is refused here too, even though it is
    // whole.
    if (!j.is_number_integer()) Expected(j, place, "integer");
    const auto v = j.get<std::int64_t>();
    if (v < lo || v > hi) Fail(place, std::string(what) + " out of range: " + j.dump());
    return v;
}

// Accepts integers as well as floats, so content may write 3 where 3.0 is meant.
double Number(const nlohmann::json& j, const JsonPlace& place) {
    if (!j.is_number()) Expected(j, place, "number");
    return j.get<double>();
}

}  // namespace

JsonPlace JsonPlace::operator/(std::string_view key) const { return JsonPlace(file_, Step(pointer_, key)); }

JsonPlace JsonPlace::operator/(std::size_t index) const {
    // A 64-bit index needs at most 20 digits, so to_chars always has room.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), index).ptr;
    return JsonPlace(file_, Step(pointer_, std::string_view(digits, static_cast<std::size_t>(end - digits))));
}

const std::string& JsonPlace::file() const {
    // Static because a reference is returned, which must outlive the call when no file is
    // attached.
    static const std::string none;
    return file_ ? *file_ : none;
}

// Gives text such as "a.json: /items/0"; the empty pointer, which names the whole document, is
// shown as "(root)".
std::string JsonPlace::str() const {
    return file() + ": " + (pointer_.empty() ? std::string("(root)") : pointer_);
}

// Joins place and message, as in "a.json: /items/0: expected integer, found string", and always
// throws.
void Fail(const JsonPlace& place, std::string_view message) {
    throw ContentError(place.str() + ": " + std::string(message));
}

std::string_view TypeName(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::object:
            return "object";
        case nlohmann::json::value_t::array:
            return "array";
        case nlohmann::json::value_t::string:
            return "string";
        case nlohmann::json::value_t::boolean:
            return "boolean";
        // Both integer storage kinds share one name, while a float is called "number", so a 2.7 in
        // an integer field reads "expected integer, found number".
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer";
        case nlohmann::json::value_t::number_float:
            return "number";
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            return "null";
        case nlohmann::json::value_t::binary:
            return "binary";
    }
    return "null";
}

// Only true and false pass; 0, 1 and "true" are refused.
template <>
bool As<bool>(const nlohmann::json& j, const JsonPlace& place) {
    if (!j.is_boolean()) Expected(j, place, "boolean");
    return j.get<bool>();
}

template <>
int As<int>(const nlohmann::json& j, const JsonPlace& place) {
    return static_cast<int>(
        Integer(j, place, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "integer"));
}

template <>
std::int64_t As<std::int64_t>(const nlohmann::json& j, const JsonPlace& place) {
    return Integer(j, place, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max(), "integer");
}

// The lower bound of 0 rejects -1 instead of letting it wrap to a huge value. The upper bound fits
// in the 64-bit signed type Integer works with.
template <>
unsigned As<unsigned>(const nlohmann::json& j, const JsonPlace& place) {
    return static_cast<unsigned>(
        Integer(j, place, 0, std::numeric_limits<unsigned>::max(), "unsigned integer"));
}

template <>
double As<double>(const nlohmann::json& j, const JsonPlace& place) {
    return Number(j, place);
}

template <>
float As<float>(const nlohmann::json& j, const JsonPlace& place) {
    const double d = Number(j, place);
    // Checked while still a double, because converting a value beyond float's range is undefined.
    // For example 1e39 is refused, as the largest float is about 3.4e38.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        Fail(place, "number out of range for a float: " + j.dump());
    }
    return static_cast<float>(d);
}

template <>
std::string As<std::string>(const nlohmann::json& j, const JsonPlace& place) {
    if (!j.is_string()) Expected(j, place, "string");
    return j.get<std::string>();
}

// Hands back a copy of the value with no type check, so even null is accepted.
template <>
nlohmann::json As<nlohmann::json>(const nlohmann::json& j, const JsonPlace&) {
    return j;
}

// Takes either [x, y, z] or an object with x, y and z. Each component is read with its own place,
// so a bad second array element is reported at ".../1". Other fields in the object are ignored.
template <>
Vector3 As<Vector3>(const nlohmann::json& j, const JsonPlace& place) {
    if (j.is_array()) {
        if (j.size() != 3) Fail(place, "expected 3 numbers [x, y, z], found " + std::to_string(j.size()));
        return {As<float>(j[0], place / 0), As<float>(j[1], place / 1), As<float>(j[2], place / 2)};
    }
    if (j.is_object()) {
        return {Require<float>(j, "x", place), Require<float>(j, "y", place), Require<float>(j, "z", place)};
    }
    Expected(j, place, "vector [x, y, z]");
}

void ExpectObject(const nlohmann::json& j, const JsonPlace& place) {
    if (!j.is_object()) Expected(j, place, "object");
}

void ExpectArray(const nlohmann::json& j, const JsonPlace& place) {
    if (!j.is_array()) Expected(j, place, "array");
}

namespace {
// Returns a reference into j, valid only while j lives and is not modified.
const nlohmann::json& Field(const nlohmann::json& j, std::string_view field, const JsonPlace& place) {
    ExpectObject(j, place);
    const auto it = j.find(field);
    // Reported at the enclosing object, with the field named in the message, because the field
    // itself has no place in the document.
    if (it == j.end()) Fail(place, "missing field \"" + std::string(field) + "\"");
    return *it;
}
}  // namespace

// A field that is present but null is passed on to As, so Require<int> fails on it with "found
// null".
template <typename T>
T Require(const nlohmann::json& j, std::string_view field, const JsonPlace& place) {
    return As<T>(Field(j, field, place), place / field);
}

template <typename T>
T Optional(const nlohmann::json& j, std::string_view field, T defaultValue, const JsonPlace& place) {
    ExpectObject(j, place);
    const auto it = j.find(field);
    // Missing and null both mean the default, which is returned unchecked. A present value of the
    // wrong type still throws rather than falling back.
    if (it == j.end() || it->is_null()) return defaultValue;
    return As<T>(*it, place / field);
}

// Like RequireArray, returns a reference into j rather than a copy, so j must outlive its use.
const nlohmann::json& RequireObject(const nlohmann::json& j, std::string_view field, const JsonPlace& place) {
    const auto& v = Field(j, field, place);
    ExpectObject(v, place / field);
    return v;
}

const nlohmann::json& RequireArray(const nlohmann::json& j, std::string_view field, const JsonPlace& place) {
    const auto& v = Field(j, field, place);
    ExpectArray(v, place / field);
    return v;
}

// The bodies of Require and Optional live in this source file, so other files can link only
// against the types instantiated here. Supporting another type takes an As specialisation and a
// line in this list.
#define SKV_JSON_INSTANTIATE(T)                                                       \
    template T Require<T>(const nlohmann::json&, std::string_view, const JsonPlace&); \
    template T Optional<T>(const nlohmann::json&, std::string_view, T, const JsonPlace&);

SKV_JSON_INSTANTIATE(bool)
SKV_JSON_INSTANTIATE(int)
SKV_JSON_INSTANTIATE(std::int64_t)
SKV_JSON_INSTANTIATE(unsigned)
SKV_JSON_INSTANTIATE(float)
SKV_JSON_INSTANTIATE(double)
SKV_JSON_INSTANTIATE(std::string)
SKV_JSON_INSTANTIATE(Vector3)
SKV_JSON_INSTANTIATE(nlohmann::json)

#undef SKV_JSON_INSTANTIATE

}  // namespace engine::json
