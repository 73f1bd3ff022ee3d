// Dear ImGui on the game window: context, the SDL2 and OpenGL3 backends, and the event
// filter that keeps clicks and keys meant for a widget away from the game's input.
#pragma once

namespace engine {

class Window;

class ImGuiLayer {
  public:
    explicit ImGuiLayer(Window& window);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    void NewFrame();
    void Render();  // draws what was built since NewFrame over the scene

  private:
    Window& window_;
};

}  // namespace engine
