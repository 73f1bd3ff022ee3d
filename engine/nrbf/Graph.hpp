// The generic object graph of an MS-NRBF stream: class instances with their
// layout (class name, library, ordered members with type information),
// strings, arrays and primitive values. The reader produces it; the writer
// turns it back into the exact bytes the .NET binary formatter would write.
// Objects are addressed by Handle (their index in Graph::objects); the stream
// id a reader saw is kept in Object::id but the writer assigns its own ids.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/nrbf/Format.hpp"

namespace engine::nrbf {

using Handle = uint32_t;
inline constexpr Handle kNoObject = 0xFFFFFFFFu;

// One member value or array element.
struct Value {
    enum class Kind : uint8_t { Null, Primitive, Object };
    // Ordered so that a value takes 16 bytes: graphs hold hundreds of
    // thousands of them.
    Kind kind = Kind::Null;
    PrimitiveType type = PrimitiveType::None;
    Handle object = kNoObject;  // Kind::Object
    // Primitive payload: integers sign- or zero-extended, Boolean 0/1, Char the
    // Unicode code point, Single/Double their IEEE bits, DateTime/TimeSpan the
    // raw 64-bit field, Decimal an index into Graph::decimals.
    uint64_t bits = 0;

    static Value Null() { return {}; }
    static Value Ref(Handle h) { return {Kind::Object, PrimitiveType::None, h, 0}; }
    static Value Raw(PrimitiveType t, uint64_t bits) { return {Kind::Primitive, t, kNoObject, bits}; }
    static Value Bool(bool v) { return Raw(PrimitiveType::Boolean, v ? 1 : 0); }
    static Value Byte(uint8_t v) { return Raw(PrimitiveType::Byte, v); }
    static Value Int16(int16_t v) {
        return Raw(PrimitiveType::Int16, static_cast<uint64_t>(static_cast<int64_t>(v)));
    }
    static Value Int32(int32_t v) {
        return Raw(PrimitiveType::Int32, static_cast<uint64_t>(static_cast<int64_t>(v)));
    }
    static Value Int64(int64_t v) { return Raw(PrimitiveType::Int64, static_cast<uint64_t>(v)); }
    static Value UInt32(uint32_t v) { return Raw(PrimitiveType::UInt32, v); }
    static Value UInt64(uint64_t v) { return Raw(PrimitiveType::UInt64, v); }
    static Value Single(float v);
    static Value Double(double v);
    static Value Char(char32_t v) { return Raw(PrimitiveType::Char, v); }
    static Value DateTime(int64_t raw) { return Raw(PrimitiveType::DateTime, static_cast<uint64_t>(raw)); }
    static Value TimeSpan(int64_t ticks) {
        return Raw(PrimitiveType::TimeSpan, static_cast<uint64_t>(ticks));
    }

    bool isNull() const { return kind == Kind::Null; }
    bool isObject() const { return kind == Kind::Object; }
    bool isPrimitive() const { return kind == Kind::Primitive; }
    // Typed accessors: throw std::logic_error when the value is not of that type.
    bool AsBool() const;
    int32_t AsInt32() const;
    int64_t AsInt64() const;
    float AsSingle() const;
    double AsDouble() const;

    bool operator==(const Value&) const = default;
};

// How a class is laid out in the stream. Instances share a layout; the writer
// emits the full class record the first time a layout appears and a
// ClassWithId record afterwards.
struct ClassLayout {
    std::string name;      // "QVTPC.HumanoidObject", "System.Collections.Generic.List`1[[...]]"
    int32_t library = -1;  // index into Graph::libraries; -1 = system class (mscorlib)
    std::vector<std::string> memberNames;
    std::vector<TypeInfo> memberTypes;  // one per member
    bool withTypes = true;              // written with member type information
    bool valueType = false;             // struct or enum: written inline, negative id

    // Index of the last member with exactly this stream name, or -1.
    int MemberIndex(std::string_view streamName) const;
    bool operator==(const ClassLayout&) const = default;
};

enum class ArrayRecord : uint8_t { SinglePrimitive, SingleObject, SingleString, Binary };

// The values of one object. A graph keeps them in one arena of its own, so
// building and dropping a graph of a whole world costs a few large blocks
// instead of one heap block per object. Behaves as a vector of values and
// takes one (copies keep no tie to the arena they came from).
class Values : public std::pmr::vector<Value> {
  public:
    using std::pmr::vector<Value>::vector;
    Values() = default;
    Values(const std::vector<Value>& v) : std::pmr::vector<Value>(v.begin(), v.end()) {}
    Values(std::initializer_list<Value> v) : std::pmr::vector<Value>(v) {}
    Values& operator=(const std::vector<Value>& v) {
        assign(v.begin(), v.end());
        return *this;
    }
    Values& operator=(std::initializer_list<Value> v) {
        assign(v.begin(), v.end());
        return *this;
    }
    Values(const Values&) = default;
    Values(Values&&) noexcept = default;
    Values& operator=(const Values&) = default;
    // Moving storage in takes its arena along (a plain pmr vector would copy
    // the elements into its own).
    Values& operator=(Values&& other) noexcept {
        if (this != &other) {
            std::destroy_at(this);
            std::construct_at(this, std::move(other));
        }
        return *this;
    }
};

// How an array object is laid out: its record, kind and element type, and for
// an array of more than one dimension or with lower bounds its lengths and
// bounds. Shapes are kept apart from the objects (most arrays of a graph share
// a handful of them), so an object stays small.
struct ArrayShape {
    ArrayRecord record = ArrayRecord::Binary;
    BinaryArrayType type = BinaryArrayType::Single;
    TypeInfo elementType;              // SinglePrimitive: Primitive(p); Binary: as in the record
    std::vector<int32_t> lengths;      // empty: one dimension, as long as the object's values
    std::vector<int32_t> lowerBounds;  // only for the *Offset array types

