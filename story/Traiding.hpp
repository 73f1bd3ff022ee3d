// Trading between the player (or any humanoid) and a partner container: starting a trade
// with a merchant, laying goods out between the assortments and the offers, the gold
// that balances an exchange with a living merchant, and what the two offers are worth.
// The trade screen and the command channel both work through these, so a click and a
// command leave the same lists behind.
#pragma once

#include <string>

#include "objects/TradeElement.hpp"

namespace QVTPC {

class ContainerObject;
class HumanoidObject;

class Traiding {
  public:
    // Goods move between an assortment and an offer 10 at a time (a smaller stack whole).
    static constexpr int kMoveStep = 10;

    // A living partner that is not dead: the exchange must balance in value.
    static bool IsMerchantTrade(ContainerObject& partner);
    // A living humanoid with the trading role.
    static bool IsMerchant(ContainerObject& partner);

    // `user` opens a trade with the merchant it stands by (as the dialog's trading action
    // and the "tradeSeller" option do): the merchant's use passes to `user`, both trade
    // lists are laid out and the exchange is balanced. False when the merchant is dead,
    // lacks the role, is used by somebody else or is out of reach (nothing changes).
    static bool StartTrade(HumanoidObject& user, HumanoidObject& merchant);

    // The rebalancing and refresh that follows every change of the lists: with a living
    // merchant the gold is taken out of both offers and the missing amount is put at the
    // front of the offer of the side that owes, when it holds that much; then, while the
    // partner is still in use by `user`, it re-enters its interaction so the user's
    // options (the confirm option) follow the new values.
    static void Refresh(ContainerObject& user, ContainerObject& partner);

    // What the two offers are worth now and what is missing for an exchange with a
    // merchant to balance.
    struct Values {
        long long myCost = 0;     // the user's offer at the trader's buying share
        long long otherCost = 0;  // the partner's offer at full price
        bool merchant = false;
        bool balanced = true;     // equal values (always true without a merchant)
        // Without the gold: what the merchant's goods are worth above the user's (> 0:
        // the user pays, < 0: the merchant pays).
        long long owed = 0;
        // The gold the paying side lacks (0 when it can pay).
        long long missingGold = 0;
    };
    static Values Evaluate(ContainerObject& user, ContainerObject& partner);

    // Moves an element between two lists of one container: items one by one, goods by
    // `count` (a stack of that or fewer moves whole). Nothing when the element is not in
    // `from`.
    static void Move(const std::shared_ptr<TradeElement>& element, TradeElement::List& from,
                     TradeElement::List& to, int count);

    // Bumped on every refresh, so views of the lists can tell they changed.
    static unsigned Revision() { return revision; }

  private:
    static inline unsigned revision = 0;
};

}  // namespace QVTPC
