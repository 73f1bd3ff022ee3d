// The inventory grid: stacking, equip and unequip, eating, dropping, the info line and
// looting a container beside the player; the trading mode of the item buttons.
#include "core/records/ContainerObject.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "objects/TradeElement.hpp"
#include "tests/ui/UiFixture.hpp"

namespace {

using QVTPC::TPCObjectsManager;
using Sp = QVTPC::enums::SpecifedParams;

// Every test starts in a new game with the bag closed. The player is looked up after `NewGame()`,
// because the object belongs to that game. A failed `ASSERT` in `SetUp` keeps the test body from
// running, so the tests use `player` without checking it.
struct Inventory : uitest::UiFixture {
    QVTPC::HumanoidObject* player = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        NewGame();
        player = TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
        ASSERT_NE(player, nullptr);
    }
    // A new item of the template in the player's bag.
    int Give(int templ) {
        // The item is spawned beside the player and then taken directly by object 0, the player.
        // This skips the character's pick-up action, so the item is in the bag without running any
        // time.
        const int id = Ok("spawn " + std::to_string(templ) + " 0.5 0 0.5")["id"];
        TPCObjectsManager::GetAs<QVTPC::TakebleObject>(id)->StartUse(0);
        return id;
    }
    // The id must belong to an item that can be equipped; the result is dereferenced without a
    // check.
    QVTPC::EquipebleObject& Eq(int id) { return *TPCObjectsManager::GetAs<QVTPC::EquipebleObject>(id); }
    // Buttons are named by item id. The result is null when the item has no button of its own: it
    // has left the bag, or it lies in a stack named after another item.
    ui::Widget* Button(int id) { return W("inventory/items/grid/item" + std::to_string(id)); }
    void OpenBag() { ASSERT_EQ(Ok("key inventory")["screen"], "inventory"); }
};

TEST_F(Inventory, EquippedItemsComeFirstOneByOneAndTheOthersStackByTemplate) {
    const int sword = Give(2000);
    const int d1 = Give(2001), d2 = Give(2001), d3 = Give(2001);
    ASSERT_TRUE(player->TryEquip(Eq(sword)));
    // `Group` works on the player's items alone, so the order and the counts can be checked before
    // the screen is opened.
    const auto entries = InventoryScreen::Group(*player);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, sword);
    EXPECT_TRUE(entries[0].equipped);
    EXPECT_EQ(entries[1].prefubID, 2001);
    EXPECT_EQ(entries[1].count, 3);
    // A stack is named by the id of one of its items, and which one is left open. The button is
    // therefore looked up by `entries[1].id` and not by `d1`.
    EXPECT_TRUE(entries[1].id == d1 || entries[1].id == d2 || entries[1].id == d3);
    OpenBag();
    ui::Widget* stack = Button(entries[1].id);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->Find("count")->text, "x3");
    EXPECT_EQ(Button(sword)->Find("count"), nullptr);
    EXPECT_TRUE(Button(sword)->Find("selection")->active);
}

// The worn sword does not count towards the stack of its template: two swords give one worn entry
// and a stack of 1, not of 2.
TEST_F(Inventory, TwoEqualSwordsOneWornGiveTheWornOneAndAStackOfOne) {
    const int a = Give(2000), b = Give(2000);
    ASSERT_TRUE(player->TryEquip(Eq(a)));
    const auto entries = InventoryScreen::Group(*player);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, a);
    EXPECT_EQ(entries[1].id, b);
    EXPECT_EQ(entries[1].count, 1);
    OpenBag();
    EXPECT_EQ(Button(b)->Find("count"), nullptr) << "a stack of one shows no count";
}

