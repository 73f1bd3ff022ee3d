// Capture and restore of world records through their persisted fields.
#include "core/save/WorldSaver.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "core/records/RecordLookup.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveError.hpp"
#include "core/save/SaveFormat.hpp"
#include "engine/platform/Log.hpp"

namespace QVTPC {

// The records grant this accessor their persisted private fields.
struct RecordAccess {
    using IntList = save::IntList;
    template <typename K, typename V>
    using StoredDict = save::StoredDict<K, V>;
    using StoredJob = save::StoredJob;
    using StoredRecord = save::StoredRecord;

    // Turns a dictionary into a flat list of pairs in the order Entries() gives, along with its
    // version and hash size. SK and SV appear only in the return type, so callers have to spell
    // out the template arguments; the restoring overload below deduces its own from its two
    // parameters.
    template <typename K, typename V, typename SK, typename SV>
    static StoredDict<SK, SV> Dict(const SlotDictionary<K, V>& d) {
        StoredDict<SK, SV> out;
        for (const auto& [k, v] : d.Entries())
            out.entries.emplace_back(static_cast<SK>(k), static_cast<SV>(v));
        // Version and hash size travel with the entries because the restoring overload hands both
        // to Assign, so the rebuilt dictionary starts from the same two numbers and not from fresh
        // ones.
        out.version = d.version();
        out.hashSize = d.hashSize();
        return out;
    }
    template <typename K, typename V, typename SK, typename SV>
    static void Dict(const std::optional<StoredDict<SK, SV>>& in, SlotDictionary<K, V>& d) {
        // An absent dictionary replaces the target with an empty one, so nothing a constructor or
        // an earlier use put there survives the restore.
        if (!in) {
            d = SlotDictionary<K, V>{};
            return;
        }
        std::vector<std::pair<K, V>> entries;
        entries.reserve(in->entries.size());
        for (const auto& [k, v] : in->entries) entries.emplace_back(static_cast<K>(k), static_cast<V>(v));
        // The two counters come from a file and may be negative; they are raised to 0 before
        // Assign sees them, so a version of -3 becomes 0 while 12 stays 12.
        d.Assign(entries, std::max(in->version, 0), std::max(in->hashSize, 0));
    }
    // An absent list and an empty list both come back as an empty vector, so callers can assign
    // the result without testing for null.
    static std::vector<int> List(const std::optional<IntList>& l) {
        return l ? l->items : std::vector<int>{};
    }

    // The initializer is positional: its order has to follow the members of StoredJob, and a
    // member inserted there shifts every value after it.
    static StoredJob Job(const AIJobData& j) {
        return StoredJob{static_cast<std::int32_t>(j._jobType), j._targetID, j._useTargetRot, j._position};
    }
    // Starts from a default AIJobData, so a member that is not copied here keeps its default and
    // is not part of the save.
    static AIJobData Job(const StoredJob& s) {
        AIJobData j;
        j._jobType = static_cast<AIJobTypes>(s._jobType);
        j._targetID = s._targetID;
        j._useTargetRot = s._useTargetRot;
        j._position = s._position;
        return j;
    }

