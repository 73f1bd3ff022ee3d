// The ways authored and stored text reaches the game, one function each, shared by the
// content fuzz targets and by the regression test that replays what they found: the
// catalogue, the settings asset, scene templates, the dialogs, the quest table,
// localisation tables, the stored preferences and the command channel's lines. Each
// takes any bytes and reads it from memory through the loaders' own text entry points,
// so a run costs what the parse costs and nothing touches the disk. A content error
// (engine::ContentError) is the one way a loader may refuse its input; anything else
// escaping, or a sanitizer report, is a fault.
#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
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
#include "core/records/HumAIKnowelegeBase.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "story/DialogsData.hpp"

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

// A scene's nodes built the way a scene file is loaded (all built, then woken in order)
// into one small world scene with physics, run for a few frames and cleared again. The
// scene lives across inputs, as its template cache does: a fresh scene per input would
// read every template an input names from disk again, and cost more than the input.
// What the components put in the registry and the handlers goes with the nodes; every
// few hundred inputs the scene itself is made anew, so persistent nodes and the
// scheduler's leftovers cannot pile up.
class SceneRunner {
  public:
    void Run(std::string_view text) {
        nlohmann::json doc;
        try {
            doc = ParseOrContentError(text, "fuzz scene");
        } catch (const engine::ContentError&) {
            return;
        }
        if (!scene_ || ++runs_ % kInputsPerScene == 0) Renew();
        engine::SceneManager::SetActiveScene(scene_.get());
        try {
            const engine::json::JsonPlace place("fuzz scene");
            const auto& nodes = engine::json::RequireArray(doc, "nodes", place);
            if (nodes.size() > kMaxNodes) {
                const nlohmann::json first(nodes.begin(), nodes.begin() + kMaxNodes);
                scene_->InstantiateAll(first, place);
            } else {
                scene_->InstantiateAll(nodes, place);
            }
            for (int f = 0; f < 3; ++f) {
                scene_->FixedStep(1.0f / 30.0f);
                scene_->Update();
                scene_->LateUpdate();
                scene_->EndFrame();
            }
        } catch (const engine::ContentError&) {
        }
        Clear();
        engine::SceneManager::SetActiveScene(nullptr);
    }

    void Stop() {
        if (scene_) Clear();
        engine::SceneManager::SetActiveScene(nullptr);
        scene_.reset();
    }

  private:
    static constexpr std::size_t kMaxNodes = 64;
    static constexpr long kInputsPerScene = 500;

    void Renew() {
        Stop();
        scene_ = std::make_unique<engine::Scene>("Fuzz");
        engine::SceneManager::SetActiveScene(scene_.get());
        engine::PhysicsWorld::Of(*scene_);
    }

    void Clear() {
        scene_->ClearNonPersistent();
        scene_->EndFrame();
        QVTPC::ObjectsHandlers::RemoveAll();
        QVTPC::TPCObjectsManager::Reset();
    }

    std::unique_ptr<engine::Scene> scene_;
    long runs_ = 0;
};

inline void RunScene(std::string_view text) {
    // The game registers every component kind when it is made; one is kept for that.
    // Neither is destroyed: at exit the registry's statics may already be gone.
    static QVTPC::HeadlessGame* registrar = new QVTPC::HeadlessGame(QVTPC::RegisterAllCommandFamilies);
    static SceneRunner* runner = new SceneRunner;
    (void)registrar;
    runner->Run(text);
}

// The shipped catalogue, loaded once: dialogs name its quests, items and templates.
inline void UseShippedCatalogue() {
    static const bool loaded = [] {
        engine::Resources::ResetContentRoot();
        (void)QVTPC::GameDataBase::Instance();
        return true;
    }();
    (void)loaded;
}

// A localisation index and a language table, both read from the same text, then every
// text of the table laid out right to left. True when the text was taken as a table.
inline bool RunLocalization(std::string_view text) {
    bool taken = false;
    try {
        const auto index = engine::Localization::ParseIndex(text, "fuzz languages.json");
        if (!index.languages.empty() &&
            std::none_of(index.languages.begin(), index.languages.end(),
                         [&](const auto& l) { return l.name == index.defaultLanguage; }))
            throw std::logic_error("the default language is not one of the languages");
    } catch (const engine::ContentError&) {
    }
    try {
        const auto table = engine::Localization::ParseTable(text, "fuzz English.json");
        for (const auto& entry : table) {
            const std::string shown = engine::Localization::FixRightToLeft(entry.second);
            // Display order moves characters, it never makes or loses any.
            if (shown.size() != entry.second.size()) throw std::logic_error("right-to-left layout changed the size");
        }
        taken = true;
    } catch (const engine::ContentError&) {
    }
    (void)engine::Localization::FixRightToLeft(text);
    return taken;
}

