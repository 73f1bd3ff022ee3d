// Construction and look-up helpers of the generic graph.
#include "engine/nrbf/Graph.hpp"

#include <algorithm>

#include <bit>
#include <stdexcept>

namespace engine::nrbf {

// Builds an object graph out of flat tables and answers look-ups on it by index. The Add methods
// append to a table and return an index, which ties objects to their layout, text or shape;
// libraries and layouts are first looked up by name so that equal ones share an entry. The values
// of objects added here live in the graph's arena, so copying, moving and destroying a graph must
// keep objects and arena_ in step. Member look-ups go from handle to object to layout, and a
// member's position there is also the position of its value.
Value Value::Single(float v) {
    return Raw(PrimitiveType::Single, std::bit_cast<uint32_t>(v));
}
Value Value::Double(double v) {
    return Raw(PrimitiveType::Double, std::bit_cast<uint64_t>(v));
}

namespace {
// The match is exact and nothing is converted: a stored Int16 read through AsInt32 throws, as does
// a null or an object reference.
void Expect(const Value& v, PrimitiveType t, const char* what) {
    if (v.kind != Value::Kind::Primitive || v.type != t) {
        throw std::logic_error(std::string("nrbf value is not ") + what);
    }
}
}  // namespace

bool Value::AsBool() const {
    Expect(*this, PrimitiveType::Boolean, "a Boolean");
    return bits != 0;
}
int32_t Value::AsInt32() const {
    Expect(*this, PrimitiveType::Int32, "an Int32");
    // Narrowing drops the sign extension again: -1 is stored as 64 one bits and comes back as -1.
    return static_cast<int32_t>(bits);
}
int64_t Value::AsInt64() const {
    Expect(*this, PrimitiveType::Int64, "an Int64");
    return static_cast<int64_t>(bits);
}
float Value::AsSingle() const {
    Expect(*this, PrimitiveType::Single, "a Single");
    // bit_cast needs both sides to have the same size, so the payload is cut to its low 32 bits
    // first.
    return std::bit_cast<float>(static_cast<uint32_t>(bits));
}
double Value::AsDouble() const {
    Expect(*this, PrimitiveType::Double, "a Double");
    return std::bit_cast<double>(bits);
}

int ClassLayout::MemberIndex(std::string_view streamName) const {
    // Walking down from the end makes the last of several equal names win. The test comes before
    // the decrement takes effect, so an empty list ends at once without the unsigned index
    // wrapping.
    for (size_t i = memberNames.size(); i-- > 0;) {
        if (memberNames[i] == streamName) return static_cast<int>(i);
    }
    return -1;
}

Graph::Graph() : arena_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}

// The objects go before the arena their values live in.
Graph::~Graph() {
    // Members are destroyed in reverse order of declaration, which would free arena_ before
    // objects; clearing here lets the values give back their memory while the arena still exists.
    objects.clear();
}

Graph::Graph(const Graph& other)
    : libraries(other.libraries),
      layouts(other.layouts),
      strings(other.strings),
      shapes(other.shapes),
      decimals(other.decimals),
      root(other.root),
      arena_(std::make_unique<std::pmr::monotonic_buffer_resource>()),
      libraryIndex_(other.libraryIndex_),
      layoutIndex_(other.layoutIndex_) {
    objects.reserve(other.objects.size());
    for (const Object& o : other.objects) {
        objects.push_back(o);
        // The plain copy above does not use this graph's arena. Assigning a temporary built in
        // arena_ moves that storage in together with its arena.
        objects.back().values = Values(o.values.begin(), o.values.end(), arena_.get());
    }
}

// Moved values keep pointing at the arena they were allocated from. That stays valid because the
// unique_ptr hands over the same heap object, so its address does not change.
Graph::Graph(Graph&& other) noexcept
    : libraries(std::move(other.libraries)),
      layouts(std::move(other.layouts)),
      objects(std::move(other.objects)),
      strings(std::move(other.strings)),
      shapes(std::move(other.shapes)),
      decimals(std::move(other.decimals)),
      root(other.root),
      arena_(std::move(other.arena_)),
      libraryIndex_(std::move(other.libraryIndex_)),
      layoutIndex_(std::move(other.layoutIndex_)) {
    // The moved-from graph stays usable.
    other.objects.clear();
    other.arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
}

