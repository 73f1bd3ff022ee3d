// Runtime type names, the List/Dictionary bookkeeping replays and the builder
// of runtime-shaped objects.
#include "engine/nrbf/Runtime.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>

namespace engine::nrbf {

// Names runtime types, replays the size, version and slot bookkeeping of List and Dictionary, and
// builds objects of those shapes in a Graph. A Type gives its printed name and, through
// MemberType, the member type that a layout stores, registering its library with the graph on the
// way. The two models keep no element values, only counts, versions and, for dictionaries, integer
// keys in their slots. Builder turns declarations and types into layouts, keeps the ones it will
// need again, and adds objects that use them. Within a list or dictionary the parts are added
// before the object that refers to them.
Type Type::Primitive(PrimitiveType p) {
    if (!IsValuePrimitive(p)) throw std::invalid_argument("nrbf: not a value primitive");
    Type t;
    t.kind_ = Kind::Primitive;
    t.primitive_ = p;
    t.valueType_ = true;
    return t;
}
Type Type::String() {
    Type t;
    t.kind_ = Kind::String;
    return t;
}
// A default-constructed Type already stands for System.Object, so no field needs setting.
Type Type::Object() {
    return Type{};
}
Type Type::Class(std::string fullName, std::string assembly, bool valueType) {
    Type t;
    t.kind_ = Kind::Class;
    t.name_ = std::move(fullName);
    t.assembly_ = std::move(assembly);
    t.valueType_ = valueType;
    return t;
}
// The assembly is filled in for QualifiedName, which needs it when the type is a generic argument.
// MemberType ignores it and writes a system class by name alone.
Type Type::System(std::string fullName, bool valueType) {
    Type t;
    t.kind_ = Kind::System;
    t.name_ = std::move(fullName);
    t.assembly_ = std::string(kMscorlib);
    t.valueType_ = valueType;
    return t;
}
Type Type::ArrayOf(Type element) {
    Type t;
    t.kind_ = Kind::Array;
    // The array takes over the assembly of a class element. An array element passes on what it
    // took from its own element, so Foo[][] still carries the library of Foo. Other elements give
    // the core library.
    t.assembly_ = element.kind_ == Kind::Class || element.kind_ == Kind::Array ? element.assembly_
                                                                               : std::string(kMscorlib);
    t.elements_.push_back(std::move(element));
    return t;
}

// An array appends "[]" to its element's name recursively, so an array of Int32 arrays becomes
// System.Int32[][].
std::string Type::FullName() const {
    switch (kind_) {
        case Kind::Primitive:
            return PrimitiveSystemName(primitive_);
        case Kind::String:
            return "System.String";
        case Kind::Object:
            return "System.Object";
        case Kind::Class:
        case Kind::System:
            return name_;
        case Kind::Array:
            return element().FullName() + "[]";
    }
    return {};
}

// Mixes in the name, assembly, kind, primitive and value-type flag, then the hash of the element
// type recursively. A field that takes part in equality may be left out here, but one that
// equality ignores must not be added, or equal types would hash differently.
size_t Type::Hash() const {
    size_t h = std::hash<std::string>{}(name_) ^ (std::hash<std::string>{}(assembly_) << 1);
    h = h * 31u + static_cast<size_t>(kind_) * 7u + static_cast<size_t>(primitive_) * 131u +
        (valueType_ ? 1u : 0u);
    for (const Type& e : elements_) h = h * 1000003u ^ e.Hash();
    return h;
}

// Primitives, String and Object are built without an assembly, so the empty case falls back to the
// core library.
std::string Type::QualifiedName() const {
    return FullName() + ", " + (assembly_.empty() ? std::string(kMscorlib) : assembly_);
}

namespace {
// The innermost element type of an array type: decides whether the array
// type is named with a library.
const Type& Innermost(const Type& t) {
    return t.kind() == Type::Kind::Array ? Innermost(t.element()) : t;
}
}  // namespace

// Not a pure query: a class type, or an array whose innermost element is one, calls AddLibrary on
// the graph. The order in which member types are requested can therefore affect the order of
// libraries.
TypeInfo Type::MemberType(Graph& graph) const {
    switch (kind_) {
        case Kind::Primitive:
            return TypeInfo::Primitive(primitive_);
        case Kind::String:
            return TypeInfo::String();
        case Kind::Object:
            return TypeInfo::Object();
        case Kind::Class:
            return TypeInfo::Class(name_, graph.AddLibrary(assembly_));
        case Kind::System:
            return TypeInfo::SystemClass(name_);
        case Kind::Array: {
            // One-dimensional arrays of primitives, strings and objects have their own member
            // types. Everything else is named as a class: Foo[] goes with the library of Foo,
            // while System.Int32[][] is a system class because its innermost element is a
            // primitive.
            const Type& e = element();
            if (e.kind_ == Kind::Primitive) return TypeInfo::PrimitiveArray(e.primitive_);
            if (e.kind_ == Kind::String) return TypeInfo::StringArray();
            if (e.kind_ == Kind::Object) return TypeInfo::ObjectArray();
            if (Innermost(*this).kind_ == Kind::Class)
                return TypeInfo::Class(FullName(), graph.AddLibrary(assembly_));
            return TypeInfo::SystemClass(FullName());
        }
    }
    return TypeInfo::Object();
}

// Builds the reflection form of a closed generic name, with each argument in its own brackets
// inside an outer pair. List`1 of Int32 gives List`1[[System.Int32, <core library>]], and a second
// argument follows after a comma without a space.
std::string GenericName(std::string_view genericName, std::initializer_list<Type> args) {
    std::string s(genericName);
    s += '[';
    bool first = true;
    for (const Type& a : args) {
        if (!first) s += ',';
        first = false;
        s += '[';
        s += a.QualifiedName();
        s += ']';
    }
    s += ']';
    return s;
}

Type ListOf(const Type& element) {
    return Type::System(GenericName("System.Collections.Generic.List`1", {element}));
}
Type DictionaryOf(const Type& key, const Type& value) {
    return Type::System(GenericName("System.Collections.Generic.Dictionary`2", {key, value}));
}
Type KeyValuePairOf(const Type& key, const Type& value) {
    return Type::System(GenericName("System.Collections.Generic.KeyValuePair`2", {key, value}), true);
}
// Picks the comparer class by the kind of key: an enum-like class gets EnumEqualityComparer, a
// primitive or string gets GenericEqualityComparer, and the rest get ObjectEqualityComparer. The
// result has to match the comparer the runtime would have chosen, since its name goes into the
// graph.
Type DefaultComparerOf(const Type& key) {
    // A value-type game class used as a key is taken to be an enum.
    if (key.kind() == Type::Kind::Class && key.valueType()) {
        return Type::System(GenericName("System.Collections.Generic.EnumEqualityComparer`1", {key}));
    }
    if (key.kind() == Type::Kind::Primitive || key.kind() == Type::Kind::String) {
        return Type::System(GenericName("System.Collections.Generic.GenericEqualityComparer`1", {key}));
    }
    return Type::System(GenericName("System.Collections.Generic.ObjectEqualityComparer`1", {key}));
}

// Cuts after the last '.' or '+', so a nested class such as Game.Outer+Inner gives Inner. A name
// with neither is returned whole.
std::string ClassDecl::ShortName() const {
    size_t cut = fullName.find_last_of(".+");
    return cut == std::string::npos ? fullName : fullName.substr(cut + 1);
}

// Lists the fields root class first, each class in declaration order. The pointers refer into the
// declarations, so these must outlive the result and keep their field lists unchanged.
std::vector<const FieldDecl*> ClassDecl::AllFields() const {
    std::vector<const ClassDecl*> chain;
    for (const ClassDecl* c = this; c; c = c->base) chain.push_back(c);
    std::vector<const FieldDecl*> out;
    for (size_t i = chain.size(); i-- > 0;) {
        for (const FieldDecl& f : chain[i]->fields) out.push_back(&f);
    }
    return out;
}

// Lists members in stream order, each with the index of its field in AllFields. One inherited
// field can appear several times under different names. Take C : B : A with private c, protected b
// and protected a, so the indices are a=0, b=1, c=2. The result is c(2), b(1), a(0), B+b(1),
// B+a(0), A+a(0): six members from three fields.
std::vector<StreamMember> StreamMembers(const ClassDecl& cls) {
    // Field indices in AllFields(): root class first.
    std::vector<const ClassDecl*> chain;  // cls, parent, ..., root
    for (const ClassDecl* c = &cls; c; c = c->base) chain.push_back(c);
    // The chain runs from the class up to the root, but indices count from the root down, hence
    // the backward walk. start[i] is the index of the first field of chain[i].
    std::vector<size_t> start(chain.size());
    size_t at = 0;
    for (size_t i = chain.size(); i-- > 0;) {
        start[i] = at;
        at += chain[i]->fields.size();
    }
    std::vector<StreamMember> out;
    // First the fields the class declares itself, whatever their access, under their plain names.
    for (size_t f = 0; f < cls.fields.size(); ++f) out.push_back({cls.fields[f].name, start[0] + f});
    // Then the inherited fields that are not private, nearest parent first, also under plain
    // names.
    for (size_t a = 1; a < chain.size(); ++a) {
        for (size_t f = 0; f < chain[a]->fields.size(); ++f) {
            if (chain[a]->fields[f].access != Access::Private)
                out.push_back({chain[a]->fields[f].name, start[a] + f});
        }
    }
    // Last, each ancestor's fields that are not public, prefixed with that ancestor's short name.
    // This is the only place where an inherited private field appears.
    for (size_t a = 1; a < chain.size(); ++a) {
        std::string prefix = chain[a]->ShortName() + "+";
        for (size_t f = 0; f < chain[a]->fields.size(); ++f) {
            if (chain[a]->fields[f].access != Access::Public)
                out.push_back({prefix + chain[a]->fields[f].name, start[a] + f});
        }
        // Protected fields from further up are repeated under this ancestor's prefix as well,
        // which is where B+a comes from in the example above.
        for (size_t b = a + 1; b < chain.size(); ++b) {
            for (size_t f = 0; f < chain[b]->fields.size(); ++f) {
                if (chain[b]->fields[f].access == Access::Protected) {
                    out.push_back({prefix + chain[b]->fields[f].name, start[b] + f});
                }
            }
        }
    }
    return out;
}

// ---- List<T> ------------------------------------------------------------------

ListModel ListModel::FromCollection(int32_t count) {
    ListModel m(count);
    m.size_ = count;
    return m;
}

// Doubles the capacity, starting at 4, and takes min when doubling is not enough. From 0, five
// single adds give 4 and then 8; from 4, a request for 11 gives 11 and not 8.
void ListModel::Grow(int32_t min) {
    int32_t cap = capacity_ == 0 ? 4 : capacity_ * 2;
    if (cap < min) cap = min;
    capacity_ = cap;
}

void ListModel::Add() {
    if (size_ == capacity_) Grow(size_ + 1);
    ++size_;
    ++version_;
}

// Raises the version once per call, not once per element, and does so even when count is zero. The
// capacity may differ from that of the same number of single adds, because Grow sees the whole
// request at once.
void ListModel::AddRange(int32_t count) {
    if (count > 0) {
        if (size_ + count > capacity_) Grow(size_ + count);
        size_ += count;
    }
    ++version_;
}

// Only the size drops; the capacity stays, as it does in Clear.
void ListModel::RemoveAt() {
    if (size_ == 0) throw std::out_of_range("nrbf: RemoveAt on an empty list");
    --size_;
    ++version_;
}

void ListModel::Clear() {
    size_ = 0;
    ++version_;
}

// Changes the capacity exactly as asked, without rounding, and leaves the version alone.
void ListModel::SetCapacity(int32_t capacity) {
    if (capacity < size_) throw std::out_of_range("nrbf: capacity below the list size");
    capacity_ = capacity;
}

// Trims only when the size is below nine tenths of the capacity, rounded down. At capacity 16 the
// threshold is 14, so 13 elements trim to 13 while 14 leave the capacity at 16. The version does
// not change.
void ListModel::TrimExcess() {
    auto threshold = static_cast<int32_t>(static_cast<double>(capacity_) * 0.9);
    if (size_ < threshold) capacity_ = size_;
}

// ---- Dictionary<K,V> --------------------------------------------------------------

namespace {
// Must stay in ascending order, because HashPrime takes the first entry that is not below the
// request.
constexpr std::array<int32_t, 72> kPrimes = {
    3,       7,       11,      17,      23,      29,     37,      47,      59,      71,      89,
    107,     131,     163,     197,     239,     293,    353,     431,     521,     631,     761,
    919,     1103,    1327,    1597,    1931,    2333,   2801,    3371,    4049,    4861,    5839,
    7013,    8419,    10103,   12143,   14591,   17519,  21023,   25229,   30293,   36353,   43627,
    52361,   62851,   75431,   90523,   108631,  130363, 156437,  187751,  225307,  270371,  324449,
    389357,  467237,  560689,  672827,  807403,  968897, 1162687, 1395263, 1674319, 2009191, 2411033,
    2893249, 3471899, 4166287, 4999559, 5999471, 7199369};

bool IsPrime(int32_t n) {
    if ((n & 1) == 0) return n == 2;
    // The divisor is 64-bit so that d * d cannot overflow when n is near the top of the 32-bit
    // range.
    for (int64_t d = 3; d * d <= n; d += 2) {
        if (n % d == 0) return false;
    }
    return true;
}

// Keeps the low 32 bits and clears the sign bit, so the remainder that picks a bucket is never
// negative; -1 becomes 0x7FFFFFFF. Keys that differ only in the dropped bits collide, and Find
// tells them apart by comparing the full key.
int32_t HashOf(int64_t key) {
    return static_cast<int32_t>(key) & 0x7FFFFFFF;
}
}  // namespace

// Gives the smallest table prime not below min: 0 gives 3 and 8 gives 11. Bucket counts decide
// when the slots run out and the table grows, so changing this choice changes the replayed sizes.
int32_t HashPrime(int32_t min) {
    if (min < 0) throw std::invalid_argument("nrbf: negative capacity");
    for (int32_t p : kPrimes) {
        if (p >= min) return p;
    }
    // Past the table it tries odd numbers upward and skips primes that are one more than a
    // multiple of 101. If none is found below INT32_MAX, min itself is returned.
    for (int32_t i = min | 1; i < INT32_MAX; i += 2) {
        if (IsPrime(i) && (i - 1) % 101 != 0) return i;
    }
    return min;
}

// Doubles in 64 bits, then rounds up to a prime: 3 becomes 6 and then 7, and 7 becomes 14 and then
// 17. When doubling would pass the maximum length, that maximum is returned instead.
int32_t ExpandPrime(int32_t oldSize) {
    constexpr int32_t kMaxPrimeArrayLength = 0x7FEFFFFD;
    int64_t newSize = 2 * static_cast<int64_t>(oldSize);
    if (newSize > kMaxPrimeArrayLength && kMaxPrimeArrayLength > oldSize) return kMaxPrimeArrayLength;
    return HashPrime(static_cast<int32_t>(newSize));
}

// A capacity of zero allocates nothing, and the buckets then appear with the first insert.
DictionaryModel::DictionaryModel(int32_t capacity) {
    if (capacity < 0) throw std::invalid_argument("nrbf: negative capacity");
    if (capacity > 0) Resize(HashPrime(capacity));
}

// Buckets store a slot index plus one, so 0 means empty, while the next links store plain indices
// and end at -1. Subtracting one from the bucket turns an empty bucket into the end of a chain.
int32_t DictionaryModel::Find(int64_t key) const {
    if (buckets_.empty()) return -1;
    int32_t b = HashOf(key) % static_cast<int32_t>(buckets_.size());
    for (int32_t i = buckets_[static_cast<size_t>(b)] - 1; i >= 0;
         i = entries_[static_cast<size_t>(i)].next) {
        if (entries_[static_cast<size_t>(i)].key == key) return i;
    }
    return -1;
}

// Keeps every entry in its slot and rebuilds only the chains, so slot order survives growth.
// Insert grows only when there are no freed slots, so no free-list link stored in next is at risk.
void DictionaryModel::Resize(int32_t size) {
    buckets_.assign(static_cast<size_t>(size), 0);
    entries_.resize(static_cast<size_t>(size));
    for (int32_t i = 0; i < count_; ++i) {
        Entry& e = entries_[static_cast<size_t>(i)];
        if (!e.used) continue;
        int32_t b = HashOf(e.key) % size;
        e.next = buckets_[static_cast<size_t>(b)] - 1;
        buckets_[static_cast<size_t>(b)] = i + 1;
    }
}

void DictionaryModel::Insert(int64_t key, bool overwrite) {
    if (buckets_.empty()) Resize(HashPrime(0));
    // An existing key keeps its slot. Set still counts as a change and raises the version, while
    // an insert without overwrite leaves everything as it was.
    if (int32_t i = Find(key); i >= 0) {
        if (overwrite) ++version_;
        return;
    }
    int32_t index;
    // Freed slots are used before new ones, the latest freed first. count_ is the number of slots
    // ever handed out since the last Clear, so the live keys number count_ minus freeCount_.
    if (freeCount_ > 0) {
        index = freeList_;
        freeList_ = entries_[static_cast<size_t>(index)].next;
        --freeCount_;
    } else {
        // With three slots holding three keys, a fourth grows the table to 7 and takes slot 3.
        if (count_ == static_cast<int32_t>(entries_.size())) Resize(ExpandPrime(count_));
        index = count_++;
    }
    // The bucket is worked out only now, because Resize may have changed the number of buckets.
    int32_t b = HashOf(key) % static_cast<int32_t>(buckets_.size());
    // The new entry goes to the head of its chain and links to the former head, so the bucket must
    // be read here before it is overwritten below.
    entries_[static_cast<size_t>(index)] = {key, buckets_[static_cast<size_t>(b)] - 1, true};
    buckets_[static_cast<size_t>(b)] = index + 1;
    ++version_;
}

void DictionaryModel::Set(int64_t key) {
    Insert(key, true);
}

// Returns false for a key already present and leaves the version unchanged.
bool DictionaryModel::Add(int64_t key) {
    if (Find(key) >= 0) return false;
    Insert(key, false);
    return true;
}

// Walks the chain with last trailing one step behind, so the entry can be unlinked. A missing key
// returns false and does not touch the version.
bool DictionaryModel::Remove(int64_t key) {
    if (buckets_.empty()) return false;
    int32_t b = HashOf(key) % static_cast<int32_t>(buckets_.size());
    int32_t last = -1;
    for (int32_t i = buckets_[static_cast<size_t>(b)] - 1; i >= 0;
         last = i, i = entries_[static_cast<size_t>(i)].next) {
        Entry& e = entries_[static_cast<size_t>(i)];
        if (e.key != key) continue;
        // The unlinking has to come before next is reused for the free list below. The bucket
        // needs the index plus one, the previous entry the plain index.
        if (last < 0) {
            buckets_[static_cast<size_t>(b)] = e.next + 1;
        } else {
            entries_[static_cast<size_t>(last)].next = e.next;
        }
        e.used = false;
        // The free list is threaded through next. With keys 0, 1, 2 in slots 0 to 2, removing 0
        // and then 1 makes slot 1 the first to be reused: adding 5 and 6 afterwards gives the slot
        // order 6, 5, 2.
        e.next = freeList_;
        freeList_ = i;
        ++freeCount_;
        ++version_;
        return true;
    }
    return false;
}

// Keeps the bucket count, so a cleared dictionary still has its hash size. Slots are handed out
// from 0 again, and the version rises even when there was nothing to clear.
void DictionaryModel::Clear() {
    if (count_ > 0) {
        std::fill(buckets_.begin(), buckets_.end(), 0);
        for (int32_t i = 0; i < count_; ++i) entries_[static_cast<size_t>(i)].used = false;
        count_ = 0;
        freeList_ = -1;
        freeCount_ = 0;
    }
    ++version_;
}

// Walks the slots and not the chains, skipping freed ones. After removals the result can differ
// from insertion order.
std::vector<int64_t> DictionaryModel::SlotOrder() const {
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < count_; ++i) {
        if (entries_[static_cast<size_t>(i)].used) keys.push_back(entries_[static_cast<size_t>(i)].key);
    }
    return keys;
}

