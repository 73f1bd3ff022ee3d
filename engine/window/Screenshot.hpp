// Reading back what was drawn and writing it as a PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace engine {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top of the screen

    // Pixel (x from the left, y from the top); components 0-255.
    const std::uint8_t* at(int x, int y) const {
        return rgba.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   4;
    }
};

// The current frame buffer (what the last draws produced, before the swap).
Image ReadFrameBuffer(int width, int height);
// False when the file cannot be written.
bool WritePng(const Image& image, const std::filesystem::path& file);

}  // namespace engine
