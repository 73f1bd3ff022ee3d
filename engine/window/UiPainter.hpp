// Draws a UiDrawList with Dear ImGui's draw lists, over the 3D scene and under the
// ImGui windows (the console), in the interface font. Item icons are drawn from their
// names as simple pictures (a blade for swords, a bow, a loaf ...), each kind in its own
// shape and every item in its own colour, so no picture files are needed.
#pragma once

#include "engine/window/UiDrawList.hpp"

namespace engine {

// Needs an ImGui frame (between ImGuiLayer::NewFrame and Render).
void DrawUi(const UiDrawList& list);

}  // namespace engine
