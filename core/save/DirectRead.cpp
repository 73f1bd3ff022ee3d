// Reading a save file straight from its bytes into the stored world, without
// the generic object graph.
//
// A file the writer (or the formatter) gives has a shape this reader relies
// on: objects are numbered from one counter upwards, every object but the
// root and the values written in place (strings on first use, enumeration
// values, dictionary pairs) comes at the top level in the order it was first
// referenced, and every class record is one of the schema's own layouts. So
// the reader keeps one queue: a reference to an object not seen yet appends
// where its contents go (a record slot, a pose, a list of a knowledge base);
// the next top-level object must be the queue's head and is decoded into that
// place by member index. Class records are known by their bytes, encoded once
// per library id the way the writer encodes them.
//
// An object referenced again (the formatter's files give one pose or list to
// several owners) is copied to each owner once everything is read, as the
// generic loader copies a shared object for every reference.
//
// Anything else (another member order or layout, an object nobody refers to,
// a reference to an object of another kind, a count that does not fit, a
// limit the generic reader would hit) stops this reader at once and the
// caller takes the generic road, which reads every shape the formatter may
// write and names the fault. That keeps one place for the repairs and the
// error messages, and this reader free to refuse whatever it likes.
//
// What a file can make this reader allocate is bounded by the file's size
// (every count is checked against the bytes of the file before anything is
// sized by it, and every object takes bytes of its own) and, for the copies
// of shared objects, by the generic loader's budget of values, kept here the
// same way.
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/save/SaveFormat.hpp"
#include "core/save/SaveLayouts.hpp"
#include "engine/nrbf/Reader.hpp"

namespace QVTPC::save {

namespace {

namespace nr = engine::nrbf;
using nr::PrimitiveType;
using nr::RecordType;

constexpr std::uint8_t Rt(RecordType t) {
    return static_cast<std::uint8_t>(t);
}

// The file leaves the shape this reader knows.
struct Leave {};

// How a member's value is decoded into the stored structure.
enum class Op : std::uint8_t { I32, I64, Bool, F32, Enum, Str, Pose, Job, Kb, IntList, JobList, JournalList, IntArray, Dict };

struct MemberOp {
    Op op;
    EnumType e;
    bool single;          // a dictionary of floats
    std::uint8_t field;   // index of the field among the class's fields (a field may come twice)
    std::uint32_t offset; // of the field in the structure decoded into
};

template <typename M>
MemberOp OpFor(EnumType e) {
    using T = std::remove_cvref_t<M>;
    MemberOp m{Op::I32, e, false, 0, 0};
    if constexpr (std::is_same_v<T, std::int32_t>)
        m.op = e == EnumType::None ? Op::I32 : Op::Enum;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        m.op = Op::I64;
    else if constexpr (std::is_same_v<T, bool>)
        m.op = Op::Bool;
    else if constexpr (std::is_same_v<T, float>)
        m.op = Op::F32;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        m.op = Op::Str;
    else if constexpr (std::is_same_v<T, std::optional<Pose>>)
        m.op = Op::Pose;
    else if constexpr (std::is_same_v<T, std::optional<StoredJob>>)
        m.op = Op::Job;
    else if constexpr (std::is_same_v<T, std::optional<StoredKnowledgeBase>>)
        m.op = Op::Kb;
    else if constexpr (std::is_same_v<T, std::optional<IntList>>)
        m.op = Op::IntList;
    else if constexpr (std::is_same_v<T, std::optional<StoredList<std::optional<StoredJob>>>>)
        m.op = Op::JobList;
    else if constexpr (std::is_same_v<T, std::optional<StoredList<std::optional<StoredJournalLog>>>>)
        m.op = Op::JournalList;
    else if constexpr (std::is_same_v<T, std::optional<std::vector<std::int32_t>>>)
        m.op = Op::IntArray;
    else if constexpr (std::is_same_v<T, std::optional<StoredDict<std::int32_t, std::int32_t>>>)
        m.op = Op::Dict;
    else if constexpr (std::is_same_v<T, std::optional<StoredDict<std::int32_t, float>>>) {
        m.op = Op::Dict;
        m.single = true;
    } else
        static_assert(sizeof(T) == 0, "member type without a decoder");
    return m;
}

template <typename T>
std::uint32_t OffsetIn(const void* member, const T& whole) {
    return static_cast<std::uint32_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&whole));
}

template <typename T>
T& At(char* base, std::uint32_t offset) {
    return *reinterpret_cast<T*>(base + offset);
}

// What a layout of the schema stands for.
enum class Role : std::uint8_t {
    None, Record, Pose, Job, Journal, Kb, RootList, IntList, JobList, JournalList, Enum, Comparer, DictEmpty,
    DictFull, Pair
};
struct LayoutInfo {
    Role role = Role::None;
    EnumType e = EnumType::None;
    bool single = false;
    RecordClass cls = RecordClass::BaseTPCGameObject;
    std::uint32_t members = 0;
    bool system = false;    // a class of the runtime, written without a library id
    bool needsLib = false;  // its full record names the game's library
};

// Everything learnt once from the schema's layouts.
struct Plan {
    const StreamLayouts& s;
    std::vector<LayoutInfo> info;
    std::array<std::vector<MemberOp>, kRecordClassCount> records;
    std::vector<MemberOp> pose, job, journal, kb;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> byName;

