// The inventory grid, item buttons, looting, read-outs and tooltips.
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "core/database/GameDataBase.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "objects/TradeElement.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"
#include "ui/base/LocalizeAdapter.hpp"

using baseLogic::Localize;
using QVTPC::TPCObjectsManager;
using Dp = QVTPC::enums::DependetParams;
using NT = CenterNotificationController::Types;
using ui::Widget;
using ui::WidgetKind;

namespace {

constexpr ui::UiColor DefColor{0.22f, 0.24f, 0.28f, 0.95f};
constexpr ui::UiColor EquipColor{0.18f, 0.34f, 0.22f, 0.95f};
constexpr ui::UiColor QuestColor{0.40f, 0.32f, 0.10f, 0.95f};
constexpr ui::UiColor FailColor{0.45f, 0.13f, 0.13f, 0.95f};

// The order of the tests decides the colour: gear with a config is judged first, so it gets the
// equip or fail colour even if it is also a NoTradebleObject. Gear without a config falls through
// to the later tests. With no player object, configured gear shows FailColor.
ui::UiColor BackColor(QVTPC::BaseTPCGameObject& item) {
    auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    if (auto* eq = dynamic_cast<QVTPC::EquipebleObject*>(&item); eq && eq->EquipabelConfig())
        return player && player->CanEquip(*eq, false) ? EquipColor : FailColor;
    if (dynamic_cast<QVTPC::NoTradebleObject*>(&item)) return QuestColor;
    return DefColor;
}

// A negative EuipedBy() means nobody wears the item. A null or non-equippable record gives false,
// because the cast then yields null.
bool IsEquipped(const QVTPC::BaseTPCGameObject* r) {
    auto* eq = dynamic_cast<const QVTPC::EquipebleObject*>(r);
    return eq && eq->EuipedBy() >= 0;
}

// Rounds to the nearest whole number, halves away from zero: 12.6 becomes "13" and 2.5 becomes
// "3".
std::string Whole(float v) {
    return std::to_string(static_cast<int>(std::lround(v)));
}

// A container whose goods the player may take: a chest it can open, or a dead body.
bool Lootable(QVTPC::ContainerObject& c) {
    // Bodies are settled here and never reach the lock test, so a living character is not
    // lootable.
    if (auto* life = dynamic_cast<QVTPC::LifeObject*>(&c)) return life->IsDead();
    // A locked container also counts when its current user is already 0, the player's id, even if
    // CanBeUsed(0) says no.
    if (dynamic_cast<QVTPC::LockedContainerObj*>(&c)) return c.CanBeUsed(0) || c.CurrentUserID() == 0;
    return true;
}

}  // namespace

// Turns a template id into a stable hue, so the same template has the same colour in each grid.
// For id 1, h is 0.618034 * 6 = 3.708 and x is 0.292, so case 3 gives g = 0.292, b = 1 and the
// result is about (0.35, 0.525, 0.95). Ids 997 apart share a colour.
ui::UiColor ItemColor(int prefubID) {
    // Golden-ratio hues: neighbouring templates get clearly different colours.
    const float h = std::fmod(static_cast<float>(prefubID % 997) * 0.618034f, 1.0f) * 6;
    // x is the channel that ramps up and down between the six pure hues; h selects which channel
    // gets it and which one stays at 1.
    const float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
    }
    // Lifts each channel into the range 0.35 to 0.95, so no item comes out black or fully
    // saturated.
    return {0.35f + 0.6f * r, 0.35f + 0.6f * g, 0.35f + 0.6f * b, 1};
}

