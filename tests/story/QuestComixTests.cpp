// Quests completing each other, kill-quest watchers, and the comic player with its
// fades, music, chains and story triggers.
#include <gtest/gtest.h>

#include "core/records/DamageParameters.hpp"
#include "core/records/KillQuestHandlerObject.hpp"
#include "tests/story/StoryFixture.hpp"

namespace {

using namespace storytest;
using QVTPC::Comix;
using QVTPC::ComixController;
using QVTPC::ComixQuestController;

class QuestTest : public StoryTest {};

TEST_F(QuestTest, CompletingAQuestCascadesThroughTheConditionsOnce) {
    player = Human(tmpl::player);
    std::vector<int> completed;
    QVTPC::HumAIKnowelegeBase::OnQuestComplete.Subscribe([&](int q) { completed.push_back(q); });
    Kb().ActivateQuest(1);
    // Quest 4 waits for 1 alone and was never activated; quest 5 waits for 4.
    Kb().CompleteQuest(1, false);
    // The calls nest: completing 1 first completes 4, which first completes 5. Each quest is
    // announced only after its dependants, which gives the order 5, 4, 1.
    EXPECT_TRUE(Kb().IsQuestCompleted(4));
    EXPECT_TRUE(Kb().IsQuestCompleted(5));
    EXPECT_TRUE(Kb().activeQuests.empty());
    // The dependants complete before the quest that caused them is announced.
    EXPECT_EQ(completed, (std::vector<int>{5, 4, 1}));
    // Even a forced completion is ignored for a quest already done, so the list of announcements
    // keeps its three entries.
    Kb().CompleteQuest(4, true);
    EXPECT_EQ(completed.size(), 3u) << "a quest completes once";
    Kb().CompleteQuest(2, false);
    EXPECT_FALSE(Kb().IsQuestCompleted(2)) << "not active and not forced";
    // A quest done before anybody asked for it is not started again.
    int activations = 0;
    QVTPC::HumAIKnowelegeBase::OnQuestActivate.Subscribe([&](int) { ++activations; });
    Kb().ActivateQuest(4);
    EXPECT_TRUE(Kb().activeQuests.empty());
    EXPECT_EQ(activations, 0);
}

TEST_F(QuestTest, AKillQuestCompletesOnceEveryTargetIsDeadOrGone) {
    player = Human(tmpl::player);
    std::vector<QVTPC::HumanoidObject*> targets;
    for (int i = 0; i < 3; ++i) targets.push_back(Human(tmpl::innkeeper, {5.0f + i, 0, 0}));
    auto* watcher = Mgr::CreateKillQuestHandler({targets[0]->UniqID(), targets[1]->UniqID(), targets[2]->UniqID()}, 2);
    // The id is kept because the watcher is removed with its quest, after which the pointer is no
    // longer valid.
    const int watcherId = watcher->UniqID();
    // The first check may fall anywhere in the 3 s period, so the test can rely on a check within
    // 3 s but not on its exact moment.
    EXPECT_GE(watcher->DelayToCheck(), 0.0f);
    EXPECT_LT(watcher->DelayToCheck(), 3.0f);
    auto kill = [&](QVTPC::HumanoidObject* h) {
        QVTPC::DamageParameters d(-1, h->UniqID(), 100000);
        h->SetDamage(d);
        ASSERT_TRUE(h->IsDead());
    };
    // Checks every 3 s: a second passes at a time.
    auto run = [&](float seconds) {
        // The watcher is looked up by id at each step, since one of these updates may remove it.
        for (float t = 0; t < seconds; t += 1.0f)
            if (auto* w = Mgr::GetAs<QVTPC::KillQuestHandlerObject>(watcherId)) w->Update(1.0f);
    };
    kill(targets[0]);
    Mgr::Remove(targets[1]->UniqID());  // gone from the world: counts as dead
    // Nine seconds cover three check periods, enough to show that one living target holds the
    // quest open.
    run(9);
    EXPECT_FALSE(Kb().IsQuestCompleted(2));
    ASSERT_NE(Mgr::Get(watcherId), nullptr);
    kill(targets[2]);
    run(3);
    EXPECT_TRUE(Kb().IsQuestCompleted(2)) << "completed within 3 s, forced (it was never active)";
    EXPECT_EQ(Mgr::Get(watcherId), nullptr) << "the watcher goes once its quest is done";
}

// ---- comics ---------------------------------------------------------------------------------

nlohmann::json ComixTree(std::vector<float> durations, int next = -1) {
    // Made an array from the start, so that a comic without slides gets an empty list and not a
    // null.
    nlohmann::json slides = nlohmann::json::array();
    for (float d : durations) slides.push_back({{"duration", d}, {"text", "t"}});
    return {{"name", "c"},
            {"components", nlohmann::json::array({{{"type", "Comix"}, {"NextComics", next}, {"_slides", slides}}})}};
}

// The controller sits in an optional so that its life can be set by hand: built once the catalogue
// with the comics is in place, and destroyed before the base fixture tears down.
class ComixTest : public StoryTest {
  protected:
    void SetUp() override {
        StoryTest::SetUp();
        // Three comics in the catalogue: 0 (two slides) chains to 1 (one slide); 2 is missing.
        auto db = QVTPC::GameDataBase::FromJson(nlohmann::json::parse(kStoryCatalogue), "story test catalogue");
        db->_comixes.push_back(QVTPC::GameDataBase::PrefabRef::FromTree(ComixTree({5, 5}, 1)));
        db->_comixes.push_back(QVTPC::GameDataBase::PrefabRef::FromTree(ComixTree({3})));
        db->_comixes.push_back(QVTPC::GameDataBase::PrefabRef::FromResource("comics/NoSuchComic"));
        QVTPC::GameDataBase::SetInstance(std::move(db));
        controller.emplace();
    }
    void TearDown() override {
        controller.reset();
        StoryTest::TearDown();
    }
    void Frames(float seconds, float step = 0.05f) {
        // The small margin keeps rounding in the summed steps from adding one frame too many.
        for (float t = 0; t < seconds - 1e-4f; t += step) controller->Update(step);
    }
    std::optional<ComixController> controller;
};

TEST_F(ComixTest, AFiveSecondSlideFadesInOverOneSecondAndOutOverTheLast) {
    Comix c(0, ComixTree({5}), "test comic");
    c.OnEnable();
    EXPECT_FALSE(c.Slides()[0].active) << "every slide hidden until the opening wait is over";
    c.Update(1.0f);
    ASSERT_TRUE(c.IsInited());
    EXPECT_TRUE(c.Slides()[0].active);
    // Opacity is the time since the slide began, and in the last second the time left: at 4.5 s of
    // 5 it is 0.5. At exactly 4.0 s the first rule still holds, hence 4.0 and not 1.0.
    const struct {
        float at;
        float opacity;  // 1 or more shows fully
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.5f, 2.5f}, {4.0f, 4.0f}, {4.5f, 0.5f}, {4.9f, 0.1f}};
    float now = 0;
    for (const auto& k : cases) {
        // Update takes the time passed since the last call, so the table's absolute times are
        // turned into differences.
        c.Update(k.at - now);
        now = k.at;
        EXPECT_NEAR(c.Slides()[0].canvGroup, k.opacity, 1e-3f) << "at " << k.at;
    }
    // 4.9 s plus 0.2 s makes 5.1 s, safely beyond the slide's length.
    c.Update(0.2f);  // past 5 s: the slide is done
    EXPECT_FALSE(c.Slides()[0].active);
    EXPECT_FALSE(c.Update(0.01f)) << "every slide shown: the comic is over";
}