    explicit Plan(const StreamLayouts& layouts) : s(layouts) {
        const auto& g = s.g;
        info.resize(g.layouts.size());
        for (std::size_t i = 0; i < g.layouts.size(); ++i) {
            const nr::ClassLayout& l = g.layouts[i];
            LayoutInfo& li = info[i];
            li.members = static_cast<std::uint32_t>(l.memberNames.size());
            li.system = l.library < 0;
            li.needsLib = !li.system;
            for (const nr::TypeInfo& t : l.memberTypes)
                if (t.binaryType == nr::BinaryType::Class) li.needsLib = true;
            byName[l.name].push_back(static_cast<std::uint32_t>(i));
        }
        auto set = [&](std::uint32_t l, Role r, EnumType e = EnumType::None, bool single = false) {
            info[l].role = r;
            info[l].e = e;
            info[l].single = single;
        };
        for (int c = 0; c < kRecordClassCount; ++c) {
            set(s.records[static_cast<std::size_t>(c)], Role::Record);
            info[s.records[static_cast<std::size_t>(c)]].cls = static_cast<RecordClass>(c);
        }
        set(s.pose, Role::Pose);
        set(s.job, Role::Job);
        set(s.journal, Role::Journal);
        set(s.kb, Role::Kb);
        set(s.rootList, Role::RootList);
        set(s.intList, Role::IntList);
        set(s.jobList, Role::JobList);
        set(s.journalList, Role::JournalList);
        for (std::size_t e = 1; e < 9; ++e) {
            const auto en = static_cast<EnumType>(e);
            set(s.enums[e], Role::Enum, en);
            set(s.comparers[e], Role::Comparer, en);
            for (std::size_t v = 0; v < 2; ++v) {
                set(s.dictEmpty[e][v], Role::DictEmpty, en, v == 1);
                set(s.dictFull[e][v], Role::DictFull, en, v == 1);
                set(s.pairs[e][v], Role::Pair, en, v == 1);
            }
        }
        for (int c = 0; c < kRecordClassCount; ++c) {
            StoredRecord r;
            r.cls = static_cast<RecordClass>(c);
            std::vector<MemberOp> fields;
            VisitMembers(r, [&](RecordClass, Access, std::string_view, auto& m, EnumType e) {
                MemberOp op = OpFor<decltype(m)>(e);
                op.field = static_cast<std::uint8_t>(fields.size());
                op.offset = OffsetIn(&m, r);
                fields.push_back(op);
            });
            if (fields.size() > 32) throw std::logic_error("save: a record class of more than 32 fields");
            for (const std::uint8_t f : s.fieldOf[static_cast<std::size_t>(c)])
                records[static_cast<std::size_t>(c)].push_back(fields.at(f));
        }
        Nested(pose, [](auto& x, auto&& f) { VisitPose(x, f); }, Pose{});
        Nested(job, [](auto& x, auto&& f) { VisitJob(x, f); }, StoredJob{});
        Nested(journal, [](auto& x, auto&& f) { VisitJournalLog(x, f); }, StoredJournalLog{});
        Nested(kb, [](auto& x, auto&& f) { VisitKnowledgeBase(x, f); }, StoredKnowledgeBase{});
        // A pose is copied whole from the stream: its members must be its six floats in order.
        for (std::size_t i = 0; i < pose.size(); ++i)
            if (pose.size() != 6 || pose[i].op != Op::F32 || pose[i].offset != 4 * i)
                throw std::logic_error("save: the pose is not six floats in stream order");
    }

    template <typename Visit, typename T>
    static void Nested(std::vector<MemberOp>& ops, Visit visit, T sample) {
        visit(sample, [&](Access, std::string_view, auto& m, EnumType e) {
            MemberOp op = OpFor<decltype(m)>(e);
            op.field = static_cast<std::uint8_t>(ops.size());
            op.offset = OffsetIn(&m, sample);
            ops.push_back(op);
        });
    }
};

const Plan& GetPlan() {
    static const Plan p(SaveStreamLayouts());
    return p;
}

// The bytes of each layout's full record after its id, and of each array
// element type after the array's length, as the writer encodes them for a
// game library of this id. A thread keeps the last set it made: a game's
// files all name the library alike.
struct Encoded {
    std::int32_t lib = 0;
    bool made = false;
    std::vector<std::vector<std::uint8_t>> full;
    std::vector<std::uint8_t> recordArray, jobArray, journalArray;
    std::array<std::vector<std::uint8_t>, 9> enumArray;
    std::array<std::array<std::vector<std::uint8_t>, 2>, 9> pairArray;

    static void Str(std::vector<std::uint8_t>& out, std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        while (n >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), s.begin(), s.end());
    }
    static void I32(std::vector<std::uint8_t>& out, std::int32_t v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    void TypeInfo(std::vector<std::uint8_t>& out, const nr::TypeInfo& t) const {
        switch (t.binaryType) {
            case nr::BinaryType::Primitive:
            case nr::BinaryType::PrimitiveArray:
                out.push_back(static_cast<std::uint8_t>(t.primitive));
                break;
            case nr::BinaryType::SystemClass:
                Str(out, t.className);
                break;
            case nr::BinaryType::Class:
                Str(out, t.className);
                I32(out, lib);
                break;
            default:
                break;
        }
    }
    std::vector<std::uint8_t> Element(const nr::TypeInfo& t) const {
        std::vector<std::uint8_t> out{static_cast<std::uint8_t>(t.binaryType)};
        TypeInfo(out, t);
        return out;
    }

    void Make(const StreamLayouts& s, std::int32_t libId) {
        lib = libId;
        made = true;
        full.assign(s.g.layouts.size(), {});
        for (std::size_t i = 0; i < s.g.layouts.size(); ++i) {
            const nr::ClassLayout& l = s.g.layouts[i];
            auto& out = full[i];
            Str(out, l.name);
            I32(out, static_cast<std::int32_t>(l.memberNames.size()));
            for (const auto& n : l.memberNames) Str(out, n);
            for (const nr::TypeInfo& t : l.memberTypes) out.push_back(static_cast<std::uint8_t>(t.binaryType));
            for (const nr::TypeInfo& t : l.memberTypes) TypeInfo(out, t);
            if (l.library >= 0) I32(out, lib);
        }
        recordArray = Element(s.recordArray);
        jobArray = Element(s.jobArray);
        journalArray = Element(s.journalArray);
        for (std::size_t e = 1; e < 9; ++e) {
            enumArray[e] = Element(s.enumArray[e]);
            for (std::size_t v = 0; v < 2; ++v) pairArray[e][v] = Element(s.pairArray[e][v]);
        }
    }
};

