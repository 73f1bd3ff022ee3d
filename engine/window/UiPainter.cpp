// Interface drawing with ImGui draw lists, and the generated item pictures.
#include "engine/window/UiPainter.hpp"

#include "engine/window/ComixPictures.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include <imgui.h>

namespace engine {

namespace {

// `mul` changes the brightness and `alpha` the opacity, independently of each other. Each result
// is limited to 0-1, so a red of 0.8 brightened by 1.35 gives 1.08 and is stored as full red.
ImU32 Col(const UiColor& c, float mul = 1, float alpha = 1) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(std::clamp(c.r * mul, 0.0f, 1.0f), std::clamp(c.g * mul, 0.0f, 1.0f),
                                                 std::clamp(c.b * mul, 0.0f, 1.0f), std::clamp(c.a * alpha, 0.0f, 1.0f)));
}

// Case matters: "Crossbow" does not contain "Bow", and "Wolverine" does not contain "Wolf".
bool Has(std::string_view name, std::string_view word) {
    return name.find(word) != std::string_view::npos;
}

// Point of a unit square (0..1 both ways, y down) inside the rect.
struct Frame {
    // Positions stretch with the rect, while s() measures lengths by its shorter side, so circles
    // stay round in a wide rect. For a rect at (10, 20) of 100 x 50, f(0.5, 0.5) is (60, 45) and
    // s(0.1) is 5.
    UiRect r;
    ImVec2 operator()(float x, float y) const { return ImVec2(r.x + x * r.w, r.y + y * r.h); }
    float s(float v) const { return v * std::min(r.w, r.h); }
};

// This ImGui has no ellipses of its own.
void EllipsePath(ImDrawList* dl, ImVec2 c, float rx, float ry, float rot) {
    // Adds 24 points, 15 degrees apart, to the list's current path and leaves them there, so the
    // caller must fill or stroke the path before another shape begins. The first point is not
    // repeated at the end. As y points down, a positive `rot` turns clockwise on the screen.
    const float cr = std::cos(rot), sr = std::sin(rot);
    for (int i = 0; i < 24; ++i) {
        const float t = static_cast<float>(i) * 6.28318f / 24;
        const float x = std::cos(t) * rx, y = std::sin(t) * ry;
        dl->PathLineTo(ImVec2(c.x + x * cr - y * sr, c.y + x * sr + y * cr));
    }
}
void EllipseFilled(ImDrawList* dl, ImVec2 c, float rx, float ry, ImU32 col, float rot = 0) {
    // The fill joins the last point to the first by itself and empties the path for the next
    // shape.
    EllipsePath(dl, c, rx, ry, rot);
    dl->PathFillConvex(col);
}
void EllipseOutline(ImDrawList* dl, ImVec2 c, float rx, float ry, ImU32 col, float thickness) {
    // A stroke does not close by itself, so without the Closed flag the last 15 degrees would stay
    // open.
    EllipsePath(dl, c, rx, ry, 0);
    dl->PathStroke(col, ImDrawFlags_Closed, thickness);
}

