// The registry's state, its operations and the proximity calculator thread.
//
// Locks: the registry lock (recursive: replace-all registers through the same path as
// a single creation and event handlers may query back), one lock per published table,
// and the calculator's own lock for its life cycle and the snapshot hand-off. No code
// holds two of them except the main thread, which may query a table or hand over a
// snapshot while an event raised under the registry lock runs; the calculator thread
// never takes the registry lock, so no cycle can form.
//
// The calculator's cadence is decided on the main thread: a snapshot is due 200 ms
// (on the calculator's clock) after the previous one, and the per-frame `OfferSnapshot`
// copies it and wakes the thread. A query copies one itself only when the cycle is a
// whole period overdue, that is when nobody offers snapshots every frame; so with the
// per-frame offer a query never changes the tables under the next query of the same
// frame, and a run that waits for each cycle sees the same tables every time. The
// thread only computes and publishes, and watches the keep-alive time.
#include "core/registry/TPCObjectsManager.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/ProximityCalculator.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/Log.hpp"

namespace QVTPC {
namespace {

// One registered record with what the snapshot needs to know of its class.
struct Slot {
    std::unique_ptr<BaseTPCGameObject> record;
    TakebleObject* takeble = nullptr;
    std::uint8_t kinds = 0;
    int nextFree = -1;
};

// The published reach table; removals strike entries until the next cycle replaces it.
struct ReachTable {
    std::shared_ptr<const ProximityTables> tables;
    std::unordered_set<int> removed;
};

// The published far table; far lists are built on first request and kept for the cycle.
struct FarTable {
    std::shared_ptr<const ProximityTables> tables;
    std::unordered_map<int, IdArray> built;
};

struct State {
    // ---- registry (registry lock) ----
    std::recursive_mutex registryLock;
    // Slots in the order the runtime's dictionary enumerates: appended, a freed slot
    // reused by the next insertion (most recently freed first).
    std::vector<Slot> slots;
    int freeSlot = -1;
    std::array<int, TPCObjectsManager::_maxObjsCount> slotOfId{};
    std::size_t count = 0;
    std::vector<BaseTPCGameObject*> allObjects;
    std::optional<std::deque<int>> nextUniqIDs;
    std::vector<std::unique_ptr<BaseTPCGameObject>> removed;

    // ---- tables (each its own lock) ----
    std::mutex reachLock, nearLock, farLock;
    ReachTable reach;
    std::shared_ptr<const ProximityTables> nearTables;
    FarTable far;

    // ---- calculator (calculator lock) ----
    std::mutex calcLock;
    std::condition_variable calcWake;  // to the thread: a snapshot, a stop
    std::condition_variable calcDone;  // from the thread: a cycle published, or stopped
    std::thread thread;
    bool running = false;
    bool stopRequested = false;
    bool exiting = false;
    bool snapshotReady = false;   // `pending` holds a snapshot the thread has not taken yet
    bool busy = false;            // the thread is computing or publishing a cycle
    std::uint64_t handed = 0;     // snapshots handed over since the thread started
    std::uint64_t published = 0;  // of those, cycles the thread has finished
    ProximitySnapshot pending;
    TPCObjectsManager::Clock::time_point threadStopTime{};
    TPCObjectsManager::Clock::time_point nextCycleTime{};
    // Set only while no calculator thread exists.
    std::function<TPCObjectsManager::Clock::time_point()> clock;

    State() {
        slotOfId.fill(-1);
        allObjects.reserve(1000);
    }
    ~State() {
        // Program exit: end the thread quietly (the log may already be gone).
        {
            std::lock_guard lk(calcLock);
            exiting = true;
        }
        calcWake.notify_all();
        if (thread.joinable()) thread.join();
    }