const Encoded& EncodedFor(std::int32_t lib) {
    thread_local Encoded enc;
    if (!enc.made || enc.lib != lib) enc.Make(GetPlan().s, lib);
    return enc;
}

// Layouts of the full records read so far by their ids: a few per class name,
// and one for every dictionary that never held anything. Open addressing over
// ids that are never 0 and never come twice.
class MetaTable {
  public:
    MetaTable() : slots_(64) {}
    void Add(std::int32_t id, std::uint16_t layout) {
        if (2 * (count_ + 1) > slots_.size()) {
            std::vector<Slot> old(2 * slots_.size());
            old.swap(slots_);
            for (const Slot& s : old)
                if (s.id != 0) Put(s.id, s.layout);
        }
        Put(id, layout);
        ++count_;
    }
    int Find(std::int32_t id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
            if (slots_[i].id == id && id != 0) return slots_[i].layout;
            if (slots_[i].id == 0) return -1;
        }
    }

  private:
    struct Slot {
        std::int32_t id = 0;
        std::uint16_t layout = 0;
    };
    static std::size_t Hash(std::int32_t id) {
        return static_cast<std::size_t>((static_cast<std::uint32_t>(id) * 0x9E3779B1u) >> 7);
    }
    void Put(std::int32_t id, std::uint16_t layout) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = Hash(id) & mask;
        while (slots_[i].id != 0) i = (i + 1) & mask;
        slots_[i] = {id, layout};
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// An object referenced and not yet read: what it must be and where it goes.
enum class K : std::uint8_t {
    RootItems, Record, Pose, Job, Journal, Kb, IntList, JobList, JournalList, IntItems, JobItems, JournalItems,
    IntArray, Dict, Pairs, Comparer
};
struct Pending {
    std::int32_t id;
    K kind;
    EnumType e;
    bool single;
    bool read;          // items arrays: read, `size` is now the array's length
    std::int32_t size;  // items arrays: the list's size
    void* dest;
};

// A list that names the items array of a list before it: the formatter shares
// the runtime's one empty array between all empty lists of a type.
struct Sharer {
    std::size_t entry;
    K kind;
    std::int32_t size;
    void* list;
};

class DirectReader {
  public:
    explicit DirectReader(std::span<const std::uint8_t> bytes)
        : plan_(GetPlan()), p_(bytes.data()), end_(bytes.data() + bytes.size()),
          size_(bytes.size()), limits_(SaveReadLimits(bytes.size())) {
        queue_.reserve(bytes.size() / 48 + 16);
    }

    StoredWorld Run() {
        Header();
        Root();
        for (;;) {
            const std::uint8_t t = NextType();
            if (t == Rt(RecordType::MessageEnd)) break;
            if (head_ >= queue_.size()) throw Leave{};
            const std::size_t at = head_++;
            const Pending q = queue_[at];
            TopLevel(t, q, at);
        }
        if (p_ != end_ || head_ != queue_.size()) throw Leave{};
        for (const Sharer& s : sharers_) {
            const Pending& q = queue_[s.entry];
            // Only an empty array is shared this way; a list over it holds nothing.
            if (q.kind != s.kind || !q.read || q.size != 0 || s.size != 0) throw Leave{};
            switch (s.kind) {
                case K::IntItems:
                    static_cast<IntList*>(s.list)->capacity = 0;
                    break;
                case K::JobItems:
                    static_cast<StoredList<std::optional<StoredJob>>*>(s.list)->capacity = 0;
                    break;
                default:
                    static_cast<StoredList<std::optional<StoredJournalLog>>*>(s.list)->capacity = 0;
                    break;
            }
        }
        Copies();
        return std::move(w_);
    }

  private:
    // ---- bytes ----------------------------------------------------------------
    std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
    void Need(std::size_t n) const {
        if (Left() < n) throw Leave{};
    }
    std::uint8_t U8() {
        Need(1);
        return *p_++;
    }
    template <typename T>
    T Fixed() {
        Need(sizeof(T));
        T v;
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    std::int32_t I32() { return Fixed<std::int32_t>(); }
    std::int32_t Count() {
        const std::int32_t n = I32();
        if (n < 0) throw Leave{};
        return n;
    }
    // A count of records or list items, held to the file's size as the generic
    // loader holds it (a run of nulls could claim millions in five bytes).
    std::int32_t Fits(std::int32_t n) const {
        if (static_cast<std::size_t>(n) > size_) throw Leave{};
        return n;
    }
    std::string_view StrView() {
        std::uint32_t len = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28) throw Leave{};
            const std::uint8_t b = U8();
            len |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (len > 0x7FFFFFFFu) throw Leave{};
        Need(len);
        std::string_view s(reinterpret_cast<const char*>(p_), len);
        p_ += len;
        return s;
    }
    bool Match(const std::vector<std::uint8_t>& bytes) {
        if (Left() < bytes.size() || std::memcmp(p_, bytes.data(), bytes.size()) != 0) return false;
        p_ += bytes.size();
        return true;
    }

