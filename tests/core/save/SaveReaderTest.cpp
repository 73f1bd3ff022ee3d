// The direct reader (bytes straight to records) against the generic one (an
// object graph first, then records by member name): on every file, either the
// direct one steps aside, or both give the very same world. Every file the
// writer makes must take the direct road; damaged and odd files may take
// either, but never give another world or a world where the generic reader
// gives an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "core/save/SaveJson.hpp"
#include "tests/core/save/BigWorld.hpp"
#include "tests/core/save/MonoTool.hpp"
#include "tests/core/save/RandomWorld.hpp"
#include "tests/core/save/SaveFixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace QVTPC::save;

enum class Road { Direct, Generic, Refused };

// Both readers on one file. Answers which road ReadSave takes for it; a
// difference between the two is a test failure.
Road Compare(std::span<const std::uint8_t> bytes, const std::string& what) {
    std::optional<StoredWorld> direct;
    try {
        direct = ReadSaveDirect(bytes);
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": the direct reader threw " << e.what();
        return Road::Refused;
    }
    std::optional<StoredWorld> generic;
    std::string error;
    try {
        generic = ReadSaveThroughGraph(bytes);
    } catch (const SaveError& e) {
        error = e.what();
    }
    if (!direct) return generic ? Road::Generic : Road::Refused;
    if (!generic) {
        ADD_FAILURE() << what << ": the direct reader gave a world, the generic one: " << error;
        return Road::Direct;
    }
    EXPECT_EQ(direct->root, generic->root) << what;
    EXPECT_EQ(direct->records.size(), generic->records.size()) << what;
    // The bytes written again hold every value bit for bit and the collections'
    // bookkeeping, which equality of the records leaves out.
    EXPECT_TRUE(WriteSave(*direct) == WriteSave(*generic)) << what;
    EXPECT_EQ(DumpJson(*direct), DumpJson(*generic)) << what;
    return Road::Direct;
}

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> FilesUnder(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SaveReader, TheWritersFilesTakeTheDirectRoadAndReadAsTheGenericOnesDo) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty list root", WriteSave(StoredWorld{})});
    StoredWorld emptyArray;
    emptyArray.root = RootKind::array;
    cases.push_back({"empty array root", WriteSave(emptyArray)});
    cases.push_back({"small world", WriteSave(savetest::SmallWorld())});
    cases.push_back({"benchmark world", WriteSave(savetest::BigWorld())});
    for (const char* file : {"reference_list", "reference_array"}) {
        const auto bytes = savetest::ReadFileBytes(savetest::DataDir() / (std::string(file) + ".sav"));
        cases.push_back({std::string(file) + " written again", WriteSave(ReadSave(bytes))});
    }
    for (std::uint32_t seed = 1; seed <= 80; ++seed)
        cases.push_back({"random world " + std::to_string(seed), WriteSave(savetest::RandomWorld(seed).Make())});
    for (const auto& c : cases) EXPECT_EQ(Compare(c.bytes, c.name), Road::Direct) << c.name;
}

// The formatter's own files: the same worlds either way.
TEST(SaveReader, TheFormattersFilesReadAlike) {
    for (const char* file : {"reference_list", "reference_array"}) {
        const auto bytes = savetest::ReadFileBytes(savetest::DataDir() / (std::string(file) + ".sav"));
        EXPECT_EQ(Compare(bytes, file), Road::Direct) << file;
    }
}

// A file of a shape the direct reader does not know still loads, on the
// generic road: here an object nobody refers to before the end.
TEST(SaveReader, AShapeOfItsOwnFallsToTheGenericReader) {
    const auto good = WriteSave(savetest::SmallWorld());
    auto odd = good;
    ASSERT_EQ(odd.back(), 11);  // MessageEnd
    const std::uint8_t text[] = {6, 0xFF, 0xFF, 0xFF, 0x7F, 3, 'o', 'd', 'd'};  // BinaryObjectString
    odd.insert(odd.end() - 1, std::begin(text), std::end(text));
    EXPECT_FALSE(ReadSaveDirect(odd).has_value());
    EXPECT_EQ(Compare(odd, "an extra string"), Road::Generic);
    EXPECT_TRUE(WriteSave(ReadSave(odd)) == good);
}

// Kept fuzz inputs of every target and the serialiser's test streams: odd
// bytes of every kind, each read alike or left to the generic reader.
TEST(SaveReader, KeptOddInputsReadAlike) {
    const fs::path data = fs::path(SKV_SOURCE_DIR) / "tests" / "data";
    std::size_t files = 0;
    for (const fs::path& dir : {data / "saves" / "regressions", data / "nrbf", data / "fuzz"}) {
        for (const auto& f : FilesUnder(dir)) {
            Compare(ReadFile(f), f.filename().string());
            ++files;
        }
    }
    EXPECT_GT(files, 0u);
}

// Damaged copies of writer files: bytes changed at random, cut short, or
// with a byte dropped or doubled. Many still read on the direct road (a
// changed position or count), many fall to the generic one; none may differ.
TEST(SaveReader, DamagedFilesReadAlikeOrTakeTheGenericRoad) {
    std::vector<std::vector<std::uint8_t>> originals;
    originals.push_back(savetest::ReadFileBytes(savetest::DataDir() / "reference_list.sav"));
    originals.push_back(WriteSave(savetest::SmallWorld()));
    for (std::uint32_t seed : {3u, 7u, 11u}) originals.push_back(WriteSave(savetest::RandomWorld(seed).Make()));
    originals.erase(std::remove_if(originals.begin(), originals.end(),
                                   [](const auto& b) { return b.size() > 200000; }),
                    originals.end());
    std::uint32_t state = 2024;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    int direct = 0, generic = 0;
    for (int round = 0; round < 3000; ++round) {
        auto bytes = originals[static_cast<std::size_t>(round) % originals.size()];
        switch (next() % 4) {
            case 0:
                bytes.resize(next() % bytes.size());
                break;
            case 1:
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(next() % bytes.size()));
                break;
            case 2: {
                const auto at = next() % bytes.size();
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes[at]);
                break;
            }
            default:
                for (int f = 1 + static_cast<int>(next() % 3); f > 0; --f)
                    bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next() >> 24);
                break;
        }
        switch (Compare(bytes, "round " + std::to_string(round))) {
            case Road::Direct:
                ++direct;
                break;
            case Road::Generic:
                ++generic;
                break;
            case Road::Refused:
                break;
        }
        if (HasFailure()) break;
    }
    // Both roads are really exercised by the damage.
    EXPECT_GT(direct, 0);
    EXPECT_GT(generic, 0);
}

}  // namespace
