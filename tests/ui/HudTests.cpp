// Centre notifications and their timings, the system dialog, the big message, and the
// HUD in play: bars, status line, experience and failure hints, the use button.
#include <map>

#include "simulation/ObjectsHandlers.hpp"
#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/UIScreens.hpp"

namespace {

using NT = CenterNotificationController::Types;
using Sp = QVTPC::enums::SpecifedParams;
using Dp = QVTPC::enums::DependetParams;

// Times are seconds since the start of the run. A negative `from` marks a text not seen yet, and
// `seconds()` spans first to last sight, so a gap between two showings of the same text would be
// counted in.
struct Shown {
    double from = -1, to = -1;
    double seconds() const { return to - from; }
};

// Runs the line at 100 frames a second for `seconds`; how long each text stayed.
std::map<std::string, Shown> RunLine(CenterNotificationController& c, ui::Widget& panel, double seconds) {
    // Keyed by the text itself, so texts measured in one run must differ from each other or their
    // times merge.
    std::map<std::string, Shown> out;
    const char* fields[] = {"basic", "levelUp", "tutorial", "damage", "attack"};
    for (double t = 0; t < seconds; t += 0.01) {
        // The line advances before its fields are read, so a text that comes up in this step
        // counts from `t`. One visible for a single frame measures 0.01 s, and the tests'
        // tolerance of 0.03 is three frames.
        c.Update(0.01f);
        for (const char* f : fields) {
            const std::string& text = panel.Find(f)->text;
            if (text.empty()) continue;
            Shown& s = out[text];
            if (s.from < 0) s.from = t;
            s.to = t + 0.01;
        }
    }
    // A text that never reached the screen has no entry: `count` gives 0 for it, and `at` throws
    // and fails the test.
    return out;
}

// The order of the members matters, since they are initialised as declared: `line` needs `root`,
// and `panel` is looked up in the tree only after the controller has been built on it. `Show` is
// static, yet the texts it takes end up in this `line`.
struct Notifications : ::testing::Test {
    ui::Widget root{"", ui::WidgetKind::Panel};
    CenterNotificationController line{root};
    ui::Widget& panel = *root.Find("notifications");
};

TEST_F(Notifications, FiveBasicTextsInOneFrameQueueFourShownOneSecondEachAndTheLastTwo) {
    for (const char* t : {"a", "b", "c", "d", "e"}) CenterNotificationController::Show(t, NT::basic, false);
    // No frame has run yet, so nothing is on screen and all the accepted texts are waiting. The
    // queue holds four; "e" finds it full and is dropped rather than pushing out an older text.
    EXPECT_EQ(line.Waiting(), 4u);
    const auto shown = RunLine(line, panel, 8);
    for (const char* t : {"a", "b", "c"}) EXPECT_NEAR(shown.at(t).seconds(), 1.0, 0.03) << t;
    // A basic text gives way after one second when another waits behind it, but stays two when it
    // is the last. The run therefore needs 1 + 1 + 1 + 2 = 5 of its 8 seconds.
    EXPECT_NEAR(shown.at("d").seconds(), 2.0, 0.03);
    EXPECT_EQ(shown.count("e"), 0u);
    // One after the other, a frame apart.
    EXPECT_NEAR(shown.at("b").from, shown.at("a").to, 0.03);
}

// Damage and attack texts are only worth showing at the moment of the blow, so they are dropped
// when a text of another kind is waiting. What counts is the queue, not the screen: "-6" is
// refused because of "waiting", while "note" is already showing.
TEST_F(Notifications, DamageTextsNeverWaitBehindOtherKindsAndShowHalfASecond) {
    CenterNotificationController::Show("note", NT::basic, false);
    CenterNotificationController::Show("waiting", NT::basic, false);
    CenterNotificationController::Show("-5", NT::damage, false);  // a basic one waits: dropped
    line.Update(0.01f);                                            // "note" on screen, "waiting" queued
    CenterNotificationController::Show("-6", NT::damage, false);  // still behind "waiting": dropped
    auto shown = RunLine(line, panel, 6);
    EXPECT_EQ(shown.count("-5"), 0u);
    EXPECT_EQ(shown.count("-6"), 0u);
    // "note" has been on screen since the single update above, so its time is not measured here.
    // "waiting" has nothing behind it and gets the full two seconds.
    EXPECT_NEAR(shown.at("waiting").seconds(), 2.0, 0.03);

    // The six seconds just run have emptied the line (about 1 + 2 seconds of texts), so "-1" meets
    // no basic text and is accepted.
    CenterNotificationController::Show("-1", NT::damage, false);
    CenterNotificationController::Show("-2", NT::attack, false);  // only damage waits: queued
    shown = RunLine(line, panel, 3);
    EXPECT_NEAR(shown.at("-1").seconds(), 0.5, 0.03);
    // Half a second holds for the last blow too; unlike a basic text it does not stay longer when
    // nothing follows.
    EXPECT_NEAR(shown.at("-2").seconds(), 0.5, 0.03);
}

// The third argument of `Show` asks for the shadow. The lesson keeps its three seconds although
// "after" waits, where a basic text would be cut to one. The single update before the run takes
// 0.01 s off the measured time, which is within the tolerance.
TEST_F(Notifications, ATutorialTextStaysThreeSecondsEvenWhenOthersWaitAndShadowsFollowTheText) {
    CenterNotificationController::Show("lesson", NT::tutorial, true);
    CenterNotificationController::Show("after", NT::basic, false);
    line.Update(0.01f);
    EXPECT_TRUE(panel.Find("shadow")->active);
    const auto shown = RunLine(line, panel, 6);
    EXPECT_NEAR(shown.at("lesson").seconds(), 3.0, 0.03);
    EXPECT_FALSE(panel.Find("shadow")->active) << "the basic text after it asked for no shadow";
    EXPECT_NEAR(shown.at("after").seconds(), 2.0, 0.03);
}

// A second `Show` replaces the dialog that is open, along with its callbacks, so the first accept
// callback is never called. `cancelled` is checked only at the end: 1 there also proves that
// accepting did not run the cancel callback.
TEST(SystemDialogTest, ButtonsAnswerOnlyTheOpenDialogAndCloseIt) {
    ui::Widget root{"", ui::WidgetKind::Panel};
    SystemDialog dialog(root);
    int first = 0, second = 0, cancelled = 0;
    SystemDialog::Show("H", "M", "OK", "No", [&] { ++first; }, {});
    SystemDialog::Show("H2", "M2", "Yes", "Back", [&] { ++second; }, [&] { ++cancelled; });
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(root.Find("dialog/box/header")->text, "H2");
    root.Find("dialog/box/accept")->onClick();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_FALSE(root.Find("dialog")->active);
    SystemDialog::Show("H3", "M3", "Yes", "Back", [&] { ++second; }, [&] { ++cancelled; });
    dialog.Cancel();  // Escape
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(second, 1);
}

TEST(BigMessage, AKeyDismissesItOnlyAfterTwoSecondsButContinueAtOnce) {
    // The clock is static and shared between tests, so it is reset before the two seconds are
    // measured on it.
    baseLogic::UnscaledClock::Reset();
    ui::Widget root{"", ui::WidgetKind::Panel};
    SystemBigMessage big(root);
    SystemBigMessage::Data data{"uiPause", "uiLoading", ""};
    // Null data is ignored: nothing opens and nothing is read from it.
    SystemBigMessage::Show(nullptr);
    EXPECT_FALSE(big.IsShown());
    SystemBigMessage::Show(&data);
    // The data holds localisation keys, not texts; "uiPause" comes out as "Pause".
    EXPECT_EQ(root.Find("bigMessage/header")->text, "Pause");
    baseLogic::UnscaledClock::Advance(1.9f);
    // The argument says that a key was pressed. At 1.9 s the press is ignored, and at 1.9 + 0.2 =
    // 2.1 s the same press closes the message.
    big.Update(true);
    EXPECT_TRUE(big.IsShown());
    baseLogic::UnscaledClock::Advance(0.2f);
    big.Update(true);
    EXPECT_FALSE(big.IsShown());
    SystemBigMessage::Show(&data);
    // The clock has not moved since the second `Show`, so the button is shown not to wait for the
    // two seconds.
    root.Find("bigMessage/continue")->onClick();
    EXPECT_FALSE(big.IsShown());
}

// ---- the HUD in play --------------------------------------------------------------------------

using Hud = uitest::UiFixture;

TEST_F(Hud, BarsAndTheStatusLineFollowThePlayer) {
    NewGame();
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ASSERT_NE(p, nullptr);
    // Hunger is the raw value and falls below zero when the player is fed. Health and energy are
    // shares of the player's own maximum, so the table does not depend on the starting stats.
    struct Case {
        float hunger, healthShare, energyShare;
        float hungerBar;
        const char* status;
    };
    // The bar is -hunger / 10, held at 0 from below: -3 gives 0.3, -10 a full bar and 1 an empty
    // one. In the last row all three complaints apply at once, which is what shows that hunger is
    // named before the others.
    const Case cases[] = {
        {-1, 1, 1, 0.1f, "All is well"},
        {-5, 1, 1, 0.5f, "All is well"},
        {-10, 0.2f, 1, 1, "Your wounds need care"},
        {-3, 1, 0.1f, 0.3f, "You need sleep"},
        {1, 0.2f, 0.1f, 0, "You are hungry"},  // hunger goes first, even with low health
    };
    for (const Case& c : cases) {
        // The values are set afresh for each row, because the play between two rows goes on
        // changing them.
        p->SetParametr(Sp::hunger, c.hunger);
        p->SetParametr(Sp::currentHealth, c.healthShare * p->GetParametr(Dp::maxHealth));
        p->SetParametr(Sp::energy, c.energyShare * p->GetParametr(Dp::maxEnergy));
        Ok("run 2.2");  // the status line is checked every 2.123 s
        EXPECT_NEAR(W("gameController/playerPanel/hungerRow/hunger")->fill, c.hungerBar, 0.01) << c.status;
        EXPECT_NEAR(W("gameController/playerPanel/healthRow/health")->fill, std::min(1.0f, c.healthShare), 0.02);
        EXPECT_EQ(W("gameController/playerPanel/status")->text, c.status);
    }
}

// The gain and the level-up both come from one change of the experience, and the tests read the
// line's current and next text to see their order.
TEST_F(Hud, ExperienceGainsAndLevelUpsAreAnnouncedGainFirst) {
    NewGame();
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ASSERT_NE(p, nullptr);
    // Starting a game may leave texts in the line; without this the gain would queue behind them
    // and not be the current one.
    ui->notifications().Clear();
    p->AddToParametr(Sp::expirence, 12.5f);
    // A tick of zero seconds moves the first waiting text onto the screen without using up any of
    // its time.
    ui->Tick(0);
    ASSERT_TRUE(ui->notifications().Current());
    EXPECT_EQ(ui->notifications().Current()->Text(), "+12.5");
    // Takes "+12.5" off the screen, so that the next gain becomes the current text at once.
    ui->notifications().Clear();
    const float level = p->GetParametr(Dp::level);
    p->AddToParametr(Sp::expirence, 100000);
    ui->Tick(0);
    // Guards the checks below: if 100000 points gave no level, the missing text would say nothing
    // about the announcement.
    ASSERT_GT(p->GetParametr(Dp::level), level);
    ASSERT_TRUE(ui->notifications().Current());
    EXPECT_EQ(ui->notifications().Current()->Text(), "+100000");
    // Exactly one text waits: the jump is announced by a single "Level up!" behind the gain.
    ASSERT_EQ(ui->notifications().Waiting(), 1u);
    EXPECT_EQ(ui->notifications().Next()->Text(), "Level up!");
}

TEST_F(Hud, AnInteractionFailureShowsItsLocalisedNameAndCount) {
    NewGame();
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ui->notifications().Clear();
    // The event is raised directly, so no real trade or locked object is needed. The last argument
    // is the amount: 12 is appended to the text, while 0 is left out, giving "You need a key" and
    // not "You need a key 0".
    p->OnInteractionFailureEvent(5, QVTPC::enums::FailureTypes::needGold, 12);
    p->OnInteractionFailureEvent(5, QVTPC::enums::FailureTypes::needKey, 0);
    // Both texts are only waiting until an update; this one puts the first on screen and leaves
    // the second as the next.
    ui->notifications().Update(0);
    ASSERT_TRUE(ui->notifications().Current());
    ASSERT_NE(ui->notifications().Next(), nullptr);
    EXPECT_EQ(ui->notifications().Current()->Text(), "Not enough gold 12");
    EXPECT_EQ(ui->notifications().Next()->Text(), "You need a key");
}

TEST_F(Hud, TheAmmunitionCounterShowsTheArrowsOfTheBowInHandAndTurnsRedWhenEmpty) {
    NewGame();
    Ok("run 0.5");
    EXPECT_FALSE(W("gameController/ammo")->active) << "no bow, no counter";
    const int bow = Ok("spawn 2020 0.5 0 0.5")["id"];
    // Raises dexterity before equipping, so that the bow's requirement cannot stand in the way;
    // the equip below must succeed for the rest to mean anything.
    Ok("set dexterity 0 5");
    Ok("take 0 " + std::to_string(bow));
    ASSERT_EQ(Ok("equip 0 " + std::to_string(bow))["equipped"], true);
    Ok("run 0.1");
    ASSERT_TRUE(W("gameController/ammo")->active) << "shown at once when the bow is equipped";
    EXPECT_EQ(W("gameController/ammo")->text, "0");
    // Colours are compared by channel: more red than green when empty, and equal red and green
    // once there are arrows.
    EXPECT_GT(W("gameController/ammo")->textColor.r, W("gameController/ammo")->textColor.g) << "red when empty";
    const int bundle = Ok("spawn 1001 0.5 0 0.5")["id"];
    Ok("take 0 " + std::to_string(bundle));
    Ok("run 1.1");  // refreshed every second
    // The expected number is read from the player, so the test holds whatever number of arrows a
    // bundle gives.
    const int arrows = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)->GetCollectebleCount(
        QVTPC::enums::CollectebleTypes::arrows);
    EXPECT_GT(arrows, 0);
    EXPECT_EQ(W("gameController/ammo")->text, std::to_string(arrows));
    EXPECT_EQ(W("gameController/ammo")->textColor.r, W("gameController/ammo")->textColor.g);
}