    // ---- limits the generic reader keeps ----------------------------------------
    // Counted as it counts them (or more): a file it would refuse for its size
    // must not be read here.
    void Objects(std::size_t values) {
        if (++objects_ >= limits_.maxObjects) throw Leave{};
        elements_ += values;
        if (elements_ > limits_.maxElements) throw Leave{};
    }
    // The loader's bound on values copied out of the graph.
    void Spend(std::size_t n) {
        spend_ += n;
        if (spend_ > (std::size_t{1} << 24)) throw Leave{};
    }

    // ---- ids ------------------------------------------------------------------
    // Every id that comes new is above all before it, so no id is given twice.
    void NewId(std::int64_t magnitude) {
        if (magnitude <= maxId_ || magnitude > static_cast<std::int64_t>(size_) + 64) throw Leave{};
        maxId_ = magnitude;
    }
    void Push(std::int32_t id, K kind, void* dest, EnumType e = EnumType::None, bool single = false) {
        NewId(id);
        queue_.push_back({id, kind, e, single, false, 0, dest});
    }
    // The queue entry of an id referenced before (queue ids only grow).
    std::size_t Entry(std::int32_t id) {
        // Mostly the same shared object again: the comparer of a key type, an empty array.
        for (const std::size_t e : lastEntries_)
            if (e < queue_.size() && queue_[e].id == id) return e;
        auto it = std::lower_bound(queue_.begin(), queue_.end(), id,
                                   [](const Pending& q, std::int32_t v) { return q.id < v; });
        if (it == queue_.end() || it->id != id) throw Leave{};
        const auto e = static_cast<std::size_t>(it - queue_.begin());
        lastEntries_[nextEntry_++ % lastEntries_.size()] = e;
        return e;
    }

    // ---- records of the stream ----------------------------------------------------
    // The next record type, past any library record.
    std::uint8_t NextType() {
        for (;;) {
            const std::uint8_t t = U8();
            if (t != Rt(RecordType::BinaryLibrary)) [[likely]]
                return t;
            Library();
        }
    }
    [[gnu::noinline]] void Library() {
        const std::int32_t id = I32();
        const std::string_view name = StrView();
        if (libSeen_ || name != kGameAssembly) throw Leave{};
        libSeen_ = true;
        enc_ = &EncodedFor(id);
    }
    const Encoded& Enc() {
        if (!enc_) enc_ = &EncodedFor(0);
        return *enc_;
    }