// Turns an inventory into grid entries: worn items first, one entry each, then the rest stacked by
// template. For records 5 (template 1), 6 (template 2), 7 (template 1) and a worn 8 (template 3),
// the result is 8, then 7 with count 2, then 6 with count 1.
std::vector<InventoryScreen::Entry> InventoryScreen::Group(const QVTPC::ContainerObject& container) {
    std::vector<Entry> equipped;
    std::vector<std::pair<int, std::vector<int>>> stacks;  // template → records, first appearance first
    for (int id : container.InventoryRef()) {
        const QVTPC::BaseTPCGameObject* r = TPCObjectsManager::Get(id);
        // Ids that no longer resolve to an object are skipped, so they don't add to a stack's
        // count either.
        if (!r) continue;
        if (IsEquipped(r)) {
            equipped.push_back({id, r->PrefubId(), 1, true});
            continue;
        }
        auto it = std::find_if(stacks.begin(), stacks.end(), [&](const auto& s) { return s.first == r->PrefubId(); });
        if (it == stacks.end())
            stacks.push_back({r->PrefubId(), {id}});
        else
            it->second.push_back(id);
    }
    // The last record of a stack stands for all of it, so a click acts on that single record and
    // not on the whole stack. The list is never empty, because a stack is created with its first
    // id.
    for (const auto& [prefub, ids] : stacks)
        equipped.push_back({ids.back(), prefub, static_cast<int>(ids.size()), false});
    return equipped;
}

// Builds the fixed widgets once and keeps pointers to the ones that change. Later calls replace
// only the children of the two grids and the texts, so the kept pointers must not be among a
// grid's children.
InventoryScreen::InventoryScreen(GameUI& ui, Widget& panel) : ui_(ui), panel_(panel) {
    panel.Color({0.03f, 0.04f, 0.05f, 0.8f});
    panel.Add("title", WidgetKind::Text)
        .Place(0, 0, 40, 24, 600, 50, 0, 0)
        .Key("uiInventory")
        .Font(40)
        .TextColor(uistyle::kTitle);
    Widget& box = panel.Add("items", WidgetKind::Panel).Place(0, 0, 30, 84, 780, 590, 0, 0);
    box.Color({0.1f, 0.11f, 0.13f, 0.9f});
    grid_ = &box.Add("grid", WidgetKind::ScrollView).Stretch(6);
    grid_->Layout(ui::LayoutKind::Grid, 10, 8).Cell(112, 132);

    Widget& side = panel.Add("side", WidgetKind::Panel).Place(0, 0, 830, 84, 420, 590, 0, 0);
    side.Color({0.1f, 0.11f, 0.13f, 0.9f});
    // Adds one icon with a text beside it at height y and returns the text, which RefreshCounts
    // fills in.
    auto goods = [&](const char* name, const char* icon, float y) -> Widget* {
        side.Add(std::string(name) + "Icon", WidgetKind::Image).Place(0, 0, 20, y, 40, 40, 0, 0).Icon(icon).fillColor =
            uistyle::kAccent;
        Widget& t = side.Add(name, WidgetKind::Text).Place(0, 0, 70, y, 120, 40, 0, 0);
        t.Font(24);
        return &t;
    };
    gold_ = goods("gold", "icons/golds", 16);
    arrows_ = goods("arrows", "icons/arrows", 16 + 46);
    bolts_ = goods("bolts", "icons/bolts", 16 + 92);
    stats_ = &side.Add("stats", WidgetKind::Text).Place(0, 0, 200, 16, 210, 140, 0, 0);
    stats_->Font(18).TextColor(uistyle::kDim);
    clock_ = &side.Add("clock", WidgetKind::Text).Place(0, 0, 20, 160, 380, 30, 0, 0);
    clock_->Font(20);
    lootPanel_ = &side.Add("loot", WidgetKind::Panel).Place(0, 0, 10, 196, 400, 260, 0, 0);
    lootPanel_->Color({0.16f, 0.13f, 0.08f, 0.9f});
    lootTitle_ = &lootPanel_->Add("title", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(10, 4, 10, -34);
    lootTitle_->Font(22).TextColor(uistyle::kTitle);
    lootGrid_ = &lootPanel_->Add("grid", WidgetKind::ScrollView).Anchor(0, 0, 1, 1).Offsets(4, 40, 4, 4);
    lootGrid_->Layout(ui::LayoutKind::Grid, 8, 4).Cell(92, 108);
    // Hidden until Reload finds a container to show.
    lootPanel_->active = false;
    tooltip_ = &side.Add("tooltip", WidgetKind::Text).Place(0, 1, 20, -92, 380, 60, 0, 1);
    tooltip_->Font(17).TextColor(uistyle::kDim);
    side.Add("back", WidgetKind::Button)
        .Place(0.5f, 1, 0, -16, 260, 56, 0.5f, 1)
        .Key("uiBack")
        .Font(24, ui::UiTextAlign::Center)
        .Color(uistyle::kButton)
        .onClick = [this] { ui_.RefreshInteraction(); };
}

// The subscribed callbacks capture this, so they have to be removed before the screen goes away.
InventoryScreen::~InventoryScreen() {
    Close();
}

// The callbacks only set dirty_ and leave the rebuild to Update. Several events between two
// updates then cost one rebuild, and a grid is not cleared while the onClick of one of its buttons
// may still be running. The container's id is stored instead of its pointer, since the container
// may be gone by the time of Unsubscribe.
void InventoryScreen::Subscribe(QVTPC::ContainerObject* c) {
    if (!c) return;
    Sub s{c->UniqID(), c->OnTake.Subscribe([this](int) { dirty_ = true; }),
          c->OnDrop.Subscribe([this](int) { dirty_ = true; })};
    subs_.push_back(s);
}

// Containers are looked up again by id and skipped if they no longer exist. Clearing the list and
// the token makes a second call do nothing.
void InventoryScreen::Unsubscribe() {
    for (const Sub& s : subs_)
        if (auto* c = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(s.container)) {
            c->OnTake.Unsubscribe(s.take);
            c->OnDrop.Unsubscribe(s.drop);
        }
    subs_.clear();
    // A zero token means there is no equip subscription.
    if (equipToken_)
        if (auto* p = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)) p->OnEquipChanged.Unsubscribe(equipToken_);
    equipToken_ = 0;
}

