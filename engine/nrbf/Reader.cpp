// Bounds-checked MS-NRBF parser. Every read goes through need(); lengths and
// counts are checked against the bytes left (or the element budget when an
// element can take less than a byte, as null runs do) before allocating.
#include "engine/nrbf/Reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace engine::nrbf {
namespace {

// Turns a byte stream into a Graph in one forward pass, recursing where a record sits inside
// another's values. Run checks the header, reads records up to the end mark and then fills in
// references, which may name objects that come later in the stream. ReadObject picks the branch
// for a record; classes and arrays get their object and id first, and values() then fills the
// slots. The steps share the read position, the id tables and the element budget, and a
// FormatError ends the parse. A Parser serves one Run, as its graph is moved out.
class Parser {
  public:
    Parser(std::span<const uint8_t> bytes, const ReadOptions& options) : in_(bytes), opt_(options) {
        // Every object takes at least five bytes of the stream, so the id table stays
        // in proportion to the input whatever it claims; a save has an object about
        // every twenty bytes, which is what the object table starts with.
        const size_t most = std::min(opt_.limits.maxObjects, bytes.size() / 5 + 1);
        // For 1000 bytes and a high object limit, most is 201 and room for 66 objects is reserved.
        // The vector still grows beyond that when needed.
        g_.objects.reserve(std::min(most, bytes.size() / 20 + 16));
        ids_.Reserve(most);
        meta_.Reserve(most);
    }

    Graph Run() {
        size_t headerAt = pos_;
        if (u8() != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
            throw FormatError(headerAt, "stream does not start with a SerializedStreamHeader");
        }
        // The root id can be looked up just at the end, because the object it names has not been
        // read yet.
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
            // Records at the top level start at depth 0; the returned handle is not needed, as the
            // object is already in the graph and its id registered.
            ReadObject(t, at, 0);
        }
        if (pos_ != in_.size()) throw FormatError(pos_, "trailing bytes after MessageEnd");
        // References are resolved once all ids are known, so forward references and cycles need no
        // special case. The slot already has its kind set, and just the handle is filled in here.
        for (const Pending& p : pending_) {
            const Handle* found = ids_.Find(p.id);
            // Inline values are registered under a mark instead of a handle, which would be out of
            // place as an index, so this case is refused before the assignment below.
            if (found && *found == kInline) throw FormatError(p.offset, "reference to an inline value");
            if (!found) throw FormatError(p.offset, "reference to unknown object id " + std::to_string(p.id));
            g_.objects[p.object].values[p.index].object = *found;
        }
        const Handle* root = ids_.Find(rootId);
        if (!root || *root == kInline)
            throw FormatError(headerAt, "root object id " + std::to_string(rootId) + " not in stream");
        g_.root = *root;
        return std::move(g_);
    }

  private:
    // A reference waiting for its target: the slot to fill is kept as object and index rather than
    // as a pointer, since the objects can move while reading goes on. The offset serves the error
    // message.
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
    // Comparing with the bytes left, instead of adding n to pos_, cannot overflow. The subtraction
    // in left() holds because pos_ advances just after a check like this one.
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
        // The position need not be aligned for T, hence the copy. The bytes are taken in host
        // order, which fits the stream's little-endian numbers on a little-endian host.
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    int32_t i32() { return fixed<int32_t>(); }
    int32_t count(const char* what) {
        size_t at = pos_;
        int32_t n = i32();
        // Callers convert the result to size_t, where a negative count would turn into a huge one.
        if (n < 0) throw FormatError(at, std::string("negative ") + what);
        return n;
    }

    std::string str() { return std::string(strView()); }

