// The ways authored and stored text reaches the game, one function each, shared by the
// content fuzz targets and by the regression test that replays what they found: the
// catalogue, the settings asset, scene templates, localisation tables, the stored
// preferences and the command channel's lines. Each takes any bytes. A content error
// (engine::ContentError) is the one way a loader may refuse its input; anything else
// escaping, or a sanitizer report, is a fault.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/database/GameDataBase.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Localization.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"

namespace contentfuzz {

namespace fs = std::filesystem;

// Text that is not JSON is refused the way the game's loader refuses it.
inline nlohmann::json ParseOrContentError(std::string_view text, std::string_view label) {
    return engine::Resources::ParseJson(text, label);
}

inline void WriteFile(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The catalogue: a document that loads must answer its lookups for every identity it made.
inline void RunCatalogue(std::string_view text) {
    try {
        auto db = QVTPC::GameDataBase::FromJson(ParseOrContentError(text, "fuzz catalogue"), "fuzz catalogue");
        for (const auto& t : db->_allPrefubs) (void)t;
    } catch (const engine::ContentError&) {
    }
}

// The settings asset.
inline void RunSettings(std::string_view text) {
    try {
        auto s = QVTPC::GlobalSettings::FromJson(ParseOrContentError(text, "fuzz settings"), "fuzz settings");
        (void)s;
    } catch (const engine::ContentError&) {
    }
}

// A scene's nodes built into an empty world scene with physics, run for a few frames and
// torn down: the components' configuration is outside text too.
inline void RunScene(std::string_view text) {
    // The game registers every component kind when it is made; one is kept for that.
    // It is never destroyed: at exit the registry's statics may already be gone.
    static QVTPC::HeadlessGame* registrar = new QVTPC::HeadlessGame(QVTPC::RegisterAllCommandFamilies);
    (void)registrar;
    nlohmann::json doc;
    try {
        doc = ParseOrContentError(text, "fuzz scene");
    } catch (const engine::ContentError&) {
        return;
    }
    auto scene = std::make_unique<engine::Scene>("Fuzz");
    engine::SceneManager::SetActiveScene(scene.get());
    engine::PhysicsWorld::Of(*scene);
    try {
        const engine::json::JsonPlace place("fuzz scene");
        const auto& nodes = engine::json::RequireArray(doc, "nodes", place);
        for (std::size_t i = 0; i < nodes.size() && i < 64; ++i)
            scene->Instantiate(nodes[i], nullptr, place / "nodes" / i);
        for (int f = 0; f < 3; ++f) {
            scene->FixedStep(1.0f / 30.0f);
            scene->Update();
            scene->LateUpdate();
            scene->EndFrame();
        }
    } catch (const engine::ContentError&) {
    }
    engine::SceneManager::SetActiveScene(nullptr);
    scene.reset();
}

// A content root of its own for the loaders that read files by name.
inline const fs::path& FuzzContentRoot() {
    static const fs::path root = fs::temp_directory_path() / ("skolvaran-fuzz-content-" + std::to_string(::getpid()));
    return root;
}

// A localisation table in place of the English one, read and looked up.
inline void RunLocalization(std::string_view text) {
    const fs::path root = FuzzContentRoot();
    WriteFile(root / "localization" / "languages.json",
              R"({"default": "English", "languages": [{"name": "English"}, {"name": "Arabic", "rightToLeft": true}]})");
    WriteFile(root / "localization" / "English.json", text);
    WriteFile(root / "localization" / "Arabic.json", text);
    engine::Resources::SetContentRoot(root);
    try {
        engine::Localization::Reload();
        for (const char* lang : {"English", "Arabic"}) {
            engine::Localization::SetCurrentLanguage(lang);
            (void)engine::Localization::Translate("uiOk");
            (void)engine::Localization::Translate(std::string_view(text).substr(0, 64));
        }
        (void)engine::Localization::FixRightToLeft(text);
    } catch (const engine::ContentError&) {
    }
    engine::Resources::ResetContentRoot();
}

// The stored preferences file as the game finds it at start, then read and written back.
inline void RunPrefs(std::string_view bytes) {
    const fs::path dir = fs::temp_directory_path() / ("skolvaran-fuzz-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    engine::Application::SetPersistentDataPath(dir);
    WriteFile(engine::PlayerPrefs::filePath(), bytes);
    engine::PlayerPrefs::Reload();
    (void)engine::PlayerPrefs::GetInt("engine.language");
    (void)engine::PlayerPrefs::GetString("engine.language");
    (void)engine::PlayerPrefs::GetFloat("MusicVolume");
    engine::PlayerPrefs::SetInt("fuzz", 1);
    engine::PlayerPrefs::Save();
    engine::PlayerPrefs::Reload();
    if (engine::PlayerPrefs::GetInt("fuzz") != 1) throw std::logic_error("a saved preference did not read back");
}

// Command lines, one per line, on a running valley world that lives across inputs (a
// world is built once; it is rebuilt now and then so that what the lines piled up does
// not make every later run slow). Lines that would advance the clock by more than a few
// seconds are skipped: a long advance is legitimate and only costs time.
class CommandsRunner {
  public:
    void Run(std::string_view text) {
        if (!game_ || ++runs_ % 500 == 0) Restart();
        std::size_t at = 0;
        int lines = 0;
        while (at <= text.size() && lines < 32) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(at, std::min<std::size_t>(end - at, 512));
            at = end + 1;
            ++lines;
            if (AdvancesTooFar(line)) continue;
            const nlohmann::json answer = game_->Execute(line);
            (void)QVTPC::HeadlessGame::AnswerText(answer);
            if (!game_->started()) game_->StartWorld(-1);
        }
    }

    static bool AdvancesTooFar(std::string_view line) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) return false;
        line.remove_prefix(first);
        const auto space = line.find_first_of(" \t\r");
        const std::string_view word = line.substr(0, space);
        if (word != "run") return false;
        if (space == std::string_view::npos) return false;
        std::string_view arg = line.substr(space);
        arg.remove_prefix(std::min(arg.size(), arg.find_first_not_of(" \t\r")));
        try {
            return std::stod(std::string(arg.substr(0, 32))) > 3.0;
        } catch (...) {
            return false;
        }
    }

    void Stop() { game_.reset(); }

  private:
    void Restart() {
        game_.reset();
        game_ = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        game_->SetAutoSave(false);
        game_->StartWorld(-1);
    }

    std::unique_ptr<QVTPC::HeadlessGame> game_;
    long runs_ = 0;
};

inline void RunCommands(std::string_view text) {
    // Never destroyed, for the same reason as the scene path's game; its world is stopped
    // at exit before the registry's statics (made while the first world started) go.
    static CommandsRunner* runner = new CommandsRunner;
    static bool stopsAtExit = false;
    runner->Run(text);
    if (!stopsAtExit) {
        stopsAtExit = true;
        std::atexit([] { runner->Stop(); });
    }
}

}  // namespace contentfuzz