TEST_F(Inventory, PressingEquipsAndUnequipsInPlaceAndOnlyBagItemsCanBeDropped) {
    const int sword = Give(2000);
    // Makes sure the sword starts in the bag, even if it was put on when it was taken.
    if (Eq(sword).EuipedBy() >= 0) player->UnEquip(Eq(sword));
    OpenBag();
    ui::Widget* b = Button(sword);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->Find("selection")->active);
    EXPECT_TRUE(b->Find("drop")->active);
    Ok("click inventory/items/grid/item" + std::to_string(sword));
    EXPECT_EQ(Eq(sword).EuipedBy(), 0);
    // Compares the widgets themselves. Equipping only changes the state of the button, so `b`
    // stays valid through both presses.
    EXPECT_EQ(Button(sword), b) << "no rebuild: the same button flips";
    EXPECT_TRUE(b->Find("selection")->active);
    EXPECT_FALSE(b->Find("drop")->active);
    // `Do` is used in place of `Ok` because this click must be refused: the drop button of a worn
    // item is hidden.
    EXPECT_NE(Do("click inventory/items/grid/item" + std::to_string(sword) + "/drop").value("error", ""), "");
    Ok("click inventory/items/grid/item" + std::to_string(sword));
    EXPECT_EQ(Eq(sword).EuipedBy(), -1);
    Ok("click inventory/items/grid/item" + std::to_string(sword) + "/drop");
    EXPECT_EQ(Eq(sword).TakedBy(), -1);
    EXPECT_FALSE(player->Contain(sword));
    // The old buttons are gone after the rebuild, so the item is looked up anew and `b` is not
    // used again.
    EXPECT_EQ(Button(sword), nullptr) << "the grid is rebuilt after a drop";
}

TEST_F(Inventory, EatingFromTheGridFeedsThePlayerAndTheLoafLeavesTheStack) {
    const int first = Give(4003);
    Give(4003);
    // A higher value means hungrier, so the meal must bring it below 5.
    player->SetParametr(Sp::hunger, 5);
    OpenBag();
    const auto entries = InventoryScreen::Group(*player);
    // Either loaf may give the stack its id, so it is found by template.
    int stack = -1;
    for (const auto& e : entries)
        if (e.prefubID == 4003) stack = e.id;
    ASSERT_GE(stack, 0);
    EXPECT_EQ(Button(stack)->Find("count")->text, "x2");
    Ok("click inventory/items/grid/item" + std::to_string(stack));
    Ok("run 1");  // the meal is the character's action, done within a second
    EXPECT_LT(player->GetParametr(Sp::hunger), 5);
    // The loaf that is eaten is the one the stack was named after, and the object itself ceases to
    // exist. The remaining loaf then needs a button under its own id.
    EXPECT_EQ(TPCObjectsManager::Get(stack), nullptr);
    // Only the first loaf's id was kept. If that was the one eaten, the other is unknown and the
    // button check is left out.
    const int left = stack == first ? -1 : first;
    if (left >= 0) {
        ASSERT_NE(Button(left), nullptr);
        EXPECT_EQ(Button(left)->Find("count"), nullptr);
    }
}

TEST_F(Inventory, WeaponsBeyondThePlayersStrengthHaveTheFailBackground) {
    const int mace = Give(2006), dagger = Give(2001);
    OpenBag();
    ASSERT_NE(Button(mace), nullptr);
    ASSERT_NE(Button(dagger), nullptr);
    // The tints are compared by channel, so their exact shades may change as long as red and green
    // stay apart.
    EXPECT_GT(Button(mace)->color.r, Button(mace)->color.g * 2) << "red: not yet usable";
    EXPECT_GT(Button(dagger)->color.g, Button(dagger)->color.r) << "green: can be equipped";
}

TEST_F(Inventory, TheInfoLineNamesTheItemItsBonusesAndPrice) {
    const int sword = Give(2000);
    // The text is made from the item's id alone and needs no open screen.
    const std::string info = InventoryScreen::InfoText(sword);
    EXPECT_EQ(info.rfind("Short sword\n", 0), 0u) << info;
    EXPECT_NE(info.find("Melee attack +"), std::string::npos) << info;
    EXPECT_NE(info.find("<color=orange>Gold: "), std::string::npos) << info;
    const int bread = Give(4003);
    // The sign shows the effect on the parameter: bread lowers hunger, while the sword adds to the
    // attack.
    EXPECT_NE(InventoryScreen::InfoText(bread).find("Hunger -"), std::string::npos);
    OpenBag();
    // Leaves the line empty, so that the note read below can only come from the info button.
    ui->notifications().Clear();
    Ok("click inventory/items/grid/item" + std::to_string(sword) + "/info");
    EXPECT_EQ(Note(), info);
}

