// The formatter's write algorithm over a Graph: a FIFO queue of referenced
// objects, each written when its turn comes. The numbering, the one-entry
// lookup cache, the library records and the class records are the stream
// writer's (StreamWriter.hpp), with the graph as its own schema.
#include "engine/nrbf/Writer.hpp"

#include <stdexcept>
#include <string>

#include "engine/nrbf/StreamWriter.hpp"

namespace engine::nrbf {
namespace {

// Turns an object graph into one record stream in a single pass. Run checks the root, writes the
// header and drains queue_, and WriteObject passes each queued object to the string, class or
// array code. Members and elements that are not declared primitive go through value, which writes
// strings and inline value types on the spot and leaves a reference for other objects, queueing
// them when first met. ids_ ties the two halves together: a lookup fills a handle's slot when the
// object is first referenced, and the queue loop reads it when the record is written. Output goes
// through w_, so the order of calls is the order of the stream.
class Emitter {
  public:
    // About 40 bytes per object in a typical world; the writer grows the
    // buffer when a graph needs more.
    Emitter(const Graph& g, std::vector<uint8_t>& out)
        : g_(g), w_(g, out, 40 * g.objects.size() + 256), ids_(g.objects.size(), 0) {}

    void Run(Handle root) {
        const Object& r = object(root);
        // Tested before the header, so a bad root is refused before any record is written.
        if (r.kind == Object::Kind::Class && layout(r).valueType) {
            throw std::invalid_argument("nrbf: an inline value type cannot be the root");
        }
        w_.Header();
        bool isNew = false;
        // The first lookup of the run, so the root takes number 1, the root id the header
        // announces.
        Identify(root, isNew);
        queue_.push_back(root);
        // Walks by index because WriteObject appends to queue_ while the loop runs, and a
        // reallocation would invalidate iterators. If the root refers to A and B, and A to C, the
        // order is root, A, B, C.
        for (size_t head = 0; head < queue_.size(); ++head) {
            Handle h = queue_[head];
            WriteObject(h, ids_[h]);
        }
        w_.End();
    }

  private:
    const Object& object(Handle h) const {
        if (h >= g_.objects.size()) throw std::invalid_argument("nrbf: dangling handle");
        return g_.objects[h];
    }
    const ClassLayout& layout(const Object& o) const {
        if (o.layout >= g_.layouts.size()) throw std::invalid_argument("nrbf: unknown layout");
        return g_.layouts[o.layout];
    }

