// Graphs built with the runtime helpers must be the bytes the reference
// formatter writes for the same .NET objects (compared with committed
// probe fixtures), and the List/Dictionary replays must match the runtime.
#include <gtest/gtest.h>

#include <map>

#include "engine/nrbf/Nrbf.hpp"
#include "tests/engine/nrbf/MonoProbe.hpp"

namespace nrbf = engine::nrbf;
using nrbf::PrimitiveType;
using nrbf::Type;
using nrbf::Value;

namespace {

// Builds object graphs with nrbf::Builder, serialises them with nrbf::Write and compares the bytes
// with fixtures or with what the reference formatter writes back. The contents and the bookkeeping
// travel separately: ListModel and DictionaryModel replay the adds and removes to obtain capacity,
// version, bucket count and slot order, while the tests keep the values in their own vectors and
// maps. Both sides must go through the same operations in step, or the stored counters stop
// matching the contents.
const Type kInt = Type::Primitive(PrimitiveType::Int32);

TEST(NrbfBuilder, ListOfIntsMatchesTheFormatter) {
    nrbf::Graph g;
    nrbf::Builder b(g);
    nrbf::ListModel m;
    std::vector<Value> items;
    for (int i = 1; i <= 5; ++i) {
        // One Add for each item, since the model's capacity is part of the output: five adds grow
        // it from 4 to 8, although only five values are stored.
        m.Add();
        items.push_back(Value::Int32(i));
    }
    auto bytes = nrbf::Write(g, b.List(kInt, items, m));
    EXPECT_TRUE(bytes == nrbf_test::ReadFile(nrbf_test::MonoSamples() / "ints_list.bin"));
}

// Freed slots are reused last in, first out. Keys 0 and 14 sit in slots 0 and 2; after removing 14
// and then 0, key 99 takes slot 0 and the new key 0 takes slot 2. The slot order is then 99, 7, 0,
// 21 and so on up to 63. Ten sets, two removes and two more sets bring the version to 14, and the
// bucket count is 17.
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
    // Entries go out in slot order, not in the sorted order of the map, which would begin 0, 7,
    // 21. The lookup with [] would insert an empty string for an absent key, so the map must hold
    // the same keys as the model.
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
        // These are the adds that find the table full: the 1st, 4th, 8th, 18th, 38th and 90th. At
        // i = 3, for example, three buckets are taken and the fourth key moves the count to 7.
        if (i == 0 || i == 3 || i == 7 || i == 17 || i == 37 || i == 89) sizes.push_back(d.hashSize());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 7, 17, 37, 89, 197}));
    EXPECT_EQ(d.version(), 120);
    d.Set(5);
    EXPECT_EQ(d.version(), 121);  // overwrite counts
    EXPECT_TRUE(d.Remove(5));
    EXPECT_FALSE(d.Remove(999));
    // Only the successful remove counts: 121 becomes 122 for key 5, and the failed remove of 999
    // leaves it there.
    EXPECT_EQ(d.version(), 122);
    d.Clear();
    d.Clear();
    EXPECT_EQ(d.version(), 124);  // Clear counts even when empty
    // Clear empties the entries but keeps the buckets, so a cleared dictionary is stored with the
    // size it had grown to.
    EXPECT_EQ(d.hashSize(), 197);
    // A requested capacity is rounded up to a bucket count from the same series, 5 to 7, while 0
    // allocates no buckets at all.
    EXPECT_EQ(nrbf::DictionaryModel(5).hashSize(), 7);
    EXPECT_EQ(nrbf::DictionaryModel(0).hashSize(), 0);

    nrbf::ListModel l;
    std::vector<int32_t> caps;
    for (int i = 0; i < 20; ++i) {
        l.Add();
        caps.push_back(l.capacity());
    }
    // Index k holds the capacity after k + 1 adds, so indices 4, 8 and 16 are the adds that
    // overflow 4, 8 and 16 and double the capacity.
    EXPECT_EQ(caps[0], 4);
    EXPECT_EQ(caps[4], 8);
    EXPECT_EQ(caps[8], 16);
    EXPECT_EQ(caps[16], 32);
    nrbf::ListModel r;
    r.AddRange(5);
    // A range added to an empty list grows to exactly the needed 5, not to 8 as five single adds
    // would, and counts as one change of version.
    EXPECT_EQ(r.capacity(), 5);
    EXPECT_EQ(r.version(), 1);
    EXPECT_EQ(nrbf::ListModel::FromCollection(3).capacity(), 3);
    EXPECT_EQ(nrbf::ListModel::FromCollection(3).version(), 0);
}

