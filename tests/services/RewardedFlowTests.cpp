// The rewarded videos as the player meets them: the death screen's revive button, the
// refill on the HUD and the goods on the pause screen, played by the in-window video,
// and the ads / watch-ad commands.
#include <gtest/gtest.h>

#include "core/records/ContainerObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "services/GameServices.hpp"
#include "tests/services/ServicesTestSupport.hpp"
#include "tests/ui/UiFixture.hpp"

namespace {

using namespace svctest;
using baseLogic::GameServices;
using baseLogic::monetization::LocalRewardedVideo;
using baseLogic::monetization::ResurrectionBtn;
using Sp = QVTPC::enums::SpecifedParams;

// Plays rewarded videos from request to result through console commands and the widgets a player
// presses, then checks the world, the pacing count and the screens. SetUp puts the held clock and
// the cleared static counters in place before the interface starts, and TearDown takes the
// interface down before the clock is unhooked. Wait moves the clock and the interface together, so
// a video can run out or a gap between rewards can pass without real time. Die and Player need a
// world, so the tests call NewGame first.
struct RewardedFlow : uitest::UiFixture {
    // Lives from SetUp to TearDown. It hooks its own address into LocalDateTime::Clock, so it must
    // stay in one place while the game runs.
    std::unique_ptr<TestClock> clock;
    void SetUp() override {
        clock = std::make_unique<TestClock>();
        // A run of the application of its own: no reward yet, no resurrection.
        AdsManager::SetLastAdRewardTime(LocalDateTime::MinValue());
        ResurrectionBtn::count = 0;
        engine::RemoteSettings::Reload();
        // Comes last, so the game starts on the held clock with the counters already cleared.
        UiFixture::SetUp();
    }
    void TearDown() override {
        UiFixture::TearDown();
        clock.reset();
        // The count is static and outlives the fixture; left alone it would use up the next test's
        // resurrections.
        ResurrectionBtn::count = 0;
        engine::RemoteSettings::Reload();
    }
    GameServices& S() { return *GameServices::Inst(); }
    // Looked up on each call instead of kept, so it still fits after new-game has replaced the
    // records. The result is dereferenced unchecked, so a world must be loaded.
    QVTPC::LifeObject& Player() { return *QVTPC::TPCObjectsManager::GetAs<QVTPC::LifeObject>(0); }
    // Goes through the damage command, so the death screen opens as it does in play. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    void Die() {
        Ok("damage 0 100000");
        ASSERT_EQ(Screen(), "failGame");
    }
    // Unscaled time passes on both clocks (the interface's and the pacing's).
    void Wait(float seconds) {
        // The cast drops the fraction: Wait(2.5f) moves the clock 2 s while the interface gets
        // about 2.5 s of ticks. The clock jumps first, so each tick already sees the final time.
        clock->Advance(static_cast<std::int64_t>(seconds));
        for (float t = 0; t < seconds; t += 0.1f) ui->Tick(0.1f);
    }
};

TEST_F(RewardedFlow, DeathVideoRevivesAndTheNextOfferIsRefusedByThePacingWithTheWait) {
    // Ten minutes is far longer than the 30-s gap, so the later refusal can only come from this
    // setting.
    WriteRemoteSettings(*dir, {{"adsMinIntervalMinute", 10}});
    NewGame();
    Die();
    Wait(2.5f);
    EXPECT_TRUE(W("failGame/buttons/reviveByAd")->Reachable()) << "offered once its first check ran";
    const auto offer = Ok("ads");
    EXPECT_EQ(offer["mayOffer"], true);

    // The player presses the button: the video plays over the world, which stands still.
    ASSERT_EQ(Ok("click failGame/buttons/reviveByAd")["clicked"], "failGame/buttons/reviveByAd");
    ASSERT_TRUE(S().video().Showing());
    EXPECT_TRUE(ui->WorldPaused());
    EXPECT_FALSE(W("overlay/rewardedVideo/skip")->interactable) << "not skippable at first";
    // The extra half second carries the 0.1-s ticks past the end of the video despite rounding.
    Wait(LocalRewardedVideo::kLength + 0.5f);
    EXPECT_FALSE(S().video().Showing());
    EXPECT_FALSE(Player().IsDead());
    EXPECT_EQ(Player().GetParametr(Sp::currentHealth), Player().GetParametr(QVTPC::enums::DependetParams::maxHealth));
    EXPECT_EQ(Screen(), "gameController");
    EXPECT_EQ(ResurrectionBtn::count, 1);

    // Dead again 40 s later: past the 30-s gap, but of the ten minutes from the first
    // request (2 s in) 55 s have passed.
    Wait(40);
    Die();
    const auto refused = Ok("watch-ad resurrection finished");
    EXPECT_EQ(refused["shown"], false);
    EXPECT_EQ(refused["reason"], "the pacing");
    // The clock has moved 15 whole seconds during the video and 40 after it: 600 - 55 = 545 s, or
    // 9 min 5 s.
    EXPECT_EQ(refused["wait"], "00:09:05");
    EXPECT_EQ(Note(), "The next reward will be ready in: 00:09:05");
    EXPECT_TRUE(Player().IsDead());
    // Still 1: the refused request was not counted.
    EXPECT_EQ(Ok("ads")["pacing"]["count"], 1);
}

