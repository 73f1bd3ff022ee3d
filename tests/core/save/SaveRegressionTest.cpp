// Inputs that once broke the save code, replayed through the same two paths
// the save fuzzers drive (fuzz/SaveFuzzPath.hpp). Every file kept in
// tests/data/saves/regressions goes through both the bytes path and the dump
// path: each may refuse it with a SaveError, none may crash or break a round
// trip. The folder may be empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "fuzz/SaveFuzzPath.hpp"

namespace {

namespace fs = std::filesystem;
using savefuzz::Outcome;
using namespace QVTPC::save;

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path SavesDir() {
    return fs::path(SKV_SOURCE_DIR) / "tests" / "data" / "saves";
}

class SaveRegression : public ::testing::Test {
  protected:
    void SetUp() override { QVTPC::TPCObjectsManager::ResetForTests(); }
    void TearDown() override { QVTPC::TPCObjectsManager::ResetForTests(); }
};

TEST_F(SaveRegression, EveryKeptInputIsRefusedCleanlyOrGoesThrough) {
    const fs::path dir = SavesDir() / "regressions";
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        const auto bytes = ReadFile(f);
        EXPECT_NO_THROW(savefuzz::RunSaveBytes(bytes));
        EXPECT_NO_THROW(savefuzz::RunSaveJson(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
}

// The replay is only worth something if the paths really reach the loader.
TEST_F(SaveRegression, PathsReachEveryStage) {
    const auto list = ReadFile(SavesDir() / "reference_list.sav");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(savefuzz::RunSaveBytes(list), Outcome::Loaded);
    EXPECT_EQ(savefuzz::RunSaveBytes(std::span(list).first(list.size() / 2)), Outcome::Rejected);

    StoredWorld noPlayer = ReadSave(list);
    noPlayer.records.erase(noPlayer.records.begin());
    EXPECT_EQ(savefuzz::RunSaveBytes(WriteSave(noPlayer)), Outcome::Invalid);
    // Links to records that are gone are mended on loading: such a world goes all the way.
    StoredWorld dangling = ReadSave(list);
    dangling.records[0]->_inventory->items.push_back(9998);
    ASSERT_TRUE(FindInvariantViolation(dangling).has_value());
    EXPECT_EQ(savefuzz::RunSaveBytes(WriteSave(dangling)), Outcome::Loaded);

    const auto dump = ReadFile(SavesDir() / "reference_array.json");
    const std::string text(dump.begin(), dump.end());
    EXPECT_EQ(savefuzz::RunSaveJson(text), Outcome::Loaded);
    EXPECT_EQ(savefuzz::RunSaveJson(DumpJson(noPlayer)), Outcome::Invalid);
    EXPECT_EQ(savefuzz::RunSaveJson(text.substr(0, text.size() / 2)), Outcome::Rejected);
}

// A save file's strings are raw bytes; the dump must stay valid JSON whatever
// they are, keep well-formed text as it is and mark each ill-formed part once.
TEST(SaveDumpText, IllFormedUtf8InAStoredStringDumpsAsReplacementCharacters) {
    struct Case {
        const char* name;
        std::string stored;
        std::string dumped;
    };
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"well-formed text is kept", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x97\xA1", ""},
        {"bad continuation", "Q\xC3(Z", "Q" + R + "(Z"},
        {"lone continuation bytes", "\x80\xBF", R + R},
        {"overlong encoding", "\xC0\xAF", R + R},
        {"surrogate", "a\xED\xA0\x80z", "a" + R + R + R + "z"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"truncated at the end", "x\xE2\x82", "x" + R},
        {"truncated four-byte sequence before text", "\xF0\x9F\x97!", R + "!"},
        {"never-used bytes", "\xFE\xFF", R + R},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredWorld w;
        StoredRecord player;
        player.cls = RecordClass::HumanoidObject;
        player._serializeblePosition.emplace();
        StoredKnowledgeBase kb;
        kb.journalLogs.emplace();
        kb.journalLogs->items.push_back(StoredJournalLog{0, c.stored});
        player._humAiKnowelegeBase = kb;
        w.records.emplace_back(player);

        const std::string dump = DumpJson(w);
        const std::string expected = c.dumped.empty() ? c.stored : c.dumped;
        EXPECT_NE(dump.find("\"message\": \"" + expected + "\""), std::string::npos) << dump;
        StoredWorld back;
        ASSERT_NO_THROW(back = ParseJson(dump));
        EXPECT_EQ(back.records[0]->_humAiKnowelegeBase->journalLogs->items[0]->message, expected);
    }
}

}  // namespace