// ---- Builder --------------------------------------------------------------------

uint32_t Builder::Layout(const ClassDecl& cls) {
    ClassLayout l;
    l.name = cls.fullName;
    l.library = graph_.AddLibrary(cls.assembly);
    l.valueType = cls.valueType;
    auto all = cls.AllFields();
    for (const StreamMember& m : StreamMembers(cls)) {
        l.memberNames.push_back(m.name);
        l.memberTypes.push_back(all[m.fieldIndex]->type.MemberType(graph_));
    }
    return graph_.AddLayout(std::move(l));
}

// Takes one value per field in AllFields order, root class first, and spreads them over the stream
// members. In the C : B : A example the values a, b, c become c, b, a, b, a, a.
Handle Builder::Instance(const ClassDecl& cls, std::span<const Value> fieldValues) {
    auto it = decls_.find(&cls);
    // The cache is keyed by the address of the declaration, so the name is compared too, in case
    // another declaration now sits there. A declaration must keep its fields unchanged after first
    // use, because the stored layout is not checked against them.
    if (it == decls_.end() || it->second.name != cls.fullName) {
        Decl d;
        d.name = cls.fullName;
        d.layout = Layout(cls);
        d.fieldCount = cls.AllFields().size();
        for (const StreamMember& m : StreamMembers(cls)) d.fieldOf.push_back(m.fieldIndex);
        it = decls_.insert_or_assign(&cls, std::move(d)).first;
    }
    const Decl& d = it->second;
    if (fieldValues.size() != d.fieldCount) {
        throw std::invalid_argument("nrbf: " + cls.fullName + " needs " + std::to_string(d.fieldCount) +
                                    " field values");
    }
    scratch_.clear();
    for (size_t f : d.fieldOf) scratch_.push_back(fieldValues[f]);
    return graph_.AddClass(d.layout, scratch_);
}