TEST_F(RewardedFlow, WatchAdDrivesTheVideoToEachResult) {
    NewGame();
    struct Case {
        const char* result;
        bool revived;
    };
    // The order matters: the first two results leave the player dead, so one death serves all
    // three cases, and the reward that would start the 30-s gap comes last.
    for (const Case c : {Case{"skipped", false}, Case{"failed", false}, Case{"finished", true}}) {
        SCOPED_TRACE(c.result);
        if (!Player().IsDead()) Die();
        const auto a = Ok(std::string("watch-ad resurrection ") + c.result);
        EXPECT_EQ(a["shown"], true) << a.dump();
        EXPECT_EQ(a["result"], c.result);
        EXPECT_EQ(a["rewarded"], c.revived);
        EXPECT_EQ(Player().IsDead(), !c.revived);
        // One second is enough here, because a video without a reward does not hold back the next
        // one.
        if (!c.revived) Wait(1);
    }
    EXPECT_EQ(Ok("ads")["pacing"]["count"], 3) << "skipped and failed videos count too";
}

TEST_F(RewardedFlow, FiveResurrectionsARunThenTheButtonIsGoneUntilARestart) {
    NewGame();
    for (int i = 0; i < 5; ++i) {
        Die();
        ASSERT_EQ(Ok("watch-ad resurrection finished")["rewarded"], true) << i;
        // Just over the 30-s gap that follows a reward; without it the next request would be
        // refused by the pacing and not by the limit under test.
        Wait(31);
    }
    Die();
    EXPECT_FALSE(W("failGame/buttons/reviveByAd")->active);
    // The command is held to the same limit as the hidden button, so it cannot be used to get
    // round it.
    const auto a = Ok("watch-ad resurrection finished");
    EXPECT_EQ(a["shown"], false);
    EXPECT_NE(a["reason"].get<std::string>().find("no more resurrections"), std::string::npos);
    // A new run of the application starts counting again.
    ResurrectionBtn::count = 0;
    // Start does not clear the static count, which is why the test zeroes it by hand first.
    Start();
    NewGame();
    Die();
    EXPECT_TRUE(W("failGame/buttons/reviveByAd")->active);
}

