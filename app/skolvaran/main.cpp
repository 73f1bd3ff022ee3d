// The game's entry point: parses the command line and hands over to GameApp.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/skolvaran/GameApp.hpp"
#include "engine/platform/Application.hpp"

int main(int argc, char** argv) {
    CLI::App cli{"Skolvaran: a third-person open-world action RPG"};
    skolvaran::GameOptions opt;
    double seconds = 0;
    std::int64_t frames = 0;
    std::string dataDir, contentDir;
    cli.set_version_flag("--version", [] { return "skolvaran " + engine::Application::version(); });
    cli.add_flag("--headless", opt.headless, "Run without a window (fixed frame length)");
    cli.add_option("--seed", opt.seed, "Seed of the random source")->capture_default_str();
    auto* secOpt = cli.add_option("--seconds", seconds, "Real seconds to run (default 10 when headless)")
                       ->check(CLI::NonNegativeNumber);
    auto* frOpt =
        cli.add_option("--frames", frames, "Number of frames to run")->check(CLI::NonNegativeNumber);
    secOpt->excludes(frOpt);
    cli.add_option("--frame-length", opt.frameLength, "Seconds per frame in headless mode")
        ->check(CLI::Range(1e-4, 1.0))
        ->capture_default_str();
    cli.add_option("--data-dir", dataDir, "Folder for saves, preferences and the log");
    cli.add_option("--content-dir", contentDir, "Folder of the game content");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (*secOpt) opt.seconds = seconds;
    if (*frOpt) opt.frames = frames;
    if (!dataDir.empty()) opt.dataDir = dataDir;
    if (!contentDir.empty()) opt.contentDir = contentDir;

    skolvaran::GameApp app(opt);
    return app.Run(std::cout, std::cerr);
}
