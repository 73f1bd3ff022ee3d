// The game's entry point: parses the command line and opens the game window, or with
// --headless hands over to GameApp or, with --script or --scene, to the headless world
// and its command channel.
//   skolvaran                                  the game in a window
//   skolvaran --screenshot out.png --frames 5  draw five frames, write the last, exit
//   skolvaran --headless --seconds 5           start-up scene, run, print a summary line
//   skolvaran --headless --script FILE|-       world scene, one JSON answer per command line
//   skolvaran --headless --scene NAME --seconds 5   world scene run for a while
// Numbers on the command line are read as the command channel reads them: decimal only.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/skolvaran/GameApp.hpp"
#include "app/skolvaran/WorldViewer.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/audio/AudioDevice.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "ui/GameUI.hpp"

namespace {

// The world scene driven by commands (or just run for a while). The 40-second autosave
// writes slot 0 only in a session a person plays from standard input, or when asked with
// --autosave: a timed run or a command file never writes over the player's autosave.
int RunWorld(const skolvaran::GameOptions& opt, const std::string& sceneName, const std::string& script,
             double seconds, bool autosave) {
    try {
        if (opt.dataDir) engine::Application::SetPersistentDataPath(*opt.dataDir);
        if (opt.contentDir) engine::Resources::SetContentRoot(*opt.contentDir);
        skolvaran::GameApp::RegisterComponents();
        QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies, sceneName, opt.seed);
        game.SetNavMeshCacheDir(engine::Application::persistentDataPath() / "cache");
        game.SetAutoSave(autosave || script == "-");
        // The interface runs beside the world: a script that does not start with new-game
        // begins at start-up and reaches the main menu.
        GameUI ui(game);
        int errors = 0;
        if (!script.empty()) {
            if (script == "-") {
                errors = game.RunScript(std::cin, std::cout);
            } else {
                std::ifstream in(script);
                if (!in) {
                    std::cerr << "skolvaran: cannot read " << script << "\n";
                    return skolvaran::kExitError;
                }
                errors = game.RunScript(in, std::cout);
            }
        }
        if (seconds >= 0) {
            if (!game.started()) game.StartWorld(-1);
            const std::int64_t frames0 = game.loop()->frames(), steps0 = game.loop()->fixedSteps();
            game.Run(seconds);
            std::cout << nlohmann::json{{"frames", game.loop()->frames() - frames0},
                                        {"physicsSteps", game.loop()->fixedSteps() - steps0},
                                        {"gameTime", std::round(engine::Time::timeAsDouble() * 1e6) / 1e6},
                                        {"records", QVTPC::TPCObjectsManager::Count()},
                                        {"clock", QVTPC::GameGlobalTimer::CurrentData().ToString()},
                                        {"seed", opt.seed},
                                        {"autosave", game.autoSave()}}
                             .dump()
                      << std::endl;
        }
        return errors == 0 ? skolvaran::kExitOk : skolvaran::kExitError;
    } catch (const engine::ContentError& e) {
        std::cerr << "skolvaran: content error: " << e.what() << "\n";
        return skolvaran::kExitContent;
    } catch (const std::exception& e) {
        std::cerr << "skolvaran: error: " << e.what() << "\n";
        return skolvaran::kExitError;
    }
}

}  // namespace

// A command-line number read like the command channel's; nullopt (with the reason on
// stderr) when it is not one.
template <typename F>
auto Number(const std::string& flag, const std::string& text, F parse) -> std::optional<decltype(parse(text))> {
    try {
        return parse(text);
    } catch (const QVTPC::CommandError& e) {
        std::cerr << "skolvaran: " << flag << ": " << e.what() << "\n";
        return std::nullopt;
    }
}

