// Save and load of a 10,000-record world (2,000 humanoids with knowledge
// bases, jobs and inventories, 6,000 items, animals, chests, beds, houses),
// through the registry as the game does it and through the byte format
// alone, and the same world written and read by the reference formatter
// (tools/mono, timed inside the Mono program so its start-up is excluded).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SlotWriter.hpp"
#include "core/save/WorldSaver.hpp"
#include "engine/platform/Log.hpp"
#include "tests/core/save/BigWorld.hpp"

namespace {

using namespace QVTPC::save;

const StoredWorld& World() {
    static const StoredWorld w = [] {
        auto world = savetest::BigWorld();
        if (auto bad = FindInvariantViolation(world)) throw std::logic_error("bench world: " + *bad);
        return world;
    }();
    return w;
}

void LoadIntoRegistry() {
    static bool loaded = false;
    if (loaded) return;
    engine::Debug::SetStderrEnabled(false);
    QVTPC::TPCObjectsManager::ResetForTests();
    QVTPC::TPCObjectsManager::AllObjects(RestoreWorld(World()));
    loaded = true;
}

void BM_SaveWriteBytes(benchmark::State& state) {
    const auto& w = World();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = WriteSave(w);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["records"] = static_cast<double>(w.records.size());
    state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_SaveWriteBytes)->Unit(benchmark::kMillisecond);

// The game's read: straight from the bytes for a file of the writer's shape.
// `drop_ms` is the part of each iteration spent freeing the world read.
void BM_SaveReadBytes(benchmark::State& state) {
    const auto bytes = WriteSave(World());
    double dropped = 0;
    for (auto _ : state) {
        std::optional<StoredWorld> w = ReadSave(bytes);
        benchmark::DoNotOptimize(w->records.data());
        const auto t0 = std::chrono::steady_clock::now();
        w.reset();
        dropped += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["drop_ms"] = dropped / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_SaveReadBytes)->Unit(benchmark::kMillisecond);

// The same file on the generic road (an object graph, then records by member
// name), which files of another shape take.
void BM_SaveReadBytesThroughGraph(benchmark::State& state) {
    const auto bytes = WriteSave(World());
    for (auto _ : state) {
        auto w = ReadSaveThroughGraph(bytes);
        benchmark::DoNotOptimize(w.records.data());
    }
}
BENCHMARK(BM_SaveReadBytesThroughGraph)->Unit(benchmark::kMillisecond);

// What the records alone cost, whatever reads them: the same world copied
// (every list, dictionary and string allocated and filled) and dropped.
void BM_StoredWorldCopy(benchmark::State& state) {
    const auto& w = World();
    for (auto _ : state) {
        StoredWorld copy = w;
        benchmark::DoNotOptimize(copy.records.data());
    }
    state.counters["record_bytes"] = static_cast<double>(sizeof(std::optional<StoredRecord>));
}
BENCHMARK(BM_StoredWorldCopy)->Unit(benchmark::kMillisecond);

// The floor the reader is measured against: the same file's bytes copied by a
// plain memcpy into a buffer that is already there.
void BM_SaveFileMemcpy(benchmark::State& state) {
    const auto bytes = WriteSave(World());
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SaveFileMemcpy)->Unit(benchmark::kMillisecond);

// The byte format alone on the graph road (today's generic writer), for the
// direct writer's gain.
void BM_SaveWriteBytesThroughGraph(benchmark::State& state) {
    const auto& w = World();
    for (auto _ : state) {
        auto bytes = WriteSaveThroughGraph(w);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SaveWriteBytesThroughGraph)->Unit(benchmark::kMillisecond);

// The game's save: saving hooks, capture of every record, bytes.
void BM_SaveRegistry(benchmark::State& state) {
    LoadIntoRegistry();
    for (auto _ : state) {
        auto bytes = SaveRegistry();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SaveRegistry)->Unit(benchmark::kMillisecond);

// What the autosave does on the main thread: links to records that are gone
// dropped, every record copied into its stored form.
void BM_SaveCaptureSlot(benchmark::State& state) {
    LoadIntoRegistry();
    for (auto _ : state) {
        auto capture = CaptureSlot();
        benchmark::DoNotOptimize(capture.world.records.data());
    }
}
BENCHMARK(BM_SaveCaptureSlot)->Unit(benchmark::kMillisecond);

// The game's load: bytes, invariants, new records, replace-all with the loading hooks.
void BM_LoadRegistry(benchmark::State& state) {
    LoadIntoRegistry();
    const auto bytes = SaveRegistry();
    for (auto _ : state) LoadRegistry(bytes);
}
BENCHMARK(BM_LoadRegistry)->Unit(benchmark::kMillisecond);

// The main thread's pause when the 10,000-record world is saved to slot 0 by the game's
// own save code: a manual save (everything on the main thread, as the autosave was
// before) and the autosave (the world captured in the frame, encoded and written on a
// worker; the worker's end is waited for outside the timing).
struct SaveScene {
    struct Screens : QVTPC::ISaveScreens {
        int CurrentScreenType() const override { return QVTPC::kScreenGameController; }
    } screens;
    struct Character : QVTPC::IPlayerCharacterState {
        bool ActionsInProcess() const override { return false; }
        bool OnGround() const override { return true; }
    } character;
    std::filesystem::path dir;
    std::unique_ptr<engine::Scene> scene;

    SaveScene() {
        namespace fs = std::filesystem;
        engine::Debug::SetStderrEnabled(false);
        dir = fs::temp_directory_path() / ("skolvaran-autosave-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        QVTPC::TPCObjectsManager::ResetForTests();
        QVTPC::RootInitializer::ResetStatics();
        QVTPC::RegisterRootComponents();
        QVTPC::RootInitializer::CurrentSaveIndex = -1;
        scene = std::make_unique<engine::Scene>("game");
        engine::SceneManager::SetActiveScene(scene.get());
        scene->Instantiate({{"name", "Root"}, {"components", {{{"type", "RootInitializer"}}}}});
        QVTPC::TPCObjectsManager::AllObjects(RestoreWorld(World()));
        QVTPC::SaveConditions::screens = &screens;
        QVTPC::SaveConditions::playerCharacter = &character;
        QVTPC::SaveConditions::showNotification = [](const std::string&) {};
        QVTPC::GameplaySettings::SetUseAutoSaving(true);
    }
    ~SaveScene() {
        QVTPC::RootInitializer::FinishPendingSave(true);
        QVTPC::GameplaySettings::SetUseAutoSaving(false);
        QVTPC::SaveConditions::Reset();
        engine::SceneManager::SetActiveScene(nullptr);
        scene.reset();
        QVTPC::TPCObjectsManager::ResetForTests();
        QVTPC::RootInitializer::ResetStatics();
        engine::Application::ResetPersistentDataPath();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_SavePauseManual(benchmark::State& state) {
    SaveScene s;
    for (auto _ : state)
        if (!QVTPC::RootInitializer::TrySave(0).saved) state.SkipWithError("the save was refused");
}
BENCHMARK(BM_SavePauseManual)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePauseAutosave(benchmark::State& state) {
    SaveScene s;
    auto* root = QVTPC::RootInitializer::Inst();
    for (auto _ : state) {
        root->AutoSave();
        state.PauseTiming();
        const auto done = QVTPC::RootInitializer::FinishPendingSave(true);
        if (!done || !done->saved) state.SkipWithError("the autosave was not written");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SavePauseAutosave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same world through Mono's standard formatter, timed inside Mono.
void BM_ReferenceFormatter(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("skolvaran-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path src = fs::path(SKV_SOURCE_DIR) / "tools" / "mono";
    const std::string build =
        "cd '" + dir.string() + "' && mcs -nologo -nowarn:169 -target:library -out:Assembly-CSharp.dll '" +
        (src / "SaveClasses.cs").string() +
        "' >/dev/null 2>&1 && mcs -nologo -r:Assembly-CSharp.dll -r:System.Numerics -out:SaveTool.exe '" +
        (src / "SaveTool.cs").string() + "' '" + (src / "Sample.cs").string() + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        state.SkipWithError("mono/mcs are needed for the reference formatter figures");
        return;
    }
    const auto bytes = WriteSave(World());
    std::ofstream(dir / "world.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    double readMs = 0, writeMs = 0, monoBytes = 0;
    for (auto _ : state) {
        const std::string cmd =
            "mono '" + (dir / "SaveTool.exe").string() + "' bench '" + (dir / "world.sav").string() + "' 3";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        std::size_t n;
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (!p || ::pclose(p) != 0) {
            state.SkipWithError("the reference formatter failed");
            break;
        }
        auto j = nlohmann::json::parse(out);
        readMs = j["read_ms"].get<double>();
        writeMs = j["write_ms"].get<double>();
        monoBytes = j["bytes"].get<double>();
    }
    state.counters["mono_read_ms"] = readMs;
    state.counters["mono_write_ms"] = writeMs;
    state.counters["mono_bytes"] = monoBytes;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_ReferenceFormatter)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
