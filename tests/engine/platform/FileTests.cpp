/*
 * Exercises file access on real files in the fixture's data folder: atomic writes, listing,
 * existence, timestamps, bounded reads and deletion. The write tests check the target's content
 * and often the folder's full listing, since an atomic write goes through a temporary file beside
 * the target that must not remain after success or failure. Failures are expected as false or an
 * empty optional, not as exceptions.
 */
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "engine/platform/File.hpp"
#include "tests/engine/platform/PlatformFixture.hpp"

using engine::File;
using skvtest::ReadFile;
using skvtest::WriteFile;

namespace {

class FileTest : public skvtest::PlatformTest {};

TEST_F(FileTest, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile) {
    const auto target = data_ / "slots" / "SkolvaranSaveFile_1_v1.0";
    ASSERT_TRUE(File::WriteAtomic(target, std::string_view("first")));  // creates the folder
    ASSERT_TRUE(File::WriteAtomic(target, std::string_view("second, longer")));
    EXPECT_EQ(ReadFile(target), "second, longer");
    // Includes 0 and 255 to show that bytes pass through unchanged and a zero doesn't end the
    // data.
    const std::vector<std::uint8_t> bytes{0, 1, 2, 255};
    ASSERT_TRUE(File::WriteAtomic(target, bytes));
    EXPECT_EQ(File::ReadAllBytes(target), bytes);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(target.parent_path())) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_THAT(names, ::testing::ElementsAre("SkolvaranSaveFile_1_v1.0"));
}

// A writer killed between writing its temporary file and renaming it leaves the file
// behind; the next write of the same file clears it once that process is gone, and
// leaves alone a live writer's and other files' temporaries.
TEST_F(FileTest, AWriteClearsTemporaryFilesOfWritersThatDied) {
    const auto target = data_ / "SkolvaranSaveFile_1_v1.0";
    // Gets a process id that is known to have ended. The child leaves through _exit so it doesn't
    // run the test program's exit handlers, and waitpid reaps it, as an unreaped child would still
    // hold its id.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // The parent process is a live one other than this test, so its temporary file must survive.
    const std::string live = std::to_string(::getppid());
    WriteFile(data_ / ("SkolvaranSaveFile_1_v1.0.tmp-" + std::to_string(dead) + "-0"), "torn");
    WriteFile(data_ / ("SkolvaranSaveFile_1_v1.0.tmp-" + live + "-3"), "a live writer's");
    WriteFile(data_ / ("SkolvaranSaveFile_2_v1.0.tmp-" + std::to_string(dead) + "-0"), "another slot's");
    WriteFile(data_ / "SkolvaranSaveFile_1_v1.0.tmp-notapid", "odd");
    ASSERT_TRUE(File::WriteAtomic(target, std::string_view("whole")));
    // Of the four planted files only the dead writer's temporary for slot 1 is gone. A suffix that
    // isn't a process id is left alone too.
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"SkolvaranSaveFile_1_v1.0", "SkolvaranSaveFile_1_v1.0.tmp-" + live + "-3",
                                                     "SkolvaranSaveFile_1_v1.0.tmp-notapid",
                                                     "SkolvaranSaveFile_2_v1.0.tmp-" + std::to_string(dead) + "-0"}));
}

TEST_F(FileTest, FailedWriteReportsFailureKeepsTheOldFileAndCleansUp) {
    // A directory in the way makes the final rename fail after the data was written.
    const auto blocked = data_ / "blocked";
    // The inner folder keeps the target from being empty; a rename can't replace a directory that
    // has content.
    std::filesystem::create_directories(blocked / "inside");
    engine::LogCapture log;
    EXPECT_FALSE(File::WriteAtomic(blocked, std::string_view("data")));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    // A file where a folder should be: nothing can be created at all.
    WriteFile(data_ / "plain", "p");
    EXPECT_FALSE(File::WriteAtomic(data_ / "plain" / "x", std::string_view("y")));
    EXPECT_EQ(ReadFile(data_ / "plain"), "p");

    // One logged error for each of the two failed writes.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"blocked", "plain"}));
}

TEST_F(FileTest, ConcurrentWritersNeverProduceAMixedFile) {
    const auto target = data_ / "shared";
    // Each text repeats a single letter, so a mix of both writers or a cut-off write equals
    // neither string.
    const std::string a(200000, 'a'), b(200000, 'b');
    std::thread t1([&] {
        for (int i = 0; i < 20; ++i) File::WriteAtomic(target, std::string_view(a));
    });
    std::thread t2([&] {
        for (int i = 0; i < 20; ++i) File::WriteAtomic(target, std::string_view(b));
    });
    // Both writers must finish before the file is read, so this checks the final state after 40
    // competing writes.
    t1.join();
    t2.join();
    const auto text = ReadFile(target);
    EXPECT_TRUE(text == a || text == b);
}

TEST_F(FileTest, ListsByPrefixSortedAndSkipsFolders) {
    WriteFile(data_ / "SkolvaranSaveFile_2_v1.0", "x");
    WriteFile(data_ / "SkolvaranSaveFile_0_v0.9", "x");
    WriteFile(data_ / "other.txt", "x");
    // Matches the prefix on purpose, so only its being a folder can keep it out of the list.
    std::filesystem::create_directories(data_ / "SkolvaranSaveFile_dir");
    std::vector<std::string> names;
    for (const auto& p : File::List(data_, "SkolvaranSaveFile_")) names.push_back(p.filename().string());
    EXPECT_THAT(names, ::testing::ElementsAre("SkolvaranSaveFile_0_v0.9", "SkolvaranSaveFile_2_v1.0"));
    // A folder that doesn't exist lists as empty instead of failing.
    EXPECT_TRUE(File::List(data_ / "nope").empty());
}

TEST_F(FileTest, ExistenceTimesAndBoundedReads) {
    const auto f = data_ / "f.bin";
    EXPECT_FALSE(File::Exists(f));
    EXPECT_FALSE(File::LastWriteTime(f).has_value());
    EXPECT_FALSE(File::ReadAllBytes(f).has_value());

    // Five seconds of slack on either side allow for file timestamps that are coarser than the
    // system clock.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    WriteFile(f, "0123456789");
    EXPECT_TRUE(File::Exists(f));
    EXPECT_FALSE(File::Exists(data_));  // a folder is not a file
    const auto t = File::LastWriteTime(f);
    ASSERT_TRUE(t.has_value());
    EXPECT_GT(*t, before);
    EXPECT_LT(*t, std::chrono::system_clock::now() + std::chrono::seconds(5));

    // The limit is inclusive: ten bytes pass a limit of 10. With a limit of 9 the read gives
    // nothing, not the first nine bytes.
    EXPECT_EQ(File::ReadAllText(f, 10), "0123456789");
    EXPECT_FALSE(File::ReadAllText(f, 9).has_value());
    EXPECT_FALSE(File::ReadAllText(data_).has_value());
    EXPECT_TRUE(File::Delete(f));
    // The file is already gone, so a second delete reports false.
    EXPECT_FALSE(File::Delete(f));
}

}  // namespace
