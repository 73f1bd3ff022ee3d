// The test valley, a new world in a data directory of its own, driven through the
// command channel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"

class ValleyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("skv-valley-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        ASSERT_FALSE(Cmd("new-game").contains("error"));
    }
    void TearDown() override {
        game.reset();
        QVTPC::TPCObjectsManager::Reset();
        QVTPC::ObjectsHandlers::RemoveAll();
        std::filesystem::remove_all(dir);
    }
    nlohmann::json Cmd(const std::string& line) { return game->Execute(line); }
    // Moves a record, and its body when it has one (the record follows its body).
    void Place(int id, const engine::Vector3& p) {
        QVTPC::TPCObjectsManager::Get(id)->SetPosition(p);
        if (engine::Node* n = QVTPC::ObjectsHandlers::Get(id)) n->SetPosition(p);
    }
    // Holds every living being with a body but the player and `except` where it stands
    // (steered still), so that the valley's own people and animals keep out of a test.
    void HoldEveryoneStill(std::initializer_list<int> except = {}) {
        for (auto* life : All<QVTPC::LifeObject>()) {
            const int id = life->UniqID();
            if (id == 0 || std::find(except.begin(), except.end(), id) != except.end()) continue;
            if (QVTPC::ObjectsHandlers::Get(id)) Cmd("steer " + std::to_string(id) + " 0 0 0");
        }
    }
    template <typename T>
    std::vector<T*> All() {
        return QVTPC::TPCObjectsManager::GetAll<T>(true);
    }
    template <typename T>
    T* First() {
        auto all = All<T>();
        return all.empty() ? nullptr : all.front();
    }
    std::filesystem::path dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
};