    // A class record after its type byte: its id and its layout.
    std::uint32_t ClassRecord(std::uint8_t t, std::int32_t& id) {
        if (t == Rt(RecordType::ClassWithId)) [[likely]] {
            Need(8);
            std::int32_t meta;
            std::memcpy(&id, p_, 4);
            std::memcpy(&meta, p_ + 4, 4);
            p_ += 8;
            const int found = meta_.Find(meta);
            if (found < 0) throw Leave{};
            Objects(plan_.info[static_cast<std::size_t>(found)].members);
            return static_cast<std::uint32_t>(found);
        }
        return FullClass(t, id);
    }
    // The first record of a class name (and every dictionary that never held
    // anything): known by its bytes, which name the layout and its member types.
    [[gnu::noinline]] std::uint32_t FullClass(std::uint8_t t, std::int32_t& id) {
        const bool system = t == Rt(RecordType::SystemClassWithMembersAndTypes);
        if (!system && t != Rt(RecordType::ClassWithMembersAndTypes)) throw Leave{};
        id = I32();
        const std::uint32_t layout = FullRecord(system);
        Objects(2 * plan_.info[layout].members);
        // Ids only grow, so none comes twice; a zero id never comes at all.
        if (id == 0) throw Leave{};
        meta_.Add(id, static_cast<std::uint16_t>(layout));
        return layout;
    }
    std::uint32_t FullRecord(bool system) {
        // A dictionary that never held anything repeats its full record every time.
        const Encoded& known = Enc();
        for (const std::uint32_t l : lastFull_) {
            if (l == kNoLayout) continue;
            const LayoutInfo& li = plan_.info[l];
            if (li.system == system && (!li.needsLib || libSeen_) && Match(known.full[l])) return l;
        }
        const std::uint32_t l = NamedRecord(system);
        lastFull_[nextFull_++ % lastFull_.size()] = l;
        return l;
    }
    std::uint32_t NamedRecord(bool system) {
        const std::uint8_t* at = p_;
        const std::string_view name = StrView();
        p_ = at;
        const auto it = plan_.byName.find(name);
        if (it == plan_.byName.end()) throw Leave{};
        const Encoded& enc = Enc();
        for (const std::uint32_t l : it->second) {
            const LayoutInfo& li = plan_.info[l];
            if (li.system != system || (li.needsLib && !libSeen_)) continue;
            if (Match(enc.full[l])) return l;
        }
        throw Leave{};
    }
    // A value written in place: an enumeration value or a dictionary pair.
    std::uint32_t Inline() {
        const std::uint8_t t = NextType();
        std::int32_t id = 0;
        const std::uint32_t layout = ClassRecord(t, id);
        if (id >= 0) throw Leave{};
        NewId(-static_cast<std::int64_t>(id));
        return layout;
    }
    std::int32_t InlineEnum(EnumType e) {
        // Nearly every value after the first of its type: a ClassWithId naming the
        // metadata its type was first read with.
        if (Left() >= 13 && p_[0] == Rt(RecordType::ClassWithId)) [[likely]] {
            std::int32_t id, meta, v;
            std::memcpy(&id, p_ + 1, 4);
            std::memcpy(&meta, p_ + 5, 4);
            if (meta != 0 && meta == enumMeta_[static_cast<std::size_t>(e)] && id < 0) {
                std::memcpy(&v, p_ + 9, 4);
                p_ += 13;
                NewId(-static_cast<std::int64_t>(id));
                Objects(1);
                return v;
            }
        }
        const std::uint8_t* at = p_;
        const std::uint32_t layout = Inline();
        const LayoutInfo& li = plan_.info[layout];
        if (li.role != Role::Enum || li.e != e) throw Leave{};
        // The metadata id this value names (its own when it is the full record).
        std::int32_t meta = 0;
        std::memcpy(&meta, at + (at[0] == Rt(RecordType::ClassWithId) ? 5 : 1), 4);
        enumMeta_[static_cast<std::size_t>(e)] = meta;
        return I32();
    }
    // A single-dimension BinaryArray after its type byte and id: its length,
    // when its element type is this one.
    std::int32_t ObjectArray(const std::vector<std::uint8_t>& element) {
        if (U8() != static_cast<std::uint8_t>(nr::BinaryArrayType::Single) || I32() != 1) throw Leave{};
        const std::int32_t n = Count();
        // An element class of the game names the library, which must have come.
        if (element.front() == static_cast<std::uint8_t>(nr::BinaryType::Class) && !libSeen_) throw Leave{};
        if (!Match(element)) throw Leave{};
        Objects(static_cast<std::size_t>(n));
        return n;
    }
    std::int32_t IntArray() {
        const std::int32_t n = Count();
        if (U8() != static_cast<std::uint8_t>(PrimitiveType::Int32)) throw Leave{};
        Need(4 * static_cast<std::size_t>(n));
        Objects(static_cast<std::size_t>(n));
        return n;
    }
    // Elements of an object array: nulls (alone or in runs) and references to
    // new objects, each of which `at(i)` answers the place of; past `used`
    // only nulls.
    template <typename Place>
    void Elements(std::int32_t n, std::int32_t used, K kind, Place at) {
        std::int32_t i = 0;
        while (i < n) {
            const std::uint8_t t = NextType();
            if (t == Rt(RecordType::ObjectNull)) {
                ++i;
            } else if (t == Rt(RecordType::ObjectNullMultiple256) || t == Rt(RecordType::ObjectNullMultiple)) {
                const std::int32_t run = t == Rt(RecordType::ObjectNullMultiple256) ? U8() : Count();
                if (run == 0 || run > n - i) throw Leave{};
                i += run;
            } else if (t == Rt(RecordType::MemberReference) && i < used) {
                Refer(I32(), kind, at(i));
                ++i;
            } else {
                throw Leave{};
            }
        }
    }

    // ---- the start ----------------------------------------------------------------
    void Header() {
        if (U8() != Rt(RecordType::SerializedStreamHeader)) throw Leave{};
        rootId_ = I32();
        I32();
        if (I32() != 1 || I32() != 0) throw Leave{};
    }

    void Root() {
        const std::uint8_t t = NextType();
        if (t == Rt(RecordType::BinaryArray)) {
            const std::int32_t id = I32();
            if (id != rootId_) throw Leave{};
            NewId(id);
            Objects(0);
            const std::int32_t n = Fits(ObjectArray(Enc().recordArray));
            if (!libSeen_) throw Leave{};
            w_.root = RootKind::array;
            w_.records.resize(static_cast<std::size_t>(n));
            Elements(n, n, K::Record, [&](std::int32_t i) { return &w_.records[static_cast<std::size_t>(i)]; });
            return;
        }
        std::int32_t id = 0;
        const std::uint32_t layout = ClassRecord(t, id);
        if (id != rootId_ || plan_.info[layout].role != Role::RootList) throw Leave{};
        NewId(id);
        w_.root = RootKind::list;
        if (NextType() != Rt(RecordType::MemberReference)) throw Leave{};
        const std::int32_t items = I32();
        const std::int32_t size = Fits(Count());
        I32();  // _version: the registry's list is always rebuilt
        Push(items, K::RootItems, nullptr);
        queue_.back().size = size;
    }

    // ---- member values --------------------------------------------------------------
    static K KindOf(Op op) {
        switch (op) {
            case Op::Pose:
                return K::Pose;
            case Op::Job:
                return K::Job;
            case Op::Kb:
                return K::Kb;
            case Op::IntList:
                return K::IntList;
            case Op::JobList:
                return K::JobList;
            case Op::JournalList:
                return K::JournalList;
            case Op::IntArray:
                return K::IntArray;
            default:
                return K::Dict;
        }
    }

