// An image with readable and writable pixels (8-bit red, green, blue, alpha), the main
// image of a skinned body or a tint's mask. Looks are procedural, so the images are
// small atlases whose texels colour whole parts of a body (see SkinnedMeshRenderer).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/Color.hpp"

namespace engine {

class Texture {
  public:
    // Every texel transparent black. Sizes below 1 or above 4096 throw.
    Texture(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Coordinates outside the image are clamped to its edge.
    const std::uint8_t* At(int x, int y) const;
    std::uint8_t* At(int x, int y);
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    // The texel at the same relative place in an image of another size (nearest).
    const std::uint8_t* Sample(int x, int y, int ofWidth, int ofHeight) const;
    // A writable copy of this image.
    std::shared_ptr<Texture> Copy() const { return std::make_shared<Texture>(*this); }
    bool operator==(const Texture& other) const = default;

  private:
    int width_ = 1, height_ = 1;
    std::vector<std::uint8_t> rgba_;
};

std::uint8_t ToByte(float unit);

}  // namespace engine
