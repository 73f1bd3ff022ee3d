// Equipping with slot conflicts and requirements, equipping on pick-up, what weapons add
// to their wearer, goods and the purse, taking, dropping, eating and trade offers.
#include <cmath>

#include "objects/TradeElement.hpp"
#include "tests/objects/ObjectsFixture.hpp"

namespace skvtest {
namespace {

// Moves weapons, armour, food and goods between humanoids, chests and the ground and checks what
// each side records afterwards. An item changes hands through StartUse with the taker's id, and
// StartUse(-1) drops it; being picked up may also put it on, so the order of the Carried calls
// decides what is worn. Equipping changes two records that must agree, the wearer's slot and the
// item's EuipedBy. In a trade, opening a container or corpse fills the offers, elements move to
// the selections, and tradeConfirm moves the real items and counts and ends the use.
TEST_F(ObjectsTest, TwoHandedWeaponNeverGoesWithOneHandedOrShield) {
    auto* player = Human(tmpl::player);
    auto* sword = Carried(*player, tmpl::sword);
    auto* shield = Carried(*player, tmpl::shield);
    ASSERT_EQ(player->GetCurrentEquipedID(Slot::meleeOneHand), sword->UniqID());
    ASSERT_EQ(player->GetCurrentEquipedID(Slot::shield), shield->UniqID());

    std::vector<std::pair<Slot, int>> changes;
    // Subscribed only after the sword and shield are on, so the list holds just what the axe
    // causes.
    player->OnEquipChanged.Subscribe([&](Slot s, int id) { changes.emplace_back(s, id); });
    auto* axe = Carried(*player, tmpl::axe);
    EXPECT_EQ(player->GetEquipedTypes(), std::vector<Slot>{Slot::meleeTwoHand});
    EXPECT_EQ(axe->EuipedBy(), player->UniqID());
    EXPECT_EQ(sword->EuipedBy(), -1);
    EXPECT_EQ(shield->EuipedBy(), -1);
    // The order matters: the new weapon is reported first with its slot, then the displaced items
    // with Slot::none, so a listener learns which item came off but not from which slot.
    EXPECT_EQ(changes, (std::vector<std::pair<Slot, int>>{{Slot::meleeTwoHand, axe->UniqID()},
                                                          {Slot::none, sword->UniqID()},
                                                          {Slot::none, shield->UniqID()}}));
    EXPECT_TRUE(player->Contain(sword->UniqID())) << "taking off keeps the item";

    // An explicit TryEquip ignores the comparison of bonuses that rules a pick-up: the weaker
    // sword displaces the axe.
    EXPECT_TRUE(player->TryEquip(*sword));
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::meleeOneHand), sword->UniqID());
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::meleeTwoHand), -1);
    EXPECT_EQ(axe->EuipedBy(), -1);

    // A shield picked up beside a two-handed weapon waits in the pack.
    EXPECT_TRUE(player->TryEquip(*axe));
    auto* shield2 = Carried(*player, tmpl::shield);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::shield), -1);
    EXPECT_EQ(shield2->EuipedBy(), -1);
}

TEST_F(ObjectsTest, CrossbowGoesIntoTheBowSlotAndSetsTheRangedNumbers) {
    auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
    gp.CrossBowAccuracy = 2.5f;
    auto* player = Human(tmpl::player);
    auto* crossbow = Carried(*player, tmpl::crossbow);
    EXPECT_EQ(crossbow->EuipType(), Slot::bow);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::bow), crossbow->UniqID());
    // The 2.5 from the settings is added to a base of 1, giving 3.5; the shooting attack likewise
    // comes to 1 + 4 = 5.
    EXPECT_FLOAT_EQ(player->GetParametr(DP::rangeAttackAccuracy), 1.0f + 2.5f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::rangeAttackSpeed), 100.0f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackShoot), 1.0f + 4.0f);
    player->SetCurrentFightState(QVTPC::LifeObject::FightingStates::shoot);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::attackTime), 1.5f);
    EXPECT_FALSE(player->IsShootAvalible()) << "no bolts";
    player->AddCollectebleCount(QVTPC::ContainerObject::CollectebleTypes::arrows, 5);
    EXPECT_FALSE(player->IsShootAvalible()) << "arrows do not fit a crossbow";
    player->AddCollectebleCount(QVTPC::ContainerObject::CollectebleTypes::bolts, 1);
    EXPECT_TRUE(player->IsShootAvalible());

    // Armour guards against both kinds of blows, a shield only in melee.
    Carried(*player, tmpl::leather);
    Carried(*player, tmpl::shield);
    // The leather gives 2 to both defences and the shield 2 more in melee only: 4 against 2.
    // defenceCurrent reads 2 because the player is still in the shoot state set above.
    EXPECT_FLOAT_EQ(player->GetParametr(DP::defenceMelee), 2.0f + 2.0f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::defenceShoot), 2.0f);
    EXPECT_FLOAT_EQ(player->GetParametr(DP::defenceCurrent), 2.0f);
}

