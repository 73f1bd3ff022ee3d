// ImGui set-up and frame calls.
#include "engine/window/ImGuiLayer.hpp"

#include <algorithm>

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "engine/window/Window.hpp"

namespace engine {

ImGuiLayer::ImGuiLayer(Window& window) : window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window.sdlWindow(), window.glContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
    window.SetEventFilter([this](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN) pressedThisFrame_.push_back(e.key.keysym.sym);
        const bool tapped = e.type == SDL_KEYUP &&
                            std::find(pressedThisFrame_.begin(), pressedThisFrame_.end(), e.key.keysym.sym) !=
                                pressedThisFrame_.end();
        if (tapped)
            deferredReleases_.push_back(e);
        else
            ImGui_ImplSDL2_ProcessEvent(&e);
        const ImGuiIO& io = ImGui::GetIO();
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_TEXTINPUT:
                return io.WantCaptureKeyboard;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL:
            case SDL_MOUSEMOTION:
                return io.WantCaptureMouse;
            default:
                return false;
        }
    });
}

ImGuiLayer::~ImGuiLayer() {
    window_.SetEventFilter(nullptr);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void ImGuiLayer::NewFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void ImGuiLayer::Render() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    pressedThisFrame_.clear();
    for (SDL_Event& e : deferredReleases_) ImGui_ImplSDL2_ProcessEvent(&e);
    deferredReleases_.clear();
}

}  // namespace engine
