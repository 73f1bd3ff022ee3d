// Loading and querying the template catalogue. The JSON form mirrors the fields of the
// catalogue; enumerations may be written by name or by value, unknown fields are
// refused (a misspelt field would otherwise silently keep its default), and any error
// names the file and the JSON pointer of the offending value.
#include "core/database/GameDataBase.hpp"

#include <functional>

#include "core/database/ContentFields.hpp"
#include "core/records/HumAIKnowelegeBase.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Random.hpp"
#include "engine/platform/Resources.hpp"

namespace QVTPC {

using content::CheckKeys;
using content::OptEnum;
using content::ReqEnum;
using engine::json::JsonPlace;
using nlohmann::json;

// Owns the loaded catalogue. The static getters hand out raw pointers and references into it, so
// replacing or resetting it leaves those held by callers dangling.
std::unique_ptr<GameDataBase> GameDataBase::_instance;

// ---- scene template references -------------------------------------------------------

GameDataBase::PrefabRef GameDataBase::PrefabRef::FromResource(std::string name) {
    // Only the name is stored here; the resource is read by the first Get. An empty name gives a
    // reference that counts as empty.
    PrefabRef r;
    r.resource_ = std::move(name);
    return r;
}

GameDataBase::PrefabRef GameDataBase::PrefabRef::FromTree(json tree) {
    PrefabRef r;
    // The tree sits behind a shared pointer to const, so copies of the reference share one tree
    // instead of duplicating it. As tree_ is set from the start, Get returns it without looking at
    // any resource.
    r.tree_ = std::make_shared<const json>(std::move(tree));
    return r;
}

// Works as a lazy cache: a tree already held wins, otherwise the named resource is read once and
// kept. The cached members are mutable, so this const call may write to the object, and
// simultaneous first calls on one reference need outside locking.
const json* GameDataBase::PrefabRef::Get() const {
    if (tree_) return tree_.get();
    if (resource_.empty() || failed_) return nullptr;
    try {
        // Only this object receives the tree. A copy taken before the first load still has a null
        // tree_ and reads the resource again for itself, while a copy taken afterwards shares the
        // result.
        tree_ = std::make_shared<const json>(engine::Resources::LoadJson(resource_));
    } catch (const std::exception& e) {
        // Remembering the failure makes later calls return early, so a broken resource is neither
        // read again nor logged again through this reference.
        failed_ = true;
        engine::Debug::LogError(std::string("Scene template unavailable: ") + e.what());
        return nullptr;
    }
    return tree_.get();
}

// ---- parsing ----------------------------------------------------------------------------

namespace {

// The empty string stands for an unset field; GetArrowTrailMaterial, for one, turns it into a null
// pointer.
std::string OptStr(const json& j, std::string_view field, const JsonPlace& place) {
    return engine::json::Optional<std::string>(j, field, std::string(), place);
}

// A missing field and an explicit null both give an empty list, while any other value that is not
// an array is an error. Each element is converted with its own index in the place, so a bad third
// entry of "landing" is reported at landing/2.
std::vector<std::string> OptStrings(const json& j, std::string_view field, const JsonPlace& place) {
    std::vector<std::string> out;
    auto it = j.find(field);
    if (it == j.end() || it->is_null()) return out;
    JsonPlace p = place / field;
    engine::json::ExpectArray(*it, p);
    for (std::size_t i = 0; i < it->size(); ++i)
        out.push_back(engine::json::As<std::string>((*it)[i], p / i));
    return out;
}

// Follows the same rules as OptStrings. The numbers are not range-checked here; QuestesFromJson
// does that for quest indices once it knows how many quests there are.
std::vector<int> OptInts(const json& j, std::string_view field, const JsonPlace& place) {
    std::vector<int> out;
    auto it = j.find(field);
    if (it == j.end() || it->is_null()) return out;
    JsonPlace p = place / field;
    engine::json::ExpectArray(*it, p);
    for (std::size_t i = 0; i < it->size(); ++i) out.push_back(engine::json::As<int>((*it)[i], p / i));
    return out;
}

// Accepts four forms: missing or null and the empty string give an empty reference, a non-empty
// string names a resource, and an object is taken as an inline node tree. Anything else is an
// error that states the type found.
GameDataBase::PrefabRef ReadPrefab(const json& j, std::string_view field, const JsonPlace& place) {
    auto it = j.find(field);
    if (it == j.end() || it->is_null()) return {};
    if (it->is_string()) {
        const auto& name = it->get_ref<const std::string&>();
        if (name.empty()) return {};
        // The name is resolved now, though the tree is read later, so that a bad name stops the
        // catalogue from loading. The error is raised again through Fail because only this
        // function knows the field that holds the name.
        try {
            engine::Resources::ResolvePath(name);
        } catch (const engine::ContentError& e) {
            engine::json::Fail(place / field, e.what());
        }
        return GameDataBase::PrefabRef::FromResource(name);
    }
    if (it->is_object()) return GameDataBase::PrefabRef::FromTree(*it);
    engine::json::Fail(place / field, std::string("expected a template name or a node tree, found ") +
                                          std::string(engine::json::TypeName(*it)));
}

// Field sets of the template classes.
#define SKV_OBJECT_FIELDS "id", "name", "description", "icon", "prefub"
// These macros expand to bare comma-separated literals, so that each kind can splice the common
// names into its own CheckKeys list. A field newly read in ReadRpg or ReadLife must also be added
// to the matching macro, or documents that use it are refused.
#define SKV_RPG_FIELDS SKV_OBJECT_FIELDS, "basePrice", "paramBonus", "VisibilityMultiplier"
#define SKV_LIFE_FIELDS \
    SKV_RPG_FIELDS, "VoiceIndex", "Dexterity", "Strength", "DefenseBonus", "FractionConfig"

// Fills the part common to all nine template lists. The caller runs CheckKeys first, because only
// it knows the full key set of its kind. Of the fields read here only the name is required.
void ReadRpg(GameDataBase::DataForRPGObject& t, const json& j, const JsonPlace& place) {
    // The identity comes from the list position; an authored one is only checked for type.
    (void)engine::json::Optional<int>(j, "id", 0, place);
    t.name = engine::json::Require<std::string>(j, "name", place);
    t.description = OptStr(j, "description", place);
    t.icon = OptStr(j, "icon", place);
    t.prefub = ReadPrefab(j, "prefub", place);
    t.basePrice = engine::json::Optional<int>(j, "basePrice", 1, place);
    t.paramBonus = engine::json::Optional<float>(j, "paramBonus", 1.0f, place);
    t.VisibilityMultiplier = engine::json::Optional<float>(j, "VisibilityMultiplier", 1.0f, place);
    if (t.basePrice < 0) engine::json::Fail(place / "basePrice", "must not be negative");
    // Written as a negated comparison so that NaN is refused too; a plain test for less than zero
    // would let it through.
    if (!(t.VisibilityMultiplier >= 0.0f))
        engine::json::Fail(place / "VisibilityMultiplier", "must not be negative");
}

// VoiceIndex is not checked against the voices, which are read later; an index outside that list
// makes the sound lookups return nullptr.
void ReadLife(GameDataBase::Life& t, const json& j, const JsonPlace& place) {
    ReadRpg(t, j, place);
    t.VoiceIndex = engine::json::Optional<int>(j, "VoiceIndex", 0, place);
    t.Dexterity = engine::json::Optional<float>(j, "Dexterity", 0.0f, place);
    t.Strength = engine::json::Optional<float>(j, "Strength", 0.0f, place);
    t.DefenseBonus = engine::json::Optional<float>(j, "DefenseBonus", 0.0f, place);
    t.FractionConfig = OptStr(j, "FractionConfig", place);
}

// Animals and armoured monsters share one field set.
template <typename T>
void ReadAnimal(T& t, const json& j, const JsonPlace& p) {
    CheckKeys(j, p, {SKV_LIFE_FIELDS, "AttackMeleeDistBonus", "AttackTimeBonus"});
    ReadLife(t, j, p);
    t.AttackMeleeDistBonus = engine::json::Optional<float>(j, "AttackMeleeDistBonus", 0.0f, p);
    t.AttackTimeBonus = engine::json::Optional<float>(j, "AttackTimeBonus", 0.0f, p);
}

// T has to be named at each call, since it cannot be deduced when a lambda is passed for the
// std::function parameter. A missing or null list leaves out untouched.
template <typename T>
void ReadList(const json& doc, std::string_view field, const JsonPlace& root,
              std::vector<std::shared_ptr<T>>& out,
              const std::function<void(T&, const json&, const JsonPlace&)>& read) {
    auto it = doc.find(field);
    if (it == doc.end() || it->is_null()) return;
    JsonPlace p = root / field;
    engine::json::ExpectArray(*it, p);
    // Exactly 1000 entries fit, with offsets 0 to 999. One more in list 0 would get identity 1000,
    // which already belongs to the first entry of list 1.
    if (it->size() > static_cast<std::size_t>(GameDataBase::kIdsPerList))
        engine::json::Fail(p, "more than 1000 templates in one list");
    for (std::size_t i = 0; i < it->size(); ++i) {
        auto t = std::make_shared<T>();
        read(*t, (*it)[i], p / i);
        // Appending keeps the authored order, from which AssignIdentities derives the identities;
        // sorting or skipping entries here would renumber templates.
        out.push_back(std::move(t));
    }
}

}  // namespace

// Works in two passes: the first reads every quest, the second checks the indices in their
// conditions. The split is needed because a condition may name a quest that stands further down
// the list.
std::vector<GameDataBase::QuestData> GameDataBase::QuestesFromJson(const json& list, std::string_view fileLabel) {
    // The place is rebuilt from the file label, so errors read the same whether the table is
    // parsed alone or as part of FromJson.
    const JsonPlace p = JsonPlace{std::string(fileLabel)} / "_questes";
    engine::json::ExpectArray(list, p);
    std::vector<QuestData> questes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& q = list[i];
        JsonPlace qp = p / i;
        CheckKeys(q, qp, {"name", "startOnWorldInit", "description", "icon", "autoCompletConditions"});
        QuestData d;
        d.name = OptStr(q, "name", qp);
        d.startOnWorldInit = engine::json::Optional<bool>(q, "startOnWorldInit", false, qp);
        d.description = OptStr(q, "description", qp);
        d.icon = OptStr(q, "icon", qp);
        if (auto c = q.find("autoCompletConditions"); c != q.end() && !c->is_null()) {
            JsonPlace cp = qp / "autoCompletConditions";
            engine::json::ExpectArray(*c, cp);
            for (std::size_t k = 0; k < c->size(); ++k) {
                CheckKeys((*c)[k], cp / k, {"quests"});
                // Each array element is one alternative and its quests must all be completed. If
                // "quests" is left out the list is empty and nothing can fail, so RecalcQuestes
                // treats the condition as met.
                d.autoCompletConditions.push_back({OptInts((*c)[k], "quests", cp / k)});
            }
        }
        questes.push_back(std::move(d));
    }
    // Conditions must name quests of the table.
    for (std::size_t i = 0; i < questes.size(); ++i)
        for (std::size_t k = 0; k < questes[i].autoCompletConditions.size(); ++k)
            for (std::size_t n = 0; n < questes[i].autoCompletConditions[k].quests.size(); ++n) {
                int q = questes[i].autoCompletConditions[k].quests[n];
                // With three quests the valid indices are 0 to 2, so both -1 and 3 are refused.
                // RecalcQuestes relies on this and passes the numbers on unchecked.
                if (q < 0 || q >= static_cast<int>(questes.size()))
                    engine::json::Fail(p / i / "autoCompletConditions" / k / "quests" / n,
                                       "quest index " + std::to_string(q) + " is not in the quest list");
            }
    return questes;
}