TEST_F(ObjectsTest, AttackTimeFollowsTheWeaponInHand) {
    auto& gp = QVTPC::GlobalSettings::Inst().GPSettings;
    gp.OneHandAttackDuration = 0.9f;
    gp.TwoHandAttackDuration = 1.6f;
    auto* h = Human(tmpl::player);
    h->SetCurrentFightState(QVTPC::LifeObject::FightingStates::melee);
    EXPECT_FLOAT_EQ(h->GetParametr(DP::attackTime), 0.9f) << "bare hands count as one-handed";
    Carried(*h, tmpl::axe);
    EXPECT_FLOAT_EQ(h->GetParametr(DP::attackTime), 1.6f);
    EXPECT_FLOAT_EQ(h->GetParametr(DP::attackDistMeele), 3.0f);
    auto* sword = Carried(*h, tmpl::sword);  // weaker: stays in the pack
    // Putting the sword on takes the axe off, so both time and reach must drop back, 1.6 to 0.9
    // and 3 to 2, with nothing left over from the axe.
    ASSERT_TRUE(h->TryEquip(*sword));
    EXPECT_FLOAT_EQ(h->GetParametr(DP::attackTime), 0.9f);
    EXPECT_FLOAT_EQ(h->GetParametr(DP::attackDistMeele), 2.0f);
    h->SetCurrentFightState(QVTPC::LifeObject::FightingStates::shoot);
    EXPECT_FLOAT_EQ(h->GetParametr(DP::attackTime), 1.0f) << "nothing in the bow slot";
}

