// Containers as objects of use: the one trade option they offer, the trade lists they
// lay out when an exchange starts and the confirmed exchange.
#include "core/records/ContainerObject.hpp"

#include "core/records/RecordLookup.hpp"
#include "objects/TradeElement.hpp"

namespace QVTPC {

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
