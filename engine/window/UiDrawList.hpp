// What a 2D interface asks the window to draw in one frame: filled and outlined
// rectangles, texts, generated item icons and clip rectangles, in drawing order, in
// pixels from the top left. Plain data, so a widget layer that runs without a window
// can produce it and tests can read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct UiColor {
    float r = 1, g = 1, b = 1, a = 1;
};

struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

enum class UiTextAlign : std::uint8_t { Left, Center, Right };

struct UiDrawCommand {
    enum class Kind : std::uint8_t { Rect, Outline, Text, Icon, PushClip, PopClip };
    Kind kind = Kind::Rect;
    UiRect rect;
    UiColor color;
    float size = 0;      // font size for texts, line width for outlines, corner radius for rects
    UiTextAlign align = UiTextAlign::Left;
    std::string text;    // the text, or the icon's name
};

struct UiDrawList {
    std::vector<UiDrawCommand> commands;
    void Clear() { commands.clear(); }
};

}  // namespace engine