TEST_F(Hud, TheUseButtonNamesTheObjectInReachAndStartsUsingIt) {
    NewGame();
    // The valley's people stand still: one passing by on its way to gather food would
    // pick the bread up first.
    // Those far away have no body to steer, and do not come by in time.
    for (auto* h : QVTPC::TPCObjectsManager::GetAll<QVTPC::HumanoidObject>(true))
        if (h->UniqID() != 0 && QVTPC::ObjectsHandlers::Get(h->UniqID()))
            Ok("steer " + std::to_string(h->UniqID()) + " 0 0 0");
    // Close enough to the player, who has not moved since the start, to come within reach without
    // walking.
    const int bread = Ok("spawn 4003 0.6 0 0.4")["id"];
    Ok("run 1.5");
    ASSERT_EQ(ui->hud().UseButtonId(), bread) << Ok("ui").dump();
    EXPECT_EQ(W("gameController/useFixed")->text, "Use: Bread");
    Ok("key use");
    EXPECT_FALSE(W("gameController/useFixed")->active) << "hidden for a while after a press";
    Ok("run 1");  // the character takes it in the middle of its action
    auto* item = QVTPC::TPCObjectsManager::GetAs<QVTPC::TakebleObject>(bread);
    ASSERT_NE(item, nullptr);
    // The holder is stored as an object's id; 0 is the player.
    EXPECT_EQ(item->TakedBy(), 0) << "the bread was picked up";
}