// Builds from an explicit member list instead of a declaration; values must follow the order of
// members. Only types of kind Class get a library, the rest use -1.
Handle Builder::Instance(const Type& type, const std::vector<std::pair<std::string, Type>>& members,
                         std::vector<Value> values) {
    ClassLayout l;
    l.name = type.FullName();
    l.library = type.kind() == Type::Kind::Class ? graph_.AddLibrary(type.assembly()) : -1;
    l.valueType = type.valueType();
    for (const auto& [name, t] : members) {
        l.memberNames.push_back(name);
        l.memberTypes.push_back(t.MemberType(graph_));
    }
    return graph_.AddClass(graph_.AddLayout(std::move(l)), std::move(values));
}

uint32_t Builder::EnumLayout(const Type& enumType, PrimitiveType underlying) {
    // The underlying type is part of the key, so one enum used with two underlying types gets two
    // layouts.
    auto key = std::make_pair(enumType, Type::Primitive(underlying));
    auto it = enumLayouts_.find(key);
    if (it != enumLayouts_.end()) return it->second;
    ClassLayout l;
    l.name = enumType.FullName();
    l.library = enumType.kind() == Type::Kind::Class ? graph_.AddLibrary(enumType.assembly()) : -1;
    l.valueType = true;
    // The runtime keeps an enum's number in a single field of this name.
    l.memberNames = {"value__"};
    l.memberTypes = {TypeInfo::Primitive(underlying)};
    return enumLayouts_.emplace(std::move(key), graph_.AddLayout(std::move(l))).first->second;
}