// A refusal reports the humanoid's id, the kind of point lacking and how many are lacking. The
// warhammer asks for strength 5, so a strength of 3 reports 5 - 3 = 2.
TEST_F(ObjectsTest, RequirementsRefuseAndReportWhatIsMissing) {
    auto* player = Human(tmpl::player);
    auto* strongman = Human(tmpl::strongman);
    std::vector<std::tuple<int, FT, int>> failures;
    strongman->OnInteractionFailure.Subscribe(
        [&](int obj, FT why, int n) { failures.emplace_back(obj, why, n); });
    ASSERT_FLOAT_EQ(strongman->GetParametr(SP::strength), 3.0f);

    auto* hammer = Carried(*strongman, tmpl::warhammer);
    EXPECT_EQ(strongman->GetCurrentEquipedID(Slot::meleeTwoHand), -1);
    EXPECT_EQ(failures,
              (std::vector<std::tuple<int, FT, int>>{{strongman->UniqID(), FT::needStrengthPoint, 2}}));
    failures.clear();
    // The second argument decides whether a refusal is reported; false lets code ask without
    // listeners hearing of it.
    EXPECT_FALSE(strongman->CanEquip(*hammer, false));
    EXPECT_TRUE(failures.empty()) << "asked quietly";

    auto* longbow = Carried(*strongman, tmpl::longbow);
    // Picking up the longbow already makes an attempt to wear it, so the list is cleared to leave
    // only the report of the explicit TryEquip.
    failures.clear();
    EXPECT_FALSE(strongman->TryEquip(*longbow));
    EXPECT_EQ(failures,
              (std::vector<std::tuple<int, FT, int>>{{strongman->UniqID(), FT::needDexterityPoint, 3}}));

    strongman->SetParametr(SP::strength, 5.7f);
    EXPECT_TRUE(strongman->TryEquip(*hammer));
    strongman->UnEquip(*hammer);

    // Beyond the integer range the requirement is simply met; an undefined strength
    // meets nothing and reports the whole requirement.
    strongman->SetParametr(SP::strength, 1e30f);
    EXPECT_TRUE(strongman->CanEquip(*hammer, false));
    // NaN compares false with every number and has no defined conversion to int, so the shortfall
    // cannot be worked out as 5 minus the strength; the full 5 is reported instead.
    strongman->SetParametr(SP::strength, std::nanf(""));
    failures.clear();
    EXPECT_FALSE(strongman->CanEquip(*hammer, true));
    EXPECT_EQ(failures,
              (std::vector<std::tuple<int, FT, int>>{{strongman->UniqID(), FT::needStrengthPoint, 5}}));

    // The player's bonus counts towards the requirement.
    QVTPC::GlobalSettings::PlayerModifications.DexterityBonus = 3;
    auto* bow = Carried(*player, tmpl::longbow);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::bow), bow->UniqID());

    // An item nobody carries, or someone else carries, is not worn.
    auto* lying = Weapon(tmpl::sword, {1, 0, 0});
    EXPECT_FALSE(player->TryEquip(*lying));
    EXPECT_FALSE(player->TryEquip(*hammer));
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::meleeOneHand), -1);
}

// The player and the npc come from the same template, so armour going on for one and not for the
// other depends on who the player is, not on template numbers. Weapons go on by themselves for
// both.
TEST_F(ObjectsTest, OnlyThePlayerPutsOnArmourByItself) {
    auto* player = Human(tmpl::player);
    auto* npc = Human(tmpl::player, {1, 0, 0});
    auto* npcArmour = Carried(*npc, tmpl::plate);
    EXPECT_EQ(npc->GetCurrentEquipedID(Slot::armor), -1);
    EXPECT_TRUE(npc->Contain(npcArmour->UniqID()));

    auto* plate = Carried(*player, tmpl::plate);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::armor), plate->UniqID());
    auto* leather = Carried(*player, tmpl::leather);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::armor), plate->UniqID()) << "weaker armour stays in the pack";
    // Taking off an item that is not the one worn leaves the worn one alone.
    int offEvents = 0;
    auto token = player->OnEquipChanged.Subscribe([&](Slot, int) { ++offEvents; });
    player->UnEquip(*leather);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::armor), plate->UniqID());
    EXPECT_EQ(plate->EuipedBy(), player->UniqID());
    EXPECT_EQ(offEvents, 0);
    leather->StartUse(-1);  // dropping the spare does not undress the wearer either
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::armor), plate->UniqID());
    player->OnEquipChanged.Unsubscribe(token);
    player->UnEquip(*plate);
    EXPECT_EQ(plate->EuipedBy(), -1);
    // Made from the leather template despite its name: the same kind of armour that lost to the
    // plate above goes on now, since an empty slot has nothing to compare with.
    auto* plate2 = Carried(*player, tmpl::leather);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::armor), plate2->UniqID()) << "an empty slot takes anything";

    // A better weapon replaces the one in hand, across one- and two-handed.
    auto* dagger = Carried(*npc, tmpl::dagger);
    ASSERT_EQ(npc->GetCurrentEquipedID(Slot::meleeOneHand), dagger->UniqID());
    auto* axe = Carried(*npc, tmpl::axe);
    EXPECT_EQ(npc->GetCurrentEquipedID(Slot::meleeTwoHand), axe->UniqID());
    EXPECT_EQ(npc->GetCurrentEquipedID(Slot::meleeOneHand), -1);
    Carried(*npc, tmpl::sword);  // 3 < 6
    EXPECT_EQ(npc->GetCurrentEquipedID(Slot::meleeTwoHand), axe->UniqID());

    // An equal bonus is no better: the item in hand stays, in its own slot and across.
    auto* first = Carried(*player, tmpl::sword);
    // 3 against 3: replacement needs a strictly greater bonus, otherwise an equal sword picked up
    // would swap out the one in hand.
    Carried(*player, tmpl::sword);
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::meleeOneHand), first->UniqID());
    auto* dagger2 = Carried(*npc, tmpl::dagger);
    auto* otherNpc = Human(tmpl::player, {1, 0, 0});
    dagger2->StartUse(otherNpc->UniqID());
    ASSERT_EQ(otherNpc->GetCurrentEquipedID(Slot::meleeOneHand), dagger2->UniqID());
    Carried(*otherNpc, tmpl::spear);  // two-handed, bonus 1 like the dagger
    EXPECT_EQ(otherNpc->GetCurrentEquipedID(Slot::meleeOneHand), dagger2->UniqID());
    EXPECT_EQ(otherNpc->GetCurrentEquipedID(Slot::meleeTwoHand), -1);
}

