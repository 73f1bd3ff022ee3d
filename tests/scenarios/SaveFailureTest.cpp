// Saving into a data directory that cannot take the file: the player is told (the answer
// says the slot was not written and why), the previous save of the slot stays as it was,
// and the game goes on and saves again once the directory can take it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scenarios/ValleyFixture.hpp"

namespace {

std::vector<char> Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveFailureTest : public ValleyTest {
  protected:
    // Saves slot 1 while the world is idle and returns the slot's bytes.
    std::vector<char> SaveGood() {
        const auto answer = Cmd("save 1");
        EXPECT_EQ(answer.value("saved", false), true) << answer.dump();
        slot = answer.value("file", std::string());
        return Bytes(slot);
    }
    // What a failed save must look like, and the game still running afterwards.
    void ExpectRefusedAndIntact(const std::vector<char>& before) {
        Cmd("run 2");  // a different world from the one on disk
        const auto answer = Cmd("save 1");
        EXPECT_EQ(answer.value("saved", true), false) << answer.dump();
        ASSERT_TRUE(answer.contains("reasons")) << answer.dump();
        EXPECT_NE(answer["reasons"].dump().find("could not be written"), std::string::npos) << answer.dump();
        EXPECT_EQ(Bytes(slot), before);
        EXPECT_FALSE(Cmd("run 1").contains("error"));
        EXPECT_FALSE(Cmd("clock").contains("error"));
    }
    std::string slot;
};

// A full disk, as the writer meets it: the write stops part way (here the process may
// not write files larger than a few kilobytes).
TEST_F(SaveFailureTest, FullDiskRefusesTheSaveKeepsThePreviousSlotAndTheGameGoesOn) {
    const auto before = SaveGood();
    ASSERT_GT(before.size(), 8192u);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectRefusedAndIntact(before);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    ::signal(SIGXFSZ, oldHandler);
    // Room again: the next save goes through and replaces the slot.
    EXPECT_EQ(Cmd("save 1").value("saved", false), true);
    EXPECT_NE(Bytes(slot), before);
}

// A data directory that turned read-only (a remount, or permissions for a plain user).
TEST_F(SaveFailureTest, ReadOnlyDataDirectoryRefusesTheSaveKeepsThePreviousSlotAndTheGameGoesOn) {
    const auto before = SaveGood();
    const std::string path = dir.string();
    bool mounted = false;
    bool chmodded = false;
    if (::geteuid() == 0) {
        mounted = ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted && ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount(path.c_str());
            mounted = false;
        }
    } else {
        chmodded = ::chmod(path.c_str(), 0555) == 0;
    }
    if (!mounted && !chmodded) GTEST_SKIP() << "cannot make " << path << " read-only here (errno " << errno << ")";
    {
        // Writable again however the checks end, so the directory can be cleared.
        struct Restore {
            std::string path;
            bool mounted;
            ~Restore() {
                if (mounted)
                    ::umount(path.c_str());
                else
                    ::chmod(path.c_str(), 0755);
            }
        } restore{path, mounted};
        ExpectRefusedAndIntact(before);
    }
    EXPECT_EQ(Cmd("save 1").value("saved", false), true);
}

}  // namespace
