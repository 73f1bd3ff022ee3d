// The save file's byte format on committed reference files: reading what
// the standard formatter wrote, writing and reading back, and rejecting
// damaged or foreign streams with a clear error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

using namespace QVTPC::save;
using savetest::DataDir;
using savetest::ReadFileBytes;
using savetest::ReadFileText;

class ReferenceFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ReferenceFiles, LoadWithTheFormattersContent) {
    const std::string name = GetParam();
    StoredWorld w = ReadSave(ReadFileBytes(DataDir() / (name + ".sav")));
    EXPECT_EQ(DumpJson(w), ReadFileText(DataDir() / (name + ".json")));
    EXPECT_EQ(FindInvariantViolation(w), std::nullopt);
}

TEST_P(ReferenceFiles, WriteAndReadBackTheSameWorld) {
    const std::string name = GetParam();
    StoredWorld w = ReadSave(ReadFileBytes(DataDir() / (name + ".sav")));
    StoredWorld again = ReadSave(WriteSave(w));
    EXPECT_EQ(again.root, w.root);
    EXPECT_EQ(DumpJson(again), DumpJson(w));
}

INSTANTIATE_TEST_SUITE_P(Roots, ReferenceFiles, ::testing::Values("reference_list", "reference_array"));

TEST(SaveFormat, ArrayRootLoadsTheSameRecordsAsListRoot) {
    StoredWorld list = ReadSave(ReadFileBytes(DataDir() / "reference_list.sav"));
    StoredWorld array = ReadSave(ReadFileBytes(DataDir() / "reference_array.sav"));
    EXPECT_EQ(list.root, RootKind::list);
    EXPECT_EQ(array.root, RootKind::array);
    EXPECT_EQ(list.records, array.records);
}

TEST(SaveFormat, KeepsCollectionBookkeepingOfTheFile) {
    StoredWorld w = ReadSave(ReadFileBytes(DataDir() / "reference_list.sav"));
    const auto& npc = *w.records.at(1);
    // Emptied by a removal: buckets exist, no entries. Never filled: no buckets.
    ASSERT_TRUE(npc._collectebleInventar && npc._equipedAmmos);
    EXPECT_EQ(npc._collectebleInventar->hashSize, 3);
    EXPECT_TRUE(npc._collectebleInventar->entries.empty());
    EXPECT_EQ(npc._equipedAmmos->hashSize, 0);
    const auto& player = *w.records.at(0);
    ASSERT_TRUE(player._inventory);
    EXPECT_EQ(player._inventory->capacity, 4);
    EXPECT_EQ(player._inventory->version, 2);
}

TEST(SaveFormat, TruncatedFileIsRejectedWithItsOffset) {
    const auto bytes = WriteSave(savetest::SmallWorld());
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{17}, bytes.size() / 3,
                            bytes.size() / 2, bytes.size() - 1}) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        try {
            ReadSave(part);
            ADD_FAILURE() << "a file cut at " << cut << " bytes was accepted";
        } catch (const SaveError& e) {
            ASSERT_TRUE(e.offset().has_value()) << e.what();
            EXPECT_LE(*e.offset(), cut);
            EXPECT_NE(std::string(e.what()).find("byte " + std::to_string(*e.offset())), std::string::npos)
                << e.what();
        }
    }
}

// Replaces a same-length text in the stream, e.g. to rename a class.
std::vector<std::uint8_t> Patch(std::vector<std::uint8_t> bytes, std::string_view from, std::string_view to) {
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(it, bytes.end()) << from;
    if (it != bytes.end()) std::copy(to.begin(), to.end(), it);
    return bytes;
}