    void Members(const std::vector<MemberOp>& ops, char* base) {
        // A field that comes twice (a protected one, once per class that sees it)
        // takes the last copy; a reference must then be the same in every copy.
        std::uint32_t refs = 0;
        std::array<std::int32_t, 32> refIds;  // read only where `refs` has the bit
        for (const MemberOp& m : ops) {
            switch (m.op) {
                case Op::I32:
                    At<std::int32_t>(base, m.offset) = I32();
                    break;
                case Op::I64:
                    At<std::int64_t>(base, m.offset) = Fixed<std::int64_t>();
                    break;
                case Op::F32:
                    At<float>(base, m.offset) = Fixed<float>();
                    break;
                case Op::Bool: {
                    const std::uint8_t b = U8();
                    if (b > 1) throw Leave{};
                    At<bool>(base, m.offset) = b != 0;
                    break;
                }
                case Op::Enum:
                    At<std::int32_t>(base, m.offset) = InlineEnum(m.e);
                    break;
                case Op::Str:
                    String(At<std::optional<std::string>>(base, m.offset));
                    break;
                default: {
                    const std::uint32_t bit = 1u << m.field;
                    const std::uint8_t t = NextType();
                    if (t == Rt(RecordType::ObjectNull)) {
                        // Fresh structures start empty, so a null needs nothing.
                        if (refs & bit) throw Leave{};
                        break;
                    }
                    if (t != Rt(RecordType::MemberReference)) throw Leave{};
                    const std::int32_t id = I32();
                    if (refs & bit) {
                        if (refIds[m.field] != id) throw Leave{};
                        break;
                    }
                    refs |= bit;
                    refIds[m.field] = id;
                    Refer(id, KindOf(m.op), base + m.offset, m.e, m.single);
                    break;
                }
            }
        }
    }

    // A reference to an object: a new one is queued; one named before (the
    // formatter's files may give one pose or list to several owners) gets a
    // copy of it once everything is read, as the generic loader copies a
    // shared object for every reference.
    void Refer(std::int32_t id, K kind, void* dest, EnumType e = EnumType::None, bool single = false) {
        if (id > maxId_) return Push(id, kind, dest, e, single);
        const std::size_t at = Entry(id);
        const Pending& q = queue_[at];
        if (q.kind != kind || q.e != e || q.single != single) throw Leave{};
        int level = 0;
        switch (kind) {
            case K::Pose:
            case K::IntArray:
            case K::Journal:
                level = 0;
                break;
            case K::IntList:
            case K::Dict:
            case K::Job:
            case K::JournalList:
                level = 1;
                break;
            case K::JobList:
                level = 2;
                break;
            case K::Kb:
                level = 3;
                break;
            default:
                throw Leave{};
        }
        copies_.push_back({at, dest, level});
    }

    // Copies in order of nesting: whatever a copied object holds is complete
    // before it is copied. Each costs the loader's budget what reading the
    // shared object again costs it.
    void Copies() {
        std::stable_sort(copies_.begin(), copies_.end(),
                         [](const Copy& a, const Copy& b) { return a.level < b.level; });
        for (const Copy& c : copies_) {
            const Pending& q = queue_[c.entry];
            switch (q.kind) {
                case K::Pose:
                    CopyAs<Pose>(q, c.dest);
                    break;
                case K::IntArray:
                    CopyAs<std::vector<std::int32_t>>(q, c.dest);
                    break;
                case K::Journal:
                    CopyAs<StoredJournalLog>(q, c.dest);
                    break;
                case K::IntList:
                    CopyAs<IntList>(q, c.dest);
                    break;
                case K::Dict:
                    if (q.single)
                        CopyAs<StoredDict<std::int32_t, float>>(q, c.dest);
                    else
                        CopyAs<StoredDict<std::int32_t, std::int32_t>>(q, c.dest);
                    break;
                case K::Job:
                    CopyAs<StoredJob>(q, c.dest);
                    break;
                case K::JournalList:
                    CopyAs<StoredList<std::optional<StoredJournalLog>>>(q, c.dest);
                    break;
                case K::JobList:
                    CopyAs<StoredList<std::optional<StoredJob>>>(q, c.dest);
                    break;
                case K::Kb:
                    CopyAs<StoredKnowledgeBase>(q, c.dest);
                    break;
                default:
                    throw Leave{};
            }
        }
    }
    template <typename T>
    void CopyAs(const Pending& q, void* dest) {
        const auto& from = *static_cast<const std::optional<T>*>(q.dest);
        Spend(SpendOf(from));
        *static_cast<std::optional<T>*>(dest) = from;
    }

    // What the generic loader spends of its budget reading a value.
    template <typename T>
    static std::size_t SpendOf(const std::optional<T>& v) {
        return v ? SpendOf(*v) : 0;
    }
    static std::size_t SpendOf(const Pose&) { return 1; }
    static std::size_t SpendOf(const std::vector<std::int32_t>& a) { return a.size(); }
    static std::size_t SpendOf(const std::string& s) { return s.size() / 16 + 1; }
    static std::size_t SpendOf(const StoredJournalLog& l) { return 1 + SpendOf(l.message); }
    static std::size_t SpendOf(const StoredJob& j) { return 1 + SpendOf(j._position); }
    static std::size_t SpendOf(const IntList& l) { return l.items.size(); }
    template <typename V>
    static std::size_t SpendOf(const StoredDict<std::int32_t, V>& d) {
        return d.entries.size();
    }
    template <typename T>
    static std::size_t SpendOf(const StoredList<std::optional<T>>& l) {
        std::size_t n = l.items.size();
        for (const auto& x : l.items) n += SpendOf(x);
        return n;
    }
    static std::size_t SpendOf(const StoredKnowledgeBase& k) {
        std::size_t n = 1;
        VisitKnowledgeBase(k, [&](Access, std::string_view, const auto& m, EnumType) {
            if constexpr (!std::is_arithmetic_v<std::remove_cvref_t<decltype(m)>>) n += SpendOf(m);
        });
        return n;
    }