Value Builder::Enum(const Type& enumType, int32_t value, PrimitiveType underlying) {
    const uint32_t layout = EnumLayout(enumType, underlying);
    // Other underlying types go through int64_t first, so a negative value is sign-extended: -1
    // becomes 64 one bits before Raw takes it.
    Value v = underlying == PrimitiveType::Int32
                  ? Value::Int32(value)
                  : Value::Raw(underlying, static_cast<uint64_t>(static_cast<int64_t>(value)));
    return Value::Ref(graph_.AddClass(layout, {v}));
}

Handle Builder::Array(const Type& element, std::vector<Value> elements) {
    if (element.kind() == Type::Kind::Primitive)
        return graph_.AddArray(TypeInfo::Primitive(element.primitive()), std::move(elements));
    if (element.kind() == Type::Kind::String) return graph_.AddArray(TypeInfo::String(), std::move(elements));
    if (element.kind() == Type::Kind::Object) return graph_.AddArray(TypeInfo::Object(), std::move(elements));
    // The count is read before the vector is moved into the call.
    auto n = static_cast<int32_t>(elements.size());
    BinaryArrayType kind =
        element.kind() == Type::Kind::Array ? BinaryArrayType::Jagged : BinaryArrayType::Single;
    return graph_.AddBinaryArray(kind, {n}, {}, ArrayMemberType(element), std::move(elements));
}

