// Mapping between the stored world and the MS-NRBF object graph: the save
// schema's classes declared for the formatter (names, libraries, member order
// and access), the runtime's collections through the nrbf helpers, and a
// strict reader that takes only those classes with the member types the
// formatter gives them.
#include "core/save/SaveFormat.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "core/save/SaveError.hpp"
#include "core/save/SaveLayouts.hpp"
#include "engine/nrbf/Nrbf.hpp"

namespace QVTPC::save {

namespace {

namespace nr = engine::nrbf;
using nr::PrimitiveType;

// Tells dictionary members from the others at compile time. Names branches on it, because a
// dictionary needs two stream names, its own and that of its key/value pairs, while a list or an
// array needs one.
template <typename T>
inline constexpr bool kIsDict = false;
// Matches on the optional as well as the dictionary, since members are declared in that form. A
// bare StoredDict would give false.
template <typename V>
inline constexpr bool kIsDict<std::optional<StoredDict<std::int32_t, V>>> = true;

// Kept as one std::string because the class types and declarations below ask for it again and
// again and kGameAssembly is converted only once.
const std::string& Asm() {
    static const std::string a(kGameAssembly);
    return a;
}

nr::Type GameT(std::string_view name) {
    return nr::Type::Class(std::string(name), Asm());
}
nr::Type EnumT(EnumType e) {
    return nr::Type::Class(std::string(StreamName(e)), Asm(), true);
}
nr::Type IntT() {
    return nr::Type::Primitive(PrimitiveType::Int32);
}
// Enumeration members are plain 32-bit integers in the stored world; the EnumType passed beside
// them is what turns them into enumeration objects in the stream. None means the integer is
// written as it is.
nr::Type IntOrEnumT(EnumType e) {
    return e == EnumType::None ? IntT() : EnumT(e);
}

// Derives the stream type from the C++ type of a member, so a visitor only has to name the member
// and its enumeration. The enumeration counts for integers, integer arrays and dictionary keys and
// is ignored otherwise: an optional vector of integers becomes an array of Int32 with None and an
// array of that enumeration with another value. Dictionaries call EnumT directly, so they must not
// be declared with None.
template <typename M>
nr::Type TypeFor(EnumType e) {
    using T = std::remove_cvref_t<M>;
    // The chain ends in an assertion that depends on T, so it fires only when a visitor offers a
    // type without a branch here. A new member type needs a branch here, a V overload in Emitter,
    // a Member overload in StreamEmitter and a Read overload in Loader.
    if constexpr (std::is_same_v<T, std::int32_t>)
        return IntOrEnumT(e);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return nr::Type::Primitive(PrimitiveType::Int64);
    else if constexpr (std::is_same_v<T, bool>)
        return nr::Type::Primitive(PrimitiveType::Boolean);
    else if constexpr (std::is_same_v<T, float>)
        return nr::Type::Primitive(PrimitiveType::Single);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return nr::Type::String();
    else if constexpr (std::is_same_v<T, std::optional<Pose>>)
        return GameT(kPoseClass);
    else if constexpr (std::is_same_v<T, std::optional<StoredJob>>)
        return GameT(kJobClass);
    else if constexpr (std::is_same_v<T, std::optional<StoredKnowledgeBase>>)
        return GameT(kKnowledgeBaseClass);
    else if constexpr (std::is_same_v<T, std::optional<IntList>>)
        return nr::ListOf(IntT());
    else if constexpr (std::is_same_v<T, std::optional<std::vector<std::int32_t>>>)
        return nr::Type::ArrayOf(IntOrEnumT(e));
    else if constexpr (std::is_same_v<T, std::optional<StoredList<std::optional<StoredJournalLog>>>>)
        return nr::ListOf(GameT(kJournalLogClass));
    else if constexpr (std::is_same_v<T, std::optional<StoredList<std::optional<StoredJob>>>>)
        return nr::ListOf(GameT(kJobClass));
    else if constexpr (std::is_same_v<T, std::optional<StoredDict<std::int32_t, std::int32_t>>>)
        return nr::DictionaryOf(EnumT(e), IntT());
    else if constexpr (std::is_same_v<T, std::optional<StoredDict<std::int32_t, float>>>)
        return nr::DictionaryOf(EnumT(e), nr::Type::Primitive(PrimitiveType::Single));
    else
        static_assert(sizeof(T) == 0, "member type without a stream type");
}

nr::Access ToNrbf(Access a) {
    switch (a) {
        case Access::Private:
            return nr::Access::Private;
        case Access::Protected:
            return nr::Access::Protected;
        case Access::Public:
            return nr::Access::Public;
    }
    // Reached only for a value outside the three enumerators; it keeps every path returning a
    // value.
    return nr::Access::Private;
}

// The declarations shared by both writers and the reader. The record declarations point at each
// other inside the records array, so a Schema has to stay where it was constructed: a copy would
// keep base pointers into the original. GetSchema builds the one instance in place and hands it
// out as const.
struct Schema {
    std::array<nr::ClassDecl, kRecordClassCount> records;
    nr::ClassDecl pose, job, journal, kb;
    nr::Type recordBase = GameT(kRecordBaseClass);
    nr::Type rootList = nr::ListOf(GameT(kRecordBaseClass));
    // Class names the generic reader accepts when the stream ties them to the game's assembly. A
    // class that a save can hold but that is absent here is refused before Loader sees it.
    std::unordered_set<std::string> gameClasses;
    // Names accepted only when the stream gives no library for them: the lists, dictionaries,
    // pairs and comparers built by NoteList and NoteDict.
    std::unordered_set<std::string> systemClasses;
    // Types built once: the writer needs them for every value.
    std::array<nr::Type, 9> enumTypes;
    nr::Type intType = IntT();
    nr::Type singleType = nr::Type::Primitive(PrimitiveType::Single);
    nr::Type jobType = GameT(kJobClass);
    nr::Type journalType = GameT(kJournalLogClass);
    // Holds element types, not array types, in spite of the name: Emitter passes an entry to the
    // builder as the element type of the array it makes. The index is the EnumType value, so a
    // further enumeration means a larger size here and in the other nine-slot tables of both
    // writers and the loader.
    std::array<nr::Type, 9> intOrEnumArrays;

    // Registers the class a type mentions, going through arrays to their element. Primitives and
    // strings name no class, so they fall to the default and add nothing.
    void Note(const nr::Type& t) {
        switch (t.kind()) {
            case nr::Type::Kind::Class:
                gameClasses.insert(t.FullName());
                break;
            case nr::Type::Kind::Array:
                Note(t.element());
                break;
            default:
                break;
        }
    }
    // The list's own name goes to the system classes, while its element goes through Note, because
    // the element may belong to the game's assembly.
    void NoteList(const nr::Type& element) {
        systemClasses.insert(nr::ListOf(element).FullName());
        Note(element);
    }
    // One dictionary member brings three system classes into the stream: the dictionary, the pair
    // type of its array and the comparer of its key. Each is checked by name when reading, so
    // leaving one out would make a valid save unreadable.
    void NoteDict(const nr::Type& k, const nr::Type& v) {
        systemClasses.insert(nr::DictionaryOf(k, v).FullName());
        systemClasses.insert(nr::KeyValuePairOf(k, v).FullName());
        systemClasses.insert(nr::DefaultComparerOf(k).FullName());
        Note(k);
        Note(v);
    }

    // Fills one declaration by running the class's visitor over a sample object. The sample's
    // values are never looked at; only the names, access and C++ types matter. The visitor's order
    // becomes the field order, which the values collected by Emitter::Instance must follow.
    template <typename Visit, typename Sample>
    void Declare(nr::ClassDecl& d, std::string_view name, Sample& sample, Visit visit) {
        d.fullName = std::string(name);
        d.assembly = Asm();
        visit(sample, [&](Access a, std::string_view n, auto& m, EnumType e) {
            d.fields.push_back({std::string(n), ToNrbf(a), TypeFor<decltype(m)>(e)});
            NoteMember<decltype(m)>(e);
        });
        gameClasses.insert(d.fullName);
    }