Graph& Graph::operator=(const Graph& other) {
    // The copy is completed in a temporary before anything here changes, so a failed allocation
    // leaves this graph as it was.
    if (this != &other) *this = Graph(other);
    return *this;
}

Graph& Graph::operator=(Graph&& other) noexcept {
    if (this == &other) return *this;
    // The old values must be gone before arena_ is replaced below, since that frees the memory
    // they live in.
    objects.clear();
    libraries = std::move(other.libraries);
    layouts = std::move(other.layouts);
    objects = std::move(other.objects);
    strings = std::move(other.strings);
    shapes = std::move(other.shapes);
    decimals = std::move(other.decimals);
    root = other.root;
    arena_ = std::move(other.arena_);
    libraryIndex_ = std::move(other.libraryIndex_);
    layoutIndex_ = std::move(other.layoutIndex_);
    other.objects.clear();
    other.arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
    return *this;
}

int32_t Graph::AddLibrary(std::string_view name) {
    // The current table size is offered as the index and is used just when the name is new: with
    // two libraries present, a third name gets 2 and a known name keeps its old index.
    auto [it, added] = libraryIndex_.try_emplace(std::string(name), static_cast<int32_t>(libraries.size()));
    if (added) libraries.emplace_back(name);
    return it->second;
}

uint32_t Graph::AddLayout(ClassLayout layout) {
    if (layout.withTypes && layout.memberTypes.size() != layout.memberNames.size()) {
        throw std::invalid_argument("nrbf layout " + layout.name + ": member types do not match members");
    }
    // The name narrows the search to a bucket, and the full comparison then decides. The bucket
    // has to be fetched before the layout is moved from.
    auto& bucket = layoutIndex_[layout.name];
    for (uint32_t i : bucket) {
        if (layouts[i] == layout) return i;
    }
    layouts.push_back(std::move(layout));
    bucket.push_back(static_cast<uint32_t>(layouts.size() - 1));
    return bucket.back();
}

Handle Graph::AddClass(uint32_t layout, std::span<const Value> values) {
    if (layout >= layouts.size()) throw std::invalid_argument("nrbf: unknown layout");
    // Member look-ups use a name's position to index the values without a further check, so both
    // counts must agree.
    if (values.size() != layouts[layout].memberNames.size()) {
        throw std::invalid_argument("nrbf class " + layouts[layout].name + ": wrong number of values");
    }
    Object o;
    o.kind = Object::Kind::Class;
    o.layout = layout;
    o.values = Values(values.begin(), values.end(), arena_.get());
    objects.push_back(std::move(o));
    return static_cast<Handle>(objects.size() - 1);
}

Handle Graph::AddString(std::string utf8) {
    strings.push_back(std::move(utf8));
    return AddStringAt(static_cast<uint32_t>(strings.size() - 1));
}

// Several string objects may share one text, as the object holds just its index.
Handle Graph::AddStringAt(uint32_t text) {
    if (text >= strings.size()) throw std::invalid_argument("nrbf: unknown string");
    Object o;
    o.kind = Object::Kind::String;
    o.data = text;
    objects.push_back(std::move(o));
    return static_cast<Handle>(objects.size() - 1);
}

Value Graph::AddDecimal(std::string text) {
    decimals.push_back(std::move(text));
    // The payload is the position in decimals, not the number itself; equal texts are not merged.
    return Value::Raw(PrimitiveType::Decimal, decimals.size() - 1);
}

uint32_t Graph::AddShape(ArrayShape shape) {
    // Comparing with the last shape alone keeps this cheap: adding A, A, B, A yields the indices
    // 0, 0, 1, 2.
    if (!shapes.empty() && shapes.back() == shape) return static_cast<uint32_t>(shapes.size() - 1);
    shapes.push_back(std::move(shape));
    return static_cast<uint32_t>(shapes.size() - 1);
}

std::vector<int32_t> Graph::LengthsOf(const Object& o) const {
    const ArrayShape& s = ShapeOf(o);
    // A stored list is returned as it is, such as {2, 3}; without one, five values give {5}.
    if (!s.lengths.empty()) return s.lengths;
    return {static_cast<int32_t>(o.values.size())};
}

