// Frame buffer read-back and PNG encoding.
#include "engine/window/Screenshot.hpp"

#include <algorithm>

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

namespace engine {

// Negative sizes become 0, and an empty image is returned without touching OpenGL.
Image ReadFrameBuffer(int width, int height) {
    Image img;
    img.width = std::max(width, 0);
    img.height = std::max(height, 0);
    // Four bytes per pixel: 1920 x 1080 takes 8,294,400 bytes.
    img.rgba.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
    if (img.rgba.empty()) return img;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL_BACK exists only on the window's own frame buffer, so that one must be bound here.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // GL rows start at the bottom.
    const std::size_t row = static_cast<std::size_t>(img.width) * 4;
    // Only half the rows are visited, or each pair would be swapped back. With height 5, rows 0
    // and 4 then 1 and 3 change places, and row 2 stays.
    for (int y = 0; y < img.height / 2; ++y)
        std::swap_ranges(
            img.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)),
            img.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y + 1)),
            img.rgba.begin() +
                static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(img.height - 1 - y)));
    // The window's alpha is not the picture's: write it opaque.
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

// The pixels must fill width * height * 4 bytes with no padding, as the stride passed to the
// encoder is width * 4.
bool WritePng(const Image& image, const std::filesystem::path& file) {
    if (image.width <= 0 || image.height <= 0) return false;
    return stbi_write_png(file.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) !=
           0;
}

}  // namespace engine
