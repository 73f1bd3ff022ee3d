// Containers: inventory and purse bookkeeping and the after-load step. The trade option,
// trade lists and the exchange live in objects/ContainerObject.cpp.
#include "core/records/ContainerObject.hpp"

#include <algorithm>

#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"

namespace QVTPC {

// Holds items as a list of identities and countable goods as one total per type. A goods pile is
// turned into a count on arrival, so it never enters the list and raises no `OnTake` here.
ContainerObject::ContainerObject(int uniqID, int prefubID, const engine::Vector3& pos,
                                 const engine::Quaternion& rot)
    : InteractiveObject(uniqID, prefubID, pos, rot) {}

ContainerObject::ContainerObject(ForDeserialize tag) : InteractiveObject(tag) {}

void ContainerObject::InitAfterDeserialize() {
    InteractiveObject::InitAfterDeserialize();
    _posibleTradeElements.clear();
    _selectedTradeElements.clear();
}

bool ContainerObject::Contain(int id) const {
    return std::find(_inventory.begin(), _inventory.end(), id) != _inventory.end();
}

std::vector<int> ContainerObject::GetItemsByPrefubId(int prefubId) const {
    std::vector<int> out;
    // Identities whose record no longer exists are skipped, and the result keeps the newest-first
    // order.
    for (int id : _inventory)
        if (auto* r = lookup::Find(id); r && r->PrefubId() == prefubId) out.push_back(id);
    return out;
}

void ContainerObject::AddToInventar(int id) {
    if (Contain(id)) return;
    if (auto* pile = lookup::FindAs<CollectebleObjects>(id)) {
        // Type and count are copied out first, because `pile` must not be used once the registry
        // has removed the record.
        CollectebleTypes type = pile->Type();
        int count = pile->Count();
        lookup::Remove(id);
        AddCollectebleCount(type, count);
        return;
    }
    _inventory.insert(_inventory.begin(), id);
    // Raised after the insertion, so listeners already find the item inside; `OnDrop` likewise
    // comes after the removal.
    OnTake(id);
}

void ContainerObject::RemoveFromInventar(int id) {
    auto it = std::find(_inventory.begin(), _inventory.end(), id);
    if (it == _inventory.end()) return;
    _inventory.erase(it);
    OnDrop(id);
}

int ContainerObject::GetCollectebleCount(CollectebleTypes type) {
    if (const int* v = _collectebleInventar.TryGet(type)) return *v;
    // Asking for a type not yet in the purse adds it with zero, which is why this method is not
    // const.
    _collectebleInventar.Add(type, 0);
    return 0;
}

void ContainerObject::AddCollectebleCount(CollectebleTypes type, int count) {
    int current = GetCollectebleCount(type);
    _collectebleInventar.Set(type, current + count);
}

void ContainerObject::RemoveCollectebleCount(CollectebleTypes type, int count) {
    // Removing 8 from a total of 5 stores -3.
    AddCollectebleCount(type, -count);
}

bool ContainerObject::IsConteinerEmpty() const {
    if (!_inventory.empty()) return false;
    // Reads with a default, so the check adds no entries; a zero or negative total counts as
    // empty.
    for (auto t : {CollectebleTypes::golds, CollectebleTypes::arrows, CollectebleTypes::bolts})
        if (_collectebleInventar.GetOr(t, 0) > 0) return false;
    return true;
}

}  // namespace QVTPC
