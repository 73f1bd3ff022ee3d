// Save and load of a 10,000-record world (2,000 humanoids with knowledge
// bases, jobs and inventories, 6,000 items, animals, chests, beds, houses),
// through the registry as the game does it and through the byte format
// alone, and the same world written and read by the reference formatter
// (tools/mono, timed inside the Mono program so its start-up is excluded).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
#include "core/save/WorldSaver.hpp"
#include "engine/platform/Log.hpp"

namespace {

using namespace QVTPC::save;

Pose At(float x, float z, float yaw) {
    Pose p;
    p._posX = x;
    p._posY = 0.25f;
    p._posZ = z;
    p._rotY = yaw;
    return p;
}

StoredWorld BigWorld() {
    StoredWorld w;
    int next = 0;
    auto add = [&](StoredRecord r) {
        r._uniqID = next++;
        w.records.emplace_back(std::move(r));
        return w.records.back()->_uniqID;
    };
    constexpr int kHumans = 2000, kGroundItems = 2000, kAnimals = 1200, kChests = 400, kBeds = 300,
                  kHouses = 99;
    // Identities: humans 0..1999, their weapons and food 2000..5999, ground
    // items 6000..7999, animals, chests, beds, houses, the clock.
    const int firstCarried = kHumans, firstGround = firstCarried + 2 * kHumans,
              firstAnimal = firstGround + kGroundItems;
    const int firstChest = firstAnimal + kAnimals, firstBed = firstChest + kChests;
    for (int i = 0; i < kHumans; ++i) {
        StoredRecord h;
        h.cls = RecordClass::HumanoidObject;
        h._prefubID = i == 0 ? 0 : 1 + i % 12;
        h._serializeblePosition = At(static_cast<float>(i % 100) * 3.1f, static_cast<float>(i / 100) * 2.7f,
                                     static_cast<float>(i % 360));
        const int weapon = firstCarried + 2 * i, food = weapon + 1;
        h._inventory = IntList{{food, weapon}};
        h._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{{{0, 10 + i % 90}, {5, i % 30}}};
        h._specifidParams = StoredDict<std::int32_t, float>{{{0, 0.5f},
                                                             {1, 80.0f + static_cast<float>(i % 20)},
                                                             {2, 1200.0f * static_cast<float>(i % 7)},
                                                             {3, 1},
                                                             {4, 12.5f},
                                                             {8, 0.75f}}};
        h._equipedAmmos = StoredDict<std::int32_t, std::int32_t>{{{0, weapon}}};
        StoredKnowledgeBase kb;
        kb.activeQuests = IntList{{1, 4}};
        kb.completedQuests = IntList{{2}};
        kb.completedDialogs = IntList{{3, 9, 12}};
        kb.journalLogs = StoredList<std::optional<StoredJournalLog>>{};
        if (i == 0)
            for (int j = 0; j < 40; ++j)
                kb.journalLogs->items.emplace_back(
                    StoredJournalLog{1000 + j, "quest_log_" + std::to_string(j)});
        kb._activeAiTemplates = std::vector<std::int32_t>{i % 3};
        kb._ownObjects = IntList{{firstBed + i % kBeds}};
        kb._currentAIJob = StoredJob{8, -1, true, At(1, 2, 90)};
        kb._aiJobsList = StoredList<std::optional<StoredJob>>{
            {StoredJob{2, firstBed + i % kBeds, false, std::nullopt}, StoredJob{3, -1, false, At(5, 6, 0)}}};
        kb._homePosition = h._serializeblePosition;
        kb._lastUsedObjects = IntList{{firstBed + i % kBeds, firstChest + i % kChests}};
        h._humAiKnowelegeBase = kb;
        add(h);
    }
    for (int i = 0; i < kHumans; ++i) {
        StoredRecord weapon;
        weapon.cls = RecordClass::WeaponObject;
        weapon._prefubID = 2000 + i % 7;
        add(weapon);
        StoredRecord food;
        food.cls = RecordClass::FoodObject;
        food._prefubID = 4000 + i % 6;
        add(food);
    }
    for (int i = 0; i < kGroundItems; ++i) {
        StoredRecord item;
        item.cls = i % 2 ? RecordClass::FoodObject : RecordClass::WeaponObject;
        item._prefubID = i % 2 ? 4000 + i % 6 : 2000 + i % 7;
        item._serializeblePosition = At(static_cast<float>(i) * 0.37f, static_cast<float>(i % 50), 12.5f);
        add(item);
    }
    for (int i = 0; i < kAnimals; ++i) {
        StoredRecord a;
        a.cls = RecordClass::AllEatAnimalObj;
        a._prefubID = 3000 + i % 4;
        a._serializeblePosition = At(static_cast<float>(i) * 1.3f, -static_cast<float>(i % 70), 45);
        a._inventory = IntList{};
        a._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{};
        a._specifidParams = StoredDict<std::int32_t, float>{{{1, 40.0f}, {0, 0.2f}}};
        a._homePosX = a._serializeblePosition->_posX;
        a._homePosZ = a._serializeblePosition->_posZ;
        add(a);
    }
    for (int i = 0; i < kChests; ++i) {
        StoredRecord c;
        c.cls = RecordClass::LockedContainerObj;
        c._prefubID = 5002;
        c._serializeblePosition = At(static_cast<float>(i), 300, 0);
        c._inventory = IntList{};
        c._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{{{0, 25}}};
        add(c);
    }
    for (int i = 0; i < kBeds; ++i) {
        StoredRecord b;
        b.cls = RecordClass::BedRepairIntrObj;
        b._prefubID = 5000;
        b._serializeblePosition = At(static_cast<float>(i), 310, 0);
        add(b);
    }
    for (int i = 0; i < kHouses; ++i) {
        StoredRecord h;
        h.cls = RecordClass::HouseObject;
        h._prefubID = 8000 + i % 3;
        add(h);
    }
    StoredRecord clock;
    clock.cls = RecordClass::WeatherObject;
    clock._currentTime = 637500123456789012LL;
    add(clock);
    return w;
}

const StoredWorld& World() {
    static const StoredWorld w = [] {
        auto world = BigWorld();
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

void BM_SaveReadBytes(benchmark::State& state) {
    const auto bytes = WriteSave(World());
    for (auto _ : state) {
        auto w = ReadSave(bytes);
        benchmark::DoNotOptimize(w.records.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SaveReadBytes)->Unit(benchmark::kMillisecond);

// The game's save: saving hooks, capture of every record, bytes.
void BM_SaveRegistry(benchmark::State& state) {
    LoadIntoRegistry();
    for (auto _ : state) {
        auto bytes = SaveRegistry();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SaveRegistry)->Unit(benchmark::kMillisecond);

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