const TypeInfo& Builder::ArrayMemberType(const Type& element) {
    auto it = arrayTypes_.find(element);
    if (it == arrayTypes_.end()) it = arrayTypes_.emplace(element, element.MemberType(graph_)).first;
    return it->second;
}

Value Builder::Default(const Type& type) {
    if (type.kind() != Type::Kind::Primitive) return Value::Null();
    switch (type.primitive()) {
        case PrimitiveType::Decimal:
            throw std::invalid_argument("nrbf: no default for Decimal slots");
        case PrimitiveType::Single:
            return Value::Single(0.0f);
        case PrimitiveType::Double:
            return Value::Double(0.0);
        default:
            return Value::Raw(type.primitive(), 0);
    }
}

// Stores a backing array of the full capacity and keeps the used part in _size. Three items with
// capacity 4 give a four-element array whose last slot is the default, and a _size of 3.
Handle Builder::List(const Type& element, std::vector<Value> items, int32_t capacity, int32_t version) {
    if (capacity < 0 || items.size() > static_cast<size_t>(capacity)) {
        throw std::invalid_argument("nrbf: list capacity below its size");
    }
    // Must be taken before the items are padded to the capacity and moved away.
    auto size = static_cast<int32_t>(items.size());
    Handle array;
    if (capacity == 0) {
        // Lists of one element type with no capacity all refer to the same empty array object.
        auto it = emptyArrays_.find(element);
        if (it == emptyArrays_.end()) it = emptyArrays_.emplace(element, Array(element, {})).first;
        array = it->second;
    } else {
        items.resize(static_cast<size_t>(capacity), Default(element));
        array = Array(element, std::move(items));
    }
    const uint32_t* layout = FindListLayout(element);
    if (!layout) {
        // The first list of an element type is built in full, and its layout is then read back
        // from the graph for later lists.
        Handle probe = Instance(ListOf(element),
                                {{"_items", Type::ArrayOf(element)},
                                 {"_size", Type::Primitive(PrimitiveType::Int32)},
                                 {"_version", Type::Primitive(PrimitiveType::Int32)}},
                                {Value::Ref(array), Value::Int32(size), Value::Int32(version)});
        lastList_ = listLayoutList_.size();
        listLayoutList_.push_back({element, graph_.objects[probe].layout});
        return probe;
    }
    return graph_.AddClass(*layout, {Value::Ref(array), Value::Int32(size), Value::Int32(version)});
}