// Starts with Close so that opening twice does not leave two sets of subscriptions. lootId_ has to
// be settled before the subscriptions and Reload, which both depend on it. Without a player
// nothing is subscribed or drawn.
void InventoryScreen::Open(Modes mode) {
    Close();
    auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    if (!player) return;
    lootId_ = -1;
    // The container or body beside the player is looted next to the player's own items.
    const int selected = PlayerLinks::Character().SelectedObjID();
    // Id 0 is the player, who is a container too; without this test the player's own items could
    // appear as loot and be subscribed to twice.
    if (auto* c = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(selected); c && selected != 0 && Lootable(*c))
        lootId_ = selected;
    // The notice appears only when the player asked to loot; the screen still opens with the
    // player's own items.
    if (mode == Modes::selectedByPlayer && lootId_ < 0) {
        CenterNotificationController::Show(Localize("uiNothingToLoot"), NT::basic, false);
    }
    Subscribe(player);
    if (lootId_ >= 0) Subscribe(TPCObjectsManager::GetAs<QVTPC::ContainerObject>(lootId_));
    equipToken_ = player->OnEquipChanged.Subscribe([this](QVTPC::enums::EquipTypes type, int id) {
        // The pressed button shows its new state at once; the order changes at the next reload.
        if (Widget* b = grid_->Find("item" + std::to_string(id))) {
            const bool on = type != QVTPC::enums::EquipTypes::none;
            if (Widget* sel = b->Find("selection")) sel->active = on;
            if (Widget* drop = b->Find("drop")) drop->active = !on;
        }
    });
    tooltip_->text = GetRandomTooltip();
    Reload();
}

// Drops the subscriptions and forgets the looted container. It leaves the widgets as they are, and
// may be called when nothing is open.
void InventoryScreen::Close() {
    Unsubscribe();
    lootId_ = -1;
    dirty_ = false;
}

