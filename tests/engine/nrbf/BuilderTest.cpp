// Graphs built with the runtime helpers must be the bytes the reference
// formatter writes for the same .NET objects (compared with committed
// probe fixtures), and the List/Dictionary replays must match the runtime.
#include <gtest/gtest.h>

#include "engine/nrbf/Nrbf.hpp"
#include "tests/engine/nrbf/MonoProbe.hpp"

namespace nrbf = engine::nrbf;
using nrbf::PrimitiveType;
using nrbf::Type;
using nrbf::Value;

namespace {

const Type kInt = Type::Primitive(PrimitiveType::Int32);

TEST(NrbfBuilder, ListOfIntsMatchesTheFormatter) {
    nrbf::Graph g;
    nrbf::Builder b(g);
    nrbf::ListModel m;
    std::vector<Value> items;
    for (int i = 1; i <= 5; ++i) {
        m.Add();
        items.push_back(Value::Int32(i));
    }
    auto bytes = nrbf::Write(g, b.List(kInt, items, m));
    EXPECT_TRUE(bytes == nrbf_test::ReadFile(nrbf_test::MonoSamples() / "ints_list.bin"));
}

TEST(NrbfBuilder, IntDictionaryWithReusedSlotsMatchesTheFormatter) {
    // byId[i*7] = "v"+i for i < 10; Remove(14); Remove(0); byId[99] = "n"; byId[0] = "z".
    nrbf::DictionaryModel d;
    std::map<int64_t, std::string> values;
    for (int i = 0; i < 10; ++i) {
        d.Set(i * 7);
        values[i * 7] = "v" + std::to_string(i);
    }
    d.Remove(14);
    d.Remove(0);
    d.Set(99);
    d.Set(0);
    values.erase(14);
    values[99] = "n";
    values[0] = "z";
    nrbf::Graph g;
    nrbf::Builder b(g);
    std::vector<std::pair<Value, Value>> entries;
    for (int64_t k : d.SlotOrder()) {
        entries.emplace_back(Value::Int32(static_cast<int32_t>(k)), Value::Ref(b.String(values[k])));
    }
    auto bytes = nrbf::Write(g, b.Dictionary(kInt, Type::String(), entries, d.version(), d.hashSize()));
    auto mono = nrbf_test::ReadFile(nrbf_test::FixtureDir() / "int_dict.bin");
    EXPECT_TRUE(bytes == mono) << "first difference at "
                               << (std::mismatch(bytes.begin(), bytes.end(), mono.begin()).first -
                                   bytes.begin());
}

TEST(NrbfBuilder, ListAndDictionaryReplaysFollowTheRuntime) {
    // Figures observed from the runtime: bucket counts by number of adds,
    // list capacities by number of adds, and the version counters.
    nrbf::DictionaryModel d;
    std::vector<int32_t> sizes;
    for (int i = 0; i < 120; ++i) {
        d.Set(i);
        if (i == 0 || i == 3 || i == 7 || i == 17 || i == 37 || i == 89) sizes.push_back(d.hashSize());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 7, 17, 37, 89, 197}));
    EXPECT_EQ(d.version(), 120);
    d.Set(5);
    EXPECT_EQ(d.version(), 121);  // overwrite counts
    EXPECT_TRUE(d.Remove(5));
    EXPECT_FALSE(d.Remove(999));
    EXPECT_EQ(d.version(), 122);
    d.Clear();
    d.Clear();
    EXPECT_EQ(d.version(), 124);  // Clear counts even when empty
    EXPECT_EQ(d.hashSize(), 197);
    EXPECT_EQ(nrbf::DictionaryModel(5).hashSize(), 7);
    EXPECT_EQ(nrbf::DictionaryModel(0).hashSize(), 0);

    nrbf::ListModel l;
    std::vector<int32_t> caps;
    for (int i = 0; i < 20; ++i) {
        l.Add();
        caps.push_back(l.capacity());
    }
    EXPECT_EQ(caps[0], 4);
    EXPECT_EQ(caps[4], 8);
    EXPECT_EQ(caps[8], 16);
    EXPECT_EQ(caps[16], 32);
    nrbf::ListModel r;
    r.AddRange(5);
    EXPECT_EQ(r.capacity(), 5);
    EXPECT_EQ(r.version(), 1);
    EXPECT_EQ(nrbf::ListModel::FromCollection(3).capacity(), 3);
    EXPECT_EQ(nrbf::ListModel::FromCollection(3).version(), 0);
}

TEST(NrbfBuilder, InheritedFieldsAreNamedAndRepeatedAsTheFormatterDoes) {
    const std::string lib = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    Type pose = Type::Class("QVTPC.Pose", lib);
    nrbf::ClassDecl root{"QVTPC.Root",
                         lib,
                         nullptr,
                         {{"_uniqID", nrbf::Access::Private, kInt},
                          {"_prefubID", nrbf::Access::Protected, kInt},
                          {"_serializeblePosition", nrbf::Access::Protected, pose},
                          {"Pub", nrbf::Access::Public, kInt}}};
    nrbf::ClassDecl middle{
        "QVTPC.Middle",
        lib,
        &root,
        {{"_midProt", nrbf::Access::Protected, kInt}, {"_midPriv", nrbf::Access::Private, kInt}}};
    std::vector<std::string> names;
    for (const auto& m : nrbf::StreamMembers(middle)) names.push_back(m.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"_midProt", "_midPriv", "_prefubID", "_serializeblePosition", "Pub",
                                        "Root+_uniqID", "Root+_prefubID", "Root+_serializeblePosition"}));
    // The Middle(5) record of the world fixture, built from its field values.
    nrbf::Graph want = nrbf::Read(nrbf_test::ReadFile(nrbf_test::FixtureDir() / "world.bin"));
    const auto& items = want.at(want.Member(want.root, "_items")->object).values;
    nrbf::Handle mid = items[7].object;
    ASSERT_EQ(want.ClassName(mid), "QVTPC.Middle");
    nrbf::Graph g;
    nrbf::Builder b(g);
    std::vector<Value> fields = {Value::Int32(5),  Value::Int32(7), Value::Null(),
                                 Value::Int32(50), Value::Int32(6), Value::Int32(7)};
    nrbf::Handle h = b.Instance(middle, fields);
    EXPECT_EQ(g.LayoutOf(h), want.LayoutOf(mid));
    EXPECT_EQ(g.at(h).values, want.at(mid).values);
}

}  // namespace
