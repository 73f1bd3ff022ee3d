// Mapping between the stored world and the MS-NRBF object graph: the save
// schema's classes declared for the formatter (names, libraries, member order
// and access), the runtime's collections through the nrbf helpers, and a
// strict reader that takes only those classes with the member types the
// formatter gives them.
#include "core/save/SaveFormat.hpp"

#include <array>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "core/save/SaveError.hpp"
#include "engine/nrbf/Nrbf.hpp"

namespace QVTPC::save {

namespace {

namespace nr = engine::nrbf;
using nr::PrimitiveType;

template <typename T>
inline constexpr bool kIs = false;

template <typename T>
inline constexpr bool kIsDict = false;
template <typename V>
inline constexpr bool kIsDict<std::optional<StoredDict<std::int32_t, V>>> = true;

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
nr::Type IntOrEnumT(EnumType e) {
    return e == EnumType::None ? IntT() : EnumT(e);
}

template <typename M>
nr::Type TypeFor(EnumType e) {
    using T = std::remove_cvref_t<M>;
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
        static_assert(kIs<T>, "member type without a stream type");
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
    return nr::Access::Private;
}

struct Schema {
    std::array<nr::ClassDecl, kRecordClassCount> records;
    nr::ClassDecl pose, job, journal, kb;
    nr::Type recordBase = GameT(kRecordBaseClass);
    nr::Type rootList = nr::ListOf(GameT(kRecordBaseClass));
    std::unordered_set<std::string> gameClasses;
    std::unordered_set<std::string> systemClasses;
    // Types built once: the writer needs them for every value.
    std::array<nr::Type, 9> enumTypes;
    nr::Type intType = IntT();
    nr::Type singleType = nr::Type::Primitive(PrimitiveType::Single);
    nr::Type jobType = GameT(kJobClass);
    nr::Type journalType = GameT(kJournalLogClass);
    std::array<nr::Type, 9> intOrEnumArrays;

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
    void NoteList(const nr::Type& element) {
        systemClasses.insert(nr::ListOf(element).FullName());
        Note(element);
    }
    void NoteDict(const nr::Type& k, const nr::Type& v) {
        systemClasses.insert(nr::DictionaryOf(k, v).FullName());
        systemClasses.insert(nr::KeyValuePairOf(k, v).FullName());
        systemClasses.insert(nr::DefaultComparerOf(k).FullName());
        Note(k);
        Note(v);
    }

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

    template <typename M>
    void NoteMember(EnumType e) {
        using T = std::remove_cvref_t<M>;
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
            if (auto b = BaseOf(c)) d.base = &records[static_cast<std::size_t>(*b)];
            StoredRecord r;
            r.cls = c;
            VisitMembers(r, [&](RecordClass decl, Access a, std::string_view n, auto& m, EnumType e) {
                if (decl != c) return;
                d.fields.push_back({std::string(n), ToNrbf(a), TypeFor<decltype(m)>(e)});
                NoteMember<decltype(m)>(e);
            });
            gameClasses.insert(d.fullName);
        }
        NoteList(recordBase);
        for (std::size_t i = 0; i < enumTypes.size(); ++i) {
            const auto e = static_cast<EnumType>(i);
            if (e != EnumType::None) enumTypes[i] = EnumT(e);
            intOrEnumArrays[i] = IntOrEnumT(e);
        }
    }
    const nr::Type& Enum(EnumType e) const { return enumTypes[static_cast<std::size_t>(e)]; }
    const nr::Type& IntOrEnum(EnumType e) const { return intOrEnumArrays[static_cast<std::size_t>(e)]; }
};

const Schema& GetSchema() {
    static const Schema s;
    return s;
}

// ---- writing --------------------------------------------------------------------

class Emitter {
  public:
    explicit Emitter(const Schema& s) : s_(s), b_(g_) {}

    nr::Graph& graph() { return g_; }

    nr::Value V(std::int32_t v, EnumType e) {
        return e == EnumType::None ? nr::Value::Int32(v) : EnumValue(e, v);
    }
    nr::Value V(std::int64_t v, EnumType) { return nr::Value::Int64(v); }
    nr::Value V(bool v, EnumType) { return nr::Value::Bool(v); }
    nr::Value V(float v, EnumType) { return nr::Value::Single(v); }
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
    nr::Value V(const std::optional<std::vector<std::int32_t>>& v, EnumType e) {
        if (!v) return nr::Value::Null();
        std::vector<nr::Value> items;
        items.reserve(v->size());
        for (auto x : *v) items.push_back(V(x, e));
        return nr::Value::Ref(b_.Array(s_.IntOrEnum(e), std::move(items)));
    }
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
        entries_.clear();
        for (const auto& [k, x] : v->entries) entries_.emplace_back(EnumValue(e, k), V(x, EnumType::None));
        std::int32_t hashSize = v->hashSize;
        std::int32_t version = v->version;
        const auto count = static_cast<std::int32_t>(v->entries.size());
        const bool neverFilled = hashSize == 0 && count == 0;
        const bool fixHashSize = !neverFilled && hashSize < std::max<std::int32_t>(count, 1);
        if (fixHashSize || version < 0) {
            // Only a dictionary without its own bookkeeping needs the replay.
            nr::DictionaryModel model;
            for (const auto& entry : v->entries) model.Add(entry.first);
            if (fixHashSize) hashSize = model.hashSize();
            if (version < 0) version = model.version();
        }
        const auto& entries = entries_;
        return nr::Value::Ref(b_.Dictionary(key, val, entries, version, hashSize));
    }