// Tries the entry that matched last before scanning the table, which helps runs of lists of one
// type. List uses the returned pointer at once, before the table can grow.
const uint32_t* Builder::FindListLayout(const Type& element) {
    if (lastList_ < listLayoutList_.size() && listLayoutList_[lastList_].element == element)
        return &listLayoutList_[lastList_].layout;
    for (size_t i = 0; i < listLayoutList_.size(); ++i) {
        if (listLayoutList_[i].element == element) {
            lastList_ = i;
            return &listLayoutList_[i].layout;
        }
    }
    return nullptr;
}

Handle Builder::Comparer(const Type& key) {
    auto it = comparers_.find(key);
    if (it != comparers_.end()) return it->second;
    // Key types with the same comparer class share the one object.
    Type c = DefaultComparerOf(key);
    // The return right after the emplace ends the loop, so iteration never continues over the
    // changed map.
    for (const auto& [k, h] : comparers_)
        if (DefaultComparerOf(k) == c) return comparers_.emplace(key, h).first->second;
    Handle h = Instance(c, {}, {});
    comparers_.emplace(key, h);
    return h;
}

// Shares its pair layout with Dictionary, so whichever runs first for these two types creates it.
Value Builder::KeyValuePair(const Type& key, const Type& value, Value k, Value v) {
    DictLayouts& d = DictionaryLayouts(key, value);
    if (!d.havePair) {
        d.pair = LayoutOf(KeyValuePairOf(key, value), {{"key", key}, {"value", value}});
        d.havePair = true;
    }
    return Value::Ref(graph_.AddClass(d.pair, {k, v}));
}