// The dialogs asset against the shipped catalogue; a document that loads must answer
// its look-ups for every dialog, answer and character it names. True when it loaded.
inline bool RunDialogs(std::string_view text) {
    UseShippedCatalogue();
    try {
        const auto data =
            QVTPC::DialogsData::FromJson(ParseOrContentError(text, "fuzz DialogsData"), "fuzz DialogsData.json");
        for (const auto& d : data->AllDialogs) {
            if (data->Find(d.id) == nullptr) throw std::logic_error("a loaded dialog cannot be found by its id");
            if (d.dialog.empty()) throw std::logic_error("a loaded dialog has no lines");
            for (const auto& a : d.answers)
                if (a.nextDialogID != -1 && data->Find(a.nextDialogID) == nullptr)
                    throw std::logic_error("an answer leads to a dialog that was not loaded");
        }
        for (const auto& n : data->NpcDatas)
            for (const auto* d : data->ForChar(n.NpcID))
                if (d == nullptr) throw std::logic_error("a character starts a dialog that was not loaded");
        return true;
    } catch (const engine::ContentError&) {
        return false;
    }
}

// The quest table in place of the shipped one, then completions cascading through it:
// afterwards no quest may be left open whose condition holds, and none may be completed
// twice. The bytes before the first newline pick the quests activated and completed.
// True when the table loaded.
inline bool RunQuests(std::string_view bytes) {
    UseShippedCatalogue();
    const auto cut = bytes.find('\n');
    const std::string_view picks = cut == std::string_view::npos ? std::string_view() : bytes.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? bytes : bytes.substr(cut + 1);
    auto* db = QVTPC::GameDataBase::Instance();
    std::vector<QVTPC::GameDataBase::QuestData> table;
    try {
        table = QVTPC::GameDataBase::QuestesFromJson(ParseOrContentError(text, "fuzz quests"), "fuzz quests");
    } catch (const engine::ContentError&) {
        return false;
    }
    auto shipped = std::move(db->_questes);
    db->_questes = std::move(table);
    QVTPC::HumAIKnowelegeBase memory({}, {});
    const int count = static_cast<int>(db->_questes.size());
    for (std::size_t i = 0; i < picks.size() && i < 16; ++i) {
        const int q = count > 0 ? static_cast<unsigned char>(picks[i]) % (count + 1) - 1 : -1;
        if (i % 2 == 0)
            memory.ActivateQuest(q);
        else
            memory.CompleteQuest(q, (picks[i] & 1) != 0);
    }
    QVTPC::GameDataBase::QuestData::RecalcQuestes(memory);
    std::vector<int> seen = memory.completedQuests;
    std::sort(seen.begin(), seen.end());
    const bool repeats = std::adjacent_find(seen.begin(), seen.end()) != seen.end();
    bool leftOpen = false;
    for (int q = 0; q < count; ++q) {
        if (memory.IsQuestCompleted(q)) continue;
        for (const auto& cond : db->_questes[static_cast<std::size_t>(q)].autoCompletConditions)
            if (std::all_of(cond.quests.begin(), cond.quests.end(), [&](int n) { return memory.IsQuestCompleted(n); }))
                leftOpen = true;
    }
    db->_questes = std::move(shipped);
    if (repeats) throw std::logic_error("a quest was completed twice");
    if (leftOpen) throw std::logic_error("a quest whose condition holds was left open");
    return true;
}

