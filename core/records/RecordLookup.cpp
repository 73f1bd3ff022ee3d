// Directory of records used by the records themselves (defaults to the object
// registry), and the load batch that caches the registry-wide queries of the
// after-load hooks.
#include "core/records/RecordLookup.hpp"

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "core/records/ContainerObject.hpp"
#include "core/records/HumanoidObject.hpp"

#if __has_include("core/registry/TPCObjectsManager.hpp")
#include "core/registry/TPCObjectsManager.hpp"
// Lets records find each other by id or by relation through a replaceable set of get, all and
// remove functions. Outside a batch the relation queries scan the records on every call; inside a
// LoadBatch they build an index once and answer from it. Registry events, a directory change or a
// successful HumanoidUsing mark the batch stale, and the next query that opens it drops the caches
// and rebuilds them.
#define SKV_HAVE_REGISTRY 1
#endif

namespace QVTPC::lookup {

namespace {

// Without the registry header the three functions stay empty, which is why Refresh tests all
// before calling it.
RecordDirectory RegistryDirectory() {
    RecordDirectory d;
#ifdef SKV_HAVE_REGISTRY
    d.get = [](int id) -> BaseTPCGameObject* { return TPCObjectsManager::Get(id); };
    d.all = []() {
        std::vector<BaseTPCGameObject*> out;
        for (int id : TPCObjectsManager::GetAll())
            if (auto* r = TPCObjectsManager::Get(id)) out.push_back(r);
        return out;
    };
    d.remove = [](int id) { TPCObjectsManager::Remove(id); };
#endif
    return d;
}

RecordDirectory& Current() {
    // Built on first use, so lookups made during static initialization already find a directory.
    static RecordDirectory d = RegistryDirectory();
    return d;
}

// Packs the item into the high half and the slot into the low half: item 1 with slot 2 gives
// 4294967298. The unsigned step keeps slot -1 from sign-extending over the item bits.
std::int64_t SlotKey(int itemId, enums::EquipTypes slot) {
    return (static_cast<std::int64_t>(itemId) << 32) |
           static_cast<std::uint32_t>(static_cast<std::int32_t>(slot));
}

struct Batch {
    int depth = 0;
    // Set from any thread by the registry's change events; honoured on the owner thread.
    std::atomic<bool> stale{false};
    bool haveRecords = false;
    std::vector<BaseTPCGameObject*> records;
    std::unordered_map<std::type_index, std::shared_ptr<void>> byType;
    bool haveUsers = false, haveHolders = false, haveWearers = false;
    std::unordered_map<int, HumanoidObject*> userOf;             // object -> first humanoid using it
    std::unordered_map<int, ContainerObject*> holderOf;          // item -> first container holding it
    std::unordered_map<std::int64_t, HumanoidObject*> wearerOf;  // (item, slot) -> first wearer
#ifdef SKV_HAVE_REGISTRY
    Event<int>::Token created = 0, removed = 0;
#endif

