// The trade panel of the interaction screen: the player's goods and offer on the left,
// the partner's offer and goods on the right, what each offer is worth, the confirm
// button and the way back. A press on a row lays that element out to the other list of
// its side (goods 10 at a time); with a living merchant the gold balances by itself and
// its rows cannot be pressed. Shown while the player's interaction is a trade.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "objects/TradeElement.hpp"
#include "ui/base/Widget.hpp"

namespace QVTPC {
class ContainerObject;
class HumanoidObject;
}  // namespace QVTPC

class TraidingUIController {
  public:
    explicit TraidingUIController(ui::Widget& panel);
    ~TraidingUIController();
    TraidingUIController(const TraidingUIController&) = delete;
    TraidingUIController& operator=(const TraidingUIController&) = delete;

    // Shown: takes the player and its partner, subscribes to the player's interaction
    // state, shows the partner's name and fills. Hidden: unsubscribes and clears.
    void OnEnable();
    void OnDisable();
    bool Enabled() const { return myContainer_ >= 0; }
    int Partner() const { return otherContainer_; }
    ui::Widget* Panel() { return &panel_; }

    // Rebalances and rebuilds every row.
    void Fill();
    // The player confirms the exchange on the partner.
    void Confirm();
    // Applies a pressed row and redraws after changes made elsewhere (the console).
    void Update();
    void CheckConfirmBtn();

    // Which list a row belongs to.
    enum class Lists { myGoods = 0, myOffer = 1, otherOffer = 2, otherGoods = 3 };

  private:
    void Draw();
    void DrawList(Lists which, QVTPC::TradeElement::List& list, bool merchant);
    ui::Widget& panel_;
    ui::Widget *OtherName = nullptr, *OtherCost = nullptr, *MyCost = nullptr, *myGold_ = nullptr,
               *otherGold_ = nullptr, *status_ = nullptr;
    ui::Widget *_myPosibleProductsList = nullptr, *_sellerPosibleProductsList = nullptr,
               *_myProductsList = nullptr, *_sellerProductsList = nullptr;
    ui::Widget* _confirmBtn = nullptr;
    int myContainer_ = -1;
    int otherContainer_ = -1;
    std::uint64_t stateToken_ = 0;
    unsigned drawnRevision_ = 0;
    // The element each row of a list points to (the last of its group).
    std::map<ui::Widget*, std::map<std::string, std::shared_ptr<QVTPC::TradeElement>>> buttons;
    struct Pending {
        Lists list;
        std::shared_ptr<QVTPC::TradeElement> element;
    };
    std::unique_ptr<Pending> pending_;
};
