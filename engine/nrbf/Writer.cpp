// The formatter's write algorithm over a Graph: a FIFO queue of referenced
// objects, one id counter shared by objects, inline values and libraries
// with a one-entry cache of the last object looked up, and the first full
// record of each class name named by id afterwards.
#include "engine/nrbf/Writer.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace engine::nrbf {
namespace {

class Emitter {
  public:
    Emitter(const Graph& g, std::vector<uint8_t>& out)
        : g_(g),
          out_(out),
          ids_(g.objects.size(), 0),
          libIds_(g.libraries.size(), 0),
          group_(g.layouts.size(), 0) {
        // Layouts that share a class name share one entry of the table of
        // full records.
        std::unordered_map<std::string_view, uint32_t> byName;
        for (size_t i = 0; i < g.layouts.size(); ++i) {
            auto [it, added] = byName.emplace(g.layouts[i].name, static_cast<uint32_t>(firstFull_.size()));
            if (added) firstFull_.push_back({0, 0});
            group_[i] = it->second;
        }
    }
    // The stream is written through a cursor into `out`, which is grown in
    // large steps; whatever happens, `out` ends exactly after the last byte
    // written, as if every byte had been appended one by one.
    ~Emitter() {
        if (p_) out_.resize(static_cast<size_t>(p_ - out_.data()));
    }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    void Run(Handle root) {
        const Object& r = object(root);
        if (r.kind == Object::Kind::Class && g_.layouts[r.layout].valueType) {
            throw std::invalid_argument("nrbf: an inline value type cannot be the root");
        }
        // About 40 bytes per object in a typical world; the cursor grows the
        // buffer when a graph needs more.
        Grow(40 * g_.objects.size() + 256);
        u8(static_cast<uint8_t>(RecordType::SerializedStreamHeader));
        i32(1);
        i32(-1);
        i32(1);
        i32(0);
        bool isNew = false;
        Identify(root, isNew);
        queue_.push_back(root);
        for (size_t head = 0; head < queue_.size(); ++head) {
            Handle h = queue_[head];
            WriteObject(h, ids_[h]);
        }
        u8(static_cast<uint8_t>(RecordType::MessageEnd));
    }

  private:
    const Object& object(Handle h) const {
        if (h >= g_.objects.size()) throw std::invalid_argument("nrbf: dangling handle");
        return g_.objects[h];
    }

    // Room for at least n more bytes at the cursor.
    void Need(size_t n) {
        if (static_cast<size_t>(end_ - p_) < n) Grow(n);
    }
    void Grow(size_t n) {
        const size_t at = p_ ? static_cast<size_t>(p_ - out_.data()) : out_.size();
        out_.resize(std::max(out_.size() * 2, at + n));
        p_ = out_.data() + at;
        end_ = out_.data() + out_.size();
    }
    void u8(uint8_t v) {
        Need(1);
        *p_++ = v;
    }
    template <class T>
    void fixed(T v) {
        Need(sizeof(T));
        std::memcpy(p_, &v, sizeof(T));
        p_ += sizeof(T);
    }
    void i32(int32_t v) { fixed(v); }
    void str(std::string_view s) {
        Need(5 + s.size());
        uint32_t n = static_cast<uint32_t>(s.size());
        while (n >= 0x80) {
            *p_++ = static_cast<uint8_t>(n | 0x80);
            n >>= 7;
        }
        *p_++ = static_cast<uint8_t>(n);
        if (!s.empty()) std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }

    void library(int32_t lib) {
        if (lib < 0 || static_cast<size_t>(lib) >= libIds_.size())
            throw std::invalid_argument("nrbf: unknown library");
        if (libIds_[static_cast<size_t>(lib)] != 0) return;
        int32_t id = next_++;
        libIds_[static_cast<size_t>(lib)] = id;
        // A library takes its number from the object counter and displaces the
        // last-identified object.
        prev_ = kNoObject;
        u8(static_cast<uint8_t>(RecordType::BinaryLibrary));
        i32(id);
        str(g_.libraries[static_cast<size_t>(lib)]);
    }
    int32_t libraryId(int32_t lib) { return libIds_[static_cast<size_t>(lib)]; }

    void typeInfo(const TypeInfo& t) {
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
                i32(libraryId(t.library));
                break;
            default:
                break;
        }
    }

