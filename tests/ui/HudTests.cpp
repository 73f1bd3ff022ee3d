// Centre notifications and their timings, the system dialog, the big message, and the
// HUD in play: bars, status line, experience and failure hints, the use button.
#include <map>

#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/UIScreens.hpp"

namespace {

using NT = CenterNotificationController::Types;
using Sp = QVTPC::enums::SpecifedParams;
using Dp = QVTPC::enums::DependetParams;

struct Shown {
    double from = -1, to = -1;
    double seconds() const { return to - from; }
};

// Runs the line at 100 frames a second for `seconds`; how long each text stayed.
std::map<std::string, Shown> RunLine(CenterNotificationController& c, ui::Widget& panel, double seconds) {
    std::map<std::string, Shown> out;
    const char* fields[] = {"basic", "levelUp", "tutorial", "damage", "attack"};
    for (double t = 0; t < seconds; t += 0.01) {
        c.Update(0.01f);
        for (const char* f : fields) {
            const std::string& text = panel.Find(f)->text;
            if (text.empty()) continue;
            Shown& s = out[text];
            if (s.from < 0) s.from = t;
            s.to = t + 0.01;
        }
    }
    return out;
}

struct Notifications : ::testing::Test {
    ui::Widget root{"", ui::WidgetKind::Panel};
    CenterNotificationController line{root};
    ui::Widget& panel = *root.Find("notifications");
};

TEST_F(Notifications, FiveBasicTextsInOneFrameQueueFourShownOneSecondEachAndTheLastTwo) {
    for (const char* t : {"a", "b", "c", "d", "e"}) CenterNotificationController::Show(t, NT::basic, false);
    EXPECT_EQ(line.Waiting(), 4u);
    const auto shown = RunLine(line, panel, 8);
    for (const char* t : {"a", "b", "c"}) EXPECT_NEAR(shown.at(t).seconds(), 1.0, 0.03) << t;
    EXPECT_NEAR(shown.at("d").seconds(), 2.0, 0.03);
    EXPECT_EQ(shown.count("e"), 0u);
    // One after the other, a frame apart.
    EXPECT_NEAR(shown.at("b").from, shown.at("a").to, 0.03);
}

TEST_F(Notifications, DamageTextsNeverWaitBehindOtherKindsAndShowHalfASecond) {
    CenterNotificationController::Show("note", NT::basic, false);
    CenterNotificationController::Show("waiting", NT::basic, false);
    CenterNotificationController::Show("-5", NT::damage, false);  // a basic one waits: dropped
    line.Update(0.01f);                                            // "note" on screen, "waiting" queued
    CenterNotificationController::Show("-6", NT::damage, false);  // still behind "waiting": dropped
    auto shown = RunLine(line, panel, 6);
    EXPECT_EQ(shown.count("-5"), 0u);
    EXPECT_EQ(shown.count("-6"), 0u);
    EXPECT_NEAR(shown.at("waiting").seconds(), 2.0, 0.03);

    CenterNotificationController::Show("-1", NT::damage, false);
    CenterNotificationController::Show("-2", NT::attack, false);  // only damage waits: queued
    shown = RunLine(line, panel, 3);
    EXPECT_NEAR(shown.at("-1").seconds(), 0.5, 0.03);
    EXPECT_NEAR(shown.at("-2").seconds(), 0.5, 0.03);
}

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
    baseLogic::UnscaledClock::Reset();
    ui::Widget root{"", ui::WidgetKind::Panel};
    SystemBigMessage big(root);
    SystemBigMessage::Data data{"uiPause", "uiLoading", ""};
    SystemBigMessage::Show(nullptr);
    EXPECT_FALSE(big.IsShown());
    SystemBigMessage::Show(&data);
    EXPECT_EQ(root.Find("bigMessage/header")->text, "Pause");
    baseLogic::UnscaledClock::Advance(1.9f);
    big.Update(true);
    EXPECT_TRUE(big.IsShown());
    baseLogic::UnscaledClock::Advance(0.2f);
    big.Update(true);
    EXPECT_FALSE(big.IsShown());
    SystemBigMessage::Show(&data);
    root.Find("bigMessage/continue")->onClick();
    EXPECT_FALSE(big.IsShown());
}

