// Reading committed reference-formatter fixtures (no Mono needed) and
// rejecting malformed or hostile streams with a located error.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/nrbf/Nrbf.hpp"
#include "tests/engine/nrbf/MonoProbe.hpp"

namespace nrbf = engine::nrbf;
using nrbf::Graph;
using nrbf::Value;
using nrbf_test::FixtureDir;
using nrbf_test::ReadFile;

namespace {

// Reads stored streams into object graphs and checks their contents, then feeds cut, hand-made and
// saved inputs to the reader to see how it refuses them. A fixture goes from file name to bytes to
// Graph, and the tests walk that graph from its root by following the object handle held in each
// member's Value. The hand-made streams are put together from Header, Cat and ObjArray, so a case
// spells out just the bytes that matter to it.
Graph Fixture(const char* name) {
    return nrbf::Read(ReadFile(FixtureDir() / name));
}

TEST(NrbfReader, WorldFixtureHasInheritedFieldsListsDictionariesAndSharing) {
    Graph g = Fixture("world.bin");
    ASSERT_TRUE(
        g.ClassName(g.root).starts_with("System.Collections.Generic.List`1[[QVTPC.Root, Assembly-CSharp"));
    // The list holds 8 items in a backing array of 8, so here no spare slots follow the items. Two
    // of the items are null references.
    EXPECT_EQ(g.Member(g.root, "_size")->AsInt32(), 8);
    const auto& items = g.at(g.Member(g.root, "_items")->object);
    ASSERT_EQ(items.values.size(), 8u);
    EXPECT_TRUE(items.values[2].isNull());
    EXPECT_TRUE(items.values[3].isNull());

    nrbf::Handle leaf = items.values[1].object;
    EXPECT_EQ(g.ClassName(leaf), "QVTPC.Leaf");
    // The order matters: the leaf's own layout comes first, then the fields of its bases under a
    // "Middle+" or "Root+" prefix. A name such as _prefubID appears once per level, and the prefix
    // is what tells the copies apart.
    const auto& names = g.LayoutOf(leaf).memberNames;
    std::vector<std::string> expected = {"_name",
                                         "_inv",
                                         "_stock",
                                         "_kind",
                                         "_midProt",
                                         "_prefubID",
                                         "_serializeblePosition",
                                         "Pub",
                                         "Middle+_midProt",
                                         "Middle+_midPriv",
                                         "Middle+_prefubID",
                                         "Middle+_serializeblePosition",
                                         "Root+_uniqID",
                                         "Root+_prefubID",
                                         "Root+_serializeblePosition"};
    EXPECT_EQ(names, expected);
    // The layout has no plain _uniqID, only Root+_uniqID, so Field has to find the inherited entry
    // from the bare name. The calls to Member in this test pass names just as the layout spells
    // them.
    EXPECT_EQ(g.Field(leaf, "_uniqID")->AsInt32(), 1);
    EXPECT_EQ(g.Field(leaf, "_midPriv")->AsInt32(), 3);
    EXPECT_EQ(*g.StringOf(*g.Member(leaf, "_name")), "Åsa åäö 世界");

    // List<int> with 5 items has capacity 8 and trailing zeros.
    nrbf::Handle inv = g.Member(leaf, "_inv")->object;
    const auto& invItems = g.at(g.Member(inv, "_items")->object);
    ASSERT_EQ(invItems.values.size(), 8u);
    EXPECT_EQ(invItems.values[4].AsInt32(), 104);
    EXPECT_EQ(invItems.values[7].AsInt32(), 0);

    // Dictionary entries in slot order: the removed Gold slot was reused by None.
    nrbf::Handle stock = g.Member(leaf, "_stock")->object;
    EXPECT_EQ(g.Member(stock, "HashSize")->AsInt32(), 3);
    const auto& kvps = g.at(g.Member(stock, "KeyValuePairs")->object);
    std::vector<int32_t> keys;
    // A key is an enum stored as an object of its own, so its number lies one handle further down,
    // in value__.
    for (const Value& kv : kvps.values)
        keys.push_back(g.Member(g.Member(kv.object, "key")->object, "value__")->AsInt32());
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2}));

    // A dictionary that never held anything has only three members.
    nrbf::Handle never = g.Member(items.values[5].object, "_stock")->object;
    EXPECT_EQ(g.LayoutOf(never).memberNames.size(), 3u);
    // The same pose object is shared by the first and the seventh record.
    EXPECT_EQ(g.Field(items.values[0].object, "_serializeblePosition")->object,
              g.Field(items.values[6].object, "_serializeblePosition")->object);
    // Both dictionaries' comparers are one shared object.
    EXPECT_EQ(g.Member(stock, "Comparer")->object, g.Member(never, "Comparer")->object);
}

