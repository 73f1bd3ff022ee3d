// Containers as objects of use: the one trade option they offer, the trade lists they
// lay out when an exchange starts and the confirmed exchange.
#include "core/records/ContainerObject.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/TradeElement.hpp"

namespace QVTPC {

namespace {

// A living partner (a merchant) exchanges only offers of equal value: what the user
// gives counts at the trader's buying share, what the trader gives at full price.
bool Balanced(ContainerObject& partner, ContainerObject& user) {
    auto* life = dynamic_cast<LifeObject*>(&partner);
    if (!life || life->IsDead()) return true;
    const float buy = GlobalSettings::Inst().GPSettings.BaseTraderBuyMultiplier;
    return TradeElement::OfferPrice(user.SelectedTradeElements(), buy) ==
           TradeElement::OfferPrice(partner.SelectedTradeElements(), 1.0f);
}

}  // namespace

std::vector<InteractiveObject::ActionAndDescription> ContainerObject::GenerateActionsForUser(int userID) {
    InteractionType t = _currentInteractionIo == InteractionType::tradeContainer
                            ? InteractionType::tradeConfirm
                            : InteractionType::tradeContainer;
    return {ActionAndDescription(t, std::string(EnumName(t)), userID, UniqID())};
}

void ContainerObject::StartActionByUser(InteractionType interactionType) {
    if (interactionType != InteractionType::tradeConfirm) {
        InteractiveObject::StartActionByUser(interactionType);
        return;
    }
    const int userID = _currentUserID;
    if (auto* user = lookup::FindAs<ContainerObject>(userID)) {
        // An offer laid out earlier can go stale (an item dropped, gold spent meanwhile):
        // moving it then would make goods out of nothing or leave a purse below zero.
        if (!TradeElement::OfferHeld(*user) || !TradeElement::OfferHeld(*this) || !Balanced(*this, *user)) {
            // Nothing moves; the trade goes on from freshly laid out lists.
            if (auto* hum = dynamic_cast<HumanoidObject*>(user); hum && hum->CurrentInterObject() == UniqID())
                hum->StartActionOnActiveObject(InteractionType::tradeContainer);
            return;
        }
        if (tradeRules) {
            tradeRules->Exchange(*this, *user);
        } else {
            // Each side's offer is taken out before it moves, so the exchange happens
            // once even when a listener of the moves starts another trade.
            auto given = std::move(user->_selectedTradeElements);
            user->_selectedTradeElements.clear();
            for (const auto& e : given) e->MoveTo(UniqID());
            auto taken = std::move(_selectedTradeElements);
            _selectedTradeElements.clear();
            for (const auto& e : taken) e->MoveTo(userID);
        }
    }
    StopUse(userID);
}

void ContainerObject::GeneratePosibleTradeElements() {
    _posibleTradeElements.clear();
    _selectedTradeElements.clear();
    if (tradeRules) {
        tradeRules->BuildContainerOffer(*this);
        return;
    }
    for (auto type : {CollectebleTypes::golds, CollectebleTypes::arrows, CollectebleTypes::bolts}) {
        const int count = _collectebleInventar.GetOr(type, 0);
        if (count > 0) _posibleTradeElements.push_back(std::make_shared<TradeElement>(UniqID(), type, count));
    }
    for (int id : _inventory) _posibleTradeElements.push_back(std::make_shared<TradeElement>(UniqID(), id));
}

}  // namespace QVTPC
