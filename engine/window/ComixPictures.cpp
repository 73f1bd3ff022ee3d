// Comic pictures composed from the words of their names.
#include "engine/window/ComixPictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <imgui.h>

namespace engine {

namespace {

// Paints a comic panel from ImGui shapes, choosing them by the whole words found in the picture's
// name. Painter maps panel coordinates, 0 to 1 with y pointing down, into the target rect and
// applies the fade to its colours. DrawComixPicture works from back to front: sky, far hills,
// buildings, near hills, foreground, figures, frame. Later shapes cover earlier ones, so the order
// of its blocks is the depth order. Nothing is random or kept between calls, so a name gives the
// same picture on every frame.
struct Painter {
    ImDrawList* dl;
    UiRect r;
    float alpha;

    // Each axis is scaled by its own side: in a rect at x = 100 that is 200 wide, x = 0.5 lands on
    // pixel 200.
    ImVec2 P(float x, float y) const { return ImVec2(r.x + x * r.w, r.y + y * r.h); }
    // Lengths without a direction use the shorter side, so circles stay round and fit: in a 400 x
    // 200 rect, 0.1 becomes 20 pixels.
    float S(float v) const { return v * std::min(r.w, r.h); }
    // The panel's fade multiplies the shape's own opacity: a = 200 at alpha 0.5 gives 100. The
    // clamp keeps the product within a byte.
    ImU32 C(int red, int green, int blue, int a = 255) const {
        return IM_COL32(red, green, blue, static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * static_cast<float>(a)));
    }
    void Rect(float x0, float y0, float x1, float y1, ImU32 c) const { dl->AddRectFilled(P(x0, y0), P(x1, y1), c); }
    void Tri(float ax, float ay, float bx, float by, float cx, float cy, ImU32 c) const {
        dl->AddTriangleFilled(P(ax, ay), P(bx, by), P(cx, cy), c);
    }
    void Circle(float x, float y, float radius, ImU32 c) const { dl->AddCircleFilled(P(x, y), S(radius), c, 24); }
    void Line(float ax, float ay, float bx, float by, ImU32 c, float w) const { dl->AddLine(P(ax, ay), P(bx, by), c, S(w)); }
    // A range of hills: a silhouette along y with bumps.
    void Hills(float base, float height, float phase, ImU32 c) const {
        const int n = 24;
        // The outline as a whole is not convex, so it is cut into 24 upright strips that reach
        // down to the panel's lower edge.
        for (int i = 0; i < n; ++i) {
            const float x0 = static_cast<float>(i) / n, x1 = static_cast<float>(i + 1) / n;
            // The sine product lies within -1 to 1, so the bracket lies within 0.1 to 1. For base
            // 0.62 and height 0.16 the crest stays between y = 0.46 and y = 0.604.
            const auto h = [&](float x) { return base - height * (0.55f + 0.45f * std::sin(x * 9.0f + phase) * std::cos(x * 4.0f + phase * 0.7f)); };
            // (a hair wider than its share, so neighbours overlap without a seam)
            const ImVec2 q[4] = {P(x0, h(x0)), P(x1 + 0.002f, h(x1)), P(x1 + 0.002f, 1), P(x0, 1)};
            dl->AddConvexPolyFilled(q, 4, c);
        }
    }
    // A standing figure: head, body and legs; `sword` raises a blade.
    void Figure(float x, float ground, float height, ImU32 c, bool sword) const {
        // Half the body's width. x is the figure's middle and ground the line its feet stand on;
        // every part is a fraction of height, so figures scale as a whole.
        const float w = height * 0.22f;
        Circle(x, ground - height * 0.9f, height * 0.1f, c);
        Tri(x - w, ground - height * 0.15f, x + w, ground - height * 0.15f, x, ground - height * 0.8f, c);
        Line(x - w * 0.5f, ground - height * 0.2f, x - w * 0.7f, ground, c, height * 0.05f);
        Line(x + w * 0.5f, ground - height * 0.2f, x + w * 0.7f, ground, c, height * 0.05f);
        if (sword) {
            Line(x + w * 0.6f, ground - height * 0.55f, x + w * 2.2f, ground - height * 1.15f, C(215, 220, 230), height * 0.035f);
        }
    }
    void Rider(float x, float ground, float size, ImU32 c) const {
        Rect(x - size * 0.5f, ground - size * 0.55f, x + size * 0.4f, ground - size * 0.3f, c);
        Tri(x + size * 0.35f, ground - size * 0.55f, x + size * 0.7f, ground - size * 0.75f, x + size * 0.45f, ground - size * 0.35f, c);
        // Feet are set 1.1 times as far from the middle as the hips, so the legs spread outward.
        for (float lx : {-0.42f, -0.25f, 0.2f, 0.35f}) Line(x + size * lx, ground - size * 0.32f, x + size * lx * 1.1f, ground, c, size * 0.05f);
        // The rider is an ordinary figure of 0.55 of the size, with its feet at half the size
        // above the ground, inside the animal's body.
        Figure(x - size * 0.05f, ground - size * 0.5f, size * 0.55f, c, false);
    }
    void Flames(float x, float base, float size) const {
        // Seven tongues at -3 to 3 times 0.14 of the size. Their tips use 0.8 of that offset, so
        // the outer ones lean inward, and the two colours alternate.
        for (int i = 0; i < 7; ++i) {
            const float dx = (static_cast<float>(i) - 3.0f) * size * 0.14f;
            // Between 0.2 and 1.0 of the size; the sine of the index makes the heights uneven yet
            // the same each time.
            const float h = size * (0.6f + 0.4f * std::sin(static_cast<float>(i) * 2.3f));
            Tri(x + dx - size * 0.1f, base, x + dx + size * 0.1f, base, x + dx * 0.8f, base - h, i % 2 ? C(255, 190, 40, 230) : C(240, 90, 20, 230));
        }
        // Smoke: five puffs that climb from 0.9 to 2.3 sizes above the base, drift to the right
        // and grow from 0.14 to 0.34 of the size.
        for (int i = 0; i < 5; ++i)
            Circle(x + size * 0.1f * static_cast<float>(i), base - size * (0.9f + 0.35f * static_cast<float>(i)), size * (0.14f + 0.05f * static_cast<float>(i)), C(60, 55, 55, 150));
    }
};

// Matches whole words: one must begin the name or follow a space or '/', and must end at a space
// or at the end of the name. So "inn" is found in "comics/inn road" but not in "comics/inner
// road". The word must not be empty, since `at` advances by its length.
bool Word(std::string_view name, std::string_view word) {
    std::size_t at = 0;
    while ((at = name.find(word, at)) != std::string_view::npos) {
        const bool startOk = at == 0 || name[at - 1] == ' ' || name[at - 1] == '/';
        const std::size_t end = at + word.size();
        if (startOk && (end == name.size() || name[end] == ' ')) return true;
        // Goes on behind a partial hit: in "fireplace fire" the hit at 0 fails on the 'p', and the
        // next search finds the word at 10.
        at = end;
    }
    return false;
}

}  // namespace

