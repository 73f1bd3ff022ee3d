// Pixels of a small readable image.
#include "engine/render/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

// Stores an image as one row-by-row byte array, four bytes per texel, and converts colours to and
// from it. Pixel reads and writes go through At, whose clamping keeps coordinates inside the
// array.
std::uint8_t ToByte(float unit) {
    // Clamping would let NaN through to lround, which has no defined result for it; infinities
    // also become 0.
    if (!std::isfinite(unit)) return 0;
    return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
}

Texture::Texture(int width, int height) : width_(width), height_(height) {
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        throw std::invalid_argument("Texture: sizes must be 1..4096");
    rgba_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
}

const std::uint8_t* Texture::At(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // At width 4, texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    return rgba_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4u;
}

std::uint8_t* Texture::At(int x, int y) {
    return const_cast<std::uint8_t*>(static_cast<const Texture&>(*this).At(x, y));
}

Color Texture::GetPixel(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, const Color& c) {
    std::uint8_t* p = At(x, y);
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

const std::uint8_t* Texture::Sample(int x, int y, int ofWidth, int ofHeight) const {
    if (ofWidth == width_ && ofHeight == height_) return At(x, y);
    // Multiplies before dividing to keep the fraction: x = 1 of 4 on an 8-wide image gives 1 * 8 /
    // 4 = 2.
    const int sx = ofWidth > 0 ? (x * width_) / std::max(ofWidth, 1) : 0;
    const int sy = ofHeight > 0 ? (y * height_) / std::max(ofHeight, 1) : 0;
    return At(sx, sy);
}

}  // namespace engine