Builder::DictLayouts& Builder::DictionaryLayouts(const Type& key, const Type& value) {
    auto match = [&](const DictEntry& e) { return e.key == key && e.value == value; };
    if (lastDict_ < dictLayouts_.size() && match(dictLayouts_[lastDict_]))
        return dictLayouts_[lastDict_].layouts;
    for (size_t i = 0; i < dictLayouts_.size(); ++i) {
        if (match(dictLayouts_[i])) {
            lastDict_ = i;
            return dictLayouts_[i].layouts;
        }
    }
    // A deque: adding an entry keeps the ones handed out before in place.
    lastDict_ = dictLayouts_.size();
    dictLayouts_.push_back({key, value, DictLayouts{}});
    return dictLayouts_.back().layouts;
}

// Makes the same layout as the Type form of Instance but adds no object, so callers can keep the
// result and reuse it.
uint32_t Builder::LayoutOf(const Type& type, const std::vector<std::pair<std::string, Type>>& members) {
    ClassLayout l;
    l.name = type.FullName();
    l.library = type.kind() == Type::Kind::Class ? graph_.AddLibrary(type.assembly()) : -1;
    l.valueType = type.valueType();
    for (const auto& [name, t] : members) {
        l.memberNames.push_back(name);
        l.memberTypes.push_back(t.MemberType(graph_));
    }
    return graph_.AddLayout(std::move(l));
}

