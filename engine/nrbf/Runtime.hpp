// Helpers that describe .NET types and build graph objects exactly as the
// runtime's own serialisation would produce them: generic List, Dictionary,
// KeyValuePair, the default equality comparers, enum values, arrays, and
// classes declared with inheritance (the formatter's member naming rule).
// What the helpers reproduce, as observed from the reference formatter:
//
//  * Names: generic arguments are assembly-qualified,
//    "System.Collections.Generic.List`1[[QVTPC.BaseTPCGameObject, Assembly-CSharp,
//    Version=0.0.0.0, Culture=neutral, PublicKeyToken=null]]"; array types
//    append "[]". System types have no library record; a game class does.
//  * List<T>: members _items, _size, _version. _items is as long as the
//    capacity, slots past _size hold default values (0 / null). Growth on
//    Add/Insert: 0 -> 4 -> 8 -> 16 ...; AddRange/InsertRange grow to
//    max(2*capacity (4 if 0), needed); built from a collection: capacity =
//    count. _version +1 on Add, Insert, RemoveAt, successful Remove, Clear
//    (always), indexer set, AddRange/InsertRange (once), Sort, Reverse;
//    Capacity set and TrimExcess do not change it. Every list with capacity 0
//    of the same T shares one empty array (the runtime's static empty array).
//    _items member type: PrimitiveArray for primitive T, StringArray for
//    string, ObjectArray for object, Class "T[]" (with library) for game
//    classes, SystemClass "T[]" for system classes.
//  * Dictionary<K,V>: members Version, Comparer, HashSize and, once it has
//    ever allocated buckets, KeyValuePairs (an array of Count KeyValuePair
//    structs in internal slot order). A dictionary that never held anything
//    writes only the first three (HashSize 0) and is a different layout.
//    Version +1 on add, overwrite through the indexer, successful Remove and
//    Clear (even when empty). HashSize is the bucket count: 3 on first add,
//    then on growth the smallest table prime >= 2*count (3, 7, 17, 37, 89,
//    197, 431, ...). Freed slots are reused last-freed-first.
//    The comparer object is shared: one EnumEqualityComparer`1[[K]] (no
//    members) per enum key type, GenericEqualityComparer`1[[K]] for int keys.
//  * KeyValuePair<K,V>: value type (inline, negative id), members key, value.
//  * Enum values: value type with one member value__ of the underlying
//    integer type; written inline where the declared type is the enum, as a
//    referenced (boxed) object where the declared type is object. Enum
//    arrays are BinaryArrays of inline enum values.
//  * Inheritance: see ClassDecl.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/nrbf/Graph.hpp"

namespace engine::nrbf {

inline constexpr std::string_view kMscorlib =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// A .NET type as far as names and member type information go.
class Type {
  public:
    enum class Kind : uint8_t { Primitive, String, Object, Class, System, Array };

    static Type Primitive(PrimitiveType p);
    static Type String();
    static Type Object();
    // A type of a game assembly (gets a library record), e.g. "QVTPC.AIJobData".
    static Type Class(std::string fullName, std::string assembly, bool valueType = false);
    // A runtime type of mscorlib by full name (generic arguments included).
    static Type System(std::string fullName, bool valueType = false);
    static Type ArrayOf(Type element);

    Kind kind() const { return kind_; }
    PrimitiveType primitive() const { return primitive_; }
    bool valueType() const { return valueType_; }
    const std::string& assembly() const { return assembly_; }
    const Type& element() const { return elements_.at(0); }
    // Full name as the stream spells it ("System.Int32", "QVTPC.Kind[]").
    std::string FullName() const;
    // "FullName, Assembly" as used inside generic argument lists.
    std::string QualifiedName() const;
    // The member type information a field of this type gets.
    TypeInfo MemberType(Graph& graph) const;

    bool operator==(const Type&) const = default;
    // Hash consistent with ==, for tables keyed by type.
    size_t Hash() const;

