// The game executable. Headless: `skolvaran --headless --seconds N` runs a new world for
// N seconds; `--script FILE` (or `-` for standard input) runs commands one per line and
// prints one JSON answer per line.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "core/registry/TPCObjectsManager.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "simulation/HeadlessGame.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Skolvaran"};
    bool headless = false;
    double seconds = -1;
    std::string script;
    std::string sceneName = QVTPC::HeadlessGame::kDefaultScene;
    std::uint64_t seed = 1;
    app.add_flag("--headless", headless, "run without a window");
    app.add_option("--seconds", seconds, "run a new world for this many seconds of game time");
    app.add_option("--script", script, "command file, - for standard input");
    app.add_option("--scene", sceneName, "world scene in content");
    app.add_option("--seed", seed, "random seed");
    CLI11_PARSE(app, argc, argv);

    if (!headless) {
        std::cerr << "skolvaran: this build has no window yet; run it with --headless\n";
        return 2;
    }
    try {
        QVTPC::HeadlessGame game(sceneName, seed);
        int errors = 0;
        if (!script.empty()) {
            if (script == "-") {
                errors = game.RunScript(std::cin, std::cout);
            } else {
                std::ifstream in(script);
                if (!in) {
                    std::cerr << "skolvaran: cannot read " << script << "\n";
                    return 2;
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
                      << "\n";
        }
        return errors == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "skolvaran: " << e.what() << "\n";
        return 1;
    }
}
