// trade, buy, sell, unbuy, unsell, trade-confirm: the player's side of the trade screen.
#include "story/TradeCommands.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/ObjectsLinks.hpp"
#include "simulation/CommandTable.hpp"
#include "story/Traiding.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;
using TT = TradeElement::TradeElemTypes;
using CT = enums::CollectebleTypes;
using IT = enums::InteractionType;

// The first key names what did not happen ("trading", "moved" or "confirmed"), so a caller can
// test that one key for success or refusal. Without `extra` the default is null and nothing is
// merged in.
json Refused(const char* result, const std::string& reason, const std::string& message, json extra = {}) {
    json out = {{result, false}, {"reason", reason}, {"message", message}};
    if (extra.is_object()) out.update(extra);
    return out;
}

std::string Id(int id) {
    return std::to_string(id);
}

// Throws when there is no player, so the commands need no null test of their own.
HumanoidObject& Player() {
    auto* p = TPCObjectsManager::GetAs<HumanoidObject>(GlobalSettings::PlayerUniqID);
    if (!p) throw CommandError("there is no player");
    return *p;
}

// The partner of the player's running trade; refuses when the player is not trading.
ContainerObject& Partner(HumanoidObject& player) {
    // The partner is taken as a container, not as a humanoid, because a trade can also run with
    // one that is not a living merchant. The player's own interaction must be the trade; being
    // linked to a container is not enough.
    auto* partner = TPCObjectsManager::GetAs<ContainerObject>(player.CurrentInterObject());
    if (!partner || player.CurrentInterInteractionHum() != IT::tradeContainer)
        throw CommandError("the player is not trading (trade ID starts a trade with a merchant)");
    return *partner;
}

// Goods counted by kind and single items get different keys: "goods" with a count, or "item" with
// its template and name. Readers can tell them apart by which key is present.
json Element(const TradeElement& e, float multiplier) {
    if (e.TradeElType() == TT::collecteble)
        return {{"goods", std::string(EnumName(e.CollectType()))},
                {"count", e.CollectebleCount()},
                {"price", e.GetPrice(multiplier)}};
    // The record may be gone while the element is still listed; the name is then empty.
    const auto* r = TPCObjectsManager::Get(e.Id());
    return {{"item", e.Id()},
            {"template", e.PrefubId()},
            {"name", r ? r->GetName() : std::string()},
            {"price", e.GetPrice(multiplier)}};
}

json List(const TradeElement::List& list, float multiplier) {
    json out = json::array();
    for (const auto& e : list)
        if (e) out.push_back(Element(*e, multiplier));
    return out;
}

// The player's goods are priced with the trader's buying multiplier when the partner is a merchant
// and at full value otherwise. The partner's goods are listed at full value in both cases.
json State(HumanoidObject& player, ContainerObject& partner) {
    const auto v = Traiding::Evaluate(player, partner);
    const float mine = v.merchant ? GlobalSettings::Inst().GPSettings.BaseTraderBuyMultiplier : 1.0f;
    json out = {{"partner", partner.UniqID()},
                {"name", partner.GetName()},
                {"merchant", v.merchant},
                {"mine", {{"goods", List(player.PosibleTradeElements(), mine)},
                          {"offer", List(player.SelectedTradeElements(), mine)}}},
                {"theirs", {{"goods", List(partner.PosibleTradeElements(), 1.0f)},
                            {"offer", List(partner.SelectedTradeElements(), 1.0f)}}},
                {"myCost", v.myCost},
                {"otherCost", v.otherCost},
                {"balanced", v.balanced},
                {"confirm", player.GetAvalibleAction(IT::tradeConfirm) != nullptr},
                {"gold", {{"mine", player.GetCollectebleCount(CT::golds)},
                          {"theirs", partner.GetCollectebleCount(CT::golds)}}}};
    // These two keys appear just for an unbalanced trade. `owed` is positive when the player's
    // side is worth less: 40 against 100 gives 60, so the player is the payer.
    if (!v.balanced) {
        out["missingGold"] = v.missingGold;
        out["payer"] = v.owed > 0 ? "player" : "partner";
    }
    return out;
}

// An empty result means the object can be reached; otherwise the finished refusal is returned,
// ready to be passed on by the caller.
std::optional<json> OutOfReach(const HumanoidObject& user, const BaseTPCGameObject& obj) {
    if (TPCObjectsManager::CanBeUsedByDist(user, obj)) return std::nullopt;
    const float d = engine::Vector3::Distance(user.Position(), obj.Position());
    // snprintf cuts the text to fit the buffer, so an unusually long number cannot write past its
    // end.
    char text[96];
    std::snprintf(text, sizeof text, "record %d is %.1f m away; reach is %.1f m", obj.UniqID(),
                  static_cast<double>(d), static_cast<double>(TPCObjectsManager::UseDistance));
    return Refused("trading", "tooFar", text, {{"distance", d}, {"reach", TPCObjectsManager::UseDistance}});
}

