// A fresh data directory and content folder per test, with every platform cache
// dropped, so tests never see each other's preferences or the user's real ones.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/Application.hpp"
#include "engine/platform/Localization.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/RemoteSettings.hpp"
#include "engine/platform/Resources.hpp"

namespace skvtest {

// Creates missing parent folders and replaces an existing file. Binary mode keeps line ends and
// odd bytes exactly as given, which the tests on damaged files rely on.
inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Returns the whole file byte for byte, whitespace included; a file that cannot be opened gives an
// empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        // The process id and a random number keep test processes that run at the same time out of
        // each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("skv-plat-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        data_ = root_ / "data";
        content_ = root_ / "content";
        std::filesystem::create_directories(content_);
        engine::Debug::SetStderrEnabled(false);
        engine::Application::SetPersistentDataPath(data_);
        engine::Resources::SetContentRoot(content_);
        // Must follow the path changes above, so that later reads come from the new folders.
        ResetCaches();
    }

    void TearDown() override {
        // Runs while the paths still point at the test's folders, so these reloads do not touch
        // the user's real preferences.
        ResetCaches();
        engine::Resources::ResetContentRoot();
        engine::Application::ResetPersistentDataPath();
        engine::Debug::SetStderrEnabled(true);
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing.
        std::filesystem::remove_all(root_, ec);
    }

    // A test may leave a broken language table behind, for which Localization::Reload() throws;
    // that must not fail the setup or teardown of a test that has otherwise passed.
    static void ResetCaches() {
        engine::PlayerPrefs::Reload();
        engine::RemoteSettings::Reload();
        try {
            engine::Localization::Reload();
        } catch (const engine::ContentError&) {
        }
    }

    // Names of every entry directly inside the data directory, the log files aside.
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(data_)) {
            auto name = e.path().filename().string();
            // Finding the prefix at position 0 means the name starts with it. Both conditions must
            // hold to leave an entry out: skolvaran-prev.log is dropped, but a skolvaran.json
            // would be listed.
            if (name.rfind("skolvaran", 0) != 0 || e.path().extension() != ".log")
                names.push_back(std::move(name));
        }
        // Directory iteration has no fixed order, so sorting makes the result repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The data and content folders lie side by side below root_, which lets tests place files
    // outside both and still have them removed.
    std::filesystem::path root_, data_, content_;
};

}  // namespace skvtest
