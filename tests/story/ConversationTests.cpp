// Conversations: addressing a person, the timed lines, the journal, answers and their
// costs, the ways a conversation ends, and what the world may not do meanwhile.
#include <gtest/gtest.h>

#include "core/records/DamageParameters.hpp"
#include "tests/story/StoryFixture.hpp"

namespace {

using namespace storytest;
using QVTPC::DialogsData;

// Plays conversations between the player and one person and checks the lines, the answers, their
// effects and the state left at the end. A test loads the dialogs and each person's start list,
// creates the two with MakePair and opens the conversation with StartUse. SpeakAll then plays the
// lines to their end and Choose picks an answer. TalkingNow holds only while lines are spoken,
// whereas DialogInProgress also covers the wait for an answer.
class ConversationTest : public StoryTest {
  protected:
    // The options the player is offered now, by description.
    std::vector<std::string> Options() {
        // The list is built anew on each call, because the offer changes as dialogs are completed
        // and quests start.
        std::vector<std::string> out;
        for (const auto& o : player->AvalibleInterAction()) out.push_back(o.Description());
        return out;
    }
    // Answers go through the same call as other interactions, with the position of the answer
    // taking the place of the action type.
    void Choose(int index) { player->StartActionOnActiveObject(static_cast<IT>(index)); }
    // The person holds the bond: its current user is the player's id during a conversation and -1
    // when there is none.
    bool Talking() const { return npc->CurrentUserID() == player->UniqID(); }
};

// The innkeeper greets (two lines, the first for the journal), the player answers.
const char* kGreeting = R"([
  {"id": 1, "StartType": "autoStartByUse", "dialog": [
     {"replicKey": "hello", "addToLog": true}, {"replicKey": "hi", "isPlayersReplic": true, "addToLog": true}],
   "answers": [{"replicKey": "take job", "nextDialogID": 2}, {"replicKey": "needs q3", "nextDialogID": 3},
               {"replicKey": "bye", "nextDialogID": 4}]},
  {"id": 2, "actions": {"activateQuest": 1, "CharCollectebleItemChanges": [{"type": "golds", "count": 10}]},
   "dialog": [{"replicKey": "good"}]},
  {"id": 3, "conditionToStart": {"activeQueste": 3}, "dialog": [{"replicKey": "secret"}]},
  {"id": 4, "StartType": "manualyRepiteble", "dialog": [{"replicKey": "farewell"}]}
])";

TEST_F(ConversationTest, LinesLastATenthOfASecondPerCharacterAndAtLeastTwo) {
    const struct {
        std::string text;
        // 15 characters would give 1.5 s and are raised to the minimum of 2 s, while 45 give 4.5
        // s. Counted in bytes, the Cyrillic line would last 6 s instead of 3.
        float seconds;
    } cases[] = {{std::string(15, 'a'), 2.0f}, {std::string(45, 'a'), 4.5f}, {"", 2.0f},
                 // Characters, not bytes: 30 Cyrillic letters are 60 bytes.
                 {"абвгдеёжзийклмнопрстуфхцчшщъыь", 3.0f}};
    for (const auto& c : cases) {
        // The duration must follow the text stored under the key. The key itself has four
        // characters in every case.
        messages.texts["line"] = c.text;
        EXPECT_FLOAT_EQ(DC::GetReplicaDuration("line"), c.seconds) << c.text;
    }
}

