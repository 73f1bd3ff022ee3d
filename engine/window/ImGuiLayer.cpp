// ImGui set-up and frame calls.
#include "engine/window/ImGuiLayer.hpp"

#include <algorithm>
#include <cstdio>

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "engine/platform/Localization.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/window/Window.hpp"

namespace engine {

namespace {

// The glyphs of every shipped language (all texts of every language table) besides
// Latin and Cyrillic, so no translated text shows as boxes.
void LoadFonts(ImGuiIO& io, std::vector<ImWchar>& ranges) {
    // Collects a set of characters, so one that occurs in many tables costs a single glyph in the
    // atlas.
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesCyrillic());
    builder.AddText("\xc3\x97\xe2\x96\xb2\xe2\x96\xbc\xe2\x80\xa6\xe2\x80\x94\xc2\xb0");  // x, arrows, ellipsis, dash, degree
    try {
        const nlohmann::json index = Resources::LoadJson(Localization::kIndexName);
        for (const auto& lang : index.value("languages", nlohmann::json::array())) {
            const nlohmann::json table = Resources::LoadJson("localization/" + lang.value("file", std::string()));
            for (const auto& [key, text] : table.items())
                if (text.is_string()) builder.AddText(text.get_ref<const std::string&>().c_str());
        }
    } catch (const std::exception& e) {
        // Not fatal: texts added before the failure stay in the builder, and the Cyrillic ranges,
        // which include Latin, are there in any case.
        Debug::LogWarning(std::string("Interface font: the language tables could not be read: ") + e.what());
    }
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    // Copied into the caller's vector because the atlas keeps only the pointer passed below and
    // reads it when it is built, after this function has returned. BuildRanges ends the list with
    // the zero that ImGui looks for.
    ranges.assign(built.begin(), built.end());
    // Opened only to test that the file is there, since ImGui asserts on a font file it cannot
    // load.
    if (FILE* f = std::fopen(ImGuiLayer::kFontFile, "rb")) {
        std::fclose(f);
        io.FontDefault = io.Fonts->AddFontFromFileTTF(ImGuiLayer::kFontFile, 17.0f, nullptr, ranges.data());
        io.Fonts->AddFontFromFileTTF(ImGuiLayer::kFontFile, 56.0f, nullptr, ranges.data());
    } else {
        Debug::LogWarning(std::string("Interface font ") + ImGuiLayer::kFontFile +
                          " is missing (Debian package fonts-dejavu-core); using the built-in font");
        io.Fonts->AddFontDefault();
    }
}

}  // namespace

// The window must outlive this object: the destructor uses it again. The context comes first, then
// the fonts, then the backends, which work on the current context.
ImGuiLayer::ImGuiLayer(Window& window) : window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    LoadFonts(io, glyphRanges_);
    ImGui_ImplSDL2_InitForOpenGL(window.sdlWindow(), window.glContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
    window.SetEventFilter([this](const SDL_Event& e) {
        // Recorded for every key press, so that a release arriving before the next Render can be
        // recognised as a tap.
        if (e.type == SDL_KEYDOWN) pressedThisFrame_.push_back(e.key.keysym.sym);
        const bool tapped = e.type == SDL_KEYUP &&
                            std::find(pressedThisFrame_.begin(), pressedThisFrame_.end(), e.key.keysym.sym) !=
                                pressedThisFrame_.end();
        if (tapped)
            deferredReleases_.push_back(e);
        else
            ImGui_ImplSDL2_ProcessEvent(&e);
        // The capture flags were worked out in the last ImGui::NewFrame, so they describe the
        // widgets as they were then, not after this event.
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
    // The filter holds `this` and calls the SDL2 backend, so it goes before either is torn down.
    window_.SetEventFilter(nullptr);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void ImGuiLayer::NewFrame() {
    // The backends supply the display size, time and input that ImGui::NewFrame then reads, so it
    // comes last.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void ImGuiLayer::Render() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Enter pressed and released before frame 2 is seen as held in frame 2; its release is passed
    // on here and frame 3 sees it up.
    pressedThisFrame_.clear();
    for (SDL_Event& e : deferredReleases_) ImGui_ImplSDL2_ProcessEvent(&e);
    deferredReleases_.clear();
}

}  // namespace engine