    nr::Value Record(const StoredRecord& r) {
        const auto& decl = s_.records[static_cast<std::size_t>(r.cls)];
        std::vector<nr::Value> values;
        VisitMembers(r, [&](RecordClass, Access, std::string_view, const auto& m, EnumType e) {
            values.push_back(V(m, e));
        });
        return nr::Value::Ref(b_.Instance(decl, values));
    }

    nr::Handle Root(const StoredWorld& w) {
        g_.objects.reserve(w.records.size() * 24 + 16);
        std::vector<nr::Value> items;
        items.reserve(w.records.size());
        for (const auto& r : w.records) items.push_back(r ? Record(*r) : nr::Value::Null());
        if (w.root == RootKind::array) return b_.Array(s_.recordBase, std::move(items));
        // The registry's list starts with room for 1000 records and is
        // cleared and refilled for every save.
        nr::ListModel model(1000);
        model.Clear();
        for (std::size_t i = 0; i < items.size(); ++i) model.Add();
        return b_.List(s_.recordBase, std::move(items), model);
    }

  private:
    // Enumeration values are the most frequent objects of a save: the first
    // of each type comes from the builder, the rest reuse its layout.
    nr::Value EnumValue(EnumType e, std::int32_t v) {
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
        std::vector<nr::Value> values;
        values.reserve(decl.fields.size());
        members([&](Access, std::string_view, const auto& m, EnumType e) { values.push_back(V(m, e)); });
        return nr::Value::Ref(b_.Instance(decl, values));
    }

