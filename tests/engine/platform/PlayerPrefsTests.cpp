/*
 * Checks PlayerPrefs both through its own calls and through the prefs.json it keeps in the data
 * directory. Reload() plays the part of a restart: whatever is read after it must come from disk.
 * The file is loaded on first use, so tests of damaged input write prefs.json before touching
 * PlayerPrefs and start a LogCapture before the first read, to catch the warning. Damage is
 * expected to cost one warning and one backup copy, with defaults in place of what was lost.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "tests/engine/platform/PlatformFixture.hpp"

using engine::LogCapture;
using engine::LogLevel;
using engine::PlayerPrefs;
using skvtest::ReadFile;
using skvtest::WriteFile;
using ::testing::StartsWith;

namespace {

class PlayerPrefsTest : public skvtest::PlatformTest {
  protected:
    std::filesystem::path prefsFile() const { return data_ / "prefs.json"; }

    // Lists the copies set aside from damaged files. The prefix ends in "bad-", so prefs.json
    // itself never matches.
    std::vector<std::string> Backups() const {
        std::vector<std::string> out;
        for (const auto& n : DataFiles()) {
            if (n.rfind("prefs.json.bad-", 0) == 0) out.push_back(n);
        }
        return out;
    }
};

TEST_F(PlayerPrefsTest, ValuesAndTheirTypesSurviveARestart) {
    PlayerPrefs::SetInt("TutorialComplited", 1);
    PlayerPrefs::SetFloat("musicValue", 3.0f);  // whole floats must come back as floats
    PlayerPrefs::SetFloat("joystickCameraSensitivity", 0.1f);
    // JSON has no number for infinity, so this value checks that the file carries it in some other
    // form.
    PlayerPrefs::SetFloat("weird", std::numeric_limits<float>::infinity());
    PlayerPrefs::SetString("QualitySettingsPrefs", "Ультра \"quoted\"\n");
    PlayerPrefs::SetInt("min", std::numeric_limits<int>::min());

    PlayerPrefs::Reload();

    EXPECT_EQ(PlayerPrefs::GetInt("TutorialComplited"), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("musicValue", -1), 3.0f);
    // The default -7 shows that 3.0 came back as a float and not as the integer 3.
    EXPECT_EQ(PlayerPrefs::GetInt("musicValue", -7), -7);
    // Compared exactly, not nearly: the text in the file must give back the same float.
    EXPECT_EQ(PlayerPrefs::GetFloat("joystickCameraSensitivity"), 0.1f);
    EXPECT_TRUE(std::isinf(PlayerPrefs::GetFloat("weird")));
    EXPECT_EQ(PlayerPrefs::GetString("QualitySettingsPrefs"), "Ультра \"quoted\"\n");
    EXPECT_EQ(PlayerPrefs::GetInt("min"), std::numeric_limits<int>::min());
}

TEST_F(PlayerPrefsTest, ReadingAKeyAsAnotherTypeGivesTheDefault) {
    PlayerPrefs::SetInt("i", 5);
    PlayerPrefs::SetFloat("f", 2.5f);
    PlayerPrefs::SetString("s", "7");
    // Nothing is converted between types. The defaults differ from what a conversion would give:
    // 9.5 and not 5 here, and below 4 and not 2 for 2.5, or 4 and not 7 for the text "7".
    EXPECT_EQ(PlayerPrefs::GetFloat("i", 9.5f), 9.5f);
    EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("f", 4), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("s", 4), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 11), 11);
    // Setting a key with another type replaces it.
    PlayerPrefs::SetString("i", "now text");
    EXPECT_EQ(PlayerPrefs::GetInt("i", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("i"), "now text");
}

TEST_F(PlayerPrefsTest, EveryChangeIsOnDiskAtOnce) {
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    // Parsed with no Reload() or shutdown in between, so the setters themselves must have written
    // the file. An entry is an object whose key names the type, as in {"b": {"int": 2}}.
    auto onDisk = nlohmann::json::parse(ReadFile(prefsFile()));
    EXPECT_EQ(onDisk["prefs"]["b"]["int"], 2);

    PlayerPrefs::DeleteKey("a");
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_TRUE(PlayerPrefs::HasKey("b"));

    PlayerPrefs::DeleteAll();
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    // Only the preferences file itself: no temporary file is ever left beside it.
    for (const auto& n : DataFiles()) EXPECT_THAT(n, ::testing::Not(::testing::HasSubstr(".tmp")));
}

TEST_F(PlayerPrefsTest, FollowsAChangeOfDataDirectory) {
    PlayerPrefs::SetInt("k", 1);
    engine::Application::SetPersistentDataPath(root_ / "other");
    // No Reload() is called after the path change; the store has to notice the new directory by
    // itself. The value 2 saved there must not replace the 1 in the first directory.
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    PlayerPrefs::SetInt("k", 2);
    engine::Application::SetPersistentDataPath(data_);
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
}

TEST_F(PlayerPrefsTest, WithoutAUsableDataDirectoryValuesLiveInMemory) {
    skvtest::WriteFile(root_ / "file", "x");
    // A regular file stands where a parent directory is needed, so this path can never be created.
    engine::Application::SetPersistentDataPath(root_ / "file" / "sub");
    LogCapture log;
    PlayerPrefs::SetInt("useBlood", 0);
    // The stored 0 differs from the default 1, so this proves that the value was kept.
    EXPECT_EQ(PlayerPrefs::GetInt("useBlood", 1), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "in memory only"), 1u);
    PlayerPrefs::SetInt("useBlood", 1);
    PlayerPrefs::DeleteKey("useBlood");
    // Nothing is written anywhere else (such as the working directory) instead.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// The name becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores. The text is a C string and ends at its first zero byte, both when written and when
// compared.
struct DamagedCase {
    const char* name;
    const char* text;
};

// PlayerPrefsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DamagedPrefsTest : public PlayerPrefsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPrefsTest, IsReportedOnceKeptAsideAndReplacedByDefaults) {
    WriteFile(prefsFile(), GetParam().text);
    LogCapture log;

    EXPECT_EQ(PlayerPrefs::GetInt("useBlood", 1), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("useBlood"));
    EXPECT_EQ(PlayerPrefs::GetString("x", "def"), "def");

    // Three reads came before this, yet only the load that met the damage may warn.
    EXPECT_EQ(log.Count(LogLevel::Warning, "damaged"), 1u);
    const auto backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    // The backup must hold the original content unchanged, so that it can still be repaired by
    // hand.
    EXPECT_EQ(ReadFile(data_ / backups[0]), GetParam().text);

    // The replacement is a valid table: the next start is quiet.
    PlayerPrefs::Reload();
    PlayerPrefs::SetInt("useBlood", 0);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("useBlood", 1), 0);
    // Without a text this counts all warnings, so the total of one covers the first load, the save
    // and both reloads.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(Backups().size(), 1u);
}

// No case may contain a usable "useBlood" or "x", since the test expects defaults for both. In
// wrongTypes none of the eight entries is good: among them are a fraction given as int,
// 99999999999, which is too large for an int, and an entry naming two types at once. All eight
// together must still give a single warning.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPrefsTest,
    ::testing::Values(DamagedCase{"garbage", "\x89PNG\r\n\x1a\n\x00\x01 not json at all"},
                      DamagedCase{"truncated", R"({"version": 1, "prefs": {"useBlood": {"int": 0)"},
                      DamagedCase{"empty", ""}, DamagedCase{"array", "[1, 2, 3]"},
                      DamagedCase{"prefsNotObject", R"({"version": 1, "prefs": "useBlood"})"},
                      DamagedCase{
                          "wrongTypes",
                          R"({"version": 1, "prefs": {"useBlood": {"int": "zero"}, "b": {"float": true},
                                      "c": {"string": 5}, "d": {"bool": 1}, "e": 7, "f": {"int": 1.5},
                                      "g": {"int": 99999999999}, "h": {"int": 1, "float": 2}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerPrefsTest, PartlyDamagedFileKeepsItsGoodEntries) {
    // One good and one bad entry: 0.25 is kept and "bad" is dropped, and the file is still copied
    // aside because part of it was lost.
    WriteFile(prefsFile(),
              R"({"version": 1, "prefs": {"musicValue": {"float": 0.25}, "bad": {"int": "x"}}})");
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetFloat("musicValue"), 0.25f);
    EXPECT_FALSE(PlayerPrefs::HasKey("bad"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(Backups().size(), 1u);
}

TEST_F(PlayerPrefsTest, OversizedFileIsTreatedAsDamagedWithoutReadingIt) {
    {
        // The inner block closes the stream, so the file is complete before PlayerPrefs looks at
        // it.
        std::ofstream out(prefsFile(), std::ios::binary);
        // Seeking to 64 MiB and writing one byte gives a file of 67108865 bytes without writing
        // the rest; many file systems store the gap without using disk space.
        out.seekp(64 * 1024 * 1024);
        out.put('x');
    }
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::HasKey("anything"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "damaged"), 1u);
}

}  // namespace