// `length` is measured along each axis of the unit square, from 0.18, and `width` is half the
// blade's breadth. The parts are laid one over another: blade, shine, guard, grip, then pommel.
void Blade(ImDrawList* dl, const Frame& f, float length, float width, ImU32 metal, ImU32 grip, ImU32 guard) {
    // Diagonal from lower left (hilt) to upper right (point).
    const float a = 0.18f, end = 0.18f + length;
    const ImVec2 hiltEnd = f(a, 1 - a);
    // The point stops at 0.92 so that it stays on the tile. A dagger with length 0.38 ends at
    // 0.56, and the longest sword, 0.72, ends at 0.90.
    const ImVec2 tip = f(std::min(end, 0.92f), 1 - std::min(end, 0.92f));
    const float dx = tip.x - hiltEnd.x, dy = tip.y - hiltEnd.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A vector at right angles to the blade, as long as half its breadth; adding and subtracting
    // it gives the two edges.
    const ImVec2 n(-dy / len * f.s(width), dx / len * f.s(width));
    const ImVec2 base(hiltEnd.x + dx * 0.12f, hiltEnd.y + dy * 0.12f);
    // The blade starts 12% of the way from hilt to tip and keeps its full breadth for another 75%,
    // which leaves the last 13% for the tapering point.
    const ImVec2 near(base.x + dx * 0.75f, base.y + dy * 0.75f);
    const ImVec2 quad[4] = {ImVec2(base.x + n.x, base.y + n.y), ImVec2(near.x + n.x, near.y + n.y),
                            ImVec2(near.x - n.x, near.y - n.y), ImVec2(base.x - n.x, base.y - n.y)};
    dl->AddConvexPolyFilled(quad, 4, metal);
    // Shares the edge at `near` with the quad above, so the two shapes read as one blade.
    dl->AddTriangleFilled(ImVec2(near.x + n.x, near.y + n.y), tip, ImVec2(near.x - n.x, near.y - n.y), metal);
    dl->AddLine(base, tip, IM_COL32(255, 255, 255, 120), f.s(0.02f));
    const ImVec2 g = n;
    // The guard reaches 2.6 half-breadths to either side, so it grows with the width of the
    // weapon.
    dl->AddLine(ImVec2(base.x + g.x * 2.6f, base.y + g.y * 2.6f), ImVec2(base.x - g.x * 2.6f, base.y - g.y * 2.6f),
                guard, f.s(0.07f));
    // Ends at the guard, on the blade's own diagonal, and is drawn later so that it covers the
    // middle of the guard.
    dl->AddLine(f(0.1f, 0.9f), base, grip, f.s(0.08f));
    dl->AddCircleFilled(f(0.1f, 0.9f), f.s(0.055f), guard);
}

void Handle(ImDrawList* dl, const Frame& f, ImU32 wood) {
    // The axe head at (0.66, 0.28) and the mace head at (0.7, 0.24) are placed to sit near the
    // upper end of this line; moving it means moving them as well.
    dl->AddLine(f(0.2f, 0.9f), f(0.72f, 0.2f), wood, f.s(0.08f));
}

// Also the picture for names that match nothing, so it has to suit any item colour.
void Person(ImDrawList* dl, const Frame& f, ImU32 main, ImU32 skin) {
    dl->AddCircleFilled(f(0.5f, 0.3f), f.s(0.16f), skin);
    // With y pointing down, the angles from pi to two pi trace the upper half of the circle. The
    // fill closes it along the flat bottom, giving shoulders with the head above them.
    dl->PathArcTo(f(0.5f, 0.95f), f.s(0.38f), 3.14159f, 2 * 3.14159f);
    dl->PathFillConvex(main);
}

void Animal(ImDrawList* dl, const Frame& f, ImU32 main, ImU32 dark) {
    EllipseFilled(dl, f(0.48f, 0.55f), f.s(0.3f), f.s(0.17f), main);
    dl->AddCircleFilled(f(0.8f, 0.42f), f.s(0.12f), main);
    // The legs start at 0.62, inside the body, whose lower edge is at 0.72 in a square rect, so no
    // gap shows between them.
    for (float x : {0.3f, 0.42f, 0.56f, 0.66f}) dl->AddLine(f(x, 0.62f), f(x, 0.86f), dark, f.s(0.05f));
    dl->AddCircleFilled(f(0.84f, 0.4f), f.s(0.025f), IM_COL32(20, 20, 20, 255));
}