    // Writes the bare value without a record or type byte, so the reader must already know p. The
    // value's own tag has to equal p; a null in a primitive slot therefore throws.
    void primitive(PrimitiveType p, const Value& v) {
        if (v.kind != Value::Kind::Primitive || v.type != p) {
            throw std::invalid_argument(std::string("nrbf: value does not match primitive type ") +
                                        PrimitiveSystemName(p));
        }
        switch (p) {
            case PrimitiveType::Boolean:
            case PrimitiveType::Byte:
            case PrimitiveType::SByte:
                w_.Byte(static_cast<uint8_t>(v.bits));
                break;
            case PrimitiveType::Int16:
            case PrimitiveType::UInt16:
                w_.Fixed(static_cast<uint16_t>(v.bits));
                break;
            case PrimitiveType::Int32:
            case PrimitiveType::UInt32:
            case PrimitiveType::Single:
                // Single shares this case because bits holds the float's bit pattern, not a number
                // to convert.
                w_.Fixed(static_cast<uint32_t>(v.bits));
                break;
            // A Char goes out as UTF-8, one to four bytes long. For example 0xE9 becomes C3 A9,
            // and 0x20AC becomes E2 82 AC.
            case PrimitiveType::Char: {
                auto c = static_cast<uint32_t>(v.bits);
                if (c < 0x80) {
                    w_.Byte(static_cast<uint8_t>(c));
                } else if (c < 0x800) {
                    w_.Byte(static_cast<uint8_t>(0xC0 | (c >> 6)));
                    w_.Byte(static_cast<uint8_t>(0x80 | (c & 0x3F)));
                } else if (c < 0x10000) {
                    w_.Byte(static_cast<uint8_t>(0xE0 | (c >> 12)));
                    w_.Byte(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
                    w_.Byte(static_cast<uint8_t>(0x80 | (c & 0x3F)));
                } else {
                    w_.Byte(static_cast<uint8_t>(0xF0 | (c >> 18)));
                    w_.Byte(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
                    w_.Byte(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
                    w_.Byte(static_cast<uint8_t>(0x80 | (c & 0x3F)));
                }
                break;
            }
            case PrimitiveType::Decimal:
                // A decimal is stored outside the value: bits is an index into the graph's
                // decimals, which are written as text.
                if (v.bits >= g_.decimals.size()) throw std::invalid_argument("nrbf: unknown decimal");
                w_.Text(g_.decimals[v.bits]);
                break;
            // Types not listed above are written as all eight bytes of bits, so a narrower type
            // needs a case of its own.
            default:
                w_.Fixed(v.bits);
                break;
        }
    }

    // One non-primitive-typed value (member or element) that is not null.
    void value(const TypeInfo& t, const Value& v) {
        // The slot's declared type does not tell the reader what primitive this is, so a record
        // byte and a type byte go before the value.
        if (v.kind == Value::Kind::Primitive) {
            w_.Byte(static_cast<uint8_t>(RecordType::MemberPrimitiveTyped));
            w_.Byte(static_cast<uint8_t>(v.type));
            primitive(v.type, v);
            return;
        }
        Handle h = v.object;
        const Object& o = object(h);
        if (o.kind == Object::Kind::String) {
            bool isNew = false;
            int32_t id = Identify(h, isNew);
            if (isNew)
                w_.String(id, g_.TextOf(o));
            else
                w_.Reference(id);
            return;
        }
        // A value type is written in place only where the declared type names a class. In a slot
        // declared as Object it is boxed instead: it gets an ordinary id, a reference and a turn
        // in the queue.
        bool inlineValue = o.kind == Object::Kind::Class && layout(o).valueType &&
                           (t.binaryType == BinaryType::Class || t.binaryType == BinaryType::SystemClass);
        if (inlineValue) {
            // Inline values recurse instead of using the queue, so a value type containing itself
            // would never end. 256 levels pass and the 257th throws.
            if (++depth_ > 256) throw std::invalid_argument("nrbf: value types nested too deeply (a cycle?)");
            WriteObject(h, w_.InlineId());
            --depth_;
            return;
        }
        bool isNew = false;
        int32_t id = Identify(h, isNew);
        // Queued on first sight only, which gives each object one record however often it is
        // referenced. The reference below may come before that record in the stream.
        if (isNew) queue_.push_back(h);
        w_.Reference(id);
    }

    // The formatter's id lookup for a referenced object (root, class
    // instance, array, boxed value, string): see StreamWriter::Lookup.
    int32_t Identify(Handle h, bool& isNew) { return w_.Lookup(h, ids_[h], isNew); }

    // Indexes memberTypes by the position of the value, relying on the size check in WriteClass.
    // Each null member gets its own null record; runs are folded only in elements.
    void classValues(const ClassLayout& l, const Object& o) {
        for (size_t i = 0; i < o.values.size(); ++i) {
            const TypeInfo& t = l.memberTypes[i];
            const Value& v = o.values[i];
            if (t.binaryType == BinaryType::Primitive) {
                primitive(t.primitive, v);
            } else if (v.kind == Value::Kind::Null) {
                w_.Null();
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
        // A run of nulls is passed on as one count: null, null, null, x gives Nulls(3) and then x.
        for (size_t i = 0; i < vs.size();) {
            if (vs[i].kind == Value::Kind::Null) {
                size_t j = i;
                while (j < vs.size() && vs[j].kind == Value::Kind::Null) ++j;
                w_.Nulls(j - i);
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
            // Reached only for a string that is the root, since value writes other strings where
            // they occur.
            case Object::Kind::String:
                w_.String(id, g_.TextOf(o));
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
        const ClassLayout& l = layout(o);
        // Checked before the record starts, because the reader takes the number of values from the
        // class's member list.
        if (o.values.size() != l.memberNames.size() || l.memberTypes.size() != l.memberNames.size()) {
            throw std::invalid_argument("nrbf: class " + l.name + " has the wrong number of values");
        }
        w_.Class(o.layout, id);
        classValues(l, o);
    }

    void WriteArray(const Object& o, int32_t id) {
        if (o.data >= g_.shapes.size()) throw std::invalid_argument("nrbf: array without a shape");
        const ArrayShape& shape = g_.shapes[o.data];
        const std::vector<int32_t> lengths = g_.LengthsOf(o);
        size_t expected = 1;
        // A negative length counts as zero. Lengths 2 and 3 require six values, held in one flat
        // list.
        for (int32_t n : lengths) expected *= static_cast<size_t>(n < 0 ? 0 : n);
        if (expected != o.values.size()) {
            throw std::invalid_argument("nrbf: array lengths do not match its elements");
        }
        const TypeInfo& element = shape.elementType;
        const auto n = static_cast<int32_t>(o.values.size());
        switch (shape.record) {
            case ArrayRecord::SinglePrimitive:
                w_.PrimitiveArray(id, n, element.primitive);
                elements(TypeInfo::Primitive(element.primitive), o.values);
                return;
            case ArrayRecord::SingleObject:
            case ArrayRecord::SingleString: {
                const bool obj = shape.record == ArrayRecord::SingleObject;
                w_.SingleArray(obj, id, n);
                // Elements are treated as declared Object or String here, so a value type in an
                // object array is boxed, not written inline.
                elements(obj ? TypeInfo::Object() : TypeInfo::String(), o.values);
                return;
            }
            case ArrayRecord::Binary:
                break;
        }
        // Only the offset array types carry lower bounds, and they need one per dimension.
        const bool offsets = shape.type == BinaryArrayType::SingleOffset ||
                             shape.type == BinaryArrayType::JaggedOffset ||
                             shape.type == BinaryArrayType::RectangularOffset;
        if (offsets && shape.lowerBounds.size() != lengths.size())
            throw std::invalid_argument("nrbf: array lower bounds missing");
        w_.BinaryArray(id, shape.type, lengths, offsets ? std::span<const int32_t>(shape.lowerBounds)
                                                        : std::span<const int32_t>(), element);
        elements(element, o.values);
    }

    const Graph& g_;
    StreamWriter w_;
    // One slot per handle, 0 until the object is first looked up.
    std::vector<int32_t> ids_;
    std::vector<Handle> queue_;
    int depth_ = 0;
};

}  // namespace

// Each call has its own Emitter, so ids and the queue start afresh for each stream.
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