    // Registers what a member can bring into the stream beyond the class that declares it. Poses,
    // jobs, logs and knowledge bases held directly need no branch, as Declare registers each of
    // them under its own name.
    template <typename M>
    void NoteMember(EnumType e) {
        using T = std::remove_cvref_t<M>;
        // Covers enumeration fields and also arrays of enumerations, which have no branch below.
        if (e != EnumType::None) gameClasses.insert(std::string(StreamName(e)));
        if constexpr (std::is_same_v<T, std::optional<IntList>>)
            NoteList(IntT());
        else if constexpr (std::is_same_v<T, std::optional<StoredList<std::optional<StoredJournalLog>>>>)
            NoteList(GameT(kJournalLogClass));
        else if constexpr (std::is_same_v<T, std::optional<StoredList<std::optional<StoredJob>>>>)
            NoteList(GameT(kJobClass));
        else if constexpr (std::is_same_v<T, std::optional<StoredDict<std::int32_t, std::int32_t>>>)
            NoteDict(EnumT(e), IntT());
        else if constexpr (std::is_same_v<T, std::optional<StoredDict<std::int32_t, float>>>)
            NoteDict(EnumT(e), nr::Type::Primitive(PrimitiveType::Single));
    }

    // The order matters at the end: DeclareStream reads the finished record declarations and
    // enumTypes, so it runs last. The types with initialisers, such as intType and recordBase, are
    // already set when this body starts.
    Schema() {
        Pose p;
        Declare(pose, kPoseClass, p, [](auto& s, auto&& f) { VisitPose(s, f); });
        StoredJob j;
        Declare(job, kJobClass, j, [](auto& s, auto&& f) { VisitJob(s, f); });
        StoredJournalLog l;
        Declare(journal, kJournalLogClass, l, [](auto& s, auto&& f) { VisitJournalLog(s, f); });
        StoredKnowledgeBase k;
        Declare(kb, kKnowledgeBaseClass, k, [](auto& s, auto&& f) { VisitKnowledgeBase(s, f); });
        for (int i = 0; i < kRecordClassCount; ++i) {
            const auto c = static_cast<RecordClass>(i);
            auto& d = records[static_cast<std::size_t>(i)];
            d.fullName = std::string(StreamName(c));
            d.assembly = Asm();
            // The address of an array element is valid before that element is filled, so a class
            // may come before its base in the enumeration. Nothing may follow the base pointers
            // until the loop has ended.
            if (auto b = BaseOf(c)) d.base = &records[static_cast<std::size_t>(*b)];
            StoredRecord r;
            r.cls = c;
            // VisitMembers also delivers inherited members. Only those declared by this very class
            // are added to it; the rest are reached through the base pointer, and adding them here
            // would declare them twice.
            VisitMembers(r, [&](RecordClass decl, Access a, std::string_view n, auto& m, EnumType e) {
                if (decl != c) return;
                d.fields.push_back({std::string(n), ToNrbf(a), TypeFor<decltype(m)>(e)});
                NoteMember<decltype(m)>(e);
            });
            gameClasses.insert(d.fullName);
        }
        NoteList(recordBase);
        // The entry for None stays default-constructed in enumTypes, as there is no enumeration to
        // describe, but is Int32 in intOrEnumArrays, where None means plain integers.
        for (std::size_t i = 0; i < enumTypes.size(); ++i) {
            const auto e = static_cast<EnumType>(i);
            if (e != EnumType::None) enumTypes[i] = EnumT(e);
            intOrEnumArrays[i] = IntOrEnumT(e);
        }
        DeclareStream();
    }
    const nr::Type& Enum(EnumType e) const { return enumTypes[static_cast<std::size_t>(e)]; }
    const nr::Type& IntOrEnum(EnumType e) const { return intOrEnumArrays[static_cast<std::size_t>(e)]; }

    // What the stream writer needs: every layout a save can hold, made once in a
    // graph of its own, the order of each record class's stream members, and the
    // element types of its arrays.
    StreamLayouts stream;

    // Builds a layout for classes that have no ClassDecl: collections, enumerations, pairs and
    // comparers. Types of the Class kind get a library entry; the others get -1, which stands for
    // no library. The order of the members given here is the order in which StreamEmitter must
    // write their values, since the values carry no names of their own.
    std::uint32_t MakeLayout(const nr::Type& type, const std::vector<std::pair<std::string, nr::Type>>& members) {
        nr::ClassLayout l;
        l.name = type.FullName();
        l.library = type.kind() == nr::Type::Kind::Class ? stream.g.AddLibrary(type.assembly()) : -1;
        l.valueType = type.valueType();
        for (const auto& [name, t] : members) {
            l.memberNames.push_back(name);
            l.memberTypes.push_back(t.MemberType(stream.g));
        }
        return stream.g.AddLayout(std::move(l));
    }
    // StreamEmitter::List and the list branch of Run write the items reference, the size and the
    // version in exactly this order, so a change here has to be made in both.
    std::uint32_t ListLayout(const nr::Type& element) {
        return MakeLayout(nr::ListOf(element), {{"_items", nr::Type::ArrayOf(element)},
                                                {"_size", intType},
                                                {"_version", intType}});
    }

    // Makes every layout StreamEmitter may need in one graph owned by the schema. Saves then refer
    // to layouts by number and build none while writing.
    void DeclareStream() {
        auto& st = stream;
        nr::Builder b(st.g);
        for (int i = 0; i < kRecordClassCount; ++i) {
            const auto& d = records[static_cast<std::size_t>(i)];
            st.records[static_cast<std::size_t>(i)] = b.Layout(d);
            // Each entry is an index into the fields as VisitMembers delivers them, listed in
            // stream order. An index may occur more than once, because an inherited protected
            // field is written again for a derived class. StreamEmitter::Record replays this list.
            for (const auto& m : nr::StreamMembers(d))
                st.fieldOf[static_cast<std::size_t>(i)].push_back(static_cast<std::uint8_t>(m.fieldIndex));
        }
        st.pose = b.Layout(pose);
        st.job = b.Layout(job);
        st.journal = b.Layout(journal);
        st.kb = b.Layout(kb);
        st.rootList = ListLayout(recordBase);
        st.intList = ListLayout(intType);
        st.jobList = ListLayout(jobType);
        st.journalList = ListLayout(journalType);
        st.recordArray = recordBase.MemberType(st.g);
        st.jobArray = jobType.MemberType(st.g);
        st.journalArray = journalType.MemberType(st.g);
        // Index 0 is the integer value type and index 1 the float. Dict and Pairs pick the same
        // slot from Item::single, so the two must stay in step.
        const nr::Type values[2] = {intType, singleType};
        // Starts at 1 because slot 0 is None, which has no enumeration type, comparer or
        // dictionary.
        for (std::size_t i = 1; i < enumTypes.size(); ++i) {
            const nr::Type& key = enumTypes[i];
            st.enums[i] = MakeLayout(key, {{"value__", intType}});
            st.enumArray[i] = key.MemberType(st.g);
            st.comparers[i] = MakeLayout(nr::DefaultComparerOf(key), {});
            for (std::size_t v = 0; v < 2; ++v) {
                const nr::Type kvp = nr::KeyValuePairOf(key, values[v]);
                st.pairs[i][v] = MakeLayout(kvp, {{"key", key}, {"value", values[v]}});
                st.pairArray[i][v] = kvp.MemberType(st.g);
                const nr::Type dict = nr::DictionaryOf(key, values[v]);
                // The runtime's Dictionary leaves out KeyValuePairs when it has no buckets, which
                // changes the member list and so needs a layout of its own. Dict chooses this one
                // when the hash size is 0.
                st.dictEmpty[i][v] = MakeLayout(dict, {{"Version", intType},
                                                       {"Comparer", nr::DefaultComparerOf(key)},
                                                       {"HashSize", intType}});
                st.dictFull[i][v] = MakeLayout(dict, {{"Version", intType},
                                                      {"Comparer", nr::DefaultComparerOf(key)},
                                                      {"HashSize", intType},
                                                      {"KeyValuePairs", nr::Type::ArrayOf(kvp)}});
            }
        }
    }
};

// The function-local static is built on the first call, and the language makes concurrent first
// calls wait for it. It lives until the program ends, so the references that writers and loaders
// keep to it stay valid.
const Schema& GetSchema() {
    static const Schema s;
    return s;
}

// ---- writing --------------------------------------------------------------------

class Emitter {
  public:
    // The builder works on g_, so g_ is declared before b_ and exists when the builder receives
    // it.
    explicit Emitter(const Schema& s) : s_(s), b_(g_) {}

    nr::Graph& graph() { return g_; }

