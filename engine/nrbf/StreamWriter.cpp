// Record-by-record stream writing with the formatter's numbering and
// class-record rules, over the layouts of a schema graph.
#include "engine/nrbf/StreamWriter.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace engine::nrbf {

// Layouts with equal class names share one group, and firstFull_ holds one slot per group: names
// A, B, A give groups 0, 1, 0 and two slots. Writing starts after whatever `out` already holds.
StreamWriter::StreamWriter(const Graph& schema, std::vector<uint8_t>& out, size_t sizeHint)
    : schema_(schema), out_(out), libIds_(schema.libraries.size(), 0), layouts_(schema.layouts.size()) {
    std::unordered_map<std::string_view, uint32_t> byName;
    for (size_t i = 0; i < schema.layouts.size(); ++i) {
        auto [it, added] = byName.emplace(schema.layouts[i].name, static_cast<uint32_t>(firstFull_.size()));
        if (added) firstFull_.emplace_back();
        layouts_[i].group = it->second;
    }
    Grow(sizeHint + 64);
}

// Until this runs, `out` also contains reserved bytes past p_, so its size is not the stream
// length.
StreamWriter::~StreamWriter() {
    if (p_) out_.resize(static_cast<size_t>(p_ - out_.data()));
}

void StreamWriter::Grow(size_t n) {
    // The position is kept as an offset because resize may move the buffer. With 90 of 100 bytes
    // used and n = 20, the new size is max(200, 110) = 200.
    const size_t at = p_ ? static_cast<size_t>(p_ - out_.data()) : out_.size();
    out_.resize(std::max(out_.size() * 2, at + n));
    p_ = out_.data() + at;
    end_ = out_.data() + out_.size();
}

void StreamWriter::Header() {
    Need(17);
    *p_++ = static_cast<uint8_t>(RecordType::SerializedStreamHeader);
    Put<int32_t>(1);
    Put<int32_t>(-1);
    Put<int32_t>(1);
    Put<int32_t>(0);
}

// The length goes out in 7-bit groups, low group first, with the high bit set on all but the last
// byte: 300 becomes AC 02. A 32-bit length needs at most 5 such bytes.
void StreamWriter::str(std::string_view s) {
    Need(5 + s.size());
    auto n = static_cast<uint32_t>(s.size());
    while (n >= 0x80) {
        *p_++ = static_cast<uint8_t>(n | 0x80);
        n >>= 7;
    }
    *p_++ = static_cast<uint8_t>(n);
    if (!s.empty()) std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
}

// Writes a whole record of its own, so it must be called before the first byte of the record that
// uses the id. Id 0 marks a library not yet written; later calls do nothing.
void StreamWriter::Library(int32_t lib) {
    if (lib < 0 || static_cast<size_t>(lib) >= libIds_.size())
        throw std::invalid_argument("nrbf: unknown library");
    if (libIds_[static_cast<size_t>(lib)] != 0) return;
    const int32_t id = next_++;
    libIds_[static_cast<size_t>(lib)] = id;
    // A library takes its number from the object counter and displaces the
    // last object looked up.
    prev_ = ~uint64_t{0};
    u8(static_cast<uint8_t>(RecordType::BinaryLibrary));
    Int32(id);
    str(schema_.libraries[static_cast<size_t>(lib)]);
}

void StreamWriter::typeInfo(const TypeInfo& t) {
    switch (t.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            u8(static_cast<uint8_t>(t.primitive));
            break;
        case BinaryType::SystemClass:
            str(t.className);
            break;
        case BinaryType::Class:
            str(t.className);
            // The id must exist by now: Class and BinaryArray call Library for it before they open
            // their record.
            Int32(libIds_.at(static_cast<size_t>(t.library)));
            break;
        default:
            break;
    }
}

void StreamWriter::FullRecord(const ClassLayout& l, std::vector<uint8_t>& cache) {
    if (!cache.empty()) {
        Need(cache.size());
        std::memcpy(p_, cache.data(), cache.size());
        p_ += cache.size();
        return;
    }
    // An offset, not a pointer, since the writes below may grow the buffer.
    const size_t from = static_cast<size_t>(p_ - out_.data());
    str(l.name);
    Int32(static_cast<int32_t>(l.memberNames.size()));
    for (const auto& n : l.memberNames) str(n);
    if (l.withTypes) {
        // All the type bytes come first, then the extra details: an int and a string member give
        // two type bytes followed by one primitive type byte.
        for (const TypeInfo& t : l.memberTypes) u8(static_cast<uint8_t>(t.binaryType));
        for (const TypeInfo& t : l.memberTypes) typeInfo(t);
    }
    if (l.library >= 0) Int32(libIds_[static_cast<size_t>(l.library)]);
    // Library ids never change once given, so these bytes hold for every later record.
    cache.assign(out_.data() + from, p_);
}

