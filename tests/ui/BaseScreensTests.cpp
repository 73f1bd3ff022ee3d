// The widget layer, screen switching with cross-fades, queued scene loads and texts.
#include <gtest/gtest.h>

#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "tests/support/ScopedDataDir.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/SceneLoader.hpp"
#include "ui/base/UIScreens.hpp"
#include "ui/base/Widget.hpp"

using baseLogic::UnscaledClock;
using baseLogic::uiScreens::UIScreen;
using baseLogic::uiScreens::UIScreensManager;
using ST = UIScreen::ScreenTypes;
using ui::Canvas;
using ui::Widget;
using ui::WidgetKind;

namespace {

// Runs the clock and the manager together, so the fades see many small frames rather than one
// jump. The time is rounded up to whole steps: 0.125 s at 0.01 runs 13 steps, 0.13 s. The 1e-6
// slack keeps float error in the running sum from adding one step more.
void Advance(float seconds, UIScreensManager& m, float step = 0.01f) {
    for (float t = 0; t < seconds - 1e-6f; t += step) {
        UnscaledClock::Advance(step);
        m.Update();
    }
}

// Members are built in the order they are declared, and the order matters: the widgets live in the
// canvas, the manager takes the fader by reference, and the screens are made from the manager.
// Moving the manager above the widgets would hand it references that are not yet bound.
struct ScreensFixture : ::testing::Test {
    Canvas canvas;
    Widget& a = canvas.root().Add("a", WidgetKind::Panel);
    Widget& b = canvas.root().Add("b", WidgetKind::Panel);
    Widget& fader = canvas.root().Add("fader", WidgetKind::Panel);
    UIScreensManager manager{fader, 0.5f};
    // This screen names no fade time and so takes the manager's 0.5 s, while the next one brings
    // its own 0.25 s. The different times let the cross-fade test tell the two apart.
    UIScreen* sa = &manager.AddScreen(a, ST::mainMenu);
    UIScreen* sb = &manager.AddScreen(b, ST::pauseGame, 0.25f);
    int shows = 0;
    QVTPC::Event<UIScreen*>::Token token = 0;