TEST_F(RewardedFlow, GoodsAndRefillRewards) {
    NewGame();
    // This reference is kept for the whole test, which works because no new game is started in it.
    auto& goods = *QVTPC::TPCObjectsManager::GetAs<QVTPC::ContainerObject>(0);
    const int gold = goods.GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds);
    const int arrows = goods.GetCollectebleCount(QVTPC::enums::CollectebleTypes::arrows);
    const int bolts = goods.GetCollectebleCount(QVTPC::enums::CollectebleTypes::bolts);
    EXPECT_EQ(Ok("watch-ad golds finished")["added"]["golds"], 200);
    Wait(31);
    EXPECT_EQ(Ok("watch-ad arrows finished")["added"]["arrows"], 40);
    Wait(31);
    EXPECT_EQ(Ok("watch-ad bolts skipped")["rewarded"], false);
    // Follows the skipped video with no wait, since only a reward starts the gap.
    EXPECT_EQ(Ok("watch-ad bolts finished")["added"]["bolts"], 10);
    EXPECT_EQ(goods.GetCollectebleCount(QVTPC::enums::CollectebleTypes::golds), gold + 200);
    EXPECT_EQ(goods.GetCollectebleCount(QVTPC::enums::CollectebleTypes::arrows), arrows + 40);
    EXPECT_EQ(goods.GetCollectebleCount(QVTPC::enums::CollectebleTypes::bolts), bolts + 10);

    // The pause screen's buttons show the reward and their marker while offered.
    Wait(31);
    Ok("key escape");
    // Gives the buttons time for their first check, before which they offer nothing.
    Wait(2.5f);
    EXPECT_EQ(W("pauseGame/adRewards/arrows")->text, "+40");
    EXPECT_TRUE(W("pauseGame/adRewards/golds/marker")->ActiveInHierarchy());
    Ok("key escape");

    // The refill is offered only to the hungry or the tired.
    Wait(31);
    // Hunger counts upwards: -5 is refused and 2 is accepted, while the reward sets it to -10.
    // Energy of 50 does not count as tired, so hunger alone decides here.
    Player().SetParametr(Sp::hunger, -5);
    Player().SetParametr(Sp::energy, 50);
    const auto notHungry = Ok("watch-ad refreshChar finished");
    EXPECT_EQ(notHungry["shown"], false);
    Player().SetParametr(Sp::hunger, 2);
    const auto failed = Ok("watch-ad refreshChar failed");
    EXPECT_EQ(failed["shown"], true);
    EXPECT_EQ(Note(), "The video could not be shown");
    // Far below 30 s, yet the next request is accepted: a failed video starts no gap either.
    Wait(3);
    const auto fed = Ok("watch-ad refreshChar finished");
    EXPECT_EQ(fed["rewarded"], true);
    EXPECT_EQ(Player().GetParametr(Sp::hunger), -10);
    EXPECT_EQ(Player().GetParametr(Sp::energy), Player().GetParametr(QVTPC::enums::DependetParams::maxEnergy));
}

TEST_F(RewardedFlow, TheVideoSkipsOnlyAfterItsWaitAndFailsWhenTheWorldGoes) {
    NewGame();
    Die();
    Wait(1);
    Ok("click failGame/buttons/reviveByAd");
    ASSERT_TRUE(S().video().Showing());
    // Do is used where an error is expected; the click is refused while the skip button is not
    // interactable.
    EXPECT_TRUE(Do("click overlay/rewardedVideo/skip").contains("error")) << "not yet";
    // A second request is turned down with the name of the running one, which plays on
    // undisturbed.
    EXPECT_EQ(Ok("watch-ad golds finished")["reason"], "a video for resurrection is playing");
    EXPECT_TRUE(S().video().Showing());
    EXPECT_EQ(Ok("key escape")["screen"], "failGame") << "the video takes the keys";
    EXPECT_TRUE(S().video().Showing());
    Wait(LocalRewardedVideo::kSkipAfter + 0.5f);
    Ok("key enter");
    EXPECT_FALSE(S().video().Showing());
    EXPECT_TRUE(Player().IsDead()) << "a skipped video gives nothing";

    Wait(31);
    Ok("click failGame/buttons/reviveByAd");
    ASSERT_TRUE(S().video().Showing());
    // Replacing the world in mid-video must end the video, or its reward would reach a player of
    // another world.
    Ok("new-game");
    ui->Settle();
    EXPECT_FALSE(S().video().Showing()) << "cut off: reported as failed";
}

TEST_F(RewardedFlow, BadInputAnswersAnErrorAndChangesNothing) {
    NewGame();
    const auto before = Ok("ads");
    // In turn: no arguments, no result, an unknown result, an unknown placement, an extra
    // argument, an argument to a command that takes none, and bytes that are not UTF-8.
    for (const char* line : {"watch-ad", "watch-ad resurrection", "watch-ad golds maybe", "watch-ad rewardedVideo finished",
                             "watch-ad golds finished extra", "ads now", "watch-ad \xff\xfe finished"}) {
        const auto a = Do(line);
        EXPECT_TRUE(a.contains("error")) << line << " -> " << a.dump();
    }
    // Compares the whole pacing object, so a change to any of its fields would show, not just the
    // count.
    EXPECT_EQ(Ok("ads")["pacing"], before["pacing"]);
    // The living are not revived, the dead get no goods.
    EXPECT_EQ(Ok("watch-ad resurrection finished")["shown"], false);
    Die();
    EXPECT_EQ(Ok("watch-ad golds finished")["reason"], "the player is dead");
    // Neither the malformed lines nor the two well-formed but refused requests were counted.
    EXPECT_EQ(Ok("ads")["pacing"]["count"], 0);
}

}  // namespace