// Without an id it shows the running trade, and Partner throws if there is none. With an id it
// starts one, and the checks go first so that the refusal can name the exact cause.
json Trade(CommandContext&, const Args& a) {
    HumanoidObject& player = Player();
    if (a.size() == 1) return State(player, Partner(player));
    auto& merchant = RecordArg<HumanoidObject>(a[1], "a humanoid");
    if (&merchant == &player) throw CommandError("the player cannot trade with itself");
    if (player.IsDead()) return Refused("trading", "dead", "the player is dead and cannot act");
    // Must come before the merchant test: IsMerchant is also false for the dead, and the player
    // would be told that the record does not trade.
    if (merchant.IsDead())
        return Refused("trading", "targetDead",
                       "record " + a[1] + " is dead; its body is looted with use 0 " + a[1]);
    if (!Traiding::IsMerchant(merchant))
        return Refused("trading", "notMerchant", "record " + a[1] + " does not trade");
    if (player.CurrentInterObject() == merchant.UniqID() &&
        player.CurrentInterInteractionHum() == IT::tradeContainer)
        throw CommandError("the player is already trading with " + a[1] + " (trade shows the lists)");
    if (ObjectsLinks::Conversation().DialogInProgress())
        return Refused("trading", "busy", "a conversation is running");
    // The merchant itself is let through, so a player already linked to it in some other
    // interaction can go on to trade.
    if (player.CurrentInterObject() >= 0 && player.CurrentInterObject() != merchant.UniqID())
        return Refused("trading", "usingAnother",
                       "the player is using " + Id(player.CurrentInterObject()) +
                           "; end it with interact 0 stopInteraction",
                       {{"object", player.CurrentInterObject()}});
    if (auto far = OutOfReach(player, merchant)) return *far;
    if (merchant.CurrentUserID() >= 0 && merchant.CurrentUserID() != player.UniqID())
        return Refused("trading", "busy", "record " + a[1] + " is busy with " + Id(merchant.CurrentUserID()));
    // StartTrade repeats part of these checks and adds its own, such as whether the merchant can
    // be used at all, so it can still fail here.
    if (!Traiding::StartTrade(player, merchant))
        return Refused("trading", "notStarted", "the trade with " + a[1] + " did not start");
    json out = {{"trading", true}};
    out.update(State(player, merchant));
    return out;
}

// What ITEM names: goods by kind, an item record, or the items of a template.
struct ItemArg {
    // ParseItem fills exactly one of these three. An empty optional or -1 means not given, and
    // MoveGoods tells the cases apart by that.
    std::optional<CT> goods;
    int record = -1;
    int prefub = -1;
};

ItemArg ParseItem(const std::string& text) {
    ItemArg out;
    if (text == "gold" || text == "golds") {
        out.goods = CT::golds;
    } else if (text == "arrows") {
        out.goods = CT::arrows;
    } else if (text == "bolts") {
        out.goods = CT::bolts;
    } else if (text.rfind("template:", 0) == 0) {
        // The rfind from position 0 tests for the prefix, which is 9 characters long:
        // "template:12" gives template 12. Negative numbers are refused because -1 stands for no
        // template.
        out.prefub = ParseInt(std::string_view(text).substr(9), "template");
        if (out.prefub < 0) throw CommandError("bad template \"" + text.substr(9) + "\"");
    } else {
        // Requiring digits makes "-5" or "12a" a bad item with a helpful message. The empty text
        // needs its own test, since all_of is true for an empty range.
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (!digits)
            throw CommandError("bad item \"" + text +
                               "\": an item record, template:ID, gold, arrows or bolts");
        out.record = ParseId(text);
    }
    return out;
}