// The stream lists a class's own fields first, then inherited ones that are not private under
// their plain names, then the base's private and protected ones with a "Root+" prefix. A protected
// base field therefore appears twice, a public one once, and a private one only with the prefix: 2
// + 3 + 3 = 8 members.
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
    // Keeps a pointer to root, so root has to outlive it.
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
    // The root object is a list, and its elements live in the array held by its _items field. The
    // reference points into want, which must stay alive while it is used.
    const auto& items = want.at(want.Member(want.root, "_items")->object).values;
    nrbf::Handle mid = items[7].object;
    ASSERT_EQ(want.ClassName(mid), "QVTPC.Middle");
    nrbf::Graph g;
    nrbf::Builder b(g);
    // Six values, one for each declared field, base class first: _uniqID 5, _prefubID 7, a null
    // position, Pub 50, then _midProt 6 and _midPriv 7. Instance itself spreads them over the
    // eight stream members, repeating the protected ones.
    std::vector<Value> fields = {Value::Int32(5),  Value::Int32(7), Value::Null(),
                                 Value::Int32(50), Value::Int32(6), Value::Int32(7)};
    nrbf::Handle h = b.Instance(middle, fields);
    EXPECT_EQ(g.LayoutOf(h), want.LayoutOf(mid));
    EXPECT_EQ(g.at(h).values, want.at(mid).values);
}