TEST(SaveFormat, RejectsWhatTheSchemaDoesNotHold) {
    const auto good = ReadFileBytes(DataDir() / "reference_list.sav");
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"QVTPC.FoodObject", "QVTPC.FoodObjecX", "FoodObjecX"},  // a class outside the schema
        {"Assembly-CSharp", "Assembly-CSharX", "not accepted: QVTPC.HumanoidObject"},  // another library
        {"_targetQuest", "_targetQuesX", "_targetQuest: missing"},  // a member renamed away
    };
    for (const auto& c : cases) {
        try {
            ReadSave(Patch(good, c.from, c.to));
            ADD_FAILURE() << c.from << " -> " << c.to << " was accepted";
        } catch (const SaveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A run of nulls takes five bytes however long it is: a few bytes claiming a
// world of many empty slots are refused before any slot is made, by the
// records a file of that size can hold or, far beyond, by the values its
// stream may have at all.
TEST(SaveFormat, SlotsAFileCannotHoldAreRefusedAtOnce) {
    auto put = [](std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    auto find = [](const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> pattern) {
        const auto it = std::search(b.begin(), b.end(), pattern.begin(), pattern.end());
        EXPECT_NE(it, b.end());
        return static_cast<std::size_t>(it - b.begin());
    };
    struct Case {
        std::int32_t slots;
        const char* message;
    };
    const Case cases[] = {{60'000, "60000 records are more than a file of"}, {16'000'000, "array too large"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        // The empty world's root list: items array 3 of 1000 null slots.
        auto list = WriteSave(StoredWorld{});
        put(list, find(list, {9, 3, 0, 0, 0}) + 5, c.slots);                    // _size
        put(list, find(list, {7, 3, 0, 0, 0, 0, 1, 0, 0, 0}) + 10, c.slots);  // array length
        put(list, find(list, {14, 0xE8, 3, 0, 0}) + 1, c.slots);               // null run
        StoredWorld emptyArray;
        emptyArray.root = RootKind::array;
        auto array = WriteSave(emptyArray);  // an array of no slots, no run
        put(array, find(array, {7, 1, 0, 0, 0, 0, 1, 0, 0, 0}) + 10, c.slots);
        std::uint8_t run[5] = {14};  // ObjectNullMultiple
        std::memcpy(run + 1, &c.slots, 4);
        array.insert(array.end() - 1, std::begin(run), std::end(run));
        for (const auto* bytes : {&list, &array}) {
            try {
                ReadSave(*bytes);
                ADD_FAILURE() << "a world of " << c.slots << " slots in " << bytes->size() << " bytes was read";
            } catch (const SaveError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
}

TEST(SaveFormat, RootOfAnotherTypeIsRejected) {
    // A stream whose root is a bare record, not a list or an array of them.
    EXPECT_NO_THROW(ReadSave(WriteSave(savetest::SmallWorld())));
    EXPECT_THROW(ReadSave(std::vector<std::uint8_t>{0, 1, 0, 0, 0, 255, 255, 255, 255, 1, 0,   0, 0,
                                                    0, 0, 0, 0, 6, 1,   0,   0,   0,   1, 'x', 11}),
                 SaveError);
}

}  // namespace

namespace {

// Damaged bytes anywhere: the reader answers with a SaveError or a world,
// never with another failure (a crash, a logic error from a wrong-typed value).
TEST(SaveFormat, DamagedBytesGiveASaveErrorOrAWorld) {
    const auto good = savetest::ReadFileBytes(savetest::DataDir() / "reference_list.sav");
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2000; ++round) {
        auto bytes = good;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next() >> 24);
        try {
            QVTPC::save::ReadSave(bytes);
        } catch (const QVTPC::save::SaveError&) {
        } catch (const std::exception& e) {
            FAIL() << "round " << round << ": " << e.what();
        }
    }
}

}  // namespace

namespace {

// What the reader hands on must be exactly what the writer needs to give the same
// bytes again: a large world of every record class, saved, loaded and saved again.
TEST(SaveFormat, SavingWhatWasLoadedGivesTheSameBytes) {
    using namespace QVTPC::save;
    StoredWorld w = savetest::SmallWorld();
    const std::size_t small = w.records.size();
    for (int i = 0; i < 3000; ++i) {
        StoredRecord r = *w.records.at(static_cast<std::size_t>(i) % small);
        r._uniqID = 100 + i;
        if (r._serializeblePosition) r._serializeblePosition->_posX = static_cast<float>(i) * 0.37f;
        if (r._humAiKnowelegeBase && r._humAiKnowelegeBase->journalLogs)
            r._humAiKnowelegeBase->journalLogs->items.push_back(StoredJournalLog{i, "entry " + std::to_string(i)});
        w.records.emplace_back(std::move(r));
    }
    const auto bytes = WriteSave(w);
    const auto again = WriteSave(ReadSave(bytes));
    EXPECT_EQ(again.size(), bytes.size());
    const auto diff = std::mismatch(again.begin(), again.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(diff.first == again.end()) << "first difference at byte " << (diff.first - again.begin());
}

}  // namespace
