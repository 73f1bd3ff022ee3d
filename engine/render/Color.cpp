// Parsing of colours from content.
#include "engine/render/Color.hpp"

#include <cmath>
#include <string>

#include "engine/platform/JsonRead.hpp"

namespace engine {
namespace {

// Turns colours from content into four float channels from 0 to 1. FromJson hands strings to
// FromHex, which reads digit pairs through HexDigit and returns nothing for malformed text;
// FromJson then reports the failure at the value's place. Arrays are read and range-checked by
// FromJson itself.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> Color::FromHex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    // Alpha starts at 1, so a "#rrggbb" text gives an opaque colour.
    float channels[4] = {1, 1, 1, 1};
    // Each step takes the two digits after text[i], skipping the '#'. In "#ff8000", i = 2 reads
    // '8' and '0', so channels[1] becomes 128 / 255, about 0.502.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

Color Color::FromJson(const nlohmann::json& value, const json::JsonPlace& place) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (auto c = FromHex(text)) return *c;
        json::Fail(place, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + text + "\"");
    }
    if (!value.is_array())
        json::Fail(place, "expected a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\"), found " +
                              std::string(json::TypeName(value)));
    // This also bounds the loop below, which writes into an array of four.
    if (value.size() != 3 && value.size() != 4)
        json::Fail(place, "a colour has 3 or 4 components, found " + std::to_string(value.size()));
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < value.size(); ++i) {
        const float v = json::As<float>(value[i], place / i);
        // NaN compares false with both limits, so it needs the isfinite test.
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            json::Fail(place / i, "colour components are 0..1, found " + value[i].dump());
        channels[i] = v;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace engine