// A use that cannot take must not end in silence: the press says why at once when that is
// known, and the key's action, which runs half a second later, says it when it runs.
TEST_F(Hud, AUseThatCannotTakeTellsThePlayerWhyAndTheClickAnswersIt) {
    NewGame();
    // Anyone walking past could become the object in reach and take the use button away from the
    // person spawned below.
    for (auto* h : QVTPC::TPCObjectsManager::GetAll<QVTPC::HumanoidObject>(true))
        if (h->UniqID() != 0 && QVTPC::ObjectsHandlers::Get(h->UniqID()))
            Ok("steer " + std::to_string(h->UniqID()) + " 0 0 0");
    auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ASSERT_NE(player, nullptr);
    // On the town's open ground, where nothing else lies in reach.
    Ok("teleport 0 -15 0 -10");
    Ok("run 0.5");
    struct Case {
        const char* what;
        int person;          // the template spawned beside the player
        const char* notice;  // what the player is told, empty when the use takes
    };
    const Case cases[] = {
        {"a farmer, who has nothing to say", 3, "They have nothing to say to you"},
        {"a merchant, who offers his goods", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for each case, so that the person stands one unit from where the player is
        // now.
        const auto p = player->Position();
        const int id = Ok("spawn " + std::to_string(c.person) + " " + std::to_string(p.x) + " " +
                          std::to_string(p.y) + " " + std::to_string(p.z + 1.0f) + " 180")["id"];
        Ok("steer " + std::to_string(id) + " 0 0 0");
        Ok("run 1.5");
        ASSERT_EQ(ui->hud().UseButtonId(), id) << Ok("ui").dump();
        // The click command's reply carries the notice the press caused, if there was one, so it
        // can be checked before the text leaves the screen.
        const nlohmann::json click = Ok("click gameController/useFixed");
        Ok("run 1");
        if (*c.notice == 0) {
            EXPECT_FALSE(click.contains("notice")) << click.dump();
            EXPECT_EQ(player->CurrentInterObject(), id) << "the conversation opened";
            // Ends the conversation before the merchant is removed, and leaves the player free for
            // a further use.
            Ok("interact 0 stopInteraction");
        } else {
            EXPECT_EQ(click.value("notice", ""), c.notice) << "the click answers why nothing happened";
            EXPECT_EQ(player->CurrentInterObject(), -1);
            // The use key goes through the character's action; it tells the same when it runs.
            Ok("run 2.5");
            // The click's notice must be gone first. Otherwise the same words found after the key
            // press could still be the old ones, and the key would pass without saying anything.
            ASSERT_EQ(Note(), "");
            Ok("input Submit tap");
            Ok("run 1");
            EXPECT_EQ(Note(), c.notice);
            EXPECT_EQ(player->CurrentInterObject(), -1);
            // The command channel's own use refuses with the reason too.
            const nlohmann::json use = Ok("use 0 " + std::to_string(id));
            // The default is true, so a reply without the field fails here too.
            EXPECT_EQ(use.value("used", true), false);
            EXPECT_EQ(use.value("reason", ""), "nothingToSay") << use.dump();
        }
        Ok("remove " + std::to_string(id));
        // Lets the last notice run out and the use button lose the removed person before the next
        // case.
        Ok("run 2.5");
    }
}

}  // namespace

