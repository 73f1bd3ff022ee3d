// Faction table loading and the attack/help rules.
#include "ai/FractionConfig.hpp"

#include <deque>
#include <set>

#include "core/database/GameDataBase.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using engine::json::JsonPlace;

// The position of each name is its enum value; parsing and AttitudeName both rely on this order.
constexpr const char* kAttitudeNames[] = {"none", "defendAlways", "defendIfAttacked", "aggressive", "avoid"};

// Takes a name or a number: "aggressive" and 3 give the same attitude, while 5 or a name in
// different letter case is an error.
FractionConfig::Attitudes ParseAttitude(const json& v, const JsonPlace& place) {
    if (v.is_string()) {
        const auto s = v.get<std::string>();
        for (int i = 0; i < 5; ++i)
            if (s == kAttitudeNames[i]) return static_cast<FractionConfig::Attitudes>(i);
        engine::json::Fail(place, "unknown attitude \"" + s + "\"");
    }
    const int i = engine::json::As<int>(v, place);
    if (i < 0 || i > 4) engine::json::Fail(place, "attitude out of range: " + std::to_string(i));
    return static_cast<FractionConfig::Attitudes>(i);
}

// Names of the factions a faction document refers to.
std::vector<std::string> Referenced(const json& doc, const std::string& name) {
    // Load uses this to learn which files to read next, so only the names are checked here; the
    // attitudes wait for Build.
    std::vector<std::string> out;
    JsonPlace place(name);
    engine::json::ExpectObject(doc, place);
    // A missing or null list means no attitudes towards others and is not an error.
    if (!doc.contains("AttitudesToFraction") || doc["AttitudesToFraction"].is_null()) return out;
    const auto& arr = engine::json::RequireArray(doc, "AttitudesToFraction", place);
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const auto at = place / "AttitudesToFraction" / i;
        engine::json::ExpectObject(arr[i], at);
        out.push_back(engine::json::Require<std::string>(arr[i], "FractionConfig", at));
    }
    return out;
}

}  // namespace

const char* FractionConfig::AttitudeName(Attitudes a) {
    const auto i = static_cast<int>(a);
    return i >= 0 && i <= 4 ? kAttitudeNames[i] : "unknown";
}

// Works in two passes, because entries point straight at other factions: the first creates an
// object for each name, the second fills them in. Guards can thus name Bandits while Bandits name
// Guards, whichever comes first. An error on the way leaves the current table as it was, since the
// new one is local until the end.
void Fractions::Build(const std::map<std::string, json>& docs) {
    std::map<std::string, std::unique_ptr<FractionConfig>, std::less<>> table;
    for (const auto& [name, doc] : docs) {
        auto f = std::make_unique<FractionConfig>();
        f->name = name;
        table.emplace(name, std::move(f));
    }
    for (const auto& [name, doc] : docs) {
        JsonPlace place(name);
        engine::json::ExpectObject(doc, place);
        FractionConfig& f = *table.at(name);
        f.alwaysFightingState = engine::json::Optional<bool>(doc, "alwaysFightingState", false, place);
        f.disableLifeSimulation = engine::json::Optional<bool>(doc, "disableLifeSimulation", false, place);
        // The two flags are read before this, so a faction without a list still has them.
        if (!doc.contains("AttitudesToFraction") || doc["AttitudesToFraction"].is_null()) continue;
        const auto& arr = engine::json::RequireArray(doc, "AttitudesToFraction", place);
        for (std::size_t i = 0; i < arr.size(); ++i) {
            const auto at = place / "AttitudesToFraction" / i;
            engine::json::ExpectObject(arr[i], at);
            const auto other = engine::json::Require<std::string>(arr[i], "FractionConfig", at);
            auto it = table.find(other);
            // Load has already queued each referenced name, so this check matters for documents
            // handed to SetTable.
            if (it == table.end()) engine::json::Fail(at / "FractionConfig", "no faction named \"" + other + "\"");
            if (!arr[i].contains("Attitude")) engine::json::Fail(at, "missing field \"Attitude\"");
            f.AttitudesToFraction.push_back({it->second.get(), ParseAttitude(arr[i]["Attitude"], at / "Attitude")});
        }
    }
    // Moving the map keeps the faction objects at their addresses, so the pointers between them
    // stay valid. The objects of the previous table are destroyed here, and pointers to them must
    // not be used afterwards.
    _table = std::move(table);
}

// The `_fixed` flag stops Get and All from replacing this table with content, until Load or Reset
// clears it. It is set only once Build has succeeded.
void Fractions::SetTable(const std::map<std::string, json>& docs) {
    Build(docs);
    _fixed = true;
    _loadedFor = nullptr;
}

