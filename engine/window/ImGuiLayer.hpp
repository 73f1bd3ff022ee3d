// Dear ImGui on the game window: context, the SDL2 and OpenGL3 backends, and the event
// filter that keeps clicks and keys meant for a widget away from the game's input.
#pragma once

#include <vector>

#include <SDL2/SDL_events.h>
#include <imgui.h>

namespace engine {

class Window;

class ImGuiLayer {
  public:
    // The interface font (Debian's fonts-dejavu-core): font 0 for the console, font 1,
    // larger, for the game's screens.
    static constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    explicit ImGuiLayer(Window& window);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    void NewFrame();
    void Render();  // draws what was built since NewFrame over the scene

  private:
    Window& window_;
    // This ImGui reads keys as held or not at the start of its frame, so a key that goes
    // down and up between two frames (a quick tap of Enter) would never be seen: such a
    // release is handed to it only after the frame that saw the press.
    std::vector<SDL_Keycode> pressedThisFrame_;
    std::vector<SDL_Event> deferredReleases_;
    std::vector<ImWchar> glyphRanges_;  // must outlive the font atlas
};

}  // namespace engine
