// A fresh persistent data directory for one test: created under the system's temporary
// folder with the test's name, made the application's data path (preferences follow it),
// and removed again with everything in it when the fixture ends.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "engine/platform/Application.hpp"
#include "engine/platform/PlayerPrefs.hpp"

namespace skvtest {

class ScopedDataDir {
  public:
    explicit ScopedDataDir(const std::string& prefix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ =
            std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(std::random_device{}()) + "-" + (info ? info->name() : "test"));
        std::filesystem::create_directories(path_);
        engine::Application::SetPersistentDataPath(path_);
        engine::PlayerPrefs::Reload();
    }
    ~ScopedDataDir() {
        engine::Application::ResetPersistentDataPath();
        engine::PlayerPrefs::Reload();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace skvtest
