// The save writer goes straight from the stored world to bytes; the generic
// road (an object graph written by the graph writer, which the formatter
// interop tests hold to the formatter's own bytes) must give the very same
// file for every world: the files the formatter wrote, the benchmark world,
// and random worlds that reach every bookkeeping case of the collections
// (never-filled and emptied dictionaries, empty lists sharing their array,
// padded capacities, nulls in lists and in the root, root growth past 1000).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/save/SaveFormat.hpp"
#include "tests/core/save/BigWorld.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/RandomWorld.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC::save;

void ExpectSameBytes(const StoredWorld& w, const std::string& what) {
    const auto direct = WriteSave(w);
    const auto graph = WriteSaveThroughGraph(w);
    ASSERT_EQ(direct.size(), graph.size()) << what;
    const auto diff = std::mismatch(direct.begin(), direct.end(), graph.begin(), graph.end());
    EXPECT_TRUE(diff.first == direct.end()) << what << ": first difference at byte "
                                            << (diff.first - direct.begin());
}

TEST(SaveWriter, GivesTheGraphWritersBytes) {
    struct Case {
        std::string name;
        StoredWorld world;
    };
    std::vector<Case> cases;
    cases.push_back({"empty list root", StoredWorld{}});
    StoredWorld emptyArray;
    emptyArray.root = RootKind::array;
    cases.push_back({"empty array root", emptyArray});
    cases.push_back({"small world", savetest::SmallWorld()});
    for (const char* file : {"reference_list", "reference_array"})
        cases.push_back({file, ReadSave(savetest::ReadFileBytes(savetest::DataDir() / (std::string(file) + ".sav")))});
    cases.push_back({"benchmark world", savetest::BigWorld()});
    for (const auto& c : cases) ExpectSameBytes(c.world, c.name);
}

TEST(SaveWriter, GivesTheGraphWritersBytesForRandomWorlds) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const StoredWorld w = savetest::RandomWorld(seed).Make();
        ExpectSameBytes(w, "seed " + std::to_string(seed));
        if (HasFailure()) break;
    }
}

// What the reader gives back is written again to the same bytes.
TEST(SaveWriter, LoadingAndSavingAgainKeepsTheBytes) {
    for (std::uint32_t seed = 100; seed < 110; ++seed) {
        const auto bytes = WriteSave(savetest::RandomWorld(seed).Make());
        EXPECT_TRUE(WriteSave(ReadSave(bytes)) == bytes) << "seed " << seed;
    }
    const auto big = WriteSave(savetest::BigWorld());
    EXPECT_TRUE(WriteSave(ReadSave(big)) == big);
}

}  // namespace