    // The V overloads turn one stored member into a graph value and are chosen by the member's C++
    // type; the visitors call them without knowing it. An enumeration becomes an object of its
    // own, any other integer a primitive.
    nr::Value V(std::int32_t v, EnumType e) {
        return e == EnumType::None ? nr::Value::Int32(v) : EnumValue(e, v);
    }
    nr::Value V(std::int64_t v, EnumType) { return nr::Value::Int64(v); }
    nr::Value V(bool v, EnumType) { return nr::Value::Bool(v); }
    nr::Value V(float v, EnumType) { return nr::Value::Single(v); }
    // An absent optional becomes a null reference, which is different from an empty string. The
    // same distinction holds for the nested objects and collections below, and the reader restores
    // it.
    nr::Value V(const std::optional<std::string>& v, EnumType) {
        return v ? nr::Value::Ref(b_.String(*v)) : nr::Value::Null();
    }
    nr::Value V(const std::optional<Pose>& v, EnumType) {
        if (!v) return nr::Value::Null();
        return Instance(s_.pose, [&](auto&& f) { VisitPose(*v, f); });
    }
    nr::Value V(const std::optional<StoredJob>& v, EnumType) {
        if (!v) return nr::Value::Null();
        return Instance(s_.job, [&](auto&& f) { VisitJob(*v, f); });
    }
    nr::Value V(const std::optional<StoredJournalLog>& v, EnumType) {
        if (!v) return nr::Value::Null();
        return Instance(s_.journal, [&](auto&& f) { VisitJournalLog(*v, f); });
    }
    nr::Value V(const std::optional<StoredKnowledgeBase>& v, EnumType) {
        if (!v) return nr::Value::Null();
        return Instance(s_.kb, [&](auto&& f) { VisitKnowledgeBase(*v, f); });
    }
    // Passing the enumeration on to each element makes an array of enumeration objects, and the
    // element type is looked up with the same value so that both agree.
    nr::Value V(const std::optional<std::vector<std::int32_t>>& v, EnumType e) {
        if (!v) return nr::Value::Null();
        std::vector<nr::Value> items;
        items.reserve(v->size());
        for (auto x : *v) items.push_back(V(x, e));
        return nr::Value::Ref(b_.Array(s_.IntOrEnum(e), std::move(items)));
    }
    // Handles the integer, job and journal lists alike: the elements go back through V, and
    // ElementType names their stream type. The stored capacity and version travel along, because
    // the formatter writes them as part of a list.
    template <typename T>
    nr::Value V(const std::optional<StoredList<T>>& v, EnumType e) {
        if (!v) return nr::Value::Null();
        std::vector<nr::Value> items;
        items.reserve(v->items.size());
        for (const auto& x : v->items) items.push_back(V(x, e));
        return List(ElementType<T>(), std::move(items), v->capacity, v->version);
    }
    template <typename Val>
    nr::Value V(const std::optional<StoredDict<std::int32_t, Val>>& v, EnumType e) {
        if (!v) return nr::Value::Null();
        const nr::Type& key = s_.Enum(e);
        const nr::Type& val = std::is_same_v<Val, float> ? s_.singleType : s_.intType;
        // Clearing keeps the memory for the next dictionary. Sharing the scratch works because a
        // dictionary's values are integers or floats, so V cannot come back here while the entries
        // are being filled.
        entries_.clear();
        for (const auto& [k, x] : v->entries) entries_.emplace_back(EnumValue(e, k), V(x, EnumType::None));
        std::int32_t hashSize = v->hashSize;
        std::int32_t version = v->version;
        const auto count = static_cast<std::int32_t>(v->entries.size());
        // A dictionary that never received an entry has no buckets, and its hash size of 0 is
        // correct. It must not be mistaken for missing bookkeeping.
        const bool neverFilled = hashSize == 0 && count == 0;
        // A hash size below the number of entries cannot be genuine. With 5 entries, a stored 3 is
        // replaced and a stored 7 kept; with no entries, 0 and 3 are kept but -1 is replaced,
        // since it is below the minimum of 1.
        const bool fixHashSize = !neverFilled && hashSize < std::max<std::int32_t>(count, 1);
        if (fixHashSize || version < 0) {
            // Only a dictionary without its own bookkeeping needs the replay.
            nr::DictionaryModel model;
            for (const auto& entry : v->entries) model.Add(entry.first);
            // Only the value that is missing is taken from the replay. A usable stored hash size
            // or version is kept even when the other one had to be worked out.
            if (fixHashSize) hashSize = model.hashSize();
            if (version < 0) version = model.version();
        }
        const auto& entries = entries_;
        return nr::Value::Ref(b_.Dictionary(key, val, entries, version, hashSize));
    }

    // Collects the values of all members, inherited ones included, with the root class first. The
    // builder pairs them with the declaration by position, so this order and the one used to fill
    // the schema must both come from VisitMembers.
    nr::Value Record(const StoredRecord& r) {
        const auto& decl = s_.records[static_cast<std::size_t>(r.cls)];
        std::vector<nr::Value> values;
        VisitMembers(r, [&](RecordClass, Access, std::string_view, const auto& m, EnumType e) {
            values.push_back(V(m, e));
        });
        return nr::Value::Ref(b_.Instance(decl, values));
    }

    nr::Handle Root(const StoredWorld& w) {
        // An estimate of 24 objects per record to avoid regrowth; a wrong guess costs only time or
        // memory.
        g_.objects.reserve(w.records.size() * 24 + 16);
        std::vector<nr::Value> items;
        items.reserve(w.records.size());
        // Empty slots are written as nulls rather than skipped, so each record keeps its position
        // in the list.
        for (const auto& r : w.records) items.push_back(r ? Record(*r) : nr::Value::Null());
        // An array has neither spare capacity nor a version, so the list model is needed only for
        // the other kind of root.
        if (w.root == RootKind::array) return b_.Array(s_.recordBase, std::move(items));
        // The registry's list starts with room for 1000 records and is
        // cleared and refilled for every save.
        nr::ListModel model(1000);
        // The clear and the additions are replayed for their effect on the version, which the
        // stream contains, and on the capacity once there are more than 1000 records.
        model.Clear();
        for (std::size_t i = 0; i < items.size(); ++i) model.Add();
        return b_.List(s_.recordBase, std::move(items), model);
    }

  private:
    // Enumeration values are the most frequent objects of a save: the first
    // of each type comes from the builder, the rest reuse its layout.
    nr::Value EnumValue(EnumType e, std::int32_t v) {
        // Holds the layout number within g_ for this enumeration and is empty until its first
        // value is written. The first object shows which layout the builder made; later values
        // skip the builder's look-up.
        auto& layout = enumLayouts_[static_cast<std::size_t>(e)];
        if (!layout) {
            nr::Value first = b_.Enum(s_.Enum(e), v);
            layout = g_.at(first.object).layout;
            return first;
        }
        return nr::Value::Ref(g_.AddClass(*layout, {nr::Value::Int32(v)}));
    }

    template <typename Members>
    nr::Value Instance(const nr::ClassDecl& decl, Members&& members) {
        // The visitor calls back once per member in declaration order, which is also the order of
        // decl.fields, so the positions match without looking at names.
        std::vector<nr::Value> values;
        values.reserve(decl.fields.size());
        members([&](Access, std::string_view, const auto& m, EnumType e) { values.push_back(V(m, e)); });
        return nr::Value::Ref(b_.Instance(decl, values));
    }

    template <typename T>
    const nr::Type& ElementType() const {
        // The last branch takes any type not named above as a journal log, so a new kind of list
        // needs a branch of its own here.
        if constexpr (std::is_same_v<T, std::int32_t>)
            return s_.intType;
        else if constexpr (std::is_same_v<T, std::optional<StoredJob>>)
            return s_.jobType;
        else
            return s_.journalType;
    }

    nr::Value List(const nr::Type& element, std::vector<nr::Value> items, std::int32_t capacity,
                   std::int32_t version) {
        const auto size = static_cast<std::int32_t>(items.size());
        // Replays the list as if it had been filled item by item, to have believable figures where
        // the stored ones are unusable. A capacity is unusable when it is below the number of
        // items, a version when it is negative; each is replaced on its own.
        nr::ListModel model;
        for (std::int32_t i = 0; i < size; ++i) model.Add();
        if (capacity < size) capacity = model.capacity();
        if (version < 0) version = model.version();
        return nr::Value::Ref(b_.List(element, std::move(items), capacity, version));
    }

    const Schema& s_;
    nr::Graph g_;
    nr::Builder b_;
    std::array<std::optional<std::uint32_t>, 9> enumLayouts_{};
    std::vector<std::pair<nr::Value, nr::Value>> entries_;  // scratch of the dictionary being built
};

// ---- writing straight from the stored world ------------------------------------------

// Writes the bytes the graph above would give, without building it: the stored
// world is walked in the formatter's queue order and every record goes out as
// it is reached. An object is named by its address in the stored world and a
// tag for what it is there (a list and its items array share an address).
class StreamEmitter {
  public:
    // Keeps only the stream layouts of the schema. The world passed to Run must not change or move
    // until Run returns, because the queue and the object identities are addresses inside it.
    StreamEmitter(const Schema& s, std::vector<std::uint8_t>& out, std::size_t sizeHint)
        : s_(s.stream), w_(s.stream.g, out, sizeHint) {}