  private:
    Kind kind_ = Kind::Object;
    PrimitiveType primitive_ = PrimitiveType::None;
    bool valueType_ = false;
    std::string name_;
    std::string assembly_;
    std::vector<Type> elements_;  // Array: the element type
};

// "Name`N[[A, asm],[B, asm]]"
std::string GenericName(std::string_view genericName, std::initializer_list<Type> args);
Type ListOf(const Type& element);
Type DictionaryOf(const Type& key, const Type& value);
Type KeyValuePairOf(const Type& key, const Type& value);
// The runtime's default equality comparer class for a key type.
Type DefaultComparerOf(const Type& key);

// A class declaration with inheritance. The formatter names and orders the
// members of a class C like this:
//   1. C's own fields in declaration order, plain names;
//   2. for each ancestor A, nearest first: A's public and protected fields in
//      declaration order, plain names;
//   3. for each ancestor A, nearest first: A's own private and protected
//      fields in declaration order, then the protected fields A inherits
//      (nearest first), each as "AShortName+field".
// So a protected field appears once under its plain name and once more per
// ancestor level that sees it, each copy holding the same value; a reader
// assigns them all to the one field and the last copy wins.
enum class Access : uint8_t { Public, Protected, Private };

struct FieldDecl {
    std::string name;
    Access access = Access::Private;
    Type type;
};

struct ClassDecl {
    std::string fullName;  // "QVTPC.HumanoidObject", "LockedContainerObj"
    std::string assembly;  // "Assembly-CSharp, Version=0.0.0.0, ..."
    const ClassDecl* base = nullptr;
    std::vector<FieldDecl> fields;
    bool valueType = false;

    // Name without namespace, used as the prefix of inherited fields.
    std::string ShortName() const;
    // All fields of the chain, root class first, each class in declaration
    // order: the order in which Builder::Instance takes field values.
    std::vector<const FieldDecl*> AllFields() const;
};

struct StreamMember {
    std::string name;   // stream name, possibly "Owner+field"
    size_t fieldIndex;  // index into ClassDecl::AllFields()
};
std::vector<StreamMember> StreamMembers(const ClassDecl& cls);

// Replays the bookkeeping of List<T> (capacity and _version) for a sequence
// of operations, so a list can be written as the runtime would have it.
class ListModel {
  public:
    ListModel() = default;
    explicit ListModel(int32_t capacity) : capacity_(capacity) {}
    static ListModel FromCollection(int32_t count);

    void Add();
    void Insert() { Add(); }
    void AddRange(int32_t count);
    void RemoveAt();
    void Remove(bool found) {
        if (found) RemoveAt();
    }
    void Clear();
    void Set() { ++version_; }
    void Sort() { ++version_; }
    void Reverse() { ++version_; }
    void SetCapacity(int32_t capacity);
    void TrimExcess();

    int32_t size() const { return size_; }
    int32_t capacity() const { return capacity_; }
    int32_t version() const { return version_; }

  private:
    void Grow(int32_t min);
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t version_ = 0;
};

// Replays Dictionary<K,V> slot bookkeeping for keys hashed by their integer
// value (int and enum keys): bucket count, slot of each entry, Version.
class DictionaryModel {
  public:
    DictionaryModel() = default;
    explicit DictionaryModel(int32_t capacity);  // Dictionary(capacity)

    void Set(int64_t key);  // indexer set: add or overwrite
    bool Add(int64_t key);  // false (no change) when the key exists
    bool Remove(int64_t key);
    void Clear();

    int32_t version() const { return version_; }
    int32_t hashSize() const { return static_cast<int32_t>(buckets_.size()); }
    int32_t count() const { return count_ - freeCount_; }
    // Keys in internal slot order (the order of KeyValuePairs).
    std::vector<int64_t> SlotOrder() const;

  private:
    struct Entry {
        int64_t key;
        int32_t next;
        bool used;
    };
    int32_t Find(int64_t key) const;
    void Insert(int64_t key, bool overwrite);
    void Resize(int32_t size);
    std::vector<int32_t> buckets_;  // 1-based index into entries_, 0 = empty
    std::vector<Entry> entries_;
    int32_t count_ = 0;
    int32_t freeList_ = -1;
    int32_t freeCount_ = 0;
    int32_t version_ = 0;
};

// The runtime's prime helpers (bucket counts).
int32_t HashPrime(int32_t min);
int32_t ExpandPrime(int32_t oldSize);

// Builds runtime-shaped objects into a Graph, keeping what the runtime shares
// (empty list arrays per element type, comparer instances per key type,
// layouts, libraries).
class Builder {
  public:
    explicit Builder(Graph& graph) : graph_(graph) {}
    Graph& graph() { return graph_; }