TEST(NrbfReader, PrimitivesFixtureDecodesEveryPrimitiveType) {
    Graph g = Fixture("prims.bin");
    // The lambda dereferences the lookup at once, so each name passed to it must exist in the
    // fixture.
    auto m = [&](const char* n) { return *g.Member(g.root, n); };
    EXPECT_TRUE(m("b").AsBool());
    EXPECT_EQ(m("u8").bits, 200u);
    // Small signed values are kept sign-extended in the 64-bit field: -5 reads back as -5 only if
    // the upper bits are all ones.
    EXPECT_EQ(static_cast<int64_t>(m("i8").bits), -5);
    EXPECT_EQ(m("c").bits, 0xE9u);
    // U+20AC takes three bytes in UTF-8 and U+00E9 above takes two, so both multi-byte lengths are
    // covered.
    EXPECT_EQ(m("c3").bits, 0x20ACu);
    // Here bits is not the number but a key into g.decimals, which holds the decimal as text and
    // so keeps its exact digits.
    EXPECT_EQ(g.decimals.at(m("m").bits), "-12.345");
    EXPECT_EQ(m("dbl").AsDouble(), -0.5);
    EXPECT_EQ(static_cast<int64_t>(m("i16").bits), -300);
    EXPECT_EQ(m("i32").AsInt32(), -70000);
    EXPECT_EQ(m("i64").AsInt64(), INT64_MIN);
    EXPECT_EQ(m("f").AsSingle(), 1.1f);
    EXPECT_EQ(m("ts").bits, 15'000'000u);
    EXPECT_EQ(m("u32").bits, 4'000'000'000u);
    EXPECT_EQ(m("u64").bits, UINT64_MAX);
}

TEST(NrbfReader, ClassWhitelistRejectsUnknownClassesWithOffset) {
    auto bytes = ReadFile(FixtureDir() / "world.bin");
    nrbf::ReadOptions o;
    // The hook is asked about class names and returning false refuses one. The error must then
    // name that class and carry a position past the start of the stream.
    o.acceptClass = [](std::string_view cls, std::string_view) { return cls != "QVTPC.Middle"; };
    try {
        nrbf::Read(bytes, o);
        // FAIL returns from the test without throwing, so the catch below cannot swallow it.
        FAIL() << "accepted a class the hook refused";
    } catch (const nrbf::FormatError& e) {
        EXPECT_GT(e.offset(), 0u);
        EXPECT_NE(std::string(e.what()).find("QVTPC.Middle"), std::string::npos);
    }
}

TEST(NrbfReader, EveryTruncationIsACleanError) {
    for (const char* name :
         {"world.bin", "holder.bin", "prims.bin", "object_array.bin", "jagged.bin", "int_dict.bin"}) {
        auto bytes = ReadFile(FixtureDir() / name);
        // n stops one short of the full size, so each proper prefix is tried, including the empty
        // one, and the complete stream is not. An exception of another type also fails the check.
        for (size_t n = 0; n < bytes.size(); ++n) {
            std::span<const uint8_t> cut(bytes.data(), n);
            EXPECT_THROW(nrbf::Read(cut), nrbf::FormatError) << name << " cut at " << n;
        }
    }
}

// Small hand-made streams, each broken in one way.
std::vector<uint8_t> Header() {
    // Seventeen bytes: record type 0, then four little-endian 32-bit numbers, namely root id 1,
    // header id -1, major version 1 and minor version 0. The root id is why the usable cases below
    // give their first object id 1.
    return {0x00, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// ArraySingleObject id 1 with one element given by `element`.
std::vector<uint8_t> ObjArray(const std::vector<uint8_t>& element, int32_t length = 1) {
    std::vector<uint8_t> r = {0x10, 1, 0, 0, 0};
    // The length is written low byte first: 1 becomes 01 00 00 00 and 0x7FFFFFFF becomes FF FF FF
    // 7F. It is independent of how many elements are really supplied, which lets a case claim more
    // than it holds.
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i)));
    return Cat(Cat(r, element), {0x0B});
}

