// The few registry queries the records make (find a record by identity, walk the
// records in registry order, remove a record). They go through a directory that the
// object registry provides; tests can put a directory of their own in its place.
#pragma once

#include <functional>
#include <vector>

#include "core/records/BaseTPCGameObject.hpp"

namespace QVTPC {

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
    std::vector<T*> out;
    const auto& d = Directory();
    if (!d.all) return out;
    for (BaseTPCGameObject* r : d.all())
        if (auto* t = dynamic_cast<T*>(r)) out.push_back(t);
    return out;
}

inline void Remove(int id) {
    const auto& d = Directory();
    if (d.remove) d.remove(id);
}

inline constexpr float kUseDistance = 3.0f;

// Strictly closer than the reach for using an object.
inline bool WithinUseDistance(const BaseTPCGameObject& a, const BaseTPCGameObject& b) {
    return engine::Vector3::Distance(a.Position(), b.Position()) < kUseDistance;
}

}  // namespace lookup
}  // namespace QVTPC