    // Writes the header and the root, then works through the queue until nothing new turns up. Ids
    // are given out when an object is first referred to, while its body follows when its turn
    // comes, so references usually point forward in the stream.
    void Run(const StoredWorld& world) {
        queue_.reserve(world.records.size() * 12 + 16);
        w_.Header();
        int32_t rootSlot = 0;
        bool isNew = false;
        const int32_t rootId = w_.Lookup(Token(&world, Tag::Root), rootSlot, isNew);
        const auto n = static_cast<std::int32_t>(world.records.size());
        if (world.root == RootKind::array) {
            Records(rootId, world, n);
        } else {
            // The registry's list starts with room for 1000 records and is
            // cleared and refilled for every save.
            nr::ListModel model(1000);
            model.Clear();
            for (std::int32_t i = 0; i < n; ++i) model.Add();
            w_.Class(s_.rootList, rootId);
            int32_t itemsSlot = 0;
            // The items array gets its id and its reference here, before the array itself. It is
            // then written directly instead of being queued: the queue is still empty at this
            // point, so the array would have been first in it anyway.
            const int32_t items = w_.Lookup(Token(&world.records, Tag::Items), itemsSlot, isNew);
            w_.Reference(items);
            w_.Int32(n);
            w_.Int32(model.version());
            // The number of slots is the list's capacity, not its count. With 300 records and 1000
            // slots, Records closes with a run of 700 nulls.
            Records(items, world, model.capacity());
        }
        // A copy: writing an object queues more and may move the queue.
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            const Item it = queue_[head];
            Write(it);
        }
        w_.End();
    }

  private:
    // Part of an object's identity: it separates things that begin at the same address. It has 13
    // values and must stay within 16, because Token leaves it four bits.
    enum class Tag : std::uint8_t {
        Root, Items, Record, Pose, Job, Journal, Kb, List, Dict, Pairs, Array, String, Shared
    };
    // Selects how a queued object is written, and with that the type its pointer is cast back to.
    // It is separate from Tag, which only tells identities apart.
    enum class Q : std::uint8_t {
        Record, Pose, Job, Journal, Kb, IntList, JobList, JournalList, IntItems, JobItems, JournalItems,
        IntArray, Dict, Pairs, Comparer, EmptyInts, EmptyJobs, EmptyJournals
    };
    struct Item {
        Item(Q kind_, EnumType e_ = EnumType::None, bool single_ = false) : kind(kind_), e(e_), single(single_) {}
        Q kind;
        EnumType e;
        bool single;  // a dictionary of floats
        std::int32_t id = 0;
        std::int32_t capacity = 0;  // items arrays
        // Points into the stored world, to the type that kind implies; Write casts it back without
        // a check, so the two must be set together. For comparers and empty arrays it points at
        // the emitter's own slot and is not read.
        const void* p = nullptr;
    };

