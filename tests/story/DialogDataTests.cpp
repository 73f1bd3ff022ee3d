// Dialog data: the load checks, the start test, the affordability test and the actions.
#include <gtest/gtest.h>

#include "engine/platform/Resources.hpp"
#include "tests/story/StoryFixture.hpp"

namespace {

using namespace storytest;
using QVTPC::DialogData;
using QVTPC::DialogsData;

// The tests load small JSON texts through Dialogs: the first lists the dialogs, the second says
// which character starts with which, and "[]" means none. MakePair then supplies the player and
// npc whom the dialogs are tested on.
class DialogDataTest : public StoryTest {
  protected:
    using Slot = QVTPC::HumanoidObject::EquipTypes;
};

TEST_F(DialogDataTest, BrokenDocumentsAreRefusedNamingTheDialog) {
    struct Case {
        const char* what;
        const char* dialogs;
        const char* npcs;
        const char* expected;
    };
    // Each row breaks one rule and gives a part of the message it must cause. In the row where
    // answers lead nowhere, one answer has no nextDialogID and the other has -1, and both count as
    // ending the talk. The misspelt field must be refused because otherwise its setting would be
    // lost without a word.
    const Case cases[] = {
        {"start dialog missing", R"([{"id": 1, "dialog": [{"replicKey": "a"}]}])",
         R"([{"NpcID": 1, "StartDialogs": [1, 7]}])", "dialog 7, which does not exist"},
        {"next dialog missing",
         R"([{"id": 1, "dialog": [{"replicKey": "a"}], "answers": [{"replicKey": "x", "nextDialogID": 9}]}])", "[]",
         "dialog 1: answer leads to dialog 9"},
        {"no lines", R"([{"id": 3}])", "[]", "dialog 3 has no lines"},
        {"answers lead nowhere",
         R"([{"id": 4, "dialog": [{"replicKey": "a"}], "answers": [{"replicKey": "x"}, {"replicKey": "y", "nextDialogID": -1}]}])",
         "[]", "dialog 4 has answers but none of them leads to a dialog"},
        {"twice", R"([{"id": 5, "dialog": [{"replicKey": "a"}]}, {"id": 5, "dialog": [{"replicKey": "b"}]}])", "[]",
         "dialog 5 appears twice"},
        {"unknown quest", R"([{"id": 6, "dialog": [{"replicKey": "a"}], "actions": {"activateQuest": 40}}])", "[]",
         "dialog 6: quest 40 is not in the quest table"},
        {"unknown item", R"([{"id": 7, "dialog": [{"replicKey": "a"}], "conditionToStart": {"items": [{"prefubID": 2999}]}}])",
         "[]", "dialog 7: no template 2999"},
        {"not a character", R"([{"id": 8, "dialog": [{"replicKey": "a"}]}])", R"([{"NpcID": 2000, "StartDialogs": [8]}])",
         "template 2000 is not a character"},
        {"misspelt field", R"([{"id": 9, "dialog": [{"replicKey": "a"}], "StartTipe": 1}])", "[]", "unknown field"},
        {"unknown start type", R"([{"id": 10, "dialog": [{"replicKey": "a"}], "StartType": "sometimes"}])", "[]",
         "unknown start type"},
    };
    for (const auto& c : cases) {
        try {
            Dialogs(c.dialogs, c.npcs);
            // Reached only if the load did not throw. ADD_FAILURE does not stop the loop, so the
            // remaining rows are still tried.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const engine::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
            // Besides the row's own text the message has to contain "test dialogs", so that an
            // error can be traced to the document it came from.
            EXPECT_NE(std::string(e.what()).find("test dialogs"), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST_F(DialogDataTest, TheShippedDialogsLoadAgainstTheShippedCatalogue) {
    QVTPC::GameDataBase::Destroy();  // the content folder's catalogue
    // Drops the dialogs already loaded, so that Inst() below reads them again and checks them
    // against the new catalogue.
    DialogsData::Reset();
    ASSERT_NO_THROW(DialogsData::Inst());
    EXPECT_FALSE(DialogsData::GetCharDialogs(6).empty());  // the innkeeper
    EXPECT_FALSE(DialogsData::GetCharDialogs(9).empty());  // the strength teacher
    EXPECT_FALSE(DialogsData::GetCharDialogs(10).empty());  // the dexterity teacher
}

TEST_F(DialogDataTest, StartTestFollowsHeldDialogsQuestsAndGoods) {
    Dialogs(R"([
      {"id": 0, "dialog": [{"replicKey": "once"}]},
      {"id": 1, "StartType": "manualyRepiteble", "dialog": [{"replicKey": "again"}]},
      {"id": 2, "actions": {"activateQuest": 1}, "dialog": [{"replicKey": "give q1"}]},
      {"id": 3, "actions": {"completeQuest": 2}, "dialog": [{"replicKey": "finish q2"}]},
      {"id": 4, "conditionToStart": {"activeQueste": 3}, "dialog": [{"replicKey": "while q3"}]},
      {"id": 5, "conditionToStart": {"completedQueste": 3}, "dialog": [{"replicKey": "after q3"}]},
      {"id": 6, "conditionToStart": {"items": [{"prefubID": 4000, "count": 2}]}, "dialog": [{"replicKey": "meat"}]},
      {"id": 7, "conditionToStart": {"CharCollectebelItemChanges": [{"type": "golds", "count": 30}]}, "dialog": [{"replicKey": "rich"}]}
    ])",
            "[]");
    MakePair();
    // Looks the dialog up and tests it afresh on each call, so each check sees the player's state
    // at that moment.
    auto can = [&](int id, bool force = false) { return DialogsData::GetDialog(id)->CanBeStartedBy(*player, *npc, force); };
    EXPECT_TRUE(can(0));
    // Written straight into the list, which marks the dialog as held without running its actions.
    Kb().completedDialogs.push_back(0);
    EXPECT_FALSE(can(0)) << "a manualyOnce dialog held once is no longer offered";
    EXPECT_TRUE(can(0, true)) << "answers force the test";
    Kb().completedDialogs.push_back(1);
    EXPECT_TRUE(can(1)) << "a manualyRepiteble dialog is offered every time";

    EXPECT_TRUE(can(2));
    // Dialog 2 hands out quest 1, so once the quest is active there is nothing left to give.
    Kb().ActivateQuest(1);
    EXPECT_FALSE(can(2)) << "not offered while its quest runs";
    // Dialog 3 finishes quest 2, so it is on offer while that quest is active and goes away when
    // it is completed.
    Kb().ActivateQuest(2);
    EXPECT_TRUE(can(3));
    Kb().CompleteQuest(2, false);
    EXPECT_FALSE(can(3)) << "not offered once its quest is done";

    EXPECT_FALSE(can(4));
    // Dialogs 4 and 5 both look at quest 3 but at different stages: activating it opens 4, and
    // completing it closes 4 and opens 5.
    Kb().ActivateQuest(3);
    EXPECT_TRUE(can(4));
    EXPECT_FALSE(can(5));
    Kb().CompleteQuest(3, false);
    EXPECT_FALSE(can(4));
    EXPECT_TRUE(can(5));

    // Dialog 6 asks for two pieces of meat, so one is too few and the second, exactly the count,
    // is enough.
    Give(tmpl::meat, 1);
    EXPECT_FALSE(can(6));
    Give(tmpl::meat, 1);
    EXPECT_TRUE(can(6));
    // The amount asked for is itself enough: 29 of 30 gold fails and 30 passes.
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::golds, 29);
    EXPECT_FALSE(can(7));
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::golds, 1);
    EXPECT_TRUE(can(7));
}

TEST_F(DialogDataTest, ClothPriceLimitsReadTheWornArmour) {
    MakePair();
    auto* leather = Mgr::CreatNewWeapon({0, 0, 0}, engine::Quaternion::identity(), tmpl::leather);
    auto* plate = Mgr::CreatNewWeapon({0, 0, 0}, engine::Quaternion::identity(), tmpl::plate);
    leather->StartUse(0);
    plate->StartUse(0);
    const int cheap = leather->GetPrice(), dear = plate->GetPrice();
    // The cheaper armour must lie strictly below the limit for the two pieces to fall on different
    // sides of it.
    ASSERT_LT(cheap, dear);
    // Both limits are the plate's price, read from the item so that the test does not depend on a
    // fixed number. This also tests the boundary: a price equal to MaxClothPrice is refused, while
    // one equal to MinClothPrice is accepted.
    Dialogs(R"([{"id": 1, "conditionToStart": {"MaxClothPrice": )" + std::to_string(dear) +
                R"(}, "dialog": [{"replicKey": "poor"}]},
                {"id": 2, "conditionToStart": {"MinClothPrice": )" + std::to_string(dear) +
                R"(}, "dialog": [{"replicKey": "rich"}]}])",
            "[]");
    auto can = [&](int id) { return DialogsData::GetDialog(id)->CanBeStartedBy(*player, *npc, false); };
    // Without armour (taking armour may wear it at once): the upper limit passes, the
    // lower one does not.
    player->UnEquip(Slot::armor);
    EXPECT_TRUE(can(1));
    EXPECT_FALSE(can(2));
    ASSERT_TRUE(player->TryEquip(*leather));
    EXPECT_TRUE(can(1));
    EXPECT_FALSE(can(2));
    ASSERT_TRUE(player->TryEquip(*plate));
    EXPECT_FALSE(can(1)) << "armour worth the limit or more hides it";
    EXPECT_TRUE(can(2));
}

TEST_F(DialogDataTest, AffordabilityReportsExperienceAndGoldOnly) {
    Dialogs(R"([
      {"id": 1, "actions": {"CharSpecParamChanges": [{"charParam": "expPoints", "charParamDelta": -2}]}, "dialog": [{"replicKey": "a"}]},
      {"id": 2, "actions": {"CharCollectebleItemChanges": [{"type": "golds", "count": -50}]}, "dialog": [{"replicKey": "b"}]},
      {"id": 3, "actions": {"CharSpecParamChanges": [{"charParam": "strength", "charParamDelta": -5}]}, "dialog": [{"replicKey": "c"}]},
      {"id": 4, "conditionToStart": {"items": [{"prefubID": 4000}]}, "dialog": [{"replicKey": "d"}]},
      {"id": 5, "actions": {"CharCollectebleItemChanges": [{"type": "arrows", "count": -5}]}, "dialog": [{"replicKey": "e"}]}
    ])",
            "[]");
    MakePair();
    player->SetParametr(SP::expPoints, 1);
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::golds, 20);
    struct Case {
        int dialog;
        // Empty means the dialog is refused without any event, as for strength, items and arrows.
        std::optional<FT> failure;
        int missing;
    };
    // The number reported is the full price, not the shortfall: with 1 point of 2 it is 2, and
    // with 20 gold of 50 it is 50. Dialog 4 has no actions, so its refusal shows that the start
    // condition's items count as well.
    const Case cases[] = {{1, FT::needExpPoint, 2}, {2, FT::needGold, 50}, {3, std::nullopt, 0},
                          {4, std::nullopt, 0},     {5, std::nullopt, 0}};
    for (const auto& c : cases) {
        std::vector<std::pair<FT, int>> seen;
        // The handler writes to this round's local list, so it is unsubscribed before the round
        // ends and before any ASSERT can leave the test.
        auto token = player->OnInteractionFailure.Subscribe([&](int, FT t, int n) { seen.emplace_back(t, n); });
        const DialogData* d = DialogsData::GetDialog(c.dialog);
        EXPECT_FALSE(d->IsAffordable(*player)) << c.dialog;
        EXPECT_TRUE(seen.empty()) << "the quiet test tells nobody";
        // Gives the same verdict as IsAffordable but also raises the event, so the list must stay
        // empty until this call.
        EXPECT_FALSE(d->CheckActionsPosobility(*player, *npc)) << c.dialog;
        player->OnInteractionFailure.Unsubscribe(token);
        if (c.failure) {
            // Stops the test before the lines below would read from an empty list.
            ASSERT_EQ(seen.size(), 1u) << c.dialog;
            EXPECT_EQ(seen[0].first, *c.failure);
            EXPECT_EQ(seen[0].second, c.missing);
        } else {
            EXPECT_TRUE(seen.empty()) << c.dialog;
        }
    }
}