// Why an item of `owner` cannot be laid out from its assortment: not its own, its
// equipment, a quest item.
json WhyNotOffered(const char* result, ContainerObject& owner, int itemId, bool merchantTrade) {
    // Called once the item was not found in the list. The tests run from the plainest cause to the
    // more special ones, and the last return covers an item that passes them all, for instance one
    // already laid out in the offer.
    auto* item = TPCObjectsManager::GetAs<TakebleObject>(itemId);
    if (!item || item->TakedBy() != owner.UniqID())
        return Refused(result, "notCarried", "item " + Id(itemId) + " is not among the goods of " + Id(owner.UniqID()));
    // Matters with a living merchant only; in other trades this is not given as the cause.
    if (merchantTrade && dynamic_cast<NoTradebleObject*>(item))
        return Refused(result, "notTradeable", "item " + Id(itemId) + " cannot be traded");
    if (auto* eq = dynamic_cast<EquipebleObject*>(item); eq && eq->EuipedBy() == owner.UniqID())
        return Refused(result, "equipped",
                       "item " + Id(itemId) + " is equipped by " + Id(owner.UniqID()) +
                           (owner.UniqID() == GlobalSettings::PlayerUniqID ? "; take it off first" : ""));
    return Refused(result, "notOffered", "item " + Id(itemId) + " is not on that list");
}

// Lays `count` of ITEM out from one list of `owner` to another.
json MoveGoods(const Args& a, bool fromPartner, bool toOffer) {
    // Serves buy, unbuy, sell and unsell. `fromPartner` picks whose goods they are, `toOffer` the
    // direction. Both lists belong to the same owner, so goods do not change hands here; that is
    // left to the confirmation.
    HumanoidObject& player = Player();
    if (player.IsDead()) return Refused("moved", "dead", "the player is dead and cannot act");
    ContainerObject& partner = Partner(player);
    ContainerObject& owner = fromPartner ? partner : player;
    auto& from = toOffer ? owner.PosibleTradeElements() : owner.SelectedTradeElements();
    auto& to = toOffer ? owner.SelectedTradeElements() : owner.PosibleTradeElements();
    const ItemArg item = ParseItem(a[1]);
    std::optional<int> count;
    if (a.size() == 3) {
        count = ParseInt(a[2], "count");
        if (*count <= 0) throw CommandError("bad count \"" + a[2] + "\": at least 1");
        // Refused as a bad argument before the lists are searched, because a record id names one
        // single item.
        if (item.record >= 0 && *count != 1) throw CommandError("an item record is one item; count must be 1");
    }
    const bool merchant = Traiding::IsMerchantTrade(partner);
    const char* where = toOffer ? "goods" : "offer";

    std::vector<std::shared_ptr<TradeElement>> picked;
    int amount = 0;
    if (item.goods) {
        // Traiding::Refresh removes gold from both offers and lays out the balancing sum anew, so
        // gold put there by hand would not stay.
        if (merchant && *item.goods == CT::golds)
            return Refused("moved", "goldBalances",
                           "gold is not laid out by hand with a merchant: it is added to balance the trade");
        auto it = std::find_if(from.begin(), from.end(), [&](const auto& e) {
            return e && e->TradeElType() == TT::collecteble && e->CollectType() == *item.goods;
        });
        const int have = it == from.end() ? 0 : (*it)->CollectebleCount();
        if (have <= 0)
            return Refused("moved", "notCarried",
                           "there are no " + a[1] + " in the " + where + " of " + Id(owner.UniqID()));
        amount = count.value_or(Traiding::kMoveStep);
        if (amount > have)
            return Refused("moved", "notEnough",
                           "only " + std::to_string(have) + " " + a[1] + " in the " + where + " of " +
                               Id(owner.UniqID()),
                           {{"available", have}});
        // One step of the screen unless a count was asked: a stack of 10 or fewer moves whole.
        if (!count && have <= Traiding::kMoveStep) amount = have;
        picked.push_back(*it);
    } else {
        // Collects the matching elements first and moves nothing yet, so a refusal below leaves
        // both lists as they were.
        for (const auto& e : from)
            if (e && e->TradeElType() == TT::takebleItem &&
                (item.record >= 0 ? e->Id() == item.record : e->PrefubId() == item.prefub))
                picked.push_back(e);
        const int want = count.value_or(1);
        if (picked.empty()) {
            // The cause is looked up only when laying goods out. Taking something back out of the
            // offer fails simply because it is not there.
            if (item.record >= 0 && toOffer) return WhyNotOffered("moved", owner, item.record, merchant);
            // For a template, the first item of that kind in the owner's inventory serves as the
            // example, and the reason given is the one for that item.
            if (toOffer)
                for (int id : owner.InventoryRef())
                    if (const auto* r = TPCObjectsManager::Get(id); r && r->PrefubId() == item.prefub)
                        return WhyNotOffered("moved", owner, id, merchant);
            return Refused("moved", "notOffered",
                           "no " + a[1] + " in the " + where + " of " + Id(owner.UniqID()));
        }
        // It is all or nothing: asking for 3 when 2 match moves none and reports 2 as available.
        if (static_cast<int>(picked.size()) < want)
            return Refused("moved", "notEnough",
                           "only " + std::to_string(picked.size()) + " of " + a[1] + " in the " + where + " of " +
                               Id(owner.UniqID()),
                           {{"available", picked.size()}});
        // Keeps the first matches in list order; the vector can only shrink here, as the size was
        // checked above.
        picked.resize(static_cast<std::size_t>(want));
        amount = want;
    }
    // Loops over the copied pointers because Move erases from `from`, which would break a loop
    // over that list. Counted goods move in one call with the whole amount, items one by one.
    for (const auto& e : picked) Traiding::Move(e, from, to, item.goods ? amount : 1);
    // Has to follow the moves and come before State, so that the balancing gold in the answer
    // matches the new offers.
    Traiding::Refresh(player, partner);
    json out = {{"moved", true}, {"count", amount}};
    out.update(State(player, partner));
    return out;
}

