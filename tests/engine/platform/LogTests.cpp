/*
 * Follows messages from the Debug calls to their two destinations, the registered listeners and
 * the log file in the data directory. LogCapture keeps what it hears in memory for direct checks,
 * while file checks come after Debug::Flush() so that pending text is on disk. The later tests
 * change the data directory while logging is under way, to a usable place and to an impossible
 * one.
 */
#include <gmock/gmock.h>

#include "tests/engine/platform/PlatformFixture.hpp"

using engine::Debug;
using engine::LogCapture;
using engine::LogLevel;

namespace {

class LogTest : public skvtest::PlatformTest {};

TEST_F(LogTest, LevelsReachListenersAndTheFileInTheDataDirectory) {
    LogCapture log;
    Debug::Log("Init GDB -> ");
    Debug::LogWarning("careful");
    Debug::LogError("ERROR: There is no animator for character.");
    Debug::Flush();

    const auto messages = log.messages();
    // Stops the test on a wrong count, since the lines below index up to messages[2].
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].level, LogLevel::Info);
    EXPECT_EQ(messages[1].level, LogLevel::Warning);
    EXPECT_EQ(messages[2].text, "ERROR: There is no animator for character.");
    // The text may match in part, so "care" finds "careful", but the level must match too, as the
    // next check shows.
    EXPECT_EQ(log.Count(LogLevel::Warning, "care"), 1u);
    EXPECT_FALSE(log.Contains(LogLevel::Error, "careful"));

    const auto text = skvtest::ReadFile(data_ / "skolvaran.log");
    EXPECT_THAT(text, ::testing::HasSubstr("[info] Init GDB -> "));
    EXPECT_THAT(text, ::testing::HasSubstr("[warning] careful"));
    EXPECT_THAT(text, ::testing::HasSubstr("[error] ERROR: There is no animator"));
}

TEST_F(LogTest, FileMovesWithTheDataDirectoryAndKeepsThePreviousRun) {
    Debug::Log("first run");
    engine::Application::SetPersistentDataPath(root_ / "second");
    Debug::Log("in second");
    // Coming back to the first directory starts a new log there: the file holding "first run"
    // becomes skolvaran-prev.log, and "third" goes to a new skolvaran.log.
    engine::Application::SetPersistentDataPath(data_);
    Debug::Log("third");
    Debug::Flush();
    EXPECT_THAT(skvtest::ReadFile(root_ / "second" / "skolvaran.log"), ::testing::HasSubstr("in second"));
    EXPECT_THAT(skvtest::ReadFile(data_ / "skolvaran-prev.log"), ::testing::HasSubstr("first run"));
    EXPECT_THAT(skvtest::ReadFile(data_ / "skolvaran.log"), ::testing::HasSubstr("third"));
}

TEST_F(LogTest, AListenerMayLogAndAnUnusableDataDirectoryDoesNotStopLogging) {
    LogCapture log;
    // The listener logs from inside a log call. It answers errors only and its own message is
    // Info, so the nested call ends there: "boom" gives one "seen: boom".
    const int h = Debug::AddListener([](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error) Debug::Log(std::string("seen: ") + std::string(text));
    });
    skvtest::WriteFile(root_ / "file", "x");
    // The parent is a regular file, so no directory can be created below it.
    engine::Application::SetPersistentDataPath(root_ / "file" / "sub");
    Debug::LogError("boom");
    Debug::RemoveListener(h);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "seen: boom"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
}

}  // namespace