TEST_F(ComixTest, MusicRisesThenFallsOverTheLastSlide) {
    Comix c(0, ComixTree({5}), "test comic");
    c.OnEnable();
    c.Update(1.0f);  // the opening wait
    EXPECT_FLOAT_EQ(c.MusicVolume(), 0.0f);
    for (int i = 0; i < 5; ++i) c.Update(0.1f);
    EXPECT_NEAR(c.MusicVolume(), 0.5f, 1e-4f);
    // Another 2.5 s makes 3.0 s in all; the volume stops at 1 and does not go on rising with time
    // as the slide's opacity does.
    for (int i = 0; i < 25; ++i) c.Update(0.1f);  // 3 s into the slide: full
    EXPECT_NEAR(c.MusicVolume(), 1.0f, 1e-4f);
    for (int i = 0; i < 15; ++i) c.Update(0.1f);  // 4.5 s: falling since 3 s
    EXPECT_LT(c.MusicVolume(), 0.7f);
}

TEST_F(ComixTest, SkippingAChainedComicStartsTheNextOneNotTheEnd) {
    int ended = 0;
    ComixController::StartShowComix(0, [&] { ++ended; });
    ASSERT_NE(controller->Current(), nullptr);
    EXPECT_EQ(controller->Current()->Index(), 0);
    EXPECT_FALSE(controller->SkipVisible());
    Frames(3.1f);
    EXPECT_TRUE(controller->SkipVisible()) << "the skip button shows after 3 s";
    controller->Skip();
    ASSERT_NE(controller->Current(), nullptr);
    EXPECT_EQ(controller->Current()->Index(), 1) << "the chain goes on";
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(controller->SkipVisible()) << "hidden again for the new comic";
    // The last comic of the chain runs to its end: then the callback, once.
    Frames(1.0f + 3.0f + 0.2f);
    // Comic 1 had time for its opening wait of 1 s, its single slide of 3 s and a margin of 0.2 s.
    EXPECT_EQ(controller->Current(), nullptr);
    EXPECT_EQ(ended, 1);
}

