// Interoperability with the standard .NET binary formatter (Mono's, driven
// through tools/mono): what we write it reads and writes again to the very
// same bytes, and what it writes we read with the same content.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC::save;
using savetest::MonoTool;
using savetest::ReadFileBytes;
using savetest::TempDir;
using savetest::WriteFileBytes;

std::string MonoDump(const std::filesystem::path& file) {
    auto r = MonoTool::Get().Run({"dump", file.string()});
    EXPECT_EQ(r.exitCode, 0) << "reference dump of " << file;
    return r.out;
}

// Our bytes are read by the formatter and written again byte for byte, and
// the formatter sees the content we meant.
void ExpectFormatterAgrees(const StoredWorld& w, const TempDir& dir) {
    const auto ours = WriteSave(w);
    WriteFileBytes(dir / "ours.sav", ours);
    auto rt = MonoTool::Get().Run({"roundtrip", (dir / "ours.sav").string(), (dir / "theirs.sav").string()});
    ASSERT_EQ(rt.exitCode, 0);
    const auto theirs = ReadFileBytes(dir / "theirs.sav");
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_TRUE(theirs == ours) << "the formatter rewrote our file differently";
    EXPECT_EQ(MonoDump(dir / "ours.sav"), DumpJson(w));
}

class FormatterWrittenWorld : public ::testing::TestWithParam<const char*> {};

TEST_P(FormatterWrittenWorld, LoadsWithTheSameContentAndSavesBackExactly) {
    TempDir dir;
    const auto ref = dir / "reference.sav";
    auto r = MonoTool::Get().Run({"write-sample", ref.string(), GetParam()});
    ASSERT_EQ(r.exitCode, 0);
    const std::string theirDump = MonoDump(ref);
    StoredWorld w = ReadSave(ReadFileBytes(ref));
    EXPECT_EQ(DumpJson(w), theirDump);
    EXPECT_EQ(FindInvariantViolation(w), std::nullopt);
    ExpectFormatterAgrees(w, dir);
}

INSTANTIATE_TEST_SUITE_P(Roots, FormatterWrittenWorld, ::testing::Values("list", "array"));

TEST(SaveInterop, OurWorldIsRewrittenByteIdentical) {
    TempDir dir;
    ExpectFormatterAgrees(savetest::SmallWorld(), dir);
}

TEST(SaveInterop, EmptyWorldAndGrownCollections) {
    TempDir dir;
    StoredWorld empty;
    ExpectFormatterAgrees(empty, dir);

    // Collections past their first growth steps and a registry list past 1000.
    StoredWorld w = savetest::SmallWorld();
    auto& player = *w.records[0];
    for (int i = 0; i < 40; ++i) player._humAiKnowelegeBase->completedDialogs->items.push_back(i);
    for (std::int32_t k : {0, 3, 4, 5, 6, 8})
        player._specifidParams->entries.push_back({k, static_cast<float>(k) / 3});
    for (int id = 100; id < 1300; ++id) {
        StoredRecord r;
        r.cls = RecordClass::TakebleObject;
        r._uniqID = id;
        r._prefubID = 1800;
        r._serializeblePosition = Pose{};
        w.records.push_back(r);
    }
    ExpectFormatterAgrees(w, dir);
}

TEST(SaveInterop, FloatTextMatchesTheReferenceProgram) {
    // Random bit patterns through both programs' float printing.
    TempDir dir;
    StoredWorld w = savetest::SmallWorld();
    std::mt19937 rng(1234);
    auto randomFloat = [&] {
        for (;;) {
            float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
            if (std::isfinite(f)) return f;
        }
    };
    for (int id = 100; id < 1100; ++id) {
        StoredRecord r;
        r.cls = RecordClass::Animals;
        r._uniqID = id;
        r._prefubID = 3001;
        Pose p{};
        p._posX = randomFloat();
        p._posY = randomFloat();
        p._posZ = randomFloat();
        p._rotX = randomFloat();
        p._rotY = randomFloat();
        p._rotZ = randomFloat();
        r._serializeblePosition = p;
        r._homePosX = randomFloat();
        r._homePosY = static_cast<float>(rng() % 100000) / 100.0f;
        r._homePosZ = std::ldexp(static_cast<float>(rng() % 1000), -static_cast<int>(rng() % 160));
        w.records.push_back(r);
    }
    ExpectFormatterAgrees(w, dir);
}

}  // namespace