// Follows references outwards from the life templates. If a template names Guards, Guards name
// Bandits and Bandits name Guards again, two documents are read and the third entry is skipped.
// Each queued name carries who asked for it, so that a missing file can be reported with its
// origin.
void Fractions::Load() {
    std::map<std::string, json> docs;
    std::deque<std::pair<std::string, std::string>> pending;  // (faction, who names it)
    for (const auto* t : GameDataBase::GetAll<GameDataBase::Life>(true))
        if (!t->FractionConfig.empty())
            pending.emplace_back(t->FractionConfig, "template \"" + t->name + "\" (" + std::to_string(t->id) + ")");
    while (!pending.empty()) {
        // Taken by copy, because pop_front destroys the queue's own entry.
        auto [name, by] = pending.front();
        pending.pop_front();
        // Besides saving a second read, this ends the walk when factions name each other in a
        // circle.
        if (docs.contains(name)) continue;
        if (!engine::Resources::Exists(name))
            throw engine::ContentError(by + " names the faction \"" + name + "\", which has no content file " +
                                       name + ".json");
        json doc = engine::Resources::LoadJson(name);
        for (auto& other : Referenced(doc, name)) pending.emplace_back(other, "faction \"" + name + "\"");
        // Moved only after Referenced has read the document.
        docs.emplace(name, std::move(doc));
    }
    Build(docs);
    _fixed = false;
    // Recorded last, so a load that throws is tried again on the next Get or All; a different
    // catalogue instance also leads to a new load there.
    _loadedFor = GameDataBase::Instance();
}

// An empty name returns before any loading. Otherwise the first call may throw a content error,
// while a name missing from the loaded table just gives nullptr.
const FractionConfig* Fractions::Get(std::string_view name) {
    if (name.empty()) return nullptr;
    if (!_fixed && _loadedFor != GameDataBase::Instance()) Load();
    auto it = _table.find(name);
    return it == _table.end() ? nullptr : it->second.get();
}

// A record whose template is missing or is not a life template has no faction, just like one whose
// template leaves the name empty.
const FractionConfig* Fractions::Of(const LifeObject& life) {
    const auto* t = dynamic_cast<const GameDataBase::Life*>(GameDataBase::Get(life.PrefubId()));
    return t ? Get(t->FractionConfig) : nullptr;
}

// The factions come in name order, as the map keeps them; the pointers last only as long as the
// current table.
std::vector<const FractionConfig*> Fractions::All() {
    if (!_fixed && _loadedFor != GameDataBase::Instance()) Load();
    std::vector<const FractionConfig*> out;
    for (const auto& [name, f] : _table) out.push_back(f.get());
    return out;
}

// Destroys the factions, so pointers obtained earlier end here. Clearing `_fixed` lets the next
// Get or All load from content again.
void Fractions::Reset() {
    _table.clear();
    _loadedFor = nullptr;
    _fixed = false;
}

// Comparing addresses is enough because the table holds one object per name. The first matching
// entry wins if a faction is listed twice.
FractionConfig::Attitudes FExt::GetAttitudeTo(const FractionConfig* myFraction, const FractionConfig* fraction) {
    if (!myFraction || !fraction) return FractionConfig::Attitudes::none;
    for (const auto& a : myFraction->AttitudesToFraction)
        if (a.fractionConfig == fraction) return a.attitude;
    return FractionConfig::Attitudes::none;
}

// Returns the one who struck, not the one who was hurt. Each test can only rule help out, and a
// blow against `myLObj` itself is not handled here.
LifeObject* FExt::CheckAttackTarget(LifeObject& myLObj, const DamageParameters& damage) {
    if (damage.Target < 0 || damage.Source < 0 || damage.Target == myLObj.UniqID()) return nullptr;
    // Most listeners stand far from the blow: that test comes before the second look-up.
    auto* target = lookup::FindAs<LifeObject>(damage.Target);
    // Measured to the victim, not to the attacker: a victim 14 units away passes and one 16 away
    // does not, wherever the attacker stands.
    if (!target || engine::Vector3::Distance(target->Position(), myLObj.Position()) > kHelpDistance) return nullptr;
    auto* source = lookup::FindAs<LifeObject>(damage.Source);
    // Without the second test, a character that struck somebody it defends would be told to attack
    // itself.
    if (!source || source == &myLObj) return nullptr;
    if (!TPCObjectsManager::IsVisible(myLObj.UniqID(), target->UniqID())) return nullptr;
    const auto* mine = Fractions::Of(myLObj);
    const auto toTarget = GetAttitudeTo(mine, Fractions::Of(*target));
    // With defendIfAttacked, help comes only while the victim's own fight state is none; a victim
    // already in a fighting state gets none. With defendAlways that state does not matter.
    const bool help = toTarget == FractionConfig::Attitudes::defendAlways ||
                      (toTarget == FractionConfig::Attitudes::defendIfAttacked &&
                       target->CurrentFightState() == LifeObject::FightingStates::none);
    if (!help) return nullptr;
    // An attacker whom this character defends always is spared, even if the victim is defended
    // too. The weaker defendIfAttacked does not protect an attacker.
    if (GetAttitudeTo(mine, Fractions::Of(*source)) == FractionConfig::Attitudes::defendAlways) return nullptr;
    return source;
}

}  // namespace QVTPC