TEST_F(Inventory, AChestBesideThePlayerIsLootedIntoTheBag) {
    const int chest = Ok("spawn 5002 0.8 0 0.6")["id"];
    const int apple = Ok("spawn 4004 0.8 0 0.6")["id"];
    auto* box = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(chest);
    ASSERT_NE(box, nullptr);
    // A container holds items the same way as the player does: the apple is taken by the chest's
    // id.
    TPCObjectsManager::GetAs<QVTPC::TakebleObject>(apple)->StartUse(chest);
    ASSERT_TRUE(box->Contain(apple));
    Ok("run 1.5");
    // The selection has to be made before the bag opens, as the loot side shows the container
    // selected at that moment.
    PlayerLinks::Character().SetSelectedObjID(chest);
    OpenBag();
    ASSERT_EQ(ui->inventory().lootId(), chest) << Ok("ui").dump();
    ASSERT_NE(W("inventory/side/loot/grid/item" + std::to_string(apple)), nullptr);
    Ok("click inventory/side/loot/grid/item" + std::to_string(apple));
    EXPECT_TRUE(player->Contain(apple));
    EXPECT_FALSE(box->Contain(apple));
    // The apple changes hands at once with the click, but the two grids follow only when the game
    // has run on.
    Ok("run 0.1");
    EXPECT_NE(Button(apple), nullptr);
    EXPECT_EQ(W("inventory/side/loot/grid/item" + std::to_string(apple)), nullptr);
}

}  // namespace

namespace {

TEST_F(Inventory, TheTradingModeShowsOffersWithCountsAndAnswersThroughItsCallback) {
    const int sword = Give(2000);
    ui::Widget grid("grid", ui::WidgetKind::ScrollView);
    // An offer is either a single object, given by its id, or an amount of goods of one kind, here
    // 25 gold.
    QVTPC::TradeElement item(0, sword), gold(0, QVTPC::enums::CollectebleTypes::golds, 25);
    std::vector<std::string> pressed;
    // The callback receives the button that was pressed, so one callback can serve all the offers
    // and tell them apart by name.
    auto onClick = [&](ui::Widget& b) { pressed.push_back(b.name()); };
    ui::Widget& a = InventoryScreen::InitTrade(grid, "offer0", item, onClick);
    ui::Widget& g = InventoryScreen::InitTrade(grid, "offer1", gold, onClick);
    EXPECT_EQ(a.text, "Short sword");
    EXPECT_EQ(a.Find("drop"), nullptr) << "nothing is dropped from an offer";
    EXPECT_EQ(a.Find("count"), nullptr);
    EXPECT_EQ(g.text, "Gold");
    EXPECT_EQ(g.Find("count")->text, "x25");
    // An offer without a count stands for one piece, so two additions make 1 + 2 = 3, and the
    // label appears only once something has been added.
    InventoryScreen::AddCount(a);
    InventoryScreen::AddCount(a);
    EXPECT_EQ(InventoryScreen::AddedCount(a), 3);
    EXPECT_EQ(a.Find("count")->text, "x3");
    a.onClick();
    g.onClick();
    EXPECT_EQ(pressed, (std::vector<std::string>{"offer0", "offer1"}));
    // Goods have no object behind them and show just their name, while an object gets the same
    // text as in the bag.
    EXPECT_EQ(InventoryScreen::TradeInfoText(gold), "Gold");
    EXPECT_EQ(InventoryScreen::TradeInfoText(item), InventoryScreen::InfoText(sword));
}

}  // namespace
