// Inputs that once broke a loader or the command channel, replayed through the same
// paths the content fuzzers drive (fuzz/ContentFuzzPaths.hpp). Each folder of
// tests/data/fuzz holds the kept inputs of one target; each one may be refused with a
// content error, none may crash or throw anything else. Folders may be empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/ContentFuzzPaths.hpp"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Target {
    const char* folder;
    std::function<void(std::string_view)> run;
};

TEST(ContentFuzzRegression, EveryKeptInputIsRefusedOrTakenWithoutAFault) {
    const std::vector<Target> targets = {
        {"catalogue", contentfuzz::RunCatalogue},       {"settings", contentfuzz::RunSettings},
        {"scene", contentfuzz::RunScene},               {"dialogs", contentfuzz::RunDialogs},
        {"quests", contentfuzz::RunQuests},             {"localization", contentfuzz::RunLocalization},
        {"prefs", contentfuzz::RunPrefs},               {"commands", contentfuzz::RunCommands},
    };
    const fs::path root = fs::path(SKV_SOURCE_DIR) / "tests" / "data" / "fuzz";
    for (const auto& t : targets) {
        const fs::path dir = root / t.folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = ReadFile(entry.path());
            EXPECT_NO_THROW(t.run(bytes));
        }
    }
}

// The paths themselves take the game's own content and a few plainly broken inputs, so
// a regression folder that is empty still proves the replay reaches the loaders.
TEST(ContentFuzzRegression, ThePathsTakeTheShippedContentAndRefuseBrokenText) {
    const fs::path content = fs::path(SKV_SOURCE_DIR) / "content";
    EXPECT_NO_THROW(contentfuzz::RunCatalogue(ReadFile(content / "GameDataBase.json")));
    EXPECT_NO_THROW(contentfuzz::RunSettings(ReadFile(content / "GameSettings.json")));
    EXPECT_TRUE(contentfuzz::RunLocalization(ReadFile(content / "localization" / "English.json")));
    EXPECT_TRUE(contentfuzz::RunDialogs(ReadFile(content / "DialogsData.json")));
    const auto catalogue = nlohmann::json::parse(ReadFile(content / "GameDataBase.json"));
    // Quest 0 completed by hand (the byte before the newline), the shipped table after it.
    EXPECT_TRUE(contentfuzz::RunQuests("\x01\x01\n" + catalogue["_questes"].dump()));
    for (std::string_view broken : {"", "{", "[1,2", "\xff\xfe", "{\"nodes\": 5}", "null"}) {
        EXPECT_FALSE(contentfuzz::RunDialogs(broken));
        EXPECT_FALSE(contentfuzz::RunQuests(broken));
        EXPECT_FALSE(contentfuzz::RunLocalization(broken));
        EXPECT_NO_THROW(contentfuzz::RunCatalogue(broken));
        EXPECT_NO_THROW(contentfuzz::RunSettings(broken));
        EXPECT_NO_THROW(contentfuzz::RunScene(broken));
        EXPECT_NO_THROW(contentfuzz::RunPrefs(broken));
    }
    EXPECT_NO_THROW(contentfuzz::RunCommands("where pond\nrun 1\nrun 100000\nclock\n\xff\xfe garbage\n"));
}

}  // namespace
