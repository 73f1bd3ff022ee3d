// The valley's story through the command channel: the innkeeper's quest chain (a boar
// hunt watched by a kill quest, the bandit chief, the finale with its comics) and a
// lesson with the strength teacher.
#include <gtest/gtest.h>

#include "core/records/HumanoidObject.hpp"
#include "core/records/KillQuestHandlerObject.hpp"
#include "story/Comix.hpp"
#include "story/DialogController.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using nlohmann::json;

// Drives the game with text commands and reads their JSON replies, so one test is one long
// conversation whose steps depend on the state the earlier ones left. The player is always id 0;
// other people are looked up by template because their ids are known only once the world is
// loaded.
class StoryValleyTest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        for (auto* h : All<QVTPC::HumanoidObject>()) byTemplate[h->PrefubId()] = h->UniqID();
    }
    // For commands that must be understood. A refusal such as "tooFar" still passes, since it
    // comes as a "reason" and not an "error"; input expected to be rejected goes through Cmd
    // directly.
    json Ok(const std::string& line) {
        json a = Cmd(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }
    // Stands the player beside a person and holds everybody else still.
    void GoTo(int id, float dx, float dz) {
        auto* r = QVTPC::TPCObjectsManager::Get(id);
        // A fatal assertion in a helper leaves only the helper: the calling test runs on, with the
        // player still at the old place.
        ASSERT_NE(r, nullptr);
        const auto p = r->Position();
        Ok("teleport 0 " + std::to_string(p.x + dx) + " " + std::to_string(p.y) + " " + std::to_string(p.z + dz));
        Ok("run 1.1");
        HoldEveryoneStill();
    }
    // Lets every line be spoken: the conversation waits for an answer or has ended.
    void Listen() {
        // Bounded at 100 steps of 0.5 s, so a line that never ends fails the assertion after 50 s
        // of game time instead of hanging the test.
        for (int i = 0; i < 100 && QVTPC::DialogController::TalkingNow; ++i) Ok("run 0.5");
        ASSERT_FALSE(QVTPC::DialogController::TalkingNow);
    }
    void Leave() {
        // A conversation may have ended by itself, leaving the player's interaction at -1; the
        // stop is sent only while there is one.
        if (QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)->CurrentInterObject() >= 0)
            Ok("interact 0 stopInteraction");
    }
    json Quests() { return Ok("quests"); }
    // A reply without the wanted list also gives false: indexing the non-const reply creates a
    // null, which iterates as empty.
    static bool Has(const json& list, int quest) {
        for (const auto& q : list)
            if (q["quest"] == quest) return true;
        return false;
    }
    std::map<int, int> byTemplate;  // template → the valley's (last) person of it
};

