// The pictures of the comics, drawn from their names as a painter would compose a scene:
// "comics/night farm fire riders" is a night sky over hills with a burning farm and three
// riders. The words choose the sky (night, dusk, dawn, day, or a cave for hell), the
// scenery (farm, mill, city, inn, lake, monastery, rock, tower, road, lava) and what
// stands in it (fire, riders, hero, crowd, stones, ward, shadow, fallen), so no picture
// files are needed and every slide of a comic shows its own scene.
#pragma once

#include <string_view>

#include "engine/window/UiDrawList.hpp"

struct ImDrawList;

namespace engine {

// True for names of comic pictures ("comics/...").
bool IsComixPicture(std::string_view name);
// Draws the picture into the rect; `alpha` fades all of it (a slide fading in or out).
void DrawComixPicture(ImDrawList* dl, const UiRect& rect, std::string_view name, float alpha);

}  // namespace engine