    // Moves the address up by four bits and puts the tag below it. A list at 0x1000 gives 0x10007
    // and its items array at the same address gives 0x10001, so the two count as different
    // objects.
    static std::uint64_t Token(const void* p, Tag t) {
        return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) << 4) |
               static_cast<std::uint64_t>(t);
    }

    // Looks up a referenced object, queues it when it is new, writes the reference.
    void Refer(const void* p, Tag tag, std::int32_t& slot, Item item) {
        // The object's body is queued on the first reference only; later ones write nothing but
        // the id. The item is passed by value so that its id and pointer can be completed here.
        bool isNew = false;
        const int32_t id = w_.Lookup(Token(p, tag), slot, isNew);
        if (isNew) {
            item.id = id;
            item.p = p;
            queue_.push_back(item);
        }
        w_.Reference(id);
    }

    // A run of nulls is written once its end is known.
    struct Nulls {
        nr::StreamWriter& w;
        std::size_t n = 0;
        // Called before each present item and once at the end, so a run is written just before
        // whatever follows it. Resetting the count starts the next run.
        void Flush() {
            w.Nulls(n);
            n = 0;
        }
    };

    void Records(std::int32_t id, const StoredWorld& world, std::int32_t slots) {
        // Writes the head of the array and then one reference or null per slot; the records
        // themselves are queued. For the slots A, empty, empty, B in an array of 6 this gives A, a
        // run of 2, B and a run of 2.
        w_.ObjectArray(id, slots, s_.recordArray);
        Nulls nulls{w_};
        for (const auto& r : world.records) {
            if (!r) {
                ++nulls.n;
                continue;
            }
            nulls.Flush();
            std::int32_t slot = 0;
            Refer(&*r, Tag::Record, slot, {Q::Record});
        }
        // The unused tail joins a run of empty records already pending, so both go out as one. The
        // slots must be at least as many as the records, or this unsigned subtraction would wrap
        // round.
        nulls.n += static_cast<std::size_t>(slots) - world.records.size();
        nulls.Flush();
    }

    // Enumerations are value types, so the object is written where it stands, under an id of its
    // own, and is never queued or referred to again.
    void Enum(EnumType e, std::int32_t v) {
        w_.Class(s_.enums[static_cast<std::size_t>(e)], w_.InlineId());
        w_.Int32(v);
    }

    // Member values; `slot` keeps the id of a referenced member, which a record
    // names once per inherited copy of a protected field.
    void Member(std::int32_t v, EnumType e, std::int32_t&) {
        if (e == EnumType::None)
            w_.Int32(v);
        else
            Enum(e, v);
    }
    void Member(std::int64_t v, EnumType, std::int32_t&) { w_.Int64(v); }
    void Member(bool v, EnumType, std::int32_t&) { w_.Bool(v); }
    void Member(float v, EnumType, std::int32_t&) { w_.Single(v); }
    // A string is written in place at its first mention and by reference after that, unlike the
    // other objects, which wait in the queue. Identity is the address, so equal texts held in two
    // places are two string objects.
    void Member(const std::optional<std::string>& v, EnumType, std::int32_t& slot) {
        if (!v) return w_.Null();
        bool isNew = false;
        const int32_t id = w_.Lookup(Token(&*v, Tag::String), slot, isNew);
        if (isNew)
            w_.String(id, *v);
        else
            w_.Reference(id);
    }
    // Shared by the members that are objects of their own: an absent one is a null, a present one
    // a reference with its body queued under the given kind. The tag and the kind must both fit T,
    // as the pointer is cast back by kind later.
    template <typename T>
    void Nested(const std::optional<T>& v, Tag tag, Q kind, std::int32_t& slot, EnumType e = EnumType::None) {
        if (!v) return w_.Null();
        Refer(&*v, tag, slot, {kind, e});
    }
    void Member(const std::optional<Pose>& v, EnumType, std::int32_t& slot) { Nested(v, Tag::Pose, Q::Pose, slot); }
    void Member(const std::optional<StoredJob>& v, EnumType, std::int32_t& slot) { Nested(v, Tag::Job, Q::Job, slot); }
    void Member(const std::optional<StoredJournalLog>& v, EnumType, std::int32_t& slot) {
        Nested(v, Tag::Journal, Q::Journal, slot);
    }
    void Member(const std::optional<StoredKnowledgeBase>& v, EnumType, std::int32_t& slot) {
        Nested(v, Tag::Kb, Q::Kb, slot);
    }
    void Member(const std::optional<IntList>& v, EnumType, std::int32_t& slot) {
        Nested(v, Tag::List, Q::IntList, slot);
    }
    void Member(const std::optional<StoredList<std::optional<StoredJob>>>& v, EnumType, std::int32_t& slot) {
        Nested(v, Tag::List, Q::JobList, slot);
    }
    void Member(const std::optional<StoredList<std::optional<StoredJournalLog>>>& v, EnumType,
                std::int32_t& slot) {
        Nested(v, Tag::List, Q::JournalList, slot);
    }
    void Member(const std::optional<std::vector<std::int32_t>>& v, EnumType e, std::int32_t& slot) {
        Nested(v, Tag::Array, Q::IntArray, slot, e);
    }
    // Besides the key's enumeration, the item records whether the values are floats, because the
    // queue no longer knows the C++ type when the dictionary is written.
    template <typename V>
    void Member(const std::optional<StoredDict<std::int32_t, V>>& v, EnumType e, std::int32_t& slot) {
        if (!v) return w_.Null();
        Refer(&*v, Tag::Dict, slot, {Q::Dict, e, std::is_same_v<V, float>});
    }

    template <typename T, typename Visit>
    void Plain(const Item& it, std::uint32_t layout, Visit visit) {
        w_.Class(layout, it.id);
        // Casts back to the type the queue item was made from. T, the layout and the visitor all
        // have to describe the same class, and Write is the place that pairs them.
        const T& v = *static_cast<const T*>(it.p);
        visit(v, [&](Access, std::string_view, const auto& m, EnumType e) {
            // A fresh slot per member is enough here, as these classes are written straight in
            // visitor order and name each member once. Records need slots that last.
            std::int32_t slot = 0;
            Member(m, e, slot);
        });
    }

    // Works in two steps, since the stream order differs from the visiting order. The visit only
    // notes where each field is and how to write it; the loop at the end then writes the fields in
    // stream order, repeating those the stream repeats.
    void Record(const Item& it) {
        const StoredRecord& r = *static_cast<const StoredRecord*>(it.p);
        const auto c = static_cast<std::size_t>(r.cls);
        w_.Class(s_.records[c], it.id);
        // The fields as VisitMembers gives them (root class first), written in the
        // order of the class's stream members.
        constexpr std::size_t kMost = 32;
        using Fn = void (*)(StreamEmitter&, const void*, EnumType, std::int32_t&);
        // The four arrays run in parallel by field number. They have a fixed size to avoid an
        // allocation per record, so no record class may have more than kMost members, inherited
        // ones included.
        std::array<Fn, kMost> fns{};
        std::array<const void*, kMost> ptrs{};
        std::array<EnumType, kMost> enums{};
        std::array<std::int32_t, kMost> slots{};
        std::size_t k = 0;
        VisitMembers(r, [&](RecordClass, Access, std::string_view, const auto& m, EnumType e) {
            using M = std::remove_cvref_t<decltype(m)>;
            // The lambda captures nothing and so converts to a plain function pointer. It keeps
            // the member's type, which the untyped pointer beside it has lost, and so selects the
            // right Member overload later.
            fns[k] = [](StreamEmitter& self, const void* p, EnumType en, std::int32_t& slot) {
                self.Member(*static_cast<const M*>(p), en, slot);
            };
            ptrs[k] = &m;
            enums[k] = e;
            ++k;
        });
        // If the order is 2, 0, 2, field 2 is written first with its object queued, and the second
        // time its slot still holds the id, so only the reference is repeated. Plain values are
        // simply written again.
        for (const std::uint8_t f : s_.fieldOf[c]) fns[f](*this, ptrs[f], enums[f], slots[f]);
    }

    // List<T>: the capacity and version the stored list holds, or those of a list
    // filled one by one.
    template <typename T>
    std::int32_t ListHead(const StoredList<T>& l, std::uint32_t layout, const Item& it, std::int32_t& capacity) {
        // Settles the capacity and version before the class head goes out and gives both back, the
        // capacity through the parameter. The caller can rely on the capacity being at least the
        // number of items, which the padding of the items arrays needs.
        const auto size = static_cast<std::int32_t>(l.items.size());
        std::int32_t version = l.version;
        capacity = l.capacity;
        // The replay runs only when a stored figure is unusable, so a list with good bookkeeping
        // costs no loop.
        if (capacity < size || version < 0) {
            nr::ListModel model;
            for (std::int32_t i = 0; i < size; ++i) model.Add();
            if (capacity < size) capacity = model.capacity();
            if (version < 0) version = model.version();
        }
        w_.Class(layout, it.id);
        return version;
    }

    template <typename T>
    void List(const Item& it, std::uint32_t layout, Q items, Q empty, std::int32_t& emptySlot) {
        const auto& l = *static_cast<const StoredList<T>*>(it.p);
        std::int32_t capacity = 0;
        const std::int32_t version = ListHead(l, layout, it, capacity);
        // A capacity of 0 implies an empty list, as ListHead raises any capacity that is below the
        // size. A list that is empty but has spare slots takes the other branch and gets an array
        // of its own.
        if (capacity == 0) {
            // Every empty list of one element type shares the runtime's one empty array.
            Refer(&emptySlot, Tag::Shared, emptySlot, {empty});
        } else {
            std::int32_t slot = 0;
            // The capacity travels with the queued item because the array is written later from
            // the vector alone, which does not know it.
            Item item{items};
            item.capacity = capacity;
            Refer(&l.items, Tag::Items, slot, item);
        }
        // Size and version follow the items reference, as ListLayout declares them.
        w_.Int32(static_cast<std::int32_t>(l.items.size()));
        w_.Int32(version);
    }

    template <typename T>
    void ObjectItems(const Item& it, const nr::TypeInfo& element, Q kind, Tag tag) {
        // Writes the items array of a job or journal list as references and runs of nulls, like
        // Records. The capacity comes from ListHead and so covers at least the items present,
        // which keeps the subtraction below from wrapping.
        const auto& items = *static_cast<const std::vector<std::optional<T>>*>(it.p);
        w_.ObjectArray(it.id, it.capacity, element);
        Nulls nulls{w_};
        for (const auto& x : items) {
            if (!x) {
                ++nulls.n;
                continue;
            }
            nulls.Flush();
            std::int32_t slot = 0;
            Refer(&*x, tag, slot, {kind});
        }
        nulls.n += static_cast<std::size_t>(it.capacity) - items.size();
        nulls.Flush();
    }

    template <typename V>
    void Dict(const Item& it) {
        const auto& d = *static_cast<const StoredDict<std::int32_t, V>*>(it.p);
        const auto e = static_cast<std::size_t>(it.e);
        const std::size_t v = it.single ? 1 : 0;
        // The same rules as in Emitter's dictionary overload decide which stored figures are kept.
        // They have to stay alike, or the two writers would give different bytes for one world.
        std::int32_t hashSize = d.hashSize;
        std::int32_t version = d.version;
        const auto count = static_cast<std::int32_t>(d.entries.size());
        const bool neverFilled = hashSize == 0 && count == 0;
        const bool fixHashSize = !neverFilled && hashSize < std::max<std::int32_t>(count, 1);
        if (fixHashSize || version < 0) {
            nr::DictionaryModel model;
            for (const auto& entry : d.entries) model.Add(entry.first);
            if (fixHashSize) hashSize = model.hashSize();
            if (version < 0) version = model.version();
        }
        // Decides between the layouts with three and four members. Everything written below must
        // match the chosen one, which is why the function returns before the pairs when there are
        // no buckets.
        const bool empty = hashSize == 0;
        w_.Class(empty ? s_.dictEmpty[e][v] : s_.dictFull[e][v], it.id);
        w_.Int32(version);
        // One comparer object per key type, shared by all its dictionaries.
        std::int32_t& cmp = comparers_[e];
        Item comparer{Q::Comparer, it.e};
        Refer(&cmp, Tag::Shared, cmp, comparer);
        w_.Int32(hashSize);
        if (empty) return;
        std::int32_t slot = 0;
        // The pairs array is a separate object with a body of its own later in the stream. The
        // item carries the key type and the value kind on, since Pairs needs both to choose its
        // layouts.
        Refer(&d.entries, Tag::Pairs, slot, {Q::Pairs, it.e, it.single});
    }

    template <typename V>
    void Pairs(const Item& it) {
        // Pairs are value types like the enumerations, so each stands inside the array with its
        // own class head: first the key as an enumeration object, then the bare value. Entries go
        // out in stored order.
        const auto& entries = *static_cast<const std::vector<std::pair<std::int32_t, V>>*>(it.p);
        const auto e = static_cast<std::size_t>(it.e);
        const std::size_t v = it.single ? 1 : 0;
        w_.ObjectArray(it.id, static_cast<std::int32_t>(entries.size()), s_.pairArray[e][v]);
        for (const auto& [key, value] : entries) {
            w_.Class(s_.pairs[e][v], w_.InlineId());
            Enum(it.e, key);
            if constexpr (std::is_same_v<V, float>)
                w_.Single(value);
            else
                w_.Int32(value);
        }
    }

    // Turns a queued item back into its typed form. Each kind fixes the pointer type, the layout
    // and the visitor, so a new kind needs a case here that agrees with the place where it is
    // queued.
    void Write(const Item& it) {
        switch (it.kind) {
            case Q::Record:
                return Record(it);
            case Q::Pose:
                return Plain<Pose>(it, s_.pose, [](const auto& x, auto&& f) { VisitPose(x, f); });
            case Q::Job:
                return Plain<StoredJob>(it, s_.job, [](const auto& x, auto&& f) { VisitJob(x, f); });
            case Q::Journal:
                return Plain<StoredJournalLog>(it, s_.journal, [](const auto& x, auto&& f) { VisitJournalLog(x, f); });
            case Q::Kb:
                return Plain<StoredKnowledgeBase>(it, s_.kb,
                                                  [](const auto& x, auto&& f) { VisitKnowledgeBase(x, f); });
            case Q::IntList:
                // The last argument is the slot of the shared empty array for this element type.
                // Each list type must use its own, because the arrays differ in element type.
                return List<std::int32_t>(it, s_.intList, Q::IntItems, Q::EmptyInts, empty_[0]);
            case Q::JobList:
                return List<std::optional<StoredJob>>(it, s_.jobList, Q::JobItems, Q::EmptyJobs, empty_[1]);
            case Q::JournalList:
                return List<std::optional<StoredJournalLog>>(it, s_.journalList, Q::JournalItems,
                                                             Q::EmptyJournals, empty_[2]);
            case Q::IntItems: {
                const auto& items = *static_cast<const std::vector<std::int32_t>*>(it.p);
                w_.PrimitiveArray(it.id, it.capacity, PrimitiveType::Int32);
                w_.Int32s(items);
                // Unused slots of an integer array are real zeros in the stream, not a run of
                // nulls. With 5 integers and a capacity of 8 this writes 3 times 4, or 12 bytes.
                w_.Zeros((static_cast<std::size_t>(it.capacity) - items.size()) * sizeof(std::int32_t));
                return;
            }
            case Q::JobItems:
                return ObjectItems<StoredJob>(it, s_.jobArray, Q::Job, Tag::Job);
            case Q::JournalItems:
                return ObjectItems<StoredJournalLog>(it, s_.journalArray, Q::Journal, Tag::Journal);
            case Q::IntArray: {
                const auto& a = *static_cast<const std::vector<std::int32_t>*>(it.p);
                const auto n = static_cast<std::int32_t>(a.size());
                // Plain integers form a primitive array, written as one block. Enumerations are
                // objects to the formatter, so their array has a typed head and one inline object
                // per element.
                if (it.e == EnumType::None) {
                    w_.PrimitiveArray(it.id, n, PrimitiveType::Int32);
                    w_.Int32s(a);
                    return;
                }
                w_.ObjectArray(it.id, n, s_.enumArray[static_cast<std::size_t>(it.e)]);
                for (const auto x : a) Enum(it.e, x);
                return;
            }
            case Q::Dict:
                return it.single ? Dict<float>(it) : Dict<std::int32_t>(it);
            case Q::Pairs:
                return it.single ? Pairs<float>(it) : Pairs<std::int32_t>(it);
            case Q::Comparer:
                // The comparer has no members, so its class head is the whole object.
                return w_.Class(s_.comparers[static_cast<std::size_t>(it.e)], it.id);
            case Q::EmptyInts:
                return w_.PrimitiveArray(it.id, 0, PrimitiveType::Int32);
            case Q::EmptyJobs:
                return w_.ObjectArray(it.id, 0, s_.jobArray);
            case Q::EmptyJournals:
                return w_.ObjectArray(it.id, 0, s_.journalArray);
        }
    }

    const StreamLayouts& s_;
    nr::StreamWriter w_;
    std::vector<Item> queue_;
    // Per key enumeration, the id of its comparer, or 0 until the first dictionary needs one. The
    // addresses of these slots serve as identities, so the emitter must not move during Run.
    std::array<std::int32_t, 9> comparers_{};
    std::array<std::int32_t, 3> empty_{};  // the shared empty arrays: ints, jobs, journal logs
};

