// The trade panel: four lists of rows, the two values, confirm and back.
#include "ui/TraidingUIController.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "story/Traiding.hpp"
#include "ui/Notifications.hpp"
#include "ui/PlayerLinks.hpp"
#include "ui/Screens.hpp"
#include "ui/base/LocalizeAdapter.hpp"

using baseLogic::Localize;
using QVTPC::TPCObjectsManager;
using ui::Widget;
using ui::WidgetKind;
using TT = QVTPC::TradeElement::TradeElemTypes;
using CT = QVTPC::enums::CollectebleTypes;
using IT = QVTPC::enums::InteractionType;

namespace {

// The four columns start at x = 12, 316, 636 and 940. Neighbours on one side are kGap (8) apart,
// and the middle gap is 24, which parts the player's half from the partner's.
constexpr float kColumn = 296, kGap = 8, kTop = 96, kListHeight = 430;

// One column: its heading and a grid of rows.
Widget& Column(Widget& panel, const std::string& name, const std::string& key, float x) {
    // The column is 40 taller than kListHeight to hold the heading, so it ends at 96 + 470 = 566.
    // The value texts in the constructor start at 572 and would be overlapped if this grew by more
    // than 6.
    Widget& col = panel.Add(name, WidgetKind::Panel).Place(0, 0, x, kTop, kColumn, kListHeight + 40, 0, 0);
    col.Color({0.1f, 0.11f, 0.13f, 0.9f});
    col.Add("title", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(8, 4, 8, -34).Key(key).Font(20).TextColor(
        uistyle::kTitle);
    Widget& grid = col.Add("grid", WidgetKind::ScrollView).Anchor(0, 0, 1, 1).Offsets(2, 38, 2, 2);
    grid.Layout(ui::LayoutKind::Grid, 6, 4).Cell(90, 106);
    // The grid is returned, not the column, so the ClearChildren calls on the lists drop the rows
    // and keep the heading.
    return grid;
}

// The row name of an element: the goods' kind, or "t" and the item's template.
std::string RowName(const QVTPC::TradeElement& e) {
    // The name serves both as the widget's name in the grid and as the key in `buttons`, so
    // elements that give the same name share a row. Template 57 gives "t57".
    if (e.TradeElType() == TT::collecteble) return std::string(QVTPC::EnumName(e.CollectType()));
    return "t" + std::to_string(e.PrefubId());
}

// Looked up by id on each call, so no pointer to the player is kept between frames. Callers must
// handle null.
QVTPC::HumanoidObject* Player() {
    return TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(QVTPC::GlobalSettings::PlayerUniqID);
}

}  // namespace

// Builds the fixed widgets once and keeps pointers to them. Rows are not made here: Draw creates
// and destroys them as the lists change.
TraidingUIController::TraidingUIController(Widget& panel) : panel_(panel) {
    panel.Color({0.05f, 0.06f, 0.08f, 0.93f});
    OtherName = &panel.Add("name", WidgetKind::Text).Place(0.5f, 0, 0, 10, 800, 44, 0.5f, 0);
    OtherName->Font(32, ui::UiTextAlign::Center).TextColor(uistyle::kTitle);
    myGold_ = &panel.Add("myGold", WidgetKind::Text).Place(0, 0, 16, 56, 400, 30, 0, 0);
    myGold_->Font(20).TextColor(uistyle::kAccent);
    otherGold_ = &panel.Add("otherGold", WidgetKind::Text).Place(1, 0, -16, 56, 400, 30, 1, 0);
    otherGold_->Font(20, ui::UiTextAlign::Right).TextColor(uistyle::kAccent);
    const float left = 12, right = left + 2 * kColumn + kGap + 24;
    _myPosibleProductsList = &Column(panel, "myGoods", "uiTradeMyGoods", left);
    _myProductsList = &Column(panel, "myOffer", "uiTradeMyOffer", left + kColumn + kGap);
    _sellerProductsList = &Column(panel, "otherOffer", "uiTradeOtherOffer", right);
    _sellerPosibleProductsList = &Column(panel, "otherGoods", "uiTradeOtherGoods", right + kColumn + kGap);
    MyCost = &panel.Add("myCost", WidgetKind::Text).Place(0, 0, left + kColumn + kGap, kTop + kListHeight + 46,
                                                         kColumn, 30, 0, 0);
    MyCost->Font(22, ui::UiTextAlign::Center).TextColor(uistyle::kTitle);
    OtherCost = &panel.Add("otherCost", WidgetKind::Text).Place(0, 0, right, kTop + kListHeight + 46, kColumn, 30,
                                                               0, 0);
    OtherCost->Font(22, ui::UiTextAlign::Center).TextColor(uistyle::kTitle);
    status_ = &panel.Add("status", WidgetKind::Text).Place(0.5f, 1, 0, -78, 900, 28, 0.5f, 1);
    status_->Font(19, ui::UiTextAlign::Center).TextColor({1, 0.6f, 0.45f, 1});
    // This local widget hides the member map `buttons` for the rest of the constructor.
    Widget& buttons = panel.Add("buttons", WidgetKind::Panel).Place(0.5f, 1, 0, -14, 560, 56, 0.5f, 1);
    buttons.Layout(ui::LayoutKind::Horizontal, 20, 0);
    _confirmBtn = &uistyle::Button(buttons, "confirm", "uiTradeConfirm", [this] { Confirm(); }, 270, 56);
    _confirmBtn->fillColor = uistyle::kAccent;
    // Going back only ends the character's use of the partner. The panel's own state is cleared by
    // OnDisable, not here.
    uistyle::Button(buttons, "back", "uiBack", [] { PlayerLinks::Character().StopUseObject(); }, 270, 56);
}

TraidingUIController::~TraidingUIController() {
    // The subscribed callback holds `this`, so it must be dropped before the object goes.
    // OnDisable also empties the list widgets, so the panel has to outlive this controller.
    OnDisable();
}

void TraidingUIController::OnEnable() {
    // Dropping the earlier state first keeps a second call from subscribing twice, and leaves both
    // ids at -1 if there is no player.
    OnDisable();
    QVTPC::HumanoidObject* player = Player();
    if (!player) return;
    myContainer_ = player->UniqID();
    otherContainer_ = player->CurrentInterObject();
    stateToken_ = player->OnInteractionStateChanged.Subscribe([this] { CheckConfirmBtn(); });
    // Without a partner the name is blank and Fill draws nothing. The next Update then finds the
    // side missing and disables the panel.
    auto* other = TPCObjectsManager::Get(otherContainer_);
    OtherName->text = other ? Localize(other->GetName()) : std::string();
    Fill();
    // The subscription reports only later changes, so the button's first state is worked out here.
    CheckConfirmBtn();
}

void TraidingUIController::OnDisable() {
    // The token belongs to the event of the player it was taken from, hence the id comparison.
    // This has to run before myContainer_ is reset below, or the comparison would fail and the
    // callback would stay subscribed.
    if (stateToken_)
        if (QVTPC::HumanoidObject* player = Player(); player && player->UniqID() == myContainer_)
            player->OnInteractionStateChanged.Unsubscribe(stateToken_);
    stateToken_ = 0;
    myContainer_ = otherContainer_ = -1;
    pending_.reset();
    buttons.clear();
    for (Widget* list : {_myPosibleProductsList, _sellerPosibleProductsList, _myProductsList, _sellerProductsList})
        list->ClearChildren();
}

void TraidingUIController::Fill() {
    auto* me = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(myContainer_);
    auto* other = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(otherContainer_);
    if (!me || !other) return;
    // Refresh comes before Draw because Draw records the revision it shows. In the other order, a
    // revision raised by Refresh would look like an outside change to the next Update and cause a
    // second redraw.
    QVTPC::Traiding::Refresh(*me, *other);
    Draw();
}

void TraidingUIController::Draw() {
    // The map and the widgets are emptied together, since each key in the map stands for a row in
    // a grid. An entry left behind would make DrawList count onto a row that no longer exists.
    buttons.clear();
    for (Widget* list : {_myPosibleProductsList, _sellerPosibleProductsList, _myProductsList, _sellerProductsList})
        list->ClearChildren();
    // Recorded before the sides are checked, so a draw that stops early is not repeated each frame
    // for the same revision.
    drawnRevision_ = QVTPC::Traiding::Revision();
    auto* me = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(myContainer_);
    auto* other = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(otherContainer_);
    if (!me || !other) return;
    const bool merchant = QVTPC::Traiding::IsMerchantTrade(*other);
    DrawList(Lists::myGoods, me->PosibleTradeElements(), merchant);
    DrawList(Lists::otherGoods, other->PosibleTradeElements(), merchant);
    DrawList(Lists::myOffer, me->SelectedTradeElements(), merchant);
    DrawList(Lists::otherOffer, other->SelectedTradeElements(), merchant);
    myGold_->text = Localize("uiTradeMyGold") + ": " + std::to_string(me->GetCollectebleCount(CT::golds));
    const auto v = QVTPC::Traiding::Evaluate(*me, *other);
    if (merchant) {
        MyCost->text = Localize("uiTradeValue") + ": " + std::to_string(v.myCost);
        OtherCost->text = Localize("uiTradeValue") + ": " + std::to_string(v.otherCost);
        otherGold_->text = Localize("uiTradeOtherGold") + ": " + std::to_string(other->GetCollectebleCount(CT::golds));
        const bool empty = me->SelectedTradeElements().empty() && other->SelectedTradeElements().empty();
        // A balanced trade shows the hint while both offers are empty and nothing once something
        // is laid out. Otherwise the sign of `owed` picks the side that is short: owed 30 with
        // missingGold 12 reads as the player lacking 12.
        status_->text = v.balanced ? (empty ? Localize("uiTradeHint") : std::string())
                                   : Localize(v.owed > 0 ? "uiTradeYouLackGold" : "uiTradeTheyLackGold") + ": " +
                                         std::to_string(v.missingGold);
    } else {
        // The text widgets live on between trades, so values left by an earlier merchant trade
        // must be wiped here.
        MyCost->text.clear();
        OtherCost->text.clear();
        otherGold_->text.clear();
        status_->text.clear();
    }
}

void TraidingUIController::DrawList(Lists which, QVTPC::TradeElement::List& list, bool merchant) {
    Widget* grid = which == Lists::myGoods      ? _myPosibleProductsList
                   : which == Lists::myOffer    ? _myProductsList
                   : which == Lists::otherOffer ? _sellerProductsList
                                                : _sellerPosibleProductsList;
    auto& rows = buttons[grid];
    for (const auto& e : list) {
        if (!e) continue;
        const std::string name = RowName(*e);
        if (e->TradeElType() == TT::takebleItem) {
            // For three items of one template, the first makes the row, and the second and third
            // each repoint it and add one to its count. A press then moves the third item.
            if (auto it = rows.find(name); it != rows.end()) {
                // Equal items share a row: it points to the last and counts them all.
                it->second = e;
                if (Widget* row = grid->Find(name)) InventoryScreen::AddCount(*row);
                continue;
            }
        } else if (rows.count(name)) {
            continue;  // goods of one kind are one element per list
        }
        rows[name] = e;
        // The handler captures the name, not the element, and looks it up when pressed, because
        // later equal items may have repointed the entry. A second press before the next Update
        // replaces the first.
        Widget& row = InventoryScreen::InitTrade(*grid, name, *e, [this, which, grid, name](Widget&) {
            auto& r = buttons[grid];
            if (auto it = r.find(name); it != r.end()) pending_ = std::make_unique<Pending>(Pending{which, it->second});
        });
        // Gold moves only by balancing with a merchant.
        if (merchant && e->TradeElType() == TT::collecteble && e->CollectType() == CT::golds) row.interactable = false;
    }
}

void TraidingUIController::Update() {
    if (!Enabled()) return;
    auto* me = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(myContainer_);
    auto* other = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(otherContainer_);
    // Both sides are looked up again each frame, so a partner that disappears in mid-trade closes
    // the panel's state instead of leaving stale ids.
    if (!me || !other) {
        OnDisable();
        return;
    }
    if (pending_) {
        // The press is carried out here, not inside the row's own handler, because
        // filling again destroys the row.
        const Pending p = *pending_;
        // The local copy keeps the element alive after the reset, and through the clearing of the
        // rows in Fill.
        pending_.reset();
        // The list tells both the side and the direction. A press in otherOffer gives side = other
        // and toOffer = false, so the element goes from the partner's selected list back to its
        // possible one.
        QVTPC::ContainerObject& side = p.list == Lists::myGoods || p.list == Lists::myOffer ? *me : *other;
        const bool toOffer = p.list == Lists::myGoods || p.list == Lists::otherGoods;
        auto& from = toOffer ? side.PosibleTradeElements() : side.SelectedTradeElements();
        auto& to = toOffer ? side.SelectedTradeElements() : side.PosibleTradeElements();
        QVTPC::TradeElement::MoveToOtherCollection(p.element, from, to, QVTPC::Traiding::kMoveStep);
        Fill();
        // Fill has already drawn the new revision, so the check below is not needed this frame.
        return;
    }
    if (drawnRevision_ != QVTPC::Traiding::Revision()) Draw();
}

void TraidingUIController::Confirm() {
    // The action is checked again at the press, so the result does not rest on how the button was
    // last drawn.
    if (QVTPC::HumanoidObject* player = Player(); player && player->GetAvalibleAction(IT::tradeConfirm))
        player->StartActionOnActiveObject(IT::tradeConfirm);
}

void TraidingUIController::CheckConfirmBtn() {
    QVTPC::HumanoidObject* player = Player();
    // Runs on enabling and on each change of the player's interaction state. The button follows
    // the same test that Confirm makes.
    _confirmBtn->interactable = player && player->GetAvalibleAction(IT::tradeConfirm) != nullptr;
}