TEST_F(ConversationTest, AddressingPlaysTheSelfStartingDialogThenOffersItsAnswers) {
    // Dialog 4 comes first in the start list but does not start by itself, so opening dialog 1
    // shows that the start type decides here and not the position.
    Dialogs(kGreeting, R"([{"NpcID": 1, "StartDialogs": [4, 1, 2]}])");
    MakePair();
    // 30 characters give 3 s, clearly above the 2 s minimum, so the delay checked below must come
    // from the text.
    messages.texts["hello"] = std::string(30, 'h');  // 3 s
    int steps = 0;
    DC::OnNextStep.Subscribe([&] { ++steps; });
    npc->StartUse(player->UniqID());
    ASSERT_TRUE(Talking());
    EXPECT_EQ(npc->CurrentDialog(), DialogsData::GetDialog(1)) << "the self-starting dialog opens, not the list";
    EXPECT_TRUE(DC::DialogInProgress);
    EXPECT_TRUE(DC::TalkingNow);
    EXPECT_EQ(DC::CurrentStep(), 0);
    EXPECT_FLOAT_EQ(DC::DelayToNextStep, 3.0f);
    EXPECT_TRUE(DC::CameraEnabled());
    // Opening the first line already counts as a step, so the listener has been called once before
    // any time passes.
    EXPECT_EQ(steps, 1);

    // A tap skips to the next line in the next frame.
    DC::Tick(0.5f);
    EXPECT_EQ(DC::CurrentStep(), 0);
    DC::SkipLine();
    // About 2.5 s of the line are left, so a tick of 0.01 s can only reach the next line because
    // of the skip.
    DC::Tick(0.01f);
    EXPECT_EQ(DC::CurrentStep(), 1);
    EXPECT_EQ(steps, 2);
    SpeakAll();
    EXPECT_FALSE(DC::TalkingNow);
    EXPECT_TRUE(DC::DialogInProgress) << "answering";

    // The journal, newest first, with the speakers' templates; each entry was announced.
    ASSERT_EQ(Kb().journalLogs.size(), 2u);
    EXPECT_EQ(Kb().journalLogs[0].message, "hi");
    EXPECT_EQ(Kb().journalLogs[0].target, tmpl::player);
    EXPECT_EQ(Kb().journalLogs[1].message, "hello");
    EXPECT_EQ(Kb().journalLogs[1].target, tmpl::innkeeper);
    EXPECT_EQ(std::count(messages.shown.begin(), messages.shown.end(), "LogEntry"), 2);

    // The answer leading to a dialog the player cannot start is not offered.
    EXPECT_EQ(Options(), (std::vector<std::string>{"take job", "bye"}));
    Choose(0);
    EXPECT_EQ(npc->CurrentDialog(), DialogsData::GetDialog(2));
    SpeakAll();
    // The quest and the ten golds come from the actions of dialog 2, which the chosen answer led
    // to.
    EXPECT_TRUE(Kb().IsQuestActive(1));
    EXPECT_EQ(player->GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), 10);
    EXPECT_EQ(Kb().completedDialogs, (std::vector<int>{1, 2}));
    // Dialog 4 can still be started: a follow-up conversation shows the list of dialogs.
    EXPECT_FALSE(DC::DialogInProgress);
    ASSERT_TRUE(Talking());
    // The person is still bound to the player but has no current dialog: this is the state in
    // which the list of dialogs is offered.
    EXPECT_EQ(npc->CurrentDialog(), nullptr);
    // Dialogs 1 and 2 are in the start list too, but they have been completed and do not repeat,
    // so only dialog 4 is left.
    EXPECT_EQ(Options(), (std::vector<std::string>{"farewell"}));
    Choose(0);
    SpeakAll();
    // Still startable (it repeats): the list again; leaving is the player's choice.
    EXPECT_TRUE(Talking());
    npc->StopUse(player->UniqID());
    EXPECT_EQ(player->CurrentInterObject(), -1);
}

TEST_F(ConversationTest, WhileADialogRunsNobodyIsHurt) {
    Dialogs(kGreeting, R"([{"NpcID": 1, "StartDialogs": [1]}])");
    MakePair();
    npc->StartUse(player->UniqID());
    ASSERT_TRUE(DC::DialogInProgress);
    // Health is read before the blow, while the first line is still running, so that an unchanged
    // value proves the blow had no effect.
    const float health = npc->GetParametr(SP::currentHealth);
    QVTPC::DamageParameters blow(player->UniqID(), npc->UniqID(), 15);
    npc->SetDamage(blow);
    EXPECT_FLOAT_EQ(npc->GetParametr(SP::currentHealth), health);
    EXPECT_FALSE(QVTPC::SaveConditions::dialogs == nullptr) << "saving asks the conversation";
    EXPECT_TRUE(QVTPC::SaveConditions::dialogs->DialogInProgress());
}

TEST_F(ConversationTest, OnlyTheFirstStartableSelfStartingDialogOpens) {
    // Dialog 1 comes first but needs quest 2, which is not active, so it is passed over. Dialog 3
    // could start by itself as well, but it stands after dialog 2 in the list.
    Dialogs(R"([
      {"id": 1, "StartType": "autoStartByUse", "conditionToStart": {"activeQueste": 2}, "dialog": [{"replicKey": "a"}]},
      {"id": 2, "StartType": "autoStartByUse", "dialog": [{"replicKey": "b"}]},
      {"id": 3, "StartType": "autoStartEvryware", "dialog": [{"replicKey": "c"}]}
    ])",
            R"([{"NpcID": 1, "StartDialogs": [1, 2, 3]}])");
    MakePair();
    npc->StartUse(player->UniqID());
    EXPECT_EQ(npc->CurrentDialog(), DialogsData::GetDialog(2));
}

TEST_F(ConversationTest, APersonWithNothingToSayIsNotAddressed) {
    // The only dialog needs a quest that is not active, so nothing can be said. StartUse must then
    // leave both sides unbound, or the player would be held by a silent person.
    Dialogs(R"([{"id": 1, "conditionToStart": {"activeQueste": 2}, "dialog": [{"replicKey": "a"}]}])",
            R"([{"NpcID": 1, "StartDialogs": [1]}])");
    MakePair();
    npc->StartUse(player->UniqID());
    EXPECT_FALSE(Talking());
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_FALSE(DC::DialogInProgress);
}