Handle Graph::AddArray(TypeInfo elementType, std::vector<Value> elements) {
    ArrayShape shape;
    // The lengths stay empty in each case, so the array's length is the number of its values.
    switch (elementType.binaryType) {
        case BinaryType::Primitive:
            shape.record = ArrayRecord::SinglePrimitive;
            break;
        case BinaryType::Object:
            shape.record = ArrayRecord::SingleObject;
            break;
        case BinaryType::String:
            shape.record = ArrayRecord::SingleString;
            break;
        default:
            shape.record = ArrayRecord::Binary;
            break;
    }
    shape.type = BinaryArrayType::Single;
    shape.elementType = std::move(elementType);
    Object o;
    o.kind = Object::Kind::Array;
    o.data = AddShape(std::move(shape));
    o.values = Values(elements.begin(), elements.end(), arena_.get());
    objects.push_back(std::move(o));
    return static_cast<Handle>(objects.size() - 1);
}

Handle Graph::AddBinaryArray(BinaryArrayType type, std::vector<int32_t> lengths,
                             std::vector<int32_t> lowerBounds, TypeInfo elementType,
                             std::vector<Value> elements) {
    if (lengths.empty()) throw std::invalid_argument("nrbf: an array has at least one dimension");
    ArrayShape shape;
    shape.record = ArrayRecord::Binary;
    shape.type = type;
    // One dimension as long as its elements is the shape every such array shares.
    if (!(lengths.size() == 1 && lowerBounds.empty() && static_cast<size_t>(std::max(lengths[0], 0)) == elements.size()))
        shape.lengths = std::move(lengths);
    // By now a plain length has been dropped: {4} with four elements and no bounds leaves lengths
    // empty, while {2, 2} is kept.
    shape.lowerBounds = std::move(lowerBounds);
    shape.elementType = std::move(elementType);
    Object o;
    o.kind = Object::Kind::Array;
    o.data = AddShape(std::move(shape));
    o.values = Values(elements.begin(), elements.end(), arena_.get());
    objects.push_back(std::move(o));
    return static_cast<Handle>(objects.size() - 1);
}

// The reference is good until objects next grows, so fetch it again after adding an object.
Object& Graph::at(Handle h) {
    if (h >= objects.size()) throw std::out_of_range("nrbf: no such object");
    return objects[h];
}
const Object& Graph::at(Handle h) const {
    if (h >= objects.size()) throw std::out_of_range("nrbf: no such object");
    return objects[h];
}

std::string_view Graph::ClassName(Handle h) const {
    const Object& o = at(h);
    if (o.kind != Object::Kind::Class) return {};
    return layouts[o.layout].name;
}

const Value* Graph::Member(Handle h, std::string_view streamName) const {
    const Object& o = at(h);
    if (o.kind != Object::Kind::Class) return nullptr;
    // The index is that of the last member with this name; an unknown name gives nullptr rather
    // than an exception.
    int i = layouts[o.layout].MemberIndex(streamName);
    return i < 0 ? nullptr : &o.values[static_cast<size_t>(i)];
}

const Value* Graph::Field(Handle h, std::string_view field) const {
    const Object& o = at(h);
    if (o.kind != Object::Kind::Class) return nullptr;
    const auto& names = layouts[o.layout].memberNames;
    for (size_t i = names.size(); i-- > 0;) {
        std::string_view n = names[i];
        if (n == field) return &o.values[i];
        // For the field "_x", "Base+_x" matches because the character just before the suffix, at 7
        // - 2 - 1 = 4, is '+'; "my_x" does not match.
        if (n.size() > field.size() && n.ends_with(field) && n[n.size() - field.size() - 1] == '+') {
            // "Owner+field"; a nested class name also contains '+', so the owner
            // part must not itself be followed by more name.
            return &o.values[i];
        }
    }
    return nullptr;
}

const std::string* Graph::StringOf(const Value& v) const {
    // An out-of-range handle gives nullptr here, where at() would throw.
    if (v.kind != Value::Kind::Object || v.object >= objects.size()) return nullptr;
    const Object& o = objects[v.object];
    return o.kind == Object::Kind::String && o.data < strings.size() ? &strings[o.data] : nullptr;
}

}  // namespace engine::nrbf
