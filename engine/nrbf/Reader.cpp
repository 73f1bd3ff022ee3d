// Bounds-checked MS-NRBF parser. Every read goes through need(); lengths and
// counts are checked against the bytes left (or the element budget when an
// element can take less than a byte, as null runs do) before allocating.
#include "engine/nrbf/Reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace engine::nrbf {
namespace {

class Parser {
  public:
    Parser(std::span<const uint8_t> bytes, const ReadOptions& options) : in_(bytes), opt_(options) {
        // Every object takes at least five bytes of the stream, so the id table stays
        // in proportion to the input whatever it claims; a save has an object about
        // every twenty bytes, which is what the object table starts with.
        const size_t most = std::min(opt_.limits.maxObjects, bytes.size() / 5 + 1);
        g_.objects.reserve(std::min(most, bytes.size() / 20 + 16));
        ids_.Reserve(most);
    }

    Graph Run() {
        size_t headerAt = pos_;
        if (u8() != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
            throw FormatError(headerAt, "stream does not start with a SerializedStreamHeader");
        }
        int32_t rootId = i32();
        i32();  // header id
        int32_t major = i32();
        int32_t minor = i32();
        if (major != 1 || minor != 0) throw FormatError(headerAt, "unsupported format version");
        for (;;) {
            size_t at = pos_;
            auto t = static_cast<RecordType>(u8());
            if (t == RecordType::MessageEnd) break;
            if (t == RecordType::BinaryLibrary) {
                ReadLibrary(at);
                continue;
            }
            if (!IsObjectRecord(t))
                throw FormatError(at, "unexpected record type " + std::to_string(static_cast<int>(t)));
            ReadObject(t, at, 0);
        }
        if (pos_ != in_.size()) throw FormatError(pos_, "trailing bytes after MessageEnd");
        if (const auto repeated = ids_.RepeatedInline())
            throw FormatError(repeated->second, "duplicate object id " + std::to_string(repeated->first));
        for (const Pending& p : pending_) {
            if (p.id < 0) {
                if (ids_.IsInline(p.id)) throw FormatError(p.offset, "reference to an inline value");
                throw FormatError(p.offset, "reference to unknown object id " + std::to_string(p.id));
            }
            const auto found = ids_.Find(p.id);
            if (!found) throw FormatError(p.offset, "reference to unknown object id " + std::to_string(p.id));
            g_.objects[p.object].values[p.index].object = *found;
        }
        const auto root = ids_.Find(rootId);
        if (!root) throw FormatError(headerAt, "root object id " + std::to_string(rootId) + " not in stream");
        g_.root = *root;
        return std::move(g_);
    }

  private:
    struct Pending {
        Handle object;
        uint32_t index;
        int32_t id;
        size_t offset;
    };

    static bool IsObjectRecord(RecordType t) {
        switch (t) {
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::BinaryObjectString:
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                return true;
            default:
                return false;
        }
    }

    size_t left() const { return in_.size() - pos_; }
    void need(size_t n) {
        if (n > left()) throw FormatError(pos_, "unexpected end of stream");
    }
    uint8_t u8() {
        need(1);
        return in_[pos_++];
    }
    template <class T>
    T fixed() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    int32_t i32() { return fixed<int32_t>(); }
    int32_t count(const char* what) {
        size_t at = pos_;
        int32_t n = i32();
        if (n < 0) throw FormatError(at, std::string("negative ") + what);
        return n;
    }