void StreamWriter::Class(uint32_t layout, int32_t id) {
    const ClassLayout& l = schema_.layouts[layout];
    LayoutState& state = layouts_[layout];
    FirstFull& first = firstFull_[state.group];
    // Once a name has its first full record, a layout of that name with other members is written
    // in full each time, while layouts matching the first keep referring to it by id.
    if (first.id != 0 &&
        (first.layout == layout || (schema_.layouts[first.layout].memberNames == l.memberNames &&
                                    schema_.layouts[first.layout].memberTypes == l.memberTypes))) {
        Need(9);
        *p_++ = static_cast<uint8_t>(RecordType::ClassWithId);
        Put(id);
        Put(first.id);
        return;
    }
    const bool system = l.library < 0;
    if (!system) Library(l.library);
    // Member types can name libraries besides the class's own, and their records may not fall
    // inside the class record.
    for (const TypeInfo& t : l.memberTypes)
        if (t.binaryType == BinaryType::Class) Library(t.library);
    const RecordType rt =
        system ? (l.withTypes ? RecordType::SystemClassWithMembersAndTypes : RecordType::SystemClassWithMembers)
               : (l.withTypes ? RecordType::ClassWithMembersAndTypes : RecordType::ClassWithMembers);
    Need(5);
    *p_++ = static_cast<uint8_t>(rt);
    Put(id);
    FullRecord(l, state.record);
    // Only the first full record is remembered; a later differing one does not replace it.
    if (first.id == 0) first = {layout, id};
}

void StreamWriter::PrimitiveArray(int32_t id, int32_t n, PrimitiveType p) {
    Need(10);
    *p_++ = static_cast<uint8_t>(RecordType::ArraySinglePrimitive);
    Put(id);
    Put(n);
    *p_++ = static_cast<uint8_t>(p);
}

void StreamWriter::BinaryArray(int32_t id, BinaryArrayType type, std::span<const int32_t> lengths,
                               std::span<const int32_t> lowerBounds, const TypeInfo& element) {
    if (element.binaryType == BinaryType::Class) Library(element.library);
    // The fixed fields take 11 of these bytes, each length or bound 4 more; typeInfo reserves its
    // own room.
    Need(15 + 4 * (lengths.size() + lowerBounds.size()));
    *p_++ = static_cast<uint8_t>(RecordType::BinaryArray);
    Put(id);
    *p_++ = static_cast<uint8_t>(type);
    Put(static_cast<int32_t>(lengths.size()));
    for (int32_t n : lengths) Put(n);
    // No count precedes the bounds, so the array type alone tells a reader whether they are
    // present.
    for (int32_t b : lowerBounds) Put(b);
    *p_++ = static_cast<uint8_t>(element.binaryType);
    typeInfo(element);
}

void StreamWriter::SingleArray(bool objects, int32_t id, int32_t n) {
    Need(9);
    *p_++ = static_cast<uint8_t>(objects ? RecordType::ArraySingleObject : RecordType::ArraySingleString);
    Put(id);
    Put(n);
}

void StreamWriter::String(int32_t id, std::string_view utf8) {
    Need(5);
    *p_++ = static_cast<uint8_t>(RecordType::BinaryObjectString);
    Put(id);
    str(utf8);
}

// The count takes one byte up to 255 and four from 256 on, so a run of 255 costs 2 bytes and one
// of 256 costs 5. An empty run writes nothing.
void StreamWriter::Nulls(size_t n) {
    if (n == 0) return;
    Need(5);
    if (n == 1) {
        *p_++ = static_cast<uint8_t>(RecordType::ObjectNull);
    } else if (n < 256) {
        *p_++ = static_cast<uint8_t>(RecordType::ObjectNullMultiple256);
        *p_++ = static_cast<uint8_t>(n);
    } else {
        *p_++ = static_cast<uint8_t>(RecordType::ObjectNullMultiple);
        Put(static_cast<int32_t>(n));
    }
}

}  // namespace engine::nrbf
