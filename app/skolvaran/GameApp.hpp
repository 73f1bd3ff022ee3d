// Start-up and the run of the game: options, the data and content folders, the random
// seed, component registration, scene 0 and the frame loop. Headless runs step the loop
// at a fixed frame length for a given time and print one JSON line of what they ran.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"

namespace skolvaran {

struct GameOptions {
    bool headless = false;
    std::uint64_t seed = 0x5EED;
    std::optional<double> seconds;       // real seconds to run
    std::optional<std::int64_t> frames;  // or a number of frames
    float frameLength = 1.0f / 60.0f;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> contentDir;
};

// Exit codes of a run.
enum ExitCode : int { kExitOk = 0, kExitError = 1, kExitContent = 2 };

class GameApp {
  public:
    static constexpr double kDefaultHeadlessSeconds = 10.0;

    explicit GameApp(GameOptions options);
    ~GameApp();

    // Every component type scenes may name.
    static void RegisterComponents();

    // Runs to the end; reports on `out` (the summary line) and `err` (errors), returns
    // an ExitCode. Never throws.
    int Run(std::ostream& out, std::ostream& err);

    // Called after every frame (a later command channel hooks in here).
    void AddFrameHook(std::function<void(GameApp&)> hook) { frameHooks_.push_back(std::move(hook)); }

    engine::Scene& scene() { return *scene_; }
    engine::GameLoop& loop() { return *loop_; }
    const GameOptions& options() const { return options_; }
    std::int64_t plannedFrames() const;

  private:
    void Start();
    GameOptions options_;
    std::unique_ptr<engine::Scene> scene_;
    std::unique_ptr<engine::GameLoop> loop_;
    std::vector<std::function<void(GameApp&)>> frameHooks_;
};

}  // namespace skolvaran