    std::string str() {
        size_t at = pos_;
        uint32_t len = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) throw FormatError(at, "string length prefix too long");
            uint8_t b = u8();
            len |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (len > 0x7FFFFFFFu) throw FormatError(at, "string length out of range");
        need(len);
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), len);
        pos_ += len;
        return s;
    }

    void budget(size_t n, size_t at) {
        elements_ += n;
        if (elements_ > opt_.limits.maxElements) throw FormatError(at, "too many values in stream");
    }

    void registerObject(int32_t id, Handle h, size_t at) {
        if (id == 0) throw FormatError(at, "object id 0");
        if (!ids_.Add(id, h, at)) throw FormatError(at, "duplicate object id " + std::to_string(id));
        if (ids_.size() > opt_.limits.maxObjects) throw FormatError(at, "too many objects in stream");
    }

    void ReadLibrary(size_t at) {
        int32_t id = i32();
        std::string name = str();
        if (!libs_.emplace(id, g_.AddLibrary(name)).second) {
            throw FormatError(at, "duplicate library id " + std::to_string(id));
        }
    }

    int32_t library(size_t at) {
        int32_t id = i32();
        auto it = libs_.find(id);
        if (it == libs_.end()) throw FormatError(at, "unknown library id " + std::to_string(id));
        return it->second;
    }

    PrimitiveType primitiveType(bool forValue) {
        size_t at = pos_;
        auto p = static_cast<PrimitiveType>(u8());
        if (forValue ? !IsValuePrimitive(p)
                     : (!IsValuePrimitive(p) && p != PrimitiveType::String && p != PrimitiveType::Null)) {
            throw FormatError(at, "bad primitive type " + std::to_string(static_cast<int>(p)));
        }
        return p;
    }

    TypeInfo typeInfo(BinaryType bt) {
        size_t at = pos_;
        switch (bt) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                return {bt, primitiveType(true), {}, -1};
            case BinaryType::SystemClass:
                return TypeInfo::SystemClass(str());
            case BinaryType::Class: {
                std::string name = str();
                return TypeInfo::Class(std::move(name), library(pos_));
            }
            case BinaryType::String:
            case BinaryType::Object:
            case BinaryType::ObjectArray:
            case BinaryType::StringArray:
                return {bt, PrimitiveType::None, {}, -1};
        }
        throw FormatError(at, "bad binary type");
    }

    BinaryType binaryType() {
        size_t at = pos_;
        uint8_t b = u8();
        if (b > static_cast<uint8_t>(BinaryType::PrimitiveArray))
            throw FormatError(at, "bad binary type " + std::to_string(b));
        return static_cast<BinaryType>(b);
    }

    Value primitive(PrimitiveType p) {
        size_t at = pos_;
        switch (p) {
            case PrimitiveType::Boolean: {
                uint8_t b = u8();
                if (b > 1) throw FormatError(at, "bad Boolean");
                return Value::Bool(b != 0);
            }
            case PrimitiveType::Byte:
                return Value::Byte(u8());
            case PrimitiveType::SByte:
                return Value::Raw(p, static_cast<uint64_t>(static_cast<int64_t>(fixed<int8_t>())));
            case PrimitiveType::Int16:
                return Value::Int16(fixed<int16_t>());
            case PrimitiveType::UInt16:
                return Value::Raw(p, fixed<uint16_t>());
            case PrimitiveType::Int32:
                return Value::Int32(i32());
            case PrimitiveType::UInt32:
                return Value::UInt32(fixed<uint32_t>());
            case PrimitiveType::Single:
                return Value::Raw(p, fixed<uint32_t>());
            case PrimitiveType::Int64:
            case PrimitiveType::UInt64:
            case PrimitiveType::Double:
            case PrimitiveType::TimeSpan:
            case PrimitiveType::DateTime:
                return Value::Raw(p, fixed<uint64_t>());
            case PrimitiveType::Char:
                return Value::Char(utf8Char());
            case PrimitiveType::Decimal:
                return g_.AddDecimal(str());
            default:
                throw FormatError(at, "bad primitive type");
        }
    }

    char32_t utf8Char() {
        size_t at = pos_;
        uint8_t b0 = u8();
        int extra = b0 < 0x80             ? 0
                    : (b0 & 0xE0) == 0xC0 ? 1
                    : (b0 & 0xF0) == 0xE0 ? 2
                    : (b0 & 0xF8) == 0xF0 ? 3
                                          : -1;
        if (extra < 0) throw FormatError(at, "bad UTF-8 in Char");
        char32_t c = extra == 0 ? b0 : (b0 & (0x3F >> extra));
        for (int i = 0; i < extra; ++i) {
            uint8_t b = u8();
            if ((b & 0xC0) != 0x80) throw FormatError(at, "bad UTF-8 in Char");
            c = (c << 6) | (b & 0x3F);
        }
        return c;
    }

    // Reads `n` values into object h starting at its values[first]; `types`
    // gives the declared type of value i (one entry = the same for all).
    // Member types are looked up by index each time: nested records may add
    // layouts and move the layout vector.
    void values(Handle h, size_t n, const TypeInfo* single, uint32_t layout, size_t depth) {
        size_t i = 0;
        while (i < n) {
            const TypeInfo& t = single ? *single : g_.layouts[layout].memberTypes[i];
            if (t.binaryType == BinaryType::Primitive) {
                Value v = primitive(t.primitive);
                g_.objects[h].values[i++] = v;
                continue;
            }
            size_t at = pos_;
            auto rt = static_cast<RecordType>(u8());
            switch (rt) {
                case RecordType::BinaryLibrary:
                    ReadLibrary(at);
                    continue;
                case RecordType::ObjectNull:
                    ++i;
                    continue;
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    size_t run = rt == RecordType::ObjectNullMultiple256
                                     ? u8()
                                     : static_cast<size_t>(count("null count"));
                    if (run == 0 || run > n - i) throw FormatError(at, "null run does not fit");
                    i += run;
                    continue;
                }
                case RecordType::MemberPrimitiveTyped: {
                    PrimitiveType p = primitiveType(true);
                    Value v = primitive(p);
                    g_.objects[h].values[i++] = v;
                    continue;
                }
                case RecordType::MemberReference: {
                    int32_t id = i32();
                    g_.objects[h].values[i].kind = Value::Kind::Object;
                    pending_.push_back({h, static_cast<uint32_t>(i), id, at});
                    ++i;
                    continue;
                }
                default:
                    if (!IsObjectRecord(rt))
                        throw FormatError(at,
                                          "unexpected record type " + std::to_string(static_cast<int>(rt)));
                    Handle child = ReadObject(rt, at, depth + 1);
                    g_.objects[h].values[i++] = Value::Ref(child);
                    continue;
            }
        }
    }

    Handle newObject(Object::Kind kind, int32_t id, size_t at) {
        if (g_.objects.size() >= opt_.limits.maxObjects) throw FormatError(at, "too many objects in stream");
        Object o;
        o.kind = kind;
        o.id = id;
        o.values = g_.NewValues();
        g_.objects.push_back(std::move(o));
        Handle h = static_cast<Handle>(g_.objects.size() - 1);
        registerObject(id, h, at);
        return h;
    }

    Handle ReadObject(RecordType t, size_t at, size_t depth) {
        if (depth > opt_.limits.maxDepth) throw FormatError(at, "records nested too deeply");
        switch (t) {
            case RecordType::BinaryObjectString: {
                int32_t id = i32();
                std::string s = str();
                Handle h = newObject(Object::Kind::String, id, at);
                g_.objects[h].text = std::move(s);
                return h;
            }
            case RecordType::ClassWithId: {
                int32_t id = i32();
                int32_t meta = i32();
                auto it = meta_.find(meta);
                if (it == meta_.end())
                    throw FormatError(at, "ClassWithId names unknown metadata id " + std::to_string(meta));
                return classValues(it->second, id, at, depth);
            }
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembers:
                return ReadClass(t, at, depth);
            case RecordType::ArraySinglePrimitive: {
                int32_t id = i32();
                int32_t n = count("array length");
                PrimitiveType p = primitiveType(true);
                size_t sz = PrimitiveSize(p);
                need(static_cast<size_t>(n) * (sz == 0 ? 1 : sz));
                Handle h = newArray(id, at, n);
                Object& o = g_.objects[h];
                o.arrayRecord = ArrayRecord::SinglePrimitive;
                o.elementType = TypeInfo::Primitive(p);
                TypeInfo elem = o.elementType;
                values(h, static_cast<size_t>(n), &elem, 0, depth);
                return h;
            }
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                int32_t id = i32();
                int32_t n = count("array length");
                Handle h = newArray(id, at, n);
                Object& o = g_.objects[h];
                bool obj = t == RecordType::ArraySingleObject;
                o.arrayRecord = obj ? ArrayRecord::SingleObject : ArrayRecord::SingleString;
                o.elementType = obj ? TypeInfo::Object() : TypeInfo::String();
                TypeInfo elem = o.elementType;
                values(h, static_cast<size_t>(n), &elem, 0, depth);
                return h;
            }
            case RecordType::BinaryArray:
                return ReadBinaryArray(at, depth);
            default:
                throw FormatError(at, "unexpected record type");
        }
    }

    Handle newArray(int32_t id, size_t at, size_t n) {
        budget(n, at);
        Handle h = newObject(Object::Kind::Array, id, at);
        Object& o = g_.objects[h];
        o.arrayType = BinaryArrayType::Single;
        o.lengths = {static_cast<int32_t>(n)};
        o.values.resize(n);
        return h;
    }

    Handle ReadBinaryArray(size_t at, size_t depth) {
        int32_t id = i32();
        size_t typeAt = pos_;
        uint8_t rawType = u8();
        if (rawType > static_cast<uint8_t>(BinaryArrayType::RectangularOffset))
            throw FormatError(typeAt, "bad array type");
        auto type = static_cast<BinaryArrayType>(rawType);
        int32_t rank = count("array rank");
        bool rect = type == BinaryArrayType::Rectangular || type == BinaryArrayType::RectangularOffset;
        if (rank < 1 || (!rect && rank != 1) || rank > 32) throw FormatError(typeAt, "bad array rank");
        need(static_cast<size_t>(rank) * 4);
        std::vector<int32_t> lengths(static_cast<size_t>(rank));
        uint64_t total = 1;
        for (auto& l : lengths) {
            l = count("array length");
            total *= static_cast<uint64_t>(l);
            if (total > opt_.limits.maxElements) throw FormatError(at, "array too large");
        }
        std::vector<int32_t> lower;
        if (type == BinaryArrayType::SingleOffset || type == BinaryArrayType::JaggedOffset ||
            type == BinaryArrayType::RectangularOffset) {
            need(static_cast<size_t>(rank) * 4);
            lower.resize(static_cast<size_t>(rank));
            for (auto& l : lower) l = i32();
        }
        BinaryType bt = binaryType();
        TypeInfo elem = typeInfo(bt);
        if (bt == BinaryType::Primitive) {
            size_t sz = PrimitiveSize(elem.primitive);
            if (total > left() / (sz == 0 ? 1 : sz)) throw FormatError(pos_, "array longer than the stream");
        }
        Handle h = newArray(id, at, static_cast<size_t>(total));
        Object& o = g_.objects[h];
        o.arrayRecord = ArrayRecord::Binary;
        o.arrayType = type;
        o.lengths = std::move(lengths);
        o.lowerBounds = std::move(lower);
        o.elementType = elem;
        values(h, static_cast<size_t>(total), &elem, 0, depth);
        return h;
    }

    Handle ReadClass(RecordType t, size_t at, size_t depth) {
        bool system =
            t == RecordType::SystemClassWithMembers || t == RecordType::SystemClassWithMembersAndTypes;
        bool typed =
            t == RecordType::ClassWithMembersAndTypes || t == RecordType::SystemClassWithMembersAndTypes;
        ClassLayout layout;
        int32_t id = i32();
        layout.name = str();
        int32_t n = count("member count");
        need(static_cast<size_t>(n));  // every name takes at least its length byte
        budget(static_cast<size_t>(n), at);
        layout.memberNames.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) layout.memberNames.push_back(str());
        if (typed) {
            need(static_cast<size_t>(n));
            std::vector<BinaryType> bts(static_cast<size_t>(n));
            for (auto& b : bts) b = binaryType();
            layout.memberTypes.reserve(bts.size());
            for (BinaryType b : bts) layout.memberTypes.push_back(typeInfo(b));
        }
        layout.library = system ? -1 : library(pos_);
        layout.withTypes = typed;
        std::string_view lib =
            layout.library < 0 ? std::string_view{} : g_.libraries[static_cast<size_t>(layout.library)];
        if (opt_.acceptClass && !opt_.acceptClass(layout.name, lib)) {
            throw FormatError(at, "class not accepted: " + layout.name);
        }
        if (!typed) {
            std::optional<std::vector<TypeInfo>> types;
            if (opt_.memberTypes) types = opt_.memberTypes(layout.name, lib, layout.memberNames);
            if (!types || types->size() != layout.memberNames.size()) {
                throw FormatError(at, "member types of " + layout.name + " unknown");
            }
            layout.memberTypes = std::move(*types);
        }
        layout.valueType = id < 0;
        uint32_t l = g_.AddLayout(std::move(layout));
        meta_[id] = l;
        return classValues(l, id, at, depth);
    }

    Handle classValues(uint32_t layout, int32_t id, size_t at, size_t depth) {
        if (id < 0) g_.layouts[layout].valueType = true;
        size_t n = g_.layouts[layout].memberNames.size();
        budget(n, at);
        Handle h = newObject(Object::Kind::Class, id, at);
        g_.objects[h].layout = layout;
        g_.objects[h].values.resize(n);
        values(h, n, nullptr, layout, depth);
        return h;
    }

    std::span<const uint8_t> in_;
    const ReadOptions& opt_;
    size_t pos_ = 0;
    size_t elements_ = 0;
    // Object ids: a formatter numbers objects from 1 upwards with few gaps, so positive
    // ids below a bound in proportion to the stream go to a flat table, other positive
    // ids to a map. Negative ids are inline values, which nothing may refer to: they
    // are only listed, and checked for repeats once the stream is read.
    class IdTable {
      public:
        void Reserve(size_t objects) { bound_ = 4 * objects + 64; }
        // False when the id is taken.
        bool Add(int32_t id, Handle h, size_t at) {
            if (id < 0) {
                inline_.push_back({id, at});
                ++size_;
                return true;
            }
            if (static_cast<size_t>(id) < bound_) {
                const auto i = static_cast<size_t>(id);
                if (i >= flat_.size()) flat_.resize(std::max(i + 1, std::min(bound_, 2 * flat_.size() + 64)), kNoObject);
                if (flat_[i] != kNoObject) return false;
                flat_[i] = h;
                ++size_;
                return true;
            }
            if (!other_.emplace(id, h).second) return false;
            ++size_;
            return true;
        }
        // Whether an inline value has this (negative) id.
        bool IsInline(int32_t id) {
            SortInline();
            auto it = std::lower_bound(inline_.begin(), inline_.end(), std::pair<int32_t, size_t>{id, 0});
            return it != inline_.end() && it->first == id;
        }
        // The offset of an inline value whose id came before, if any.
        std::optional<std::pair<int32_t, size_t>> RepeatedInline() {
            SortInline();
            for (size_t i = 1; i < inline_.size(); ++i)
                if (inline_[i].first == inline_[i - 1].first) return inline_[i];
            return std::nullopt;
        }
        std::optional<Handle> Find(int32_t id) const {
            if (id < 0) return std::nullopt;
            if (static_cast<size_t>(id) < bound_) {
                const auto i = static_cast<size_t>(id);
                if (i < flat_.size() && flat_[i] != kNoObject) return flat_[i];
                return std::nullopt;
            }
            auto it = other_.find(id);
            if (it == other_.end()) return std::nullopt;
            return it->second;
        }
        size_t size() const { return size_; }

      private:
        void SortInline() {
            if (!sorted_) std::sort(inline_.begin(), inline_.end());
            sorted_ = true;
        }
        size_t bound_ = 64;
        size_t size_ = 0;
        std::vector<std::pair<int32_t, size_t>> inline_;
        bool sorted_ = false;
        std::vector<Handle> flat_;
        std::unordered_map<int32_t, Handle> other_;
    };

    Graph g_;
    IdTable ids_;
    std::unordered_map<int32_t, uint32_t> meta_;
    std::unordered_map<int32_t, int32_t> libs_;
    std::vector<Pending> pending_;
};

}  // namespace

Graph Read(std::span<const uint8_t> bytes, const ReadOptions& options) {
    Parser p(bytes, options);
    return p.Run();
}

}  // namespace engine::nrbf