TEST_F(ObjectsTest, GoodsPileBecomesCountAndItemsStackNewestFirst) {
    auto* player = Human(tmpl::player);
    auto* pile =
        Mgr::CreatNewCollectebleObj({0, 0, 0}, engine::Quaternion::identity(),
                                    QVTPC::ContainerObject::CollectebleTypes::arrows, 10, tmpl::arrows);
    // Read before the pick-up, because the pile is removed once its count is added to the player,
    // and the pointer must not be used after that.
    const int pileId = pile->UniqID();
    pile->StartUse(player->UniqID());
    EXPECT_EQ(player->GetCollectebleCount(QVTPC::ContainerObject::CollectebleTypes::arrows), 10);
    EXPECT_EQ(Mgr::Get(pileId), nullptr);
    EXPECT_TRUE(player->Inventory().empty());

    auto* a = Mgr::CreatNewFood({0, 0, 0}, engine::Quaternion::identity(), tmpl::bread);
    auto* b = Carried(*player, tmpl::dagger);
    // The bread was created first but taken last, so its place at the head of the list comes from
    // the time of taking, not of creation.
    a->StartUse(player->UniqID());
    EXPECT_EQ(player->Inventory(), (std::vector<int>{a->UniqID(), b->UniqID()}));
}

// The takers fail for three different reasons: the bed exists but is no container, 9999 names no
// object, and the last would make the item its own holder. A refused hand-over must change
// nothing, so the taker has to be checked before the item leaves its holder.
TEST_F(ObjectsTest, OnlyAContainerTakesAnItem) {
    auto* player = Human(tmpl::player);
    auto* bed = Bed({1, 0, 0});
    auto* sword = Carried(*player, tmpl::sword);
    auto* lying = Weapon(tmpl::dagger, {4, 0, 4});
    struct Case {
        const char* what;
        int taker;
    };
    const Case table[] = {{"a bed", bed->UniqID()}, {"nobody", 9999}, {"the item itself", sword->UniqID()}};
    for (const auto& c : table) {
        sword->StartUse(c.taker);
        EXPECT_EQ(sword->TakedBy(), player->UniqID()) << c.what;
        EXPECT_TRUE(player->Contain(sword->UniqID())) << c.what;
        EXPECT_EQ(player->GetCurrentEquipedID(Slot::meleeOneHand), sword->UniqID()) << c.what;
        lying->StartUse(c.taker);
        EXPECT_EQ(lying->TakedBy(), -1) << c.what;
        EXPECT_NE(lying->SerializeblePosition(), nullptr) << c.what << ": still lies with its pose";
    }
}