// A graph of many records built with the helpers, sharing the way the runtime
// shares (empty list arrays, comparers, boxes, strings, records) and mixing
// never-filled, emptied and filled dictionaries in every order: the reference
// formatter reads it and writes back exactly our bytes, so every object id,
// every gap and every class record choice is the one it makes itself.
TEST(NrbfBuilder, SharedObjectsWorldIsWrittenAsTheFormatterWritesIt) {
    const std::string lib = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    const Type f32 = Type::Primitive(PrimitiveType::Single);
    const Type kind = Type::Class("QVTPC.Kind", lib, true);
    const Type pose = Type::Class("QVTPC.Pose", lib);
    const Type bag = Type::Class("QVTPC.Bag", lib);
    const nrbf::ClassDecl poseDecl{"QVTPC.Pose",
                                   lib,
                                   nullptr,
                                   {{"_posX", nrbf::Access::Public, f32},
                                    {"_posY", nrbf::Access::Public, f32},
                                    {"_posZ", nrbf::Access::Public, f32}}};
    const nrbf::ClassDecl bagDecl{"QVTPC.Bag",
                                  lib,
                                  nullptr,
                                  {{"ints", nrbf::Access::Public, nrbf::ListOf(kInt)},
                                   {"words", nrbf::Access::Public, nrbf::ListOf(Type::String())},
                                   {"stock", nrbf::Access::Public, nrbf::DictionaryOf(kind, kInt)},
                                   {"names", nrbf::Access::Public, nrbf::DictionaryOf(kInt, Type::String())},
                                   {"label", nrbf::Access::Public, Type::String()},
                                   {"any", nrbf::Access::Public, Type::Object()},
                                   {"kind", nrbf::Access::Public, kind},
                                   {"next", nrbf::Access::Public, bag},
                                   {"pose", nrbf::Access::Public, pose},
                                   {"kinds", nrbf::Access::Public, Type::ArrayOf(kind)}}};
    // A fixed seed gives the same graph on each run. The order of the calls to next is part of the
    // data: one extra call changes all choices after it. The result is taken from the high bits
    // because the low bits of such a generator repeat after short periods.
    uint64_t seed = 0x5eed;
    auto next = [&seed](int n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((seed >> 33) % static_cast<uint64_t>(n));
    };

    nrbf::Graph g;
    nrbf::Builder b(g);
    std::vector<nrbf::Handle> strings;
    // Thirty calls give 21 different texts, since length repeats every 3 and letter every 7: i =
    // 21 yields "a" again, just as i = 0 does.
    for (int i = 0; i < 30; ++i)
        strings.push_back(b.String(std::string(1 + i % 3, static_cast<char>('a' + i % 7))));
    auto text = [&] {
        return next(5) == 0 ? Value::Null() : Value::Ref(strings[static_cast<size_t>(next(30))]);
    };
    std::vector<nrbf::Handle> poses;
    for (int i = 0; i < 6; ++i) {
        std::vector<Value> pv = {Value::Single(static_cast<float>(i)), Value::Single(-1),
                                 Value::Single(0.25f)};
        poses.push_back(b.Instance(poseDecl, pv));
    }
    // Made once and put into many records by case 1 of the "any" field, whereas case 2 calls
    // b.Enum anew for each record.
    const Value sharedBox = b.Enum(kind, 3);

    const int count = 1500;
    // Records are made first and filled in afterwards so `next` can point forward.
    std::vector<nrbf::Handle> bags;
    // The ten default values are placeholders, replaced when the loop below assigns the finished
    // fields to the record.
    for (int i = 0; i < count; ++i) bags.push_back(b.Instance(bagDecl, std::vector<Value>(10)));
    std::vector<Value> sharedLists;
    for (int i = 0; i < count; ++i) {
        std::vector<Value> f(10);
        // Four states for "ints": left at its default, a new empty list, a new list of 1 to 6
        // numbers, or a filled list that an earlier record already refers to.
        switch (next(4)) {
            case 0:
                break;
            case 1:
                f[0] = Value::Ref(b.List(kInt, {}, nrbf::ListModel()));
                break;
            case 2: {
                nrbf::ListModel m;
                std::vector<Value> items;
                for (int k = 1 + next(6); k > 0; --k) {
                    m.Add();
                    items.push_back(Value::Int32(next(100)));
                }
                f[0] = Value::Ref(b.List(kInt, items, m));
                sharedLists.push_back(f[0]);
                break;
            }
            default:
                // With nothing to share yet the field stays at its default. The check is also
                // needed because next(0) would take a remainder by zero.
                if (!sharedLists.empty())
                    f[0] = sharedLists[static_cast<size_t>(next(static_cast<int>(sharedLists.size())))];
                break;
        }
        if (next(2) == 1) {
            nrbf::ListModel m;
            std::vector<Value> items;
            for (int k = next(4); k > 0; --k) {
                m.Add();
                items.push_back(text());
            }
            f[1] = Value::Ref(b.List(Type::String(), items, m));
        }
        // 0 leaves the field unset, 1 stores a dictionary that was never filled, 2 one that was
        // filled and emptied, 3 one with entries. Shape 2 has no entries either but differs in its
        // counters: version 2 and 3 buckets left from the set and the remove.
        int shape = next(4);
        if (shape > 0) {
            nrbf::DictionaryModel d;
            std::vector<std::pair<Value, Value>> entries;
            if (shape == 2) {
                d.Set(1);
                d.Remove(1);
            } else if (shape == 3) {
                std::map<int64_t, int32_t> vals;
                for (int k = 1 + next(3); k > 0; --k) {
                    int64_t key = next(4);
                    // Keys come from 0 to 3 and may repeat. A repeat raises the model's version
                    // but adds no entry, and the map keeps the latest value: setting key 2 twice
                    // gives version 2 and one entry.
                    d.Set(key);
                    vals[key] = next(50);
                }
                for (int64_t key : d.SlotOrder())
                    entries.emplace_back(b.Enum(kind, static_cast<int32_t>(key)), Value::Int32(vals[key]));
            }
            f[2] = Value::Ref(b.Dictionary(kind, kInt, entries, d.version(), d.hashSize()));
        }
        if (next(2) == 1) {
            nrbf::DictionaryModel d;
            std::map<int64_t, Value> vals;
            // Zero rounds are possible, so this field also yields dictionaries that were never
            // filled.
            for (int k = next(4); k > 0; --k) {
                int64_t key = next(20);
                d.Set(key);
                vals[key] = text();
            }
            std::vector<std::pair<Value, Value>> entries;
            for (int64_t key : d.SlotOrder())
                entries.emplace_back(Value::Int32(static_cast<int32_t>(key)), vals[key]);
            f[3] = Value::Ref(b.Dictionary(kInt, Type::String(), entries, d.version(), d.hashSize()));
        }
        f[4] = text();
        // The "any" field is declared as object, so it takes values of different kinds: nothing,
        // the shared enum, an enum of its own, a plain integer or another record.
        switch (next(5)) {
            case 0:
                break;
            case 1:
                f[5] = sharedBox;
                break;
            case 2:
                f[5] = b.Enum(kind, next(4));
                break;
            case 3:
                f[5] = Value::Int32(next(9));
                break;
            default:
                // The target may come earlier, later or be the record itself, so the graph
                // contains cycles and references to records the writer has not reached yet.
                f[5] = Value::Ref(bags[static_cast<size_t>(next(count))]);
                break;
        }
        f[6] = b.Enum(kind, next(4));
        if (next(3) != 0) f[7] = Value::Ref(bags[static_cast<size_t>(next(count))]);
        f[8] = Value::Ref(poses[static_cast<size_t>(next(6))]);
        if (next(4) == 0) f[9] = Value::Ref(b.Array(kind, {b.Enum(kind, next(4)), b.Enum(kind, 2)}));
        // Stream member order is declaration order for a class without a base.
        g.at(bags[static_cast<size_t>(i)]).values = f;
    }
    std::vector<Value> items;
    nrbf::ListModel m;
    for (nrbf::Handle h : bags) {
        items.push_back(Value::Ref(h));
        // The outer list is replayed add by add as well; 1500 adds leave its capacity at 2048.
        m.Add();
    }
    auto ours = nrbf::Write(g, b.List(bag, items, m));
    auto mono = nrbf_test::MonoReserialize(ours, "shared_world");
    // Equal sizes are required before the comparison below, because std::mismatch with three
    // iterators reads as many bytes from mono as ours holds.
    ASSERT_EQ(mono.size(), ours.size());
    EXPECT_TRUE(mono == ours) << "first difference at "
                              << (std::mismatch(ours.begin(), ours.end(), mono.begin()).first - ours.begin());
}

}  // namespace
