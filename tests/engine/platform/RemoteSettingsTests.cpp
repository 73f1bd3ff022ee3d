/*
 * Checks where RemoteSettings::GetInt finds a value: in remote_settings.json in the data
 * directory, else in the one in the content folder, else in the caller's default. Values are
 * cached, so a test that changes a file after a read has to call Reload() before reading again.
 * Bad files and bad values fall back to the default with a warning and do not throw.
 */
#include <gtest/gtest.h>

#include "tests/engine/platform/PlatformFixture.hpp"

using engine::LogCapture;
using engine::LogLevel;
using engine::RemoteSettings;
using skvtest::WriteFile;

namespace {

class RemoteSettingsTest : public skvtest::PlatformTest {};

TEST_F(RemoteSettingsTest, DataDirectoryFileWinsOverContentDefaults) {
    // No Reload() is needed here, because the fixture has just dropped the cache and nothing has
    // been read since.
    WriteFile(content_ / "remote_settings.json", R"({"adsCountLimit": 3, "adsCoolDownHour": 12})");
    EXPECT_EQ(RemoteSettings::GetInt("adsCountLimit", 0), 3);
    EXPECT_EQ(RemoteSettings::GetInt("adsMinIntervalMinute", 15), 15);

    WriteFile(data_ / "remote_settings.json", R"({"adsCountLimit": 8})");
    RemoteSettings::Reload();
    EXPECT_EQ(RemoteSettings::GetInt("adsCountLimit", 0), 8);
    // The two files are not merged: once the data directory has its own file, the 12 from the
    // content folder is hidden and the caller's 24 applies.
    EXPECT_FALSE(RemoteSettings::HasKey("adsCoolDownHour"));
    EXPECT_EQ(RemoteSettings::GetInt("adsCoolDownHour", 24), 24);
}

TEST_F(RemoteSettingsTest, NoFileGivesDefaultsQuietly) {
    LogCapture log;
    EXPECT_EQ(RemoteSettings::GetInt("newGamePlayerLevel", 1), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST_F(RemoteSettingsTest, DamagedFilesAndWrongValuesGiveDefaultsWithAWarning) {
    struct Case {
        const char* text;
        const char* warning;
    };
    // The first three texts fail as a whole. The fourth is a valid object with unusable values: a
    // string, a fraction, and two numbers beyond the int range of about 2147483647 either way.
    for (const Case& c : {Case{"{\"newGamePlayerLevel\": 5", "not a JSON object"},
                          Case{"[5]", "not a JSON object"}, Case{"", "not a JSON object"},
                          Case{R"({"newGamePlayerLevel": "5", "a": 1.5, "b": 3000000000, "c": -3000000000,
                                   "ok": -4})",
                               "newGamePlayerLevel"}}) {
        WriteFile(data_ / "remote_settings.json", c.text);
        RemoteSettings::Reload();
        // Created after the reload but before the first read, and anew for each case, so it counts
        // only this file's warnings.
        LogCapture log;
        EXPECT_EQ(RemoteSettings::GetInt("newGamePlayerLevel", 1), 1) << c.text;
        EXPECT_EQ(RemoteSettings::GetInt("a", 2), 2);
        EXPECT_EQ(RemoteSettings::GetInt("b", 2), 2);
        EXPECT_EQ(RemoteSettings::GetInt("c", 2), 2);
        // Four bad values in the last case still share one warning.
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << c.text;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.text;
    }
    // Relies on the last case's file still being loaded, so the case with "ok" must stay at the
    // end of the list.
    EXPECT_EQ(RemoteSettings::GetInt("ok", 0), -4);
}

}  // namespace
