// Rules of house volumes: whether a point or a record is inside, and what a house holds.
#include "core/records/HouseObject.hpp"

#include <cmath>

#include "core/records/ContainerObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"

namespace QVTPC {

bool HouseObject::IsPointInVolume(const engine::Vector3& point) const {
    for (const auto& v : _houseVolumes) {
        engine::Vector3 local = engine::Quaternion::Inverse(v.rotation) * (point - v.position);
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            float s = v.scale[i];
            if (s == 0.0f) {
                inside = false;
                break;
            }
            float c = local[i] / std::fabs(s);
            inside = c > -0.5f && c < 0.5f;
        }
        if (inside) return true;
    }
    return false;
}

bool HouseObject::IsObjectInVolume(int id) const {
    auto* r = lookup::Find(id);
    return r && IsPointInVolume(r->Position());
}

std::vector<int> HouseObject::GetObjectsInVolume() const {
    std::vector<int> out;
    const auto& dir = lookup::Directory();
    if (!dir.all) return out;
    for (BaseTPCGameObject* r : dir.all()) {
        if (!r || r == this) continue;
        // A carried item keeps the pose of where it was taken; it is listed after its
        // holder instead.
        if (auto* item = dynamic_cast<TakebleObject*>(r); item && item->TakedBy() >= 0) continue;
        if (!IsPointInVolume(r->Position())) continue;
        out.push_back(r->UniqID());
        if (auto* c = dynamic_cast<ContainerObject*>(r))
            for (int item : c->InventoryRef()) out.push_back(item);
    }
    return out;
}

}  // namespace QVTPC