namespace {

using Hud2 = uitest::UiFixture;

TEST_F(Hud2, TheFirstQuestsStoryMessageShowsOnceSavingIsPossible) {
    if (!QVTPC::GameDataBase::GetMessage(0)) GTEST_SKIP() << "no story message in this content";
    Ok("new-game");
    // Waits up to 10 × 0.5 = 5 s, but stops at the step that finds the message. This keeps the
    // escape press below within the two seconds in which keys are ignored.
    for (int i = 0; i < 10 && !ui->bigMessage().IsShown(); ++i) Ok("run 0.5");
    EXPECT_EQ(Ok("screen")["bigMessage"], true);
    EXPECT_NE(Ok("ui")["bigMessage"]["children"][1]["text"], "");
    // Keys do nothing in its first two seconds; its button closes it at once.
    EXPECT_EQ(Ok("key escape")["screen"], "gameController");
    EXPECT_EQ(Ok("screen")["bigMessage"], true);
    Ok("click bigMessage/continue");
    EXPECT_FALSE(Ok("screen").contains("bigMessage"));
    // The same key that did nothing before now opens the pause screen, so it was the message that
    // held it back.
    EXPECT_EQ(Ok("key escape")["screen"], "pauseGame");
}

TEST_F(Hud2, TheEnergyGaugeFollowsThePlayersBlockPoolAndFlashesWhenItReturns) {
    NewGame();
    Ok("run 1");
    auto* c = QVTPC::CharacterController::GetController(QVTPC::TPCObjectsManager::GetAs<QVTPC::LifeObject>(0));
    ASSERT_NE(c, nullptr) << "the player has a body";
    UIActionEnergy& gauge = ui->hud().gauge();
    ASSERT_TRUE(gauge.bound());
    // A reference to the character's live pool; changes to a copy would not reach the gauge.
    auto& pool = c->AvalibleActions().GetEnergyData(QVTPC::CCSingleActions::AttackToBlock);
    pool.Current = 0.5f;
    // Writing `Current` tells nobody, so the test raises the change event itself, after the value
    // is set. The full gauge is a quarter of a ring: 0.5 × 0.25 = 0.125.
    pool.OnChanged(0.5f);
    EXPECT_FLOAT_EQ(gauge.EnergyFill(), 0.125f) << "a quarter ring";
    pool.OnRefreshChanged(2.0f);
    EXPECT_FLOAT_EQ(gauge.RefreshFill(), 0.25f) << "clamped to a full quarter";
    pool.Current = 0;
    pool.OnChanged(0);
    ASSERT_FALSE(gauge.Usable());
    // 0.2 s at 3 a second gives 0.6.
    gauge.Update(0.2f);
    EXPECT_NEAR(gauge.BlockAlpha(), 0.6f, 1e-4) << "the block image fades in at 3 a second";
    pool.Current = 1;
    pool.OnChanged(1);
    ASSERT_TRUE(gauge.Usable());
    // When the pool returns the block image goes at once, without fading out, and the other image
    // starts its flash.
    EXPECT_FLOAT_EQ(gauge.BlockAlpha(), 0);
    gauge.Update(0.1f);
    EXPECT_NEAR(gauge.UnblockAlpha(), 0.5f, 1e-4);
    // The flash climbs to 1 at 0.2 s and then turns: 0.5 at 0.1 s, 1 at 0.2 s, 0.5 again at 0.3 s.
    // The last step of 0.2 s would take it to -0.5 and is held at 0.
    gauge.Update(0.1f);
    gauge.Update(0.1f);
    EXPECT_NEAR(gauge.UnblockAlpha(), 0.5f, 1e-4) << "and back down at 5 a second";
    gauge.Update(0.2f);
    EXPECT_FLOAT_EQ(gauge.UnblockAlpha(), 0);
}

TEST_F(Hud2, ASlowGameScreenAsksForALowerQualityOnceAndAtMostFourTimesEver) {
    NewGame();
    // A level that still has a lower one to suggest.
    QualitySettingsController::SetCurrentQuality(3);
    ui->notifications().Clear();
    bool shown = false;
    for (int i = 0; i < 200; ++i) {  // 10 frames a second for 20 s
        ui->Tick(0.1f);
        // Remembered over the whole loop, since the hint leaves the screen long before the 20
        // seconds are over.
        shown = shown || Note().find("lower graphics quality") != std::string::npos;
    }
    EXPECT_EQ(engine::PlayerPrefs::GetInt(HudScreens::kQualityHintKey, 0), 1);
    EXPECT_TRUE(shown) << Note();
    // Once per run, and never again after the fourth time.
    for (int i = 0; i < 200; ++i) ui->Tick(0.1f);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(HudScreens::kQualityHintKey, 0), 1);
    // The number of hints shown is kept in the preferences and outlives a run. `Start()` begins a
    // new run, so the once-per-run rule no longer explains the silence; only the stored 4 does.
    engine::PlayerPrefs::SetInt(HudScreens::kQualityHintKey, 4);
    Start();
    NewGame();
    for (int i = 0; i < 200; ++i) ui->Tick(0.1f);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(HudScreens::kQualityHintKey, 0), 4);
}

}  // namespace

