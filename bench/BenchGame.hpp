// A headless game on a scene of its own, for the benchmarks that start a world: its data
// directory is a fresh temporary folder (the saves and the mesh cache of one run never meet
// another's), and the registry and the object handlers are emptied when it goes, so the
// next benchmark starts from nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace skv_bench {

struct BenchGame {
    // `tag` names the temporary folder (one per process and tag).
    explicit BenchGame(const std::string& tag, std::string scene = QVTPC::HeadlessGame::kDefaultScene) {
        dir = std::filesystem::temp_directory_path() / ("skv-" + tag + "-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies, std::move(scene));
    }
    ~BenchGame() {
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    std::filesystem::path dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
};

}  // namespace skv_bench