    void String(std::optional<std::string>& out) {
        const std::uint8_t t = NextType();
        if (t == Rt(RecordType::ObjectNull)) return;
        std::string_view text;
        if (t == Rt(RecordType::BinaryObjectString)) {
            const std::int32_t id = I32();
            NewId(id);
            Objects(0);
            text = StrView();
            strings_.emplace_back(id, text);
        } else if (t == Rt(RecordType::MemberReference)) {
            // The formatter names a string it wrote before by its id.
            const std::int32_t id = I32();
            auto it = std::lower_bound(strings_.begin(), strings_.end(), id,
                                       [](const auto& s, std::int32_t v) { return s.first < v; });
            if (it == strings_.end() || it->first != id) throw Leave{};
            text = it->second;
        } else {
            throw Leave{};
        }
        Spend(text.size() / 16 + 1);
        out.emplace(text);
    }

    // ---- top-level objects --------------------------------------------------------------
    std::uint32_t TopClass(std::uint8_t t, const Pending& q) {
        std::int32_t id = 0;
        const std::uint32_t layout = ClassRecord(t, id);
        if (id != q.id) throw Leave{};
        return layout;
    }
    std::int32_t TopArrayId(std::uint8_t t, std::uint8_t expected, const Pending& q) {
        if (t != expected || I32() != q.id) throw Leave{};
        return q.id;
    }
    template <typename T>
    void Nested(std::uint8_t t, const Pending& q, Role role, const std::vector<MemberOp>& ops) {
        if (plan_.info[TopClass(t, q)].role != role) throw Leave{};
        Spend(1);
        auto& out = *static_cast<std::optional<T>*>(q.dest);
        Members(ops, reinterpret_cast<char*>(&out.emplace()));
    }

    template <typename L>
    void List(std::uint8_t t, const Pending& q, Role role, K items) {
        if (plan_.info[TopClass(t, q)].role != role) throw Leave{};
        L& list = static_cast<std::optional<L>*>(q.dest)->emplace();
        if (NextType() != Rt(RecordType::MemberReference)) throw Leave{};
        const std::int32_t itemsId = I32();
        const std::int32_t size = Fits(Count());
        list.version = I32();
        Spend(static_cast<std::size_t>(size));
        if (itemsId > maxId_) {
            Push(itemsId, items, &list);
            queue_.back().size = size;
        } else {
            sharers_.push_back({Entry(itemsId), items, size, &list});
        }
    }

    template <typename T>
    void ObjectItems(std::uint8_t t, const Pending& q, std::size_t at, const std::vector<std::uint8_t>& element,
                     K kind) {
        TopArrayId(t, Rt(RecordType::BinaryArray), q);
        auto& list = *static_cast<StoredList<T>*>(q.dest);
        const std::int32_t n = ObjectArray(element);
        if (n < q.size) throw Leave{};
        list.capacity = n;
        list.items.resize(static_cast<std::size_t>(q.size));
        Elements(n, q.size, kind, [&](std::int32_t i) { return &list.items[static_cast<std::size_t>(i)]; });
        queue_[at].read = true;
        queue_[at].size = n;
    }

    template <typename V>
    void Dict(std::uint8_t t, const Pending& q) {
        const LayoutInfo& li = plan_.info[TopClass(t, q)];
        if ((li.role != Role::DictEmpty && li.role != Role::DictFull) || li.e != q.e || li.single != q.single)
            throw Leave{};
        auto& d = static_cast<std::optional<StoredDict<std::int32_t, V>>*>(q.dest)->emplace();
        d.version = I32();
        // The comparer is never read: any object the file holds will do.
        const std::uint8_t c = NextType();
        if (c == Rt(RecordType::MemberReference)) {
            const std::int32_t id = I32();
            if (id > maxId_)
                Push(id, K::Comparer, nullptr);
            else
                Entry(id);
        } else if (c != Rt(RecordType::ObjectNull)) {
            throw Leave{};
        }
        d.hashSize = I32();
        if (li.role == Role::DictEmpty) return;
        const std::uint8_t p = NextType();
        if (p == Rt(RecordType::ObjectNull)) return;
        if (p != Rt(RecordType::MemberReference)) throw Leave{};
        Push(I32(), K::Pairs, &d, q.e, q.single);
    }

    template <typename V>
    void Pairs(std::uint8_t t, const Pending& q) {
        TopArrayId(t, Rt(RecordType::BinaryArray), q);
        const auto e = static_cast<std::size_t>(q.e);
        const std::int32_t n = ObjectArray(Enc().pairArray[e][q.single ? 1 : 0]);
        if (static_cast<std::size_t>(n) > Left()) throw Leave{};
        Spend(static_cast<std::size_t>(n));
        auto& d = *static_cast<StoredDict<std::int32_t, V>*>(q.dest);
        d.entries.resize(static_cast<std::size_t>(n));
        for (auto& [key, value] : d.entries) {
            const LayoutInfo& li = plan_.info[Inline()];
            if (li.role != Role::Pair || li.e != q.e || li.single != q.single) throw Leave{};
            key = InlineEnum(q.e);
            value = Fixed<V>();
        }
    }