namespace {

using Options = uitest::UiFixture;

TEST_F(Options, UsingABedShowsItsOptionsAndBackLeavesIt) {
    NewGame();
    const int bed = Ok("spawn 5000 0.8 0 0.6")["id"];
    // Gives the spawned bed time to settle into the world before it is used.
    Ok("run 1");
    const nlohmann::json used = Ok("use 0 " + std::to_string(bed));
    ASSERT_EQ(used.value("used", false), true) << used.dump();
    EXPECT_EQ(Screen(), "interactionOptions");
    // The first child of the box is its title and the second is the list with one entry per
    // option.
    const nlohmann::json box = Ok("ui")["widgets"]["children"][0];
    EXPECT_EQ(box["children"][0]["text"], "Bed");
    const nlohmann::json options = box["children"][1]["children"];
    ASSERT_FALSE(options.empty());
    bool sleep = false;
    // `rfind` with position 0 tests for a prefix. One matching option is enough, so the others may
    // change freely.
    for (const auto& o : options) sleep = sleep || o["text"].get<std::string>().rfind("Sleep", 0) == 0;
    EXPECT_TRUE(sleep) << options.dump();
    // Back (or Escape) asks the character to stop using the bed.
    Ok("click interactionOptions/box/back");
    Ok("run 1");
    EXPECT_EQ(Screen(), "gameController");
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    // A negative id means the character is using nothing; the screen closing alone would not prove
    // that.
    EXPECT_LT(p->CurrentInterObject(), 0);
}

}  // namespace
