/*
 * Exercises the static Localization calls against small language tables written to the test's own
 * content folder: lookup, the remembered language, right-to-left text and the messages for broken
 * tables. The fixture's SetUp has already reloaded against an empty folder, so a test that needs
 * tables writes them first and then calls Localization::Reload(). The language choice also passes
 * through PlayerPrefs, which ties these tests to the data directory. The last test leaves the
 * temporary folder and compares the shipped tables with each other.
 */
#include <gmock/gmock.h>

#include <set>

#include "engine/platform/Localization.hpp"
#include "tests/engine/platform/PlatformFixture.hpp"

using engine::ContentError;
using engine::Localization;
using engine::PlayerPrefs;
using skvtest::WriteFile;

namespace {

// Hebrew "cancel" in reading order and reversed, written as escapes to keep the source plain.
const std::string kCancelHe = "\u05D1\u05D9\u05D8\u05D5\u05DC";
const std::string kCancelHeDisplay = "\u05DC\u05D5\u05D8\u05D9\u05D1";

class LocalizationTest : public skvtest::PlatformTest {
  protected:
    // The index covers both ways to find a table: English and Hebrew have no "file" and use their
    // own name, while Russian points to ru.json. The reload has to stay last, because tables
    // written after it would not be seen.
    void WriteTables() {
        WriteFile(content_ / "localization" / "languages.json", R"({"default": "English", "languages": [
            {"name": "English"}, {"name": "Russian", "file": "ru"}, {"name": "Hebrew", "rightToLeft": true}]})");
        WriteFile(content_ / "localization" / "English.json", R"({"uiCancel": "Cancel", "empty": ""})");
        WriteFile(content_ / "localization" / "ru.json", R"({"uiCancel": "Отмена"})");
        // Letters, a decimal number and a bracketed Latin letter share one text, so the
        // display-order test can tell reversed letters from pieces that must stay readable.
        WriteFile(content_ / "localization" / "Hebrew.json",
                  "{\"uiCancel\": \"" + kCancelHe + " 12.5 (x)\"}");
        Localization::Reload();
    }
};

TEST_F(LocalizationTest, TranslatesInTheCurrentLanguageAndMissingKeysAreEmpty) {
    WriteTables();
    EXPECT_THAT(Localization::languages(), ::testing::ElementsAre("English", "Russian", "Hebrew"));
    // The data directory is new and holds no stored choice, so the index's "default" decides.
    EXPECT_EQ(Localization::currentLanguage(), "English");
    EXPECT_EQ(Localization::Translate("uiCancel"), "Cancel");
    EXPECT_EQ(Localization::Translate("noSuchKey"), "");
    // This key exists with an empty text, yet the result equals that of an unknown key; a caller
    // cannot tell the two apart from the return value.
    EXPECT_EQ(Localization::Translate("empty"), "");

    ASSERT_TRUE(Localization::SetCurrentLanguage("Russian"));
    EXPECT_EQ(Localization::Translate("uiCancel"), "Отмена");
    // A refused language returns false and leaves the previous choice in place, as the next check
    // shows.
    EXPECT_FALSE(Localization::SetCurrentLanguage("Klingon"));
    EXPECT_EQ(Localization::currentLanguage(), "Russian");
}

TEST_F(LocalizationTest, ChosenLanguageIsRememberedAndAStaleChoiceFallsBackToTheDefault) {
    WriteTables();
    Localization::SetCurrentLanguage("Russian");
    // Dropping both caches stands in for a restart, so "Russian" can come back only through the
    // preferences file.
    PlayerPrefs::Reload();
    Localization::Reload();
    EXPECT_EQ(Localization::currentLanguage(), "Russian");

    // "Latin" is not in languages.json, so the stored choice no longer matches a language and must
    // not cause an error.
    PlayerPrefs::SetString(std::string(Localization::kLanguagePref), "Latin");
    Localization::Reload();
    EXPECT_EQ(Localization::currentLanguage(), "English");
}