    void TopLevel(std::uint8_t t, const Pending& q, std::size_t at) {
        switch (q.kind) {
            case K::RootItems: {
                TopArrayId(t, Rt(RecordType::BinaryArray), q);
                const std::int32_t n = ObjectArray(Enc().recordArray);
                if (n < q.size) throw Leave{};
                w_.records.resize(static_cast<std::size_t>(q.size));
                Elements(n, q.size, K::Record,
                         [&](std::int32_t i) { return &w_.records[static_cast<std::size_t>(i)]; });
                return;
            }
            case K::Record: {
                const LayoutInfo& li = plan_.info[TopClass(t, q)];
                if (li.role != Role::Record) throw Leave{};
                Spend(li.members);
                StoredRecord& r = static_cast<std::optional<StoredRecord>*>(q.dest)->emplace();
                r.cls = li.cls;
                Members(plan_.records[static_cast<std::size_t>(li.cls)], reinterpret_cast<char*>(&r));
                return;
            }
            case K::Pose: {
                // The most frequent object: six floats in the order the pose holds them.
                static_assert(sizeof(Pose) == 6 * sizeof(float) && std::is_trivially_copyable_v<Pose>);
                if (plan_.info[TopClass(t, q)].role != Role::Pose) throw Leave{};
                Spend(1);
                Need(sizeof(Pose));
                std::memcpy(&static_cast<std::optional<Pose>*>(q.dest)->emplace(), p_, sizeof(Pose));
                p_ += sizeof(Pose);
                return;
            }
            case K::Job:
                return Nested<StoredJob>(t, q, Role::Job, plan_.job);
            case K::Journal:
                return Nested<StoredJournalLog>(t, q, Role::Journal, plan_.journal);
            case K::Kb:
                return Nested<StoredKnowledgeBase>(t, q, Role::Kb, plan_.kb);
            case K::IntList:
                return List<IntList>(t, q, Role::IntList, K::IntItems);
            case K::JobList:
                return List<StoredList<std::optional<StoredJob>>>(t, q, Role::JobList, K::JobItems);
            case K::JournalList:
                return List<StoredList<std::optional<StoredJournalLog>>>(t, q, Role::JournalList, K::JournalItems);
            case K::IntItems: {
                TopArrayId(t, Rt(RecordType::ArraySinglePrimitive), q);
                auto& list = *static_cast<IntList*>(q.dest);
                const std::int32_t n = IntArray();
                if (n < q.size) throw Leave{};
                list.capacity = n;
                list.items.resize(static_cast<std::size_t>(q.size));
                if (q.size) std::memcpy(list.items.data(), p_, 4 * static_cast<std::size_t>(q.size));
                p_ += 4 * static_cast<std::size_t>(n);
                queue_[at].read = true;
                queue_[at].size = n;
                return;
            }
            case K::JobItems:
                return ObjectItems<std::optional<StoredJob>>(t, q, at, Enc().jobArray, K::Job);
            case K::JournalItems:
                return ObjectItems<std::optional<StoredJournalLog>>(t, q, at, Enc().journalArray, K::Journal);
            case K::IntArray: {
                auto& out = static_cast<std::optional<std::vector<std::int32_t>>*>(q.dest)->emplace();
                if (q.e == EnumType::None) {
                    TopArrayId(t, Rt(RecordType::ArraySinglePrimitive), q);
                    const std::int32_t n = IntArray();
                    Spend(static_cast<std::size_t>(n));
                    out.resize(static_cast<std::size_t>(n));
                    if (n) std::memcpy(out.data(), p_, 4 * static_cast<std::size_t>(n));
                    p_ += 4 * static_cast<std::size_t>(n);
                    return;
                }
                TopArrayId(t, Rt(RecordType::BinaryArray), q);
                const std::int32_t n = ObjectArray(Enc().enumArray[static_cast<std::size_t>(q.e)]);
                if (static_cast<std::size_t>(n) > Left()) throw Leave{};
                Spend(static_cast<std::size_t>(n));
                out.resize(static_cast<std::size_t>(n));
                for (auto& v : out) v = InlineEnum(q.e);
                return;
            }
            case K::Dict:
                return q.single ? Dict<float>(t, q) : Dict<std::int32_t>(t, q);
            case K::Pairs:
                return q.single ? Pairs<float>(t, q) : Pairs<std::int32_t>(t, q);
            case K::Comparer:
                if (plan_.info[TopClass(t, q)].role != Role::Comparer) throw Leave{};
                return;
        }
        throw Leave{};
    }

    const Plan& plan_;
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::size_t size_;
    const nr::ReadLimits limits_;
    const Encoded* enc_ = nullptr;
    bool libSeen_ = false;
    std::int32_t rootId_ = 0;
    std::int64_t maxId_ = 0;
    std::size_t objects_ = 0, elements_ = 0, spend_ = 0;
    std::vector<Pending> queue_;
    std::size_t head_ = 0;
    std::vector<Sharer> sharers_;
    std::array<std::size_t, 4> lastEntries_ = {~std::size_t{0}, ~std::size_t{0}, ~std::size_t{0}, ~std::size_t{0}};
    std::size_t nextEntry_ = 0;
    std::array<std::int32_t, 9> enumMeta_{};  // metadata id of each enumeration's values, 0 unknown
    struct Copy {
        std::size_t entry;
        void* dest;
        int level;
    };
    std::vector<Copy> copies_;
    MetaTable meta_;
    static constexpr std::uint32_t kNoLayout = ~std::uint32_t{0};
    std::array<std::uint32_t, 2> lastFull_ = {kNoLayout, kNoLayout};
    std::size_t nextFull_ = 0;
    std::vector<std::pair<std::int32_t, std::string_view>> strings_;
    StoredWorld w_;
};

}  // namespace

std::optional<StoredWorld> ReadSaveDirect(std::span<const std::uint8_t> bytes) {
    try {
        return DirectReader(bytes).Run();
    } catch (const Leave&) {
        return std::nullopt;
    }
}

}  // namespace QVTPC::save