// Layouts are made on first use, in the order the plain construction would add them,
// so the graph (and the bytes) are the same as without the tables.
Handle Builder::Dictionary(const Type& key, const Type& value,
                           const std::vector<std::pair<Value, Value>>& entriesInSlotOrder, int32_t version,
                           int32_t hashSize) {
    // No buckets means the dictionary was never filled, so entries cannot come with a hash size of
    // zero.
    if (hashSize < 0 || (hashSize == 0 && !entriesInSlotOrder.empty())) {
        throw std::invalid_argument("nrbf: dictionary entries without buckets");
    }
    DictLayouts* const dl = &DictionaryLayouts(key, value);
    if (!dl->haveComparer) {
        dl->comparer = Comparer(key);
        dl->haveComparer = true;
    }
    Value cmp = Value::Ref(dl->comparer);
    // Without buckets the object has three members and no KeyValuePairs, so it needs a different
    // layout from a filled one.
    if (hashSize == 0) {
        DictLayouts& d = *dl;
        if (!d.haveEmpty) {
            d.empty =
                LayoutOf(DictionaryOf(key, value), {{"Version", Type::Primitive(PrimitiveType::Int32)},
                                                    {"Comparer", DefaultComparerOf(key)},
                                                    {"HashSize", Type::Primitive(PrimitiveType::Int32)}});
            d.haveEmpty = true;
        }
        return graph_.AddClass(d.empty, {Value::Int32(version), cmp, Value::Int32(0)});
    }
    DictLayouts& d = *dl;
    std::vector<Value> pairs;
    pairs.reserve(entriesInSlotOrder.size());
    for (const auto& [k, v] : entriesInSlotOrder) {
        // Made inside the loop so that a dictionary with buckets but no entries, such as a cleared
        // one, adds no pair layout.
        if (!d.havePair) {
            d.pair = LayoutOf(KeyValuePairOf(key, value), {{"key", key}, {"value", value}});
            d.havePair = true;
        }
        pairs.push_back(Value::Ref(graph_.AddClass(d.pair, {k, v})));
    }
    // kvp has to be set first, because the array type here and the full layout below are both
    // derived from it.
    if (!d.haveKvp) {
        d.kvp = KeyValuePairOf(key, value);
        d.kvpArray = ArrayMemberType(d.kvp);
        d.haveKvp = true;
    }
    // What Array(d.kvp, pairs) makes, without looking the element type up again.
    const auto n = static_cast<int32_t>(pairs.size());
    Handle array = graph_.AddBinaryArray(BinaryArrayType::Single, {n}, {}, d.kvpArray, std::move(pairs));
    if (!d.haveFull) {
        d.full = LayoutOf(DictionaryOf(key, value), {{"Version", Type::Primitive(PrimitiveType::Int32)},
                                                     {"Comparer", DefaultComparerOf(key)},
                                                     {"HashSize", Type::Primitive(PrimitiveType::Int32)},
                                                     {"KeyValuePairs", Type::ArrayOf(d.kvp)}});
        d.haveFull = true;
    }
    return graph_.AddClass(d.full, {Value::Int32(version), cmp, Value::Int32(hashSize), Value::Ref(array)});
}

}  // namespace engine::nrbf