    // The optional lists are all given a value even when the source is empty, which keeps "empty"
    // distinct from "absent" in the stored form. The reverse overload below has to be extended
    // together with this one.
    static save::StoredKnowledgeBase Kb(const HumAIKnowelegeBase& k) {
        save::StoredKnowledgeBase s;
        s.activeQuests = IntList{k.activeQuests};
        s.completedQuests = IntList{k.completedQuests};
        s.completedDialogs = IntList{k.completedDialogs};
        // Created before the loop, so a knowledge base without log lines stores an empty list and
        // not a missing one.
        s.journalLogs.emplace();
        for (const auto& l : k.journalLogs)
            s.journalLogs->items.emplace_back(save::StoredJournalLog{l.target, l.message});
        s._activeAiTemplates.emplace();
        for (auto t : k._activeAiTemplates) s._activeAiTemplates->push_back(static_cast<std::int32_t>(t));
        s._ownObjects = IntList{k._ownObjects};
        s._currentAIJob = Job(k._currentAIJob);
        s._aiJobsList.emplace();
        for (const auto& j : k._aiJobsList) s._aiJobsList->items.emplace_back(Job(j));
        s._homePositionRandom = k._homePositionRandom;
        s._homePosition = k._homePosition;
        s._lastUsedObjects = IntList{k._lastUsedObjects};
        return s;
    }
    // Returns a new object for any input, even one with nothing set: missing lists become empty, a
    // missing job becomes a default AIJobData and a missing home position a default one. Null
    // entries in the journal and job lists are skipped, so three stored jobs with one null restore
    // as two.
    static std::unique_ptr<HumAIKnowelegeBase> Kb(const save::StoredKnowledgeBase& s) {
        auto k = std::make_unique<HumAIKnowelegeBase>();
        k->activeQuests = List(s.activeQuests);
        k->completedQuests = List(s.completedQuests);
        k->completedDialogs = List(s.completedDialogs);
        if (s.journalLogs)
            for (const auto& l : s.journalLogs->items)
                if (l)
                    k->journalLogs.push_back(
                        HumAIKnowelegeBase::JournalLog{l->target, l->message.value_or("")});
        // Templates are stored as plain numbers, not as nullable entries, so this loop needs no
        // null test like those for journal logs and jobs.
        if (s._activeAiTemplates)
            for (auto t : *s._activeAiTemplates)
                k->_activeAiTemplates.push_back(static_cast<HumAIKnowelegeBase::HumAITemplates>(t));
        k->_ownObjects = List(s._ownObjects);
        k->_currentAIJob = s._currentAIJob ? Job(*s._currentAIJob) : AIJobData{};
        if (s._aiJobsList)
            for (const auto& j : s._aiJobsList->items)
                if (j) k->_aiJobsList.push_back(Job(*j));
        k->_homePositionRandom = s._homePositionRandom;
        k->_homePosition = s._homePosition.value_or(ObjSerializeblePosition{});
        k->_lastUsedObjects = List(s._lastUsedObjects);
        return k;
    }

    // The record's class is known (s.cls): each part of it is reached by a plain cast
    // where a chain of dynamic casts would cost more than the copying.
    static void Capture(const BaseTPCGameObject& r, StoredRecord& s) {
        using RC = save::RecordClass;
        // The mask has one bit per record class, and the shift binds tighter than the &: for a
        // class numbered 3, a mask of binary 1011 shifted right by 3 leaves 1, so the test holds,
        // while class 2 gives binary 10, whose lowest bit is 0. The static casts below rely on a
        // bit being set just for classes the object really is, so s.cls has to match the record
        // before this call.
        const std::uint32_t lineage = save::Lineage(s.cls);
        auto is = [lineage](RC c) { return (lineage >> static_cast<unsigned>(c) & 1u) != 0; };
        s._uniqID = r._uniqID;
        s._prefubID = r._prefubID;
        s._serializeblePosition = r._serializeblePosition;
        // The tests are separate ifs and not a chain, because one mask may hold several bits and
        // each matching part must be copied. Fields of parts that do not match keep the defaults
        // of StoredRecord.
        if (is(RC::ContainerObject)) {
            const auto* c = static_cast<const ContainerObject*>(&r);
            s._inventory = IntList{c->_inventory};
            s._collectebleInventar = Dict<ContainerObject::CollectebleTypes, int, std::int32_t, std::int32_t>(
                c->_collectebleInventar);
        }
        if (is(RC::LockedContainerObj)) {
            const auto* c = static_cast<const LockedContainerObj*>(&r);
            s._keyId = c->_keyId;
            s._consumeKey = c->_consumeKey;
        }
        if (is(RC::LifeObject)) {
            const auto* l = static_cast<const LifeObject*>(&r);
            s._specifidParams =
                Dict<LifeObject::SpecifedParams, float, std::int32_t, float>(l->_specifidParams);
            s.GodMode = l->GodMode;
            s._currentFightState = static_cast<std::int32_t>(l->_currentFightState);
        }
        if (is(RC::HumanoidObject)) {
            const auto* h = static_cast<const HumanoidObject*>(&r);
            s._currentInterObject = h->_currentInterObject;
            s._currentInterInteractionHum = static_cast<std::int32_t>(h->_currentInterInteractionHum);
            s._equipedAmmos =
                Dict<HumanoidObject::EquipTypes, int, std::int32_t, std::int32_t>(h->_equipedAmmos);
            // A humanoid without a knowledge base leaves the stored one unset; Restore answers
            // that with a newly built empty one, so the pointer is not null after a load.
            if (h->_humAiKnowelegeBase) s._humAiKnowelegeBase = Kb(*h->_humAiKnowelegeBase);
        }
        if (is(RC::Animals)) {
            const auto* a = static_cast<const Animals*>(&r);
            s._homePosX = a->_homePosX;
            s._homePosY = a->_homePosY;
            s._homePosZ = a->_homePosZ;
        }
        if (is(RC::CollectebleObjects)) {
            const auto* c = static_cast<const CollectebleObjects*>(&r);
            s._type = static_cast<std::int32_t>(c->_type);
            s._count = c->_count;
        }
        if (is(RC::ArenaObject)) {
            const auto* a = static_cast<const ArenaObject*>(&r);
            s.State = static_cast<std::int32_t>(a->State);
            s.Fighters = IntList{a->Fighters};
        }
        if (is(RC::KillQuestHandlerObject)) {
            const auto* k = static_cast<const KillQuestHandlerObject*>(&r);
            s._targetIds = k->_targetIds;
            s._targetQuest = k->_targetQuest;
        }
        if (is(RC::WeatherObject)) s._currentTime = static_cast<const WeatherObject*>(&r)->_currentTime;
    }