// Chooses a picture by words found in the name. The first match wins, so the order of the branches
// matters: names with a more special word must be tested before the general one they also contain.
void DrawIcon(ImDrawList* dl, const UiRect& rect, const UiColor& color, std::string_view name) {
    // Names are accepted with or without the folder; 6 is the length of "icons/".
    if (name.rfind("icons/", 0) == 0) name.remove_prefix(6);
    const Frame f{rect};
    // Three shades of the item's own colour, for body, outline and highlights. Items that share a
    // picture are told apart by them, while metal, wood and gold look the same on every item.
    const ImU32 main = Col(color), dark = Col(color, 0.55f), light = Col(color, 1.35f);
    const ImU32 metal = IM_COL32(205, 212, 222, 255), wood = IM_COL32(130, 84, 44, 255),
                gold = IM_COL32(236, 190, 60, 255);
    // The tile behind the picture, a quarter as bright as the item's colour and partly
    // see-through. It comes first because later shapes are painted over it.
    dl->AddRectFilled(f(0, 0), f(1, 1), Col(color, 0.25f, 0.55f), f.s(0.12f));
    if (Has(name, "Dagger") || Has(name, "Knife")) {
        Blade(dl, f, 0.38f, 0.05f, metal, wood, main);
    } else if (Has(name, "GreatSword") || Has(name, "Greatsword") || Has(name, "BastardSword")) {
        // Must come before the plain "Sword" test, which "GreatSword" and "BastardSword" would
        // also pass and get a shorter blade.
        Blade(dl, f, 0.72f, 0.085f, metal, dark, main);
    } else if (Has(name, "Sword") || Has(name, "Falchion") || Has(name, "Sabre")) {
        // Length and breadth are chosen separately: a name with "Long" gets 0.66 by 0.06, one with
        // "Broad" gets 0.52 by 0.08.
        Blade(dl, f, Has(name, "Long") || Has(name, "Knight") ? 0.66f : 0.52f, Has(name, "Broad") ? 0.08f : 0.06f,
              metal, wood, main);
    } else if (Has(name, "Axe") || Has(name, "Hatchet") || Has(name, "Halberd")) {
        Handle(dl, f, wood);
        const bool battle = Has(name, "Battle");
        // The arc spans 3.2 radians, a little over half a turn, and its fill is a half disc facing
        // the upper right, away from the handle.
        dl->PathArcTo(f(0.66f, 0.28f), f.s(battle ? 0.26f : 0.2f), -2.4f, 0.8f);
        dl->PathFillConvex(metal);
        if (battle) {
            dl->PathArcTo(f(0.66f, 0.28f), f.s(0.22f), 0.8f + 3.14159f, 4.0f + 0.8f);
            dl->PathFillConvex(metal);
        }
        dl->AddCircleFilled(f(0.66f, 0.28f), f.s(0.05f), main);
    } else if (Has(name, "Mace") || Has(name, "Flail") || Has(name, "MorningStar") || Has(name, "Hammer")) {
        Handle(dl, f, wood);
        dl->AddCircleFilled(f(0.7f, 0.24f), f.s(0.17f), metal);
        // Eight spikes, 45 degrees apart. They run from the centre out to 0.25, so 0.08 of each
        // stands out beyond the head of radius 0.17.
        for (int i = 0; i < 8; ++i) {
            const float t = static_cast<float>(i) * 3.14159f / 4;
            const ImVec2 c = f(0.7f, 0.24f);
            dl->AddLine(c, ImVec2(c.x + std::cos(t) * f.s(0.25f), c.y + std::sin(t) * f.s(0.25f)), main, f.s(0.05f));
        }
    } else if (Has(name, "Crossbow")) {
        dl->AddLine(f(0.5f, 0.15f), f(0.5f, 0.92f), wood, f.s(Has(name, "Heavy") ? 0.11f : 0.08f));
        dl->PathArcTo(f(0.5f, 0.6f), f.s(0.38f), -2.6f, -0.54f);
        dl->PathStroke(main, 0, f.s(0.07f));
        // The string joins the ends of the arc above: in a square tile, 0.38 * cos(2.6) is about
        // -0.33, which puts the left end at x 0.17 and y 0.40. A change to the arc's radius or
        // angles needs new numbers here.
        dl->AddLine(f(0.17f, 0.4f), f(0.83f, 0.4f), IM_COL32(230, 230, 230, 255), f.s(0.02f));
    } else if (Has(name, "Bow")) {
        dl->PathArcTo(f(0.3f, 0.5f), f.s(Has(name, "Long") ? 0.44f : 0.38f), -1.2f, 1.2f);
        dl->PathStroke(main, 0, f.s(0.08f));
        // The same radius as the arc above. The factors 0.36 and 0.93 are the cosine and sine of
        // its end angle, 1.2, so the string meets both ends: for a long bow at x 0.46 and y 0.09
        // and 0.91.
        const float k = Has(name, "Long") ? 0.44f : 0.38f;
        dl->AddLine(f(0.3f + k * 0.36f, 0.5f - k * 0.93f), f(0.3f + k * 0.36f, 0.5f + k * 0.93f),
                    IM_COL32(230, 230, 230, 255), f.s(0.02f));
    } else if (Has(name, "Shield")) {
        // The first corner is repeated at the end. The fill takes 5 points and closes by itself,
        // while the open outline needs all 6 to come back to its start.
        const ImVec2 pts[6] = {f(0.2f, 0.15f), f(0.8f, 0.15f), f(0.8f, 0.5f), f(0.5f, 0.9f), f(0.2f, 0.5f), f(0.2f, 0.15f)};
        dl->AddConvexPolyFilled(pts, 5, Has(name, "Wooden") ? wood : main);
        dl->AddPolyline(pts, 6, Has(name, "Iron") ? metal : dark, 0, f.s(0.05f));
        dl->AddLine(f(0.5f, 0.15f), f(0.5f, 0.86f), light, f.s(0.04f));
    } else if (Has(name, "Leather") || Has(name, "Chainmail") || Has(name, "Plate") || Has(name, "Clothes") ||
               Has(name, "Brigandine") || Has(name, "Armor")) {
        const ImVec2 body[8] = {f(0.3f, 0.15f), f(0.7f, 0.15f), f(0.9f, 0.32f), f(0.78f, 0.45f),
                                f(0.74f, 0.9f), f(0.26f, 0.9f), f(0.22f, 0.45f), f(0.1f, 0.32f)};
        // Plate is drawn in metal, so the item's own colour comes back as the stripe down the
        // middle.
        dl->AddConvexPolyFilled(body, 8, Has(name, "Plate") ? metal : main);
        // "Scale" and "Studded" only add the rows; the name must also hold one of the words tested
        // above, such as "Armor" or "Leather". The rows run from 0.3 to 0.8, six in all.
        if (Has(name, "Chainmail") || Has(name, "Scale") || Has(name, "Studded"))
            for (float y = 0.3f; y < 0.85f; y += 0.1f) dl->AddLine(f(0.27f, y), f(0.73f, y), dark, f.s(0.02f));
        if (Has(name, "Plate")) dl->AddLine(f(0.5f, 0.18f), f(0.5f, 0.88f), main, f.s(0.05f));
        dl->AddPolyline(body, 8, dark, ImDrawFlags_Closed, f.s(0.03f));
    } else if (Has(name, "Apple")) {
        dl->AddCircleFilled(f(0.5f, 0.58f), f.s(0.3f), IM_COL32(200, 40, 40, 255));
        dl->AddLine(f(0.5f, 0.3f), f(0.55f, 0.14f), wood, f.s(0.04f));
        EllipseFilled(dl, f(0.64f, 0.2f), f.s(0.09f), f.s(0.04f), IM_COL32(60, 160, 60, 255));
    } else if (Has(name, "Bread")) {
        EllipseFilled(dl, f(0.5f, 0.58f), f.s(0.38f), f.s(0.22f), IM_COL32(196, 140, 70, 255));
        for (float x : {0.35f, 0.5f, 0.65f}) dl->AddLine(f(x - 0.05f, 0.48f), f(x + 0.05f, 0.62f), IM_COL32(120, 80, 40, 255), f.s(0.03f));
    } else if (Has(name, "Cheese")) {
        dl->AddTriangleFilled(f(0.12f, 0.78f), f(0.88f, 0.78f), f(0.7f, 0.25f), IM_COL32(240, 200, 70, 255));
        dl->AddCircleFilled(f(0.55f, 0.6f), f.s(0.06f), IM_COL32(200, 160, 40, 255));
    } else if (Has(name, "Meat")) {
        dl->AddLine(f(0.25f, 0.78f), f(0.5f, 0.52f), IM_COL32(240, 235, 220, 255), f.s(0.08f));
        // The turn of -0.8 radians raises the right end, so the meat continues the line of the
        // bone, whose upper end it covers.
        EllipseFilled(dl, f(0.6f, 0.4f), f.s(0.26f), f.s(0.2f), IM_COL32(160, 60, 40, 255), -0.8f);
    } else if (Has(name, "Corn")) {
        EllipseFilled(dl, f(0.5f, 0.5f), f.s(0.14f), f.s(0.36f), IM_COL32(240, 210, 60, 255));
        dl->AddTriangleFilled(f(0.5f, 0.9f), f(0.25f, 0.4f), f(0.45f, 0.8f), IM_COL32(80, 160, 60, 255));
    } else if (Has(name, "Mushroom")) {
        dl->AddRectFilled(f(0.42f, 0.45f), f(0.58f, 0.85f), IM_COL32(235, 225, 205, 255), f.s(0.04f));
        // The upper half of a circle, with its flat side at 0.5. The stem starts a little higher,
        // at 0.45, so the cap drawn over it hides the join.
        dl->PathArcTo(f(0.5f, 0.5f), f.s(0.33f), 3.14159f, 2 * 3.14159f);
        dl->PathFillConvex(IM_COL32(180, 50, 40, 255));
        dl->AddCircleFilled(f(0.4f, 0.35f), f.s(0.04f), IM_COL32(250, 250, 250, 255));
    } else if (Has(name, "Key")) {
        // Each key's bow in its own colour, so keys to different doors tell apart.
        dl->AddCircle(f(0.3f, 0.5f), f.s(0.15f), main, 0, f.s(0.08f));
        dl->AddLine(f(0.45f, 0.5f), f(0.88f, 0.5f), gold, f.s(0.07f));
        dl->AddLine(f(0.78f, 0.5f), f(0.78f, 0.66f), gold, f.s(0.06f));
        dl->AddLine(f(0.68f, 0.5f), f(0.68f, 0.62f), gold, f.s(0.06f));
    } else if (Has(name, "Fish")) {
        EllipseFilled(dl, f(0.45f, 0.5f), f.s(0.3f), f.s(0.15f), IM_COL32(120, 160, 200, 255));
        // The tail is on the right, so the fish faces left and its eye sits at 0.28.
        dl->AddTriangleFilled(f(0.72f, 0.5f), f(0.92f, 0.32f), f(0.92f, 0.68f), IM_COL32(100, 140, 180, 255));
        dl->AddCircleFilled(f(0.28f, 0.46f), f.s(0.03f), IM_COL32(20, 20, 20, 255));
    } else if (Has(name, "Honey") || Has(name, "Vial")) {
        // Honey keeps its amber whatever the item's colour; a vial shows that colour as its
        // contents.
        const bool honey = Has(name, "Honey");
        dl->AddCircleFilled(f(0.5f, 0.62f), f.s(0.26f), honey ? IM_COL32(230, 170, 40, 255) : main);
        dl->AddRectFilled(f(0.42f, 0.18f), f(0.58f, 0.4f), IM_COL32(220, 230, 240, 200));
        dl->AddRectFilled(f(0.4f, 0.14f), f(0.6f, 0.2f), wood);
    } else if (Has(name, "Herbs")) {
        // Three leaves fanned out from left to right: turned by -0.4, 0 and 0.4 radians, with the
        // green rising from 150 to 170 and 190.
        for (int i = 0; i < 3; ++i)
            EllipseFilled(dl, f(0.35f + 0.15f * static_cast<float>(i), 0.45f), f.s(0.08f), f.s(0.22f),
                          IM_COL32(70, 150 + 20 * i, 60, 255), -0.4f + 0.4f * static_cast<float>(i));
        dl->AddLine(f(0.5f, 0.6f), f(0.5f, 0.9f), IM_COL32(60, 110, 40, 255), f.s(0.04f));
    } else if (!Has(name, "Golem") && (Has(name, "Gem") || Has(name, "Crystal") || Has(name, "Stone") || Has(name, "Relic"))) {
        // "Golem" is ruled out in the test above because a name such as "StoneGolem" would
        // otherwise be drawn as a stone. As with the shield, the repeated first corner closes the
        // outline and is left out of the fill.
        const ImVec2 d[6] = {f(0.5f, 0.12f), f(0.8f, 0.38f), f(0.68f, 0.85f), f(0.32f, 0.85f), f(0.2f, 0.38f), f(0.5f, 0.12f)};
        dl->AddConvexPolyFilled(d, 5, main);
        dl->AddPolyline(d, 6, light, 0, f.s(0.03f));
        dl->AddLine(f(0.2f, 0.38f), f(0.8f, 0.38f), light, f.s(0.02f));
    } else if (Has(name, "Ring") || Has(name, "Amulet") || Has(name, "Insignia") || Has(name, "Coin")) {
        dl->AddCircle(f(0.5f, 0.58f), f.s(0.24f), gold, 0, f.s(0.07f));
        dl->AddCircleFilled(f(0.5f, 0.32f), f.s(0.1f), main);
        if (Has(name, "Amulet")) dl->AddLine(f(0.2f, 0.1f), f(0.5f, 0.3f), gold, f.s(0.02f));
    } else if (Has(name, "Pelt") || Has(name, "Silk")) {
        const ImVec2 p[8] = {f(0.2f, 0.2f), f(0.5f, 0.12f), f(0.8f, 0.2f), f(0.86f, 0.55f),
                             f(0.7f, 0.88f), f(0.3f, 0.88f), f(0.14f, 0.55f), f(0.2f, 0.2f)};
        // Seven corners for the fill, eight for the outline, as the last repeats the first.
        dl->AddConvexPolyFilled(p, 7, Has(name, "Silk") ? IM_COL32(240, 240, 250, 255) : IM_COL32(150, 100, 60, 255));
        dl->AddPolyline(p, 8, dark, 0, f.s(0.03f));
    } else if (Has(name, "Tusk") || Has(name, "Claw")) {
        dl->PathArcTo(f(0.3f, 0.7f), f.s(0.45f), -1.3f, 0.0f);
        dl->PathStroke(IM_COL32(240, 232, 210, 255), 0, f.s(0.12f));
    } else if (Has(name, "Skull")) {
        dl->AddCircleFilled(f(0.5f, 0.45f), f.s(0.28f), IM_COL32(235, 230, 215, 255));
        dl->AddRectFilled(f(0.38f, 0.6f), f(0.62f, 0.82f), IM_COL32(235, 230, 215, 255), f.s(0.04f));
        dl->AddCircleFilled(f(0.4f, 0.45f), f.s(0.07f), IM_COL32(30, 30, 30, 255));
        dl->AddCircleFilled(f(0.6f, 0.45f), f.s(0.07f), IM_COL32(30, 30, 30, 255));
    } else if (Has(name, "Pouch")) {
        dl->AddCircleFilled(f(0.5f, 0.62f), f.s(0.28f), IM_COL32(140, 95, 55, 255));
        dl->AddTriangleFilled(f(0.38f, 0.22f), f(0.62f, 0.22f), f(0.5f, 0.4f), IM_COL32(120, 80, 45, 255));
        dl->AddLine(f(0.38f, 0.38f), f(0.62f, 0.38f), gold, f.s(0.04f));
    } else if (Has(name, "Book") || Has(name, "Map")) {
        const bool book = Has(name, "Book");
        dl->AddRectFilled(f(0.2f, 0.18f), f(0.8f, 0.82f), book ? main : IM_COL32(225, 205, 160, 255), f.s(0.03f));
        // The darker strip along the left edge is the spine; a map gets three slanted lines in its
        // place.
        if (book) dl->AddRectFilled(f(0.2f, 0.18f), f(0.3f, 0.82f), dark);
        else
            for (float y : {0.35f, 0.5f, 0.65f}) dl->AddLine(f(0.28f, y), f(0.72f, y - 0.06f), IM_COL32(150, 110, 60, 255), f.s(0.02f));
    } else if (Has(name, "Letter") || Has(name, "quest") || Has(name, "Seal")) {
        // An envelope: the two flap lines meet at (0.5, 0.55), where the seal in the item's colour
        // covers the joint. The word "quest" is tested in lower case.
        dl->AddRectFilled(f(0.15f, 0.28f), f(0.85f, 0.75f), IM_COL32(235, 225, 195, 255), f.s(0.03f));
        dl->AddLine(f(0.15f, 0.28f), f(0.5f, 0.55f), wood, f.s(0.03f));
        dl->AddLine(f(0.85f, 0.28f), f(0.5f, 0.55f), wood, f.s(0.03f));
        dl->AddCircleFilled(f(0.5f, 0.55f), f.s(0.08f), main);
    } else if (Has(name, "golds")) {
        // Stacked from the bottom up, with centres at 0.72, 0.56 and 0.40, so each coin covers
        // part of the one below. The outline that follows belongs to the top coin and has to keep
        // its centre of 0.40.
        for (int i = 0; i < 3; ++i)
            EllipseFilled(dl, f(0.5f, 0.72f - 0.16f * static_cast<float>(i)), f.s(0.28f), f.s(0.1f), gold);
        EllipseOutline(dl, f(0.5f, 0.4f), f.s(0.28f), f.s(0.1f), IM_COL32(150, 110, 20, 255), f.s(0.02f));
    } else if (Has(name, "arrows") || Has(name, "bolts")) {
        const bool bolts = Has(name, "bolts");
        for (int i = 0; i < 3; ++i) {
            // Each shaft starts 0.12 further right. Bolts shift their tips equally and stay
            // parallel, with tips at x 0.6, 0.72 and 0.84; arrows shift theirs by half, to 0.75,
            // 0.81 and 0.87, so they draw together.
            const float o = 0.12f * static_cast<float>(i);
            const ImVec2 a = f(0.15f + o, 0.85f), b = f(bolts ? 0.6f + o : 0.75f + o * 0.5f, bolts ? 0.35f : 0.18f + o * 0.3f);
            dl->AddLine(a, b, wood, f.s(0.04f));
            dl->AddCircleFilled(b, f.s(0.05f), metal);
        }
    } else if (Has(name, "Chest") || Has(name, "Barrel")) {
        dl->AddRectFilled(f(0.15f, 0.35f), f(0.85f, 0.85f), wood, f.s(0.05f));
        dl->AddLine(f(0.15f, 0.5f), f(0.85f, 0.5f), Has(name, "Iron") ? metal : dark, f.s(0.06f));
        dl->AddRectFilled(f(0.45f, 0.45f), f(0.55f, 0.6f), gold);
    } else if (Has(name, "Bed")) {
        dl->AddRectFilled(f(0.1f, 0.5f), f(0.9f, 0.72f), main, f.s(0.04f));
        dl->AddRectFilled(f(0.12f, 0.42f), f(0.35f, 0.55f), IM_COL32(240, 240, 240, 255), f.s(0.04f));
        dl->AddLine(f(0.1f, 0.3f), f(0.1f, 0.85f), wood, f.s(0.06f));
    } else if (Has(name, "Boar") || Has(name, "Wolf") || Has(name, "Deer") || Has(name, "Spider") ||
               Has(name, "Bear") || Has(name, "Badger") || Has(name, "Fox") || Has(name, "Hare") || Has(name, "Lynx") ||
               Has(name, "Elk") || Has(name, "Goat") || Has(name, "Rat") || Has(name, "Scorpion") ||
               Has(name, "Wolverine")) {
        Animal(dl, f, main, dark);
    } else {
        // The last resort: people, golems and every name without a known word end here, so an icon
        // command never leaves its tile empty.
        Person(dl, f, main, IM_COL32(232, 190, 150, 255));
    }
}

