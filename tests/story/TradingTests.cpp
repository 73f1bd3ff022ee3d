// Trading: prices of offers, laying goods out, the gold that balances a trade with a
// merchant, confirming, what a merchant never offers, and that no exchange makes or
// loses gold or items.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

#include "objects/TradeElement.hpp"
#include "story/Traiding.hpp"
#include "tests/objects/ObjectsFixture.hpp"

namespace {

using namespace skvtest;
using QVTPC::TradeElement;
using QVTPC::Traiding;
using CT = QVTPC::ContainerObject::CollectebleTypes;
using TT = TradeElement::TradeElemTypes;

// The fixture gives each test a player and a merchant standing one unit apart, with weapon prices
// fixed so that expected sums can be worked out by hand. A test hands out items with Give, opens a
// trade, moves elements with Lay and then reads the balancing gold or the confirm action. Goods
// not yet offered stay in the possible lists, and the offer itself is in the selected lists.
class TradingTest : public ObjectsTest {
  protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // The role options of the humanoids, as the world has them without dialogs.
        QVTPC::ObjectsLinks::SetConversation(nullptr);
        // This is a reference to the shared settings, so the values assigned below are the ones
        // the trade code reads. A sword costs 40 x 3 = 120, a dagger 40 x 1 = 40 and a bow 50 x 2
        // = 100. The 0.5 makes the merchant pay half, so a sword sold to it brings 60.
        auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
        gp.BaseTraderBuyMultiplier = 0.5f;
        // sword (bonus 3) 120, dagger (1) 40; bow (2) 100.
        gp.Coeficents = {{QVTPC::enums::WeaponTypes::oneHandMelee, 40, 1.0f},
                         {QVTPC::enums::WeaponTypes::bows, 50, 1.0f}};
        player = Human(tmpl::player);
        merchant = Human(tmpl::merchant, {1, 0, 0});
        // The trading role is what makes this humanoid a merchant for StartTrade. The same
        // template without the role is refused in StartingATradeIsRefusedByTheGamesRules.
        merchant->HumAiKnowelegeBase().AddAITemplate(QVTPC::HumAIKnowelegeBase::HumAITemplates::trading);
    }
    // An item made and handed to `holder`.
    template <typename T = QVTPC::WeaponObject>
    T* Give(QVTPC::ContainerObject& holder, int prefub) {
        // The template number decides which maker is called: 4000 to 4999 is food, 7000 and up is
        // an item that cannot be traded, and the rest are weapons. Food must be tested before the
        // 7000 branch is reached only in the sense that the ranges do not overlap, so their order
        // is free.
        QVTPC::TakebleObject* item = nullptr;
        if (prefub >= 4000 && prefub < 5000)
            item = Mgr::CreatNewFood(holder.Position(), engine::Quaternion::identity(), prefub);
        else if (prefub >= 7000)
            item = Mgr::CreatNewNoTradeble(holder.Position(), engine::Quaternion::identity(), prefub);
        else
            item = Weapon(prefub, holder.Position());
        // Taking the item into use by the holder's id puts it in the holder's inventory. A
        // humanoid may also equip a weapon at this moment, which is why several tests call UnEquip
        // before they expect the weapon among the goods.
        item->StartUse(holder.UniqID());
        // The cast gives null when T does not fit the kind that was made, so calls for bread or a
        // key must name their type to get a usable pointer.
        return dynamic_cast<T*>(item);
    }
    // Returns a shared pointer, so the element stays alive for the caller while it is moved
    // between lists. A missing item gives null, which Lay reports as a failure.
    std::shared_ptr<TradeElement> Find(TradeElement::List& list, int itemId) {
        for (const auto& e : list)
            if (e->TradeElType() == TT::takebleItem && e->Id() == itemId) return e;
        return nullptr;
    }
    // Stacked goods are matched by their kind, not by an item id. The first element of that kind
    // is returned, or null if there is none.
    std::shared_ptr<TradeElement> FindGoods(TradeElement::List& list, CT type) {
        for (const auto& e : list)
            if (e->TradeElType() == TT::collecteble && e->CollectType() == type) return e;
        return nullptr;
    }
    // The empty check has to come first, because front() on an empty list is undefined.
    static bool IsGoldFirst(const TradeElement::List& list) {
        return !list.empty() && list.front()->TradeElType() == TT::collecteble &&
               list.front()->CollectType() == CT::golds;
    }
    // Having no gold element counts as 0, so a test can compare the amount without first checking
    // that any gold was laid out.
    int GoldIn(TradeElement::List& list) {
        auto e = FindGoods(list, CT::golds);
        return e ? e->CollectebleCount() : 0;
    }
    // The player buys (from the merchant's goods) or sells (from its own) one element
    // and the trade is balanced again, as a press on the screen does.
    void Lay(QVTPC::ContainerObject& side, const std::shared_ptr<TradeElement>& e) {
        // A fatal assertion leaves only this helper, not the test that called it. It does keep a
        // null element from reaching the move below.
        ASSERT_TRUE(e);
        // The element goes from the side's own goods to the same side's offer. Refresh must
        // follow, because the gold that balances the trade depends on what is now laid out.
        TradeElement::MoveToOtherCollection(e, side.PosibleTradeElements(), side.SelectedTradeElements(),
                                            Traiding::kMoveStep);
        Traiding::Refresh(*player, *merchant);
    }
    // Confirming counts as offered when the player has an available tradeConfirm action, so the
    // tests check what the player could really press and not only the result of Evaluate.
    bool ConfirmOffered() const { return player->GetAvalibleAction(IT::tradeConfirm) != nullptr; }

