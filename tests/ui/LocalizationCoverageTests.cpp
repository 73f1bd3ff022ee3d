// Every text the game shows comes from a key; a key missing or empty in one language
// shows the player the bare key (or nothing) there. These tests gather the keys the
// shipped content and the code use and look each one up in every shipped language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/Localization.hpp"
#include "engine/platform/Resources.hpp"
#include "ui/Screens.hpp"
#include "ui/base/LocalizeAdapter.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSource = SKV_SOURCE_DIR;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json ReadJson(const fs::path& p) {
    return json::parse(ReadFile(p));
}

// Key → where it is used (the first place found), so a failure names its source.
using KeyUses = std::map<std::string, std::string>;

void Add(KeyUses& keys, const json& v, const std::string& where) {
    if (v.is_string() && !v.get<std::string>().empty()) keys.emplace(v.get<std::string>(), where);
}

// Dialog lines and answers.
void DialogKeys(KeyUses& keys) {
    const json doc = ReadJson(kSource / "content" / "DialogsData.json");
    for (const auto& d : doc.value("AllDialogs", json::array())) {
        const std::string where = "DialogsData.json dialog " + std::to_string(d.value("id", -1));
        for (const auto& line : d.value("dialog", json::array())) Add(keys, line.value("replicKey", json()), where);
        for (const auto& a : d.value("answers", json::array())) Add(keys, a.value("replicKey", json()), where);
    }
}

// Template names and descriptions of every list, quest names and descriptions, the big
// messages, the goods' names and the parameters weapons require (the info line names them).
void CatalogueKeys(KeyUses& keys) {
    const json doc = ReadJson(kSource / "content" / "GameDataBase.json");
    for (const auto& [list, entries] : doc.items()) {
        if (!entries.is_array()) continue;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const json& e = entries[i];
            if (!e.is_object()) continue;
            const std::string where = "GameDataBase.json " + list + "[" + std::to_string(i) + "]";
            for (const char* field : {"name", "description", "Header", "Message"})
                Add(keys, e.value(field, json()), where);
            if (list == "_collecteble") Add(keys, e.value("type", json()), where);
            for (const auto& r : e.value("ParamRequirements", json::array())) Add(keys, r.value("Param", json()), where);
        }
    }
}

// The slides' texts of every comic.
void ComicKeys(KeyUses& keys) {
    for (const auto& entry : fs::directory_iterator(kSource / "content" / "comics")) {
        if (entry.path().extension() != ".json") continue;
        const json doc = ReadJson(entry.path());
        for (const auto& c : doc.value("components", json::array()))
            for (const auto& s : c.value("_slides", json::array()))
                Add(keys, s.value("text", json()), "comics/" + entry.path().filename().string());
    }
}

// Keys written whole in the code: Localize("key"), Translate("key") and a widget's
// Key("key"). A literal that is only the start of a built key is followed by `+`, not `)`.
void CodeKeys(KeyUses& keys) {
    const std::regex call(R"re((?:\bLocalize|\bTranslate|\.Key)\("([^"\\]+)"\))re");
    for (const char* dir : {"ui", "services", "story", "objects", "character", "combat", "simulation", "environment",
                            "game", "core", "ai", "app"}) {
        if (!fs::is_directory(kSource / dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(kSource / dir)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".hpp") continue;
            const std::string text = ReadFile(entry.path());
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m)
                keys.emplace((*m)[1].str(), fs::relative(entry.path(), kSource).string());
        }
    }
}

// Keys the code builds from a number or a name.
void BuiltKeys(KeyUses& keys) {
    for (int n = 1; n <= InventoryScreen::TooltipCount; ++n)
        keys.emplace(std::string("tooltip_") + (n < 10 ? "0" : "") + std::to_string(n), "the inventory's tooltip line");
    for (int n = 1; n <= 3; ++n) keys.emplace("tutorialNotification_0" + std::to_string(n), "the tutorial's hints");
    // The options objects and people offer, shown on the interaction buttons.
    for (const char* option : {"stopInteraction", "sleepToNight", "sleepToDay", "sleepToRepair", "tradeContainer",
                               "tradeSeller", "tradeConfirm", "askToLearning", "askToLearningStrength",
                               "askToLearningDexterity", "dialogInteraction"})
        keys.emplace(option, "an interaction option");
}

struct Table {
    std::string language;
    engine::Localization::Table texts;
};

std::vector<Table> ShippedTables() {
    const fs::path dir = kSource / "content" / "localization";
    const auto index = engine::Localization::ParseIndex(ReadFile(dir / "languages.json"), "languages.json");
    std::vector<Table> tables;
    for (const auto& lang : index.languages)
        tables.push_back({lang.name, engine::Localization::ParseTable(ReadFile(dir / (lang.file + ".json")),
                                                                      lang.file + ".json")});
    return tables;
}

TEST(LocalizationCoverage, EveryKeyTheGameUsesHasATextInEveryLanguage) {
    KeyUses keys;
    DialogKeys(keys);
    CatalogueKeys(keys);
    ComicKeys(keys);
    CodeKeys(keys);
    BuiltKeys(keys);
    // The gathering itself must have found the big sources, or the test proves nothing.
    ASSERT_GT(keys.size(), 200u);
    const auto tables = ShippedTables();
    ASSERT_GE(tables.size(), 2u);
    for (const auto& t : tables) {
        for (const auto& [key, where] : keys) {
            const auto it = t.texts.find(key);
            EXPECT_TRUE(it != t.texts.end() && !it->second.empty())
                << t.language << " has no text for \"" << key << "\" (used by " << where << ")";
        }
        // Texts nobody has written yet are as bad as missing ones.
        for (const auto& [key, text] : t.texts) EXPECT_FALSE(text.empty()) << t.language << ": \"" << key << "\" is empty";
    }
}

// The tooltip line draws from all of its hints, each a real text in the language shown.
TEST(LocalizationCoverage, TheTooltipLineShowsEveryHint) {
    engine::Resources::ResetContentRoot();
    engine::Localization::Reload();
    std::set<std::string> seen;
    for (int i = 0; i < 4000 && seen.size() < static_cast<std::size_t>(InventoryScreen::TooltipCount); ++i)
        seen.insert(InventoryScreen::GetRandomTooltip());
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(InventoryScreen::TooltipCount));
    for (const auto& text : seen) EXPECT_EQ(text.rfind("tooltip_", 0), std::string::npos) << text;
}

}  // namespace