TEST(NrbfReader, MalformedStreamsAreRejectedWithTheirReason) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Some cases need arithmetic. The string prefix FF 01 means 127 + 1 * 128 = 255 bytes, but
    // only one follows. The primitive array's length bytes 00 00 00 01 mean 16,777,216 elements.
    // In "duplicate id" the array itself already took id 1 before its string element claims it.
    // The overlong prefix still has its continuation bit set in the fifth byte, more than a 32-bit
    // length can need.
    const std::vector<Case> cases = {
        {"no header", {0x0B}, "SerializedStreamHeader"},
        {"unknown record", Cat(Header(), {0x15}), "unexpected record type"},
        {"remoting record", Cat(Header(), {0x13}), "unexpected record type"},
        {"dangling reference", Cat(Header(), ObjArray({0x09, 7, 0, 0, 0})), "unknown object id 7"},
        {"duplicate id", Cat(Header(), ObjArray({0x06, 1, 0, 0, 0, 0})), "duplicate object id 1"},
        {"reference to inline value",
         Cat(Header(),
             ObjArray({0x04, 0xFE, 0xFF, 0xFF, 0xFF, 1, 'S', 0, 0, 0, 0, 0x09, 0xFE, 0xFF, 0xFF, 0xFF}, 2)),
         "inline value"},
        {"null run too long", Cat(Header(), ObjArray({0x0D, 5})), "null run"},
        {"huge array", Cat(Header(), ObjArray({0x0E, 0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF)),
         "too many values"},
        {"negative length", Cat(Header(), {0x10, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "negative"},
        {"primitive array longer than stream", Cat(Header(), {0x0F, 1, 0, 0, 0, 0, 0, 0, 1, 8}),
         "end of stream"},
        {"bad primitive code", Cat(Header(), {0x0F, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0}), "bad primitive"},
        {"string length past end", Cat(Header(), {0x06, 1, 0, 0, 0, 0xFF, 0x01, 'a'}), "end of stream"},
        {"overlong length prefix", Cat(Header(), {0x06, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
         "length prefix"},
        {"unknown metadata", Cat(Header(), {0x01, 1, 0, 0, 0, 9, 0, 0, 0, 0x0B}), "unknown metadata"},
        {"unknown library", Cat(Header(), {0x05, 1, 0, 0, 0, 1, 'C', 0, 0, 0, 0, 3, 0, 0, 0, 0x0B}),
         "unknown library"},
        {"members without types", Cat(Header(), {0x02, 1, 0, 0, 0, 1, 'C', 1, 0, 0, 0, 1, 'x', 0x0B}),
         "member types"},
        {"missing root", Cat(Header(), {0x06, 2, 0, 0, 0, 0, 0x0B}), "root object"},
        {"trailing bytes", Cat(Cat(Header(), {0x06, 1, 0, 0, 0, 0, 0x0B}), {0}), "trailing"},
        {"bad version", {0x00, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 0x0B}, "version"},
    };
    for (const Case& c : cases) {
        try {
            nrbf::Read(c.bytes);
            // ADD_FAILURE lets the loop go on, so one accepted stream does not hide the results of
            // the later cases.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const nrbf::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
            // An offset equal to the size is allowed, because a stream that ends too early fails
            // just past its last byte.
            EXPECT_LE(e.offset(), c.bytes.size()) << c.name;
        }
    }
}

TEST(NrbfReader, NestingDepthIsBounded) {
    // A value type whose one Object-typed member is again an inline record, 100 deep.
    std::vector<uint8_t> s = Header();
    for (int i = 0; i < 100; ++i) {
        // Ids run from -2 down to -101, so no two records share one and none meets the array's id
        // 1.
        int32_t id = -(i + 2);
        std::vector<uint8_t> rec = {0x04};
        for (int b = 0; b < 4; ++b) rec.push_back(static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * b)));
        // Class name "S", one member named "v", and type code 2, which is Object. The member's
        // value is whatever record comes next, and that is what nests the records.
        rec.insert(rec.end(), {1, 'S', 1, 0, 0, 0, 1, 'v', 0x02});
        // Only the outermost record is preceded by the array header. It supplies the root object
        // with id 1, which the stream header asks for.
        if (i == 0) s = Cat(s, {0x10, 1, 0, 0, 0, 1, 0, 0, 0});
        s = Cat(s, rec);
    }
    // The innermost member gets a null record, and the end record closes the stream.
    s = Cat(s, {0x0A, 0x0B});
    nrbf::ReadOptions o;
    o.limits.maxDepth = 16;
    EXPECT_THROW(nrbf::Read(s, o), nrbf::FormatError);
    // The same bytes must pass under a higher limit. This shows that the refusal above came from
    // the depth and not from a mistake in the stream.
    o.limits.maxDepth = 200;
    EXPECT_NO_THROW(nrbf::Read(s, o));
}

TEST(NrbfReader, RegressionInputsGiveACleanResult) {
    auto dir = FixtureDir() / "regressions";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bin") continue;
        auto bytes = ReadFile(entry.path());
        // FormatError and invalid_argument both count as acceptable outcomes. Any other exception
        // escapes and fails the test, as does a missing directory, since the iterator then throws.
        try {
            Graph g = nrbf::Read(bytes);
            nrbf::Write(g);  // whatever was read can be written
        } catch (const nrbf::FormatError&) {
        } catch (const std::invalid_argument&) {
        }
    }
}

}  // namespace