    // A length-prefixed string as a view into the stream.
    std::string_view strView() {
        size_t at = pos_;
        uint32_t len = 0;
        // Each byte gives seven bits, lowest first, and its top bit says that another follows: AC
        // 02 is 0x2C + (2 << 7) = 300. Five bytes are the most that are accepted.
        for (int shift = 0;; shift += 7) {
            if (shift > 28) throw FormatError(at, "string length prefix too long");
            uint8_t b = u8();
            len |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (len > 0x7FFFFFFFu) throw FormatError(at, "string length out of range");
        need(len);
        // The view points into the input, so no copy is made and it stays valid as long as the
        // input does. Whatever goes into the graph has to be copied out of it.
        std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), len);
        pos_ += len;
        return s;
    }

    // Member type information of a class record, as views.
    struct RawType {
        // The caller sets bt first; the other fields keep their defaults where the type carries no
        // further data, so two equal types compare equal field by field.
        BinaryType bt;
        PrimitiveType p;
        std::string_view cls;
        int32_t lib;
    };
    void rawTypeInfo(RawType& r) {
        // What follows depends on the type: a primitive code, a class name, or a class name and a
        // library id. Other types have nothing to read.
        switch (r.bt) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                r.p = primitiveType(true);
                return;
            case BinaryType::SystemClass:
                r.cls = strView();
                return;
            case BinaryType::Class:
                r.cls = strView();
                r.lib = library(pos_);
                return;
            default:
                return;
        }
    }

    void budget(size_t n, size_t at) {
        // The sum runs over the whole stream, not per object, so many middling arrays are limited
        // in the same way as one large one. Call this before allocating the values it counts.
        elements_ += n;
        if (elements_ > opt_.limits.maxElements) throw FormatError(at, "too many values in stream");
    }

    void registerObject(int32_t id, Handle h, size_t at) {
        if (id == 0) throw FormatError(at, "object id 0");
        // A negative id belongs to an inline value and gets the mark in place of its handle. It
        // still takes up the id, so using it twice is an error.
        if (!ids_.Add(id, id < 0 ? kInline : h)) throw FormatError(at, "duplicate object id " + std::to_string(id));
        if (ids_.size() > opt_.limits.maxObjects) throw FormatError(at, "too many objects in stream");
    }

    void ReadLibrary(size_t at) {
        int32_t id = i32();
        std::string name = str();
        // Two ids may carry the same name; both then map to the one index that AddLibrary returns.
        // The same id twice is refused.
        if (!libs_.emplace(id, g_.AddLibrary(name)).second) {
            throw FormatError(at, "duplicate library id " + std::to_string(id));
        }
    }

    int32_t library(size_t at) {
        int32_t id = i32();
        auto it = libs_.find(id);
        // A library must be declared before the record that names it, since this look-up is not
        // put off as object references are.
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

    BinaryType binaryType() {
        size_t at = pos_;
        uint8_t b = u8();
        // The range check comes before the cast, so later switches see just values up to
        // PrimitiveArray.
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
                // Widening through int64_t extends the sign, so -1 fills all 64 bits. Unsigned
                // types are widened with zeros.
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
                // The bits are kept as read, without a detour through float, so a NaN keeps its
                // exact pattern.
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
        // The lead byte keeps fewer bits the longer the sequence is. For E2 82 AC, extra is 2 and
        // the mask 0x0F, leaving 2; the next bytes give 2 * 64 + 2 = 130 and 130 * 64 + 44 = 8364,
        // which is U+20AC.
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
            // A member declared as primitive is stored bare, without a leading record type, so the
            // declared type must be known to read it.
            if (t.binaryType == BinaryType::Primitive) {
                Value v = primitive(t.primitive);
                // The object is looked up by handle at each store, because reading nested records
                // may grow the vector and move its elements.
                g_.objects[h].values[i++] = v;
                continue;
            }
            size_t at = pos_;
            auto rt = static_cast<RecordType>(u8());
            switch (rt) {
                case RecordType::BinaryLibrary:
                    // A library record may stand between values. It fills no slot, so i stays put
                    // and the loop reads the same slot's record next.
                    ReadLibrary(at);
                    continue;
                case RecordType::ObjectNull:
                    // The slots were created as null, so a null needs no store, just a step.
                    ++i;
                    continue;
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    size_t run = rt == RecordType::ObjectNullMultiple256
                                     ? u8()
                                     : static_cast<size_t>(count("null count"));
                    // A run must advance and must end within this object: with ten slots and i at
                    // 4, a run of 6 fits and 7 is refused.
                    if (run == 0 || run > n - i) throw FormatError(at, "null run does not fit");
                    i += run;
                    continue;
                }
                // A slot not declared as primitive can still hold one; the record then brings its
                // own type code.
                case RecordType::MemberPrimitiveTyped: {
                    PrimitiveType p = primitiveType(true);
                    Value v = primitive(p);
                    g_.objects[h].values[i++] = v;
                    continue;
                }
                case RecordType::MemberReference: {
                    int32_t id = i32();
                    // Until Run fills in the handle, the slot is of kind Object but holds
                    // kNoObject.
                    g_.objects[h].values[i].kind = Value::Kind::Object;
                    pending_.push_back({h, static_cast<uint32_t>(i), id, at});
                    ++i;
                    continue;
                }
                default:
                    if (!IsObjectRecord(rt))
                        throw FormatError(at,
                                          "unexpected record type " + std::to_string(static_cast<int>(rt)));
                    // The child is read in full before the slot is looked up, since reading it can
                    // move the objects.
                    Handle child = ReadObject(rt, at, depth + 1);
                    g_.objects[h].values[i++] = Value::Ref(child);
                    continue;
            }
        }
    }

    Handle newObject(Object::Kind kind, int32_t id, size_t at) {
        // Checked before the object is added, so the table does not outgrow the limit.
        if (g_.objects.size() >= opt_.limits.maxObjects) throw FormatError(at, "too many objects in stream");
        Object o;
        o.kind = kind;
        o.id = id;
        // Assigning the empty storage also brings the graph's arena along, so that later resizes
        // allocate from there.
        o.values = g_.NewValues();
        g_.objects.push_back(std::move(o));
        Handle h = static_cast<Handle>(g_.objects.size() - 1);
        registerObject(id, h, at);
        return h;
    }

    Handle ReadObject(RecordType t, size_t at, size_t depth) {
        // Nested records are read by recursion, so this limit also bounds the use of the call
        // stack.
        if (depth > opt_.limits.maxDepth) throw FormatError(at, "records nested too deeply");
        switch (t) {
            case RecordType::BinaryObjectString: {
                int32_t id = i32();
                std::string text = str();
                // The object's data field is an index into strings, so it is set once the text has
                // been appended.
                Handle h = newObject(Object::Kind::String, id, at);
                g_.strings.push_back(std::move(text));
                g_.objects[h].data = static_cast<uint32_t>(g_.strings.size() - 1);
                return h;
            }
            case RecordType::ClassWithId: {
                int32_t id = i32();
                int32_t meta = i32();
                // The metadata id is that of an earlier full class record; ids of ClassWithId
                // records are not entered in meta_ and cannot be named here.
                const uint32_t* layout = meta_.Find(meta);
                if (!layout)
                    throw FormatError(at, "ClassWithId names unknown metadata id " + std::to_string(meta));
                return classValues(*layout, id, at, depth);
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
                // An element without a fixed size counts as at least one byte. A thousand elements
                // of four bytes thus need 4000 bytes left before anything is allocated.
                need(static_cast<size_t>(n) * (sz == 0 ? 1 : sz));
                const TypeInfo elem = TypeInfo::Primitive(p);
                // The shape is made on first use and its index kept per primitive type, so later
                // arrays of that type share it. Being a reference, the assignment below updates
                // the table.
                uint32_t& shape = primitiveShapes_[static_cast<size_t>(p)];
                if (shape == kNoShape) shape = g_.AddShape({ArrayRecord::SinglePrimitive, BinaryArrayType::Single, elem, {}, {}});
                Handle h = newArray(id, at, n, shape);
                values(h, static_cast<size_t>(n), &elem, 0, depth);
                return h;
            }
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                int32_t id = i32();
                int32_t n = count("array length");
                bool obj = t == RecordType::ArraySingleObject;
                const TypeInfo elem = obj ? TypeInfo::Object() : TypeInfo::String();
                uint32_t& shape = obj ? objectShape_ : stringShape_;
                if (shape == kNoShape)
                    shape = g_.AddShape({obj ? ArrayRecord::SingleObject : ArrayRecord::SingleString,
                                         BinaryArrayType::Single, elem, {}, {}});
                // No byte check comes before this, as a short null run can stand for many
                // elements; the budget in newArray sets the limit instead.
                Handle h = newArray(id, at, n, shape);
                values(h, static_cast<size_t>(n), &elem, 0, depth);
                return h;
            }
            case RecordType::BinaryArray:
                return ReadBinaryArray(at, depth);
            default:
                throw FormatError(at, "unexpected record type");
        }
    }

    Handle newArray(int32_t id, size_t at, size_t n, uint32_t shape) {
        // The budget must come before the resize, which allocates all elements at once as nulls.
        budget(n, at);
        Handle h = newObject(Object::Kind::Array, id, at);
        Object& o = g_.objects[h];
        o.data = shape;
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
        // Just the rectangular kinds may have more than one dimension.
        if (rank < 1 || (!rect && rank != 1) || rank > 32) throw FormatError(typeAt, "bad array rank");
        need(static_cast<size_t>(rank) * 4);
        std::vector<int32_t> lengths(static_cast<size_t>(rank));
        uint64_t total = 1;
        for (auto& l : lengths) {
            l = count("array length");
            // Checking after each factor keeps the product small enough for the next one: {3, 4}
            // gives 12, and a zero length makes the array empty.
            total *= static_cast<uint64_t>(l);
            if (total > opt_.limits.maxElements) throw FormatError(at, "array too large");
        }
        std::vector<int32_t> lower;
        if (type == BinaryArrayType::SingleOffset || type == BinaryArrayType::JaggedOffset ||
            type == BinaryArrayType::RectangularOffset) {
            need(static_cast<size_t>(rank) * 4);
            lower.resize(static_cast<size_t>(rank));
            // Lower bounds may be negative, so they are read as plain integers and not through
            // count().
            for (auto& l : lower) l = i32();
        }
        RawType raw{binaryType(), PrimitiveType::None, {}, -1};
        rawTypeInfo(raw);
        if (raw.bt == BinaryType::Primitive) {
            size_t sz = PrimitiveSize(raw.p);
            // Dividing the bytes left by the element size avoids a product that might overflow.
            // Other element types are left to the budget, because of null runs.
            if (total > left() / (sz == 0 ? 1 : sz)) throw FormatError(pos_, "array longer than the stream");
        }
        // Arrays of one dimension share their shape with every other of that type.
        const bool plain = rank == 1 && lower.empty();
        uint32_t shape = plain ? FindShape(type, raw) : kNoShape;
        if (shape == kNoShape) {
            ArrayShape s;
            s.record = ArrayRecord::Binary;
            s.type = type;
            s.elementType = {raw.bt, raw.p, std::string(raw.cls), raw.lib};
            // A plain shape leaves out its length, which differs from array to array and can be
            // told from the number of values; otherwise it could not be shared.
            if (!plain) s.lengths = std::move(lengths);
            s.lowerBounds = std::move(lower);
            g_.shapes.push_back(std::move(s));
            shape = static_cast<uint32_t>(g_.shapes.size() - 1);
            // Shapes with dimensions or bounds of their own are not entered, so FindShape does not
            // come upon them.
            if (plain) shapesByName_[raw.cls].push_back(shape);
        }
        Handle h = newArray(id, at, static_cast<size_t>(total), shape);
        // The class name is left empty to save a copy: values() looks at the binary type and the
        // primitive type alone.
        const TypeInfo elem{raw.bt, raw.p, {}, raw.lib};  // what values() needs of it
        values(h, static_cast<size_t>(total), &elem, 0, depth);
        return h;
    }

    // A one-dimension BinaryArray shape read before with this element type.
    uint32_t FindShape(BinaryArrayType type, const RawType& raw) const {
        auto it = shapesByName_.find(raw.cls);
        if (it == shapesByName_.end()) return kNoShape;
        const auto& candidates = it->second;
        // At most eight candidates are compared, which bounds the cost per array. A match beyond
        // them is missed, and an equal shape is then stored again, which costs some memory but
        // changes no result.
        for (size_t k = 0; k < candidates.size() && k < 8; ++k) {
            const ArrayShape& s = g_.shapes[candidates[k]];
            const TypeInfo& t = s.elementType;
            if (s.type == type && t.binaryType == raw.bt && t.primitive == raw.p && t.library == raw.lib &&
                t.className == raw.cls)
                return candidates[k];
        }
        return kNoShape;
    }

    // A full class record. Its name, members and types are read as views first: a
    // record like one read before (a dictionary that never held anything is written
    // in full every time) takes that layout again, asking nothing and allocating
    // nothing; only a new one is built, offered to acceptClass and added.
    Handle ReadClass(RecordType t, size_t at, size_t depth) {
        bool system =
            t == RecordType::SystemClassWithMembers || t == RecordType::SystemClassWithMembersAndTypes;
        bool typed =
            t == RecordType::ClassWithMembersAndTypes || t == RecordType::SystemClassWithMembersAndTypes;
        int32_t id = i32();
        const std::string_view name = strView();
        int32_t n = count("member count");
        need(static_cast<size_t>(n));  // every name takes at least its length byte
        budget(static_cast<size_t>(n), at);
        // These lists are shared by all class records to reuse their memory. Nested records
        // overwrite them, so they must be finished with before classValues starts reading members.
        rawNames_.clear();
        rawTypes_.clear();
        for (int32_t i = 0; i < n; ++i) rawNames_.push_back(strView());
        if (typed) {
            need(static_cast<size_t>(n));
            // All type bytes come first and the details after them in the same order, so this
            // takes two passes.
            for (int32_t i = 0; i < n; ++i) rawTypes_.push_back({binaryType(), PrimitiveType::None, {}, -1});
            for (RawType& r : rawTypes_) rawTypeInfo(r);
        }
        // The library id ends the record, after names and types; system classes have none and get
        // -1.
        const int32_t library = system ? -1 : this->library(pos_);
        const bool valueType = id < 0;
        uint32_t l = 0;
        // Records without types skip the search, as their types come from a callback and they are
        // not entered in seen_.
        if (const uint32_t* known = typed ? FindLayout(name, library, valueType) : nullptr) {
            l = *known;
        } else {
            ClassLayout layout;
            layout.name = std::string(name);
            layout.memberNames.assign(rawNames_.begin(), rawNames_.end());
            if (typed) {
                layout.memberTypes.reserve(rawTypes_.size());
                for (const RawType& r : rawTypes_) {
                    TypeInfo ti{r.bt, r.p, {}, r.lib};
                    if (r.bt == BinaryType::SystemClass || r.bt == BinaryType::Class) ti.className = std::string(r.cls);
                    layout.memberTypes.push_back(std::move(ti));
                }
            }
            layout.library = library;
            layout.withTypes = typed;
            std::string_view lib =
                layout.library < 0 ? std::string_view{} : g_.libraries[static_cast<size_t>(layout.library)];
            // Asked before the layout is added and before any member value is read, so a refused
            // class does not reach the graph.
            if (opt_.acceptClass && !opt_.acceptClass(layout.name, lib)) {
                throw FormatError(at, "class not accepted: " + layout.name);
            }
            if (!typed) {
                std::optional<std::vector<TypeInfo>> types;
                if (opt_.memberTypes) types = opt_.memberTypes(layout.name, lib, layout.memberNames);
                // values() needs a declared type for each member to know how it is stored, so
                // missing types or a wrong count end the parse.
                if (!types || types->size() != layout.memberNames.size()) {
                    throw FormatError(at, "member types of " + layout.name + " unknown");
                }
                layout.memberTypes = std::move(*types);
            }
            layout.valueType = valueType;
            l = g_.AddLayout(std::move(layout));
            if (typed) seen_[name].push_back(l);
        }
        // Entered before the members are read, because a nested instance of the same class may
        // already name this id, as a node holding another node does.
        meta_.Add(id, l);  // a repeated id fails as a duplicate object next
        return classValues(l, id, at, depth);
    }

    // A layout read before (and accepted) that equals the record just read.
    const uint32_t* FindLayout(std::string_view name, int32_t library, bool valueType) const {
        auto it = seen_.find(name);
        if (it == seen_.end()) return nullptr;
        // A few layouts per name are tried: a stream of many same-named classes
        // of different members gets no quadratic scan here.
        const auto& candidates = it->second;
        for (size_t k = 0; k < candidates.size() && k < 8; ++k) {
            const uint32_t& i = candidates[k];
            const ClassLayout& c = g_.layouts[i];
            // The cheap comparisons come first; equal member counts also make the indexing below
            // valid.
            if (c.name != name || c.library != library || c.valueType != valueType || !c.withTypes ||
                c.memberNames.size() != rawNames_.size())
                continue;
            bool same = true;
            for (size_t m = 0; same && m < rawNames_.size(); ++m) {
                const TypeInfo& t = c.memberTypes[m];
                const RawType& r = rawTypes_[m];
                same = c.memberNames[m] == rawNames_[m] && t.binaryType == r.bt && t.primitive == r.p &&
                       t.library == r.lib && t.className == r.cls;
            }
            // The pointer leads into a list in seen_, so the caller copies the index before
            // anything is added there.
            if (same) return &i;
        }
        return nullptr;
    }

    Handle classValues(uint32_t layout, int32_t id, size_t at, size_t depth) {
        // A negative id shows that the instance is written inline, and the shared layout records
        // that for its class.
        if (id < 0) g_.layouts[layout].valueType = true;
        size_t n = g_.layouts[layout].memberNames.size();
        // A full record has already been charged for its member names; this charge is for the
        // values, so a first instance with three members costs six and a ClassWithId instance
        // three.
        budget(n, at);
        Handle h = newObject(Object::Kind::Class, id, at);
        g_.objects[h].layout = layout;
        g_.objects[h].values.resize(n);
        values(h, n, nullptr, layout, depth);
        return h;
    }

    std::span<const uint8_t> in_;
    const ReadOptions& opt_;
    // At most the size of the input; this is what left() relies on.
    size_t pos_ = 0;
    size_t elements_ = 0;
    // Ids: a formatter numbers objects, inline values and libraries from one counter
    // upwards with few gaps, so ids of either sign below a bound in proportion to the
    // stream go to flat tables, others to a map. T is what an id names.
    template <class T>
    class IdMap {
      public:
        // Sets the limit for the flat tables without allocating: 201 objects give 4 * 201 + 64 =
        // 868. It has to come before the first Add, or ids already placed could be looked for in
        // the wrong table.
        void Reserve(size_t objects) { bound_ = 4 * objects + 64; }
        // False when the id is taken.
        bool Add(int32_t id, T v) {
            const uint64_t key = Key(id);
            auto& flat = id < 0 ? neg_ : pos_;
            if (key < bound_) {
                const auto i = static_cast<size_t>(key);
                // Growth is at least to the id and otherwise to twice the size plus 64, capped by
                // the bound: an empty table becomes 64 entries for id 1 and 192 for id 64. New
                // entries are marked free.
                if (i >= flat.size()) flat.resize(std::max(i + 1, std::min(bound_, 2 * flat.size() + 64)), kNone);
                if (flat[i] != kNone) return false;
                flat[i] = v;
                ++size_;
                return true;
            }
            if (!other_.emplace(id, v).second) return false;
            ++size_;
            return true;
        }
        // The pointer may dangle after the next Add, so use or copy the result at once.
        const T* Find(int32_t id) const {
            const uint64_t key = Key(id);
            const auto& flat = id < 0 ? neg_ : pos_;
            if (key < bound_) {
                const auto i = static_cast<size_t>(key);
                return i < flat.size() && flat[i] != kNone ? &flat[i] : nullptr;
            }
            auto it = other_.find(id);
            return it == other_.end() ? nullptr : &it->second;
        }
        size_t size() const { return size_; }

      private:
        // All bits set means a free entry, so this one value cannot be stored; kInline is one less
        // and stays distinct from it.
        static constexpr T kNone = static_cast<T>(~T{});
        // Widening before the negation keeps the smallest int32_t from overflowing: it becomes
        // 2147483648. The sign is not lost, as it selects the table.
        static uint64_t Key(int32_t id) { return id < 0 ? -static_cast<int64_t>(id) : static_cast<uint64_t>(id); }
        size_t bound_ = 64;
        size_t size_ = 0;
        std::vector<T> pos_, neg_;
        std::unordered_map<int32_t, T> other_;
    };

    Graph g_;
    // Object ids: handles of objects, a mark for inline values (which nothing may
    // refer to).
    static constexpr Handle kInline = kNoObject - 1;
    IdMap<Handle> ids_;
    IdMap<uint32_t> meta_;  // class metadata ids: layouts
    // Library ids of the stream, mapped to indices in the graph's libraries.
    std::unordered_map<int32_t, int32_t> libs_;
    std::vector<Pending> pending_;
    static constexpr uint32_t kNoShape = ~uint32_t{0};
    std::array<uint32_t, 32> primitiveShapes_ = MakeNoShapes();
    uint32_t objectShape_ = kNoShape, stringShape_ = kNoShape;
    // The keys are views into the input, which must therefore outlive the parser.
    std::unordered_map<std::string_view, std::vector<uint32_t>> shapesByName_;  // BinaryArray, one dimension
    static std::array<uint32_t, 32> MakeNoShapes() {
        std::array<uint32_t, 32> a;
        a.fill(kNoShape);
        return a;
    }
    std::vector<std::string_view> rawNames_;  // of the class record being read
    std::vector<RawType> rawTypes_;
    // Layouts of typed full records read so far, by name (views into the stream).
    std::unordered_map<std::string_view, std::vector<uint32_t>> seen_;
};

}  // namespace

Graph Read(std::span<const uint8_t> bytes, const ReadOptions& options) {
    // The parser refers to both arguments and does not copy them, which is fine as it ends with
    // this call. The returned graph has its own copies of names and texts, so the bytes may be
    // released afterwards.
    Parser p(bytes, options);
    return p.Run();
}

}  // namespace engine::nrbf