// ---- the HUD in play --------------------------------------------------------------------------

using Hud = uitest::UiFixture;

TEST_F(Hud, BarsAndTheStatusLineFollowThePlayer) {
    Ok("new-game");
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ASSERT_NE(p, nullptr);
    struct Case {
        float hunger, healthShare, energyShare;
        float hungerBar;
        const char* status;
    };
    const Case cases[] = {
        {-1, 1, 1, 0.1f, "All is well"},
        {-5, 1, 1, 0.5f, "All is well"},
        {-10, 0.2f, 1, 1, "Your wounds need care"},
        {-3, 1, 0.1f, 0.3f, "You need sleep"},
        {1, 0.2f, 0.1f, 0, "You are hungry"},  // hunger goes first, even with low health
    };
    for (const Case& c : cases) {
        p->SetParametr(Sp::hunger, c.hunger);
        p->SetParametr(Sp::currentHealth, c.healthShare * p->GetParametr(Dp::maxHealth));
        p->SetParametr(Sp::energy, c.energyShare * p->GetParametr(Dp::maxEnergy));
        Ok("run 2.2");  // the status line is checked every 2.123 s
        EXPECT_NEAR(W("gameController/playerPanel/hungerRow/hunger")->fill, c.hungerBar, 0.01) << c.status;
        EXPECT_NEAR(W("gameController/playerPanel/healthRow/health")->fill, std::min(1.0f, c.healthShare), 0.02);
        EXPECT_EQ(W("gameController/playerPanel/status")->text, c.status);
    }
}

TEST_F(Hud, ExperienceGainsAndLevelUpsAreAnnouncedGainFirst) {
    Ok("new-game");
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ASSERT_NE(p, nullptr);
    ui->notifications().Clear();
    p->AddToParametr(Sp::expirence, 12.5f);
    ui->Tick(0);
    ASSERT_TRUE(ui->notifications().Current());
    EXPECT_EQ(ui->notifications().Current()->Text(), "+12.5");
    ui->notifications().Clear();
    const float level = p->GetParametr(Dp::level);
    p->AddToParametr(Sp::expirence, 100000);
    ui->Tick(0);
    ASSERT_GT(p->GetParametr(Dp::level), level);
    ASSERT_TRUE(ui->notifications().Current());
    EXPECT_EQ(ui->notifications().Current()->Text(), "+100000");
    ASSERT_EQ(ui->notifications().Waiting(), 1u);
    EXPECT_EQ(ui->notifications().Next()->Text(), "Level up!");
}

TEST_F(Hud, AnInteractionFailureShowsItsLocalisedNameAndCount) {
    Ok("new-game");
    auto* p = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    ui->notifications().Clear();
    p->OnInteractionFailureEvent(5, QVTPC::enums::FailureTypes::needGold, 12);
    p->OnInteractionFailureEvent(5, QVTPC::enums::FailureTypes::needKey, 0);
    ui->notifications().Update(0);
    ASSERT_TRUE(ui->notifications().Current());
    ASSERT_NE(ui->notifications().Next(), nullptr);
    EXPECT_EQ(ui->notifications().Current()->Text(), "Not enough gold 12");
    EXPECT_EQ(ui->notifications().Next()->Text(), "You need a key");
}

TEST_F(Hud, TheUseButtonNamesTheObjectInReachAndStartsUsingIt) {
    Ok("new-game");
    const int bread = Ok("spawn 4003 0.6 0 0.4")["id"];
    Ok("run 1.5");
    ASSERT_EQ(ui->hud().UseButtonId(), bread) << Ok("ui").dump();
    EXPECT_EQ(W("gameController/useFixed")->text, "Use: Bread");
    Ok("key use");
    EXPECT_FALSE(W("gameController/useFixed")->active) << "hidden for a while after a press";
    Ok("run 1");  // the character takes it in the middle of its action
    auto* item = QVTPC::TPCObjectsManager::GetAs<QVTPC::TakebleObject>(bread);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TakedBy(), 0) << "the bread was picked up";
}

}  // namespace