// ---- reading --------------------------------------------------------------------

// Where in the world a value sits, for error messages; built only on failure.
struct Path {
    // Nodes live on the stack of the reading functions and point to their caller's node, so
    // describing a position costs no allocation. A path is therefore usable only while those calls
    // are running and must not be stored.
    Path(const Path* parent_, std::string_view name_, std::int64_t index_ = -1, std::string_view cls_ = {})
        : parent(parent_), name(name_), index(index_), cls(cls_) {}

    const Path* parent;
    std::string_view name;
    std::int64_t index;
    std::string_view cls;  // a record: "record 5 (QVTPC.FoodObject)" rather than "record[5]"

    // Builds the text from the outermost node inwards. A name is joined with a dot, while an
    // element without a name adds only its index, so nested nodes give endings such as
    // KeyValuePairs[3].key.
    std::string Text() const {
        std::string s = parent ? parent->Text() : std::string();
        if (!name.empty()) {
            if (!s.empty()) s += '.';
            s += name;
        }
        if (index >= 0) {
            if (cls.empty())
                s += "[" + std::to_string(index) + "]";
            else
                s += " " + std::to_string(index) + " (" + std::string(cls) + ")";
        }
        return s;
    }
};

class Loader {
  public:
    // Keeps references to the graph and the schema, so both must outlive the loader. The file size
    // is the yardstick for Holdable.
    Loader(const nr::Graph& g, const Schema& s, std::size_t fileBytes) : g_(g), s_(s), fileBytes_(fileBytes) {}

    // Every fault found in the loader's values goes through here, so each message begins with its
    // place in the world. It never returns, which lets callers use a checked value straight
    // afterwards.
    [[noreturn]] void Fail(const Path& p, const std::string& what) const {
        throw SaveError(p.Text() + ": " + what);
    }

    // A run of nulls takes a few bytes however long it is, so a count of slots is
    // held to the file's size: a small file cannot make a world of millions of
    // empty records or list items.
    void Holdable(const Path& p, std::size_t n, const char* what) const {
        if (n > fileBytes_)
            Fail(p, std::to_string(n) + " " + what + " are more than a file of " + std::to_string(fileBytes_) +
                        " bytes can hold");
    }

    void Spend(const Path& p, std::size_t n) {
        // Shared objects are copied once per reference: bound the total so a
        // small file cannot expand without limit.
        budget_ += n;
        // The running total covers the whole file, not one object. An array of 1000 items that 20
        // members share counts as 20000, because each member receives its own copy.
        if (budget_ > kBudget)
            Fail(p, "the shared objects of the file expand beyond " + std::to_string(kBudget) + " values");
    }