// Rich-text colour tags ("<color=orange>...</color>") are not drawn as characters.
std::string WithoutTags(const std::string& text) {
    // Most of the work is skipped for texts without a tag.
    if (text.find('<') == std::string::npos) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only these two tags are removed, in lower case; any other text in angle brackets is
        // kept. Near the end of the text compare() looks at fewer characters and simply does not
        // match.
        if (text.compare(i, 7, "<color=") == 0 || text.compare(i, 8, "</color>") == 0) {
            const auto close = text.find('>', i);
            if (close != std::string::npos) {
                // Lands on the '>', and the loop's own step moves past it:
                // "<color=red>Hi</color>!" jumps from 0 to 10, goes on at 11 and gives "Hi!". A
                // tag with no '>' is copied as ordinary text.
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void DrawText(ImDrawList* dl, ImFont* font, const UiDrawCommand& c) {
    if (c.text.empty() || c.size <= 0) return;
    // The tags go before measuring, or they would count towards the width and upset wrapping and
    // alignment. The copy must live until both AddText calls are done, as `begin` and `end` point
    // into it.
    const std::string text = WithoutTags(c.text);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Long texts wrap at the rect's width; short ones stay on their line.
    ImVec2 size = font->CalcTextSizeA(c.size, FLT_MAX, 0.0f, begin, end);
    const float wrap = size.x > c.rect.w && c.rect.w > 0 ? c.rect.w : 0.0f;
    // Measured again because wrapping makes the text narrower and taller, and both numbers are
    // used to place it.
    if (wrap > 0) size = font->CalcTextSizeA(c.size, FLT_MAX, wrap, begin, end);
    float x = c.rect.x;
    // Moves the block as a whole: a text 80 wide in a rect of 200 starts 60 to the right. The
    // lines of a wrapped text still share one left edge.
    if (c.align == UiTextAlign::Center) x += (c.rect.w - size.x) / 2;
    if (c.align == UiTextAlign::Right) x += c.rect.w - size.x;
    // A text that is still wider than its rect starts at the left edge, so its beginning stays
    // visible.
    x = std::max(x, c.rect.x);
    // Centred vertically, so a text taller than its rect sticks out equally above and below: 50
    // high in a rect of 20 starts 15 above it.
    const float y = c.rect.y + (c.rect.h - size.y) / 2;
    // Sideways the text is cut at the rect, but up and down the clip grows to take in all wrapped
    // lines. The margin of 2 leaves room for the shadow, which is shifted by 1.
    const ImVec4 clip(c.rect.x - 2, std::min(y, c.rect.y) - 2, c.rect.x + c.rect.w + 2,
                      std::max(c.rect.y + c.rect.h, y + size.y) + 2);
    // A soft shadow keeps light text readable over the bright valley.
    dl->AddText(font, c.size, ImVec2(x + 1, y + 1), IM_COL32(0, 0, 0, static_cast<int>(150 * c.color.a)), begin,
                end, wrap, &clip);
    dl->AddText(font, c.size, ImVec2(x, y), Col(c.color), begin, end, wrap, &clip);
}

}  // namespace

// Call it between ImGui's NewFrame and Render, when the background list is open. That list lies
// behind all ImGui windows, so a console window covers the interface.
void DrawUi(const UiDrawList& list) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Font 1 is the large one, scaled to each text's size. When the font file was missing only the
    // built-in font is loaded, and the current font is used.
    ImFont* font = ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : ImGui::GetFont();
    for (const UiDrawCommand& c : list.commands) {
        const ImVec2 a(c.rect.x, c.rect.y), b(c.rect.x + c.rect.w, c.rect.y + c.rect.h);
        switch (c.kind) {
            case UiDrawCommand::Kind::Rect:
                dl->AddRectFilled(a, b, Col(c.color), c.size);
                break;
            case UiDrawCommand::Kind::Outline:
                // `size` is the line width here, at least 1 pixel, so the corner radius is fixed
                // at 6.
                dl->AddRect(a, b, Col(c.color), 6, 0, std::max(1.0f, c.size));
                break;
            case UiDrawCommand::Kind::Text:
                DrawText(dl, font, c);
                break;
            case UiDrawCommand::Kind::Icon:
                if (c.text == "ring") {
                    // An arc from the top, clockwise, over the filled share of a turn.
                    if (c.size <= 0) break;
                    // The stroke is 0.28 of the radius wide, so its outer edge lies at 0.42 *
                    // 1.14, about 0.48 of the shorter side, just inside the rect.
                    const float r = std::min(c.rect.w, c.rect.h) * 0.42f;
                    const ImVec2 centre(c.rect.x + c.rect.w / 2, c.rect.y + c.rect.h / 2);
                    // `size` is the filled share, from 0 to 1. The start of -1.5708 is straight
                    // up, and 0.25 adds a quarter turn, ending at the right.
                    dl->PathArcTo(centre, r, -1.5708f, -1.5708f + c.size * 6.28318f, 24);
                    dl->PathStroke(Col(c.color), 0, r * 0.28f);
                } else if (IsComixPicture(c.text)) {
                    // Tested before DrawIcon, which draws something for any name. Of the command's
                    // colour only the opacity is used.
                    DrawComixPicture(dl, c.rect, c.text, c.color.a);
                } else {
                    DrawIcon(dl, c.rect, c.color, c.text);
                }
                break;
            case UiDrawCommand::Kind::PushClip:
                // The new clip is cut to the one already in force, so a nested area cannot draw
                // outside its parent.
                dl->PushClipRect(a, b, true);
                break;
            case UiDrawCommand::Kind::PopClip:
                // Each PopClip must follow its own PushClip in the list, as the clip stack belongs
                // to the shared background list.
                dl->PopClipRect();
                break;
        }
    }
}

}  // namespace engine
