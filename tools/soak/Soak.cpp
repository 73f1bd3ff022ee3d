// A long soak of the valley, headless: hundreds of non-players living (jobs, fights,
// respawns, trades, sleep) for world days, a save every 40 world seconds with the slot
// read back and checked against every save invariant, and a load of it every world day.
// At the end it prints what happened and the resident size at the start and the end;
// the exit status is 1 when a save broke an invariant, a load failed or an error was
// logged. `--threaded-proximity` leaves the near lists to the registry's own thread, as
// in the window (headless runs compute them on the main thread to repeat exactly): built
// with the thread sanitizer, that is the day-long check of the proximity thread.
//
//   skv_soak [--days 10] [--people 500] [--seed 1] [--data DIR] [--scene scenes/valley]
//            [--threaded-proximity]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "engine/audio/AudioDevice.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One world day while the player is awake, in world seconds.
constexpr double kWorldDay = 1728.0;
constexpr double kSaveEvery = 40.0;

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::vector<std::uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    double days = 10;
    int people = 500;
    std::uint64_t seed = 1;
    fs::path data = fs::temp_directory_path() / ("skv-soak-" + std::to_string(::getpid()));
    std::string scene = "scenes/valley";
    bool threadedProximity = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threaded-proximity") {
            threadedProximity = true;
            continue;
        }
        const std::string v = i + 1 < argc ? argv[++i] : "";
        if (v.empty()) {
            std::cerr << "skv_soak: " << a << " needs a value\n";
            return 2;
        }
        if (a == "--days") days = std::stod(v);
        else if (a == "--people") people = std::stoi(v);
        else if (a == "--seed") seed = std::stoull(v);
        else if (a == "--data") data = v;
        else if (a == "--scene") scene = v;
        else {
            std::cerr << "usage: skv_soak [--days N] [--people N] [--seed S] [--data DIR] [--scene S] "
                         "[--threaded-proximity]\n";
            return 2;
        }
    }
    fs::remove_all(data);
    fs::create_directories(data);
    engine::Application::SetPersistentDataPath(data);
    engine::Debug::SetStderrEnabled(false);
    // Errors only, kept as they come: a capture of every message would grow for days.
    std::size_t errors = 0;
    std::vector<std::string> errorTexts;
    const int listener = engine::Debug::AddListener([&](engine::LogLevel level, std::string_view text) {
        if (level != engine::LogLevel::Error) return;
        ++errors;
        if (errorTexts.size() < 10) errorTexts.emplace_back(text);
    });

    QVTPC::HeadlessGame game(QVTPC::RegisterAllCommandFamilies, scene, seed);
    game.SetAutoSave(false);
    game.StartWorld(-1);
    // Every world start makes the lists synchronous again; the thread takes them back.
    const auto useProximityThread = [&] {
        if (threadedProximity) QVTPC::TPCObjectsPreHandler::SetSynchronousProximity(false);
    };
    useProximityThread();
    // The player stands by in god mode: a dead player could not save, and the soak is
    // about everybody else. God mode is stored, so it survives the daily loads.
    if (auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)) player->GodMode = true;

    // The valley's own people, and more of every kind spread over it: townsfolk,
    // bandits and guards from the people list, and animals of the hunting ground's kinds.
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> where(-100.0f, 100.0f);
    const std::vector<int> kinds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3000, 3001, 3002, 3000, 3002};
    int spawned = 0;
    for (int i = 0; i < people; ++i) {
        const int kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
        const json a = game.Execute("spawn " + std::to_string(kind) + " " + std::to_string(where(rng)) + " 0 " +
                                    std::to_string(where(rng)));
        if (a.contains("id")) ++spawned;
    }
    const long rssStart = ResidentKb();
    const auto wallStart = std::chrono::steady_clock::now();

    int saves = 0, refusedByConditions = 0, loads = 0, failures = 0;
    std::map<std::string, int> putOffBecause;
    std::vector<std::string> problems;
    const auto fail = [&](std::string why) {
        ++failures;
        if (problems.size() < 20) problems.push_back(std::move(why));
    };
    const long steps = static_cast<long>(days * kWorldDay / kSaveEvery);
    const long stepsPerDay = static_cast<long>(kWorldDay / kSaveEvery);
    long rssAfterFirstDay = -1;
    for (long step = 1; step <= steps; ++step) {
        game.Run(kSaveEvery);
        const json saved = game.Execute("save 1");
        if (saved.value("saved", false)) {
            ++saves;
            try {
                const auto world = QVTPC::save::ReadSave(ReadBytes(saved.value("file", std::string())));
                if (auto broken = QVTPC::save::FindInvariantViolation(world))
                    fail("save " + std::to_string(saves) + " breaks an invariant: " + *broken);
            } catch (const QVTPC::save::SaveError& e) {
                fail("save " + std::to_string(saves) + " does not read back: " + e.what());
            }
        } else if (saved.dump().find("inconsistent") != std::string::npos || saved.contains("error")) {
            fail("save refused: " + saved.dump());
        } else {
            ++refusedByConditions;  // fighting, in the air, using an object: a moment later
            for (const auto& r : saved.value("reasons", json::array())) ++putOffBecause[r.get<std::string>()];
        }
        if (step % stepsPerDay == 0) {
            const json loaded = game.Execute("load 1");
            if (!loaded.value("ok", false)) fail("load refused: " + loaded.dump());
            useProximityThread();
            ++loads;
            if (rssAfterFirstDay < 0) rssAfterFirstDay = ResidentKb();
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (errors > 0) fail(std::to_string(errors) + " errors logged");
    for (const auto& text : errorTexts)
        if (problems.size() < 20) problems.push_back(text);
    const json report = {{"scene", scene},
                         {"threadedProximity", threadedProximity},
                         {"worldDays", days},
                         {"spawned", spawned},
                         {"records", game.Execute("list")["records"].size()},
                         {"saves", saves},
                         {"savesPutOffByConditions", refusedByConditions},
                         {"putOffBecause", putOffBecause},
                         {"loads", loads},
                         {"errorsLogged", errors},
                         {"residentKbAtStart", rssStart},
                         {"residentKbAfterFirstDay", rssAfterFirstDay},
                         {"residentKbAtEnd", ResidentKb()},
                         {"wallSeconds", wall},
                         {"failures", failures},
                         {"problems", problems}};
    std::cout << report.dump() << "\n";
    // Everything that lives beside the main thread ends here, while every static still
    // does: the world with the proximity thread, the records (their events hold handlers
    // into other statics), and the sound device with OpenAL's mixer and event threads.
    // Left to the exit handlers, those threads run on while statics are torn down and
    // the records die among statics already gone.
    game.StopWorld();
    QVTPC::ObjectsHandlers::RemoveAll();
    QVTPC::TPCObjectsManager::Reset();
    engine::AudioOutput::Close();
    engine::Debug::RemoveListener(listener);
    fs::remove_all(data);
    return failures == 0 ? 0 : 1;
}