bool IsComixPicture(std::string_view name) {
    // rfind with position 0 can match at the start alone, so this is a prefix test that does not
    // scan the rest of the name.
    return name.rfind("comics/", 0) == 0;
}

void DrawComixPicture(ImDrawList* dl, const UiRect& rect, std::string_view name, float alpha) {
    const Painter p{dl, rect, alpha};
    // These words are not exclusive. For the gradient the last match in the order night, dusk,
    // dawn, hell wins, while the stars and the moon depend on night alone.
    const bool night = Word(name, "night"), dusk = Word(name, "dusk"), dawn = Word(name, "dawn"), hell = Word(name, "hell");
    // The sky.
    ImU32 top = p.C(120, 170, 225), bottom = p.C(200, 225, 240);
    if (night) top = p.C(10, 14, 40), bottom = p.C(40, 45, 85);
    if (dusk) top = p.C(70, 40, 100), bottom = p.C(235, 130, 70);
    if (dawn) top = p.C(120, 130, 200), bottom = p.C(250, 200, 150);
    if (hell) top = p.C(20, 8, 8), bottom = p.C(110, 30, 10);
    // Stopping at 0.75 leaves no gap, because the far hills are filled from at most y = 0.604 down
    // to the edge.
    dl->AddRectFilledMultiColor(p.P(0, 0), p.P(1, 0.75f), top, top, bottom, bottom);
    if (night)
        for (int i = 0; i < 40; ++i) {
            // Multiples of a fraction, wrapped round, scatter the stars without a random source:
            // star 2 gets x = 1.236 - 1 = 0.236. Keeping y below 0.45 holds them above the highest
            // far crest at 0.46.
            const float x = std::fmod(static_cast<float>(i) * 0.618f, 1.0f), y = std::fmod(static_cast<float>(i) * 0.377f, 0.45f);
            p.Circle(x, y, 0.004f, p.C(240, 240, 255, 200));
        }
    if (night) p.Circle(0.82f, 0.16f, 0.06f, p.C(235, 235, 210));
    // At dusk and dawn the disc sits at 0.55, within the height range of the far hills drawn next,
    // so they can cover part of it; by day it stands high at 0.15.
    if (!night && !hell) p.Circle(0.18f, dusk || dawn ? 0.55f : 0.15f, 0.08f, dusk ? p.C(255, 150, 60) : p.C(255, 235, 150));
    if (hell) {
        // A cave: a jagged ceiling and glowing cracks.
        for (int i = 0; i < 12; ++i) {
            const float x = static_cast<float>(i) / 12;
            // Twelve teeth side by side, each a twelfth of the width, with tips hanging between
            // 0.04 and 0.20 down.
            p.Tri(x, 0, x + 1.0f / 12, 0, x + 0.5f / 12, 0.12f + 0.08f * std::sin(static_cast<float>(i) * 1.7f), p.C(25, 12, 10));
        }
    }
    // Far and near hills.
    p.Hills(0.62f, 0.16f, 0.3f, hell ? p.C(45, 18, 14) : night ? p.C(20, 26, 45) : p.C(80, 110, 95));
    if (Word(name, "tower")) {
        p.Rect(0.7f, 0.18f, 0.78f, 0.55f, p.C(70, 70, 85));
        p.Tri(0.68f, 0.19f, 0.8f, 0.19f, 0.74f, 0.07f, p.C(90, 40, 60));
        p.Rect(0.73f, 0.26f, 0.75f, 0.3f, p.C(255, 220, 120));
    }
    if (Word(name, "rock")) {
        p.Tri(0.05f, 0.75f, 0.42f, 0.75f, 0.22f, 0.12f, p.C(95, 85, 80));
        p.Tri(0.16f, 0.3f, 0.28f, 0.3f, 0.22f, 0.12f, p.C(140, 130, 120));
    }
    if (Word(name, "monastery")) {
        p.Rect(0.38f, 0.34f, 0.62f, 0.5f, p.C(200, 190, 170));
        p.Rect(0.47f, 0.2f, 0.53f, 0.36f, p.C(190, 180, 160));
        p.Tri(0.46f, 0.21f, 0.54f, 0.21f, 0.5f, 0.12f, p.C(120, 60, 50));
        p.Circle(0.5f, 0.27f, 0.012f, p.C(200, 160, 40));
    }
    if (Word(name, "city")) {
        p.Rect(0.45f, 0.4f, 0.95f, 0.56f, p.C(150, 140, 120));
        for (float x : {0.45f, 0.6f, 0.8f, 0.92f}) {
            p.Rect(x - 0.025f, 0.32f, x + 0.025f, 0.56f, p.C(130, 120, 105));
            p.Tri(x - 0.035f, 0.33f, x + 0.035f, 0.33f, x, 0.25f, p.C(120, 50, 40));
        }
        p.Rect(0.67f, 0.46f, 0.73f, 0.56f, p.C(60, 40, 25));
    }
    // The near crest runs between y = 0.70 and 0.808. Drawn after the rock, it can hide the rock's
    // foot at 0.75; the lake, farm and mill come later and stand in front.
    p.Hills(0.82f, 0.12f, 2.1f, hell ? p.C(30, 12, 10) : night ? p.C(12, 18, 28) : p.C(60, 95, 55));
    if (Word(name, "lake")) {
        dl->AddRectFilledMultiColor(p.P(0, 0.8f), p.P(1, 1), p.C(40, 80, 130), p.C(40, 80, 130), p.C(20, 50, 90), p.C(20, 50, 90));
        for (int i = 0; i < 8; ++i) {
            const float x = 0.1f + 0.11f * static_cast<float>(i);
            p.Line(x, 0.86f + 0.012f * static_cast<float>(i % 3), x + 0.05f, 0.86f + 0.012f * static_cast<float>(i % 3), p.C(200, 220, 255, 120), 0.004f);
        }
        // Nested on purpose of order: a boat needs the word "lake" as well, and is painted over
        // the water.
        if (Word(name, "boat")) {
            p.Tri(0.3f, 0.84f, 0.44f, 0.84f, 0.41f, 0.88f, p.C(70, 45, 25));
            p.Rect(0.3f, 0.82f, 0.44f, 0.84f, p.C(90, 60, 30));
        }
    }
    if (Word(name, "lava")) {
        dl->AddRectFilledMultiColor(p.P(0, 0.84f), p.P(1, 1), p.C(255, 120, 20), p.C(255, 80, 10), p.C(180, 30, 5), p.C(200, 50, 10));
        for (int i = 0; i < 10; ++i) p.Circle(0.05f + 0.1f * static_cast<float>(i), 0.86f + 0.03f * static_cast<float>(i % 2), 0.012f, p.C(255, 230, 120, 200));
    }
    if (Word(name, "road")) {
        // Narrows from 0.20 of the width at the lower edge to 0.03 at y = 0.68, which makes it run
        // into the distance.
        const ImVec2 q[4] = {p.P(0.42f, 1), p.P(0.62f, 1), p.P(0.53f, 0.68f), p.P(0.5f, 0.68f)};
        dl->AddConvexPolyFilled(q, 4, p.C(150, 125, 90));
    }
    if (Word(name, "farm")) {
        p.Rect(0.12f, 0.6f, 0.3f, 0.74f, p.C(150, 100, 60));
        p.Tri(0.1f, 0.61f, 0.32f, 0.61f, 0.21f, 0.5f, p.C(110, 50, 35));
        p.Rect(0.33f, 0.63f, 0.42f, 0.74f, p.C(120, 60, 40));
        p.Tri(0.32f, 0.64f, 0.43f, 0.64f, 0.375f, 0.57f, p.C(90, 40, 30));
        for (int i = 0; i < 8; ++i) p.Line(0.05f + 0.05f * static_cast<float>(i), 0.74f, 0.05f + 0.05f * static_cast<float>(i), 0.78f, p.C(90, 60, 35), 0.006f);
    }
    if (Word(name, "mill")) {
        p.Rect(0.56f, 0.5f, 0.62f, 0.74f, p.C(140, 120, 95));
        for (int i = 0; i < 4; ++i) {
            // 1.5708 is a quarter turn in radians, so the four sails form a cross, tilted by 0.6.
            const float a = 0.6f + static_cast<float>(i) * 1.5708f;
            p.Line(0.59f, 0.5f, 0.59f + 0.11f * std::cos(a), 0.5f + 0.11f * std::sin(a), p.C(100, 80, 60), 0.012f);
        }
    }
    if (Word(name, "inn")) {
        p.Rect(0.3f, 0.5f, 0.7f, 0.78f, p.C(130, 90, 55));
        p.Tri(0.27f, 0.51f, 0.73f, 0.51f, 0.5f, 0.36f, p.C(90, 45, 30));
        for (float x : {0.36f, 0.48f, 0.6f}) p.Rect(x, 0.58f, x + 0.06f, 0.65f, p.C(255, 200, 90));
        p.Line(0.7f, 0.56f, 0.8f, 0.56f, p.C(70, 50, 30), 0.008f);
        p.Rect(0.76f, 0.56f, 0.82f, 0.62f, p.C(210, 170, 60));
    }
    // Has to follow the farm block: the flames start at the lower edge of the barn's roof and burn
    // over it.
    if (Word(name, "fire")) p.Flames(0.24f, 0.62f, 0.22f);
    if (Word(name, "stones")) {
        const ImU32 cs[3] = {p.C(255, 110, 40), p.C(120, 170, 255), p.C(240, 240, 255)};
        for (int i = 0; i < 3; ++i) {
            const float x = 0.38f + 0.12f * static_cast<float>(i);
            // A faint disc behind the stone serves as its glow, so it goes first.
            p.Circle(x, 0.66f, 0.06f, p.C(255, 255, 255, 40));
            p.Tri(x - 0.03f, 0.7f, x + 0.03f, 0.7f, x, 0.6f, cs[i]);
        }
    }
    if (Word(name, "ward")) {
        dl->AddCircle(p.P(0.74f, 0.36f), p.S(0.28f), p.C(150, 200, 255, 200), 48, p.S(0.012f));
        dl->AddCircle(p.P(0.74f, 0.36f), p.S(0.33f), p.C(150, 200, 255, 90), 48, p.S(0.006f));
    }
    if (Word(name, "shadow")) {
        // The body comes first, then two horns, and the eyes last so they show on the dark shape.
        p.Tri(0.62f, 0.84f, 0.95f, 0.84f, 0.785f, 0.2f, p.C(15, 5, 5, 235));
        p.Tri(0.7f, 0.32f, 0.74f, 0.3f, 0.66f, 0.16f, p.C(15, 5, 5, 235));
        p.Tri(0.83f, 0.3f, 0.87f, 0.32f, 0.91f, 0.16f, p.C(15, 5, 5, 235));
        p.Circle(0.76f, 0.36f, 0.012f, p.C(255, 60, 20));
        p.Circle(0.81f, 0.36f, 0.012f, p.C(255, 60, 20));
    }
    // Silhouettes go nearly black on the dark skies so they still stand out from the ground.
    const ImU32 ink = night || hell ? p.C(5, 5, 10) : p.C(30, 28, 35);
    // Each further rider stands 0.13 to the right and 0.02 higher, as if farther back.
    if (Word(name, "riders"))
        for (int i = 0; i < 3; ++i) p.Rider(0.55f + 0.13f * static_cast<float>(i), 0.86f - 0.02f * static_cast<float>(i), 0.14f, ink);
    if (Word(name, "crowd"))
        for (int i = 0; i < 14; ++i) {
            // Fourteen figures from x = 0.05 to 0.895. Heights repeat every three and colours
            // every four, so the same pair returns only after twelve.
            const float x = 0.05f + 0.065f * static_cast<float>(i);
            p.Figure(x, 0.97f, 0.1f + 0.02f * static_cast<float>(i % 3), p.C(60 + 10 * (i % 4), 45, 40), false);
            p.Line(x, 0.88f, x + 0.015f, 0.84f, p.C(60, 45, 40), 0.006f);
        }
    if (Word(name, "fallen")) {
        p.Rect(0.58f, 0.9f, 0.78f, 0.93f, p.C(120, 25, 20));
        p.Circle(0.56f, 0.905f, 0.02f, p.C(120, 25, 20));
        p.Line(0.62f, 0.95f, 0.8f, 0.97f, p.C(200, 200, 210), 0.006f);
    }
    if (Word(name, "hero")) p.Figure(0.3f, 0.96f, 0.3f, ink, true);
    // A frame round the panel.
    dl->AddRect(p.P(0, 0), p.P(1, 1), p.C(20, 16, 12), 0, 0, p.S(0.012f));
}

}  // namespace engine