    // The counter subscribes after Start, so nothing raised inside Start is counted. The full
    // second that follows outlasts the 0.5 s default fade, so each test begins with a settled
    // screen.
    void SetUp() override {
        UnscaledClock::Reset();
        manager.SetStartScreen(sa);
        manager.Start();
        token = UIScreensManager::OnShowScreen.Subscribe([this](UIScreen*) { ++shows; });
        Advance(1, manager);
    }
    // The event is static and the handler holds this fixture's pointer. Left subscribed, it would
    // run in a later test and write to a destroyed counter.
    void TearDown() override { UIScreensManager::OnShowScreen.Unsubscribe(token); }
};

TEST_F(ScreensFixture, ShowingTheCurrentScreenRaisesNothingAndKeepsTheFaderOff) {
    ASSERT_EQ(UIScreensManager::CurrentScreen(), sa);
    EXPECT_FALSE(fader.active);
    UIScreensManager::ShowScreen(sa);
    UIScreensManager::ShowScreen(ST::mainMenu);
    UIScreensManager::ShowScreen(nullptr);
    UIScreensManager::ShowScreen(ST::inventory);  // no screen of that type
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(fader.active);
    EXPECT_EQ(UIScreensManager::CurrentScreen(), sa);
    EXPECT_FLOAT_EQ(a.alpha, 1);
}

// The checks follow one timeline from the switch: about 0.13 s with both screens half way, 0.28 s
// with b done and a still fading, then 0.58 s with both over. The middle point must lie between
// 0.25 and 0.5 s, or the two fade times could not be told apart.
TEST_F(ScreensFixture, ScreensCrossFadeEachOverItsOwnTimeAndTheFaderBlocksMeanwhile) {
    UIScreensManager::ShowScreen(ST::pauseGame);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(fader.active);
    EXPECT_TRUE(b.active);
    EXPECT_FLOAT_EQ(b.alpha, 0);
    Advance(0.125f, manager);
    EXPECT_NEAR(b.alpha, 0.5f, 0.05f);  // b fades in over 0.25 s
    EXPECT_NEAR(a.alpha, 0.75f, 0.05f);  // a fades out over the default 0.5 s
    EXPECT_TRUE(fader.active);
    Advance(0.15f, manager);
    EXPECT_FLOAT_EQ(b.alpha, 1);
    EXPECT_FALSE(fader.active) << "the fader lasts the new screen's fade time";
    EXPECT_TRUE(a.active);
    Advance(0.3f, manager);
    EXPECT_FALSE(a.active) << "a screen is switched off at the end of its fade-out";
    EXPECT_FLOAT_EQ(a.alpha, 0);
}

// At 0.05 s of its 0.25 s fade-in, b is only about a fifth visible. Hiding it then is expected to
// start the fade-out from 1, not from that partial alpha.
TEST_F(ScreensFixture, AScreenHiddenDuringItsFadeInFadesOutFromFullyShown) {
    UIScreensManager::ShowScreen(sb);
    Advance(0.05f, manager);
    UIScreensManager::ShowScreen(sa);
    // A single step of 0.001 s costs b about 0.004 of alpha, inside the 0.01 tolerance. The
    // helper's usual 0.01 s step would take about 0.04 and miss it.
    UnscaledClock::Advance(0.001f);
    manager.Update();
    EXPECT_NEAR(b.alpha, 1.0f, 0.01f);
    Advance(0.3f, manager);
    EXPECT_FALSE(b.active);
    EXPECT_EQ(UIScreensManager::CurrentType(), ST::mainMenu);
}

TEST_F(ScreensFixture, TheFaderBlocksClicksOnTheNewScreenUntilItsFadeIsOver) {
    bool pressed = false;
    Widget& button = b.Add("ok", WidgetKind::Button).Place(0.5f, 0.5f, 0, 0, 100, 40);
    button.onClick = [&] { pressed = true; };
    UIScreensManager::ShowScreen(sb);
    Advance(0.05f, manager);
    canvas.Layout();
    // Click answers with the reason it was refused, naming the widget in the way, and with an
    // empty string when the click went through.
    EXPECT_EQ(canvas.Click(button), "blocked by fader");
    // The && stops at the first false, so the release is sent only if the press was taken. The
    // next check reads the flag whichever way this went.
    EXPECT_FALSE(canvas.PointerDown(640, 360) && canvas.PointerUp(640, 360) && pressed);
    EXPECT_FALSE(pressed);
    Advance(0.3f, manager);
    EXPECT_EQ(canvas.Click(button), "");
    EXPECT_TRUE(pressed);
}

// ---- widgets --------------------------------------------------------------------------

TEST(Widgets, AVerticalListPlacesRowsAndTheTopmostControlTakesThePointer) {
    Canvas canvas;
    Widget& list = canvas.root().Add("list", WidgetKind::Panel).Place(0, 0, 100, 100, 300, 400, 0, 0);
    list.Layout(ui::LayoutKind::Vertical, 10, 0);
    int clicks[3] = {};
    for (int i = 0; i < 3; ++i) {
        Widget& row = list.Add("row" + std::to_string(i), WidgetKind::Button).Size(0, 50);
        // The index is captured by value because each row needs its own; a reference to the loop
        // variable would dangle once the loop ends.
        row.onClick = [&clicks, i] { ++clicks[i]; };
    }
    list.Find("row1")->active = false;  // hidden rows take no room
    canvas.Layout();
    EXPECT_FLOAT_EQ(list.Find("row0")->rect().y, 100);
    // Row 0 covers 100 to 150, then comes the gap of 10, so row 2 starts at 160. Had the hidden
    // row kept its place, it would start at 220.
    EXPECT_FLOAT_EQ(list.Find("row2")->rect().y, 160);
    // The rows were given width 0 and take the list's 300.
    EXPECT_FLOAT_EQ(list.Find("row2")->rect().w, 300);
    canvas.PointerDown(150, 170);
    canvas.PointerUp(150, 170);
    EXPECT_EQ(clicks[2], 1);
    // A press that ends on another control is no click.
    canvas.PointerDown(150, 120);
    // The press at y 120 falls in row 0 and the release at 170 in row 2, so neither counter may
    // move.
    canvas.PointerUp(150, 170);
    EXPECT_EQ(clicks[0], 0);
    EXPECT_EQ(clicks[2], 1);
    EXPECT_EQ(canvas.Click(*list.Find("row1")), "not shown");
    list.Find("row0")->interactable = false;
    EXPECT_EQ(canvas.Click(*list.Find("row0")), "disabled");
}

// The dialog is added after the back button and stretched, so it lies over it. Both routes are
// tried, the raw pointer and Click, since each has to respect the modal panel by itself.
TEST(Widgets, AModalPanelKeepsEverythingOutsideItFromThePointerAndClicks) {
    Canvas canvas;
    int behind = 0, inside = 0;
    Widget& back = canvas.root().Add("back", WidgetKind::Button).Place(0.5f, 0.5f, 0, 0, 200, 60);
    back.onClick = [&] { ++behind; };
    Widget& dialog = canvas.root().Add("dialog", WidgetKind::Panel).Stretch();
    dialog.modal = true;
    Widget& ok = dialog.Add("ok", WidgetKind::Button).Place(0.5f, 0.8f, 0, 0, 100, 40);
    ok.onClick = [&] { ++inside; };
    canvas.Layout();
    canvas.PointerDown(640, 360);
    canvas.PointerUp(640, 360);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(canvas.Click(back), "blocked by dialog");
    EXPECT_EQ(canvas.Click(ok), "");
    EXPECT_EQ(inside, 1);
    // Switching the panel off is enough to free what lies behind it; modal stays set and no new
    // layout is run.
    dialog.active = false;
    EXPECT_EQ(canvas.Click(back), "");
    EXPECT_EQ(behind, 1);
}

TEST(Widgets, ValuesAreSetAsThePlayerWouldOrRefusedUnchanged) {
    Canvas canvas;
    Widget& slider = canvas.root().Add("s", WidgetKind::Slider).Place(0, 0, 0, 0, 400, 40, 0, 0);
    Widget& toggle = canvas.root().Add("t", WidgetKind::Toggle).Place(0, 0, 0, 50, 400, 40, 0, 0);
    Widget& drop = canvas.root().Add("d", WidgetKind::Dropdown).Place(0, 0, 0, 100, 400, 40, 0, 0);
    drop.options = {"Low", "High"};
    std::vector<float> changes;
    // The three widgets share one list, so it records the order of the changes as well as their
    // values, and a refused value that still raised the event would show up as an extra entry.
    slider.onValueChanged = toggle.onValueChanged = drop.onValueChanged = [&](float v) { changes.push_back(v); };
    struct Case {
        Widget* w;
        const char* value;
        const char* error;  // empty: accepted
    };
    // The cases run in order on the same widgets. The drop-down takes an index or an entry's
    // label; with two entries, 2 and -1 are both refused. Trailing text, as in 0.5x, makes a
    // number invalid instead of being cut off.
    const Case cases[] = {
        {&slider, "0.25", ""},     {&slider, "2", "out of range"}, {&slider, "nan", "a slider takes a number"},
        {&slider, "0.5x", "a slider takes a number"}, {&toggle, "true", ""},  {&toggle, "yes", "a toggle takes"},
        {&drop, "1", ""},          {&drop, "Low", ""},             {&drop, "2", "no entry"},
        {&drop, "-1", "no entry"},
    };
    for (const Case& c : cases) {
        const std::string why = canvas.SetWidgetValue(*c.w, c.value);
        // Accepted cases need their own branch: searching for an empty string succeeds in any
        // text, so the find below would let every error message pass.
        if (*c.error == 0)
            EXPECT_EQ(why, "") << c.value;
        else
            EXPECT_NE(why.find(c.error), std::string::npos) << c.value << ": " << why;
    }
    // One entry for each accepted case: the slider's 0.25, the toggle's 1, the drop-down's index
    // 1, then 0 for Low. The six refused cases add nothing.
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 1, 1, 0}));
    EXPECT_FLOAT_EQ(slider.value, 0.25f);
    // Dragging the slider's track sets it from the pointer, clamped to its range.
    canvas.Layout();
    // The slider is 400 wide, so x 399 is just inside its right end, and y 20 is the middle of its
    // height. The full value 1 is expected there already.
    canvas.PointerDown(399, 20);
    canvas.PointerUp(399, 20);
    EXPECT_FLOAT_EQ(slider.value, 1);
    // An open drop-down takes the next press: a row selects it.
    canvas.Click(drop);
    ASSERT_TRUE(drop.expanded);
    // The closed box covers y 100 to 140 and the rows open below it, 40 high each: row 0 from 140,
    // row 1 from 180. So 185 is in row 1, which changes the value from 0 to 1.
    canvas.PointerDown(300, 100 + 40 * 2 + 5);
    EXPECT_FALSE(drop.expanded);
    EXPECT_FLOAT_EQ(drop.value, 1);
}

TEST(Widgets, TheTreeListsShownWidgetsWithTheirStateAndPathsFindThem) {
    Canvas canvas;
    Widget& menu = canvas.root().Add("menu", WidgetKind::Panel);
    menu.Add("title", WidgetKind::Text).Text("Skolvaran");
    Widget& t = menu.Add("blood", WidgetKind::Toggle).Text("Blood");
    t.value = 1;
    menu.Add("hidden", WidgetKind::Button).active = false;
    EXPECT_EQ(canvas.root().Find("menu/blood"), &t);
    EXPECT_EQ(canvas.root().Find("menu/nothing"), nullptr);
    // An empty path finds nothing; it does not stand for the widget it is called on.
    EXPECT_EQ(canvas.root().Find(""), nullptr);
    EXPECT_EQ(t.Path(), "menu/blood");
    const nlohmann::json tree = Canvas::Tree(menu);
    // The hidden button is left out, so two of the three children remain. This has to be an
    // ASSERT, because indexing a const JSON array past its end is undefined.
    ASSERT_EQ(tree["children"].size(), 2u);
    EXPECT_EQ(tree["children"][0]["text"], "Skolvaran");
    EXPECT_EQ(tree["children"][1]["kind"], "toggle");
    // The widget holds its value as the number 1, but the tree gives a toggle's as a boolean.
    EXPECT_EQ(tree["children"][1]["value"], true);
    EXPECT_EQ(tree["children"][1]["enabled"], true);
}

TEST(Widgets, KeyboardFocusWalksTheReachableControlsAndPressesThem) {
    Canvas canvas;
    Widget& menu = canvas.root().Add("menu", WidgetKind::Panel);
    // The start value is no button's index, so a press of b0, which stores 0, differs from no
    // press at all.
    int pressed = -1;
    for (int i = 0; i < 3; ++i)
        menu.Add("b" + std::to_string(i), WidgetKind::Button).onClick = [&pressed, i] { pressed = i; };
    menu.Find("b1")->interactable = false;
    // With nothing focused yet, the first call lands on b0; the second passes over the disabled b1
    // to b2.
    canvas.FocusNext(menu, +1);
    canvas.FocusNext(menu, +1);
    EXPECT_EQ(canvas.focused(), menu.Find("b2"));
    canvas.FocusNext(menu, +1);  // wraps around, skipping the disabled one
    EXPECT_EQ(canvas.focused(), menu.Find("b0"));
    EXPECT_EQ(canvas.PressFocused(), "");
    EXPECT_EQ(pressed, 0);
}

// ---- scene loads ------------------------------------------------------------------------

struct FakeHost : baseLogic::sceneLoading::ISceneHost {
    // A load that takes exactly two steps: the first brings progress to 0.5, the second marks the
    // scene as loaded and the operation as done. It keeps a reference to the host, so the host
    // must outlive it.
    struct Op : baseLogic::sceneLoading::SceneLoadOperation {
        FakeHost& host;
        int index, steps = 0;
        Op(FakeHost& h, int i) : host(h), index(i) {}
        void Step() override {
            if (++steps == 2) host.loaded = index;
        }
        float Progress() const override { return steps >= 1 ? 0.5f : 0.0f; }
        bool IsDone() const override { return steps >= 2; }
    };
    int loaded = -1;
    std::vector<int> started;
    int LoadedScene() const override { return loaded; }
    // Notes the order in which loads really begin, as opposed to when they were requested, and
    // passes ownership of the operation to the caller.
    std::unique_ptr<baseLogic::sceneLoading::SceneLoadOperation> StartLoad(int index) override {
        started.push_back(index);
        return std::make_unique<Op>(*this, index);
    }
};

// The data folder comes first so that preferences written by a test land in a temporary place. The
// host is declared before the loader, which refers to it, and so is destroyed after it.
struct LoaderFixture : ::testing::Test {
    skvtest::ScopedDataDir dir{"ui-loader"};
    FakeHost host;
    std::unique_ptr<baseLogic::sceneLoading::SceneLoader> loader;
    std::vector<std::string> events;
    void SetUp() override {
        UnscaledClock::Reset();
        // The loader's state is static and outlasts a test, so it is cleared before a new loader
        // is built and again in TearDown, once the loader is gone.
        baseLogic::sceneLoading::SceneLoader::Reset();
        loader = std::make_unique<baseLogic::sceneLoading::SceneLoader>(host, 1);
        using SL = baseLogic::sceneLoading::SceneLoader;
        SL::OnSceneStartLoading.Subscribe([this](int i) { events.push_back("start " + std::to_string(i)); });
        SL::OnSceneLoadingComplite.Subscribe([this](int i) { events.push_back("done " + std::to_string(i)); });
    }
    void TearDown() override {
        loader.reset();
        baseLogic::sceneLoading::SceneLoader::Reset();
    }
    void Frame(float dt = 0.1f) {
        UnscaledClock::Advance(dt);
        loader->Update();
    }
};

TEST_F(LoaderFixture, TwoLoadsRequestedTogetherRunOneAfterTheOtherWithTheirOwnEvents) {
    using SL = baseLogic::sceneLoading::SceneLoader;
    SL::LoadScene(2, 0.5f);
    SL::LoadScene(3, 0.5f);
    // Both start events come at the request itself, before any frame has run and before the host
    // is asked for anything.
    EXPECT_EQ(events, (std::vector<std::string>{"start 2", "start 3"}));
    Frame();
    EXPECT_FLOAT_EQ(SL::CurrentProgress(), 0) << "a waiting job reads as no progress";
    EXPECT_TRUE(host.started.empty());
    // Waits out the 0.5 s delay without fixing the exact frame, as sums of 0.1 are not exact. The
    // limit of five keeps a load that never starts from hanging the test.
    for (int i = 0; i < 5 && host.started.empty(); ++i) Frame();
    ASSERT_EQ(host.started, std::vector<int>{2});
    Frame();
    EXPECT_EQ(host.loaded, 2);
    EXPECT_EQ(events.back(), "done 2");
    EXPECT_EQ(host.started, std::vector<int>{2}) << "the second waits for the first to finish";
    // Three frames are only 0.3 s, less than the 0.5 s requested, so the second load must not
    // begin a fresh delay when the first one ends.
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(host.started, (std::vector<int>{2, 3}));
    EXPECT_EQ(events.back(), "done 3");
    EXPECT_FALSE(SL::Busy());
    EXPECT_FLOAT_EQ(SL::CurrentProgress(), 1);
}

TEST_F(LoaderFixture, ALoadOfTheLoadedQueuedOrRunningSceneIsDropped) {
    using SL = baseLogic::sceneLoading::SceneLoader;
    host.loaded = 2;
    SL::LoadScene(2, 0);
    EXPECT_TRUE(events.empty());
    // Pressing "new game" twice during the fade starts one load.
    SL::LoadScene(3, 0.5f);
    SL::LoadScene(3, 0.5f);
    // Seven frames cover the delay, the two steps of the load and the time after it, so the
    // repeated request meets the scene queued, running and finally loaded.
    for (int i = 0; i < 7; ++i) {
        Frame();
        SL::LoadScene(3, 0.5f);  // and again while it runs
    }
    EXPECT_EQ(host.started, std::vector<int>{3});
    EXPECT_EQ(events, (std::vector<std::string>{"start 3", "done 3"}));
}

TEST_F(LoaderFixture, TheFirstRunOpensTheTutorialAndLaterRunsTheMainMenu) {
    using baseLogic::sceneLoading::LoaderScreenController;
    using SL = baseLogic::sceneLoading::SceneLoader;
    for (int pref : {0, 1}) {
        SL::Reset();
        host.started.clear();
        // Scene 1 is neither of the two expected targets, so the request cannot be dropped as
        // already loaded.
        host.loaded = 1;
        // Written before the controller exists, so the value is in place whether it is read on
        // construction or in InitStart.
        engine::PlayerPrefs::SetInt("TutorialComplited", pref);
        LoaderScreenController controller(nullptr, {});
        controller.InitStart();
        for (int i = 0; i < 10; ++i) Frame();
        EXPECT_EQ(host.started, std::vector<int>{pref == 0 ? 4 : 2}) << pref;
    }
}

// ---- texts ---------------------------------------------------------------------------------

TEST(Localize, AMissingKeyShowsItselfAndIsLoggedOnce) {
    // Keys already reported are remembered between calls; without this, an earlier report of the
    // same key would leave the count at 0.
    baseLogic::LocalizeAdapter::ResetMissing();
    engine::LogCapture log;
    EXPECT_EQ(baseLogic::Localize("uiCancel"), "Cancel");
    EXPECT_EQ(baseLogic::Localize("noSuchKey_ui"), "noSuchKey_ui");
    EXPECT_EQ(baseLogic::Localize("noSuchKey_ui"), "noSuchKey_ui");
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "noSuchKey_ui"), 1u);
}

TEST(Localize, RightToLeftTextIsReorderedForDisplayKeepingNumbers) {
    // Hebrew alef, bet, then a space and 12: shown as 12, space, bet, alef.
    EXPECT_EQ(baseLogic::LocalizeAdapter::Visual("\xd7\x90\xd7\x91 12"), "12 \xd7\x91\xd7\x90");
    // Each line is reordered by itself and the lines keep their order. The letters are two bytes
    // each and move as whole characters, since reversing bytes would break the UTF-8.
    EXPECT_EQ(baseLogic::LocalizeAdapter::Visual("\xd7\x90\xd7\x91\n\xd7\x92"), "\xd7\x91\xd7\x90\n\xd7\x92");
}

}  // namespace
