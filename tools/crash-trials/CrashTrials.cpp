// Kill-during-save trials: the headless game saves slot 1 over and over and is killed
// with SIGKILL at a random moment; the next run loads the slot, which must hold either
// the world of the last save the game confirmed or the one it was writing when it died,
// never a damaged one, and nothing may go missing from damaged_saves/. Each trial also
// reads the slot file itself and checks every save invariant.
//
//   skv_crash_trials --game build/skolvaran [--trials 200] [--seed 1] [--data DIR]
//
// Exit status 0 when every trial held, 1 on the first trial that did not (it says why).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Options {
    std::string game;
    int trials = 200;
    unsigned seed = 1;
    fs::path data;
};

[[noreturn]] void Usage() {
    std::cerr << "usage: skv_crash_trials --game PATH [--trials N] [--seed S] [--data DIR]\n";
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) Usage();
        const std::string v = argv[++i];
        if (a == "--game") o.game = v;
        else if (a == "--trials") o.trials = std::stoi(v);
        else if (a == "--seed") o.seed = static_cast<unsigned>(std::stoul(v));
        else if (a == "--data") o.data = v;
        else Usage();
    }
    if (o.game.empty() || o.trials < 1) Usage();
    if (o.data.empty()) o.data = fs::temp_directory_path() / ("skv-crash-trials-" + std::to_string(::getpid()));
    return o;
}

// The game's answers to one run's commands, as far as it got before it was killed.
struct RunResult {
    std::vector<json> answers;
};

// Starts the game on `script`, kills it after `killAfter`, and collects its answers.
RunResult RunAndKill(const Options& o, const std::string& script, std::chrono::milliseconds killAfter) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, 2);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        const std::string dataDir = o.data.string();
        ::execl(o.game.c_str(), o.game.c_str(), "--headless", "--scene", "scenes/valley", "--script", "-", "--data-dir", dataDir.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The whole script goes in at once; the game reads it as it goes and is killed long
    // before the end. A writer thread keeps a full pipe from blocking the clock.
    std::thread writer([fd = in[1], script] {
        std::size_t at = 0;
        while (at < script.size()) {
            const ssize_t n = ::write(fd, script.data() + at, script.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    std::string text;
    std::thread reader([fd = out[0], &text] {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    });
    std::this_thread::sleep_for(killAfter);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reader.join();
    writer.join();
    RunResult r;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The last line may be cut by the kill.
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded()) break;
        r.answers.push_back(std::move(j));
    }
    return r;
}

std::set<std::string> DamagedFiles(const fs::path& data) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(data / "damaged_saves", ec))
        if (e.is_regular_file()) names.insert(e.path().string());
    return names;
}

std::string TicksOf(const std::optional<std::int64_t>& ticks) {
    return ticks ? std::to_string(*ticks) : "none";
}

std::optional<std::string> CheckSlotFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;  // no slot yet
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        const auto world = QVTPC::save::ReadSave(bytes);
        if (auto broken = QVTPC::save::FindInvariantViolation(world)) return "slot breaks an invariant: " + *broken;
    } catch (const QVTPC::save::SaveError& e) {
        return std::string("slot does not read: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    fs::remove_all(o.data);
    fs::create_directories(o.data);
    std::mt19937 rng(o.seed);
    std::uniform_int_distribution<int> killMs(150, 2500);

    // The world grows a little first so that a save takes long enough to be hit.
    std::string grow;
    for (int i = 0; i < 400; ++i)
        grow += "spawn 4000 " + std::to_string(-20 + (i % 40)) + " 0 " + std::to_string(-20 + i / 40) + "\n";
    std::string loop;
    for (int i = 0; i < 3000; ++i) loop += "run 0.04\nsave 1\n";

    // Clocks the slot may hold: the last confirmed save and the one that was being written.
    std::optional<std::int64_t> confirmed, inFlight;
    std::set<std::string> damaged;
    int loadedTrials = 0, midSaveKills = 0;
    const fs::path slot = o.data / "SkolvaranSaveFile_1_v1.0";
    for (int trial = 0; trial < o.trials; ++trial) {
        const bool fresh = !confirmed && !inFlight;
        const std::string head = fresh ? "new-game\n" + grow : "load 1\n";
        const RunResult r = RunAndKill(o, head + loop, std::chrono::milliseconds(killMs(rng)));

        std::size_t k = 0;
        if (!fresh) {
            if (r.answers.empty()) {
                std::cerr << "trial " << trial << ": killed before the load answered; trying again\n";
                continue;
            }
            const json& load = r.answers[0];
            // Killed during the very first save, before it landed: the slot still holds what it
            // held before, which is nothing, and the next trial starts a new game again.
            if (!confirmed && !load.value("ok", false) && !fs::exists(slot)) {
                inFlight.reset();
                ++loadedTrials;
                continue;
            }
            const std::int64_t clock = load.value("loadedTicks", std::int64_t{-1});
            if (!load.value("ok", false) || (clock != confirmed.value_or(-2) && clock != inFlight.value_or(-2))) {
                std::cerr << "trial " << trial << ": the slot held neither the last confirmed world (ticks "
                          << TicksOf(confirmed) << ") nor the one being written (ticks " << TicksOf(inFlight)
                          << "): " << load.dump() << "\n";
                return 1;
            }
            confirmed = clock;
            inFlight.reset();
            ++loadedTrials;
            k = 1;
        } else {
            k = std::min<std::size_t>(r.answers.size(), 1 + 400);
        }
        // Answers alternate: run (the clock), save (saved or not).
        std::optional<std::int64_t> lastRunClock;
        bool lastWasRun = false;
        for (; k < r.answers.size(); ++k) {
            const json& a = r.answers[k];
            if (a.contains("ticks")) {
                lastRunClock = a["ticks"].get<std::int64_t>();
                lastWasRun = true;
            } else if (a.contains("saved")) {
                if (a["saved"].get<bool>() && lastRunClock) confirmed = lastRunClock;
                lastWasRun = false;
            }
        }
        // Killed after a run answered and before its save did: that save may have landed.
        inFlight = lastWasRun ? lastRunClock : std::nullopt;
        if (lastWasRun) ++midSaveKills;

        if (auto bad = CheckSlotFile(slot)) {
            std::cerr << "trial " << trial << ": " << *bad << "\n";
            return 1;
        }
        const auto now = DamagedFiles(o.data);
        for (const auto& name : damaged)
            if (!now.count(name)) {
                std::cerr << "trial " << trial << ": " << name << " went missing from damaged_saves\n";
                return 1;
            }
        if (now.size() != damaged.size()) {
            std::cerr << "trial " << trial << ": a slot was set aside as damaged\n";
            return 1;
        }
        damaged = now;
    }
    std::size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(o.data))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) ++leftovers;
    std::cout << json{{"trials", o.trials},
                      {"loadsChecked", loadedTrials},
                      {"killedWhileASaveWasDue", midSaveKills},
                      {"damagedSaves", damaged.size()},
                      {"tempFilesLeft", leftovers}}
                     .dump()
              << "\n";
    fs::remove_all(o.data);
    return 0;
}
