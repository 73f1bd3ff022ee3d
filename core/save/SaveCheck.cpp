// Invariant checks of a stored world (see SaveCheck.hpp).
#include "core/save/SaveCheck.hpp"

#include <unordered_map>
#include <vector>

#include "core/save/SaveError.hpp"

namespace QVTPC::save {

namespace {

constexpr std::int32_t kMaxIdentity = 9999;

std::string Rec(const StoredRecord& r) {
    return "record " + std::to_string(r._uniqID) + " (" + std::string(StreamName(r.cls)) + ")";
}

template <typename K, typename V>
std::optional<std::string> DuplicateKey(const StoredRecord& r, const char* member,
                                        const std::optional<StoredDict<K, V>>& d) {
    if (!d) return std::nullopt;
    for (std::size_t i = 0; i < d->entries.size(); ++i)
        for (std::size_t j = i + 1; j < d->entries.size(); ++j)
            if (d->entries[i].first == d->entries[j].first)
                return Rec(r) + ": " + member + " holds the key " + std::to_string(d->entries[i].first) +
                       " twice";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FindInvariantViolation(const StoredWorld& world) {
    std::unordered_map<std::int32_t, const StoredRecord*> byId;
    byId.reserve(world.records.size());
    int arenas = 0, clocks = 0;
    for (std::size_t i = 0; i < world.records.size(); ++i) {
        const auto& r = world.records[i];
        if (!r) return "record at position " + std::to_string(i) + " is null";
        if (r->_uniqID < 0 || r->_uniqID > kMaxIdentity)
            return "record at position " + std::to_string(i) + " has identity " + std::to_string(r->_uniqID) +
                   " outside 0-" + std::to_string(kMaxIdentity);
        if (!byId.emplace(r->_uniqID, &*r).second)
            return "identity " + std::to_string(r->_uniqID) + " is used twice";
        if (r->cls == RecordClass::ArenaObject) ++arenas;
        if (r->cls == RecordClass::WeatherObject) ++clocks;
    }
    auto player = byId.find(0);
    if (player == byId.end()) return std::string("there is no player: no record has identity 0");
    if (player->second->cls != RecordClass::HumanoidObject)
        return "the record with identity 0 is a " + std::string(StreamName(player->second->cls)) +
               ", not a humanoid";
    if (arenas > 1) return "there are " + std::to_string(arenas) + " arena records";
    if (clocks > 1) return "there are " + std::to_string(clocks) + " world clock records";

    auto names = [&](std::int32_t id) { return byId.count(id) > 0; };
    std::unordered_map<std::int32_t, std::int32_t> carriedBy;
    for (const auto& slot : world.records) {
        const StoredRecord& r = *slot;
        auto missing = [&](const char* member, std::int32_t id) {
            return Rec(r) + ": " + member + " names identity " + std::to_string(id) +
                   ", which is not in the file";
        };
        if ((r.cls == RecordClass::HouseObject || r.cls == RecordClass::ArenaObject ||
             r.cls == RecordClass::WeatherObject) &&
            r._serializeblePosition)
            return Rec(r) + " has a stored pose; this kind of record never stores one";
        if (IsA(r.cls, RecordClass::ContainerObject) && r._inventory) {
            for (auto id : r._inventory->items) {
                auto it = byId.find(id);
                if (it == byId.end()) return missing("_inventory", id);
                if (!IsA(it->second->cls, RecordClass::TakebleObject))
                    return Rec(r) + ": _inventory holds " + Rec(*it->second) + ", which is not an item";
                auto [c, fresh] = carriedBy.emplace(id, r._uniqID);
                if (!fresh)
                    return "item " + std::to_string(id) + " is in the inventories of both " +
                           std::to_string(c->second) + " and " + std::to_string(r._uniqID);
                if (it->second->_serializeblePosition)
                    return Rec(*it->second) + " is carried by " + std::to_string(r._uniqID) +
                           " but has a stored pose";
            }
        }
        if (IsA(r.cls, RecordClass::ContainerObject))
            if (auto d = DuplicateKey(r, "_collectebleInventar", r._collectebleInventar)) return d;
        if (IsA(r.cls, RecordClass::LifeObject))
            if (auto d = DuplicateKey(r, "_specifidParams", r._specifidParams)) return d;
        if (r.cls == RecordClass::LockedContainerObj && r._keyId != -1 && !names(r._keyId))
            return missing("_keyId", r._keyId);
        if (IsA(r.cls, RecordClass::HumanoidObject)) {
            if (auto d = DuplicateKey(r, "_equipedAmmos", r._equipedAmmos)) return d;
            if (r._equipedAmmos)
                for (const auto& [slotType, id] : r._equipedAmmos->entries)
                    if (id != -1 && !names(id)) return missing("_equipedAmmos", id);
            if (r._humAiKnowelegeBase && r._humAiKnowelegeBase->_ownObjects)
                for (auto id : r._humAiKnowelegeBase->_ownObjects->items)
                    if (!names(id)) return missing("_ownObjects", id);
        }
        if (r.cls == RecordClass::KillQuestHandlerObject && r._targetIds)
            for (auto id : *r._targetIds)
                if (!names(id)) return missing("_targetIds", id);
        if (r.cls == RecordClass::ArenaObject && r.Fighters)
            for (auto id : r.Fighters->items)
                if (!names(id)) return missing("Fighters", id);
    }
    return std::nullopt;
}

void CheckInvariants(const StoredWorld& world) {
    if (auto v = FindInvariantViolation(world)) throw SaveError(*v);
}

}  // namespace QVTPC::save