int main(int argc, char** argv) {
    // The sound device's mixer threads must be gone before static teardown begins, on
    // every way out of main; its exit hook alone runs among the static destructors.
    struct CloseSoundOnReturn {
        ~CloseSoundOnReturn() { engine::AudioOutput::Close(); }
    } closeSound;
    CLI::App cli{"Skolvaran: a third-person open-world action RPG"};
    skolvaran::GameOptions opt;
    std::string seedText = std::to_string(opt.seed), secondsText, framesText, frameLengthText;
    bool autosave = false;
    std::string dataDir, contentDir, script, sceneName, screenshot;
    cli.set_version_flag("--version", [] { return "skolvaran " + engine::Application::version(); });
    cli.add_flag("--headless", opt.headless, "Run without a window (fixed frame length)");
    cli.add_option("--seed", seedText, "Seed of the random source (0 to 18446744073709551615)")
        ->capture_default_str();
    auto* secOpt = cli.add_option("--seconds", secondsText, "Seconds to run (default 10 when headless)");
    auto* frOpt = cli.add_option("--frames", framesText, "Number of frames to run");
    secOpt->excludes(frOpt);
    auto* flOpt = cli.add_option("--frame-length", frameLengthText,
                                 "Seconds per frame in headless mode (0.0001 to 1, default 1/60)");
    cli.add_option("--data-dir", dataDir, "Folder for saves, preferences and the log");
    cli.add_option("--content-dir", contentDir, "Folder of the game content");
    auto* scriptOpt =
        cli.add_option("--script", script, "Command file for the world scene, - for standard input");
    auto* sceneOpt = cli.add_option("--scene", sceneName, "World scene in content (default scenes/scene3, the game's world; scenes/valley is the test valley)");
    scriptOpt->excludes(frOpt);
    sceneOpt->excludes(frOpt);
    cli.add_flag("--autosave", autosave,
                 "World scene: autosave to slot 0 every 40 s also in a timed run or from a command file");
    bool touch = false;
    cli.add_flag("--touch", touch, "Window mode: the on-screen stick, camera pad and buttons, worked with the mouse");
    cli.add_option(
        "--screenshot", screenshot,
        "Window mode: draw --frames frames (default 1) or for --seconds, write the last as a PNG, exit");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    const auto seed = Number("--seed", seedText, [](const std::string& t) { return QVTPC::ParseUnsigned64(t, "seed"); });
    if (!seed) return skolvaran::kExitError;
    opt.seed = *seed;
    double seconds = 0;
    if (*secOpt) {
        const auto s = Number("--seconds", secondsText, [](const std::string& t) { return QVTPC::ParseDouble(t, "seconds"); });
        if (!s) return skolvaran::kExitError;
        if (*s < 0) {
            std::cerr << "skolvaran: --seconds: not negative\n";
            return skolvaran::kExitError;
        }
        seconds = *s;
    }
    std::int64_t frames = 0;
    if (*frOpt) {
        const auto f = Number("--frames", framesText, [](const std::string& t) { return QVTPC::ParseInt64(t, "frames"); });
        if (!f) return skolvaran::kExitError;
        if (*f < 0) {
            std::cerr << "skolvaran: --frames: not negative\n";
            return skolvaran::kExitError;
        }
        frames = *f;
    }
    if (*flOpt) {
        const auto fl = Number("--frame-length", frameLengthText,
                               [](const std::string& t) { return QVTPC::ParseFloat(t, "frame length"); });
        if (!fl) return skolvaran::kExitError;
        if (!(*fl >= 1e-4f && *fl <= 1.0f)) {
            std::cerr << "skolvaran: --frame-length: from 0.0001 to 1 second\n";
            return skolvaran::kExitError;
        }
        opt.frameLength = *fl;
    }
    if (!script.empty() && script != "-") {
        std::error_code ec;
        if (std::filesystem::is_directory(script, ec)) {
            std::cerr << "skolvaran: --script " << script << " is a folder; give a command file or - for standard input\n";
            return skolvaran::kExitError;
        }
        if (!std::filesystem::exists(script, ec)) {
            std::cerr << "skolvaran: cannot read " << script << "\n";
            return skolvaran::kExitError;
        }
    }
    if (!screenshot.empty() && *frOpt && frames == 0) {
        std::cerr << "skolvaran: --frames 0 draws no frame, so there is nothing to write to " << screenshot
                  << "; give at least 1\n";
        return skolvaran::kExitError;
    }
    if (!dataDir.empty()) opt.dataDir = dataDir;
    if (!contentDir.empty()) opt.contentDir = contentDir;

    if (!opt.headless) {
        if (opt.dataDir) engine::Application::SetPersistentDataPath(*opt.dataDir);
        if (opt.contentDir) engine::Resources::SetContentRoot(*opt.contentDir);
        skolvaran::ViewerOptions view;
        view.scene = sceneName.empty() ? QVTPC::HeadlessGame::kWorldScene : sceneName;
        view.seed = opt.seed;
        view.script = script;
        view.frameLength = opt.frameLength;
        view.touch = touch;
        if (!screenshot.empty()) view.screenshot = screenshot;
        if (*frOpt) view.frames = frames;
        if (*secOpt) view.seconds = seconds;
        return skolvaran::RunWorldViewer(view, std::cout, std::cerr);
    }
    if (!screenshot.empty()) {
        std::cerr << "skolvaran: --screenshot needs the window; leave out --headless\n";
        return skolvaran::kExitError;
    }
    if (*scriptOpt || *sceneOpt) {
        return RunWorld(opt, sceneName.empty() ? QVTPC::HeadlessGame::kWorldScene : sceneName, script,
                        *secOpt ? seconds : -1.0, autosave);
    }
    if (*secOpt) opt.seconds = seconds;
    if (*frOpt) opt.frames = frames;
    skolvaran::GameApp app(opt);
    return app.Run(std::cout, std::cerr);
}
