// Dialog data: reading and checking the asset, the start and affordability tests and
// the actions of a dialog.
#include "story/DialogsData.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "ai/HumJobGeneratorHandler.hpp"
#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/database/ContentFields.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "engine/platform/Log.hpp"
#include "story/DialogController.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"

namespace QVTPC {

using nlohmann::json;
using engine::json::JsonPlace;
using content::CheckKeys;
using content::OptEnum;

// Turns a JSON document of conversations into typed records and then answers who may start one,
// who can pay for it and what it changes once spoken. FromJson reads the records, indexes them and
// cross-checks their references, in that order, because the check looks dialogs up through the
// index. Inst loads this shared instance on first use, and the static getters go through it. The
// index holds raw pointers into AllDialogs, so any code that adds, removes or moves dialogs must
// call BuildIndices before the next lookup. At play time CanBeStartedBy and the affordability
// tests only read the user's state, while ApplyActions changes both partners.
std::unique_ptr<DialogsData> DialogsData::inst;

namespace {

constexpr const char* kResource = "DialogsData";
// Exclusive limit: at exactly 5.0 between the two, ApplyActions still sets the kill job but does
// not ask the user's controller for melee.
constexpr float kFightDrawDistance = 5.0f;

// Where content says a dialog is, by its identity when it has one.
std::string DialogLabel(const DialogData& d) {
    return "dialog " + std::to_string(d.id);
}

int OptInt(const json& j, std::string_view f, int def, const JsonPlace& p) {
    return engine::json::Optional<int>(j, f, def, p);
}

// An absent or null list is read as empty, so callers need no presence test; any other value has
// to be an array.
std::vector<DialogData::CharItem> ReadItems(const json& j, std::string_view f, const JsonPlace& p) {
    std::vector<DialogData::CharItem> out;
    auto it = j.find(f);
    if (it == j.end() || it->is_null()) return out;
    engine::json::ExpectArray(*it, p / f);
    for (std::size_t i = 0; i < it->size(); ++i) {
        const JsonPlace ip = p / f / i;
        CheckKeys((*it)[i], ip, {"prefubID", "count"});
        // The template is mandatory, but a missing count means 1, so {"prefubID": 7} stands for
        // one item of template 7. An explicit 0 gets through here and is refused later by Check.
        out.push_back({engine::json::Require<int>((*it)[i], "prefubID", ip), OptInt((*it)[i], "count", 1, ip)});
    }
    return out;
}

// Works like ReadItems, but both fields are optional: a missing type means golds and a missing
// count means 0, which makes the entry harmless as a condition and as a change.
std::vector<DialogData::CharCollectebleItem> ReadGoods(const json& j, std::string_view f, const JsonPlace& p) {
    std::vector<DialogData::CharCollectebleItem> out;
    auto it = j.find(f);
    if (it == j.end() || it->is_null()) return out;
    engine::json::ExpectArray(*it, p / f);
    for (std::size_t i = 0; i < it->size(); ++i) {
        const JsonPlace ip = p / f / i;
        CheckKeys((*it)[i], ip, {"type", "count"});
        out.push_back({OptEnum((*it)[i], "type", enums::CollectebleTypes::golds, ip), OptInt((*it)[i], "count", 0, ip)});
    }
    return out;
}

// Accepts an area by name or by number, and a missing or null value means no restriction on place.
AreasTypes ReadArea(const json& j, const JsonPlace& p) {
    auto it = j.find("AreasType");
    if (it == j.end() || it->is_null()) return AreasTypes::everywhere;
    if (it->is_string()) {
        if (auto a = ParseAreaType(it->get<std::string>())) return *a;
        engine::json::Fail(p / "AreasType", "unknown area \"" + it->get<std::string>() + "\"");
    }
    const int v = engine::json::As<int>(*it, p / "AreasType");
    // The cast alone would accept any integer. Going from number to name and back through the
    // parser lets a value pass only if it has a name that parses.
    if (auto a = ParseAreaType(AreaTypeName(static_cast<AreasTypes>(v)))) return *a;
    engine::json::Fail(p / "AreasType", "undefined area " + std::to_string(v));
}

// Checks the shape and local values of one dialog. References to quests, templates and other
// dialogs are left to Check, since an answer may point to a dialog further down the document that
// has not been read yet.
DialogData ReadDialog(const json& j, const JsonPlace& p) {
    CheckKeys(j, p, {"id", "StartType", "conditionToStart", "actions", "dialog", "answers"});
    DialogData d;
    d.id = engine::json::Require<int>(j, "id", p);
    if (d.id < 0) engine::json::Fail(p / "id", "a dialog's identity is not negative");
    if (auto it = j.find("StartType"); it != j.end() && !it->is_null()) {
        const JsonPlace sp = p / "StartType";
        static const std::pair<const char*, DialogData::StartTypes> names[] = {
            {"manualyOnce", DialogData::StartTypes::manualyOnce},
            {"manualyRepiteble", DialogData::StartTypes::manualyRepiteble},
            {"autoStartByUse", DialogData::StartTypes::autoStartByUse},
            {"autoStartIfVisible", DialogData::StartTypes::autoStartIfVisible},
            {"autoStartEvryware", DialogData::StartTypes::autoStartEvryware}};
        bool found = false;
        // Either spelling selects the type: "autoStartByUse" and 2 give the same result. A value
        // of another JSON kind matches neither test and ends in the failure below.
        for (const auto& [name, type] : names) {
            if ((it->is_string() && it->get<std::string>() == name) ||
                (it->is_number_integer() && it->get<int>() == static_cast<int>(type))) {
                d.StartType = type;
                found = true;
            }
        }
        if (!found) engine::json::Fail(sp, "unknown start type " + it->dump());
    }
    if (auto it = j.find("conditionToStart"); it != j.end() && !it->is_null()) {
        const JsonPlace cp = p / "conditionToStart";
        CheckKeys(*it, cp,
                  {"activeQueste", "completedQueste", "items", "CharCollectebelItemChanges", "AreasType",
                   "MaxClothPrice", "MinClothPrice"});
        auto& c = d.conditionToStart;
        // The number conditions default to -1, which CanBeStartedBy takes as "not asked". Zero is
        // a real quest number, but a cloth price limit of 0 is ignored just like -1.
        c.activeQueste = OptInt(*it, "activeQueste", -1, cp);
        c.completedQueste = OptInt(*it, "completedQueste", -1, cp);
        c.items = ReadItems(*it, "items", cp);
        c.CharCollectebelItemChanges = ReadGoods(*it, "CharCollectebelItemChanges", cp);
        c.AreasType = ReadArea(*it, cp);
        c.MaxClothPrice = OptInt(*it, "MaxClothPrice", -1, cp);
        c.MinClothPrice = OptInt(*it, "MinClothPrice", -1, cp);
    }
    if (auto it = j.find("actions"); it != j.end() && !it->is_null()) {
        const JsonPlace ap = p / "actions";
        CheckKeys(*it, ap,
                  {"trading", "fighting", "activateQuest", "completeQuest", "CharSpecParamChanges",
                   "CharCollectebleItemChanges", "CharItemChanges"});
        auto& a = d.actions;
        a.trading = engine::json::Optional<bool>(*it, "trading", false, ap);
        a.fighting = engine::json::Optional<bool>(*it, "fighting", false, ap);
        a.activateQuest = OptInt(*it, "activateQuest", -1, ap);
        a.completeQuest = OptInt(*it, "completeQuest", -1, ap);
        if (auto ps = it->find("CharSpecParamChanges"); ps != it->end() && !ps->is_null()) {
            engine::json::ExpectArray(*ps, ap / "CharSpecParamChanges");
            for (std::size_t i = 0; i < ps->size(); ++i) {
                const JsonPlace pp = ap / "CharSpecParamChanges" / i;
                CheckKeys((*ps)[i], pp, {"charParam", "charParamDelta"});
                const float delta = engine::json::Optional<float>((*ps)[i], "charParamDelta", 0.0f, pp);
                // NaN fails the >= 0 comparison in Affordable, so the dialog could never be paid
                // for, and an infinite delta would be added to the character's parameter for good.
                if (!std::isfinite(delta)) engine::json::Fail(pp / "charParamDelta", "must be finite");
                a.CharSpecParamChanges.push_back(
                    {OptEnum((*ps)[i], "charParam", enums::SpecifedParams::dexterity, pp), delta});
            }
        }
        a.CharCollectebleItemChanges = ReadGoods(*it, "CharCollectebleItemChanges", ap);
        a.CharItemChanges = ReadItems(*it, "CharItemChanges", ap);
    }
    if (auto it = j.find("dialog"); it != j.end() && !it->is_null()) {
        engine::json::ExpectArray(*it, p / "dialog");
        for (std::size_t i = 0; i < it->size(); ++i) {
            const JsonPlace lp = p / "dialog" / i;
            CheckKeys((*it)[i], lp, {"replicKey", "isPlayersReplic", "addToLog"});
            DialogData::ReplicDate r;
            r.replicKey = engine::json::Require<std::string>((*it)[i], "replicKey", lp);
            if (r.replicKey.empty()) engine::json::Fail(lp / "replicKey", "a line needs a text key");
            r.isPlayersReplic = engine::json::Optional<bool>((*it)[i], "isPlayersReplic", false, lp);
            r.addToLog = engine::json::Optional<bool>((*it)[i], "addToLog", false, lp);
            d.dialog.push_back(std::move(r));
        }
    }
    if (auto it = j.find("answers"); it != j.end() && !it->is_null()) {
        engine::json::ExpectArray(*it, p / "answers");
        for (std::size_t i = 0; i < it->size(); ++i) {
            const JsonPlace lp = p / "answers" / i;
            CheckKeys((*it)[i], lp, {"replicKey", "nextDialogID"});
            DialogData::Answer a;
            a.replicKey = engine::json::Require<std::string>((*it)[i], "replicKey", lp);
            // -1 marks an answer without a continuation; nextDialog turns it into null and Check
            // skips its existence test.
            a.nextDialogID = OptInt((*it)[i], "nextDialogID", -1, lp);
            d.answers.push_back(std::move(a));
        }
    }
    return d;
}

// Everything a dialog names must exist.
void Check(const DialogsData& data, const JsonPlace& root) {
    const auto* quests = GameDataBase::Questes();
    const int questCount = quests ? static_cast<int>(quests->size()) : 0;
    // Valid numbers run from 0 to questCount - 1, plus -1 for "no quest". With 12 quests, 11
    // passes while 12 and -2 fail; without a quest table the count is 0 and just -1 passes.
    auto quest = [&](int q, const JsonPlace& at, const DialogData& d) {
        if (q >= questCount || q < -1)
            engine::json::Fail(at, DialogLabel(d) + ": quest " + std::to_string(q) + " is not in the quest table (" +
                                       std::to_string(questCount) + " quests)");
    };
    // Negative counts are let through on purpose: in CharItemChanges the sign gives the direction,
    // and ApplyActions moves the items from the user to the partner.
    auto item = [&](const DialogData::CharItem& it, const JsonPlace& at, const DialogData& d) {
        if (!GameDataBase::Get(it.prefubID))
            engine::json::Fail(at / "prefubID", DialogLabel(d) + ": no template " + std::to_string(it.prefubID));
        if (it.count == 0) engine::json::Fail(at / "count", DialogLabel(d) + ": a count of 0 moves nothing");
    };
    for (std::size_t i = 0; i < data.AllDialogs.size(); ++i) {
        const DialogData& d = data.AllDialogs[i];
        const JsonPlace p = root / "AllDialogs" / i;
        if (d.dialog.empty()) engine::json::Fail(p / "dialog", DialogLabel(d) + " has no lines");
        quest(d.conditionToStart.activeQueste, p / "conditionToStart" / "activeQueste", d);
        quest(d.conditionToStart.completedQueste, p / "conditionToStart" / "completedQueste", d);
        quest(d.actions.activateQuest, p / "actions" / "activateQuest", d);
        quest(d.actions.completeQuest, p / "actions" / "completeQuest", d);
        for (std::size_t k = 0; k < d.conditionToStart.items.size(); ++k)
            item(d.conditionToStart.items[k], p / "conditionToStart" / "items" / k, d);
        for (std::size_t k = 0; k < d.actions.CharItemChanges.size(); ++k)
            item(d.actions.CharItemChanges[k], p / "actions" / "CharItemChanges" / k, d);
        // A dialog without answers starts out as fine, since it simply ends after its lines. Once
        // there are answers, at least one must name an existing dialog to set this flag.
        bool leadsOn = d.answers.empty();
        for (std::size_t k = 0; k < d.answers.size(); ++k) {
            const int next = d.answers[k].nextDialogID;
            if (next == -1) continue;
            if (!data.Find(next))
                engine::json::Fail(p / "answers" / k / "nextDialogID",
                                   DialogLabel(d) + ": answer leads to dialog " + std::to_string(next) +
                                       ", which does not exist");
            leadsOn = true;
        }
        // An answer without a next dialog is never offered: answers that all lack one
        // would leave the player in a conversation with no way out.
        if (!leadsOn)
            engine::json::Fail(p / "answers", DialogLabel(d) + " has answers but none of them leads to a dialog");
    }
    for (std::size_t i = 0; i < data.NpcDatas.size(); ++i) {
        const auto& n = data.NpcDatas[i];
        const JsonPlace p = root / "NpcDatas" / i;
        // One test covers two errors: the cast yields null both for an unknown template and for a
        // template of some other kind.
        if (!dynamic_cast<const GameDataBase::Characters*>(GameDataBase::Get(n.NpcID)))
            engine::json::Fail(p / "NpcID", "template " + std::to_string(n.NpcID) + " is not a character");
        for (std::size_t k = 0; k < n.StartDialogs.size(); ++k)
            if (!data.Find(n.StartDialogs[k]))
                engine::json::Fail(p / "StartDialogs" / k, "character " + std::to_string(n.NpcID) +
                                                                " starts with dialog " +
                                                                std::to_string(n.StartDialogs[k]) +
                                                                ", which does not exist");
    }
}

bool Has(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The price of the armour the humanoid wears, or -1 without armour.
int ClothPrice(const HumanoidObject& hum) {
    const int id = hum.GetCurrentEquipedID(enums::EquipTypes::armor);
    if (id < 0) return -1;
    auto* armour = lookup::Find(id);
    // An equipped identity whose record cannot be found counts as no armour, so the price
    // conditions treat both cases alike.
    return armour ? armour->GetPrice() : -1;
}

// Moves up to `count` items of template `prefubID` from `from` to `to`, each by the
// item's take-by operation of the receiver; stops early when the giver runs out or an
// item cannot be taken.
void MoveItems(HumanoidObject& from, HumanoidObject& to, int prefubID, int count) {
    for (int n = 0; n < count; ++n) {
        // The list is fetched anew on each pass because the previous transfer may have taken its
        // first entry away; a list kept from before the loop could offer an item that has already
        // moved.
        const auto items = from.GetItemsByPrefubId(prefubID);
        if (items.empty()) return;
        auto* item = lookup::FindAs<TakebleObject>(items.front());
        if (!item) return;
        // A worn item comes off before it changes hands.
        if (auto* eq = dynamic_cast<EquipebleObject*>(item)) from.UnEquip(*eq);
        item->StartUse(to.UniqID());
        // The item's record may be gone after the take, so it is looked up again before the
        // pointer is used. A vanished record counts as moved; one that still exists without the
        // receiver as its holder stops the loop, which would otherwise retry the same item.
        if (lookup::Find(items.front()) && item->TakedBy() != to.UniqID()) return;
    }
}

}  // namespace

// ---- dialog ---------------------------------------------------------------------------

const DialogData* DialogData::Answer::nextDialog() const {
    return nextDialogID < 0 ? nullptr : DialogsData::GetDialog(nextDialogID);
}

// An empty list is satisfied by anyone. The size is cast to int so that the comparison stays
// signed: against an unsigned size a count of -2 would become a huge number and fail, whereas here
// it passes.
bool DialogData::CharItem::IsHumContain(const HumanoidObject& humUser, const std::vector<CharItem>& items) {
    for (const auto& it : items)
        if (static_cast<int>(humUser.GetItemsByPrefubId(it.prefubID).size()) < it.count) return false;
    return true;
}

// The conditions are joined by "and", and the first one that fails decides. Nothing is changed or
// reported, so callers may probe a dialog as often as they like.
bool DialogData::CanBeStartedBy(HumanoidObject& humUser, HumanoidObject& /*humNPC*/, bool forceRepiteble) const {
    const auto& c = conditionToStart;
    if (c.AreasType != AreasTypes::everywhere && !WorldAreasData::IsPointInArea(c.AreasType, humUser.Position()))
        return false;
    const int cloth = ClothPrice(humUser);
    // The upper limit is exclusive and ignores people without armour. With MaxClothPrice 100,
    // armour worth 99 passes, 100 is refused, and a price of -1 passes.
    if (c.MaxClothPrice > 0 && cloth >= 0 && cloth >= c.MaxClothPrice) return false;
    // The lower limit is inclusive and does demand armour. With MinClothPrice 50, armour worth 50
    // passes, while 49 or no armour is refused.
    if (c.MinClothPrice > 0 && (cloth < 0 || cloth < c.MinClothPrice)) return false;
    const auto& kb = humUser.HumAiKnowelegeBase();
    if (c.activeQueste >= 0 && !kb.IsQuestActive(c.activeQueste)) return false;
    if (c.completedQueste >= 0 && !kb.IsQuestCompleted(c.completedQueste)) return false;
    if (!CharItem::IsHumContain(humUser, c.items)) return false;
    for (const auto& g : c.CharCollectebelItemChanges)
        if (humUser.GetCollectebleCount(g.type) < g.count) return false;
    // A dialog is also withheld when its own effect is already in place: the quest it would
    // activate is running, or the one it would complete is done.
    if (actions.activateQuest >= 0 && kb.IsQuestActive(actions.activateQuest)) return false;
    if (actions.completeQuest >= 0 && kb.IsQuestCompleted(actions.completeQuest)) return false;
    // Every start type except manualyRepiteble is held once per user, self-starting ones included.
    // The memory is the completedDialogs list that ApplyActions fills; forceRepiteble bypasses
    // this test and no other.
    if (!forceRepiteble && StartType != StartTypes::manualyRepiteble && Has(kb.completedDialogs, id)) return false;
    return true;
}

// Shared body of the two public tests, which differ just in `report`. It returns at the first
// shortage, so the user hears of one missing thing at most.
bool DialogData::Affordable(HumanoidObject& humUser, bool report) const {
    for (const auto& p : actions.CharSpecParamChanges) {
        // A change is payable when the result does not drop below zero. With 30 points and a delta
        // of -50 the result is -20, so the test fails and the event names the full price of 50,
        // not the missing 20.
        if (humUser.GetParametr(p.charParam) + p.charParamDelta >= 0.0f) continue;
        if (report && p.charParam == enums::SpecifedParams::expPoints)
            humUser.OnInteractionFailureEvent(humUser.UniqID(), enums::FailureTypes::needExpPoint,
                                              static_cast<int>(-p.charParamDelta));
        return false;
    }
    for (const auto& g : actions.CharCollectebleItemChanges) {
        // The sum is formed in long long because a large holding plus a large gain could exceed
        // int, and signed overflow is undefined.
        if (static_cast<long long>(humUser.GetCollectebleCount(g.type)) + g.count >= 0) continue;
        if (report && g.type == enums::CollectebleTypes::golds)
            humUser.OnInteractionFailureEvent(humUser.UniqID(), enums::FailureTypes::needGold, -g.count);
        return false;
    }
    return CharItem::IsHumContain(humUser, conditionToStart.items);
}

bool DialogData::CheckActionsPosobility(HumanoidObject& humUser, HumanoidObject& /*humNPC*/) const {
    return Affordable(humUser, true);
}

bool DialogData::IsAffordable(HumanoidObject& humUser) const {
    return Affordable(humUser, false);
}

// Does not test affordability itself; CheckActionsPosobility or IsAffordable has to be asked
// beforehand. The dialog is marked as held first, because the trade and fight branches return
// early and would otherwise leave it unmarked.
void DialogData::ApplyActions(HumanoidObject& humUser, HumanoidObject& humNPC) const {
    auto& kb = humUser.HumAiKnowelegeBase();
    // Every identity is remembered, 0 included: a self-starting dialog 0 that was never
    // marked as held would open again after every conversation.
    if (id >= 0 && !Has(kb.completedDialogs, id)) kb.completedDialogs.push_back(id);
    // Trade wins over fighting when both are set, and either one skips the quest, parameter, goods
    // and item changes below.
    if (actions.trading) {
        DialogController::DialogInProgress = false;
        humUser.StartActionOnActiveObject(enums::InteractionType::tradeContainer);
        return;
    }
    if (actions.fighting) {
        DialogController::DialogInProgress = false;
        humNPC.StopUse(humUser.UniqID());
        humNPC.HumAiKnowelegeBase().SetCurrentAIJob(AIJobData(AIJobTypes::kill, humUser.UniqID()));
        if (engine::Vector3::Distance(humNPC.Position(), humUser.Position()) < kFightDrawDistance)
            if (auto* cc = CharacterController::GetController(&humUser))
                cc->AvalibleActions().DoActions(CCSingleActions::ToMeleeFight);
        return;
    }
    if (actions.activateQuest >= 0) kb.ActivateQuest(actions.activateQuest);
    if (actions.completeQuest >= 0) kb.CompleteQuest(actions.completeQuest, false);
    for (const auto& p : actions.CharSpecParamChanges)
        humUser.SetParametr(p.charParam, humUser.GetParametr(p.charParam) + p.charParamDelta);
    for (const auto& g : actions.CharCollectebleItemChanges) {
        if (g.count >= 0) {
            humUser.AddCollectebleCount(g.type, g.count);
            // A partner short of goods gives what it has: counts never go below zero.
            humNPC.RemoveCollectebleCount(g.type, std::min(g.count, humNPC.GetCollectebleCount(g.type)));
        } else {
            // The payment is capped by what the user holds, and the partner receives that same
            // amount. For a count of -30 with 20 in hand, 20 leave the user and 20 arrive.
            const int pay = std::min(-g.count, humUser.GetCollectebleCount(g.type));
            humUser.RemoveCollectebleCount(g.type, pay);
            humNPC.AddCollectebleCount(g.type, pay);
        }
    }
    for (const auto& it : actions.CharItemChanges) {
        // The sign picks the giver and MoveItems always gets a positive number: 2 brings two items
        // from the partner to the user, -2 sends two the other way.
        if (it.count > 0)
            MoveItems(humNPC, humUser, it.prefubID, it.count);
        else if (it.count < 0)
            MoveItems(humUser, humNPC, it.prefubID, -it.count);
    }
}

// ---- the asset ------------------------------------------------------------------------

std::unique_ptr<DialogsData> DialogsData::FromJson(const json& doc, std::string_view fileLabel) {
    const JsonPlace root{std::string(fileLabel)};
    CheckKeys(doc, root, {"AllDialogs", "NpcDatas"});
    auto data = std::make_unique<DialogsData>();
    std::set<int> ids;
    if (auto it = doc.find("AllDialogs"); it != doc.end() && !it->is_null()) {
        engine::json::ExpectArray(*it, root / "AllDialogs");
        for (std::size_t i = 0; i < it->size(); ++i) {
            DialogData d = ReadDialog((*it)[i], root / "AllDialogs" / i);
            // Identities must be unique because the index is keyed by them: emplace keeps the
            // first entry, so a second dialog with the same number could never be found.
            if (!ids.insert(d.id).second)
                engine::json::Fail(root / "AllDialogs" / i / "id", "dialog " + std::to_string(d.id) + " appears twice");
            data->AllDialogs.push_back(std::move(d));
        }
    }
    if (auto it = doc.find("NpcDatas"); it != doc.end() && !it->is_null()) {
        engine::json::ExpectArray(*it, root / "NpcDatas");
        for (std::size_t i = 0; i < it->size(); ++i) {
            const JsonPlace p = root / "NpcDatas" / i;
            CheckKeys((*it)[i], p, {"NpcID", "StartDialogs"});
            NpcData n;
            n.NpcID = engine::json::Require<int>((*it)[i], "NpcID", p);
            if (auto s = (*it)[i].find("StartDialogs"); s != (*it)[i].end() && !s->is_null()) {
                engine::json::ExpectArray(*s, p / "StartDialogs");
                for (std::size_t k = 0; k < s->size(); ++k)
                    n.StartDialogs.push_back(engine::json::As<int>((*s)[k], p / "StartDialogs" / k));
            }
            data->NpcDatas.push_back(std::move(n));
        }
    }
    // Indexing waits until both lists are complete, since growing AllDialogs can move its elements
    // and leave stored pointers dangling.
    data->BuildIndices();
    Check(*data, root);
    return data;
}

DialogsData& DialogsData::Inst() {
    if (!inst) {
        if (!engine::Resources::Exists(kResource)) {
            engine::Debug::LogWarning("No dialog data (" + std::string(kResource) + "): nobody has anything to say");
            inst = std::make_unique<DialogsData>();
        } else {
            inst = FromJson(engine::Resources::LoadJson(kResource), std::string(kResource) + ".json");
        }
    }
    return *inst;
}

// Takes ownership and rebuilds the index, so a caller may fill the public lists by hand. The
// references are not run through Check here. Passing null has the effect of Reset, and dialog
// pointers obtained from the previous instance become invalid.
void DialogsData::SetInstance(std::unique_ptr<DialogsData> data) {
    inst = std::move(data);
    if (inst) inst->BuildIndices();
}

void DialogsData::Reset() {
    inst.reset();
}

// Starts from scratch each time, so it can be called after any edit. The dialogs must be indexed
// before the characters, whose start lists are resolved through Find.
void DialogsData::BuildIndices() {
    _dialogs.clear();
    _dialogsByChars.clear();
    for (const auto& d : AllDialogs) _dialogs.emplace(d.id, &d);
    for (const auto& n : NpcDatas) {
        // Several entries for one character are merged into a single list in document order. A
        // start dialog that does not exist is left out of the index but stays in NpcDatas.
        auto& list = _dialogsByChars[n.NpcID];
        for (int id : n.StartDialogs)
            if (const DialogData* d = Find(id)) list.push_back(d);
    }
}

const DialogData* DialogsData::Find(int id) const {
    auto it = _dialogs.find(id);
    return it == _dialogs.end() ? nullptr : it->second;
}

// The list is a copy, but its pointers still refer to AllDialogs, so they should not be kept
// across an authoring call or a change of instance.
std::vector<const DialogData*> DialogsData::ForChar(int idChar) const {
    auto it = _dialogsByChars.find(idChar);
    return it == _dialogsByChars.end() ? std::vector<const DialogData*>{} : it->second;
}

const DialogData* DialogsData::GetDialog(int id) {
    return Inst().Find(id);
}

std::vector<const DialogData*> DialogsData::GetCharDialogs(int idChar) {
    return Inst().ForChar(idChar);
}

DialogData::ReplicDate DialogsData::CreateNewReplica() {
    return {"dialogFailedTextKey", false, false};
}

// Takes one more than the highest identity and leaves gaps unused: 0, 3 and 7 give 8, and an empty
// list gives 0. The placeholder line is there because Check refuses a dialog without lines.
int DialogsData::CreateDialog() {
    int id = 0;
    for (const auto& d : AllDialogs) id = std::max(id, d.id + 1);
    DialogData d;
    d.id = id;
    d.dialog.push_back(CreateNewReplica());
    AllDialogs.push_back(std::move(d));
    BuildIndices();
    return id;
}

// Clears the references along with the dialog, so none is left pointing to a missing identity.
// Answers that led to it stay in place with -1, keeping their text for the author to redirect.
// Erasing shifts the later dialogs in memory, hence the rebuild.
void DialogsData::RemoveDialog(int id) {
    std::erase_if(AllDialogs, [id](const DialogData& d) { return d.id == id; });
    for (auto& n : NpcDatas) std::erase(n.StartDialogs, id);
    for (auto& d : AllDialogs)
        for (auto& a : d.answers)
            if (a.nextDialogID == id) a.nextDialogID = -1;
    BuildIndices();
}

// Extends the first entry of the character or creates one. Neither number is checked: an unknown
// dialog is stored but not returned by ForChar, and adding the same dialog twice lists it twice.
void DialogsData::AddDialogToChar(int charId, int dialogId) {
    for (auto& n : NpcDatas)
        if (n.NpcID == charId) {
            n.StartDialogs.push_back(dialogId);
            BuildIndices();
            return;
        }
    NpcDatas.push_back({charId, {dialogId}});
    BuildIndices();
}

}  // namespace QVTPC
