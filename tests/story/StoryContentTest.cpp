// The shipped story: every dialog graph holds together, every quest of the table can be
// reached from the quests a new game starts with, every comic the quest rules name can
// be reached and loads, and every text the story shows exists in English and Russian.
// The walk plays the story forwards over the data: dialogs open when their quest
// conditions hold and their items can be found in the world, their actions activate and
// complete quests, kill watchers complete theirs, and quests complete by their conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/database/GameDataBase.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Resources.hpp"
#include "story/Comix.hpp"
#include "story/DialogController.hpp"
#include "story/DialogsData.hpp"
#include "tests/story/StoryFixture.hpp"

namespace {

using nlohmann::json;

class StoryContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Resources::ResetContentRoot();
        QVTPC::GameDataBase::Destroy();
        QVTPC::GlobalSettings::Reset();
        QVTPC::DialogsData::Reset();
        db = engine::Resources::LoadJson("GameDataBase");
        dialogs = engine::Resources::LoadJson("DialogsData");
        english = engine::Resources::LoadJson("localization/English");
        russian = engine::Resources::LoadJson("localization/Russian");
        for (const auto& d : dialogs["AllDialogs"]) byId[d["id"].get<int>()] = &d;
        // Paths start below the scene's root ("World/Story/...").
        world = ExpandScene(engine::Resources::LoadJson("scenes/scene3"));
        for (const auto& n : world["nodes"]) Walk(n, "");
    }
    void TearDown() override {
        QVTPC::DialogsData::Reset();
        QVTPC::GameDataBase::Destroy();
        QVTPC::GlobalSettings::Reset();
    }
    // The world scene with every area file put in place of its template reference.
    static json ExpandScene(json node) {
        if (node.contains("template") && node["template"].is_string()) {
            json t = engine::Resources::LoadJson(node["template"].get<std::string>());
            if (node.contains("name")) t["name"] = node["name"];
            node = std::move(t);
        }
        for (const char* list : {"nodes", "children"})
            if (node.contains(list))
                for (auto& c : node[list]) c = ExpandScene(c);
        return node;
    }
    // Gathers the creators (what the world is made with) and the kill watchers by path.
    void Walk(const json& node, const std::string& parent) {
        const std::string path = node.contains("name") ? (parent.empty() ? "" : parent + "/") + node["name"].get<std::string>() : parent;
        if (node.contains("components"))
            for (const auto& c : node["components"]) {
                const std::string type = c.value("type", "");
                if (type == "ObjectCreator") {
                    creators[path] = c.value("id", -1);
                    made.insert(c.value("id", -1));
                } else if (type == "QuestKillEventHandlerCreator") {
                    killWatchers.push_back({path, c.value("QuestIndexForComplite", -1), c.value("Targets", json::array())});
                } else if (type == "ObjectsReplenisher") {
                    replenished.insert(c.value("kind", ""));
                }
            }
        for (const char* list : {"nodes", "children"})
            if (node.contains(list))
                for (const auto& c : node[list]) Walk(c, path);
    }
    const json* Dialog(int id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    static int Cond(const json& d, const char* field) {
        return d.contains("conditionToStart") ? d["conditionToStart"].value(field, -1) : -1;
    }
    static int Act(const json& d, const char* field) {
        return d.contains("actions") ? d["actions"].value(field, -1) : -1;
    }
    // An item a dialog asks for can be found: a record of it is made somewhere in the
    // world (lying, carried, in a chest), or a spawn point grows it.
    bool Findable(int templateId) const {
        if (made.count(templateId)) return true;
        return (templateId == 4000 && replenished.count("mushrooms")) || (templateId == 4002 && replenished.count("corn"));
    }
    bool ItemsFindable(const json& d) const {
        if (!d.contains("conditionToStart") || !d["conditionToStart"].contains("items")) return true;
        for (const auto& i : d["conditionToStart"]["items"])
            if (!Findable(i.value("prefubID", -1))) return false;
        return true;
    }

    // The story played forwards over the data.
    struct Reached {
        std::set<int> activated, completed;
        std::vector<std::string> order;  // "+q" activated, "-q" completed, in the order reached
        std::set<int> dialogsOpened;
    };
    Reached PlayForwards() const {
        Reached r;
        const auto& quests = db["_questes"];
        for (std::size_t q = 0; q < quests.size(); ++q)
            if (quests[q].value("startOnWorldInit", false)) r.activated.insert(static_cast<int>(q));
        auto activate = [&](int q) {
            if (q >= 0 && r.activated.insert(q).second) r.order.push_back("+" + std::to_string(q));
        };
        auto complete = [&](int q) {
            if (q >= 0 && r.completed.insert(q).second) r.order.push_back("-" + std::to_string(q));
        };
        // Dialogs that can be offered: the opening lists, and answers of opened dialogs.
        std::set<int> offered;
        for (const auto& n : dialogs["NpcDatas"])
            for (const auto& id : n["StartDialogs"]) offered.insert(id.get<int>());
        for (bool changed = true; changed;) {
            changed = false;
            const std::size_t before = r.activated.size() + r.completed.size() + r.dialogsOpened.size();
            // Every dialog that can open now opens in this round (the player may meet the
            // people in any order), then their actions apply.
            const std::set<int> activeBefore = r.activated;
            std::vector<const json*> opening;
            for (int id : offered) {
                const json* d = Dialog(id);
                if (!d || r.dialogsOpened.count(id)) continue;
                const int aq = Cond(*d, "activeQueste"), cq = Cond(*d, "completedQueste");
                if (aq >= 0 && (!r.activated.count(aq) || r.completed.count(aq))) continue;
                if (cq >= 0 && !r.completed.count(cq)) continue;
                if (!ItemsFindable(*d)) continue;
                opening.push_back(d);
            }
            for (const json* d : opening) {
                r.dialogsOpened.insert((*d)["id"].get<int>());
                activate(Act(*d, "activateQuest"));
                // A dialog completes only a running quest.
                const int done = Act(*d, "completeQuest");
                if (done >= 0 && r.activated.count(done)) complete(done);
                if (d->contains("answers"))
                    for (const auto& a : (*d)["answers"]) offered.insert(a.value("nextDialogID", -1));
            }
            for (const auto& w : killWatchers)
                // (the creatures die after the quest was handed out: a round later)
                if (activeBefore.count(w.quest) || QuestIsAConditionOfAReachedQuest(w.quest, r)) complete(w.quest);
            for (std::size_t q = 0; q < quests.size(); ++q) {
                if (r.completed.count(static_cast<int>(q)) || !quests[q].contains("autoCompletConditions")) continue;
                for (const auto& c : quests[q]["autoCompletConditions"]) {
                    bool all = true;
                    for (const auto& need : c["quests"]) all = all && r.completed.count(need.get<int>());
                    if (all) complete(static_cast<int>(q));
                }
            }
            changed = r.activated.size() + r.completed.size() + r.dialogsOpened.size() != before;
        }
        return r;
    }
    // A kill quest nobody hands out still matters when a reached quest waits for it.
    bool QuestIsAConditionOfAReachedQuest(int quest, const Reached& r) const {
        const auto& quests = db["_questes"];
        for (std::size_t q = 0; q < quests.size(); ++q) {
            if (!r.activated.count(static_cast<int>(q)) || !quests[q].contains("autoCompletConditions")) continue;
            for (const auto& c : quests[q]["autoCompletConditions"])
                for (const auto& need : c["quests"])
                    if (need.get<int>() == quest) return true;
        }
        return false;
    }
    bool Localised(const std::string& key) const {
        return english.contains(key) && russian.contains(key) && english[key].is_string() && russian[key].is_string() &&
               !english[key].get<std::string>().empty() && !russian[key].get<std::string>().empty();
    }

    struct Watcher {
        std::string path;
        int quest;
        json targets;
    };
    json db, dialogs, english, russian, world;
    std::map<int, const json*> byId;
    std::map<std::string, int> creators;
    std::set<int> made;
    std::set<std::string> replenished;
    std::vector<Watcher> killWatchers;
};