    // The expected class names come from the schema's tables (the same storage each
    // time), so a layout once found to be of that class is not compared again.
    const nr::Object& ClassObject(const nr::Value& v, const Path& p, std::string_view cls) {
        // Makes sure the value is an object of exactly this class and returns it. Comparing the
        // address of the name first is only a shortcut: when it differs, the text is still
        // compared, and the layout then remembers the new address.
        if (!v.isObject()) Fail(p, "expected an object of " + std::string(cls));
        const auto& o = g_.at(v.object);
        if (o.kind == nr::Object::Kind::Class) {
            Layout& l = LayoutCache(o.layout);
            if (l.checked == cls.data()) return o;
            if (g_.layouts[o.layout].name == cls) {
                l.checked = cls.data();
                return o;
            }
        }
        Fail(p, "expected " + std::string(cls) + ", found " + Describe(o));
    }
    const nr::Object& ArrayObject(const nr::Value& v, const Path& p) const {
        if (!v.isObject()) Fail(p, "expected an array");
        const auto& o = g_.at(v.object);
        // The stored world knows only one-dimensional arrays, so arrays of another rank are
        // refused here instead of being read flat.
        if (o.kind != nr::Object::Kind::Array || g_.RankOf(o) != 1)
            Fail(p, "expected a one-dimensional array, found " + Describe(o));
        return o;
    }
    std::string Describe(const nr::Object& o) const {
        switch (o.kind) {
            case nr::Object::Kind::Class:
                return g_.LayoutOf(o).name;
            case nr::Object::Kind::String:
                return "a string";
            case nr::Object::Kind::Array:
                return "an array";
        }
        return "?";
    }
    // A member by field name. Every object of a layout has the same members, and the
    // names come from the schema's visitors as the same literals in the same order
    // each time, so the member index is looked up once per layout and name, and the
    // next look-up is tried first where the last one ended.
    const nr::Value* Find(nr::Handle h, std::string_view name, const Path& p) {
        const nr::Object& o = g_.at(h);
        if (o.kind != nr::Object::Kind::Class) Fail(p, "missing");
        Layout& l = LayoutCache(o.layout);
        const std::size_t n = l.members.size();
        // Tries the expected entry first and wraps round the list. With three known names and next
        // at 1, the second is tried first; after the third has matched, next is 3 and the
        // following search begins again at 0.
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t at = l.next + k;
            if (at >= n) at -= n;
            const auto& [key, index] = l.members[at];
            // Compares addresses, not text. The same name from another literal merely misses and
            // gets an entry of its own through the look-up below, so the result stays right.
            if (key.data() == name.data() && key.size() == name.size()) {
                l.next = at + 1;
                return index < 0 ? nullptr : &o.values[static_cast<std::size_t>(index)];
            }
        }
        const nr::Value* v = g_.Field(h, name);
        // Stores the member's position rather than the pointer, since the position holds for every
        // object of the layout. A missing member is remembered as -1, so its absence is not
        // searched for again either.
        l.members.emplace_back(name, v ? static_cast<int>(v - o.values.data()) : -1);
        l.next = l.members.size();
        return v;
    }
    // For members that must be there. A member that may be absent, such as the pairs of a
    // dictionary without buckets, is read through Find instead.
    const nr::Value& Member(nr::Handle h, std::string_view name, const Path& p) {
        const nr::Value* v = Find(h, name, p);
        if (!v) Fail(p, "missing");
        return *v;
    }
    // Asks for the exact primitive type and converts nothing, so a 64-bit or boolean value in
    // place of a 32-bit integer is an error.
    std::int32_t Int(const nr::Value& v, const Path& p) const {
        if (!v.isPrimitive() || v.type != PrimitiveType::Int32) Fail(p, "expected a 32-bit integer");
        return v.AsInt32();
    }

    // The Read overloads mirror V and are picked by the type of the member being filled. An
    // enumeration arrives as an object of its class whose integer sits in value__; with None the
    // bare integer is expected.
    void Read(const nr::Value& v, const Path& p, std::int32_t& out, EnumType e) {
        if (e == EnumType::None) {
            out = Int(v, p);
            return;
        }
        ClassObject(v, p, StreamName(e));
        const Path vp{&p, "value__"};
        out = Int(Member(v.object, "value__", vp), vp);
    }
    void Read(const nr::Value& v, const Path& p, std::int64_t& out, EnumType) {
        if (!v.isPrimitive() || v.type != PrimitiveType::Int64) Fail(p, "expected a 64-bit integer");
        out = v.AsInt64();
    }
    void Read(const nr::Value& v, const Path& p, bool& out, EnumType) {
        if (!v.isPrimitive() || v.type != PrimitiveType::Boolean) Fail(p, "expected a boolean");
        out = v.AsBool();
    }
    void Read(const nr::Value& v, const Path& p, float& out, EnumType) {
        if (!v.isPrimitive() || v.type != PrimitiveType::Single) Fail(p, "expected a single-precision float");
        out = v.AsSingle();
    }
    void Read(const nr::Value& v, const Path& p, std::optional<std::string>& out, EnumType) {
        if (v.isNull()) return out.reset();
        const std::string* s = g_.StringOf(v);
        if (!s) Fail(p, "expected a string");
        // Strings may be shared as well, so a copy is charged by length: 40 characters cost 40 /
        // 16 + 1, which is 3. The 1 makes even an empty string count.
        Spend(p, s->size() / 16 + 1);
        out = *s;
    }
    void Read(const nr::Value& v, const Path& p, std::optional<Pose>& out, EnumType) {
        Nested(v, p, out, s_.pose.fullName, [](auto& x, auto&& f) { VisitPose(x, f); });
    }
    void Read(const nr::Value& v, const Path& p, std::optional<StoredJob>& out, EnumType) {
        Nested(v, p, out, s_.job.fullName, [](auto& x, auto&& f) { VisitJob(x, f); });
    }
    void Read(const nr::Value& v, const Path& p, std::optional<StoredJournalLog>& out, EnumType) {
        Nested(v, p, out, s_.journal.fullName, [](auto& x, auto&& f) { VisitJournalLog(x, f); });
    }
    void Read(const nr::Value& v, const Path& p, std::optional<StoredKnowledgeBase>& out, EnumType) {
        Nested(v, p, out, s_.kb.fullName, [](auto& x, auto&& f) { VisitKnowledgeBase(x, f); });
    }
    void Read(const nr::Value& v, const Path& p, std::optional<std::vector<std::int32_t>>& out, EnumType e) {
        if (v.isNull()) return out.reset();
        const auto& a = ArrayObject(v, p);
        // The charge comes before the resize, so an array that exceeds the budget fails without
        // its copy having been allocated.
        Spend(p, a.values.size());
        out.emplace();
        out->resize(a.values.size());
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            const Path ep{&p, {}, static_cast<std::int64_t>(i)};
            Read(a.values[i], ep, (*out)[i], e);
        }
    }
    template <typename T>
    void Read(const nr::Value& v, const Path& p, std::optional<StoredList<T>>& out, EnumType e) {
        if (v.isNull()) return out.reset();
        ClassObject(v, p, Names<std::optional<StoredList<T>>>(e).type);
        const Path ip{&p, "_items"}, sp{&p, "_size"}, vp{&p, "_version"};
        const auto& items = ArrayObject(Member(v.object, "_items", ip), ip);
        const std::int32_t size = Int(Member(v.object, "_size", sp), sp);
        const std::int32_t version = Int(Member(v.object, "_version", vp), vp);
        // The size may be smaller than the array but not larger or negative. Checking it before
        // anything is resized also keeps the element loop inside the array.
        if (size < 0 || static_cast<std::size_t>(size) > items.values.size())
            Fail(sp, "list size " + std::to_string(size) + " does not fit its " +
                         std::to_string(items.values.size()) + " slots");
        Holdable(sp, static_cast<std::size_t>(size), "list items");
        Spend(p, static_cast<std::size_t>(size));
        out.emplace();
        // The number of slots becomes the capacity and only the first size elements are kept. An
        // array of 8 slots with size 5 gives 5 items and capacity 8, from which the writers
        // restore the 3 unused slots.
        out->capacity = static_cast<std::int32_t>(items.values.size());
        out->version = version;
        out->items.resize(static_cast<std::size_t>(size));
        for (std::int32_t i = 0; i < size; ++i) {
            // The path goes through the items array, so a bad element is reported at its place in
            // _items. Elements are read with None, as the lists of the stored world hold integers,
            // jobs or journal logs, not enumerations.
            const Path ep{&ip, {}, i};
            Read(items.values[static_cast<std::size_t>(i)], ep, out->items[static_cast<std::size_t>(i)],
                 EnumType::None);
        }
    }
    template <typename Val>
    void Read(const nr::Value& v, const Path& p, std::optional<StoredDict<std::int32_t, Val>>& out,
              EnumType e) {
        if (v.isNull()) return out.reset();
        const auto& names = Names<std::optional<StoredDict<std::int32_t, Val>>>(e);
        ClassObject(v, p, names.type);
        const Path verp{&p, "Version"}, hp{&p, "HashSize"}, kp{&p, "KeyValuePairs"};
        out.emplace();
        out->version = Int(Member(v.object, "Version", verp), verp);
        out->hashSize = Int(Member(v.object, "HashSize", hp), hp);
        const nr::Value* pairs = Find(v.object, "KeyValuePairs", kp);
        // No pairs is a normal state for a dictionary without buckets. The version and hash size
        // read above are kept, so it is written back in the same shape.
        if (!pairs || pairs->isNull()) return;
        const auto& a = ArrayObject(*pairs, kp);
        Spend(p, a.values.size());
        const std::string& kvName = names.pair;
        // Entries keep the order of the stream and are not merged or sorted, so a later write
        // gives the same sequence.
        out->entries.resize(a.values.size());
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            const Path ep{&kp, {}, static_cast<std::int64_t>(i)};
            ClassObject(a.values[i], ep, kvName);
            const Path keyp{&ep, "key"}, valp{&ep, "value"};
            // Only the key is an enumeration; the value is read with None as a bare integer or
            // float.
            Read(Member(a.values[i].object, "key", keyp), keyp, out->entries[i].first, e);
            Read(Member(a.values[i].object, "value", valp), valp, out->entries[i].second, EnumType::None);
        }
    }

    StoredRecord Record(const nr::Value& v, const Path& p) {
        if (!v.isObject() || g_.at(v.object).kind != nr::Object::Kind::Class)
            Fail(p, "expected a world record");
        const auto& o = g_.at(v.object);
        const auto& layout = g_.LayoutOf(o);
        Layout& cache = LayoutCache(o.layout);
        // The record class is worked out once per layout: the name must be a known record class
        // and its library the game's assembly. A refusal is remembered too, as kNotARecord.
        if (cache.record == kUnknown) {
            auto cls = RecordClassFromStreamName(layout.name);
            cache.record = cls && layout.library >= 0 &&
                                   g_.libraries.at(static_cast<std::size_t>(layout.library)) == kGameAssembly
                               ? static_cast<int>(*cls)
                               : kNotARecord;
        }
        if (cache.record == kNotARecord) Fail(p, "\"" + layout.name + "\" is not a world record class");
        StoredRecord r;
        r.cls = static_cast<RecordClass>(cache.record);
        // Starts a fresh path with the class name added, so faults inside the record name both its
        // index and its class. The path passed in holds only the index, because the class was not
        // yet known.
        const Path rp{nullptr, "record", p.index, layout.name};
        Spend(p, layout.memberNames.size());
        // Members are fetched by name, so their order in the stream does not matter, but each one
        // the class declares must be present.
        VisitMembers(r, [&](RecordClass, Access, std::string_view n, auto& m, EnumType e) {
            const Path mp{&rp, n};
            Read(Member(v.object, n, mp), mp, m, e);
        });
        return r;
    }

    StoredWorld World() {
        if (g_.root == nr::kNoObject) throw SaveError("the file has no root object");
        const Path rootPath{nullptr, "root"};
        const auto& o = g_.at(g_.root);
        StoredWorld w;
        std::vector<nr::Value> elements;
        // Accepts the two root shapes the writers make and notes which it was, so that saving
        // again keeps the shape.
        if (o.kind == nr::Object::Kind::Class && g_.LayoutOf(o).name == s_.rootList.FullName()) {
            w.root = RootKind::list;
            const Path ip{&rootPath, "_items"}, sp{&rootPath, "_size"};
            const auto& items = ArrayObject(Member(g_.root, "_items", ip), ip);
            const std::int32_t size = Int(Member(g_.root, "_size", sp), sp);
            if (size < 0 || static_cast<std::size_t>(size) > items.values.size())
                Fail(sp, "list size " + std::to_string(size) + " does not fit its " +
                             std::to_string(items.values.size()) + " slots");
            Holdable(sp, static_cast<std::size_t>(size), "records");
            // Only the slots in use are taken; the spare room of the list is left out and comes
            // back from the list model when writing.
            elements.assign(items.values.begin(), items.values.begin() + size);
        } else if (o.kind == nr::Object::Kind::Array && g_.RankOf(o) == 1 &&
                   g_.ShapeOf(o).elementType.binaryType == nr::BinaryType::Class &&
                   g_.ShapeOf(o).elementType.className == kRecordBaseClass) {
            w.root = RootKind::array;
            Holdable(rootPath, o.values.size(), "records");
            elements.assign(o.values.begin(), o.values.end());
        } else {
            throw SaveError("the root object is neither a list nor an array of world records");
        }
        w.records.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // The index counts empty slots too, and an empty slot becomes an empty record, so
            // positions in messages and in the world match those in the file.
            const Path ep{nullptr, "record", static_cast<std::int64_t>(i)};
            if (elements[i].isNull())
                w.records.emplace_back();
            else
                w.records.emplace_back(Record(elements[i], ep));
        }
        return w;
    }

  private:
    template <typename T, typename Visit>
    void Nested(const nr::Value& v, const Path& p, std::optional<T>& out, const std::string& cls,
                Visit visit) {
        // Fills one nested object through the same visitor the writers use. The object itself is
        // charged as one value; strings and collections inside it charge for themselves when they
        // are read.
        if (v.isNull()) return out.reset();
        ClassObject(v, p, cls);
        Spend(p, 1);
        out.emplace();
        visit(*out, [&](Access, std::string_view n, auto& m, EnumType e) {
            const Path mp{&p, n};
            Read(Member(v.object, n, mp), mp, m, e);
        });
    }

    // Stream names of a collection member's type (and of its dictionary's pairs), made
    // once per member type and enumeration rather than for every value read.
    struct CollectionNames {
        std::string type, pair;
    };
    template <typename M>
    static const CollectionNames& Names(EnumType e) {
        // Each member type M has its own table, built on first use for all enumerations at once.
        // Being static it never moves, which gives ClassObject the stable name addresses its
        // shortcut relies on.
        static const std::array<CollectionNames, 9> names = [] {
            std::array<CollectionNames, 9> out;
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto en = static_cast<EnumType>(i);
                if constexpr (kIsDict<M>) {
                    // The entry stays empty, because EnumT has no enumeration to name for None.
                    if (en == EnumType::None) continue;  // dictionaries are keyed by an enumeration
                    using Val = typename decltype(M::value_type::entries)::value_type::second_type;
                    const nr::Type key = EnumT(en), val = TypeFor<Val>(EnumType::None);
                    out[i] = {nr::DictionaryOf(key, val).FullName(), nr::KeyValuePairOf(key, val).FullName()};
                } else {
                    out[i] = {TypeFor<M>(en).FullName(), {}};
                }
            }
            return out;
        }();
        return names[static_cast<std::size_t>(e)];
    }

    // What is learnt once per layout of the stream.
    static constexpr int kUnknown = -2, kNotARecord = -1;
    struct Layout {
        std::vector<std::pair<std::string_view, int>> members;  // name -> index, -1 missing
        std::size_t next = 0;                                   // where the next look-up starts
        const char* checked = nullptr;                          // the class name it was found to be
        int record = kUnknown;                                  // its record class
    };
    Layout& LayoutCache(std::uint32_t layout) {
        // Sized for all layouts of the graph on first use and not again, as the graph does not
        // change while loading. The references that Find and Record hold across further reads
        // depend on that.
        if (layouts_.size() <= layout) layouts_.resize(g_.layouts.size());
        return layouts_[layout];
    }

    // 16777216 values over the whole file, counted by Spend.
    static constexpr std::size_t kBudget = std::size_t{1} << 24;
    const nr::Graph& g_;
    const Schema& s_;
    std::size_t fileBytes_;
    std::size_t budget_ = 0;
    std::vector<Layout> layouts_;
};

}  // namespace

