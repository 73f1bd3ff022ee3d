// A frame of the game window in the valley with 50 townspeople near the player, at each
// graphics quality level (0 very low .. 4 ultra), under whatever OpenGL the machine has
// (Mesa's software renderer on a machine without a graphics card): one world frame of
// 1/30 s, then the frame drawn as the window draws it (shadows, grass, effects) and
// finished on the GPU. Without a display it opens the offscreen video driver's window;
// when no window can be made at all, the benchmark skips and says why.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/draw/WorldDraw.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/platform/Application.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/window/GlRenderer.hpp"
#include "engine/window/Window.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "ui/Screens.hpp"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPeople = 50;

struct WindowedValley {
    WindowedValley() {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        engine::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = false;
        window = engine::Window::Open(o, why);
        if (!window) return;
        renderer = std::make_unique<engine::GlRenderer>();
        draw = std::make_unique<skolvaran::WorldDraw>(*renderer);
        dir = std::filesystem::temp_directory_path() / ("skv-window-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        game->SetAutoSave(false);
        if (game->Execute("new-game").contains("error")) {
            why = "the valley does not load";
            return;
        }
        // Five rows of ten in front of the player, all within sight.
        for (int i = 0; i < kPeople; ++i) {
            const float x = -9.0f + 2.0f * static_cast<float>(i % 10), z = 4.0f + 2.5f * static_cast<float>(i / 10);
            game->Execute("spawn 1 " + std::to_string(x) + " 0 " + std::to_string(z) + " 180");
        }
        game->Run(2.0);  // bodies for everybody near the player
        camera.position = {0, 3.0f, -7.0f};
        camera.rotation = engine::Quaternion::LookRotation(engine::Vector3{0, 0.8f, 12} - camera.position);
        ready = true;
    }
    ~WindowedValley() {
        draw.reset();
        renderer.reset();
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        window.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::string why;
    bool ready = false;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::GlRenderer> renderer;
    std::unique_ptr<skolvaran::WorldDraw> draw;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    engine::Camera camera;
    std::filesystem::path dir;
};

WindowedValley& Valley() {
    static WindowedValley v;
    return v;
}

void BM_WindowFrameValley50People(benchmark::State& state) {
    WindowedValley& v = Valley();
    if (!v.ready) {
        state.SkipWithError(("no window for the frame benchmark: " + v.why).c_str());
        return;
    }
    const int quality = static_cast<int>(state.range(0));
    QualitySettingsController::SetCurrentQuality(quality);
    // The grass generator runs once a second; let it settle at this level first.
    for (int i = 0; i < 45; ++i) v.game->loop()->RunFrame(1.0f / 30);
    for (auto _ : state) {
        v.game->loop()->RunFrame(1.0f / 30);
        v.draw->Draw(v.game->scene(), v.camera, quality, kWidth, kHeight);
        glFinish();
        v.window->SwapBuffers();
    }
    state.counters["draws"] = v.renderer->stats().draws;
    state.counters["shadowDraws"] = v.renderer->stats().shadowDraws;
    state.counters["triangles"] = static_cast<double>(v.renderer->stats().triangles);
    state.counters["grassTriangles"] = static_cast<double>(v.draw->grassTriangles());
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_WindowFrameValley50People)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
