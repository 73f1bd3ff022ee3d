// An RGBA colour with components in 0..1, as looks and lights describe it. Content
// writes it as [r, g, b], [r, g, b, a] or a "#rrggbb" / "#rrggbbaa" string.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

namespace json {
class JsonPlace;
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    // "#rrggbb" or "#rrggbbaa" (hex digits of either case); nothing when malformed.
    static std::optional<Color> FromHex(std::string_view text);
    // Any of the content forms above; a malformed value or a component outside 0..1
    // throws ContentError naming `place`.
    static Color FromJson(const nlohmann::json& value, const json::JsonPlace& place);

    bool operator==(const Color&) const = default;
};

}  // namespace engine
