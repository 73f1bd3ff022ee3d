// Streams written by the reference formatter, read and written again by us,
// must come out byte for byte; and what we write, the reference formatter
// reads and writes back to the same bytes.
#include <gtest/gtest.h>

#include "engine/nrbf/Nrbf.hpp"
#include "tests/engine/nrbf/MonoProbe.hpp"

namespace nrbf = engine::nrbf;
using nrbf_test::MonoSamples;
using nrbf_test::ReadFile;

namespace {

// A reader hook for the one sample written without member types.
nrbf::ReadOptions HolderTypes() {
    nrbf::ReadOptions o;
    o.memberTypes =
        [](std::string_view cls, std::string_view,
           const std::vector<std::string>& members) -> std::optional<std::vector<nrbf::TypeInfo>> {
        using nrbf::PrimitiveType;
        using nrbf::TypeInfo;
        if (cls == "QVTPC.Holder") {
            // Types the writer needs; the stream itself only names the members.
            return std::vector<TypeInfo>{TypeInfo::Object(),
                                         TypeInfo::Object(),
                                         TypeInfo::Object(),
                                         TypeInfo::Object(),
                                         TypeInfo::Primitive(PrimitiveType::Int64),
                                         TypeInfo::Primitive(PrimitiveType::Double),
                                         TypeInfo::Primitive(PrimitiveType::Boolean),
                                         TypeInfo::Object()};
        }
        if (cls == "QVTPC.Note")
            return std::vector<TypeInfo>{TypeInfo::Primitive(PrimitiveType::Int32), TypeInfo::Object()};
        if (cls.starts_with("System.Collections.Generic.List`1")) {
            return std::vector<TypeInfo>{TypeInfo::Object(), TypeInfo::Primitive(PrimitiveType::Int32),
                                         TypeInfo::Primitive(PrimitiveType::Int32)};
        }
        if (cls == "QVTPC.Kind") return std::vector<TypeInfo>{TypeInfo::Primitive(PrimitiveType::Int32)};
        (void)members;
        return std::nullopt;
    };
    return o;
}

class MonoRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(MonoRoundTrip, ReadThenWriteGivesTheSameBytes) {
    std::string name = GetParam();
    auto bytes = ReadFile(MonoSamples() / (name + ".bin"));
    nrbf::Graph g = name == "types_when_needed" ? nrbf::Read(bytes, HolderTypes()) : nrbf::Read(bytes);
    auto again = nrbf::Write(g);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_TRUE(again == bytes) << "first difference at byte "
                                << (std::mismatch(again.begin(), again.end(), bytes.begin()).first -
                                    again.begin());
}

INSTANTIATE_TEST_SUITE_P(Samples, MonoRoundTrip,
                         ::testing::Values("ints_list", "world", "array_root", "holder", "prims",
                                           "object_array", "string_array", "jagged", "rect", "offset",
                                           "int_dict", "types_when_needed", "string_root",
                                           "cache_consecutive", "cache_null", "cache_primitive",
                                           "cache_boxed", "cache_inline", "cache_string",
                                           "cache_known_string", "cache_library", "rect_shared", "mixed"),
                         [](const auto& info) { return std::string(info.param); });

// Mono reads what we wrote and writes back exactly what it wrote in the first
// place: the content survived both ways, and since our bytes are its bytes,
// also byte for byte.
class MonoReadsOurs : public ::testing::TestWithParam<const char*> {};

TEST_P(MonoReadsOurs, AndWritesItsOwnBytesAgain) {
    std::string name = GetParam();
    auto bytes = ReadFile(MonoSamples() / (name + ".bin"));
    auto ours = nrbf::Write(nrbf::Read(bytes));
    EXPECT_TRUE(nrbf_test::MonoReserialize(ours, name) == bytes);
    // And our writer is a fixed point over its own output.
    EXPECT_TRUE(nrbf::Write(nrbf::Read(ours)) == ours);
}

INSTANTIATE_TEST_SUITE_P(Samples, MonoReadsOurs,
                         ::testing::Values("ints_list", "world", "array_root", "holder", "prims",
                                           "object_array", "string_array", "jagged", "rect", "offset",
                                           "int_dict", "string_root", "cache_library", "rect_shared",
                                           "mixed"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