TEST_F(DialogDataTest, ActionsPayQuestsParametersGoodsAndItems) {
    Dialogs(R"([{"id": 1, "actions": {
        "activateQuest": 2, "completeQuest": 3,
        "CharSpecParamChanges": [{"charParam": "strength", "charParamDelta": 1}, {"charParam": "expPoints", "charParamDelta": -1}],
        "CharCollectebleItemChanges": [{"type": "golds", "count": -50}, {"type": "arrows", "count": 5}],
        "CharItemChanges": [{"prefubID": 4000, "count": -2}, {"prefubID": 2000, "count": 1}]},
        "dialog": [{"replicKey": "a"}]}])",
            "[]");
    MakePair();
    // The quest to be completed is made active first; quest 2 is left alone, since the dialog
    // itself activates it.
    Kb().ActivateQuest(3);
    player->SetParametr(SP::expPoints, 3);
    const float strength = player->GetParametr(SP::strength);
    // A negative count goes from the player to the partner: of 80 gold, 50 move over and 30 stay.
    // Likewise 2 of the 3 pieces of meat change hands and 1 remains.
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::golds, 80);
    Give(tmpl::meat, 3);
    auto* sword = Mgr::CreatNewWeapon({1, 0, 0}, engine::Quaternion::identity(), tmpl::sword);
    // The partner holds the sword beforehand, so the positive item count can be met from its own
    // goods.
    sword->StartUse(npc->UniqID());
    DialogsData::GetDialog(1)->ApplyActions(*player, *npc);
    EXPECT_TRUE(Kb().IsQuestActive(2));
    EXPECT_TRUE(Kb().IsQuestCompleted(3));
    // Applying the actions also records the dialog as held, which is what later keeps a
    // manualyOnce dialog from being offered again.
    EXPECT_EQ(Kb().completedDialogs, std::vector<int>{1});
    EXPECT_FLOAT_EQ(player->GetParametr(SP::strength), strength + 1);
    EXPECT_FLOAT_EQ(player->GetParametr(SP::expPoints), 2);
    EXPECT_EQ(player->GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), 30);
    EXPECT_EQ(npc->GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), 50);
    // Goods the partner does not have are still given, and its count stays at zero.
    EXPECT_EQ(player->GetCollectebleCount(QVTPC::enums::CollectebleTypes::arrows), 5);
    EXPECT_EQ(npc->GetCollectebleCount(QVTPC::enums::CollectebleTypes::arrows), 0);
    EXPECT_EQ(player->GetItemsByPrefubId(tmpl::meat).size(), 1u);
    EXPECT_EQ(npc->GetItemsByPrefubId(tmpl::meat).size(), 2u);
    // The very sword the partner held has changed hands, not a copy made for the player.
    EXPECT_EQ(sword->TakedBy(), player->UniqID());
}