    void primitive(PrimitiveType p, const Value& v) {
        if (v.kind != Value::Kind::Primitive || v.type != p) {
            throw std::invalid_argument(std::string("nrbf: value does not match primitive type ") +
                                        PrimitiveSystemName(p));
        }
        switch (p) {
            case PrimitiveType::Boolean:
            case PrimitiveType::Byte:
            case PrimitiveType::SByte:
                u8(static_cast<uint8_t>(v.bits));
                break;
            case PrimitiveType::Int16:
            case PrimitiveType::UInt16:
                fixed(static_cast<uint16_t>(v.bits));
                break;
            case PrimitiveType::Int32:
            case PrimitiveType::UInt32:
            case PrimitiveType::Single:
                fixed(static_cast<uint32_t>(v.bits));
                break;
            case PrimitiveType::Char: {
                auto c = static_cast<uint32_t>(v.bits);
                if (c < 0x80) {
                    u8(static_cast<uint8_t>(c));
                } else if (c < 0x800) {
                    u8(static_cast<uint8_t>(0xC0 | (c >> 6)));
                    u8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
                } else if (c < 0x10000) {
                    u8(static_cast<uint8_t>(0xE0 | (c >> 12)));
                    u8(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
                    u8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
                } else {
                    u8(static_cast<uint8_t>(0xF0 | (c >> 18)));
                    u8(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
                    u8(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
                    u8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
                }
                break;
            }
            case PrimitiveType::Decimal:
                if (v.bits >= g_.decimals.size()) throw std::invalid_argument("nrbf: unknown decimal");
                str(g_.decimals[v.bits]);
                break;
            default:
                fixed(v.bits);
                break;
        }
    }

    void nullRun(size_t n) {
        if (n == 1) {
            u8(static_cast<uint8_t>(RecordType::ObjectNull));
        } else if (n < 256) {
            u8(static_cast<uint8_t>(RecordType::ObjectNullMultiple256));
            u8(static_cast<uint8_t>(n));
        } else {
            u8(static_cast<uint8_t>(RecordType::ObjectNullMultiple));
            i32(static_cast<int32_t>(n));
        }
    }

    // One non-primitive-typed value (member or element) that is not null.
    void value(const TypeInfo& t, const Value& v) {
        if (v.kind == Value::Kind::Primitive) {
            u8(static_cast<uint8_t>(RecordType::MemberPrimitiveTyped));
            u8(static_cast<uint8_t>(v.type));
            primitive(v.type, v);
            return;
        }
        Handle h = v.object;
        const Object& o = object(h);
        if (o.kind == Object::Kind::String) {
            bool isNew = false;
            int32_t id = Identify(h, isNew);
            if (!isNew) {
                u8(static_cast<uint8_t>(RecordType::MemberReference));
                i32(id);
                return;
            }
            u8(static_cast<uint8_t>(RecordType::BinaryObjectString));
            i32(id);
            str(g_.TextOf(o));
            return;
        }
        bool inlineValue = o.kind == Object::Kind::Class && g_.layouts[o.layout].valueType &&
                           (t.binaryType == BinaryType::Class || t.binaryType == BinaryType::SystemClass);
        if (inlineValue) {
            if (++depth_ > 256) throw std::invalid_argument("nrbf: value types nested too deeply (a cycle?)");
            WriteObject(h, -(next_++));
            --depth_;
            return;
        }
        bool isNew = false;
        int32_t id = Identify(h, isNew);
        if (isNew) queue_.push_back(h);
        u8(static_cast<uint8_t>(RecordType::MemberReference));
        i32(id);
    }

    // The formatter's id lookup for a referenced object (root, class
    // instance, array, boxed value, string). Every lookup takes a number from
    // the counter, also for an object that already has its id, so repeated
    // references leave gaps; only a lookup of the very object looked up last
    // is answered from a one-entry cache and takes nothing.
    int32_t Identify(Handle h, bool& isNew) {
        if (h == prev_) {
            isNew = false;
            return ids_[h];
        }
        int32_t n = next_++;
        isNew = ids_[h] == 0;
        if (isNew) ids_[h] = n;
        prev_ = h;
        return ids_[h];
    }

    void classValues(const ClassLayout& l, const Object& o) {
        for (size_t i = 0; i < o.values.size(); ++i) {
            const TypeInfo& t = l.memberTypes[i];
            const Value& v = o.values[i];
            if (t.binaryType == BinaryType::Primitive) {
                primitive(t.primitive, v);
            } else if (v.kind == Value::Kind::Null) {
                u8(static_cast<uint8_t>(RecordType::ObjectNull));
            } else {
                value(t, v);
            }
        }
    }

    void elements(const TypeInfo& t, std::span<const Value> vs) {
        if (t.binaryType == BinaryType::Primitive) {
            for (const Value& v : vs) primitive(t.primitive, v);
            return;
        }
        for (size_t i = 0; i < vs.size();) {
            if (vs[i].kind == Value::Kind::Null) {
                size_t j = i;
                while (j < vs.size() && vs[j].kind == Value::Kind::Null) ++j;
                nullRun(j - i);
                i = j;
            } else {
                value(t, vs[i]);
                ++i;
            }
        }
    }

    void WriteObject(Handle h, int32_t id) {
        const Object& o = object(h);
        switch (o.kind) {
            case Object::Kind::String:
                u8(static_cast<uint8_t>(RecordType::BinaryObjectString));
                i32(id);
                str(g_.TextOf(o));
                return;
            case Object::Kind::Class:
                WriteClass(o, id);
                return;
            case Object::Kind::Array:
                WriteArray(o, id);
                return;
        }
    }

    void WriteClass(const Object& o, int32_t id) {
        const ClassLayout& l = g_.layouts.at(o.layout);
        if (o.values.size() != l.memberNames.size() || l.memberTypes.size() != l.memberNames.size()) {
            throw std::invalid_argument("nrbf: class " + l.name + " has the wrong number of values");
        }
        // The formatter remembers one full record per class name, the first
        // one written; an instance whose layout does not match it (a
        // dictionary that never held anything has a member fewer) gets a full
        // record every time, and that record is never referred to.
        FirstFull& first = firstFull_[group_[o.layout]];
        if (first.id != 0 && (first.layout == o.layout || SameMembers(g_.layouts[first.layout], l))) {
            u8(static_cast<uint8_t>(RecordType::ClassWithId));
            i32(id);
            i32(first.id);
            classValues(l, o);
            return;
        }
        bool system = l.library < 0;
        if (!system) library(l.library);
        for (const TypeInfo& t : l.memberTypes) {
            if (t.binaryType == BinaryType::Class) library(t.library);
        }
        RecordType rt =
            system ? (l.withTypes ? RecordType::SystemClassWithMembersAndTypes
                                  : RecordType::SystemClassWithMembers)
                   : (l.withTypes ? RecordType::ClassWithMembersAndTypes : RecordType::ClassWithMembers);
        u8(static_cast<uint8_t>(rt));
        i32(id);
        str(l.name);
        i32(static_cast<int32_t>(l.memberNames.size()));
        for (const auto& n : l.memberNames) str(n);
        if (l.withTypes) {
            for (const TypeInfo& t : l.memberTypes) u8(static_cast<uint8_t>(t.binaryType));
            for (const TypeInfo& t : l.memberTypes) typeInfo(t);
        }
        if (!system) i32(libraryId(l.library));
        if (first.id == 0) first = {o.layout, id};
        classValues(l, o);
    }

    void WriteArray(const Object& o, int32_t id) {
        if (o.data >= g_.shapes.size()) throw std::invalid_argument("nrbf: array without a shape");
        const ArrayShape& shape = g_.shapes[o.data];
        const std::vector<int32_t> lengths = g_.LengthsOf(o);
        size_t expected = 1;
        for (int32_t n : lengths) expected *= static_cast<size_t>(n < 0 ? 0 : n);
        if (expected != o.values.size()) {
            throw std::invalid_argument("nrbf: array lengths do not match its elements");
        }
        const TypeInfo& element = shape.elementType;
        switch (shape.record) {
            case ArrayRecord::SinglePrimitive:
                u8(static_cast<uint8_t>(RecordType::ArraySinglePrimitive));
                i32(id);
                i32(static_cast<int32_t>(o.values.size()));
                u8(static_cast<uint8_t>(element.primitive));
                elements(TypeInfo::Primitive(element.primitive), o.values);
                return;
            case ArrayRecord::SingleObject:
            case ArrayRecord::SingleString: {
                bool obj = shape.record == ArrayRecord::SingleObject;
                u8(static_cast<uint8_t>(obj ? RecordType::ArraySingleObject : RecordType::ArraySingleString));
                i32(id);
                i32(static_cast<int32_t>(o.values.size()));
                elements(obj ? TypeInfo::Object() : TypeInfo::String(), o.values);
                return;
            }
            case ArrayRecord::Binary:
                break;
        }
        if (element.binaryType == BinaryType::Class) library(element.library);
        u8(static_cast<uint8_t>(RecordType::BinaryArray));
        i32(id);
        u8(static_cast<uint8_t>(shape.type));
        i32(static_cast<int32_t>(lengths.size()));
        for (int32_t n : lengths) i32(n);
        bool offsets = shape.type == BinaryArrayType::SingleOffset ||
                       shape.type == BinaryArrayType::JaggedOffset ||
                       shape.type == BinaryArrayType::RectangularOffset;
        if (offsets) {
            if (shape.lowerBounds.size() != lengths.size())
                throw std::invalid_argument("nrbf: array lower bounds missing");
            for (int32_t b : shape.lowerBounds) i32(b);
        }
        u8(static_cast<uint8_t>(element.binaryType));
        typeInfo(element);
        elements(element, o.values);
    }

    const Graph& g_;
    std::vector<uint8_t>& out_;
    uint8_t* p_ = nullptr;  // cursor into out_
    uint8_t* end_ = nullptr;
    std::vector<int32_t> ids_;
    std::vector<int32_t> libIds_;
    struct FirstFull {
        uint32_t layout;
        int32_t id;  // 0: no full record of this class name yet
    };
    static bool SameMembers(const ClassLayout& a, const ClassLayout& b) {
        return a.memberNames == b.memberNames && a.memberTypes == b.memberTypes;
    }
    std::vector<uint32_t> group_;  // layout -> index into firstFull_
    std::vector<FirstFull> firstFull_;
    std::vector<Handle> queue_;
    int32_t next_ = 1;
    Handle prev_ = kNoObject;  // the object of the last id lookup
    int depth_ = 0;
};

}  // namespace

void Write(const Graph& graph, Handle root, std::vector<uint8_t>& out) {
    Emitter e(graph, out);
    e.Run(root);
}

std::vector<uint8_t> Write(const Graph& graph, Handle root) {
    std::vector<uint8_t> out;
    Write(graph, root, out);
    return out;
}

}  // namespace engine::nrbf