std::vector<std::uint8_t> WriteSave(const StoredWorld& world) {
    // Saves of one game are of much the same size: the last one sizes the buffer.
    static std::atomic<std::size_t> lastSize{0};
    // The emitter works on this buffer inside its own block, so it is gone before the size is
    // taken and the buffer returned.
    std::vector<std::uint8_t> out;
    {
        // The larger of two guesses is used. On the first call the last size is 0, so 100 records
        // reserve 9600 bytes; afterwards the previous save normally decides.
        StreamEmitter e(GetSchema(), out, std::max(lastSize.load(std::memory_order_relaxed),
                                                   world.records.size() * 96));
        e.Run(world);
    }
    // Relaxed order is enough, because the number is only a hint: a stale value from another
    // thread changes the reservation, not the bytes.
    lastSize.store(out.size(), std::memory_order_relaxed);
    return out;
}

// The slower road to the same bytes, by way of a complete object graph. The emitter owns that
// graph and so has to live until nr::Write has finished.
std::vector<std::uint8_t> WriteSaveThroughGraph(const StoredWorld& world) {
    Emitter e(GetSchema());
    const nr::Handle root = e.Root(world);
    return nr::Write(e.graph(), root);
}

StoredWorld ReadSaveThroughGraph(std::span<const std::uint8_t> bytes) {
    const Schema& s = GetSchema();
    nr::ReadOptions options;
    options.limits = SaveReadLimits(bytes.size());
    // Decides by name and library together: a class without a library must be one of the system
    // collections, and any other must come from the game's assembly and be in the schema. The
    // captured reference is to the static schema.
    options.acceptClass = [&s](std::string_view name, std::string_view library) {
        const std::string n(name);
        if (library.empty()) return s.systemClasses.count(n) > 0;
        return library == kGameAssembly && s.gameClasses.count(n) > 0;
    };
    nr::Graph g;
    // Only faults of the byte format are translated here, and they keep their offset. Errors from
    // the loader below concern the world's content and name a path instead.
    try {
        g = nr::Read(bytes, options);
    } catch (const nr::FormatError& e) {
        throw SaveError(
            std::string("damaged save file at byte ") + std::to_string(e.offset()) + ": " + e.what(),
            e.offset());
    }
    return Loader(g, s, bytes.size()).World();
}

StoredWorld ReadSave(std::span<const std::uint8_t> bytes) {
    // An empty result does not yet mean a bad file. The same bytes are then read again from the
    // start, and only that second reading decides between a world and an error.
    if (auto w = ReadSaveDirect(bytes)) return std::move(*w);
    // Another shape than the writer's, or a fault: the generic road reads every
    // shape the formatter may give and names what is wrong.
    return ReadSaveThroughGraph(bytes);
}

nr::ReadLimits SaveReadLimits(std::size_t fileBytes) {
    nr::ReadLimits limits;
    // Ties the element limit to the file's size without ever raising the reader's own: a file of
    // 100000 bytes allows at most 4 * 100000 + 65536, or 465536 elements. The constant leaves room
    // for small files.
    limits.maxElements = std::min(limits.maxElements, 4 * fileBytes + 65536);
    return limits;
}

// Returns a reference into the static schema, building it on first use, so the caller may keep it
// for the life of the program.
const StreamLayouts& SaveStreamLayouts() {
    return GetSchema().stream;
}

}  // namespace QVTPC::save