TEST_F(StoryContentTest, TheGameLoadsEveryDialogAndComic) {
    ASSERT_NO_THROW(QVTPC::DialogsData::Inst());
    EXPECT_GE(QVTPC::DialogsData::Inst().AllDialogs.size(), 40u);
    ASSERT_GE(QVTPC::GameDataBase::GetAllComics().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const auto* ref = QVTPC::GameDataBase::GetComix(i);
        ASSERT_NE(ref, nullptr) << "comic " << i;
        ASSERT_NE(ref->Get(), nullptr) << "comic " << i;
        QVTPC::Comix c(i, *ref->Get(), "comic " + std::to_string(i));
        EXPECT_GE(c.Slides().size(), 2u) << "comic " << i;
        float length = 0;
        for (const auto& s : c.Slides()) {
            EXPECT_TRUE(Localised(s.text)) << "comic " << i << ": " << s.text;
            length += s.duration;
        }
        EXPECT_GE(length, 10.0f) << "comic " << i << " is over before it can be read";
        EXPECT_FALSE(c.Music().empty()) << "comic " << i;
        if (c.NextComics != -1) {
            EXPECT_NE(QVTPC::GameDataBase::GetComix(c.NextComics), nullptr);
        }
    }
}

TEST_F(StoryContentTest, EveryDialogGraphHoldsTogether) {
    for (const auto& n : dialogs["NpcDatas"])
        for (const auto& id : n["StartDialogs"]) EXPECT_NE(Dialog(id.get<int>()), nullptr) << "start dialog " << id << " of " << n["NpcID"];
    std::set<int> reachable;  // opening dialogs and every dialog an answer leads to
    std::function<void(int)> mark = [&](int id) {
        const json* d = Dialog(id);
        if (!d || !reachable.insert(id).second) return;
        if (d->contains("answers"))
            for (const auto& a : (*d)["answers"]) mark(a.value("nextDialogID", -1));
    };
    for (const auto& n : dialogs["NpcDatas"])
        for (const auto& id : n["StartDialogs"]) mark(id.get<int>());
    for (const auto& [id, d] : byId) {
        const std::string what = "dialog " + std::to_string(id);
        EXPECT_TRUE(reachable.count(id)) << what << " is never offered";
        ASSERT_TRUE(d->contains("dialog") && !(*d)["dialog"].empty()) << what << " has no line";
        if (!d->contains("answers") || (*d)["answers"].empty()) continue;
        // The answer phase has no other way out: one answer must always be choosable,
        // a dialog that asks for nothing and starts or ends no quest.
        bool leaves = false;
        for (const auto& a : (*d)["answers"]) {
            const json* next = Dialog(a.value("nextDialogID", -1));
            EXPECT_NE(next, nullptr) << what << ": answer " << a.value("replicKey", "") << " leads nowhere";
            if (next && !next->contains("conditionToStart") && Act(*next, "activateQuest") < 0 && Act(*next, "completeQuest") < 0)
                leaves = true;
        }
        EXPECT_TRUE(leaves) << what << ": no answer can always be chosen";
    }
}