TEST_F(DialogDataTest, AuthoringOperationsKeepTheIndicesRight) {
    Dialogs(R"([{"id": 3, "dialog": [{"replicKey": "a"}], "answers": [{"replicKey": "x", "nextDialogID": 5}]},
                {"id": 5, "dialog": [{"replicKey": "b"}]}])",
            R"([{"NpcID": 1, "StartDialogs": [3, 5]}])");
    auto& data = DialogsData::Inst();
    const int made = data.CreateDialog();
    // The new id is one above the highest in use, 5 + 1 = 6; the gap at 4 is not filled.
    EXPECT_EQ(made, 6);
    ASSERT_NE(DialogsData::GetDialog(6), nullptr);
    // A new dialog comes with a placeholder line, because one without lines would be refused on
    // loading.
    EXPECT_EQ(DialogsData::GetDialog(6)->dialog.at(0).replicKey, "dialogFailedTextKey");
    data.AddDialogToChar(1, 6);
    EXPECT_EQ(DialogsData::GetCharDialogs(1).size(), 3u);
    // Removing a dialog also clears what points to it: the answer in dialog 3 falls back to -1,
    // and character 1's list shrinks from 3, 5, 6 to 3, 6. A reference left behind would be
    // refused on the next load.
    data.RemoveDialog(5);
    EXPECT_EQ(DialogsData::GetDialog(5), nullptr);
    EXPECT_EQ(DialogsData::GetDialog(3)->answers.at(0).nextDialogID, -1);
    EXPECT_EQ(DialogsData::GetCharDialogs(1).size(), 2u);
}

}  // namespace