// Walks the chain in its only order: dialogs 1 and 2 finish quests 0 and 1 and start 2, the boars
// finish 2, dialogs 6 and 8 pay and start 4, the chief's death finishes 4, and dialog 10 finishes
// 35, which plays comics 4 and 5.
TEST_F(StoryValleyTest, TheInnkeepersChainEndsInTheFinaleComics) {
    const int innkeeper = byTemplate.at(6), chief = byTemplate.at(12);
    json q = Quests();
    EXPECT_TRUE(Has(q["active"], 0) && Has(q["active"], 1)) << "the quests of a new world";
    ASSERT_EQ(q["killQuests"].size(), 2u);
    std::vector<int> boars;
    // Both watchers already stand in the new world, so the boars' ids can be read before the hunt
    // is handed out. Only quest 2's targets are taken; the other watcher must survive the hunt.
    for (const auto& k : q["killQuests"])
        if (k["quest"] == 2)
            for (const auto& t : k["targets"]) boars.push_back(t["id"]);
    ASSERT_EQ(boars.size(), 3u);

    // Too far to talk from the start.
    EXPECT_EQ(Ok("talk " + std::to_string(innkeeper))["reason"], "tooFar");
    GoTo(innkeeper, 0, -1.4f);
    json t = Ok("talk " + std::to_string(innkeeper));
    ASSERT_EQ(t["talked"], true) << t.dump();
    EXPECT_EQ(t["dialog"], 1);
    EXPECT_EQ(t["talkingNow"], true);
    // The speaker's face moves with the spoken line.
    EXPECT_EQ(Ok("face " + std::to_string(t["lines"][0].value("speaker", innkeeper)))["talking"], true);
    EXPECT_EQ(Ok("talk " + std::to_string(innkeeper))["reason"], "alreadyTalking");
    EXPECT_EQ(Ok("answer 0")["reason"], "talking");
    // No blows while the innkeeper speaks.
    Ok("damage " + std::to_string(innkeeper) + " 5 0");
    // No time runs between the blow and these reads, so healing cannot hide a lost point.
    EXPECT_FLOAT_EQ(Ok("get currentHealth " + std::to_string(innkeeper))["value"].get<float>(),
                    Ok("get maxHealth " + std::to_string(innkeeper))["value"].get<float>());
    Listen();
    t = Ok("dialog");
    ASSERT_EQ(t["answers"].size(), 2u);
    EXPECT_EQ(t["answers"][0]["affordable"], true);
    t = Ok("answer 0");
    EXPECT_EQ(t["dialog"], 2);
    Listen();
    Leave();
    q = Quests();
    EXPECT_TRUE(Has(q["completed"], 0) && Has(q["completed"], 1));
    EXPECT_TRUE(Has(q["active"], 2));

    // The boar hunt: the watcher checks every 3 s.
    for (int b : boars) Ok("damage " + std::to_string(b) + " 100000 0");
    // Longer than the watcher's 3 s interval, so at least one check falls after the deaths.
    Ok("run 4");
    q = Quests();
    EXPECT_TRUE(Has(q["completed"], 2)) << q.dump();
    EXPECT_EQ(q["killQuests"].size(), 1u) << "the watcher went with its quest";

    // Back at the inn: paid, and sent after the chief.
    GoTo(innkeeper, 0, -1.4f);
    // Read before talking, because the reward is checked as a difference of 40 and not as a total.
    const int gold = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)->GetCollectebleCount(
        QVTPC::enums::CollectebleTypes::golds);
    t = Ok("talk " + std::to_string(innkeeper));
    EXPECT_EQ(t["dialog"], 6);
    Listen();
    EXPECT_EQ(Ok("answer 1")["dialog"], 8);
    Listen();
    Leave();
    EXPECT_EQ(QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)->GetCollectebleCount(
                  QVTPC::enums::CollectebleTypes::golds),
              gold + 40);
    EXPECT_TRUE(Has(Quests()["active"], 4));

    Ok("damage " + std::to_string(chief) + " 100000 0");
    Ok("run 4");
    EXPECT_TRUE(Has(Quests()["completed"], 4));

    // The finale: the quest that plays the comic, then its chain.
    GoTo(innkeeper, 0, -1.4f);
    EXPECT_EQ(Ok("talk " + std::to_string(innkeeper))["dialog"], 10);
    Listen();
    EXPECT_TRUE(Has(Quests()["completed"], 35));
    json c = Ok("comix");
    ASSERT_EQ(c["comix"], 4) << c.dump();
    EXPECT_EQ(c["next"], 5);
    Ok("run 2");
    c = Ok("comix");
    EXPECT_EQ(c["started"], true);
    EXPECT_EQ(c["slides"][0]["active"], true);
    // Opacity may climb past 1, hence a range and not an exact value.
    EXPECT_GE(c["slides"][0]["opacity"].get<float>(), 1.0f) << "past the first second of its first slide: fully shown";
    EXPECT_LE(c["slides"][0]["opacity"].get<float>(), 2.0f);
    EXPECT_EQ(Ok("comix skip")["comix"], 5) << "skipping goes on to the chained comic";
    Ok("run 20");  // the epilogue's slides
    EXPECT_EQ(Ok("comix")["comix"], nullptr) << "the chain has ended";

    // The journal: newest first.
    json j = Ok("journal");
    ASSERT_GE(j["entries"].size(), 6u);
    // The newest entry is the last line of the finale's dialog, the oldest the innkeeper's first
    // greeting.
    EXPECT_EQ(j["entries"][0]["key"], "dlg_inn_saved_3");
    EXPECT_EQ(j["entries"][0]["name"], "Innkeeper");
    EXPECT_EQ(j["entries"].back()["key"], "dlg_inn_hello_1");
}