TEST_F(ObjectsTest, DroppedWeaponFallsAtTheHolderAndIsTakenOff) {
    auto* npc = Human(tmpl::player, {5, 0, 7});
    auto* sword = Carried(*npc, tmpl::sword);
    ASSERT_EQ(sword->EuipedBy(), npc->UniqID());
    // -2 is neither an id nor the -1 that means nobody, so it shows whether the hook ran at all.
    int droppedBy = -2;
    sword->OnDropedBy.Subscribe([&](int id) { droppedBy = id; });
    // The npc moves after the pick-up, so a drop at (6, 0, 8) proves that the item uses the
    // holder's present position and not the (5, 0, 7) where it was taken.
    npc->SetPosition({6, 0, 8});
    sword->StartUse(-1);
    EXPECT_EQ(sword->TakedBy(), -1);
    EXPECT_EQ(sword->Position(), (engine::Vector3{6, 0, 8}));
    EXPECT_EQ(sword->EuipedBy(), -1);
    EXPECT_EQ(npc->GetCurrentEquipedID(Slot::meleeOneHand), -1);
    EXPECT_FALSE(npc->Contain(sword->UniqID()));
    EXPECT_EQ(droppedBy, -2) << "an equipable item's drop hook only takes it off";
    ASSERT_NE(sword->SerializeblePosition(), nullptr) << "lying items get a stored pose";
    // A plain item tells who dropped it.
    auto* bread = Mgr::CreatNewFood({0, 0, 0}, engine::Quaternion::identity(), tmpl::bread);
    bread->StartUse(npc->UniqID());
    int breadDroppedBy = -2;
    bread->OnDropedBy.Subscribe([&](int id) { breadDroppedBy = id; });
    bread->StartUse(-1);
    EXPECT_EQ(breadDroppedBy, npc->UniqID());

    // Handing it to another holder moves it from one inventory to the other.
    auto* other = Human(tmpl::player, {6, 0, 8});
    sword->StartUse(npc->UniqID());
    // Handed over directly, with no drop between: the old holder's slot and inventory are cleared,
    // and the new holder, whose slot is empty, puts the sword on.
    sword->StartUse(other->UniqID());
    EXPECT_FALSE(npc->Contain(sword->UniqID()));
    EXPECT_TRUE(other->Contain(sword->UniqID()));
    EXPECT_EQ(npc->GetCurrentEquipedID(Slot::meleeOneHand), -1);
    EXPECT_EQ(other->GetCurrentEquipedID(Slot::meleeOneHand), sword->UniqID());
}

TEST_F(ObjectsTest, EatingFeedsHealsAndTellsThePlayer) {
    auto* player = Human(tmpl::player);
    player->SetParametr(SP::hunger, 0.5f);
    player->SetParametr(SP::currentHealth, 10.0f);
    auto* bread = Mgr::CreatNewFood({0, 0, 0}, engine::Quaternion::identity(), tmpl::bread);
    const int breadId = bread->UniqID();
    bread->StartUse(player->UniqID());
    bread->Eat();
    // 0.5 - 5 = -4.5: hunger is not held at zero, so code reading it must accept negative values.
    EXPECT_FLOAT_EQ(player->GetParametr(SP::hunger), -4.5f);
    // 10 + 5 = 15 stays under the maximum of 20, so the whole 5 is healed; the message below
    // repeats these three numbers.
    EXPECT_FLOAT_EQ(player->GetParametr(SP::currentHealth), 15.0f);
    EXPECT_EQ(Mgr::Get(breadId), nullptr);
    EXPECT_FALSE(player->Contain(breadId));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "<Health>: +5\n(15 / 20)");
    EXPECT_EQ(messages.shown[0].type, QVTPC::CenterNotificationTypes::basic);
    EXPECT_TRUE(messages.shown[0].backShadow);

    // Food lying in the world or carried by the dead stays.
    auto* lying = Mgr::CreatNewFood({0, 0, 0}, engine::Quaternion::identity(), tmpl::bread);
    lying->Eat();
    EXPECT_NE(Mgr::Get(lying->UniqID()), nullptr);
    auto* corpse = Human(tmpl::player);
    lying->StartUse(corpse->UniqID());
    corpse->SetParametr(SP::currentHealth, 0);
    lying->Eat();
    EXPECT_NE(Mgr::Get(lying->UniqID()), nullptr);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// Flattens an offer into comparable pairs, keeping its order. Goods are coded as -1 minus their
