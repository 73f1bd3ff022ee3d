// The game's entry point: parses the command line and opens the game window, or with
// --headless hands over to GameApp or, with --script or --scene, to the headless world
// and its command channel.
//   skolvaran                                  the valley in a window
//   skolvaran --screenshot out.png --frames 5  draw five frames, write the last, exit
//   skolvaran --headless --seconds 5           start-up scene, run, print a summary line
//   skolvaran --headless --script FILE|-       world scene, one JSON answer per command line
//   skolvaran --headless --scene NAME --seconds 5   world scene run for a while
#include <cstdio>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/skolvaran/GameApp.hpp"
#include "app/skolvaran/WorldViewer.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Resources.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"

namespace {

// The world scene driven by commands (or just run for a while).
int RunWorld(const skolvaran::GameOptions& opt, const std::string& sceneName, const std::string& script,
             double seconds) {
    try {
        if (opt.dataDir) engine::Application::SetPersistentDataPath(*opt.dataDir);
        if (opt.contentDir) engine::Resources::SetContentRoot(*opt.contentDir);
        skolvaran::GameApp::RegisterComponents();
        QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies, sceneName, opt.seed);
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
            game.Run(seconds);
            std::cout << nlohmann::json{{"records", QVTPC::TPCObjectsManager::Count()},
                                        {"clock", QVTPC::GameGlobalTimer::CurrentData().ToString()}}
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

int main(int argc, char** argv) {
    CLI::App cli{"Skolvaran: a third-person open-world action RPG"};
    skolvaran::GameOptions opt;
    double seconds = 0;
    std::int64_t frames = 0;
    std::string dataDir, contentDir, script, sceneName, screenshot;
    cli.set_version_flag("--version", [] { return "skolvaran " + engine::Application::version(); });
    cli.add_flag("--headless", opt.headless, "Run without a window (fixed frame length)");
    cli.add_option("--seed", opt.seed, "Seed of the random source")->capture_default_str();
    auto* secOpt = cli.add_option("--seconds", seconds, "Seconds to run (default 10 when headless)")
                       ->check(CLI::NonNegativeNumber);
    auto* frOpt =
        cli.add_option("--frames", frames, "Number of frames to run")->check(CLI::NonNegativeNumber);
    secOpt->excludes(frOpt);
    cli.add_option("--frame-length", opt.frameLength, "Seconds per frame in headless mode")
        ->check(CLI::Range(1e-4, 1.0))
        ->capture_default_str();
    cli.add_option("--data-dir", dataDir, "Folder for saves, preferences and the log");
    cli.add_option("--content-dir", contentDir, "Folder of the game content");
    auto* scriptOpt =
        cli.add_option("--script", script, "Command file for the world scene, - for standard input");
    auto* sceneOpt = cli.add_option("--scene", sceneName, "World scene in content (default scenes/valley)");
    scriptOpt->excludes(frOpt);
    sceneOpt->excludes(frOpt);
    cli.add_option(
        "--screenshot", screenshot,
        "Window mode: draw --frames frames (default 1) or for --seconds, write the last as a PNG, exit");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (!dataDir.empty()) opt.dataDir = dataDir;
    if (!contentDir.empty()) opt.contentDir = contentDir;

    if (!opt.headless) {
        if (opt.dataDir) engine::Application::SetPersistentDataPath(*opt.dataDir);
        if (opt.contentDir) engine::Resources::SetContentRoot(*opt.contentDir);
        skolvaran::ViewerOptions view;
        view.scene = sceneName.empty() ? QVTPC::HeadlessGame::kDefaultScene : sceneName;
        view.seed = opt.seed;
        view.script = script;
        view.frameLength = opt.frameLength;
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
        return RunWorld(opt, sceneName.empty() ? QVTPC::HeadlessGame::kDefaultScene : sceneName, script,
                        *secOpt ? seconds : -1.0);
    }
    if (*secOpt) opt.seconds = seconds;
    if (*frOpt) opt.frames = frames;
    skolvaran::GameApp app(opt);
    return app.Run(std::cout, std::cerr);
}