// One lesson turns 70 gold into 20, 2 experience points into 1, and adds 1 strength.
TEST_F(StoryValleyTest, TheStrengthTeacherSellsALessonForGoldAndAnExperiencePoint) {
    const int teacher = byTemplate.at(9);
    auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    // Two points, so that one is left for the second attempt and gold alone is what refuses it.
    Ok("set expPoints 0 2");
    player->AddCollectebleCount(QVTPC::enums::CollectebleTypes::golds, 70);
    const float strength = Ok("get strength 0")["value"];
    GoTo(teacher, -1.4f, 0);
    json t = Ok("talk " + std::to_string(teacher));
    ASSERT_EQ(t["talked"], true) << t.dump();
    ASSERT_EQ(t["dialog"], nullptr) << "nothing starts by itself: the list of dialogs";
    ASSERT_EQ(t["choices"].size(), 1u);
    // Only index 0 exists. The bad index is refused without closing the conversation, as the next
    // answer shows.
    EXPECT_EQ(Ok("answer 3")["reason"], "noSuchAnswer");
    EXPECT_EQ(Ok("answer 0")["dialog"], 20);
    Listen();
    t = Ok("dialog");
    ASSERT_EQ(t["answers"].size(), 2u);
    EXPECT_EQ(t["answers"][0]["affordable"], true);
    Ok("answer 0");
    Listen();
    EXPECT_FLOAT_EQ(Ok("get strength 0")["value"].get<float>(), strength + 1);
    EXPECT_FLOAT_EQ(Ok("get expPoints 0")["value"].get<float>(), 1);
    EXPECT_EQ(player->GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), 20);
    // The lesson repeats: the list opens again; the next one cannot be paid for.
    t = Ok("dialog");
    ASSERT_EQ(t["choices"].size(), 1u) << t.dump();
    Ok("answer 0");
    Listen();
    EXPECT_EQ(Ok("dialog")["answers"][0]["affordable"], false);
    // An unaffordable answer stays listed and can be picked; picking it changes no strength and
    // ends the conversation.
    t = Ok("answer 0");
    EXPECT_EQ(t["answered"], false);
    EXPECT_EQ(t["reason"], "needGold");
    EXPECT_EQ(t["missing"], 50);
    EXPECT_FALSE(QVTPC::DialogController::DialogInProgress) << "the conversation closed";
    EXPECT_EQ(player->CurrentInterObject(), -1);
    EXPECT_FLOAT_EQ(Ok("get strength 0")["value"].get<float>(), strength + 1);
}

// Malformed or impossible commands give an "error", while well-formed ones the rules forbid give a
// "reason".
TEST_F(StoryValleyTest, TalkRefusesWhatTheRulesForbid) {
    const int teacher = byTemplate.at(9), innkeeper = byTemplate.at(6);
    EXPECT_TRUE(Cmd("talk 0").contains("error"));
    EXPECT_TRUE(Cmd("talk 99999").contains("error"));
    EXPECT_TRUE(Cmd("talk x").contains("error"));
    EXPECT_TRUE(Cmd("answer 1e999").contains("error"));
    EXPECT_EQ(Ok("answer 0")["reason"], "notTalking");
    GoTo(teacher, -1.4f, 0);
    Ok("damage " + std::to_string(teacher) + " 100000 0");
    EXPECT_EQ(Ok("talk " + std::to_string(teacher))["reason"], "targetDead");
    // The player still stands by the dead teacher, so the living innkeeper is out of reach.
    EXPECT_EQ(Ok("talk " + std::to_string(innkeeper))["reason"], "tooFar");
    Ok("damage 0 100000");
    // Both are dead by now, and the player's own death is the reason reported. Killing the player
    // any earlier would mask the refusals above.
    EXPECT_EQ(Ok("talk " + std::to_string(teacher))["reason"], "dead");
}

}  // namespace