    QVTPC::HumanoidObject* player = nullptr;
    QVTPC::HumanoidObject* merchant = nullptr;
};

TEST_F(TradingTest, PriceOfAnElementFollowsItsKindAndIsNeverBelowOne) {
    auto* sword = Give(*merchant, tmpl::sword);
    auto* bread = Give<QVTPC::FoodObject>(*merchant, tmpl::bread);  // basePrice 1
    auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
    // The costs of arrows and bolts are set here because the table below relies on them: 7 arrows
    // at 5 make 35, and 3 bolts at 20 make 60.
    gp.ArrowsCost = 5;
    gp.BoltsCost = 20;
    // The expected price is the full value times the multiplier, cut to a whole number and kept
    // between 1 and INT_MAX. For example, 120 x 0.333 = 39.96 gives 39, and 35 x 0.5 = 17.5 gives
    // 17. Gold ignores the multiplier, so 75 coins stay 75 even at -3.
    struct Case {
        TradeElement element;
        float multiplier;
        int price;
    } cases[] = {
        {TradeElement(merchant->UniqID(), sword->UniqID()), 1.0f, 120},
        {TradeElement(merchant->UniqID(), sword->UniqID()), 0.5f, 60},
        {TradeElement(merchant->UniqID(), sword->UniqID()), 0.333f, 39},  // truncated
        {TradeElement(merchant->UniqID(), bread->UniqID()), 0.5f, 1},     // 0.5 is worth 1
        {TradeElement(merchant->UniqID(), bread->UniqID()), 1.9f, 1},     // 1.9 truncates to 1
        {TradeElement(merchant->UniqID(), CT::arrows, 7), 1.0f, 35},
        {TradeElement(merchant->UniqID(), CT::arrows, 7), 0.5f, 17},
        {TradeElement(merchant->UniqID(), CT::bolts, 3), 1.0f, 60},
        {TradeElement(merchant->UniqID(), CT::golds, 75), 0.5f, 75},  // gold at face value
        {TradeElement(merchant->UniqID(), CT::golds, 75), -3.0f, 75},
        {TradeElement(merchant->UniqID(), CT::arrows, 7), -1.0f, 1},  // never negative
        {TradeElement(merchant->UniqID(), CT::arrows, INT_MAX), 1.0f, INT_MAX},  // never overflows
        {TradeElement(merchant->UniqID(), 9999), 1.0f, 1},                     // a vanished item
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.element.GetPrice(c.multiplier), c.price)
            << "element " << c.element.Id() << " goods " << static_cast<int>(c.element.CollectType()) << " x"
            << c.element.CollectebleCount() << " at " << c.multiplier;
    // A whole offer of huge stacks still sums without overflow.
    TradeElement::List huge = {std::make_shared<TradeElement>(0, CT::arrows, INT_MAX),
                               std::make_shared<TradeElement>(0, CT::bolts, INT_MAX)};
    // Each stack is capped at INT_MAX on its own, but the sum is not. The 2LL makes the expected
    // value 64 bits wide too, since the product would overflow an int.
    EXPECT_EQ(TradeElement::OfferPrice(huge, 1.0f), 2LL * INT_MAX);
}