    // Clears the flag before the caches, so a change reported meanwhile raises it again for the
    // next Refresh. Depth and event tokens survive, since the batch itself stays open.
    void Drop() {
        stale = false;
        haveRecords = haveUsers = haveHolders = haveWearers = false;
        records.clear();
        byType.clear();
        userOf.clear();
        holderOf.clear();
        wearerOf.clear();
    }
    void Refresh() {
        if (stale) Drop();
        if (haveRecords) return;
        const auto& d = Directory();
        records = d.all ? d.all() : std::vector<BaseTPCGameObject*>{};
        haveRecords = true;
    }
};

// Each thread has its own batch; one opened elsewhere does not speed up or affect queries on this
// thread.
thread_local Batch* tBatch = nullptr;

Batch* OpenBatch() {
    if (!tBatch) return nullptr;
    tBatch->Refresh();
    return tBatch;
}

}  // namespace

const RecordDirectory& Directory() {
    return Current();
}

void SetDirectory(RecordDirectory directory) {
    // Passing a directory with no functions at all restores the registry one; a partly filled one
    // is taken as it is.
    if (!directory.get && !directory.all && !directory.remove)
        Current() = RegistryDirectory();
    else
        Current() = std::move(directory);
    LoadBatch::Invalidate();
}

// ---- load batch ----------------------------------------------------------------------------

LoadBatch::LoadBatch() {
    // A nested LoadBatch shares the outer one and only raises the count.
    if (tBatch) {
        ++tBatch->depth;
        return;
    }
    auto* b = new Batch;
    b->depth = 1;
#ifdef SKV_HAVE_REGISTRY
    b->created = TPCObjectsManager::OnCreated.Subscribe([b](int) { b->stale = true; });
    b->removed = TPCObjectsManager::OnRemoved.Subscribe([b](int) { b->stale = true; });
#endif
    tBatch = b;
}

LoadBatch::~LoadBatch() {
    Batch* b = tBatch;
    // With two nested scopes the inner exit takes depth from 2 to 1 and keeps the caches; the
    // outer one reaches 0 and frees them. The handlers capture the batch pointer, so they are
    // unsubscribed before the delete.
    if (!b || --b->depth > 0) return;
#ifdef SKV_HAVE_REGISTRY
    TPCObjectsManager::OnCreated.Unsubscribe(b->created);
    TPCObjectsManager::OnRemoved.Unsubscribe(b->removed);
#endif
    tBatch = nullptr;
    delete b;
}

bool LoadBatch::Open() {
    return tBatch != nullptr;
}

void LoadBatch::Invalidate() {
    if (tBatch) tBatch->stale = true;
}

namespace detail {

const std::vector<BaseTPCGameObject*>& BatchRecords() {
    Batch* b = OpenBatch();
    if (!b) throw std::logic_error("lookup: no load batch is open");
    return b->records;
}

// Does not refresh, unlike BatchRecords, so a stale batch still hands out its old slot. The
// reference dies when Drop clears the map.
std::shared_ptr<void>& BatchTypeSlot(std::type_index type) {
    if (!tBatch) throw std::logic_error("lookup: no load batch is open");
    return tBatch->byType[type];
}

}  // namespace detail

// ---- "who refers to me" queries -------------------------------------------------------------

namespace {

// The scans, used outside a batch and whenever an indexed answer no longer holds.
HumanoidObject* ScanUsing(int objectId) {
    for (HumanoidObject* h : AllOf<HumanoidObject>())
        if (h->CurrentInterObject() == objectId) return h;
    return nullptr;
}
ContainerObject* ScanHolding(int itemId) {
    for (ContainerObject* c : AllOf<ContainerObject>())
        if (c->Contain(itemId)) return c;
    return nullptr;
}
HumanoidObject* ScanEquipping(int itemId, enums::EquipTypes slot) {
    for (HumanoidObject* h : AllOf<HumanoidObject>())
        if (h->GetCurrentEquipedID(slot) == itemId) return h;
    return nullptr;
}

template <typename Map, typename Key>
typename Map::mapped_type Indexed(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

// Negative ids bypass the index, which holds none. In the index, emplace keeps the first humanoid
// per object, matching the scan's answer.
HumanoidObject* HumanoidUsing(int objectId) {
    Batch* b = objectId < 0 ? nullptr : OpenBatch();
    if (!b) return ScanUsing(objectId);
    if (!b->haveUsers) {
        for (HumanoidObject* h : AllOf<HumanoidObject>())
            if (h->CurrentInterObject() >= 0) b->userOf.emplace(h->CurrentInterObject(), h);
        b->haveUsers = true;
    }
    HumanoidObject* h = Indexed(b->userOf, objectId);
    // The humanoid may have changed its interaction since indexing, so a hit is verified and
    // rescanned if outdated; a miss is returned without a scan.
    if (h && h->CurrentInterObject() != objectId) h = ScanUsing(objectId);
    // The caller restores the use, which may move items or change interactions.
    if (h) b->stale = true;
    return h;
}

ContainerObject* ContainerHolding(int itemId) {
    Batch* b = itemId < 0 ? nullptr : OpenBatch();
    if (!b) return ScanHolding(itemId);
    if (!b->haveHolders) {
        for (ContainerObject* c : AllOf<ContainerObject>())
            for (int id : c->InventoryRef()) b->holderOf.emplace(id, c);
        b->haveHolders = true;
    }
    ContainerObject* c = Indexed(b->holderOf, itemId);
    // A container that no longer holds the item triggers a scan for the current holder, while an
    // item absent from the index gives null directly.
    return c && c->Contain(itemId) ? c : (c ? ScanHolding(itemId) : nullptr);
}

HumanoidObject* HumanoidEquipping(int itemId, enums::EquipTypes slot) {
    Batch* b = itemId < 0 ? nullptr : OpenBatch();
    if (!b) return ScanEquipping(itemId, slot);
    if (!b->haveWearers) {
        for (HumanoidObject* h : AllOf<HumanoidObject>())
            h->EquipedAmmos().ForEach([&](enums::EquipTypes s, int id) {
                if (id >= 0) b->wearerOf.emplace(SlotKey(id, s), h);
            });
        b->haveWearers = true;
    }
    HumanoidObject* h = Indexed(b->wearerOf, SlotKey(itemId, slot));
    // Same check as for containers: the wearer must still have this item in this very slot.
    return h && h->GetCurrentEquipedID(slot) == itemId ? h : (h ? ScanEquipping(itemId, slot) : nullptr);
}

}  // namespace QVTPC::lookup
