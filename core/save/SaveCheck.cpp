// Invariant checks and mends of a stored world (see SaveCheck.hpp).
#include "core/save/SaveCheck.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/save/SaveError.hpp"
#include "core/save/SaveJson.hpp"

namespace QVTPC::save {

namespace {

constexpr std::int32_t kMaxIdentity = 9999;
constexpr std::int32_t kInteractionNone = 101;
constexpr float kStartHomeRadius = 5.0f;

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

// ---- mending: finite floats --------------------------------------------------------

struct Point {
    float x = 0, y = 0, z = 0;
};

bool Finite(float v) {
    return std::isfinite(v);
}
bool FinitePosition(const Pose& p) {
    return Finite(p._posX) && Finite(p._posY) && Finite(p._posZ);
}
Point PositionOf(const Pose& p) {
    return {p._posX, p._posY, p._posZ};
}
std::string Text(const Point& p) {
    return "(" + FormatFloat(p.x) + ", " + FormatFloat(p.y) + ", " + FormatFloat(p.z) + ")";
}

class Mender {
  public:
    explicit Mender(StoredWorld& w) : w_(w) {
        for (const auto& r : w.records)
            if (r) ids_.insert(r->_uniqID);
        spawn_ = PlayerSpawn();
    }

    std::vector<WorldMend> Run() {
        for (auto& slot : w_.records)
            if (slot) {
                Links(*slot);
                Floats(*slot);
            }
        return std::move(out_);
    }

  private:
    void Note(WorldMend::Kind k, const StoredRecord& r, const std::string& what) {
        out_.push_back({k, Rec(r) + ": " + what});
    }
    bool Names(std::int32_t id) const { return ids_.count(id) > 0; }
    std::string Gone(const char* member, std::int32_t id) const {
        return std::string(member) + " names identity " + std::to_string(id) + ", which is not in the file";
    }

    // Drops the identities of `ids` that name nothing.
    template <typename List>
    void DropFrom(const StoredRecord& r, const char* member, List& ids, const char* meaning) {
        auto gone = [&](std::int32_t id) { return !Names(id); };
        for (auto id : ids)
            if (gone(id))
                Note(WorldMend::Kind::danglingReference, r, Gone(member, id) + "; dropped" + meaning);
        ids.erase(std::remove_if(ids.begin(), ids.end(), gone), ids.end());
    }

    void Links(StoredRecord& r) {
        using K = WorldMend::Kind;
        if (IsA(r.cls, RecordClass::ContainerObject) && r._inventory)
            DropFrom(r, "_inventory", r._inventory->items, "");
        if (r.cls == RecordClass::LockedContainerObj && r._keyId != -1 && !Names(r._keyId)) {
            Note(K::danglingReference, r,
                 Gone("_keyId", r._keyId) +
                     "; the lock goes with its key (as when a key is used up): the chest opens without one");
            r._keyId = -1;
        }
        if (IsA(r.cls, RecordClass::HumanoidObject)) {
            if (r._equipedAmmos) {
                auto& e = r._equipedAmmos->entries;
                auto gone = [&](const std::pair<std::int32_t, std::int32_t>& s) {
                    return s.second != -1 && !Names(s.second);
                };
                for (const auto& s : e)
                    if (gone(s))
                        Note(K::danglingReference, r,
                             Gone("_equipedAmmos", s.second) + "; slot " + std::to_string(s.first) +
                                 " is emptied");
                e.erase(std::remove_if(e.begin(), e.end(), gone), e.end());
            }
            if (r._humAiKnowelegeBase && r._humAiKnowelegeBase->_ownObjects)
                DropFrom(r, "_ownObjects", r._humAiKnowelegeBase->_ownObjects->items, "");
            if (r._currentInterObject >= 0 && !Names(r._currentInterObject)) {
                Note(K::danglingReference, r,
                     Gone("_currentInterObject", r._currentInterObject) + "; the humanoid uses nothing");
                r._currentInterObject = -1;
                r._currentInterInteractionHum = kInteractionNone;
            }
        }
        if (r.cls == RecordClass::KillQuestHandlerObject && r._targetIds)
            DropFrom(r, "_targetIds", *r._targetIds, " (a target that no longer exists counts as dead)");
        if (r.cls == RecordClass::ArenaObject && r.Fighters) DropFrom(r, "Fighters", r.Fighters->items, "");
    }

    // The player's home is where a new game put it; failing that, where it stands.
    Point PlayerSpawn() const {
        for (const auto& r : w_.records) {
            if (!r || r->_uniqID != 0 || !IsA(r->cls, RecordClass::HumanoidObject)) continue;
            if (r->_humAiKnowelegeBase && r->_humAiKnowelegeBase->_homePosition &&
                FinitePosition(*r->_humAiKnowelegeBase->_homePosition))
                return PositionOf(*r->_humAiKnowelegeBase->_homePosition);
            if (r->_serializeblePosition && FinitePosition(*r->_serializeblePosition))
                return PositionOf(*r->_serializeblePosition);
        }
        return {};
    }

