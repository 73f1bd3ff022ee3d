// The few registry queries the records make (find a record by identity, walk the
// records in registry order, remove a record). They go through a directory that the
// object registry provides; tests can put a directory of their own in its place.
//
// Loading a world runs an after-load hook on every record, and several hooks look for
// the one record that refers to them (the humanoid using an object, the container
// holding an item, the humanoid wearing an item). A scan per hook is quadratic in the
// size of the world, so the loader opens a LoadBatch around the hooks: while it is
// open on a thread, AllOf<T> answers from a per-type list taken once, and the three
// "who refers to me" queries answer from indexes built once. The answers are the ones
// the scans give (the first match in registry order): the caches are dropped when
// records come or go, when a query hands out a user (restoring a use may change the
// world) and on LoadBatch::Invalidate(); every indexed answer is checked against the
// live record before it is returned.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "core/records/BaseTPCGameObject.hpp"
#include "core/records/RecordEnums.hpp"

namespace QVTPC {

class ContainerObject;
class HumanoidObject;

struct RecordDirectory {
    std::function<BaseTPCGameObject*(int)> get;
    // Every registered record in registry order.
    std::function<std::vector<BaseTPCGameObject*>()> all;
    std::function<void(int)> remove;
};

namespace lookup {

// The directory in use: the one set by SetDirectory, else the object registry.
const RecordDirectory& Directory();
// Replaces the directory (empty functions: back to the object registry).
void SetDirectory(RecordDirectory directory);

// Scoped cache of registry-wide queries for the current thread (see above). Batches
// nest; the outermost one owns the caches.
class LoadBatch {
  public:
    LoadBatch();
    ~LoadBatch();
    LoadBatch(const LoadBatch&) = delete;
    LoadBatch& operator=(const LoadBatch&) = delete;

    // True while a batch is open on this thread.
    static bool Open();
    // Drops every cached answer of the open batch (no-op without one); for code that
    // changes inventories, equipment or interactions in a way the batch cannot see.
    static void Invalidate();
};

namespace detail {
// Only valid while LoadBatch::Open(). The records of the directory in registry order,
// taken once per batch generation.
const std::vector<BaseTPCGameObject*>& BatchRecords();
// The cached AllOf list of a type (empty pointer until filled). Call BatchRecords()
// first: it may drop the caches.
std::shared_ptr<void>& BatchTypeSlot(std::type_index type);
}  // namespace detail

inline BaseTPCGameObject* Find(int id) {
    const auto& d = Directory();
    return id < 0 || !d.get ? nullptr : d.get(id);
}

template <typename T>
T* FindAs(int id) {
    return dynamic_cast<T*>(Find(id));
}

// Every registered record that is a T or derives from it, in registry order.
template <typename T>
std::vector<T*> AllOf() {
    if (LoadBatch::Open()) {
        const auto& records = detail::BatchRecords();
        std::shared_ptr<void>& slot = detail::BatchTypeSlot(std::type_index(typeid(T)));
        if (!slot) {
            auto list = std::make_shared<std::vector<T*>>();
            for (BaseTPCGameObject* r : records)
                if (auto* t = dynamic_cast<T*>(r)) list->push_back(t);
            slot = list;
        }
        return *static_cast<const std::vector<T*>*>(slot.get());
    }
    std::vector<T*> out;
    const auto& d = Directory();
    if (!d.all) return out;
    for (BaseTPCGameObject* r : d.all())
        if (auto* t = dynamic_cast<T*>(r)) out.push_back(t);
    return out;
}

// The first humanoid in registry order whose current interaction object is objectId.
HumanoidObject* HumanoidUsing(int objectId);
// The first container in registry order whose inventory holds itemId.
ContainerObject* ContainerHolding(int itemId);
// The first humanoid in registry order that has itemId equipped in the slot.
HumanoidObject* HumanoidEquipping(int itemId, enums::EquipTypes slot);

inline void Remove(int id) {
    const auto& d = Directory();
    LoadBatch::Invalidate();
    if (d.remove) d.remove(id);
    LoadBatch::Invalidate();
}

inline constexpr float kUseDistance = 3.0f;

// Strictly closer than the reach for using an object.
inline bool WithinUseDistance(const BaseTPCGameObject& a, const BaseTPCGameObject& b) {
    return engine::Vector3::Distance(a.Position(), b.Position()) < kUseDistance;
}

}  // namespace lookup
}  // namespace QVTPC