    // The mirror of Capture, but here the object itself decides which parts are read, through
    // dynamic casts that give null for parts it does not have. A persisted field has to be added
    // to both methods: one found only in Capture would be written and then ignored on load.
    static void Restore(const StoredRecord& s, BaseTPCGameObject& r) {
        r._uniqID = s._uniqID;
        r._prefubID = s._prefubID;
        r._serializeblePosition = s._serializeblePosition;
        if (auto* c = dynamic_cast<ContainerObject*>(&r)) {
            c->_inventory = List(s._inventory);
            Dict(s._collectebleInventar, c->_collectebleInventar);
        }
        if (auto* c = dynamic_cast<LockedContainerObj*>(&r)) {
            c->_keyId = s._keyId;
            c->_consumeKey = s._consumeKey;
        }
        if (auto* l = dynamic_cast<LifeObject*>(&r)) {
            Dict(s._specifidParams, l->_specifidParams);
            l->GodMode = s.GodMode;
            l->_currentFightState = static_cast<LifeObject::FightingStates>(s._currentFightState);
        }
        if (auto* h = dynamic_cast<HumanoidObject*>(&r)) {
            h->_currentInterObject = s._currentInterObject;
            h->_currentInterInteractionHum =
                static_cast<InteractiveObject::InteractionType>(s._currentInterInteractionHum);
            Dict(s._equipedAmmos, h->_equipedAmmos);
            // A missing knowledge base goes through the same conversion as a present one, so both
            // cases end with an owned, non-null object.
            h->_humAiKnowelegeBase = Kb(s._humAiKnowelegeBase.value_or(save::StoredKnowledgeBase{}));
        }
        if (auto* a = dynamic_cast<Animals*>(&r)) {
            a->_homePosX = s._homePosX;
            a->_homePosY = s._homePosY;
            a->_homePosZ = s._homePosZ;
        }
        if (auto* c = dynamic_cast<CollectebleObjects*>(&r)) {
            c->_type = static_cast<CollectebleObjects::Types>(s._type);
            c->_count = s._count;
        }
        if (auto* a = dynamic_cast<ArenaObject*>(&r)) {
            a->State = static_cast<ArenaStates>(s.State);
            a->Fighters = List(s.Fighters);
        }
        if (auto* k = dynamic_cast<KillQuestHandlerObject*>(&r)) {
            // The targets are stored as a bare optional vector and not as an IntList, hence
            // value_or in place of List; an absent one still becomes empty.
            k->_targetIds = s._targetIds.value_or(std::vector<std::int32_t>{});
            k->_targetQuest = s._targetQuest;
        }
        if (auto* w = dynamic_cast<WeatherObject*>(&r)) w->_currentTime = s._currentTime;
    }