    int32_t Library(std::string_view assembly) { return graph_.AddLibrary(assembly); }
    // Layout of a declared class (interned).
    uint32_t Layout(const ClassDecl& cls);
    // An instance; fieldValues follow ClassDecl::AllFields() (root class first).
    Handle Instance(const ClassDecl& cls, std::span<const Value> fieldValues);
    // Shortcut: a class without inheritance, members in order.
    Handle Instance(const Type& type, const std::vector<std::pair<std::string, Type>>& members,
                    std::vector<Value> values);

    Handle String(std::string utf8) { return graph_.AddString(std::move(utf8)); }
    // An enum value object of the enum type (inline where declared as the enum).
    Value Enum(const Type& enumType, int32_t value, PrimitiveType underlying = PrimitiveType::Int32);
    // A one-dimensional array as the runtime writes T[].
    Handle Array(const Type& element, std::vector<Value> elements);

    // List<T>: items (size() of them) padded with defaults to `capacity`.
    Handle List(const Type& element, std::vector<Value> items, int32_t capacity, int32_t version);
    Handle List(const Type& element, std::vector<Value> items, const ListModel& model) {
        return List(element, std::move(items), model.capacity(), model.version());
    }
    // Dictionary<K,V> with entries in slot order. hashSize 0 means the
    // dictionary never allocated buckets (entries must then be empty).
    Handle Dictionary(const Type& key, const Type& value,
                      const std::vector<std::pair<Value, Value>>& entriesInSlotOrder, int32_t version,
                      int32_t hashSize);
    Value KeyValuePair(const Type& key, const Type& value, Value k, Value v);
    // The shared default comparer object for a key type.
    Handle Comparer(const Type& key);

    // Default value of a type in an array slot (0 of the primitive, or null).
    static Value Default(const Type& type);

  private:
    struct Decl {
        std::string name;
        uint32_t layout = 0;
        size_t fieldCount = 0;
        std::vector<size_t> fieldOf;  // per stream member: index into AllFields()
    };
    Graph& graph_;
    struct TypeHash {
        size_t operator()(const Type& t) const { return t.Hash(); }
    };
    struct PairHash {
        size_t operator()(const std::pair<Type, Type>& p) const {
            return p.first.Hash() * 31u ^ p.second.Hash();
        }
    };
    // What the generic helpers would rebuild for every object of a type: its layouts
    // and the member type of arrays of it. Interned once per type and graph.
    struct DictLayouts {
        uint32_t empty = 0, full = 0, pair = 0;
        bool haveEmpty = false, haveFull = false, havePair = false, haveKvp = false;
        bool haveComparer = false;
        Handle comparer = kNoObject;
        Type kvp;
        TypeInfo kvpArray;  // member type of the KeyValuePairs array
    };
    // A handful of dictionary types per graph: a short list compared by value
    // is much cheaper than hashing (and copying) two long type names per
    // dictionary.
    struct DictEntry {
        Type key, value;
        DictLayouts layouts;
    };
    const TypeInfo& ArrayMemberType(const Type& element);
    uint32_t EnumLayout(const Type& enumType, PrimitiveType underlying);
    DictLayouts& DictionaryLayouts(const Type& key, const Type& value);
    uint32_t LayoutOf(const Type& type, const std::vector<std::pair<std::string, Type>>& members);

    std::unordered_map<const ClassDecl*, Decl> decls_;  // a ClassDecl must outlive the Builder
    std::unordered_map<Type, Handle, TypeHash> emptyArrays_;
    std::unordered_map<Type, Handle, TypeHash> comparers_;  // by key type
    std::unordered_map<Type, TypeInfo, TypeHash> arrayTypes_;
    std::unordered_map<std::pair<Type, Type>, uint32_t, PairHash> enumLayouts_;  // (enum, underlying)
    std::deque<DictEntry> dictLayouts_;
    std::vector<Value> scratch_;  // member values of the instance being built
    size_t lastDict_ = 0;
    struct ListEntry {
        Type element;
        uint32_t layout;
    };
    std::vector<ListEntry> listLayoutList_;  // same reason, for lists
    size_t lastList_ = 0;
    const uint32_t* FindListLayout(const Type& element);
};

}  // namespace engine::nrbf