// type, which keeps them apart from item ids as long as those are not negative: 20 pieces of type
// 5 become (-6, 20), while an item counts as 1.
std::vector<std::pair<int, int>> Describe(const QVTPC::TradeElement::List& list) {
    std::vector<std::pair<int, int>> out;  // (item id or -1 - goods type, count)
    for (const auto& e : list) {
        if (e->TradeElType() == QVTPC::TradeElement::TradeElemTypes::takebleItem)
            out.emplace_back(e->Id(), 1);
        else
            out.emplace_back(-1 - static_cast<int>(e->CollectType()), e->CollectebleCount());
    }
    return out;
}

// The merchant holds five things: a worn sword, a spare dagger, a key, gold and arrows. Alive it
// offers just the arrows and the dagger; dead it gives up all five.
TEST_F(ObjectsTest, LivingMerchantNeverOffersGoldOrWhatItWearsButACorpseOffersEverything) {
    using CT = QVTPC::ContainerObject::CollectebleTypes;
    auto* player = Human(tmpl::player);
    auto* merchant = Human(tmpl::merchant, {1, 0, 0});
    auto* sword = Carried(*merchant, tmpl::sword);   // worn
    auto* spare = Carried(*merchant, tmpl::dagger);  // weaker: carried only
    auto* key = Mgr::CreatNewNoTradeble({1, 0, 0}, engine::Quaternion::identity(), tmpl::key);
    key->StartUse(merchant->UniqID());
    merchant->AddCollectebleCount(CT::golds, 100);
    merchant->AddCollectebleCount(CT::arrows, 20);
    ASSERT_EQ(merchant->GetCurrentEquipedID(Slot::meleeOneHand), sword->UniqID());

    merchant->GeneratePosibleTradeElements();
    EXPECT_EQ(Describe(merchant->PosibleTradeElements()),
              (std::vector<std::pair<int, int>>{{-1 - 5, 20}, {spare->UniqID(), 1}}));
    EXPECT_TRUE(merchant->SelectedTradeElements().empty());

    // Dead, it is looted: everything on offer at once, and confirming takes it all.
    QVTPC::DamageParameters blow(-1, merchant->UniqID(), 1000.0f);
    // The offers generated above are still in place when the merchant dies, so opening the corpse
    // has to rebuild both lists rather than add to them.
    merchant->SetDamage(blow);
    merchant->StartUse(player->UniqID());
    EXPECT_EQ(player->CurrentInterObject(), merchant->UniqID());
    EXPECT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer);
    EXPECT_TRUE(merchant->PosibleTradeElements().empty());
    EXPECT_EQ(merchant->SelectedTradeElements().size(), 5u);
    EXPECT_TRUE(player->PosibleTradeElements().empty() && player->SelectedTradeElements().empty())
        << "the looter offers nothing";
    ASSERT_NE(player->GetAvalibleAction(IT::tradeConfirm), nullptr);
    player->StartActionOnActiveObject(IT::tradeConfirm);
    EXPECT_TRUE(merchant->IsConteinerEmpty());
    EXPECT_EQ(player->GetCollectebleCount(CT::golds), 100);
    EXPECT_EQ(player->GetCollectebleCount(CT::arrows), 20);
    EXPECT_TRUE(player->Contain(sword->UniqID()) && player->Contain(key->UniqID()));
    EXPECT_EQ(sword->EuipedBy(), player->UniqID()) << "the looted sword is picked up like any other";
    EXPECT_EQ(merchant->GetCurrentEquipedID(Slot::meleeOneHand), -1);
    EXPECT_EQ(player->CurrentInterObject(), -1) << "confirming ends the use";
    EXPECT_EQ(merchant->CurrentUserID(), -1);
}