TEST_F(StoryContentTest, EveryQuestAndEveryStoryComicIsReachedFromTheFirstQuests) {
    const auto& quests = db["_questes"];
    ASSERT_GE(quests.size(), 42u);
    const Reached r = PlayForwards();
    for (int q = 0; q < static_cast<int>(quests.size()); ++q) {
        EXPECT_TRUE(r.activated.count(q) || r.completed.count(q)) << "quest " << q << " (" << quests[q].value("name", "") << ") is never reached";
        EXPECT_TRUE(r.completed.count(q) || q == 34) << "quest " << q << " (" << quests[q].value("name", "") << ") can never be completed";
    }
    // A dialog that completes a quest needs it running: something must hand it out.
    std::set<int> handedOut(r.activated);
    for (const auto& [id, d] : byId) {
        const int done = Act(*d, "completeQuest");
        if (done >= 0) {
            EXPECT_TRUE(handedOut.count(done)) << "dialog " << id << " completes quest " << done << " that nothing starts";
        }
    }
    for (const auto& [id, d] : byId) EXPECT_TRUE(r.dialogsOpened.count(id) || !Dialog(id)) << "dialog " << id << " never opens";

    auto at = [&](const std::string& step) {
        auto it = std::find(r.order.begin(), r.order.end(), step);
        return it == r.order.end() ? -1 : static_cast<int>(it - r.order.begin());
    };
    EXPECT_GE(at("-35"), 0) << "the finale (comic 4) is never reached";
    EXPECT_GE(at("+30"), 0) << "comic 1 is never reached";
    EXPECT_GE(at("+41"), 0) << "comic 3 is never reached";
    EXPECT_GE(at("-26"), 0) << "comic 2 is never reached";
    EXPECT_GE(at("-28"), 0) << "comic 2 is never reached";
    // Comic 5 alone: quest 34 starts after 28 is done, and some quest can complete then.
    ASSERT_GE(at("+34"), 0) << "comic 5 is never reached";
    EXPECT_GT(at("+34"), at("-28"));
    // Chapters follow each other: each chapter's comic closes it before the next opens.
    EXPECT_LT(at("+30"), at("-28"));
    EXPECT_LT(std::max(at("-28"), at("-26")), at("+41"));
    EXPECT_LT(at("+41"), at("-35"));
    // The quests a new game starts with.
    EXPECT_TRUE(quests[0].value("startOnWorldInit", false));
    EXPECT_TRUE(quests[1].value("startOnWorldInit", false));
}