TEST_F(TradingTest, GoodsMoveTenAtATimeAndSmallStacksWhole) {
    // The step is ten: a stack of 25 splits into 10 and 15, while a stack of 3 is smaller than a
    // step and moves whole. The stack of exactly 10 checks the border between the two.
    struct Case {
        int stack;
        int moved, left;
    } cases[] = {{25, 10, 15}, {11, 10, 1}, {10, 10, 0}, {3, 3, 0}};
    for (const auto& c : cases) {
        TradeElement::List from = {std::make_shared<TradeElement>(0, CT::arrows, c.stack)};
        TradeElement::List to;
        TradeElement::MoveToOtherCollection(from.front(), from, to, Traiding::kMoveStep);
        ASSERT_EQ(to.size(), 1u) << c.stack;
        EXPECT_EQ(to.front()->CollectebleCount(), c.moved) << c.stack;
        // An emptied source list is read as 0 left, because front() cannot be used once the whole
        // stack has moved.
        EXPECT_EQ(from.empty() ? 0 : from.front()->CollectebleCount(), c.left) << c.stack;
    }
    // A second move joins the first element of that kind instead of adding one.
    TradeElement::List from = {std::make_shared<TradeElement>(0, CT::arrows, 25)};
    TradeElement::List to;
    TradeElement::MoveToOtherCollection(from.front(), from, to, 10);
    TradeElement::MoveToOtherCollection(from.front(), from, to, 10);
    // Both moves must end in one element of 10 + 10 = 20. A second arrows element would make the
    // size 2.
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to.front()->CollectebleCount(), 20);
    // An exact count moves that many; never a stack of nothing left behind.
    TradeElement::List a = {std::make_shared<TradeElement>(0, CT::arrows, 25)}, b;
    Traiding::Move(a.front(), a, b, 25);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.front()->CollectebleCount(), 25);
    // Moving part of the stack back into the empty list creates a new element there: 25 - 7 leaves
    // 18 behind. The count given here replaces the usual step of ten.
    Traiding::Move(b.front(), b, a, 7);
    EXPECT_EQ(a.front()->CollectebleCount(), 7);
    EXPECT_EQ(b.front()->CollectebleCount(), 18);
}

TEST_F(TradingTest, AMerchantsGoodsNeverHoldGoldItsEquipmentOrQuestItems) {
    auto* worn = Give(*merchant, tmpl::sword);
    auto* spare = Give(*merchant, tmpl::dagger);
    Give<QVTPC::NoTradebleObject>(*merchant, tmpl::key);
    merchant->AddCollectebleCount(CT::golds, 300);
    merchant->AddCollectebleCount(CT::arrows, 30);
    auto* mine = Give(*player, tmpl::sword);  // worn
    auto* myKey = Give<QVTPC::NoTradebleObject>(*player, tmpl::key);
    player->AddCollectebleCount(CT::golds, 50);
    // These two checks guard the premise of the test. If the swords were not worn, their absence
    // from the goods would have to be explained by something else.
    ASSERT_EQ(worn->EuipedBy(), merchant->UniqID());
    ASSERT_EQ(mine->EuipedBy(), player->UniqID());

    ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer);
    for (auto* side : {static_cast<QVTPC::HumanoidObject*>(player), merchant}) {
        for (const auto& e : side->PosibleTradeElements()) {
            EXPECT_FALSE(e->TradeElType() == TT::collecteble && e->CollectType() == CT::golds) << side->UniqID();
            if (e->TradeElType() == TT::takebleItem) {
                EXPECT_NE(e->Id(), worn->UniqID());
                EXPECT_NE(e->Id(), mine->UniqID());
                EXPECT_NE(e->Id(), myKey->UniqID());
                // The merchant's key was handed over without keeping its pointer, so it is caught
                // by its class here instead of by its id.
                EXPECT_EQ(dynamic_cast<QVTPC::NoTradebleObject*>(Mgr::Get(e->Id())), nullptr);
            }
        }
    }
    // The checks in the loop would also pass on empty lists. The spare dagger and the 30 arrows
    // show that the goods really were laid out.
    EXPECT_TRUE(Find(merchant->PosibleTradeElements(), spare->UniqID()));
    EXPECT_EQ(FindGoods(merchant->PosibleTradeElements(), CT::arrows)->CollectebleCount(), 30);
}

