// A frame of the game window at each graphics quality level (0 very low .. 4 ultra), under
// whatever OpenGL the machine has (Mesa's software renderer on a machine without a
// graphics card): one world frame of 1/30 s, then the frame drawn as the window draws it
// (shadows, grass, effects) and finished on the GPU. Two worlds are measured: the test
// valley with 50 townspeople near the player, and the game's world scene at three of its
// places (the Farm, the City and Hell), each with the people the place has, seen from a
// camera behind the player. Without a display it opens the offscreen video driver's
// window; when no window can be made at all, the benchmark skips and says why.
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

void DropWorld();

// One windowed world at a time: the registry and the handlers are the process's own.
struct WindowedWorld {
    explicit WindowedWorld(const std::string& sceneName) : scene(sceneName) {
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
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies, sceneName);
        game->SetAutoSave(false);
        if (game->Execute("new-game").contains("error")) {
            why = sceneName + " does not load";
            return;
        }
        ready = true;
    }
    ~WindowedWorld() {
        draw.reset();
        renderer.reset();
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        window.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // The player at a point, the camera 7 m behind and 3 m above, looking past the player.
    void StandAt(const engine::Vector3& p) {
        game->Execute("teleport 0 " + std::to_string(p.x) + " " + std::to_string(p.y + 0.2f) + " " + std::to_string(p.z));
        game->Run(2.0);  // bodies for everybody near the player
        const nlohmann::json at = game->Execute("pos 0");
        engine::Vector3 pos = p;
        if (at.contains("pos")) pos = {at["pos"][0].get<float>(), at["pos"][1].get<float>(), at["pos"][2].get<float>()};
        camera.position = pos + engine::Vector3{0, 3.0f, -7.0f};
        camera.rotation = engine::Quaternion::LookRotation(pos + engine::Vector3{0, 0.8f, 12} - camera.position);
    }
    void Measure(benchmark::State& state, int quality) {
        QualitySettingsController::SetCurrentQuality(quality);
        // The grass generator runs once a second; let it settle at this level first.
        for (int i = 0; i < 45; ++i) game->loop()->RunFrame(1.0f / 30);
        for (auto _ : state) {
            game->loop()->RunFrame(1.0f / 30);
            draw->Draw(game->scene(), camera, quality, kWidth, kHeight);
            glFinish();
            window->SwapBuffers();
        }
        state.counters["draws"] = renderer->stats().draws;
        state.counters["shadowDraws"] = renderer->stats().shadowDraws;
        state.counters["triangles"] = static_cast<double>(renderer->stats().triangles);
        state.counters["grassTriangles"] = static_cast<double>(draw->grassTriangles());
        state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        std::atexit(DropWorld);
    }

    std::string scene;
    std::string why;
    bool ready = false;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::GlRenderer> renderer;
    std::unique_ptr<skolvaran::WorldDraw> draw;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    engine::Camera camera;
    std::filesystem::path dir;
    int place = -1;  // where the player stands now (world scene)
};

std::unique_ptr<WindowedWorld>& Current() {
    static std::unique_ptr<WindowedWorld> world;
    return world;
}

// The world goes before the statics it made while it ran (destroyed at exit in the reverse
// order of their making): every measurement asks again to be dropped at exit, after them.
void DropWorld() { Current().reset(); }

WindowedWorld& World(const std::string& scene) {
    auto& w = Current();
    if (!w || w->scene != scene) {
        w.reset();
        w = std::make_unique<WindowedWorld>(scene);
    }
    return *w;
}

void BM_WindowFrameValley50People(benchmark::State& state) {
    const bool fresh = !Current() || Current()->scene != "scenes/valley";
    WindowedWorld& v = World("scenes/valley");
    if (!v.ready) {
        state.SkipWithError(("no window for the frame benchmark: " + v.why).c_str());
        return;
    }
    if (fresh) {
        // Five rows of ten in front of the player, all within sight.
        for (int i = 0; i < kPeople; ++i) {
            const float x = -9.0f + 2.0f * static_cast<float>(i % 10), z = 4.0f + 2.5f * static_cast<float>(i / 10);
            v.game->Execute("spawn 1 " + std::to_string(x) + " 0 " + std::to_string(z) + " 180");
        }
        v.game->Run(2.0);
        v.camera.position = {0, 3.0f, -7.0f};
        v.camera.rotation = engine::Quaternion::LookRotation(engine::Vector3{0, 0.8f, 12} - v.camera.position);
    }
    v.Measure(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_WindowFrameValley50People)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

struct Place {
    const char* name;
    engine::Vector3 centre;
};
// Where the developer console's teleports put the player.
const Place kPlaces[] = {
    {"Farm", {0, 0, 0}},
    {"City", {60, 16, -124}},
    {"Hell", {-44, -36.059f, -127}},
};

// Arguments: the place (0 Farm, 1 City, 2 Hell) and the quality level.
void BM_WindowFrameWorldPlace(benchmark::State& state) {
    WindowedWorld& w = World("scenes/scene3");
    if (!w.ready) {
        state.SkipWithError(("no window for the frame benchmark: " + w.why).c_str());
        return;
    }
    const int place = static_cast<int>(state.range(0));
    if (w.place != place) {
        w.StandAt(kPlaces[place].centre);
        w.place = place;
    }
    w.Measure(state, static_cast<int>(state.range(1)));
    state.SetLabel(std::string(kPlaces[place].name) + ", " + reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    state.counters["visibleRecords"] = static_cast<double>(QVTPC::ObjectsHandlers::VisibleCount());
}
BENCHMARK(BM_WindowFrameWorldPlace)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})
    ->ArgNames({"place", "quality"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace
