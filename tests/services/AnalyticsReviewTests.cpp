// Once-per-user and quest events into the desktop's JSON-lines file, the review prompt
// after quests, sharing through the desktop and the reminders.
#include <fstream>

#include <gtest/gtest.h>

#include "core/records/HumAIKnowelegeBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "services/DesktopLauncher.hpp"
#include "services/GameServices.hpp"
#include "tests/services/ServicesTestSupport.hpp"
#include "tests/ui/UiFixture.hpp"

namespace {

using namespace svctest;
using baseLogic::AnalyticController;
using baseLogic::DesktopLauncher;
using baseLogic::DesktopNotifications;
using baseLogic::GameServices;
using baseLogic::INotificationPresenter;
using baseLogic::JsonLinesAnalytics;
using baseLogic::ReviewDialogController;
using baseLogic::ShareButton;

// The file is read afresh on each call, so the tests see what was really written, including lines
// from earlier starts on the same data directory.
std::vector<nlohmann::json> Events() {
    return JsonLinesAnalytics::Read(JsonLinesAnalytics::FilePath()).events;
}

// Keeps the file's order and its duplicates, which is why tests can count how often an event was
// sent.
std::vector<std::string> SingleEvents() {
    std::vector<std::string> out;
    for (const auto& e : Events())
        if (e["event"] == "UserEvent") out.push_back(e["values"]["onSingleEvent"]);
    return out;
}

// Shows what it is given, or fails like a desktop without a notification daemon.
struct FakePresenter : INotificationPresenter {
    // Static because makePresenter builds a new presenter on demand and the tests hold no pointer
    // to it. The values outlive a restart within a test, so SetUp clears them.
    static inline std::vector<std::string> shown;
    static inline bool fail = false;
    bool Show(const std::string& title, const std::string& text, const std::string&, std::string& error) override {
        if (fail) {
            error = "no daemon";
            return false;
        }
        shown.push_back(title + "|" + text);
        return true;
    }
    void CloseAll() override {}
};

// Runs the game's interface with the three ways out to the desktop replaced: notifications, the
// reminders' clock and the starting of programs.
struct Services : uitest::UiFixture {
    std::vector<std::vector<std::string>> spawned;
    std::int64_t systemNow = 1'800'000'000;
    // The hooks are set before the base SetUp so that whatever it starts already finds the fakes.
    void SetUp() override {
        FakePresenter::shown.clear();
        FakePresenter::fail = false;
        GameServices::makePresenter = [] { return std::make_unique<FakePresenter>(); };
        // Reads the member at each call, so a test moves the reminders' time by changing
        // systemNow. Wait does not touch it.
        DesktopNotifications::clock = [this] { return systemNow; };
        DesktopLauncher::spawner = [this](const std::vector<std::string>& argv) {
            spawned.push_back(argv);
            return true;
        };
        UiFixture::SetUp();
    }
    // The base is torn down first, while the hooks still work; they capture this fixture and must
    // be cleared before it is destroyed.
    void TearDown() override {
        UiFixture::TearDown();
        GameServices::makePresenter = nullptr;
        DesktopNotifications::clock = nullptr;
        DesktopLauncher::spawner = nullptr;
    }
    GameServices& S() { return *GameServices::Inst(); }
    // Advances the interface in steps of 0.1 s. Callers add a margin to the delay they wait for,
    // such as 5.2 for 5 s, because the steps are coarse and the float sum is inexact.
    void Wait(float seconds) {
        for (float t = 0; t < seconds; t += 0.1f) ui->Tick(0.1f);
    }
    // The player is record 0, and the result is dereferenced unchecked, so a game has to be
    // running first.
    QVTPC::HumAIKnowelegeBase& Kb() {
        return QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0)->HumAiKnowelegeBase();
    }
};

TEST_F(Services, OncePerUserEventsAreSentOnceAcrossRestartsAndAgainOnAFreshInstall) {
    Ok("click mainMenu/buttons/newGame");
    Ok("comix skip");
    CloseStory();
    auto events = SingleEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnClickStartGame"), 1);
    // A second run on the same installation: not again.
    Start();
    Ok("click mainMenu/buttons/newGame");
    events = SingleEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnClickStartGame"), 1);
    // This preference is what remembers the event between runs; deleting it below is what makes
    // the event go out again.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("singleEvent_OnClickStartGame"), 1);
    // The graphics quality detected at the first start.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("android_auto_quality-", 0) == 0; }),
              1);
    // A fresh installation (its preferences gone) sends it again.
    engine::PlayerPrefs::DeleteAll();
    // Its first start opens the tutorial; seen, the start-up goes to the menu as before.
    engine::PlayerPrefs::SetInt("TutorialComplited", 1);
    Start();
    Ok("click mainMenu/buttons/newGame");
    events = SingleEvents();
    // Deleting the preferences leaves the event file alone, so the first line is still there and
    // the new one makes two.
    EXPECT_EQ(std::count(events.begin(), events.end(), "OnClickStartGame"), 2);
}

TEST_F(Services, QuestsAndLevelsAreTraced) {
    NewGame();
    Wait(0.2f);
    Kb().ActivateQuest(1);
    Kb().CompleteQuest(1, false);
    auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::LifeObject>(0);
    const float level = player->GetParametr(QVTPC::enums::DependetParams::level);
    // The amount is large enough to gain at least one level. If it gains several, the test asks
    // just for the event of the level reached.
    player->AddToParametr(QVTPC::enums::SpecifedParams::expirence, 100000);
    const float now = player->GetParametr(QVTPC::enums::DependetParams::level);
    ASSERT_GT(now, level);
    bool activated = false, completed = false;
    for (const auto& e : Events()) {
        // Activation and completion may arrive as separate quest events, so each flag is gathered
        // over the whole file.
        if (e["event"] != "quest") continue;
        activated |= e["values"].contains("activated");
        completed |= e["values"].contains("completed");
    }
    EXPECT_TRUE(activated);
    EXPECT_TRUE(completed);
    const auto singles = SingleEvents();
    // The level is a float; the cast keeps decimals out of the event's name.
    EXPECT_NE(std::find(singles.begin(), singles.end(), "levelUpTo" + std::to_string(static_cast<int>(now))),
              singles.end());
}

TEST_F(Services, AStartingSceneComponentSendsItsEventOnce) {
    for (int i = 0; i < 2; ++i) {
        // Two separate components are started, so the memory of having sent the event cannot live
        // in the component itself.
        auto c = engine::ComponentRegistry::Create("OnStartAnalyticEvent");
        ASSERT_TRUE(c);
        // The event's name comes from the configuration, so this must precede Start.
        c->ConfigureAt({{"type", "OnStartAnalyticEvent"}, {"SingleEventName", "ReachedTheMine"}},
                       engine::json::JsonPlace("scene"));
        c->Start();
    }
    const auto singles = SingleEvents();
    EXPECT_EQ(std::count(singles.begin(), singles.end(), "ReachedTheMine"), 1);
    auto c = engine::ComponentRegistry::Create("OnStartAnalyticEvent");
    // A misspelt key, leaving no SingleEventName, has to stop the loading rather than produce a
    // component that silently sends nothing useful.
    EXPECT_THROW(c->ConfigureAt({{"SingleEventNam", "x"}}, engine::json::JsonPlace("scene")), std::exception);
}

TEST(JsonLines, ATornLastLineNeverBreaksReadingOrTheNextAppend) {
    skvtest::ScopedDataDir dir("jsonl");
    const auto file = JsonLinesAnalytics::FilePath();
    ASSERT_TRUE(JsonLinesAnalytics::AppendLine(file, R"({"event":"a"})"));
    // A crash in the middle of the second line.
    std::ofstream(file, std::ios::app) << R"({"event":"b","val)";
    // The torn text has no line end. It is counted as skipped, and the whole line before it still
    // reads.
    auto r = JsonLinesAnalytics::Read(file);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.skipped, 1u);
    // The next line starts on a line of its own.
    ASSERT_TRUE(JsonLinesAnalytics::AppendLine(file, R"({"event":"c"})"));
    // Had the append simply continued the torn line, both would have merged into one unreadable
    // line and "c" would be lost. Two events and still one skipped line show that the line was
    // ended first.
    r = JsonLinesAnalytics::Read(file);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[1]["event"], "c");
    EXPECT_EQ(r.skipped, 1u);
    // Binary junk and a missing file read as nothing.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string("\x00\xff\n{}}\n", 6);
    // The length of 6 is given because the text starts with a zero byte, which would otherwise end
    // it at once; it also cuts the last line end off.
    EXPECT_TRUE(JsonLinesAnalytics::Read(file).events.empty());
    EXPECT_TRUE(JsonLinesAnalytics::Read(dir.path() / "none.jsonl").events.empty());
}

TEST_F(Services, TheReviewPromptFollowsTheQuestsUntilAccepted) {
    NewGame();
    struct Step {
        int quest;
        bool accept;
        bool shows;
    };
    // 3 never asks; cancelling lets 2 ask again; after accepting 9 does not.
    const Step steps[] = {{3, false, false}, {1, false, true}, {2, true, true}, {5, false, false}, {9, false, false}};
    // Each step completes one quest, then looks at the dialog after 1 s and after 2.5 s of game
    // time, on either side of the 2 s delay.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.quest);
        Kb().ActivateQuest(s.quest);
        Kb().CompleteQuest(s.quest, false);
        Ok("run 1");
        EXPECT_FALSE(ui->dialog().IsOpen()) << "2 s of game time first";
        Ok("run 1.5");
        EXPECT_EQ(ui->dialog().IsOpen(), s.shows);
        // Without a dialog there is no button to click, and the click would be reported as an
        // error.
        if (!s.shows) continue;
        EXPECT_EQ(Ok("ui")["dialog"]["children"][0]["text"].is_string(), true);
        Ok(s.accept ? "click dialog/box/accept" : "click dialog/box/cancel");
    }
    // Acceptance is stored as a preference; the cancelled prompt after quest 1 did not set it, or
    // quest 2 could not have asked.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(ReviewDialogController::reviewCompl), 1);
    ASSERT_EQ(spawned.size(), 1u) << "the store page opened once, on acceptance";
    EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", "https://skolvaran.example/store"}));
}

TEST_F(Services, SharingCapturesOpensTheFileAndIgnoresPressesMeanwhile) {
    NewGame();
    int captures = 0;
    // Stands in for the screen and writes a real file, since the launcher refuses to open one that
    // does not exist.
    ShareButton::captureScreen = [&](const std::filesystem::path& p) {
        ++captures;
        std::ofstream(p, std::ios::binary) << "\x89PNG";
        return true;
    };
    Ok("key escape");
    Ok("click pauseGame/adRewards/share");
    EXPECT_TRUE(S().share().sharingNow);
    // The share is spread over time: at 0.5 s it still blocks a second press, by 2.5 s the picture
    // is taken and opened, and by 4.6 s the button is free again.
    Wait(0.5f);
    EXPECT_FALSE(S().share().Press()) << "a share is running";
    Wait(2);
    // Cleared here both because it refers to the local counter and so that the second share below
    // meets the headless case.
    ShareButton::captureScreen = nullptr;
    EXPECT_EQ(captures, 1);
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0][0], "xdg-open");
    EXPECT_EQ(spawned[0][1], ShareButton::FullFileName().string());
    EXPECT_EQ(ShareButton::FullFileName().filename(), "skolvaranSharedScreenShot.png");
    Wait(2.1f);
    EXPECT_FALSE(S().share().sharingNow);
    const auto singles = SingleEvents();
    EXPECT_NE(std::find(singles.begin(), singles.end(), "UseSharingBtn"), singles.end());
    // Without a screen to capture (headless) nothing is opened.
    Ok("click pauseGame/adRewards/share");
    Wait(4.5f);
    EXPECT_EQ(spawned.size(), 1u);
    // The press was accepted but ended without a picture, so the count of started programs stays
    // at 1 and the share is marked as failed.
    EXPECT_FALSE(S().share().lastShared);
}

TEST_F(Services, RemindersAreScheduledByDaysCancelledWhenSwitchedOffAndShownWhenDue) {
    // Scheduled 5 s after the start: 1, 3 and 7 days ahead, each 5 minutes early.
    EXPECT_TRUE(S().notifications().Scheduled().empty());
    Wait(5.2f);
    auto list = S().notifications().Scheduled();
    ASSERT_EQ(list.size(), 3u);
    const std::int64_t days[] = {1, 3, 7};
    for (std::size_t i = 0; i < 3; ++i) {
        // Waiting moves the interface and not the reminders' clock, so the times are exact: 1 day
        // ahead is 86400 - 300 = 86100 s from systemNow, 7 days is 604500 s.
        EXPECT_EQ(list[i].fireTime, systemNow + days[i] * 86400 - 300);
        EXPECT_EQ(list[i].title, "Skolvaran");
        EXPECT_EQ(list[i].channel, "channel_id");
        EXPECT_EQ(list[i].smallIcon, "icon_1");
        EXPECT_EQ(list[i].largeIcon, "icon_0");
        EXPECT_FALSE(list[i].text.empty());
    }
    // The option off cancels all three at once; on again schedules a fresh set.
    Ok("click mainMenu/buttons/settings");
    Ok("set-widget mainMenuSetting/options/notifications false");
    EXPECT_TRUE(S().notifications().Scheduled().empty());
    // Waits past the scheduling delay once more, to show that with the option off no later tick
    // brings the set back.
    Wait(5.2f);
    EXPECT_TRUE(S().notifications().Scheduled().empty());
    Ok("set-widget mainMenuSetting/options/notifications true");
    Wait(5.2f);
    ASSERT_EQ(S().notifications().Scheduled().size(), 3u);

    // Four days later the game starts again: the first two are shown, the last waits no
    // more (the new start schedules a fresh set).
    systemNow += 4 * 86400;
    // Four days are 345600 s, past the reminders at 86100 and 258900 s but short of the one at
    // 604500 s.
    Start();
    EXPECT_EQ(FakePresenter::shown.size(), 2u);
    // The first ten characters are the title and the separator the fake presenter puts after it.
    EXPECT_EQ(FakePresenter::shown[0].substr(0, 10), "Skolvaran|");
}

TEST_F(Services, WithoutANotificationDaemonRemindersFailWithOneWarning) {
    Wait(5.2f);
    // Eight days lie beyond the last reminder, so all three are due at the next start.
    systemNow += 8 * 86400;
    // Failure and log capture must be in place before Start, because the due reminders are
    // delivered during it.
    FakePresenter::fail = true;
    engine::LogCapture log;
    Start();
    // Each reminder counts as a failure of its own, while the log gets a single warning for the
    // three.
    EXPECT_EQ(S().notifications().failedShows(), 3);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "Reminders cannot be shown"), 1u);
    EXPECT_TRUE(S().notifications().Scheduled().empty()) << "the set was cancelled by the new start";
}

TEST(Reminders, ADamagedStoreIsSetAsideAndReadsAsNothing) {
    skvtest::ScopedDataDir dir("reminders");
    std::ofstream(DesktopNotifications::FilePath()) << "{\"scheduled\": [ {\"title\": 5";
    DesktopNotifications n(std::make_unique<FakePresenter>());
    engine::LogCapture log;
    // The broken file must neither throw nor be overwritten: it is kept under another name, and
    // there is nothing left to deliver.
    EXPECT_TRUE(n.Scheduled().empty());
    EXPECT_EQ(n.DeliverDue(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "reminders.json.bad"));
    // Entries of the wrong shape are skipped, the rest kept.
    std::ofstream(DesktopNotifications::FilePath(), std::ios::trunc)
        << R"({"scheduled": [{"title": "t", "text": "x", "fireTime": 10}, {"title": 1}, 7, {"fireTime": "soon"}]})";
    // The same object sees the new file, so the store is read again on each call. The first entry
    // alone has texts for title and text and a number for its time; the others are a wrong title,
    // a bare number and a time given as a word.
    EXPECT_EQ(n.Scheduled().size(), 1u);
}

TEST(LibnotifyPresenter, AMissingDaemonFailsWithoutThrowing) {
    // No session bus to reach: the show fails and says why.
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/skolvaran-bus", 1);
    baseLogic::LibnotifyPresenter p;
    std::string error;
    EXPECT_FALSE(p.Show("Skolvaran", "hint", "icon_0", error));
    EXPECT_FALSE(error.empty());
    // A second try must fail just as quietly and be counted too, leaving the presenter usable
    // after the first failure.
    EXPECT_FALSE(p.Show("Skolvaran", "hint", "icon_0", error));
    EXPECT_EQ(p.failures(), 2);
    // The variable belongs to the whole test process. If it was absent it is removed again, since
    // set but empty is not the same as unset.
    if (old)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(DesktopLauncher, OnlyPlainHttpsAddressesAndExistingFilesAreOpened) {
    std::vector<std::vector<std::string>> spawned;
    // Records the arguments instead of starting a program, so the refused addresses can be shown
    // to have started nothing.
    DesktopLauncher::spawner = [&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return true;
    };
    // Covers other schemes, a text that would read as an option to the opener, an address without
    // a host, and spaces or a line break inside one.
    for (const char* bad : {"http://x.example", "file:///etc/passwd", "-h", "https://", "https://a b",
                            "https://x.example/;rm -rf ~", "javascript:alert(1)", "https://x\n.example"})
        EXPECT_EQ(DesktopLauncher::OpenUrl(bad), false) << bad;
    EXPECT_TRUE(spawned.empty());
    EXPECT_TRUE(DesktopLauncher::OpenUrl("https://skolvaran.example/store?a=1&b=$(x)"));
    ASSERT_EQ(spawned.size(), 1u);
    // One argument, as given: no shell ever sees it.
    EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", "https://skolvaran.example/store?a=1&b=$(x)"}));
    EXPECT_FALSE(DesktopLauncher::OpenFile("/nonexistent/picture.png"));
    // The hook is static and refers to the local vector, so it must not outlive this test.
    DesktopLauncher::spawner = nullptr;
}

TEST(DesktopLauncher, SpawnRunsTheProgramWithItsArgumentsAndNoShell) {
    skvtest::ScopedDataDir dir("spawn");
    // A shell would split this name at the semicolon, touching a shorter name and running echo;
    // the exact file appears only if the argument arrives whole.
    const auto out = dir.path() / "touched;echo";
    // touch makes exactly the one file named by its argument, semicolon and all.
    ASSERT_TRUE(DesktopLauncher::Spawn({"touch", out.string()}));
    // Spawn does not wait for the program to finish, so the file is polled for, 200 times 10 ms,
    // about 2 s at the most.
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(out));
    // A program that cannot be found is reported to the caller, not lost in the started process.
    EXPECT_FALSE(DesktopLauncher::Spawn({"skolvaran-no-such-program"}));
}

}  // namespace