// Every way a conversation can be left hanging ends it, and the world goes on.
TEST_F(ConversationTest, AConversationThatCannotGoOnIsClosed) {
    // An answer of -1 means that none is chosen. An empty failure means that the conversation must
    // report itself as stuck instead.
    struct Case {
        const char* what;
        int npcTemplate;
        int answer;
        std::optional<FT> failure;
    };
    const Case cases[] = {
        {"an answer the player cannot pay in arrows", tmpl::innkeeper, 0, std::nullopt},
        {"an answer the player cannot pay in gold", tmpl::innkeeper, 1, FT::needGold},
        {"an answer that would take a parameter below zero", tmpl::innkeeper, 2, std::nullopt},
        {"a dialog whose answers can none be chosen", tmpl::teacher, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts over, so that golds, quests and completed dialogs from the previous one
        // cannot affect it.
        Restart();
        // The innkeeper's three answers lead to dialogs whose price is a negative change: 5
        // arrows, 30 golds or 9 strength. The teacher's only answer leads to dialog 6, which needs
        // quest 3 and so cannot be offered.
        Dialogs(R"([
          {"id": 1, "StartType": "autoStartByUse", "dialog": [{"replicKey": "offer"}],
           "answers": [{"replicKey": "buy arrows", "nextDialogID": 2}, {"replicKey": "pay gold", "nextDialogID": 3},
                       {"replicKey": "learn", "nextDialogID": 4}]},
          {"id": 2, "StartType": "manualyRepiteble", "dialog": [{"replicKey": "thanks"}],
           "actions": {"CharCollectebleItemChanges": [{"type": "arrows", "count": -5}]}},
          {"id": 3, "StartType": "manualyRepiteble", "actions": {"CharCollectebleItemChanges": [{"type": "golds", "count": -30}]},
           "dialog": [{"replicKey": "paid"}]},
          {"id": 4, "StartType": "manualyRepiteble", "actions": {"CharSpecParamChanges": [{"charParam": "strength", "charParamDelta": -9}]},
           "dialog": [{"replicKey": "weaker"}]},
          {"id": 5, "StartType": "autoStartByUse", "dialog": [{"replicKey": "riddle"}],
           "answers": [{"replicKey": "only with q3", "nextDialogID": 6}]},
          {"id": 6, "conditionToStart": {"activeQueste": 3}, "dialog": [{"replicKey": "answer"}]}
        ])",
                R"([{"NpcID": 1, "StartDialogs": [1]}, {"NpcID": 2, "StartDialogs": [5]}])");
        MakePair(c.npcTemplate);
        // The two lists record the two ways a closing is reported. Each case must fill exactly one
        // of them, with a single entry, so the player is told once and not twice.
        std::vector<FT> failures;
        player->OnInteractionFailure.Subscribe([&](int, FT t, int) { failures.push_back(t); });
        std::vector<std::string> stuck;
        DC::OnClosedStuck.Subscribe([&](const std::string& why) { stuck.push_back(why); });
        npc->StartUse(player->UniqID());
        ASSERT_TRUE(DC::DialogInProgress);
        SpeakAll();
        // For the teacher the conversation already ends when its line is over, since no answer can
        // be offered. Only the other cases must still be in progress here and go on to choose.
        if (c.answer >= 0) {
            ASSERT_TRUE(DC::DialogInProgress);
            Choose(c.answer);
        }
        EXPECT_FALSE(DC::DialogInProgress);
        EXPECT_FALSE(DC::TalkingNow);
        EXPECT_FALSE(DC::CameraEnabled());
        // Both ends of the bond have to be cleared. If one id remained, that side would still
        // count as busy with the other.
        EXPECT_EQ(npc->CurrentUserID(), -1);
        EXPECT_EQ(player->CurrentInterObject(), -1);
        if (c.failure) {
            EXPECT_EQ(failures, std::vector<FT>{*c.failure});
            EXPECT_TRUE(stuck.empty()) << "the failure itself tells the player";
        } else {
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(stuck.size(), 1u);
        }
        // The refused price leaves the count at 0 and does not push it to -30.
        EXPECT_EQ(player->GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), 0);
    }
}

TEST_F(ConversationTest, AFightingDialogTurnsThePartnerHostileAndPaysNothing) {
    // The dialog carries a quest and 40 golds next to the fighting flag, so that their absence at
    // the end shows that fighting shuts out the other actions.
    Dialogs(R"([
      {"id": 1, "StartType": "autoStartByUse", "dialog": [{"replicKey": "you!"}],
       "actions": {"fighting": true, "activateQuest": 2, "CharCollectebleItemChanges": [{"type": "golds", "count": 40}]}}
    ])",
            R"([{"NpcID": 1, "StartDialogs": [1]}])");
    MakePair();
    npc->StartUse(player->UniqID());
    SpeakAll();
    EXPECT_FALSE(DC::DialogInProgress);
    EXPECT_EQ(npc->CurrentUserID(), -1);
    // The person's current job must be to kill, with the player as its target, so the hostility is
    // aimed at the partner of the conversation.
    EXPECT_EQ(npc->HumAiKnowelegeBase().CurrentAiJob().JobType(), QVTPC::AIJobTypes::kill);
    EXPECT_EQ(npc->HumAiKnowelegeBase().CurrentAiJob().TargetId(), player->UniqID());
    EXPECT_FALSE(Kb().IsQuestActive(2));
    EXPECT_EQ(player->GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), 0);
}

}  // namespace