TEST_F(TradingTest, BuyingAddsThePlayersGoldOnlyWhenItCanPay) {
    // With 120 to pay, 500 and exactly 120 coins are enough. With 100 the player's offer gets no
    // gold at all, not a part payment, and Evaluate reports 120 - 100 = 20 missing.
    struct Case {
        int gold;
        int offered;
        bool confirm;
    } cases[] = {{500, 120, true}, {120, 120, true}, {100, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("player gold " + std::to_string(c.gold));
        auto* sword = Give(*merchant, tmpl::sword);
        Give(*merchant, tmpl::dagger);  // the merchant wears the dagger once the sword is sold
        // Sets the purse to the exact amount by adding the difference, which may be negative:
        // going from 500 to 120 adds -380. Nothing is confirmed in this test, so the gold of one
        // case is still there in the next.
        player->AddCollectebleCount(CT::golds, c.gold - player->GetCollectebleCount(CT::golds));
        // Worn equipment is not offered for sale, so the sword has to be taken off before
        // StartTrade lays out the goods.
        if (sword->EuipedBy() >= 0) merchant->UnEquip(*sword);
        ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
        Lay(*merchant, Find(merchant->PosibleTradeElements(), sword->UniqID()));
        EXPECT_EQ(GoldIn(player->SelectedTradeElements()), c.offered);
        if (c.offered > 0) {
            EXPECT_TRUE(IsGoldFirst(player->SelectedTradeElements()));
        }
        EXPECT_EQ(ConfirmOffered(), c.confirm);
        const auto v = Traiding::Evaluate(*player, *merchant);
        EXPECT_EQ(v.balanced, c.confirm);
        if (!c.confirm) {
            EXPECT_EQ(v.missingGold, 120 - c.gold);
        }
        // The trade is ended without confirming, so that the next case can start its own.
        merchant->StopUse(player->UniqID());
        EXPECT_EQ(player->CurrentInterObject(), -1);
    }
}

TEST_F(TradingTest, SellingTakesTheMerchantsGoldAtItsBuyingShare) {
    auto* sword = Give(*player, tmpl::sword);
    auto* spare = Give(*player, tmpl::sword);  // the second sword is carried, not worn
    ASSERT_EQ(spare->EuipedBy(), -1);
    (void)sword;
    merchant->AddCollectebleCount(CT::golds, 80);
    ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
    Lay(*player, Find(player->PosibleTradeElements(), spare->UniqID()));
    EXPECT_EQ(GoldIn(merchant->SelectedTradeElements()), 60) << "120 at 0.5";
    EXPECT_TRUE(ConfirmOffered());
    // The merchant cannot pay for a second item it lacks the gold for.
    auto* third = Give(*player, tmpl::sword);
    player->GeneratePosibleTradeElements();  // laid out again: the new sword is in the goods
    // The spare sword was already laid out, and the goods have just been generated again. Clearing
    // the offer keeps that sword from standing in both lists.
    player->SelectedTradeElements().clear();
    Lay(*player, Find(player->PosibleTradeElements(), spare->UniqID()));
    Lay(*player, Find(player->PosibleTradeElements(), third->UniqID()));
    // Two swords at 60 each come to 120. The merchant's 80 cannot cover it, so the earlier 60 is
    // withdrawn too and 120 - 80 = 40 is reported missing.
    EXPECT_EQ(GoldIn(merchant->SelectedTradeElements()), 0) << "120 is more than its 80";
    EXPECT_FALSE(ConfirmOffered());
    EXPECT_EQ(Traiding::Evaluate(*player, *merchant).missingGold, 40);
}

TEST_F(TradingTest, ConfirmedTradeMovesBothOffersAndKeepsEveryCoinAndItem) {
    auto* bow = Give(*merchant, tmpl::bow);
    merchant->UnEquip(*bow);
    Give(*merchant, tmpl::dagger);
    merchant->AddCollectebleCount(CT::arrows, 25);
    merchant->AddCollectebleCount(CT::golds, 40);
    auto* spare = Give(*player, tmpl::dagger);
    Give(*player, tmpl::sword);  // worn; the dagger stays a spare
    ASSERT_EQ(spare->EuipedBy(), -1);
    player->AddCollectebleCount(CT::golds, 200);
    // The totals are taken over both sides before the trade. Goods may change hands, but these
    // sums must be the same afterwards.
    const int goldBefore = player->GetCollectebleCount(CT::golds) + merchant->GetCollectebleCount(CT::golds);
    const int arrowsBefore = player->GetCollectebleCount(CT::arrows) + merchant->GetCollectebleCount(CT::arrows);
    const std::size_t itemsBefore = player->InventoryRef().size() + merchant->InventoryRef().size();

    ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
    Lay(*merchant, Find(merchant->PosibleTradeElements(), bow->UniqID()));           // 100
    Lay(*merchant, FindGoods(merchant->PosibleTradeElements(), CT::arrows));         // 10 x 5
    Lay(*player, Find(player->PosibleTradeElements(), spare->UniqID()));             // 40 at 0.5
    // The merchant lays out 100 for the bow and 50 for ten arrows. The player's dagger counts for
    // 40 x 0.5 = 20, so 150 - 20 = 130 gold is added to the player's side.
    EXPECT_EQ(GoldIn(player->SelectedTradeElements()), 130);
    ASSERT_TRUE(ConfirmOffered());
    player->StartActionOnActiveObject(IT::tradeConfirm);

    EXPECT_EQ(player->CurrentInterObject(), -1) << "confirming ends the trade";
    EXPECT_EQ(merchant->CurrentUserID(), -1);
    EXPECT_TRUE(player->Contain(bow->UniqID()));
    EXPECT_TRUE(merchant->Contain(spare->UniqID()));
    // The player keeps 200 - 130 = 70 coins and the merchant has 40 + 130 = 170. Of the 25 arrows
    // ten were sold, which leaves 15.
    EXPECT_EQ(player->GetCollectebleCount(CT::golds), 70);
    EXPECT_EQ(merchant->GetCollectebleCount(CT::golds), 170);
    EXPECT_EQ(player->GetCollectebleCount(CT::arrows), 10);
    EXPECT_EQ(merchant->GetCollectebleCount(CT::arrows), 15);
    EXPECT_EQ(player->GetCollectebleCount(CT::golds) + merchant->GetCollectebleCount(CT::golds), goldBefore);
    EXPECT_EQ(player->GetCollectebleCount(CT::arrows) + merchant->GetCollectebleCount(CT::arrows), arrowsBefore);
    EXPECT_EQ(player->InventoryRef().size() + merchant->InventoryRef().size(), itemsBefore);
}

TEST_F(TradingTest, RandomTradesNeverMakeOrLoseGoldOrItems) {
    // Stock both sides, then lay random elements out and back, confirm whenever the
    // trade balances, and check the totals after every step.
    std::mt19937 pick(2026);
    for (int p : {tmpl::sword, tmpl::dagger, tmpl::bow, tmpl::dagger}) Give(*merchant, p);
    for (int p : {tmpl::dagger, tmpl::sword, tmpl::sword, tmpl::bow}) Give(*player, p);
    Give<QVTPC::FoodObject>(*merchant, tmpl::bread);
    merchant->AddCollectebleCount(CT::golds, 260);
    merchant->AddCollectebleCount(CT::arrows, 33);
    player->AddCollectebleCount(CT::golds, 190);
    player->AddCollectebleCount(CT::bolts, 14);
    // Gold, arrows, bolts and the number of items are each summed over both sides. The sums are
    // taken from the inventories and not from the trade lists, so laying goods out must not change
    // them.
    auto totals = [&] {
        std::vector<long long> t;
        for (CT type : {CT::golds, CT::arrows, CT::bolts})
            t.push_back(static_cast<long long>(player->GetCollectebleCount(type)) +
                        merchant->GetCollectebleCount(type));
        t.push_back(static_cast<long long>(player->InventoryRef().size() + merchant->InventoryRef().size()));
        return t;
    };
    const auto before = totals();
    int confirmed = 0;
    for (int step = 0; step < 400; ++step) {
        // A confirmed trade ends the interaction, so the next step has to open a new one before it
        // touches the lists.
        if (player->CurrentInterObject() < 0) {
            ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
        }
        QVTPC::ContainerObject& side = pick() % 2 ? static_cast<QVTPC::ContainerObject&>(*player) : *merchant;
        // Two picks in three lay goods out and one takes them back, so offers tend to grow but
        // withdrawals are tested as well.
        const bool out = pick() % 3 != 0;
        auto& from = out ? side.PosibleTradeElements() : side.SelectedTradeElements();
        auto& to = out ? side.SelectedTradeElements() : side.PosibleTradeElements();
        if (!from.empty()) {
            // This copies the shared pointer, so the element outlives its removal from the list it
            // was picked from.
            auto e = from[pick() % from.size()];
            TradeElement::MoveToOtherCollection(e, from, to, Traiding::kMoveStep);
            Traiding::Refresh(*player, *merchant);
        }
        for (CT type : {CT::golds, CT::arrows, CT::bolts}) {
            // The totals alone would miss a debt on one side that is matched by a surplus on the
            // other, so each side is also checked for negative counts.
            ASSERT_GE(player->GetCollectebleCount(type), 0);
            ASSERT_GE(merchant->GetCollectebleCount(type), 0);
        }
        // Confirming only about one time in four lets offers build up over several steps. The
        // random number is drawn only when confirming is possible, and the fixed seed keeps the
        // sequence of picks the same on each run.
        if (ConfirmOffered() && pick() % 4 == 0) {
            player->StartActionOnActiveObject(IT::tradeConfirm);
            ++confirmed;
        }
        ASSERT_EQ(totals(), before) << "step " << step;
    }
    // Without this check the test could pass while hardly any exchange took place.
    EXPECT_GT(confirmed, 5) << "the walk should confirm some trades";
}

TEST_F(TradingTest, AnExchangeThatNoLongerBalancesOrHoldsMovesNothing) {
    auto* sword = Give(*merchant, tmpl::sword);
    merchant->UnEquip(*sword);
    Give(*merchant, tmpl::dagger);
    player->AddCollectebleCount(CT::golds, 500);
    ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
    Lay(*merchant, Find(merchant->PosibleTradeElements(), sword->UniqID()));
    ASSERT_TRUE(ConfirmOffered());

    // Each case changes the world after the confirm action was offered and without balancing
    // again: 50 coins are left for a price of 120, 240 worth of swords stands against 120 gold, or
    // the sword has no owner.
    struct Case {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"the gold was spent meanwhile", [&] { player->RemoveCollectebleCount(CT::golds, 450); }},
        {"an extra sword slipped into the merchant's offer without balancing",
         [&] {
             auto* more = Give(*merchant, tmpl::sword);
             merchant->SelectedTradeElements().push_back(std::make_shared<TradeElement>(merchant->UniqID(),
                                                                                         more->UniqID()));
         }},
        {"the sword is no longer the merchant's", [&] { sword->StartUse(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh lists for every case.
        merchant->StopUse(player->UniqID());
        // A case may have taken the sword from the merchant, and handing it back may equip it.
        // Both are put right before StartTrade, or the sword would not be among the goods.
        if (sword->TakedBy() != merchant->UniqID()) sword->StartUse(merchant->UniqID());
        if (sword->EuipedBy() >= 0) merchant->UnEquip(*sword);
        player->AddCollectebleCount(CT::golds, 500 - player->GetCollectebleCount(CT::golds));
        ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
        Lay(*merchant, Find(merchant->PosibleTradeElements(), sword->UniqID()));
        ASSERT_TRUE(ConfirmOffered());
        c.spoil();
        // The counts are taken after the spoiling, because that step may itself change gold. The
        // comparison then covers only what confirming does.
        const int playerGold = player->GetCollectebleCount(CT::golds);
        const int merchantGold = merchant->GetCollectebleCount(CT::golds);
        const std::size_t playerItems = player->InventoryRef().size();
        player->StartActionOnActiveObject(IT::tradeConfirm);
        EXPECT_EQ(player->GetCollectebleCount(CT::golds), playerGold);
        EXPECT_EQ(merchant->GetCollectebleCount(CT::golds), merchantGold);
        EXPECT_EQ(player->InventoryRef().size(), playerItems);
        EXPECT_GE(player->GetCollectebleCount(CT::golds), 0);
        // The trade goes on from freshly laid out lists.
        EXPECT_EQ(player->CurrentInterObject(), merchant->UniqID());
        EXPECT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer);
        EXPECT_TRUE(merchant->SelectedTradeElements().empty());
    }
}

TEST_F(TradingTest, AMerchantWhoDiesEndsTheTradeAndTheBodyIsLootedAfterwards) {
    auto* sword = Give(*merchant, tmpl::sword);
    merchant->UnEquip(*sword);
    Give(*merchant, tmpl::dagger);
    merchant->AddCollectebleCount(CT::golds, 90);
    player->AddCollectebleCount(CT::golds, 500);
    ASSERT_TRUE(Traiding::StartTrade(*player, *merchant));
    Lay(*merchant, Find(merchant->PosibleTradeElements(), sword->UniqID()));
    QVTPC::DamageParameters blow(-1, merchant->UniqID(), 100000.0f);
    merchant->SetDamage(blow);
    ASSERT_TRUE(merchant->IsDead());
    // Nobody stopped the trade here. The merchant's death alone must release the player.
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(player->GetCollectebleCount(CT::golds), 500) << "nothing moved";
    EXPECT_FALSE(Traiding::StartTrade(*player, *merchant)) << "a body is no merchant";
    // Looted, it offers everything and the looter pays nothing.
    merchant->StartUse(player->UniqID());
    ASSERT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer);
    Traiding::Refresh(*player, *merchant);
    EXPECT_TRUE(player->SelectedTradeElements().empty());
    ASSERT_TRUE(ConfirmOffered());
    player->StartActionOnActiveObject(IT::tradeConfirm);
    // The player's 500 coins are untouched and the merchant's 90 are added, which makes 590.
    EXPECT_EQ(player->GetCollectebleCount(CT::golds), 590);
    EXPECT_TRUE(player->Contain(sword->UniqID()));
}

TEST_F(TradingTest, StartingATradeIsRefusedByTheGamesRules) {
    // Each candidate fails for one reason: this one stands near but lacks the role, the next has
    // the role but is 30 units away.
    auto* stranger = Human(tmpl::merchant, {1, 0, 1});  // no trading role
    auto* far = Human(tmpl::merchant, {30, 0, 0});
    far->HumAiKnowelegeBase().AddAITemplate(QVTPC::HumAIKnowelegeBase::HumAITemplates::trading);
    auto* other = Human(tmpl::strongman, {1, 0, -1});
    EXPECT_FALSE(Traiding::StartTrade(*player, *stranger));
    EXPECT_FALSE(Traiding::StartTrade(*player, *far));
    EXPECT_FALSE(Traiding::StartTrade(*player, *player));
    // This trade must succeed first, because it is what makes the merchant busy for the refusal
    // that follows.
    ASSERT_TRUE(Traiding::StartTrade(*other, *merchant));
    EXPECT_FALSE(Traiding::StartTrade(*player, *merchant)) << "busy with somebody else";
    // A refusal must leave both sides as they were: the player is in no interaction and the
    // merchant still belongs to its first customer.
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(merchant->CurrentUserID(), other->UniqID());
}

}  // namespace