TEST_F(StoryContentTest, KillWatchersAndQuestItemsAreInTheWorld) {
    ASSERT_FALSE(killWatchers.empty());
    for (const auto& w : killWatchers) {
        EXPECT_GE(w.quest, 0) << w.path;
        EXPECT_LT(w.quest, static_cast<int>(db["_questes"].size())) << w.path;
        ASSERT_FALSE(w.targets.empty()) << w.path;
        for (const auto& t : w.targets) {
            auto it = creators.find(t.get<std::string>());
            ASSERT_NE(it, creators.end()) << w.path << ": no marker at " << t;
            EXPECT_TRUE(it->second < 1000 || (it->second >= 3000 && it->second < 4000) || (it->second >= 6000 && it->second < 7000))
                << w.path << ": " << t << " is no creature";
        }
    }
    for (const auto& [id, d] : byId) {
        if (!d->contains("conditionToStart") || !(*d)["conditionToStart"].contains("items")) continue;
        for (const auto& i : (*d)["conditionToStart"]["items"])
            EXPECT_TRUE(Findable(i.value("prefubID", -1))) << "dialog " << id << " asks for " << i << ", found nowhere in the world";
    }
}

TEST_F(StoryContentTest, EveryStoryTextIsInEnglishAndRussian) {
    for (const auto& q : db["_questes"]) {
        EXPECT_TRUE(Localised(q.value("name", ""))) << q.value("name", "");
        EXPECT_TRUE(Localised(q.value("description", ""))) << q.value("description", "");
        EXPECT_EQ(q.value("name", "").rfind("quest_story", 0), std::string::npos) << "a placeholder quest: " << q.value("name", "");
    }
    for (const auto& [id, d] : byId) {
        for (const auto& l : (*d)["dialog"]) EXPECT_TRUE(Localised(l.value("replicKey", ""))) << "dialog " << id << ": " << l;
        if (!d->contains("answers")) continue;
        for (const auto& a : (*d)["answers"]) EXPECT_TRUE(Localised(a.value("replicKey", ""))) << "dialog " << id << ": " << a;
    }
    for (const auto& n : dialogs["NpcDatas"]) {
        const int t = n["NpcID"].get<int>();
        ASSERT_LT(t, static_cast<int>(db["_chars"].size()));
        EXPECT_TRUE(Localised(db["_chars"][t].value("name", ""))) << "the name of the speaker " << t;
    }
    EXPECT_TRUE(Localised("LogEntry"));
}

}  // namespace

namespace {

// The story comics over the shipped quest table, where completions cascade.
class StoryComixTest : public storytest::StoryTest {
  protected:
    void SetUp() override {
        StoryTest::SetUp();
        engine::Resources::ResetContentRoot();
        QVTPC::GameDataBase::Destroy();
        ASSERT_NE(QVTPC::GameDataBase::Instance(), nullptr);
        player = Human(0);
        controller.emplace();
        trigger.OnEnable();
    }
    void TearDown() override {
        trigger.OnDisable();
        controller.reset();
        StoryTest::TearDown();
    }
    int Shown() const { return controller->Current() ? controller->Current()->Index() : -1; }
    void Done(int quest) {
        Kb().ActivateQuest(quest);
        Kb().CompleteQuest(quest, false);
    }
    std::optional<QVTPC::ComixController> controller;
    QVTPC::ComixQuestController trigger;
};

TEST_F(StoryComixTest, TheWestsChapterClosesOnceWhenItsSecondHalfIsDone) {
    Done(14);
    Done(15);  // the Monastir's blessing completes with them
    ASSERT_TRUE(Kb().IsQuestCompleted(28));
    EXPECT_EQ(Shown(), -1) << "the Dawn Seal is still missing";
    Done(26);  // and the seals of the west with it
    EXPECT_TRUE(Kb().IsQuestCompleted(16));
    EXPECT_EQ(Shown(), 2);
    controller->Skip();
    EXPECT_EQ(Shown(), -1);
    // The next chapter's quests show nothing.
    Done(17);
    Done(18);
    EXPECT_EQ(Shown(), -1) << "the chapter's comic came back on a later completion";
}

TEST_F(StoryComixTest, TheWardensBargainEndsTheStoryAndTheHermitGoesOnToTheTower) {
    for (int q : {14, 15, 26}) Done(q);
    controller->Skip();
    // Carried to the hermit, the Ember Stone opens the last chapter.
    Kb().ActivateQuest(21);
    Kb().ActivateQuest(41);
    EXPECT_EQ(Shown(), 3);
    controller->Skip();
    Kb().CompleteQuest(21, false);
    EXPECT_EQ(Shown(), -1);
    // Given to the warden instead, it is his bargain: the ending at once.
    Kb().completedQuests.erase(std::remove(Kb().completedQuests.begin(), Kb().completedQuests.end(), 21), Kb().completedQuests.end());
    Kb().ActivateQuest(21);
    Kb().ActivateQuest(34);
    EXPECT_EQ(Shown(), -1);
    Kb().CompleteQuest(21, false);
    EXPECT_EQ(Shown(), 5);
}

}  // namespace