// Builds the catalogue section by section, then assigns identities, then checks the links between
// people and weapons. Every section may be missing or null and then keeps its defaults. The result
// is handed out only when everything has passed; an exception on the way discards the half-built
// catalogue.
std::unique_ptr<GameDataBase> GameDataBase::FromJson(const json& doc, std::string_view fileLabel) {
    JsonPlace root{std::string(fileLabel)};
    CheckKeys(doc, root, {"_charsPhisMat",  "_arrowTrail",  "_pivotPointsSample", "_goldsSprite",
                          "_arrowsSprite",  "_boltsSprite", "_baseSoundEffects",  "_baseWeaponPrefubs",
                          "_chars",         "_collecteble", "_weapons",           "_animals",
                          "_foods",         "_intrObjs",    "_armoredMonsters",   "_noTradebleObjs",
                          "_housesVolumes", "_baseVoices",  "_comixes",           "_questes",
                          "BigMessages"});
    auto db = std::make_unique<GameDataBase>();

    if (auto it = doc.find("_charsPhisMat"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "_charsPhisMat";
        CheckKeys(*it, p, {"dynamicFriction", "staticFriction", "bounciness"});
        PhysicsMaterialData m;
        m.dynamicFriction = engine::json::Optional<float>(*it, "dynamicFriction", 0.0f, p);
        m.staticFriction = engine::json::Optional<float>(*it, "staticFriction", 0.0f, p);
        m.bounciness = engine::json::Optional<float>(*it, "bounciness", 0.0f, p);
        // Set only when the section is present, so an authored empty object gives a material of
        // zeros, while a missing section leaves the optional empty and GetCharsPhysMaterial
        // returns nullptr.
        db->_charsPhisMat = m;
    }
    db->_arrowTrail = OptStr(doc, "_arrowTrail", root);
    db->_pivotPointsSample = ReadPrefab(doc, "_pivotPointsSample", root);
    db->_goldsSprite = OptStr(doc, "_goldsSprite", root);
    db->_arrowsSprite = OptStr(doc, "_arrowsSprite", root);
    db->_boltsSprite = OptStr(doc, "_boltsSprite", root);

    if (auto it = doc.find("_baseSoundEffects"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "_baseSoundEffects";
        CheckKeys(*it, p, {"bowShoot", "crosbowShoot", "attackMeleeWeapon", "waterSplash", "landing"});
        BaseSoundEffects& s = db->_baseSoundEffects;
        s.bowShoot = OptStrings(*it, "bowShoot", p);
        s.crosbowShoot = OptStrings(*it, "crosbowShoot", p);
        s.attackMeleeWeapon = OptStrings(*it, "attackMeleeWeapon", p);
        s.waterSplash = OptStrings(*it, "waterSplash", p);
        s.landing = OptStrings(*it, "landing", p);
    }

    if (auto it = doc.find("_baseWeaponPrefubs"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "_baseWeaponPrefubs";
        engine::json::ExpectArray(*it, p);
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& e = (*it)[i];
            CheckKeys(e, p / i, {"Type", "Prefub"});
            BaseWeaponPrefub b;
            b.Type = ReqEnum<enums::WeaponTypes>(e, "Type", p / i);
            b.Prefub = ReadPrefab(e, "Prefub", p / i);
            // Duplicate types are accepted; Weapons::GetBasePrefub takes the first match, so the
            // order of this list matters.
            db->_baseWeaponPrefubs.push_back(std::move(b));
        }
    }

    // The order of the ReadList calls does not affect identities, which are fixed by the list
    // numbers in AssignIdentities.
    ReadList<Characters>(doc, "_chars", root, db->_chars,
                         [](Characters& t, const json& j, const JsonPlace& p) {
                             CheckKeys(j, p, {SKV_LIFE_FIELDS, "Cloth"});
                             ReadLife(t, j, p);
                             // Only the type is checked here, because the weapons are not read
                             // yet; the value is verified at the end of FromJson.
                             t.Cloth = engine::json::Optional<int>(j, "Cloth", -1, p);
                         });
    ReadList<Collecteble>(doc, "_collecteble", root, db->_collecteble,
                          [](Collecteble& t, const json& j, const JsonPlace& p) {
                              CheckKeys(j, p, {SKV_RPG_FIELDS, "type", "Count"});
                              ReadRpg(t, j, p);
                              t.type = ReqEnum<enums::CollectebleTypes>(j, "type", p);
                              t.Count = engine::json::Optional<int>(j, "Count", 10, p);
                              if (t.Count < 0) engine::json::Fail(p / "Count", "must not be negative");
                          });
    ReadList<Weapons>(doc, "_weapons", root, db->_weapons, [](Weapons& t, const json& j, const JsonPlace& p) {
        CheckKeys(j, p, {SKV_RPG_FIELDS, "type", "ParamRequirements"});
        ReadRpg(t, j, p);
        t.type = ReqEnum<enums::WeaponTypes>(j, "type", p);
        if (auto it = j.find("ParamRequirements"); it != j.end() && !it->is_null()) {
            JsonPlace rp = p / "ParamRequirements";
            engine::json::ExpectArray(*it, rp);
            for (std::size_t i = 0; i < it->size(); ++i) {
                CheckKeys((*it)[i], rp / i, {"Param", "Value"});
                ParamRequirement r;
                r.Param = ReqEnum<enums::SpecifedParams>((*it)[i], "Param", rp / i);
                r.Value = engine::json::Require<int>((*it)[i], "Value", rp / i);
                t.ParamRequirements.push_back(r);
            }
        }
    });
    ReadList<Animals>(doc, "_animals", root, db->_animals, ReadAnimal<Animals>);
    ReadList<Food>(doc, "_foods", root, db->_foods, [](Food& t, const json& j, const JsonPlace& p) {
        // Adds no fields of its own, but stays a separate class so that food can be selected by
        // type and makes its own kind of record.
        CheckKeys(j, p, {SKV_RPG_FIELDS});
        ReadRpg(t, j, p);
    });
    ReadList<Interectebel>(
        doc, "_intrObjs", root, db->_intrObjs, [](Interectebel& t, const json& j, const JsonPlace& p) {
            CheckKeys(j, p, {SKV_RPG_FIELDS, "InterObjectTypeOfObj"});
            ReadRpg(t, j, p);
            // Unlike the type of weapons and goods, this one may be left out and then means a bed.
            t.InterObjectTypeOfObj =
                OptEnum<enums::InterObjectTypes>(j, "InterObjectTypeOfObj", enums::InterObjectTypes::bed, p);
        });
    ReadList<ArmoredMonsters>(doc, "_armoredMonsters", root, db->_armoredMonsters,
                              ReadAnimal<ArmoredMonsters>);
    ReadList<NoTradeble>(doc, "_noTradebleObjs", root, db->_noTradebleObjs,
                         [](NoTradeble& t, const json& j, const JsonPlace& p) {
                             CheckKeys(j, p, {SKV_RPG_FIELDS});
                             ReadRpg(t, j, p);
                         });
    ReadList<HouseVolume>(doc, "_housesVolumes", root, db->_housesVolumes,
                          [](HouseVolume& t, const json& j, const JsonPlace& p) {
                              CheckKeys(j, p, {SKV_RPG_FIELDS});
                              ReadRpg(t, j, p);
                          });

    // A voice is found by its position, which Life::VoiceIndex refers to, so inserting one in the
    // middle shifts the voice of every template that points past it.
    if (auto it = doc.find("_baseVoices"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "_baseVoices";
        engine::json::ExpectArray(*it, p);
        for (std::size_t i = 0; i < it->size(); ++i) {
            CheckKeys((*it)[i], p / i, {"Prases"});
            BaseVoiceForLife v;
            if (auto pr = (*it)[i].find("Prases"); pr != (*it)[i].end() && !pr->is_null()) {
                JsonPlace pp = p / i / "Prases";
                engine::json::ExpectArray(*pr, pp);
                for (std::size_t k = 0; k < pr->size(); ++k) {
                    CheckKeys((*pr)[k], pp / k, {"ActionType", "Clip"});
                    BaseVoiceForLife::SingleVoice sv;
                    sv.ActionType = engine::json::Require<int>((*pr)[k], "ActionType", pp / k);
                    sv.Clip = OptStrings((*pr)[k], "Clip", pp / k);
                    v.Prases.push_back(std::move(sv));
                }
            }
            // An entry without phrases is still stored, which keeps the positions of the voices
            // after it.
            db->_baseVoices.push_back(std::move(v));
        }
    }

    if (auto it = doc.find("_comixes"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "_comixes";
        engine::json::ExpectArray(*it, p);
        for (std::size_t i = 0; i < it->size(); ++i) {
            // ReadPrefab looks its value up by field name, so each array element is wrapped in a
            // one-field object. A null element becomes an empty reference but keeps its place, and
            // GetComix indices stay equal to the authored positions.
            json holder = json::object({{"c", (*it)[i]}});
            db->_comixes.push_back(ReadPrefab(holder, "c", p / i));
        }
    }

    if (auto it = doc.find("_questes"); it != doc.end() && !it->is_null())
        db->_questes = QuestesFromJson(*it, fileLabel);

    if (auto it = doc.find("BigMessages"); it != doc.end() && !it->is_null()) {
        JsonPlace p = root / "BigMessages";
        engine::json::ExpectArray(*it, p);
        for (std::size_t i = 0; i < it->size(); ++i) {
            CheckKeys((*it)[i], p / i, {"Header", "Message", "Sprite"});
            db->BigMessages.push_back({OptStr((*it)[i], "Header", p / i), OptStr((*it)[i], "Message", p / i),
                                       OptStr((*it)[i], "Sprite", p / i)});
        }
    }

    // Must come after all nine lists are filled: _allPrefubs is a separate list of pointers, and a
    // template added later would have no proper identity and would not be found by Get.
    db->AssignIdentities();
    // A person's clothes are an armour it can wear from the start.
    for (std::size_t i = 0; i < db->_chars.size(); ++i) {
        const Characters& c = *db->_chars[i];
        if (c.Cloth == -1) continue;
        const JsonPlace p = root / "_chars" / i / "Cloth";
        // Cloth is an identity, and weapons are list 2, so 2005 means weapon 5. A value below 2000
        // wraps to a huge index here, which is harmless because the next condition tests the lower
        // bound first and the bounds are tested before the list is indexed.
        const auto w = static_cast<std::size_t>(c.Cloth - 2 * kIdsPerList);
        if (c.Cloth < 2 * kIdsPerList || w >= db->_weapons.size() ||
            db->_weapons[w]->type != enums::WeaponTypes::armor)
            engine::json::Fail(p, "must name an armour of the weapon templates, not " + std::to_string(c.Cloth));
        for (const ParamRequirement& r : db->_weapons[w]->ParamRequirements) {
            // Only strength and dexterity can be compared with the template. For any other
            // parameter the required value itself is used, so the requirement counts as met.
            const float has = r.Param == enums::SpecifedParams::strength  ? c.Strength
                              : r.Param == enums::SpecifedParams::dexterity ? c.Dexterity
                                                                            : static_cast<float>(r.Value);
            // The person's value is cut to a whole number before comparing: a strength of 11.9
            // counts as 11 and fails a requirement of 12.
            if (static_cast<int>(has) < r.Value)
                engine::json::Fail(p, "armour " + std::to_string(c.Cloth) + " needs more " +
                                          std::string(r.Param == enums::SpecifedParams::strength ? "strength"
                                                                                                : "dexterity") +
                                          " than the person has");
        }
    }
    return db;
}

// May be called again after the lists change, since it clears the combined list and overwrites
// every id.
void GameDataBase::AssignIdentities() {
    _allPrefubs.clear();
    // A generic lambda, because the lists hold different template classes. Each pointer converts
    // to the common base and shares ownership, so both lists refer to the same object.
    auto add = [this](auto& list, int i) {
        for (std::size_t j = 0; j < list.size(); ++j) {
            // Entry 5 of list 2 gets 2 * 1000 + 5 = 2005.
            list[j]->id = i * kIdsPerList + static_cast<int>(j);
            _allPrefubs.push_back(list[j]);
        }
    };
    // These list numbers are part of every stored identity and must not be reordered; the Cloth
    // check in FromJson also depends on weapons being number 2.
    add(_chars, 0);
    add(_collecteble, 1);
    add(_weapons, 2);
    add(_animals, 3);
    add(_foods, 4);
    add(_intrObjs, 5);
    add(_armoredMonsters, 6);
    add(_noTradebleObjs, 7);
    add(_housesVolumes, 8);
}

// ---- the loaded catalogue ------------------------------------------------------------

GameDataBase* GameDataBase::Instance() {
    // The instance is assigned only after parsing succeeds, so an exception leaves it null and the
    // next call tries again. An empty catalogue made for a missing resource is kept, however, and
    // a resource that appears later is seen only after Destroy.
    if (!_instance) {
        const std::string label = std::string(kResourceName) + ".json";
        if (engine::Resources::Exists(kResourceName))
            _instance = FromJson(engine::Resources::LoadJson(kResourceName), label);
        else
            _instance = std::make_unique<GameDataBase>();
    }
    return _instance.get();
}

// The catalogue is taken as it is, without assigning identities: one built by hand needs
// AssignIdentities first, or Get and GetAll will not see its templates. Passing null has the same
// effect as Destroy.
void GameDataBase::SetInstance(std::unique_ptr<GameDataBase> db) {
    _instance = std::move(db);
}
void GameDataBase::Destroy() {
    _instance.reset();
}

const GameDataBase::DataForRPGObject* GameDataBase::Get(int id) {
    // Returning before Instance is called means that asking for no template does not trigger
    // loading.
    if (id < 0) return nullptr;  // -1: no template
    for (const auto& p : Instance()->_allPrefubs)
        if (p->id == id) return p.get();
    return nullptr;
}

std::vector<const GameDataBase::DataForRPGObject*> GameDataBase::GetAll() {
    std::vector<const DataForRPGObject*> out;
    for (const auto& p : Instance()->_allPrefubs) out.push_back(p.get());
    return out;
}

// Compares the exact dynamic type, so asking for Animals does not return ArmoredMonsters although
// they derive from it. Results come in identity order.
std::vector<const GameDataBase::DataForRPGObject*> GameDataBase::GetAll(const std::type_info& type) {
    std::vector<const DataForRPGObject*> out;
    for (const auto& p : Instance()->_allPrefubs)
        if (typeid(*p) == type) out.push_back(p.get());
    return out;
}

std::vector<const GameDataBase::Characters*> GameDataBase::Chars() {
    std::vector<const Characters*> out;
    for (const auto& c : Instance()->_chars) out.push_back(c.get());
    return out;
}

const std::vector<GameDataBase::QuestData>* GameDataBase::Questes() {
    return &Instance()->_questes;
}

// An index outside the list gives nullptr. A valid index can still lead to an empty reference, so
// the tree from its Get needs a null check of its own.
const GameDataBase::PrefabRef* GameDataBase::GetComix(int index) {
    GameDataBase* db = Instance();
    if (index < 0 || index >= static_cast<int>(db->_comixes.size())) return nullptr;
    return &db->_comixes[static_cast<std::size_t>(index)];
}

const std::vector<GameDataBase::PrefabRef>& GameDataBase::GetAllComics() {
    return Instance()->_comixes;
}

const GameDataBase::BigMessageData* GameDataBase::GetMessage(int index) {
    GameDataBase* db = Instance();
    if (index < 0 || index >= static_cast<int>(db->BigMessages.size())) return nullptr;
    return &db->BigMessages[static_cast<std::size_t>(index)];
}

const GameDataBase::BaseSoundEffects* GameDataBase::BaseSounds() {
    return &Instance()->_baseSoundEffects;
}

// An unassigned material is nothing.
const GameDataBase::PhysicsMaterialData* GameDataBase::GetCharsPhysMaterial() {
    GameDataBase* db = Instance();
    return db->_charsPhisMat ? &*db->_charsPhisMat : nullptr;
}

const std::string* GameDataBase::GetArrowTrailMaterial() {
    GameDataBase* db = Instance();
    return db->_arrowTrail.empty() ? nullptr : &db->_arrowTrail;
}

// Never returns nullptr, unlike GetArrowTrailMaterial: an unassigned image comes back as a pointer
// to an empty string. Every type other than arrows and bolts gets the gold image.
const std::string* GameDataBase::GetCollectebleSprite(enums::CollectebleTypes type) {
    GameDataBase* db = Instance();
    switch (type) {
        case enums::CollectebleTypes::arrows:
            return &db->_arrowsSprite;
        case enums::CollectebleTypes::bolts:
            return &db->_boltsSprite;
        default:
            return &db->_goldsSprite;
    }
}

const std::string* GameDataBase::GetAudioEffectForAction(const LifeObject& life, std::int32_t actionType) {
    GameDataBase* db = Instance();
    const auto* tmpl = dynamic_cast<const Life*>(life.Config());
    // A record whose template is missing or is not a Life falls back to voice 0, which may itself
    // be absent when no voices are authored.
    int index = tmpl ? tmpl->VoiceIndex : 0;
    if (index < 0 || index >= static_cast<int>(db->_baseVoices.size())) return nullptr;
    return db->_baseVoices[static_cast<std::size_t>(index)].GetPhrase(actionType);
}

const std::vector<std::string>* GameDataBase::GetPhrasesForAction(const LifeObject& life, std::int32_t actionType) {
    GameDataBase* db = Instance();
    const auto* tmpl = dynamic_cast<const Life*>(life.Config());
    int index = tmpl ? tmpl->VoiceIndex : 0;
    if (index < 0 || index >= static_cast<int>(db->_baseVoices.size())) return nullptr;
    // Picks the entry by the same rule as GetPhrase, the first with this action and at least one
    // clip. The two must stay in step, or callers that draw for themselves would use a different
    // set of clips.
    for (const auto& p : db->_baseVoices[static_cast<std::size_t>(index)].Prases)
        if (p.ActionType == actionType && !p.Clip.empty()) return &p.Clip;
    return nullptr;
}

const std::string* GameDataBase::BaseVoiceForLife::GetPhrase(std::int32_t actionType) const {
    for (const auto& p : Prases) {
        // An entry without clips is passed over rather than ending the search, so a later entry
        // for the same action can still answer.
        if (p.ActionType != actionType || p.Clip.empty()) continue;
        // The clip list is known to be non-empty here, so there is always something to draw from.
        int i = engine::Random::Range(0, static_cast<int>(p.Clip.size()));
        return &p.Clip[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

const json* GameDataBase::Weapons::GetBasePrefub() const {
    for (const auto& b : Instance()->_baseWeaponPrefubs)
        if (b.Type == type) return b.Prefub.Get();
    return nullptr;
}

void GameDataBase::QuestData::RecalcQuestes(HumAIKnowelegeBase& memory) {
    const auto* quests = Questes();
    // Quests are visited once, in ascending order. Quest 3 that needs quest 1 is tested after
    // quest 1 has had its turn, but quest 1 that needs quest 3 is tested too early to notice a
    // completion made later in this pass and waits for the next call.
    for (std::size_t q = 0; q < quests->size(); ++q) {
        int quest = static_cast<int>(q);
        if (memory.IsQuestCompleted(quest)) continue;
        for (const auto& cond : (*quests)[q].autoCompletConditions) {
            // Stays true unless some needed quest is open. The conditions of a quest are
            // alternatives, the quests inside one condition are all required: with {1, 2} and {4},
            // completing 4 alone is enough.
            bool all = true;
            for (int need : cond.quests)
                if (!memory.IsQuestCompleted(need)) all = false;
            if (all) {
                memory.CompleteQuest(quest, true);
                // One fulfilled condition suffices; leaving the loop keeps CompleteQuest from
                // being called twice for the same quest when several hold.
                break;
            }
        }
    }
}

}  // namespace QVTPC