    // The record's own home, when it has a finite one.
    std::optional<Point> HomeOf(const StoredRecord& r) const {
        if (IsA(r.cls, RecordClass::HumanoidObject) && r._humAiKnowelegeBase &&
            r._humAiKnowelegeBase->_homePosition && FinitePosition(*r._humAiKnowelegeBase->_homePosition))
            return PositionOf(*r._humAiKnowelegeBase->_homePosition);
        if (IsA(r.cls, RecordClass::Animals) && Finite(r._homePosX) && Finite(r._homePosY) &&
            Finite(r._homePosZ))
            return Point{r._homePosX, r._homePosY, r._homePosZ};
        return std::nullopt;
    }

    void Rotation(const StoredRecord& r, const std::string& member, Pose& p) {
        for (float* a : {&p._rotX, &p._rotY, &p._rotZ})
            if (!Finite(*a)) {
                Note(WorldMend::Kind::nonFiniteFloat, r, member + " holds a non-finite angle; set to 0");
                *a = 0;
            }
    }
    void Place(const StoredRecord& r, const std::string& member, Pose& p, const Point& to,
               const char* where) {
        if (!FinitePosition(p)) {
            Note(WorldMend::Kind::nonFiniteFloat, r,
                 member + " holds a non-finite position; moved to " + where + " " + Text(to));
            p._posX = to.x;
            p._posY = to.y;
            p._posZ = to.z;
        }
        Rotation(r, member, p);
    }

    void Floats(StoredRecord& r) {
        using K = WorldMend::Kind;
        const std::optional<Point> home = HomeOf(r);
        if (r._serializeblePosition) {
            if (home)
                Place(r, "_serializeblePosition", *r._serializeblePosition, *home, "its home");
            else
                Place(r, "_serializeblePosition", *r._serializeblePosition, spawn_, "the player's spawn");
        }
        // Where the record stands now, for the homes and places that are not finite.
        const Point here =
            r._serializeblePosition ? PositionOf(*r._serializeblePosition) : home.value_or(spawn_);
        if (IsA(r.cls, RecordClass::Animals) &&
            !(Finite(r._homePosX) && Finite(r._homePosY) && Finite(r._homePosZ))) {
            Note(K::nonFiniteFloat, r,
                 "_homePosX/Y/Z hold a non-finite home; set to its position " + Text(here));
            r._homePosX = here.x;
            r._homePosY = here.y;
            r._homePosZ = here.z;
        }
        if (IsA(r.cls, RecordClass::LifeObject) && r._specifidParams) {
            auto& e = r._specifidParams->entries;
            auto bad = [](const std::pair<std::int32_t, float>& p) { return !Finite(p.second); };
            for (const auto& p : e)
                if (bad(p))
                    Note(K::nonFiniteFloat, r,
                         "_specifidParams holds a non-finite value for parameter " + std::to_string(p.first) +
                             "; it goes back to its default");
            e.erase(std::remove_if(e.begin(), e.end(), bad), e.end());
        }
        if (IsA(r.cls, RecordClass::HumanoidObject) && r._humAiKnowelegeBase) {
            auto& kb = *r._humAiKnowelegeBase;
            if (!Finite(kb._homePositionRandom)) {
                Note(K::nonFiniteFloat, r, "_homePositionRandom is not finite; set to 5");
                kb._homePositionRandom = kStartHomeRadius;
            }
            if (kb._homePosition) Place(r, "_homePosition", *kb._homePosition, here, "its position");
            if (kb._currentAIJob && kb._currentAIJob->_position)
                Place(r, "_currentAIJob._position", *kb._currentAIJob->_position, here, "its position");
            if (kb._aiJobsList)
                for (std::size_t i = 0; i < kb._aiJobsList->items.size(); ++i) {
                    auto& job = kb._aiJobsList->items[i];
                    if (job && job->_position)
                        Place(r, "_aiJobsList[" + std::to_string(i) + "]._position", *job->_position, here,
                              "its position");
                }
        }
    }