    template <typename T>
    const nr::Type& ElementType() const {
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

// ---- reading --------------------------------------------------------------------

// Where in the world a value sits, for error messages; built only on failure.
struct Path {
    const Path* parent = nullptr;
    std::string_view name;
    std::int64_t index = -1;

    std::string Text() const {
        std::string s = parent ? parent->Text() : std::string();
        if (!name.empty()) {
            if (!s.empty()) s += '.';
            s += name;
        }
        if (index >= 0) s += "[" + std::to_string(index) + "]";
        return s;
    }
};

class Loader {
  public:
    explicit Loader(const nr::Graph& g, const Schema& s) : g_(g), s_(s) {}

    [[noreturn]] void Fail(const Path& p, const std::string& what) const {
        throw SaveError(p.Text() + ": " + what);
    }

    void Spend(const Path& p, std::size_t n) {
        // Shared objects are copied once per reference: bound the total so a
        // small file cannot expand without limit.
        budget_ += n;
        if (budget_ > kBudget)
            Fail(p, "the shared objects of the file expand beyond " + std::to_string(kBudget) + " values");
    }

    const nr::Object& ClassObject(const nr::Value& v, const Path& p, std::string_view cls) const {
        if (!v.isObject()) Fail(p, "expected an object of " + std::string(cls));
        const auto& o = g_.at(v.object);
        if (o.kind != nr::Object::Kind::Class || g_.LayoutOf(o).name != cls)
            Fail(p, "expected " + std::string(cls) + ", found " + Describe(o));
        return o;
    }
    const nr::Object& ArrayObject(const nr::Value& v, const Path& p) const {
        if (!v.isObject()) Fail(p, "expected an array");
        const auto& o = g_.at(v.object);
        if (o.kind != nr::Object::Kind::Array || o.lengths.size() != 1)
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
    // names come from the schema's visitors as the same literals each time, so the
    // member index is looked up once per layout and name.
    const nr::Value& Member(nr::Handle h, std::string_view name, const Path& p) {
        const nr::Object& o = g_.at(h);
        if (o.kind != nr::Object::Kind::Class) Fail(p, "missing");
        if (fields_.size() <= o.layout) fields_.resize(g_.layouts.size());
        auto& cache = fields_[o.layout];
        for (const auto& [key, index] : cache)
            if (key.data() == name.data() && key.size() == name.size()) {
                if (index < 0) Fail(p, "missing");
                return o.values[static_cast<std::size_t>(index)];
            }
        const nr::Value* v = g_.Field(h, name);
        cache.emplace_back(name, v ? static_cast<int>(v - o.values.data()) : -1);
        if (!v) Fail(p, "missing");
        return *v;
    }
    std::int32_t Int(const nr::Value& v, const Path& p) const {
        if (!v.isPrimitive() || v.type != PrimitiveType::Int32) Fail(p, "expected a 32-bit integer");
        return v.AsInt32();
    }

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
        if (size < 0 || static_cast<std::size_t>(size) > items.values.size())
            Fail(sp, "list size " + std::to_string(size) + " does not fit its " +
                         std::to_string(items.values.size()) + " slots");
        Spend(p, static_cast<std::size_t>(size));
        out.emplace();
        out->capacity = static_cast<std::int32_t>(items.values.size());
        out->version = version;
        out->items.resize(static_cast<std::size_t>(size));
        for (std::int32_t i = 0; i < size; ++i) {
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
        const nr::Value* pairs = g_.Field(v.object, "KeyValuePairs");
        if (!pairs || pairs->isNull()) return;
        const auto& a = ArrayObject(*pairs, kp);
        Spend(p, a.values.size());
        const std::string& kvName = names.pair;
        out->entries.resize(a.values.size());
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            const Path ep{&kp, {}, static_cast<std::int64_t>(i)};
            ClassObject(a.values[i], ep, kvName);
            const Path keyp{&ep, "key"}, valp{&ep, "value"};
            Read(Member(a.values[i].object, "key", keyp), keyp, out->entries[i].first, e);
            Read(Member(a.values[i].object, "value", valp), valp, out->entries[i].second, EnumType::None);
        }
    }

    StoredRecord Record(const nr::Value& v, const Path& p) {
        if (!v.isObject() || g_.at(v.object).kind != nr::Object::Kind::Class)
            Fail(p, "expected a world record");
        const auto& o = g_.at(v.object);
        const auto& layout = g_.LayoutOf(o);
        auto cls = RecordClassFromStreamName(layout.name);
        if (!cls || layout.library < 0 ||
            g_.libraries.at(static_cast<std::size_t>(layout.library)) != kGameAssembly)
            Fail(p, "\"" + layout.name + "\" is not a world record class");
        StoredRecord r;
        r.cls = *cls;
        const std::string where = "record " + std::to_string(p.index) + " (" + layout.name + ")";
        const Path rp{nullptr, where};
        Spend(p, layout.memberNames.size());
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
        if (o.kind == nr::Object::Kind::Class && g_.LayoutOf(o).name == s_.rootList.FullName()) {
            w.root = RootKind::list;
            const Path ip{&rootPath, "_items"}, sp{&rootPath, "_size"};
            const auto& items = ArrayObject(Member(g_.root, "_items", ip), ip);
            const std::int32_t size = Int(Member(g_.root, "_size", sp), sp);
            if (size < 0 || static_cast<std::size_t>(size) > items.values.size())
                Fail(sp, "list size " + std::to_string(size) + " does not fit its " +
                             std::to_string(items.values.size()) + " slots");
            elements.assign(items.values.begin(), items.values.begin() + size);
        } else if (o.kind == nr::Object::Kind::Array && o.lengths.size() == 1 &&
                   o.elementType.binaryType == nr::BinaryType::Class &&
                   o.elementType.className == kRecordBaseClass) {
            w.root = RootKind::array;
            elements.assign(o.values.begin(), o.values.end());
        } else {
            throw SaveError("the root object is neither a list nor an array of world records");
        }
        w.records.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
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
        static const std::array<CollectionNames, 9> names = [] {
            std::array<CollectionNames, 9> out;
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto en = static_cast<EnumType>(i);
                if constexpr (kIsDict<M>) {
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

    static constexpr std::size_t kBudget = std::size_t{1} << 24;
    const nr::Graph& g_;
    const Schema& s_;
    std::size_t budget_ = 0;
    std::vector<std::vector<std::pair<std::string_view, int>>> fields_;  // by layout
};

}  // namespace

std::vector<std::uint8_t> WriteSave(const StoredWorld& world) {
    Emitter e(GetSchema());
    const nr::Handle root = e.Root(world);
    return nr::Write(e.graph(), root);
}

StoredWorld ReadSave(std::span<const std::uint8_t> bytes) {
    const Schema& s = GetSchema();
    nr::ReadOptions options;
    options.acceptClass = [&s](std::string_view name, std::string_view library) {
        const std::string n(name);
        if (library.empty()) return s.systemClasses.count(n) > 0;
        return library == kGameAssembly && s.gameClasses.count(n) > 0;
    };
    nr::Graph g;
    try {
        g = nr::Read(bytes, options);
    } catch (const nr::FormatError& e) {
        throw SaveError(
            std::string("damaged save file at byte ") + std::to_string(e.offset()) + ": " + e.what(),
            e.offset());
    }
    return Loader(g, s).World();
}

}  // namespace QVTPC::save