// Rebuilds one grid from scratch. With loot set, a click takes the item and there are no info or
// drop buttons. The handlers capture the id and look the record up at click time, because it may
// have vanished since the grid was drawn.
void InventoryScreen::Fill(Widget& grid, QVTPC::ContainerObject& container, bool loot) {
    grid.ClearChildren();
    for (const Entry& e : Group(container)) {
        QVTPC::BaseTPCGameObject* r = TPCObjectsManager::Get(e.id);
        if (!r) continue;
        const int id = e.id;
        Widget& b = grid.Add("item" + std::to_string(id), WidgetKind::Button);
        b.Text(Localize(r->GetName())).Font(loot ? 14 : 15, ui::UiTextAlign::Center).Icon(r->GetIcon());
        b.Color(BackColor(*r));
        b.fillColor = ItemColor(r->PrefubId());
        b.onClick = [this, id, loot] {
            if (loot) {
                auto* item = TPCObjectsManager::GetAs<QVTPC::TakebleObject>(id);
                auto* from = item ? TPCObjectsManager::GetAs<QVTPC::ContainerObject>(item->TakedBy()) : nullptr;
                // Lootability is tested again at the click, since the container's state may have
                // changed after the grid was filled. The current holder is read from the item, not
                // from lootId_.
                if (item && from && Lootable(*from)) item->StartUse(0);
                return;
            }
            OnMainClick(id);
        };
        // Created for unworn items too, so that the equip handler in Open only has to switch it on
        // or off.
        Widget& sel = b.Add("selection", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(26, 2, 26, -20);
        sel.Key("uiEquipped").Font(13, ui::UiTextAlign::Center).Color({0.85f, 0.65f, 0.2f, 0.9f}).TextColor({0, 0, 0, 1});
        sel.active = e.equipped;
        if (e.count > 1) {
            Widget& count = b.Add("count", WidgetKind::Text).Anchor(1, 0.74f, 1, 0.74f).Offsets(-48, -26, 4, 0);
            count.Text("x" + std::to_string(e.count)).Font(18, ui::UiTextAlign::Right).TextColor({1, 1, 0.7f, 1});
        }
        if (!loot) {
            Widget& info = b.Add("info", WidgetKind::Button).Anchor(0, 0, 0, 0).Offsets(2, 2, -26, -26);
            info.Text("i").Font(16, ui::UiTextAlign::Center).Color({0.15f, 0.3f, 0.5f, 0.95f});
            info.onClick = [this, id] { OnInfoClick(id); };
            Widget& drop = b.Add("drop", WidgetKind::Button).Anchor(1, 0, 1, 0).Offsets(-26, 2, 2, -26);
            drop.Text("\xc3\x97").Font(18, ui::UiTextAlign::Center).Color({0.5f, 0.15f, 0.15f, 0.95f});
            drop.onClick = [this, id] { OnDropClick(id); };
            // Hidden on worn items, matching OnDropClick, which ignores them.
            drop.active = !e.equipped;
        }
    }
}

// Redraws both grids and the read-outs. The flag is cleared first, so a change reported during the
// redraw is kept for the next Update.
void InventoryScreen::Reload() {
    dirty_ = false;
    auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    if (!player) {
        grid_->ClearChildren();
        return;
    }
    Fill(*grid_, *player, false);
    auto* loot = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(lootId_);
    // The panel follows the lookup, so it disappears when there is no container to loot.
    lootPanel_->active = loot != nullptr;
    if (loot) {
        lootTitle_->text = Localize("uiLoot") + ": " + Localize(loot->GetName());
        Fill(*lootGrid_, *loot, true);
    }
    RefreshCounts();
}

// Rewrites only texts, which makes it cheap enough to run on a timer without rebuilding the grids.
void InventoryScreen::RefreshCounts() {
    auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    if (!player) return;
    using CT = QVTPC::enums::CollectebleTypes;
    gold_->text = std::to_string(player->GetCollectebleCount(CT::golds));
    arrows_->text = std::to_string(player->GetCollectebleCount(CT::arrows));
    bolts_->text = std::to_string(player->GetCollectebleCount(CT::bolts));
    clock_->text = QVTPC::GameGlobalTimer::CurrentData().ToString();
    stats_->text = Localize("attackMeele") + " " + Whole(player->GetParametr(Dp::attackMeele)) + "\n" +
                   Localize("defenceMelee") + " " + Whole(player->GetParametr(Dp::defenceMelee)) + "\n" +
                   Localize("attackShoot") + " " + Whole(player->GetParametr(Dp::attackShoot)) + "\n" +
                   Localize("defenceShoot") + " " + Whole(player->GetParametr(Dp::defenceShoot));
}

// While the panel is inactive nothing runs, and a pending dirty_ waits until it is active again.
void InventoryScreen::Update(float dt) {
    if (!panel_.active) return;
    // The looted container may be removed while the screen is open. This has to come before the
    // dirty_ test, so that the same update hides the loot panel.
    if (lootId_ >= 0 && !TPCObjectsManager::Get(lootId_)) {
        lootId_ = -1;
        dirty_ = true;
    }
    if (dirty_) Reload();
    countTimer_ -= dt;
    if (countTimer_ <= 0) {
        // The timer restarts at 1 instead of carrying over the remainder, so a long frame causes
        // one refresh, not several.
        countTimer_ = 1;
        RefreshCounts();
    }
}

// Gear held by a humanoid is toggled between worn and not worn, and food is eaten; a click on
// other items does nothing. The holder comes from the item itself, so gear is put on whoever
// carries it.
void InventoryScreen::OnMainClick(int id) {
    auto* r = TPCObjectsManager::Get(id);
    auto* item = dynamic_cast<QVTPC::TakebleObject*>(r);
    if (!item) return;
    auto* holder = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(item->TakedBy());
    if (auto* eq = dynamic_cast<QVTPC::EquipebleObject*>(item); eq && holder) {
        if (eq->EuipedBy() < 0) {
            holder->TryEquip(*eq);  // an unmet requirement is reported as an interaction failure
        } else {
            holder->UnEquip(*eq);
        }
        return;
    }
    if (dynamic_cast<QVTPC::FoodObject*>(item)) {
        // This replaces the selection that Open reads, but the loot panel keeps its container
        // because lootId_ was stored separately.
        PlayerLinks::Character().SetSelectedObjID(id);
        PlayerLinks::Character().Eat(id);
    }
}

// Makes the same StartUse call as looting, with -1 in place of the player's id 0. Only the one
// record behind the button is dropped, even if it shows a stack.
void InventoryScreen::OnDropClick(int id) {
    if (auto* item = TPCObjectsManager::GetAs<QVTPC::TakebleObject>(id)) {
        if (IsEquipped(item)) return;  // equipped items are taken off first
        item->StartUse(-1);
    }
}

// Builds the text for the info pop-up: name, description, lines that depend on the kind of item,
// then the price. An unknown id gives an empty string.
std::string InventoryScreen::InfoText(int id) {
    auto* r = TPCObjectsManager::Get(id);
    if (!r) return {};
    std::string lines;
    auto* player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    if (auto* eq = dynamic_cast<QVTPC::EquipebleObject*>(r)) {
        // Bonuses are computed for a given wearer, so they are left out when there is no player;
        // the requirements below are still listed.
        if (player)
            for (Dp p : {Dp::defenceMelee, Dp::defenceShoot, Dp::attackMeele, Dp::attackShoot}) {
                const float bonus = eq->GetBonuce(p, *player);
                if (bonus > 0)
                    lines += Localize(QVTPC::EnumName(p)) + " +" + std::to_string(static_cast<int>(bonus)) + "\n";
            }
        if (const auto* w = eq->EquipabelConfig())
            for (const auto& req : w->ParamRequirements)
                lines += Localize("required") + " - " + Localize(QVTPC::EnumName(req.Param)) + ": " +
                         std::to_string(req.Value) + "\n";
    } else if (dynamic_cast<QVTPC::FoodObject*>(r)) {
        const auto* t = QVTPC::GameDataBase::Get(r->PrefubId());
        // A stream prints a float without trailing zeros: a paramBonus of 20 reads "2", where
        // std::to_string would give "2.000000".
        std::ostringstream n;
        n << (t ? t->paramBonus / 10 : 0.0f);
        lines += Localize("hunger") + " -" + n.str() + "\n";
    }
    return Localize(r->GetName()) + "\n" + Localize(r->GetDescription()) + "\n" + lines + "\n<color=orange>" +
           Localize("Gold") + ": " + std::to_string(r->GetPrice()) + "</color>";
}

void InventoryScreen::OnInfoClick(int id) {
    CenterNotificationController::Show(InfoText(id), NT::basic, true);
}

// The generator is static with a fixed seed, so each run of the program goes through the same
// sequence, and reopening the screen moves on to the next pick.
std::string InventoryScreen::GetRandomTooltip() {
    static std::minstd_rand pick(35);
    // Both ends are included, so texts must exist for 1 up to TooltipCount. Single digits are
    // padded: 7 gives "tooltip_07" and 12 gives "tooltip_12".
    const int n = std::uniform_int_distribution<int>(1, TooltipCount)(pick);
    return Localize(std::string("tooltip_") + (n < 10 ? "0" : "") + std::to_string(n));
}

// Makes the button for one trade offer, either a real item or an amount of a collectable. Further
// equal offers can be merged into it with AddCount.
ui::Widget& InventoryScreen::InitTrade(Widget& grid, const std::string& name, const QVTPC::TradeElement& element,
                                       std::function<void(Widget&)> onClick) {
    using TT = QVTPC::TradeElement::TradeElemTypes;
    Widget& b = grid.Add(name, WidgetKind::Button);
    b.Font(15, ui::UiTextAlign::Center);
    b.value = 1;  // the count of equal offers it stands for
    if (element.TradeElType() == TT::takebleItem) {
        // If the record is gone, the button is still created, but without name or icon.
        if (auto* r = TPCObjectsManager::Get(element.Id())) {
            b.Text(Localize(r->GetName())).Icon(r->GetIcon()).Color(BackColor(*r));
            b.fillColor = ItemColor(r->PrefubId());
        }
    } else {
        const auto type = element.CollectType();
        const std::string* sprite = QVTPC::GameDataBase::GetCollectebleSprite(type);
        // A missing or empty sprite falls back to the gold icon.
        b.Text(Localize(QVTPC::EnumName(type))).Icon(sprite && !sprite->empty() ? *sprite : "icons/golds").Color(DefColor);
        b.fillColor = uistyle::kAccent;
        Widget& count = b.Add("count", WidgetKind::Text).Anchor(1, 0.74f, 1, 0.74f).Offsets(-60, -26, 4, 0);
        count.Text("x" + std::to_string(element.CollectebleCount())).Font(18, ui::UiTextAlign::Right);
    }
    // The text is built now and copied into the handler, so the pop-up needs neither the element
    // nor its record later.
    const std::string info = TradeInfoText(element);
    Widget& infoBtn = b.Add("info", WidgetKind::Button).Anchor(0, 0, 0, 0).Offsets(2, 2, -26, -26);
    infoBtn.Text("i").Font(16, ui::UiTextAlign::Center).Color({0.15f, 0.3f, 0.5f, 0.95f});
    infoBtn.onClick = [info] { CenterNotificationController::Show(info, NT::basic, true); };
    // The handler is stored in the button it points to, and passes that button to the caller's
    // function; an empty function is ignored.
    Widget* self = &b;
    b.onClick = [self, onClick] {
        if (onClick) onClick(*self);
    };
    return b;
}

// Counts one more equal offer on an existing button. An item button starts at value 1 without a
// label, so the first call creates the label and shows "x2"; later calls reuse it.
void InventoryScreen::AddCount(Widget& b) {
    b.value += 1;
    Widget* count = b.Find("count");
    if (!count) {
        count = &b.Add("count", WidgetKind::Text).Anchor(1, 0.74f, 1, 0.74f).Offsets(-60, -26, 4, 0);
        count->Font(18, ui::UiTextAlign::Right);
    }
    count->text = "x" + std::to_string(static_cast<int>(b.value));
}

// A collectable is described by its type name alone, as it is identified by type and not by an
// object id that InfoText could look up.
std::string InventoryScreen::TradeInfoText(const QVTPC::TradeElement& element) {
    if (element.TradeElType() == QVTPC::TradeElement::TradeElemTypes::collecteble)
        return Localize(QVTPC::EnumName(element.CollectType()));
    return InfoText(element.Id());
}