    TPCObjectsManager::Clock::time_point Now() const {
        return clock ? clock() : TPCObjectsManager::Clock::now();
    }
};

State& S() {
    static State state;
    return state;
}

void CheckRange(int id, const char* what) {
    if (id < 0 || id >= TPCObjectsManager::_maxObjsCount)
        throw std::invalid_argument(std::string("TPCObjectsManager: ") + what + ": identity " +
                                    std::to_string(id) + " is outside 0-9999");
}

std::uint8_t KindsOf(BaseTPCGameObject& r) {
    std::uint8_t k = 0;
    if (dynamic_cast<LifeObject*>(&r)) k |= kProximityLife;
    if (dynamic_cast<HumanoidObject*>(&r)) k |= kProximityHumanoid;
    if (dynamic_cast<InteractiveObject*>(&r)) k |= kProximityInteractive;
    if (dynamic_cast<TakebleObject*>(&r)) k |= kProximityTakeble;
    return k;
}

Slot* FindSlot(State& st, int id) {
    if (id < 0 || id >= TPCObjectsManager::_maxObjsCount) return nullptr;
    const int s = st.slotOfId[static_cast<std::size_t>(id)];
    return s < 0 ? nullptr : &st.slots[static_cast<std::size_t>(s)];
}

template <typename F>
void ForEachSlot(State& st, F&& f) {
    for (auto& slot : st.slots)
        if (slot.record) f(slot);
}

// Every record goes to `removed` (kept alive for code still holding it); the records
// removed before are freed.
void EmptyRegistry(State& st) {
    std::vector<std::unique_ptr<BaseTPCGameObject>> old;
    for (auto& slot : st.slots)
        if (slot.record) old.push_back(std::move(slot.record));
    st.slots.clear();
    st.freeSlot = -1;
    st.slotOfId.fill(-1);
    st.count = 0;
    st.removed = std::move(old);
}

// Places a record on the ground below it: a ray from 1 m above, 3 m long, on mask 1.
void SnapToGround(BaseTPCGameObject& r) {
    engine::RaycastHit hit;
    const engine::Vector3 origin =
        r.Position() + engine::Vector3::up() * TPCObjectsManager::GroundRayStartHeight;
    if (engine::Physics::Raycast(origin, engine::Vector3::down(), hit, TPCObjectsManager::GroundRayLength,
                                 TPCObjectsManager::GroundLayerMask))
        r.SetPosition(hit.point);
}

// Adds under the registry lock; the caller raises `OnCreated`.
BaseTPCGameObject* AddRecord(State& st, std::unique_ptr<BaseTPCGameObject> rec) {
    const int id = rec->UniqID();
    CheckRange(id, "register");
    std::lock_guard lk(st.registryLock);
    if (st.slotOfId[static_cast<std::size_t>(id)] >= 0)
        throw std::invalid_argument("TPCObjectsManager: identity " + std::to_string(id) +
                                    " is already registered");
    Slot slot;
    slot.kinds = KindsOf(*rec);
    slot.takeble = dynamic_cast<TakebleObject*>(rec.get());
    slot.record = std::move(rec);
    int index;
    if (st.freeSlot >= 0) {
        index = st.freeSlot;
        st.freeSlot = st.slots[static_cast<std::size_t>(index)].nextFree;
        st.slots[static_cast<std::size_t>(index)] = std::move(slot);
    } else {
        index = static_cast<int>(st.slots.size());
        st.slots.push_back(std::move(slot));
    }
    st.slotOfId[static_cast<std::size_t>(id)] = index;
    ++st.count;
    return st.slots[static_cast<std::size_t>(index)].record.get();
}

// Registering a new record: snap, add, announce.
template <typename T>
T* HandleNewObject(std::unique_ptr<T> rec) {
    State& st = S();
    SnapToGround(*rec);
    T* raw = rec.get();
    AddRecord(st, std::move(rec));
    TPCObjectsManager::OnCreated(raw->UniqID());
    return raw;
}

int TakeUniqID() {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    if (!st.nextUniqIDs) {
        // A fresh pool holds every identity, ascending; any that is registered (a
        // record added while there was no pool) is left out so it cannot be handed
        // out twice.
        st.nextUniqIDs.emplace();
        for (int id = 0; id < TPCObjectsManager::_maxObjsCount; ++id)
            if (st.slotOfId[static_cast<std::size_t>(id)] < 0) st.nextUniqIDs->push_back(id);
    }
    if (st.nextUniqIDs->empty())
        throw std::length_error("TPCObjectsManager: all 10000 identities are in use");
    const int id = st.nextUniqIDs->front();
    st.nextUniqIDs->pop_front();
    return id;
}

// An identity taken for a record that could not be made goes back where it was.
void GiveBackUniqID(int id) {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    if (st.nextUniqIDs) st.nextUniqIDs->push_front(id);
}

// Takes an identity, builds the record with it and registers it.
template <typename T, typename Make>
T* Create(Make&& make) {
    const int id = TakeUniqID();
    std::unique_ptr<T> rec;
    try {
        rec = make(id);
    } catch (...) {
        GiveBackUniqID(id);
        throw;
    }
    return HandleNewObject(std::move(rec));
}

// The stored life parameters a new being gets from its template.
void AddTemplateStrengthAndDexterity(LifeObject& life, int prefubId) {
    const auto* tmpl = dynamic_cast<const GameDataBase::Life*>(GameDataBase::Get(prefubId));
    if (!tmpl) {
        engine::Debug::LogWarning("TPCObjectsManager: template " + std::to_string(prefubId) +
                                  " is not a life template; strength and dexterity not added");
        return;
    }
    life.AddToParametr(LifeObject::SpecifedParams::strength, tmpl->Strength);
    life.AddToParametr(LifeObject::SpecifedParams::dexterity, tmpl->Dexterity);
}

engine::Quaternion YawRotation(float yAxis) {
    return engine::Quaternion::AngleAxis(yAxis, engine::Vector3::up());
}

// ---- the calculator --------------------------------------------------------------------

// Copies what the calculation needs out of the live records (main thread).
ProximitySnapshot CaptureSnapshot() {
    State& st = S();
    ProximitySnapshot snap;
    std::lock_guard lk(st.registryLock);
    snap.visibleDistance = TPCObjectsManager::DistForVisibleObj;
    snap.records.reserve(st.count);
    ForEachSlot(st, [&](const Slot& slot) {
        const BaseTPCGameObject& r = *slot.record;
        ProximityRecord p;
        p.id = r.UniqID();
        p.kinds = slot.kinds;
        p.carried = slot.takeble && slot.takeble->TakedBy() >= 0;
        const auto* config = r.Config();
        p.hasTemplate = config != nullptr;
        p.visibilityMultiplier = config ? config->VisibilityMultiplier : 1.0f;
        p.position = r.Position();
        p.rotation = r.Rotation();
        snap.records.push_back(p);
    });
    return snap;
}

// One cycle's work from a snapshot: the tables, published one by one.
void CalculatorCycle(const ProximitySnapshot& snap) {
    State& st = S();
    auto tables = std::make_shared<const ProximityTables>(ComputeProximity(snap));
    {
        std::lock_guard lk(st.reachLock);
        st.reach = ReachTable{tables, {}};
    }
    {
        std::lock_guard lk(st.nearLock);
        st.nearTables = tables;
    }
    {
        std::lock_guard lk(st.farLock);
        st.far = FarTable{tables, {}};
    }
}

void RecalcObjectsFoTake() {
    State& st = S();
    engine::Debug::Log("RPGObjectManeger Calculator Started");
    std::unique_lock lk(st.calcLock);
    auto stopHere = [&](bool quiet) {
        // Logged before the thread counts as stopped, so whoever sees it stopped also
        // sees the message.
        if (!quiet) engine::Debug::Log("RPGObjectManeger Calculator Stopped");
        st.running = false;
        st.snapshotReady = false;
        st.busy = false;
        st.pending = {};
        lk.unlock();
        st.calcDone.notify_all();
    };
    for (;;) {
        if (st.exiting) return stopHere(true);
        if (st.stopRequested || st.Now() >= st.threadStopTime) return stopHere(false);
        if (!st.snapshotReady) {
            // Woken by a snapshot or a stop; otherwise it looks at the keep-alive time
            // again after one period.
            st.calcWake.wait_for(lk, TPCObjectsManager::CalculatorPeriod,
                                 [&] { return st.exiting || st.stopRequested || st.snapshotReady; });
            continue;
        }
        ProximitySnapshot snap = std::move(st.pending);
        st.pending = {};
        st.snapshotReady = false;
        st.busy = true;
        lk.unlock();
        try {
            CalculatorCycle(snap);
        } catch (const std::exception& e) {
            lk.lock();
            stopHere(true);
            engine::Debug::LogError(std::string("RPGObjectManeger Calculator failed: ") + e.what());
            return;
        } catch (...) {
            lk.lock();
            stopHere(true);
            engine::Debug::LogError("RPGObjectManeger Calculator failed");
            return;
        }
        lk.lock();
        st.busy = false;
        ++st.published;
        st.calcDone.notify_all();
    }
}

// Hands the running calculator a fresh snapshot when its next cycle is due, or overdue
// by `late` (main thread).
bool HandOverSnapshot(TPCObjectsManager::Clock::duration late) {
    State& st = S();
    std::unique_lock lk(st.calcLock);
    if (!st.running || st.snapshotReady || st.busy || st.Now() < st.nextCycleTime + late) return false;
    // The registry lock is taken for the copy; the calculator lock is not held meanwhile.
    lk.unlock();
    ProximitySnapshot snap = CaptureSnapshot();
    lk.lock();
    if (!st.running || st.snapshotReady || st.busy) return false;  // stopped meanwhile
    st.pending = std::move(snap);
    st.snapshotReady = true;
    ++st.handed;
    // The cadence stays on the 200 ms grid (a late frame does not shift it), but never
    // owes more than one cycle.
    st.nextCycleTime = std::max(st.nextCycleTime + TPCObjectsManager::CalculatorPeriod, st.Now());
    lk.unlock();
    st.calcWake.notify_all();
    return true;
}

// Keeps the calculator alive for another 5 s, starts it when stopped (its first cycle
// is due one period later) and hands it a snapshot when nobody else has done so for a
// whole period past the due time.
void InitThread() {
    State& st = S();
    {
        std::unique_lock lk(st.calcLock);
        st.threadStopTime = st.Now() + TPCObjectsManager::CalculatorKeepAlive;
        if (!st.running) {
            if (st.thread.joinable()) st.thread.join();  // a stopped thread only has its log line left
            st.stopRequested = false;
            st.snapshotReady = false;
            st.busy = false;
            st.handed = st.published = 0;
            st.nextCycleTime = st.Now() + TPCObjectsManager::CalculatorPeriod;
            st.running = true;
            try {
                st.thread = std::thread(RecalcObjectsFoTake);
            } catch (const std::system_error& e) {
                // No thread to be had (resources exhausted): the queries keep answering
                // from the last tables and the next query tries again.
                st.running = false;
                lk.unlock();
                engine::Debug::LogError(std::string("RPGObjectManeger Calculator could not start: ") +
                                        e.what());
            }
            return;
        }
    }
    if (TPCObjectsManager::QueriesHandOverSnapshots) HandOverSnapshot(TPCObjectsManager::CalculatorPeriod);
}

void StopThread() {
    State& st = S();
    {
        std::lock_guard lk(st.calcLock);
        if (st.running) st.stopRequested = true;
    }
    st.calcWake.notify_all();
    if (st.thread.joinable()) st.thread.join();
    std::lock_guard lk(st.calcLock);
    st.stopRequested = false;
}

}  // namespace

// ---- the whole list --------------------------------------------------------------------

const std::vector<BaseTPCGameObject*>& TPCObjectsManager::AllObjects() {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    st.allObjects.clear();
    ForEachSlot(st, [&](Slot& slot) { st.allObjects.push_back(slot.record.get()); });
    for (auto* r : st.allObjects) r->InitBeforeSerialize();
    return st.allObjects;
}

void TPCObjectsManager::AllObjects(std::vector<std::unique_ptr<BaseTPCGameObject>> records) {
    std::vector<bool> used(static_cast<std::size_t>(_maxObjsCount), false);
    for (const auto& r : records) {
        if (!r) throw std::invalid_argument("TPCObjectsManager: the record list holds a null record");
        CheckRange(r->UniqID(), "replace-all");
        if (used[static_cast<std::size_t>(r->UniqID())])
            throw std::invalid_argument("TPCObjectsManager: identity " + std::to_string(r->UniqID()) +
                                        " appears twice in the record list");
        used[static_cast<std::size_t>(r->UniqID())] = true;
    }

    State& st = S();
    std::lock_guard lk(st.registryLock);
    EmptyRegistry(st);
    // The queue of the identities left is in place before the first `OnCreated`, so a
    // handler that creates a record while the list is registered gets an identity that
    // no record of the list holds (the old queue would hand out one of theirs).
    st.nextUniqIDs.emplace();
    for (int id = 0; id < _maxObjsCount; ++id)
        if (!used[static_cast<std::size_t>(id)]) st.nextUniqIDs->push_back(id);
    std::vector<BaseTPCGameObject*> added;
    added.reserve(records.size());
    for (auto& r : records) {
        SnapToGround(*r);
        BaseTPCGameObject* raw = AddRecord(st, std::move(r));
        added.push_back(raw);
        OnCreated(raw->UniqID());
    }
    for (auto* r : added) r->InitAfterDeserialize();
}

// ---- look-up ---------------------------------------------------------------------------

BaseTPCGameObject* TPCObjectsManager::Get(int id) {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    Slot* slot = FindSlot(st, id);
    return slot ? slot->record.get() : nullptr;
}

std::vector<int> TPCObjectsManager::GetAll() {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    std::vector<int> ids;
    ids.reserve(st.count);
    ForEachSlot(st, [&](Slot& slot) { ids.push_back(slot.record->UniqID()); });
    return ids;
}

std::vector<BaseTPCGameObject*> TPCObjectsManager::GetAll(const std::type_info& type) {
    std::vector<BaseTPCGameObject*> out;
    Visit([&](BaseTPCGameObject* r) {
        if (typeid(*r) == type) out.push_back(r);
    });
    return out;
}

std::size_t TPCObjectsManager::Count() {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    return st.count;
}

void TPCObjectsManager::Visit(const std::function<void(BaseTPCGameObject*)>& fn) {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    ForEachSlot(st, [&](Slot& slot) { fn(slot.record.get()); });
}

// ---- removal ---------------------------------------------------------------------------

void TPCObjectsManager::Remove(int id) {
    State& st = S();
    {
        std::lock_guard lk(st.registryLock);
        Slot* slot = FindSlot(st, id);
        if (!slot)
            throw std::invalid_argument("TPCObjectsManager: cannot remove identity " + std::to_string(id) +
                                        ": it is not registered");
        slot->record->OnDestroy();
        // OnDestroy may have changed the registry (the slot vector can move).
        slot = FindSlot(st, id);
        if (!slot) return;  // already removed from inside OnDestroy
        const int index = st.slotOfId[static_cast<std::size_t>(id)];
        // Whoever owned it or used it last forgets it, so no list keeps naming an identity
        // the registry no longer holds (and may hand out again).
        for (Slot& other : st.slots) {
            if (!other.record || other.record.get() == slot->record.get()) continue;
            if (other.kinds & kProximityHumanoid)
                static_cast<HumanoidObject*>(other.record.get())->HumAiKnowelegeBase().ForgetObject(id);
            else if (other.kinds == 0)
                if (auto* quest = dynamic_cast<KillQuestHandlerObject*>(other.record.get())) quest->ForgetTarget(id);
        }
        st.removed.push_back(std::move(slot->record));
        slot->takeble = nullptr;
        slot->kinds = 0;
        slot->nextFree = st.freeSlot;
        st.freeSlot = index;
        st.slotOfId[static_cast<std::size_t>(id)] = -1;
        --st.count;
        if (st.nextUniqIDs) st.nextUniqIDs->push_back(id);
    }
    {
        std::lock_guard lk(st.reachLock);
        if (st.reach.tables && st.reach.tables->HumanoidIndex(id) >= 0) st.reach.removed.insert(id);
    }
    OnRemoved(id);
}

void TPCObjectsManager::ClearAll() {
    State& st = S();
    std::lock_guard lk(st.registryLock);
    EmptyRegistry(st);
    st.nextUniqIDs.reset();
}

void TPCObjectsManager::CollectRemoved() {
    State& st = S();
    std::vector<std::unique_ptr<BaseTPCGameObject>> dead;
    {
        std::lock_guard lk(st.registryLock);
        dead.swap(st.removed);
    }
}

// ---- creation --------------------------------------------------------------------------

HumanoidObject* TPCObjectsManager::CreatNewHuman(const engine::Vector3& pos, float yAxis, int prefubId) {
    return Create<HumanoidObject>([&](int id) {
        auto r = std::make_unique<HumanoidObject>(id, prefubId, pos, YawRotation(yAxis));
        AddTemplateStrengthAndDexterity(*r, prefubId);
        return r;
    });
}

AllEatAnimalObj* TPCObjectsManager::CreatNewAnimal(const engine::Vector3& pos, float yAxis, int prefubId) {
    return Create<AllEatAnimalObj>([&](int id) {
        auto r = std::make_unique<AllEatAnimalObj>(id, prefubId, pos, YawRotation(yAxis));
        AddTemplateStrengthAndDexterity(*r, prefubId);
        return r;
    });
}

ArmoredMonsterObject* TPCObjectsManager::CreatNewArmoredMonster(const engine::Vector3& pos, float yAxis,
                                                                int prefubId) {
    return Create<ArmoredMonsterObject>([&](int id) {
        auto r = std::make_unique<ArmoredMonsterObject>(id, prefubId, pos, YawRotation(yAxis));
        AddTemplateStrengthAndDexterity(*r, prefubId);
        return r;
    });
}

WeaponObject* TPCObjectsManager::CreatNewWeapon(const engine::Vector3& pos, const engine::Quaternion& rot,
                                                int prefubId) {
    return Create<WeaponObject>(
        [&](int id) { return std::make_unique<WeaponObject>(id, prefubId, pos, rot); });
}

FoodObject* TPCObjectsManager::CreatNewFood(const engine::Vector3& pos, const engine::Quaternion& rot,
                                            int prefubId) {
    return Create<FoodObject>([&](int id) { return std::make_unique<FoodObject>(id, prefubId, pos, rot); });
}

InteractiveObject* TPCObjectsManager::CreatNewInteractObject(enums::InterObjectTypes type,
                                                             const engine::Vector3& pos,
                                                             const engine::Quaternion& rot, int prefubId) {
    if (type == enums::InterObjectTypes::bed)
        return Create<BedRepairIntrObj>(
            [&](int id) { return std::make_unique<BedRepairIntrObj>(id, prefubId, pos, rot); });
    return Create<LockedContainerObj>(
        [&](int id) { return std::make_unique<LockedContainerObj>(id, prefubId, pos, rot); });
}

NoTradebleObject* TPCObjectsManager::CreatNewNoTradeble(const engine::Vector3& pos,
                                                        const engine::Quaternion& rot, int prefubId) {
    return Create<NoTradebleObject>(
        [&](int id) { return std::make_unique<NoTradebleObject>(id, prefubId, pos, rot); });
}

HouseObject* TPCObjectsManager::CreatNewHouseVolume(int prefubId) {
    return Create<HouseObject>([&](int id) { return std::make_unique<HouseObject>(id, prefubId); });
}

CollectebleObjects* TPCObjectsManager::CreatNewCollectebleObj(const engine::Vector3& pos,
                                                              const engine::Quaternion& rot,
                                                              enums::CollectebleTypes type, int count,
                                                              int prefubId) {
    return Create<CollectebleObjects>(
        [&](int id) { return std::make_unique<CollectebleObjects>(id, prefubId, type, count, pos, rot); });
}

ArenaObject* TPCObjectsManager::CreateArena() {
    return Create<ArenaObject>([&](int id) { return std::make_unique<ArenaObject>(id); });
}

KillQuestHandlerObject* TPCObjectsManager::CreateKillQuestHandler(std::vector<int> targetIds,
                                                                  int questIndex) {
    return Create<KillQuestHandlerObject>([&](int id) {
        return std::make_unique<KillQuestHandlerObject>(id, std::move(targetIds), questIndex);
    });
}

WeatherObject* TPCObjectsManager::CreateWeather(std::int64_t dateTicks) {
    return Create<WeatherObject>([&](int id) { return std::make_unique<WeatherObject>(id, dateTicks); });
}

// ---- proximity queries -------------------------------------------------------------------

bool TPCObjectsManager::CanBeUsedByDist(const BaseTPCGameObject& user, const BaseTPCGameObject& obj) {
    return engine::Vector3::Distance(user.Position(), obj.Position()) < UseDistance;
}

bool TPCObjectsManager::IsVisible(int characterID, int objID) {
    engine::Vector3 from, to;
    {
        State& st = S();
        std::lock_guard lk(st.registryLock);
        Slot* c = FindSlot(st, characterID);
        Slot* o = FindSlot(st, objID);
        if (!c || !o) return false;
        from = c->record->Position();
        to = o->record->Position();
    }
    const engine::Vector3 dir = to - from;
    engine::RaycastHit hit;
    return !engine::Physics::Raycast(from + engine::Vector3::up(), dir, hit, dir.magnitude(),
                                     GroundLayerMask);
}

std::vector<int> TPCObjectsManager::GetObjectsForUse(int characterID) {
    InitThread();
    State& st = S();
    IdArray entry;
    {
        std::lock_guard lk(st.reachLock);
        const auto& t = st.reach.tables;
        const int h = t ? t->HumanoidIndex(characterID) : -1;
        if (h < 0 || st.reach.removed.count(characterID)) return {};
        const auto reach = t->Reach(static_cast<std::size_t>(h));
        entry = IdArray(t, reach.data(), reach.size());
    }
    std::vector<int> out;
    for (int id : entry)
        if (IsVisible(characterID, id)) out.push_back(id);
    return out;
}

std::vector<int> TPCObjectsManager::GetVisible(int characterID, int maxIteractions) {
    IdArray nearList = GetClosest(characterID);
    std::vector<int> out;
    const std::size_t n = std::min(nearList.size(), static_cast<std::size_t>(std::max(maxIteractions, 0)));
    for (std::size_t i = 0; i < n; ++i)
        if (IsVisible(characterID, nearList[i])) out.push_back(nearList[i]);
    return out;
}

IdArray TPCObjectsManager::GetClosest(int characterID) {
    InitThread();
    State& st = S();
    std::lock_guard lk(st.nearLock);
    const auto& t = st.nearTables;
    const int b = t ? t->BeingIndex(characterID) : -1;
    if (b < 0) return {};
    const auto nearList = t->Near(static_cast<std::size_t>(b));
    return IdArray(t, nearList.data(), nearList.size());
}

IdArray TPCObjectsManager::GetFarest(int characterID) {
    InitThread();
    State& st = S();
    std::lock_guard lk(st.farLock);
    const auto& t = st.far.tables;
    const int b = t ? t->BeingIndex(characterID) : -1;
    if (b < 0) return {};
    auto it = st.far.built.find(characterID);
    if (it == st.far.built.end())
        it = st.far.built.emplace(characterID, IdArray(t->Far(static_cast<std::size_t>(b)))).first;
    return it->second;
}

// ---- wiring and control ------------------------------------------------------------------

bool TPCObjectsManager::IsCalculatorRunning() {
    State& st = S();
    std::lock_guard lk(st.calcLock);
    return st.running;
}

void TPCObjectsManager::StopCalculator() {
    StopThread();
}

void TPCObjectsManager::RunCalculatorCycle() {
    CalculatorCycle(CaptureSnapshot());
}

bool TPCObjectsManager::OfferSnapshot() {
    return HandOverSnapshot(Clock::duration::zero());
}

bool TPCObjectsManager::WaitForCalculator(std::chrono::milliseconds timeout) {
    State& st = S();
    std::unique_lock lk(st.calcLock);
    return st.calcDone.wait_for(lk, timeout, [&] {
        return !st.running || (!st.snapshotReady && !st.busy && st.published == st.handed);
    });
}

void TPCObjectsManager::SetClock(std::function<Clock::time_point()> now) {
    StopThread();
    State& st = S();
    std::lock_guard lk(st.calcLock);
    st.clock = std::move(now);
}

void TPCObjectsManager::Reset() {
    StopThread();
    State& st = S();
    {
        std::lock_guard lk(st.registryLock);
        EmptyRegistry(st);
        st.removed.clear();
        st.nextUniqIDs.reset();
        st.allObjects.clear();
    }
    {
        std::lock_guard lk(st.reachLock);
        st.reach = {};
    }
    {
        std::lock_guard lk(st.nearLock);
        st.nearTables.reset();
    }
    {
        std::lock_guard lk(st.farLock);
        st.far = {};
    }
}

void TPCObjectsManager::ResetForTests() {
    Reset();
    SetClock(nullptr);
    DistForVisibleObj = DefaultDistForVisibleObj;
    QueriesHandOverSnapshots = true;
    OnCreated.Clear();
    OnRemoved.Clear();
}

}  // namespace QVTPC