    // Drops the links of a live record to identities the registry no longer
    // holds, with the meaning each kind of link needs (see MendWorld); one
    // line per link dropped.
    template <typename Exists>
    static void Prune(BaseTPCGameObject& r, save::RecordClass cls, const Exists& exists,
                      std::vector<std::string>& out) {
        using RC = save::RecordClass;
        // Same mask test as in Capture. The caller passes the class of this very record, since the
        // static casts below depend on it.
        const std::uint32_t lineage = save::Lineage(cls);
        auto is = [lineage](RC c) { return (lineage >> static_cast<unsigned>(c) & 1u) != 0; };
        // A lambda, so the text is built when a link is really dropped; a record whose links all
        // hold costs no string work.
        auto where = [&] {
            return "record " + std::to_string(r._uniqID) + " (" + std::string(save::StreamName(cls)) + "): ";
        };
        auto gone = [&](const char* member, int id, const char* meaning) {
            out.push_back(where() + member + " named identity " + std::to_string(id) +
                          ", which no longer exists; " + meaning);
        };
        // Reports in a first pass and erases in a second, because remove_if overwrites elements
        // while it compacts the list. Survivors keep their order and repeated ids are reported one
        // by one: with 5 gone, the list 5, 9, 5, 7 gives two lines and becomes 9, 7.
        auto dropFrom = [&](std::vector<int>& ids, const char* member, const char* meaning) {
            for (int id : ids)
                if (!exists(id)) gone(member, id, meaning);
            ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int id) { return !exists(id); }), ids.end());
        };
        if (is(RC::ContainerObject)) dropFrom(static_cast<ContainerObject&>(r)._inventory, "_inventory", "dropped");
        // A key id of -1 stands for no key and is not looked up, so a chest without one is neither
        // reported nor changed.
        if (auto* c = is(RC::LockedContainerObj) ? static_cast<LockedContainerObj*>(&r) : nullptr;
            c && c->_keyId != -1 && !exists(c->_keyId)) {
            gone("_keyId", c->_keyId,
                 "the lock goes with its key (as when a key is used up): the chest opens without one");
            c->_keyId = -1;
        }
        if (is(RC::HumanoidObject)) {
            auto* h = static_cast<HumanoidObject*>(&r);
            // Slots are collected first and removed after the loop, so the dictionary is not
            // altered while its entries are being walked.
            std::vector<HumanoidObject::EquipTypes> emptied;
            // An id of -1 marks a slot that holds nothing; such an entry stays in the dictionary
            // and is not reported.
            for (const auto& [slot, id] : h->_equipedAmmos.Entries())
                if (id != -1 && !exists(id)) {
                    gone("_equipedAmmos", id, "its slot is emptied");
                    emptied.push_back(slot);
                }
            for (auto slot : emptied) h->_equipedAmmos.Remove(slot);
            if (h->_humAiKnowelegeBase)
                dropFrom(h->_humAiKnowelegeBase->_ownObjects, "_ownObjects", "dropped");
            // Any negative id counts as using nothing here, unlike the key and equipment tests,
            // which single out -1.
            if (h->_currentInterObject >= 0 && !exists(h->_currentInterObject)) {
                gone("_currentInterObject", h->_currentInterObject, "the humanoid uses nothing");
                // The id, the interaction type and the list of available actions are reset
                // together; otherwise the humanoid would keep an interaction that belongs to an
                // object it no longer points to.
                h->_currentInterObject = -1;
                h->_currentInterInteractionHum = InteractiveObject::InteractionType::none;
                h->_avalibleInterAction.clear();
            }
        }
        if (is(RC::KillQuestHandlerObject))
            dropFrom(static_cast<KillQuestHandlerObject&>(r)._targetIds, "_targetIds", "dropped (a target that no longer exists counts as dead)");
        if (is(RC::ArenaObject)) dropFrom(static_cast<ArenaObject&>(r).Fighters, "Fighters", "dropped");
    }
};

}  // namespace QVTPC