// Works through the reasons the exchange could fail, then performs it as an interaction and judges
// the outcome from the state left behind.
json Confirm(CommandContext&, const Args&) {
    HumanoidObject& player = Player();
    if (player.IsDead()) return Refused("confirmed", "dead", "the player is dead and cannot act");
    ContainerObject& partner = Partner(player);
    // One empty side is allowed here; just two empty offers are refused.
    if (player.SelectedTradeElements().empty() && partner.SelectedTradeElements().empty())
        return Refused("confirmed", "nothingOffered", "neither side offers anything");
    if (!TradeElement::OfferHeld(player) || !TradeElement::OfferHeld(partner))
        return Refused("confirmed", "offerChanged",
                       "an offer names goods its side no longer holds; lay the goods out again");
    const auto v = Traiding::Evaluate(player, partner);
    if (!v.balanced) {
        // The same sign rule as in State: above zero the player has to pay. With 60 owed and 50
        // gold in hand, the message says the player lacks 10.
        const bool playerPays = v.owed > 0;
        return Refused("confirmed", "needGold",
                       std::string(playerPays ? "the player" : "the merchant") + " lacks " +
                           std::to_string(v.missingGold) + " gold to balance the trade",
                       {{"missing", v.missingGold}, {"payer", playerPays ? "player" : "partner"}});
    }
    if (!player.GetAvalibleAction(IT::tradeConfirm))
        return Refused("confirmed", "notOffered", "the partner does not offer to confirm now");
    // Both offers are written out before the action, because the exchange may change the lists and
    // the records they name.
    const json given =
        List(player.SelectedTradeElements(), v.merchant ? GlobalSettings::Inst().GPSettings.BaseTraderBuyMultiplier : 1.0f);
    const json received = List(partner.SelectedTradeElements(), 1.0f);
    // The id is kept so that the partner can be looked up again afterwards, without relying on the
    // old reference.
    const int partnerId = partner.UniqID();
    player.StartActionOnActiveObject(IT::tradeConfirm);
    // A completed exchange ends the use of the partner, so a link that is still there means it did
    // not take place.
    if (player.CurrentInterObject() == partnerId)
        return Refused("confirmed", "offerChanged", "the exchange did not happen; the goods were laid out again");
    // The partner may no longer be found after the exchange; its gold is then shown as 0.
    auto* after = TPCObjectsManager::GetAs<ContainerObject>(partnerId);
    return {{"confirmed", true},
            {"partner", partnerId},
            {"given", given},
            {"received", received},
            {"gold", {{"mine", player.GetCollectebleCount(CT::golds)},
                      {"theirs", after ? after->GetCollectebleCount(CT::golds) : 0}}}};
}

}  // namespace

// The four moving commands differ just in the two flags given to MoveGoods, owner first and
// direction second. They take one or two arguments, so three entries in the list, the name
// included, mean that a count was given.
void RegisterTradeCommands(CommandTable& t) {
    t.Add({"trade", "trade [ID]", 0, 1, true, Trade});
    t.Add({"buy", "buy ITEM [COUNT]", 1, 2, true,
           [](CommandContext&, const Args& a) { return MoveGoods(a, true, true); }});
    t.Add({"unbuy", "unbuy ITEM [COUNT]", 1, 2, true,
           [](CommandContext&, const Args& a) { return MoveGoods(a, true, false); }});
    t.Add({"sell", "sell ITEM [COUNT]", 1, 2, true,
           [](CommandContext&, const Args& a) { return MoveGoods(a, false, true); }});
    t.Add({"unsell", "unsell ITEM [COUNT]", 1, 2, true,
           [](CommandContext&, const Args& a) { return MoveGoods(a, false, false); }});
    t.Add({"trade-confirm", "trade-confirm", 0, 0, true, Confirm});
}

}  // namespace QVTPC