    StoredWorld& w_;
    std::unordered_set<std::int32_t> ids_;
    Point spawn_;
    std::vector<WorldMend> out_;
};

}  // namespace

std::vector<std::string> FindInvariantViolations(const StoredWorld& world) {
    std::vector<std::string> out;
    std::unordered_map<std::int32_t, const StoredRecord*> byId;
    byId.reserve(world.records.size());
    int arenas = 0, clocks = 0;
    for (std::size_t i = 0; i < world.records.size(); ++i) {
        const auto& r = world.records[i];
        if (!r) {
            out.push_back("record at position " + std::to_string(i) + " is null");
            continue;
        }
        if (r->_uniqID < 0 || r->_uniqID > kMaxIdentity)
            out.push_back("record at position " + std::to_string(i) + " has identity " +
                          std::to_string(r->_uniqID) + " outside 0-" + std::to_string(kMaxIdentity));
        else if (!byId.emplace(r->_uniqID, &*r).second)
            out.push_back("identity " + std::to_string(r->_uniqID) + " is used twice");
        if (r->cls == RecordClass::ArenaObject) ++arenas;
        if (r->cls == RecordClass::WeatherObject) ++clocks;
    }
    auto player = byId.find(0);
    if (player == byId.end())
        out.push_back("there is no player: no record has identity 0");
    else if (player->second->cls != RecordClass::HumanoidObject)
        out.push_back("the record with identity 0 is a " + std::string(StreamName(player->second->cls)) +
                      ", not a humanoid");
    if (arenas > 1) out.push_back("there are " + std::to_string(arenas) + " arena records");
    if (clocks > 1) out.push_back("there are " + std::to_string(clocks) + " world clock records");

    auto names = [&](std::int32_t id) { return byId.count(id) > 0; };
    std::unordered_map<std::int32_t, std::int32_t> carriedBy;
    for (const auto& slot : world.records) {
        if (!slot) continue;
        const StoredRecord& r = *slot;
        auto missing = [&](const char* member, std::int32_t id) {
            out.push_back(Rec(r) + ": " + member + " names identity " + std::to_string(id) +
                          ", which is not in the file");
        };
        if ((r.cls == RecordClass::HouseObject || r.cls == RecordClass::ArenaObject ||
             r.cls == RecordClass::WeatherObject) &&
            r._serializeblePosition)
            out.push_back(Rec(r) + " has a stored pose; this kind of record never stores one");
        if (IsA(r.cls, RecordClass::ContainerObject) && r._inventory) {
            for (auto id : r._inventory->items) {
                auto it = byId.find(id);
                if (it == byId.end()) {
                    missing("_inventory", id);
                    continue;
                }
                if (!IsA(it->second->cls, RecordClass::TakebleObject)) {
                    out.push_back(Rec(r) + ": _inventory holds " + Rec(*it->second) +
                                  ", which is not an item");
                    continue;
                }
                auto [c, fresh] = carriedBy.emplace(id, r._uniqID);
                if (!fresh)
                    out.push_back("item " + std::to_string(id) + " is in the inventories of both " +
                                  std::to_string(c->second) + " and " + std::to_string(r._uniqID));
                else if (it->second->_serializeblePosition)
                    out.push_back(Rec(*it->second) + " is carried by " + std::to_string(r._uniqID) +
                                  " but has a stored pose");
            }
        }
        if (IsA(r.cls, RecordClass::ContainerObject))
            if (auto d = DuplicateKey(r, "_collectebleInventar", r._collectebleInventar)) out.push_back(*d);
        if (IsA(r.cls, RecordClass::LifeObject))
            if (auto d = DuplicateKey(r, "_specifidParams", r._specifidParams)) out.push_back(*d);
        if (r.cls == RecordClass::LockedContainerObj && r._keyId != -1 && !names(r._keyId))
            missing("_keyId", r._keyId);
        if (IsA(r.cls, RecordClass::HumanoidObject)) {
            if (auto d = DuplicateKey(r, "_equipedAmmos", r._equipedAmmos)) out.push_back(*d);
            if (r._equipedAmmos)
                for (const auto& [slotType, id] : r._equipedAmmos->entries)
                    if (id != -1 && !names(id)) missing("_equipedAmmos", id);
            if (r._humAiKnowelegeBase && r._humAiKnowelegeBase->_ownObjects)
                for (auto id : r._humAiKnowelegeBase->_ownObjects->items)
                    if (!names(id)) missing("_ownObjects", id);
            if (r._currentInterObject >= 0 && !names(r._currentInterObject))
                missing("_currentInterObject", r._currentInterObject);
        }
        if (r.cls == RecordClass::KillQuestHandlerObject && r._targetIds)
            for (auto id : *r._targetIds)
                if (!names(id)) missing("_targetIds", id);
        if (r.cls == RecordClass::ArenaObject && r.Fighters)
            for (auto id : r.Fighters->items)
                if (!names(id)) missing("Fighters", id);
    }
    return out;
}

std::optional<std::string> FindInvariantViolation(const StoredWorld& world) {
    auto all = FindInvariantViolations(world);
    if (all.empty()) return std::nullopt;
    return all.front();
}

void CheckInvariants(const StoredWorld& world) {
    if (auto v = FindInvariantViolation(world)) throw SaveError(*v);
}

std::vector<WorldMend> MendWorld(StoredWorld& world) {
    return Mender(world).Run();
}

}  // namespace QVTPC::save