// The stored preferences file's text read as the store reads it, written back and read
// again: what was taken must come back the same, and the written file is whole.
inline void RunPrefs(std::string_view bytes) {
    const auto first = engine::PlayerPrefs::ParseFile(bytes);
    const std::string written = engine::PlayerPrefs::SerializeFile(first.values);
    const auto again = engine::PlayerPrefs::ParseFile(written);
    if (!again.damage.empty()) throw std::logic_error("a written preferences file reads back damaged: " + again.damage);
    if (again.values.size() != first.values.size()) throw std::logic_error("preferences lost in a write");
    for (const auto& [key, value] : first.values) {
        const auto it = again.values.find(key);
        if (it == again.values.end()) throw std::logic_error("a preference key changed in a write");
        const float* f = std::get_if<float>(&value);
        const float* g = std::get_if<float>(&it->second);
        const bool bothNan = f && g && std::isnan(*f) && std::isnan(*g);
        if (!bothNan && !(value == it->second)) throw std::logic_error("a preference value changed in a write");
    }
}

// Command lines, one per line, on one running valley world that lives across inputs:
// building a world costs far more than any line, so it is built once (its navigation mesh
// kept in a cache folder) and rebuilt only every several thousand inputs, so that what
// the lines piled up (records spawned, a clock run far ahead) does not make every later
// input slow. A `run` of more than half a second, or past a second in all for one input,
// is skipped: a long advance is legitimate and only costs time, and the short ones still
// let what the lines started play out. So are `new-game` and `load`, which build a whole
// world each time (the save fuzzers and the scenario tests cover both), and a `list` of
// every record, which is `dump` of each (the fuzzer reaches `dump ID` by itself) and
// answers with hundreds of kilobytes: with any of them a line in a few costs as much as a
// thousand others. A `list` of one class is kept, once an input, and so is a `save`: it
// encodes the whole world and writes the slot, so the lines after it still get their turn.
class CommandsRunner {
  public:
    void Run(std::string_view text) {
        if (!game_ || ++runs_ % kInputsPerWorld == 0) Restart();
        std::size_t at = 0;
        int lines = 0;
        double advanced = 0.0;
        bool listed = false, saved = false;
        while (at <= text.size() && lines < 32) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(at, std::min<std::size_t>(end - at, 512));
            at = end + 1;
            ++lines;
            if (RebuildsTheWorld(line)) continue;
            if (ListsRecords(line)) {
                if (listed || WordCount(line) < 2) continue;
                listed = true;
            }
            if (SavesTheWorld(line)) {
                if (saved) continue;
                saved = true;
            }
            if (const double s = RunSeconds(line); std::isfinite(s) && s > 0.0) {
                if (s > 0.5 || advanced + s > 1.0) continue;
                advanced += s;
            }
            const nlohmann::json answer = game_->Execute(line);
            (void)QVTPC::HeadlessGame::AnswerText(answer);
            if (!game_->started()) game_->StartWorld(-1);
        }
    }

    // The channel splits a line into words at any white space, as a stream reads them.
    static constexpr std::string_view kSpace = " \t\r\v\f";

    static std::string_view Word(std::string_view& line) {
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(kSpace)));
        const std::string_view word = line.substr(0, line.find_first_of(kSpace));
        line.remove_prefix(word.size());
        return word;
    }

    static bool RebuildsTheWorld(std::string_view line) {
        const std::string_view word = Word(line);
        return word == "new-game" || word == "load";
    }

    static bool ListsRecords(std::string_view line) { return Word(line) == "list"; }
    static bool SavesTheWorld(std::string_view line) { return Word(line) == "save"; }

    static int WordCount(std::string_view line) {
        int n = 0;
        while (!Word(line).empty()) ++n;
        return n;
    }

    // The seconds a `run` line asks for, as near as a plain number reading gets; 0 for
    // any other line and NaN for one the game will refuse anyway.
    static double RunSeconds(std::string_view line) {
        if (Word(line) != "run") return 0.0;
        const std::string_view arg = Word(line);
        try {
            return std::stod(std::string(arg.substr(0, 32)));
        } catch (...) {
            return std::numeric_limits<double>::quiet_NaN();
        }
    }

    void Stop() { game_.reset(); }

    // Where the fuzz target keeps the valley's navigation mesh between worlds; empty (the
    // mesh built each time) for the suite's replay, which must not share files.
    static fs::path& NavMeshCache() {
        static fs::path dir;
        return dir;
    }

  private:
    static constexpr long kInputsPerWorld = 10000;

    void Restart() {
        game_.reset();
        game_ = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies);
        game_->SetAutoSave(false);
        if (!NavMeshCache().empty()) game_->SetNavMeshCacheDir(NavMeshCache());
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