TEST_F(ComixTest, AComicThatDoesNotExistCompletesAtOnce) {
    int ended = 0;
    // The three ways to be missing: index 2 is listed but its resource does not exist, 7 is past
    // the end and -1 is before the start. No update runs, so the callbacks must come from within
    // StartShowComix.
    for (int index : {2, 7, -1}) ComixController::StartShowComix(index, [&] { ++ended; });
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(controller->Current(), nullptr);
}

TEST_F(ComixTest, StoryTriggersFollowTheirTable) {
    player = Human(tmpl::player);
    auto& kb = Kb();
    struct Case {
        std::vector<int> completed, active;
        int quest;
        int comix;
    };
    // The completed list already holds the quest just finished. Comic 2 needs both 26 and 28 done,
    // whichever comes last. For quest 3, comic 5 needs 28 completed and 34 active; with either
    // missing the answer is -1, no comic.
    const Case completions[] = {
        {{}, {}, 35, 4},       {{28}, {34}, 35, 4}, {{28}, {34}, 3, 5},
        {{28, 26}, {}, 26, 2}, {{28, 26}, {}, 28, 2}, {{28, 26}, {}, 3, -1},
        {{28}, {}, 3, -1},     {{26}, {34}, 3, -1},
    };
    for (const auto& c : completions) {
        // The lists are overwritten directly, so no quest cascade or event disturbs the case being
        // tried.
        kb.completedQuests = c.completed;
        kb.activeQuests = c.active;
        EXPECT_EQ(ComixQuestController::ComixForCompleted(c.quest), c.comix) << "completed " << c.quest;
    }
    EXPECT_EQ(ComixQuestController::ComixForActivated(41), 3);
    EXPECT_EQ(ComixQuestController::ComixForActivated(30), 1);
    EXPECT_EQ(ComixQuestController::ComixForActivated(35), -1);
}

}  // namespace
