// The skolvaran-save command line: dump, check and build on real files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/save/SaveFormat.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

namespace fs = std::filesystem;

// The result of one run of the tool. The code is -1 when no pipe could be opened or the shell did
// not exit normally.
struct Output {
    int code;
    std::string text;  // standard output and error together
};

// Runs the tool through the shell and waits for it to end. The arguments are pasted into the
// command as they are, so callers put paths in single quotes, and a path must not contain one
// itself.
Output Tool(const std::string& args) {
    const fs::path exe = fs::path(SKV_BINARY_DIR) / "skolvaran-save";
    EXPECT_TRUE(fs::exists(exe)) << "build the skolvaran-save target";
    // 2>&1 sends errors into the same pipe, which is why the tests look for warnings and error
    // messages in text.
    FILE* p = ::popen(("'" + exe.string() + "' " + args + " 2>&1").c_str(), "r");
    Output o{-1, {}};
    if (!p) return o;
    std::array<char, 4096> buf;
    // The pipe is read to its end before pclose, so a long dump cannot block the tool on a full
    // pipe or be cut off by an early close.
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) o.text.append(buf.data(), n);
    const int rc = ::pclose(p);
    // pclose returns a wait status, not an exit code; the macros take the code out of it.
    o.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return o;
}

TEST(SaveTool, DumpCheckAndBuild) {
    savetest::TempDir dir;
    const std::string ref = (savetest::DataDir() / "reference_list.sav").string();
    auto dump = Tool("dump '" + ref + "'");
    ASSERT_EQ(dump.code, 0) << dump.text;
    // Since text includes standard error, an exact match also means that the dump printed no
    // warning.
    EXPECT_EQ(dump.text, savetest::ReadFileText(savetest::DataDir() / "reference_list.json"));

    auto check = Tool("check '" + ref + "'");
    EXPECT_EQ(check.code, 0) << check.text;

    const std::string json = (savetest::DataDir() / "reference_array.json").string();
    const std::string built = (dir / "built.sav").string();
    auto build = Tool("build '" + json + "' '" + built + "'");
    ASSERT_EQ(build.code, 0) << build.text;
    // Building from a dump and dumping the result must give the first text again, here for a world
    // with an array root.
    EXPECT_EQ(Tool("dump '" + built + "'").text, savetest::ReadFileText(json));
}

TEST(SaveTool, CheckRejectsTruncatedAndInconsistentFiles) {
    savetest::TempDir dir;
    auto bytes = savetest::ReadFileBytes(savetest::DataDir() / "reference_list.sav");
    // This cuts the file only while the reference save is longer than 5000 bytes; a shorter one
    // would be padded with zeros.
    bytes.resize(5000);
    savetest::WriteFileBytes(dir / "cut.sav", bytes);
    auto cut = Tool("check '" + (dir / "cut.sav").string() + "'");
    EXPECT_NE(cut.code, 0);
    EXPECT_NE(cut.text.find("at byte"), std::string::npos) << cut.text;
    // One newline means that the whole error is a single line.
    EXPECT_EQ(std::count(cut.text.begin(), cut.text.end(), '\n'), 1) << cut.text;

    // A dump whose player is gone: build writes it and warns; check says the game cannot load it.
    std::string json = savetest::ReadFileText(savetest::DataDir() / "reference_list.json");
    // The 13 characters replaced are the search text itself, including the comma, so only an
    // identity of exactly 0 matches. The player is the record with identity 0, and 77 leaves the
    // world without one.
    json.replace(json.find("\"_uniqID\": 0,"), 13, "\"_uniqID\": 77,");
    savetest::WriteFileBytes(dir / "noplayer.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    auto built = Tool("build '" + (dir / "noplayer.json").string() + "' '" + (dir / "np.sav").string() + "'");
    EXPECT_EQ(built.code, 0) << built.text;
    EXPECT_NE(built.text.find("warning: there is no player"), std::string::npos) << built.text;
    auto checked = Tool("check '" + (dir / "np.sav").string() + "'");
    EXPECT_NE(checked.code, 0);
    EXPECT_NE(checked.text.find("no player"), std::string::npos) << checked.text;
    EXPECT_NE(checked.text.find("the game cannot load this world"), std::string::npos) << checked.text;
}

// What the game mends on loading is listed but does not fail the check; a dump
// with a float that is not finite is not built.
TEST(SaveTool, CheckListsWhatTheGameMendsAndBuildRefusesNonFiniteFloats) {
    savetest::TempDir dir;
    auto world = savetest::SmallWorld();
    // These two edits are the 2 faults counted in the summary below; the 9 records are those of
    // SmallWorld, so a change to that fixture changes the expected text.
    world.records[1]->_keyId = 42;                         // the chest's key is gone
    world.records[0]->_serializeblePosition->_posX = NAN;  // and the player is nowhere
    savetest::WriteFileBytes(dir / "mendable.sav", QVTPC::save::WriteSave(world));
    auto checked = Tool("check '" + (dir / "mendable.sav").string() + "'");
    // Faults that loading mends are warnings, so the exit code stays 0, unlike the missing player
    // above.
    EXPECT_EQ(checked.code, 0) << checked.text;
    EXPECT_NE(checked.text.find("warning: record 1 (LockedContainerObj): _keyId names identity 42"),
              std::string::npos)
        << checked.text;
    EXPECT_NE(checked.text.find("warning: record 0 (QVTPC.HumanoidObject): _serializeblePosition holds a "
                                "non-finite position"),
              std::string::npos)
        << checked.text;
    EXPECT_NE(checked.text.find("loadable world: 9 records in a list; the game mends the 2 faults"),
              std::string::npos)
        << checked.text;

    const std::string dump = (dir / "mendable.json").string();
    auto dumped = Tool("dump '" + (dir / "mendable.sav").string() + "'");
    ASSERT_EQ(dumped.code, 0);
    // The dump succeeds with the NaN written as text, which lets the bad value reach build.
    savetest::WriteFileBytes(dump, std::vector<std::uint8_t>(dumped.text.begin(), dumped.text.end()));
    auto refused = Tool("build '" + dump + "' '" + (dir / "out.sav").string() + "'");
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.text.find("not finite"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find("record 0 (QVTPC.HumanoidObject): _serializeblePosition"), std::string::npos)
        << refused.text;
    // A refused build must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.sav"));

    auto sound = Tool("check '" + (savetest::DataDir() / "reference_list.sav").string() + "'");
    EXPECT_EQ(sound.code, 0);
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the phrase.
    EXPECT_EQ(sound.text.rfind("valid world: ", 0), 0u) << sound.text;
    EXPECT_EQ(sound.text.find("warning"), std::string::npos) << sound.text;
}

}  // namespace