namespace QVTPC::save {

namespace {

using Factory = std::function<std::unique_ptr<BaseTPCGameObject>()>;

// Builds one row of the class table: the exact type as key, with its class number and a factory.
// The factory picks the ForDeserialize constructor and returns the object through its base
// pointer; Restore then fills in the fields.
template <typename T>
std::pair<std::type_index, std::pair<RecordClass, Factory>> Entry(RecordClass c) {
    return {std::type_index(typeid(T)),
            {c, [] { return std::unique_ptr<BaseTPCGameObject>(new T(ForDeserialize{})); }}};
}

const std::unordered_map<std::type_index, std::pair<RecordClass, Factory>>& Classes() {
    using RC = RecordClass;
    // A local static, built on the first call and unchanged afterwards, so references into it stay
    // valid for the rest of the run. A new record class needs a row here, or it can neither be
    // restored nor found by the fallback in ClassOf.
    static const std::unordered_map<std::type_index, std::pair<RecordClass, Factory>> m{
        Entry<BaseTPCGameObject>(RC::BaseTPCGameObject),
        Entry<InteractiveObject>(RC::InteractiveObject),
        Entry<ContainerObject>(RC::ContainerObject),
        Entry<LockedContainerObj>(RC::LockedContainerObj),
        Entry<LifeObject>(RC::LifeObject),
        Entry<HumanoidObject>(RC::HumanoidObject),
        Entry<Animals>(RC::Animals),
        Entry<AllEatAnimalObj>(RC::AllEatAnimalObj),
        Entry<ArmoredMonsterObject>(RC::ArmoredMonsterObject),
        Entry<TakebleObject>(RC::TakebleObject),
        Entry<EquipebleObject>(RC::EquipebleObject),
        Entry<WeaponObject>(RC::WeaponObject),
        Entry<FoodObject>(RC::FoodObject),
        Entry<CollectebleObjects>(RC::CollectebleObjects),
        Entry<NoTradebleObject>(RC::NoTradebleObject),
        Entry<BedRepairIntrObj>(RC::BedRepairIntrObj),
        Entry<HouseObject>(RC::HouseObject),
        Entry<ArenaObject>(RC::ArenaObject),
        Entry<KillQuestHandlerObject>(RC::KillQuestHandlerObject),
        Entry<WeatherObject>(RC::WeatherObject),
    };
    return m;
}

// The map is keyed by type, so looking up by class number walks the rows until one matches. A
// class without a row is a programming error and raises logic_error, not SaveError.
const Factory& FactoryOf(RecordClass c) {
    for (const auto& [type, entry] : Classes())
        if (entry.first == c) return entry.second;
    throw std::logic_error("no factory for a record class");
}

}  // namespace

namespace {

// The class table by the address of each class's type information: comparing
// addresses is much cheaper than hashing and comparing the type names, which is
// what the map by type index does; the map stays the answer for anything else.
const std::array<std::pair<const std::type_info*, RecordClass>, kRecordClassCount>& ClassesByAddress() {
    using RC = RecordClass;
    // The size is fixed by kRecordClassCount: too many rows do not compile, and too few leave rows
    // with a null address, which cannot equal the address of a real type. A class missing here is
    // still found through the map, only more slowly.
    static const std::array<std::pair<const std::type_info*, RecordClass>, kRecordClassCount> a{{
        {&typeid(BaseTPCGameObject), RC::BaseTPCGameObject},
        {&typeid(InteractiveObject), RC::InteractiveObject},
        {&typeid(ContainerObject), RC::ContainerObject},
        {&typeid(LockedContainerObj), RC::LockedContainerObj},
        {&typeid(LifeObject), RC::LifeObject},
        {&typeid(HumanoidObject), RC::HumanoidObject},
        {&typeid(Animals), RC::Animals},
        {&typeid(AllEatAnimalObj), RC::AllEatAnimalObj},
        {&typeid(ArmoredMonsterObject), RC::ArmoredMonsterObject},
        {&typeid(TakebleObject), RC::TakebleObject},
        {&typeid(EquipebleObject), RC::EquipebleObject},
        {&typeid(WeaponObject), RC::WeaponObject},
        {&typeid(FoodObject), RC::FoodObject},
        {&typeid(CollectebleObjects), RC::CollectebleObjects},
        {&typeid(NoTradebleObject), RC::NoTradebleObject},
        {&typeid(BedRepairIntrObj), RC::BedRepairIntrObj},
        {&typeid(HouseObject), RC::HouseObject},
        {&typeid(ArenaObject), RC::ArenaObject},
        {&typeid(KillQuestHandlerObject), RC::KillQuestHandlerObject},
        {&typeid(WeatherObject), RC::WeatherObject},
    }};
    return a;
}

// typeid on a reference gives the object's actual type, and the match is exact: a subclass without
// its own row is refused with logic_error and is not saved as its base, which would silently lose
// its own fields.
RecordClass ClassOf(const BaseTPCGameObject& record) {
    const std::type_info* type = &typeid(record);
    for (const auto& [t, c] : ClassesByAddress())
        if (t == type) return c;
    // Two type_info objects for one type may have different addresses, for instance across shared
    // libraries; type_index compares them by equality, so such a record is still recognised.
    auto it = Classes().find(std::type_index(*type));
    if (it == Classes().end())
        throw std::logic_error("a world record of a class the save file does not know");
    return it->second.first;
}

}  // namespace

// The class is set before Capture runs, because Capture reads it to decide which casts and fields
// apply.
StoredRecord CaptureRecord(const BaseTPCGameObject& record) {
    StoredRecord s;
    s.cls = ClassOf(record);
    RecordAccess::Capture(record, s);
    return s;
}

StoredWorld CaptureWorld() {
    StoredWorld w;
    const auto& all = TPCObjectsManager::AllObjects();
    // Room is made for all records up front, as growing the vector midway would move the large
    // ones already filled.
    w.records.reserve(all.size());
    for (const auto* r : all) {
        // Filled where it stays: a stored record is large to move.
        StoredRecord& s = w.records.emplace_back(std::in_place).value();
        s.cls = ClassOf(*r);
        RecordAccess::Capture(*r, s);
    }
    return w;
}

// The stored class picks the factory and Restore then writes the fields. The caller owns the
// result; nothing is registered here.
std::unique_ptr<BaseTPCGameObject> RestoreRecord(const StoredRecord& stored) {
    auto r = FactoryOf(stored.cls)();
    RecordAccess::Restore(stored, *r);
    return r;
}

// Keeps the stored order. If any record fails, the exception leaves through the local vector,
// which frees the records built so far.
std::vector<std::unique_ptr<BaseTPCGameObject>> RestoreWorld(const StoredWorld& world) {
    std::vector<std::unique_ptr<BaseTPCGameObject>> out;
    out.reserve(world.records.size());
    for (const auto& r : world.records) {
        if (!r) throw SaveError("a stored world holds a null record");
        out.push_back(RestoreRecord(*r));
    }
    return out;
}

// One pass is enough: links are dropped but no record is removed, so pruning one record cannot
// leave another with a new dangling link.
std::vector<std::string> PruneDanglingReferences() {
    std::vector<std::string> out;
    auto exists = [](int id) { return TPCObjectsManager::Get(id) != nullptr; };
    // An identity that Get answers with null is passed over, as there is no live record to prune.
    for (int id : TPCObjectsManager::GetAll())
        if (BaseTPCGameObject* r = TPCObjectsManager::Get(id)) RecordAccess::Prune(*r, ClassOf(*r), exists, out);
    for (const auto& line : out) engine::Debug::LogWarning("Save: " + line);
    return out;
}

std::vector<std::uint8_t> SaveRegistry(std::vector<std::string>* pruned) {
    auto lines = PruneDanglingReferences();
    // Without a receiver the lines are discarded here, though the pruning call has already logged
    // them. Pruning has to come before the capture below, or the dropped links would still reach
    // the file.
    if (pruned) *pruned = std::move(lines);
    return WriteSave(CaptureWorld());
}

// Everything up to the replacement works on a local copy. Mending comes before the invariant
// check, so faults that can be mended do not make the load fail, and what is still wrong is
// refused while the old registry stands.
std::vector<WorldMend> LoadRegistry(std::span<const std::uint8_t> bytes) {
    StoredWorld w = ReadSave(bytes);
    auto mends = MendWorld(w);
    CheckInvariants(w);
    // The after-load hooks look records up in each other; one batch keeps that linear.
    lookup::LoadBatch batch;
    // The argument is evaluated first, so every record has been built before the registry is
    // touched, and a throw in RestoreWorld leaves it as it was. The batch lives until the function
    // returns and so covers the whole replacement.
    TPCObjectsManager::AllObjects(RestoreWorld(w));
    return mends;
}

}  // namespace QVTPC::save