TEST_F(LocalizationTest, RightToLeftTextsComeInDisplayOrder) {
    WriteTables();
    Localization::SetCurrentLanguage("Hebrew");
    EXPECT_TRUE(Localization::isRightToLeft());
    // The stored text is the Hebrew word, then 12.5, then (x). The three pieces swap order and the
    // word's letters are reversed, but the digits and the brackets still read from left to right.
    EXPECT_EQ(Localization::Translate("uiCancel"), "(x) 12.5 " + kCancelHeDisplay);
    EXPECT_EQ(Localization::Translate("uiCancel", false), kCancelHe + " 12.5 (x)");
    // Lines keep their order; each is reversed on its own.
    EXPECT_EQ(Localization::FixRightToLeft("\u05D0\u05D1\n\u05D2\u05D3 3"), "\u05D1\u05D0\n3 \u05D3\u05D2");
    // The space after the escape is needed: a hex escape takes every hex digit that follows, so a
    // "b" directly after it would become part of the number.
    EXPECT_EQ(Localization::FixRightToLeft("\xff broken"), "\xff broken");  // invalid UTF-8 is left alone
}

TEST_F(LocalizationTest, BrokenTablesAreContentErrorsWithTheirPlace) {
    // The index and table fields are the contents of languages.json and English.json; message is
    // only a part of the expected error text.
    struct Case {
        const char* index;
        const char* table;
        const char* message;
    };
    for (const Case& c : {
             Case{R"({"languages": [{"name": 5}]})", "{}",
                  "languages.json: /languages/0/name: expected string"},
             Case{R"({"languages": [{"name": "English", "file": "../x"}]})", "{}", "/languages/0/file"},
             Case{R"({"default": "Elvish", "languages": [{"name": "English"}]})", "{}", "/default"},
             Case{R"({"languages": [{"name": "English"}]})", R"({"uiCancel": 3})",
                  "English.json: /uiCancel: expected string"},
             Case{R"({"languages": [{"name": "English"}]})", R"({"uiCancel": )", "English.json:1:"},
         }) {
        // Both files are rewritten for each case, so nothing carries over from the case before.
        // Cases with a faulty index use the empty table "{}" to keep the index as the only cause.
        WriteFile(content_ / "localization" / "languages.json", c.index);
        WriteFile(content_ / "localization" / "English.json", c.table);
        try {
            Localization::Reload();
            // This is reached only if Reload() did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted " << c.index << " / " << c.table;
        } catch (const ContentError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST_F(LocalizationTest, NoTablesMeansNoTranslations) {
    Localization::Reload();
    EXPECT_TRUE(Localization::languages().empty());
    EXPECT_EQ(Localization::Translate("uiCancel"), "");
    EXPECT_FALSE(Localization::SetCurrentLanguage("English"));
}

TEST_F(LocalizationTest, ShippedLanguagesAllTranslateTheSameKeys) {
    engine::Resources::SetContentRoot(SKV_SOURCE_DIR "/content");
    Localization::Reload();
    const auto languages = Localization::languages();
    ASSERT_FALSE(languages.empty());
    // Reads the raw table, not going through Localization, and takes the language name as the file
    // name. The document is kept in a local variable because items() only refers to it and must
    // not outlive it.
    auto keysOf = [](const std::string& file) {
        std::set<std::string> keys;
        const auto doc = engine::Resources::LoadJson("localization/" + file);
        for (const auto& [k, v] : doc.items()) keys.insert(k);
        return keys;
    };
    // The first language is the yardstick; comparing whole sets catches extra keys as well as
    // missing ones.
    const auto reference = keysOf(languages.front());
    for (const auto& lang : languages) {
        ASSERT_TRUE(Localization::SetCurrentLanguage(lang));
        EXPECT_EQ(keysOf(lang), reference) << lang;
        EXPECT_NE(Localization::Translate("uiCancel"), "") << lang;
    }
}

}  // namespace
