// Trading: starting a trade, laying goods out, balancing gold, the offers' values.
#include "story/Traiding.hpp"

#include <algorithm>

#include "core/records/ContainerObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/settings/GlobalSettings.hpp"

namespace QVTPC {

namespace {

using TT = TradeElement::TradeElemTypes;
using CT = enums::CollectebleTypes;
using IT = enums::InteractionType;

// Accepts null elements, which lets it be used directly as the test for erase_if on the offer
// lists.
bool IsGold(const std::shared_ptr<TradeElement>& e) {
    return e && e->TradeElType() == TT::collecteble && e->CollectType() == CT::golds;
}

float BuyShare() {
    return GlobalSettings::Inst().GPSettings.BaseTraderBuyMultiplier;
}

// The merchant's goods above the user's, gold left out.
long long OwedWithoutGold(ContainerObject& user, ContainerObject& partner) {
    // Above zero the user has to pay, below zero the partner. User goods priced at 40 against
    // partner goods at 100 give 60. The user's goods are priced at the buying multiplier, the
    // partner's at full value.
    long long b = 0;
    const float buy = BuyShare();
    for (const auto& e : user.SelectedTradeElements())
        if (e && !IsGold(e)) b -= e->GetPrice(buy);
    for (const auto& e : partner.SelectedTradeElements())
        if (e && !IsGold(e)) b += e->GetPrice(1.0f);
    return b;
}

}  // namespace

// Asks just whether the partner is alive, not whether it has the trading role. A body or a plain
// container gives false, and such a trade is not balanced with gold.
bool Traiding::IsMerchantTrade(ContainerObject& partner) {
    auto* life = dynamic_cast<LifeObject*>(&partner);
    return life && !life->IsDead();
}

// Stricter than IsMerchantTrade: it must be a living humanoid with trading among its active roles.
// It decides who a trade can be started with.
bool Traiding::IsMerchant(ContainerObject& partner) {
    auto* hum = dynamic_cast<HumanoidObject*>(&partner);
    if (!hum || hum->IsDead()) return false;
    const auto& roles = hum->HumAiKnowelegeBase().ActiveAiTemplates();
    return std::find(roles.begin(), roles.end(), HumAIKnowelegeBase::HumAITemplates::trading) != roles.end();
}

bool Traiding::StartTrade(HumanoidObject& user, HumanoidObject& merchant) {
    if (&user == &merchant || user.IsDead() || !IsMerchant(merchant)) return false;
    if (user.CurrentInterObject() >= 0 && user.CurrentInterObject() != merchant.UniqID()) return false;
    if (!merchant.CanBeUsed(user.UniqID())) return false;
    // The use itself, as any interactive object takes it; a living humanoid's own StartUse
    // opens a conversation instead.
    if (merchant.CurrentUserID() != user.UniqID() || user.CurrentInterObject() != merchant.UniqID())
        merchant.InteractiveObject::StartUse(user.UniqID());
    // Whether the use took hold is read from the merchant's user id. It has to be in place first,
    // since the next action works on the object the user is currently using.
    if (merchant.CurrentUserID() != user.UniqID()) return false;
    user.StartActionOnActiveObject(IT::tradeContainer);
    Refresh(user, merchant);
    return user.CurrentInterInteractionHum() == IT::tradeContainer;
}

// To be called after each change to the offers. It can be repeated without piling up gold, because
// the old gold is taken out before the sum is worked out again.
void Traiding::Refresh(ContainerObject& user, ContainerObject& partner) {
    ++revision;
    if (IsMerchantTrade(partner)) {
        auto& mine = user.SelectedTradeElements();
        auto& theirs = partner.SelectedTradeElements();
        std::erase_if(mine, IsGold);
        std::erase_if(theirs, IsGold);
        const long long b = OwedWithoutGold(user, partner);
        // Gold counts at face value, so this much gold on the owing side evens the values;
        // a side that lacks it adds nothing and the trade cannot be confirmed.
        if (b > 0 && user.GetCollectebleCount(CT::golds) >= b)
            mine.insert(mine.begin(), std::make_shared<TradeElement>(user.UniqID(), CT::golds, static_cast<int>(b)));
        else if (b < 0 && partner.GetCollectebleCount(CT::golds) >= -b)
            theirs.insert(theirs.begin(),
                          std::make_shared<TradeElement>(partner.UniqID(), CT::golds, static_cast<int>(-b)));
    }
    // Repeats the partner's current interaction after the lists are final, and only while this
    // user is the one using it.
    if (partner.CurrentUserID() == user.UniqID()) partner.StartActionByUser(partner.CurrentInteractionIo());
}

Traiding::Values Traiding::Evaluate(ContainerObject& user, ContainerObject& partner) {
    Values v;
    v.merchant = IsMerchantTrade(partner);
    v.myCost = TradeElement::OfferPrice(user.SelectedTradeElements(), BuyShare());
    v.otherCost = TradeElement::OfferPrice(partner.SelectedTradeElements(), 1.0f);
    // Other trades stop here, so the balance, the debt and the missing gold keep their initial
    // values.
    if (!v.merchant) return v;
    // The costs include gold already laid out, while `owed` leaves it out. Once Refresh has added
    // the sum, the trade is balanced although `owed` is still not zero.
    v.balanced = v.myCost == v.otherCost;
    v.owed = OwedWithoutGold(user, partner);
    if (!v.balanced) {
        if (v.owed > 0)
            v.missingGold = v.owed - std::max(0, user.GetCollectebleCount(CT::golds));
        else if (v.owed < 0)
            v.missingGold = -v.owed - std::max(0, partner.GetCollectebleCount(CT::golds));
        // A side with enough gold that is not laid out yet would give a negative number: 60 owed
        // and 80 held is -20, reported as 0.
        v.missingGold = std::max(0LL, v.missingGold);
    }
    return v;
}

void Traiding::Move(const std::shared_ptr<TradeElement>& elementRef, TradeElement::List& from,
                    TradeElement::List& to, int count) {
    // Held here: the caller's reference may be the list's own slot, which the erase frees.
    const std::shared_ptr<TradeElement> element = elementRef;
    if (!element || count <= 0) return;
    auto it = std::find(from.begin(), from.end(), element);
    // An element that is not in the source list changes nothing, so repeating a move does no harm.
    if (it == from.end()) return;
    // A single item moves as the same element, whatever the count.
    if (element->TradeElType() == TT::takebleItem) {
        from.erase(it);
        to.push_back(element);
        return;
    }
    // Of 30 arrows with a count of 10, the source keeps 20 and 10 move. Of 6 with a count of 10,
    // the element leaves the list and 6 move.
    int moved = element->CollectebleCount();
    if (moved <= count) {
        from.erase(it);
    } else {
        moved = count;
        element->SetCollectebleCount(element->CollectebleCount() - moved);
    }
    // Adds to a stack of the same kind if there is one, so moving goods back and forth does not
    // split them into several entries.
    for (auto& e : to)
        if (e && e->TradeElType() == TT::collecteble && e->CollectType() == element->CollectType()) {
            e->SetCollectebleCount(e->CollectebleCount() + moved);
            return;
        }
    // A new element is needed, because the old one may still be in the source list holding the
    // rest.
    to.push_back(std::make_shared<TradeElement>(element->ContainerID(), element->CollectType(), moved));
}

}  // namespace QVTPC