    bool operator==(const ArrayShape&) const = default;
};

struct Object {
    enum class Kind : uint8_t { Class, String, Array };
    Kind kind = Kind::Class;
    int32_t id = 0;       // id in the stream it was read from (0 when built)
    uint32_t layout = 0;  // Class: index into Graph::layouts
    uint32_t data = 0;    // String: index into Graph::strings; Array: into Graph::shapes
    Values values;        // Class: one per member; Array: elements in row-major order
};

class Graph {
  public:
    Graph();
    ~Graph();
    Graph(const Graph& other);
    Graph(Graph&& other) noexcept;
    Graph& operator=(const Graph& other);
    Graph& operator=(Graph&& other) noexcept;

    std::vector<std::string> libraries;
    std::vector<ClassLayout> layouts;
    std::vector<Object> objects;
    std::vector<std::string> strings;   // texts of the string objects (UTF-8)
    std::vector<ArrayShape> shapes;     // of the array objects
    std::vector<std::string> decimals;  // Decimal values in their invariant text form
    Handle root = kNoObject;

    // Interned: the same name or an equal layout gives the same index.
    int32_t AddLibrary(std::string_view name);
    uint32_t AddLayout(ClassLayout layout);

    Handle AddClass(uint32_t layout, std::span<const Value> values);
    Handle AddClass(uint32_t layout, std::initializer_list<Value> values) {
        return AddClass(layout, std::span<const Value>(values.begin(), values.size()));
    }
    Handle AddClass(uint32_t layout, const std::vector<Value>& values) {
        return AddClass(layout, std::span<const Value>(values));
    }
    // Empty value storage in this graph's arena, for objects a caller fills
    // itself (the reader).
    Values NewValues() { return Values(arena_.get()); }
    Handle AddString(std::string utf8);
    Value AddDecimal(std::string text);
    // One-dimensional zero-based array; the record kind follows from the
    // element type as the formatter chooses it (primitive, object, string
    // arrays get their compact records; everything else is a BinaryArray).
    Handle AddArray(TypeInfo elementType, std::vector<Value> elements);
    Handle AddBinaryArray(BinaryArrayType type, std::vector<int32_t> lengths,
                          std::vector<int32_t> lowerBounds, TypeInfo elementType,
                          std::vector<Value> elements);

    Object& at(Handle h);
    const Object& at(Handle h) const;
    const ClassLayout& LayoutOf(const Object& o) const { return layouts.at(o.layout); }
    const ClassLayout& LayoutOf(Handle h) const { return LayoutOf(at(h)); }
    // Of a string object / an array object.
    const std::string& TextOf(const Object& o) const { return strings.at(o.data); }
    const ArrayShape& ShapeOf(const Object& o) const { return shapes.at(o.data); }
    // An array's lengths, one per dimension.
    std::vector<int32_t> LengthsOf(const Object& o) const;
    size_t RankOf(const Object& o) const {
        const auto& l = ShapeOf(o).lengths;
        return l.empty() ? 1 : l.size();
    }
    // A shape for array objects; the same as the last one added gives its index.
    uint32_t AddShape(ArrayShape shape);
    // A string object of text already in `strings`.
    Handle AddStringAt(uint32_t text);
    // Class name of a class instance ("" for strings and arrays).
    std::string_view ClassName(Handle h) const;
    // The value of a member by its exact stream name (last copy), or nullptr.
    const Value* Member(Handle h, std::string_view streamName) const;
    // The value of a field as the formatter's reader assigns it: members named
    // `field` or `Owner+field` all land in the same field and the last one in
    // stream order wins.
    const Value* Field(Handle h, std::string_view field) const;
    // Text of a string object referenced by v; nullptr for null or non-strings.
    const std::string* StringOf(const Value& v) const;

  private:
    // Heap-held so that the objects' storage stays put when the graph moves.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
    std::unordered_map<std::string, int32_t> libraryIndex_;
    std::unordered_map<std::string, std::vector<uint32_t>> layoutIndex_;
};

}  // namespace engine::nrbf
