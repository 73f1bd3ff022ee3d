// Writes an MS-NRBF stream record by record, for callers that walk their own
// data instead of building a Graph first (and for the graph writer itself). It keeps the formatter's rules that
// Write() keeps (Writer.hpp): one id counter for objects, inline values and
// libraries; the one-entry cache of the last object looked up; a library
// record just before the first record that needs it; the first full record of
// a class name named by id afterwards. The caller keeps the formatter's
// queue order itself: it looks an object up where it is referenced and writes
// its record when its turn comes.
//
// Layouts come from a schema graph made once (its libraries and layouts; its
// objects are not used). The full record of a layout is encoded the first
// time and copied from then on: a class that is written in full again and
// again (a dictionary that never held anything) costs one copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "engine/nrbf/Graph.hpp"

namespace engine::nrbf {

class StreamWriter {
  public:
    // Appends to `out`, which is grown to `sizeHint` more bytes at once and
    // trimmed to what was written when the writer goes away.
    StreamWriter(const Graph& schema, std::vector<uint8_t>& out, size_t sizeHint);
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // The header naming the first object looked up (id 1) as the root, and
    // the closing record.
    void Header();
    void End() { u8(static_cast<uint8_t>(RecordType::MessageEnd)); }

    // The formatter's lookup of a referenced object (root, class instance,
    // array, string). `token` names the object (equal tokens, same object);
    // `slot` is the caller's storage of its id, 0 until it has one. Every
    // lookup takes a number from the counter except one of the very object
    // looked up last. Answers the id; `isNew` when the object got it now.
    int32_t Lookup(uint64_t token, int32_t& slot, bool& isNew) {
        if (token == prev_ && slot != 0) {
            isNew = false;
            return slot;
        }
        const int32_t n = next_++;
        isNew = slot == 0;
        if (isNew) slot = n;
        prev_ = token;
        return slot;
    }
    // The id of a value written inline (a struct or enum value).
    int32_t InlineId() { return -(next_++); }

    // The record that opens an instance of `layout` with this id: a
    // ClassWithId when the first full record of its class name has its
    // members, otherwise a full record (with any library record it needs
    // before it). The member values follow.
    void Class(uint32_t layout, int32_t id);
    // ArraySinglePrimitive header; the n values follow.
    void PrimitiveArray(int32_t id, int32_t n, PrimitiveType p);
    // Single-dimension BinaryArray header of class or system class
    // elements; the elements follow (nulls, references or inline values).
    void ObjectArray(int32_t id, int32_t n, const TypeInfo& element) {
        const int32_t lengths[1] = {n};
        BinaryArray(id, BinaryArrayType::Single, lengths, {}, element);
    }
    // Any BinaryArray header (lower bounds for the *Offset kinds).
    void BinaryArray(int32_t id, BinaryArrayType type, std::span<const int32_t> lengths,
                     std::span<const int32_t> lowerBounds, const TypeInfo& element);
    // ArraySingleObject or ArraySingleString header.
    void SingleArray(bool objects, int32_t id, int32_t n);
    void String(int32_t id, std::string_view utf8);  // BinaryObjectString

    void Reference(int32_t id) {
        Need(5);
        *p_++ = static_cast<uint8_t>(RecordType::MemberReference);
        Put(id);
    }
    void Null() { u8(static_cast<uint8_t>(RecordType::ObjectNull)); }
    void Nulls(size_t n);  // a run of null elements, folded as the formatter folds it

    void Byte(uint8_t v) { u8(v); }
    template <class T>
    void Fixed(T v) {
        fixed(v);
    }
    void Text(std::string_view s) { str(s); }  // length-prefixed
    void Int32(int32_t v) { fixed(v); }
    void Int64(int64_t v) { fixed(v); }
    void Single(float v) { fixed(v); }
    void Bool(bool v) { u8(v ? 1 : 0); }
    void Int32s(std::span<const int32_t> v) {
        const size_t n = v.size() * sizeof(int32_t);
        Need(n);
        if (n) std::memcpy(p_, v.data(), n);
        p_ += n;
    }
    void Zeros(size_t n) {
        Need(n);
        if (n) std::memset(p_, 0, n);
        p_ += n;
    }
    // Room for n bytes at once: the fixed-size writes after it need no check.
    void Need(size_t n) {
        if (static_cast<size_t>(end_ - p_) < n) Grow(n);
    }

  private:
    void Grow(size_t n);
    void u8(uint8_t v) {
        Need(1);
        *p_++ = v;
    }
    template <class T>
    void fixed(T v) {
        Need(sizeof(T));
        Put(v);
    }
    template <class T>
    void Put(T v) {
        std::memcpy(p_, &v, sizeof(T));
        p_ += sizeof(T);
    }
    void str(std::string_view s);
    void Library(int32_t lib);
    void typeInfo(const TypeInfo& t);
    void FullRecord(const ClassLayout& l, std::vector<uint8_t>& cache);

    const Graph& schema_;
    std::vector<uint8_t>& out_;
    uint8_t* p_ = nullptr;
    uint8_t* end_ = nullptr;
    int32_t next_ = 1;
    uint64_t prev_ = ~uint64_t{0};
    std::vector<int32_t> libIds_;
    struct LayoutState {
        uint32_t group = 0;           // layouts of one class name share a group
        std::vector<uint8_t> record;  // the full record after its id, once written
    };
    std::vector<LayoutState> layouts_;
    struct FirstFull {
        uint32_t layout = 0;
        int32_t id = 0;  // 0: no full record of this name yet
    };
    std::vector<FirstFull> firstFull_;
};

}  // namespace engine::nrbf