TEST_F(ObjectsTest, ConfirmedExchangeMovesBothSelectionsAndEndsTheUse) {
    using CT = QVTPC::ContainerObject::CollectebleTypes;
    auto* player = Human(tmpl::player);
    auto* chest = Chest({1, 0, 0});
    auto* bread = Mgr::CreatNewFood({1, 0, 0}, engine::Quaternion::identity(), tmpl::bread);
    bread->StartUse(chest->UniqID());
    auto* dagger = Carried(*player, tmpl::dagger);
    auto* sword = Carried(*player, tmpl::sword);  // better: worn, the dagger is a spare
    ASSERT_EQ(dagger->EuipedBy(), -1);
    player->AddCollectebleCount(CT::arrows, 8);

    // Opening the chest fills the offers of both sides; no call to GeneratePosibleTradeElements is
    // needed before picking.
    chest->StartUse(player->UniqID());
    ASSERT_EQ(player->CurrentInterInteractionHum(), IT::tradeContainer);
    // The player puts in the spare dagger and its arrows and takes the bread.
    auto pick = [](QVTPC::ContainerObject& side, auto match) {
        auto& offer = side.PosibleTradeElements();
        for (const auto& e : std::vector(offer))
            if (match(*e))
                QVTPC::TradeElement::MoveToOtherCollection(e, offer, side.SelectedTradeElements(), 10);
    };
    // Items are matched by id, but goods have to be matched by type, with the element kind tested
    // before CollectType is read.
    pick(*player, [&](const QVTPC::TradeElement& e) {
        return e.Id() == dagger->UniqID() ||
               (e.TradeElType() == QVTPC::TradeElement::TradeElemTypes::collecteble &&
                e.CollectType() == CT::arrows);
    });
    pick(*chest, [&](const QVTPC::TradeElement& e) { return e.Id() == bread->UniqID(); });
    ASSERT_EQ(player->SelectedTradeElements().size(), 2u);
    ASSERT_EQ(chest->SelectedTradeElements().size(), 1u);

    // One confirm exchanges both selections: the dagger and 8 arrows go into the chest and the
    // bread comes out. The sword was not selected and must stay in hand.
    player->StartActionOnActiveObject(IT::tradeConfirm);
    EXPECT_TRUE(chest->Contain(dagger->UniqID()));
    EXPECT_EQ(dagger->TakedBy(), chest->UniqID());
    EXPECT_FALSE(player->Contain(dagger->UniqID()));
    EXPECT_EQ(chest->GetCollectebleCount(CT::arrows), 8);
    EXPECT_EQ(player->GetCollectebleCount(CT::arrows), 0);
    EXPECT_TRUE(player->Contain(bread->UniqID()));
    EXPECT_FALSE(chest->Contain(bread->UniqID()));
    EXPECT_EQ(player->GetCurrentEquipedID(Slot::meleeOneHand), sword->UniqID()) << "what was kept stays";
    EXPECT_TRUE(player->SelectedTradeElements().empty());
    EXPECT_TRUE(chest->SelectedTradeElements().empty());
    EXPECT_EQ(chest->CurrentUserID(), -1);
    EXPECT_EQ(player->CurrentInterObject(), -1);
}

// Using a living being opens no container: for the merchant it starts a conversation, and
// CurrentInterObject stays at -1. The conversation object here belongs to the fixture and records
// the calls it gets.
TEST_F(ObjectsTest, LivingBeingIsNotLootedAndTalksInstead) {
    auto* player = Human(tmpl::player);
    auto* npc = Human(tmpl::merchant, {1, 0, 0});
    npc->StartUse(player->UniqID());
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_EQ(conversation.started, std::vector<int>{npc->UniqID()});
    auto* far = Human(tmpl::merchant, {10, 0, 0});
    far->StartUse(player->UniqID());
    EXPECT_EQ(conversation.started.size(), 1u) << "out of reach";

    auto* boar = Mgr::CreatNewAnimal({1, 0, 0}, 0, tmpl::boar);
    boar->StartUse(player->UniqID());
    EXPECT_EQ(player->CurrentInterObject(), -1);

    // A chosen answer goes to the conversation, which then carries on.
    npc->StartActionByUser(IT::dialogAnswer02);
    EXPECT_EQ(conversation.answers, std::vector<int>{1});
    EXPECT_EQ(npc->CurrentInteractionIo(), IT::dialogInteraction);
}

}  // namespace
}  // namespace skvtest
