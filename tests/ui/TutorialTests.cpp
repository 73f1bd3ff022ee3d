// The tutorial: the first start opens its scene; the course run through the input layer
// as a player would, lesson by lesson, back to the main menu; quitting it early; the
// lesson triggers and the valley's guide arrows that only the player completes; the
// pulse and the hint fade.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/Tutorial.hpp"

using uitest::UiFixture;
using json = nlohmann::json;
using QVTPC::HumanoidObject;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using Sp = LifeObject::SpecifedParams;

namespace {

// The first start of the application: nothing stored yet.
struct FirstStart : UiFixture {
    FirstStart() { tutorialSeen = false; }
    void SetUp() override {
        TutorialAnalytics::Reset();
        UiFixture::SetUp();
        // The start-up: scene 1, then the tutorial's scene.
        ui->Settle();
    }
    json Tut() { return Ok("tutorial"); }
    bool Fired(const std::string& name) {
        const json state = Tut();
        for (const auto& t : state["triggers"])
            if (t["name"] == name) return t["fired"].get<bool>();
        ADD_FAILURE() << "no trigger " << name;
        return false;
    }
    json Pos(int id = 0) { return Ok("pos " + std::to_string(id)); }
    float Z() { return Pos()["pos"][2].get<float>(); }
    LifeObject* Life(int id) { return TPCObjectsManager::GetAs<LifeObject>(id); }
    int Completed() { return engine::PlayerPrefs::GetInt("TutorialComplited", 0); }
    // The record a scene marker of the course made (by its template).
    int RecordOf(int prefub) {
        for (int id : TPCObjectsManager::GetAll())
            if (TPCObjectsManager::Get(id)->PrefubId() == prefub) return id;
        return -1;
    }
};

// The course driven as the keyboard would: the stick forward, taps of the buttons, the bag
// and the options on screen. What the test knows comes from the answers of the channel:
// where the player stands, the camera, the screen and its notifications, and the tutorial's
// own state (its lessons, their guide arrows). Every step is bounded; the trace of where the
// player stood after each lesson is returned so two runs can be compared.
struct Course : FirstStart {
    // The course's scene loads and runs without a content error (a lesson naming a volume
    // or an arrow that is not there, say).
    engine::LogCapture log;
    std::ostringstream trace;
    // Every notification text seen while the world ran.
    std::vector<std::string> seen;
    // Lessons whose guide arrow was seen shown and turned toward the next lesson's volume,
    // and any seen shown turned elsewhere.
    std::set<std::string> pointedRight;
    std::vector<std::string> pointedWrong;

    void Mark(const std::string& lesson) {
        const json p = Pos()["pos"];
        trace << lesson << " " << p.dump() << "\n";
    }
    json Lesson(const std::string& name) {
        const json state = Tut();
        for (const auto& st : state["steps"])
            if (st["name"] == name) return st;
        ADD_FAILURE() << "no lesson " << name;
        return json::object();
    }
    std::string LessonState(const std::string& name) { return Lesson(name).value("state", ""); }
    // What the player sees after each stretch of game time: notifications and arrows.
    void Look() {
        if (std::string n = Note(); !n.empty() && (seen.empty() || seen.back() != n)) seen.push_back(n);
        const json state = Tut();
        std::map<std::string, json> at;
        for (const auto& st : state["steps"]) at[st["name"]] = st;
        for (const auto& st : state["steps"]) {
            if (!st["arrow"].is_object() || !st["arrow"]["shown"].get<bool>()) continue;
            const std::string next = st["next"].is_string() ? st["next"].get<std::string>() : "";
            const std::string nextName = next.substr(next.rfind('/') + 1);
            if (!at.count(nextName)) {
                pointedWrong.push_back(st["name"].get<std::string>() + " shows an arrow with no next lesson");
                continue;
            }
            const json& a = st["arrow"];
            const float dx = at[nextName]["pos"][0].get<float>() - a["pos"][0].get<float>();
            const float dz = at[nextName]["pos"][2].get<float>() - a["pos"][2].get<float>();
            const float len = std::hypot(dx, dz);
            const float cosine = (a["dir"][0].get<float>() * dx + a["dir"][2].get<float>() * dz) / len;
            if (cosine > 0.99f)
                pointedRight.insert(st["name"]);
            else
                pointedWrong.push_back(st["name"].get<std::string>() + " points away: " + a.dump());
        }
    }
    bool Saw(const std::string& text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); }
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.1f) {
            Ok("run " + std::to_string(std::min(0.1f, seconds - t)));
            Look();
        }
    }
    // Runs until `done` (bounded); true when it came.
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds && !done(); t += 0.1f) Run(0.1f);
        return done();
    }
    // Walks toward (x, z) with the stick, as a player steers: the stick is turned by the
    // camera's yaw each tenth of a second, until the player is within `radius`.
    void GoTo(float x, float z, float radius = 0.6f, float seconds = 12) {
        for (float t = 0; t < seconds; t += 0.1f) {
            const json p = Pos()["pos"];
            const float dx = x - p[0].get<float>(), dz = z - p[2].get<float>();
            if (std::hypot(dx, dz) < radius) break;
            const float yaw = Ok("camera")["yaw"].get<float>() * 3.14159265f / 180;
            const float a = std::atan2(dx, dz) - yaw;
            Ok("input Horizontal " + std::to_string(std::sin(a)));
            Ok("input Vertical " + std::to_string(std::cos(a)));
            Run(0.1f);
        }
        Ok("input Horizontal 0");
        Ok("input Vertical 0");
        const json p = Pos()["pos"];
        EXPECT_LT(std::hypot(x - p[0].get<float>(), z - p[2].get<float>()), radius + 0.5f)
            << "stuck on the way to " << x << ", " << z << ": " << Pos().dump();
    }
    // Turns the camera with the mouse axes until it looks along the yaw and pitch (degrees;
    // positive pitch looks down), a few degrees a frame, slowing down near the aim so that
    // it does not swing past it.
    void Turn(float yaw, float pitch) {
        for (int i = 0; i < 300; ++i) {
            const json cam = Ok("camera");
            const float ey = std::remainder(yaw - cam["yaw"].get<float>(), 360.0f);
            const float ep = pitch - cam["pitch"].get<float>();
            if (std::fabs(ey) < 0.3f && std::fabs(ep) < 0.3f) break;
            Ok("input Mouse X " + std::to_string(std::clamp(ey / 8, -1.0f, 1.0f)));
            Ok("input Mouse Y " + std::to_string(std::clamp(-ep / 8, -1.0f, 1.0f)));
            Ok("run 0.034");
        }
        Ok("input Mouse X 0");
        Ok("input Mouse Y 0");
        Look();
    }
    // The camera on a point from where the player stands (chest high).
    void AimAt(float x, float y, float z) {
        const json p = Pos()["pos"];
        const float dx = x - p[0].get<float>(), dz = z - p[2].get<float>();
        const float dy = y - (p[1].get<float>() + 1.4f);
        Turn(std::atan2(dx, dz) * 57.29578f, -std::atan2(dy, std::hypot(dx, dz)) * 57.29578f);
    }
    // Forward along the course until the player has passed `z`.
    void WalkTo(float z, float seconds = 8) {
        Ok("input Vertical 1");
        for (float t = 0; t < seconds && Z() < z; t += 0.1f) Run(0.1f);
        Ok("input Vertical 0");
        EXPECT_GE(Z(), z) << "stuck on the way to z = " << z << ": " << Pos().dump();
    }
    void Tap(const std::string& button, float after = 0.5f) {
        Ok("input " + button + " tap");
        Run(after);
    }
    // A press the action queue does not take (still busy with the last act) is pressed
    // again, as a player would, a bounded number of times.
    bool TapUntil(const std::string& button, const std::function<bool()>& done, int tries = 4) {
        for (int i = 0; i < tries && !done(); ++i) Tap(button, 1.2f);
        return done();
    }
    std::string Stance() {
        switch (Life(0)->CurrentFightState()) {
            case LifeObject::FightingStates::none: return "none";
            case LifeObject::FightingStates::melee: return "melee";
            case LifeObject::FightingStates::shoot: return "shoot";
        }
        return "?";
    }
    // The lesson was started by walking into it; its hint is seen (now or once the hints
    // before it have had their time: the course's end checks them all, in order).
    std::vector<std::string> hints;
    void ExpectStarted(const std::string& lesson, const std::string& hint) {
        EXPECT_TRUE(Fired(lesson)) << lesson;
        EXPECT_NE(LessonState(lesson), "waiting") << lesson;
        hints.push_back(hint);
    }
    void ExpectHintsSeenInOrder() {
        std::size_t at = 0;
        for (const std::string& h : hints) {
            auto it = std::find(seen.begin() + static_cast<std::ptrdiff_t>(at), seen.end(), h);
            EXPECT_NE(it, seen.end()) << "hint \"" << h << "\" never shown in its turn";
            if (it != seen.end()) at = static_cast<std::size_t>(it - seen.begin());
        }
    }
    // The camera turned onto a being when it looks more than a few degrees away.
    void FaceBeing(int id) {
        const json b = Pos(id)["pos"], p = Pos()["pos"];
        const float yaw = std::atan2(b[0].get<float>() - p[0].get<float>(), b[2].get<float>() - p[2].get<float>()) * 57.29578f;
        if (std::fabs(std::remainder(yaw - Ok("camera")["yaw"].get<float>(), 360.0f)) > 15) Turn(yaw, 10);
    }
    std::string Run();
};

// The whole course; returns where the player stood after each lesson.
// A step the rest of the course cannot do without: the course stops there.
#define COURSE_CHECK(cond)                                  \
    do {                                                    \
        if (!(cond)) {                                      \
            ADD_FAILURE() << "course step failed: " #cond; \
            return trace.str();                             \
        }                                                   \
    } while (0)

std::string Course::Run() {
    trace.str("");
    seen.clear();
    pointedRight.clear();
    pointedWrong.clear();
    hints.clear();
    // The first start opens the tutorial scene, a world of its own in tutorial mode.
    EXPECT_EQ(Screen(), "gameController");
    EXPECT_EQ(ui->LoadedScene(), GameUI::kTutorialScene);
    COURSE_CHECK(QVTPC::RootInitializer::Inst()->TutorialMode);
    EXPECT_EQ(Tut()["events"], json({"TutorialStart"}));
    HumanoidObject& player = *TPCObjectsManager::GetAs<HumanoidObject>(0);
    const float strength = player.GetParametr(Sp::strength);
    // Only the first lesson's volume is on; the others wait for the lesson before.
    const json steps = Tut()["steps"];
    for (const auto& st : steps) EXPECT_EQ(st["state"], "waiting") << st.dump();
    // The timed steps: the hero made strong after 1 s, the hints at 4, 7 and 10 s; the
    // tutorial counts as seen with the third.
    Run(1.5f);
    EXPECT_EQ(Tut()["controller"]["strengthened"], true);
    EXPECT_FLOAT_EQ(player.GetParametr(Sp::strength), strength + 10);
    EXPECT_GE(player.GetParametr(Sp::expirence), 50000);
    // The controls hint: clear for 2 s, then in; out again 5 s later.
    EXPECT_TRUE(ui->tutorialHint().ActiveInHierarchy());
    EXPECT_EQ(ui->tutorialHint().alpha, 0);
    Run(3);
    EXPECT_EQ(Note(), "Welcome to Skolvaran!");
    EXPECT_NEAR(ui->tutorialHint().alpha, 1, 1e-3);
    Run(5.6f);
    EXPECT_FALSE(ui->tutorialHint().active);
    EXPECT_EQ(Tut()["controller"]["hintsShown"], 3);
    EXPECT_TRUE(Saw("Walk with W A S D or the stick; the mouse turns the camera."));
    EXPECT_EQ(Completed(), 1);
    // Healing every 5 s.
    player.SetParametr(Sp::currentHealth, 5);
    Run(5);
    EXPECT_FLOAT_EQ(player.GetParametr(Sp::currentHealth), player.GetParametr(LifeObject::DependetParams::maxHealth));

    // Walking: into the first volume.
    WalkTo(3.2f);
    ExpectStarted("Run", "Push forward all the way to run.");
    EXPECT_EQ(LessonState("Run"), "done");
    // The camera: walking sideways does not turn it; the mouse does.
    WalkTo(5.6f);
    ExpectStarted("Camera", "Move the mouse to look around: turn the camera to the side.");
    Ok("input Vertical 1");
    Run(0.3f);
    Ok("input Vertical -1");
    Run(0.3f);
    Ok("input Vertical 0");
    Run(0.3f);
    EXPECT_EQ(LessonState("Camera"), "current") << "walking is no camera turn";
    EXPECT_FALSE(Fired("Jump")) << "the next lesson waits";
    const float yaw = Ok("camera")["yaw"].get<float>();
    Turn(yaw + 60, 10);
    EXPECT_EQ(LessonState("Camera"), "current") << "60 degrees are not yet the turn: " << Lesson("Camera").dump();
    Turn(yaw + 120, 10);
    EXPECT_EQ(LessonState("Camera"), "done") << Lesson("Camera").dump();
    // Back along the course (the stick walks where the camera looks).
    GoTo(0, 8.5f);
    Turn(0, 10);
    Mark("camera");

    // Run, then jump the log: without the jump the player stops at it.
    WalkTo(13.6f);
    ExpectStarted("Jump", "Space jumps. Jump over the log.");
    Ok("input Vertical 1");
    Tap("Jump", 0.1f);
    WalkTo(25);
    Mark("jump");
    // Climb: a jump at the wall grabs its edge, forward climbs over and down the far side.
    ExpectStarted("Climb", "Jump at the wall and hold forward to climb over its edge.");
    Ok("input Vertical 1");
    Ok("input Jump down");
    bool hung = false;
    for (int i = 0; i < 40 && !hung; ++i) {
        Run(0.1f);
        hung = Pos()["surface"] == "onConerClimb";
    }
    EXPECT_TRUE(hung) << Pos().dump();
    for (int i = 0; i < 40 && Z() < 31.5f; ++i) Run(0.1f);
    Ok("input Jump up");
    Mark("climb");
    // Swim across the pool and out up its ramp.
    bool swam = false;
    Ok("input Vertical 1");
    for (int i = 0; i < 150 && Z() < 56; ++i) {
        Run(0.1f);

        const json s = Pos()["surface"];
        swam = swam || s == "onWater" || s == "underWater";
    }
    Ok("input Vertical 0");
    EXPECT_TRUE(swam);
    ExpectStarted("Swim", "Walk into the water and swim across; Space keeps you at the surface.");
    // The swim lesson lights the marker over the sword (switched off until then).
    EXPECT_NE(engine::SceneManager::GetActiveScene()->Find("Course/SwordMarker"), nullptr);
    Mark("swim");

    // Take the sword with Submit.
    WalkTo(61);
    Run(0.3f);
    ExpectStarted("Sword", "Walk up to the sword and press Enter to take it.");
    EXPECT_EQ(LessonState("Sword"), "current");
    COURSE_CHECK(TapUntil("Submit", [&] { return LessonState("Sword") == "done"; }));
    // The bag: its lesson starts where the player stands; drawing the sword is not opening it.
    Run(0.3f);
    ExpectStarted("Bag", "Press I to open your bag: the sword is in it. Escape closes the bag.");
    COURSE_CHECK(TapUntil("Fire1", [&] { return Stance() == "melee"; }));
    Tap("Fire3", 1.2f);
    EXPECT_EQ(LessonState("Bag"), "current") << "drawing the sword is no look into the bag";
    COURSE_CHECK(Ok("key inventory")["screen"] == "inventory");
    Run(0.2f);
    EXPECT_EQ(LessonState("Bag"), "done");
    Ok("key escape");
    EXPECT_EQ(Screen(), "gameController");
    Mark("sword");

    // The training bandit: block his blows, dodge one, then strike him down.
    WalkTo(64.2f);
    ExpectStarted("Block", "The bandit attacks! Draw the sword with the left button or Ctrl, then press the right button or Alt as he swings to block the blow.");
    COURSE_CHECK(TapUntil("Fire1", [&] { return Stance() == "melee"; }));
    // A blow of the player's own is no block.
    const std::string bandit = std::to_string(RecordOf(11));
    COURSE_CHECK(RecordOf(11) >= 0);
    RunUntil([&] { return Ok("pos " + bandit)["pos"][2].get<float>() - Z() < 2.2f; }, 10);
    Tap("Fire1", 1.0f);
    EXPECT_EQ(LessonState("Block"), "current");
    // The guard is raised by a press, toward where the camera looks, and held a moment:
    // the camera kept on him, pressed again and again as he swings.
    bool blocked = false;
    for (int i = 0; i < 60 && !blocked; ++i) {
        FaceBeing(RecordOf(11));
        Tap("Fire2", 0.4f);
        blocked = LessonState("Block") == "done";
    }
    COURSE_CHECK(blocked);
    Run(0.2f);
    ExpectStarted("Dodge", "Push sideways (A or D) as he strikes to dodge the blow.");
    // Raising the guard is no dodge.
    Tap("Fire2", 0.6f);
    EXPECT_EQ(LessonState("Dodge"), "current");
    bool dodged = false;
    for (int i = 0; i < 12 && !dodged; ++i) {
        Ok(std::string("input Horizontal ") + (i % 2 ? "-1" : "1"));
        Run(0.3f);
        Ok("input Horizontal 0");
        Run(0.9f);
        dodged = LessonState("Dodge") == "done";
    }
    COURSE_CHECK(dodged);
    Run(0.2f);
    ExpectStarted("Fight", "Now strike him with the left button or Ctrl until he falls.");
    for (int i = 0; i < 60 && LessonState("Fight") != "done"; ++i) Tap("Fire1", 0.8f);
    COURSE_CHECK(LessonState("Fight") == "done");
    Mark("fight");

    // The bow: weapons away, take the bow and the arrows, draw, switch to the bow, shoot the deer.
    // (after the slow motion of the finishing blow)
    RunUntil([&] { return Ok("timescale")["timeScale"].get<float>() == 1.0f; }, 10);
    COURSE_CHECK(TapUntil("Fire3", [&] { return Stance() == "none"; }));
    GoTo(0, 79.2f);
    ExpectStarted("Bow", "Take the bow and the arrows, press Enter (or 2) to take up the bow and shoot the deer.");
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Find("Course/SwordMarker"), nullptr) << "the bow lesson puts it out";
    Run(0.3f);
    const int bow = RecordOf(2020);
    TapUntil("Submit", [&] {
        return player.Contain(bow) && player.GetCollectebleCount(QVTPC::enums::CollectebleTypes::arrows) > 0;
    });
    COURSE_CHECK(player.Contain(bow));
    COURSE_CHECK(TapUntil("Fire1", [&] { return Stance() != "none"; }));
    COURSE_CHECK(TapUntil("Submit", [&] { return Stance() == "shoot"; }));
    const int deer = RecordOf(3002);
    COURSE_CHECK(deer >= 0);
    for (int i = 0; i < 12 && LessonState("Bow") != "done"; ++i) {
        const json d = Pos(deer)["pos"];
        AimAt(d[0].get<float>(), d[1].get<float>() + 0.8f, d[2].get<float>());
        Tap("Fire1", 1.2f);
    }
    EXPECT_EQ(LessonState("Bow"), "done") << Pos(deer).dump();
    COURSE_CHECK(TapUntil("Fire3", [&] { return Stance() == "none"; }));
    Turn(0, 10);
    Mark("shoot");

    // The chest: the bag opened out of its reach shows no chest and is not the lesson; by
    // the chest it opens with the chest beside it.
    GoTo(0.3f, 96.6f, 0.4f);
    ExpectStarted("Loot", "Press Enter by the chest to open it, then take what lies inside.");
    COURSE_CHECK(Ok("key inventory")["screen"] == "inventory");
    Run(0.2f);
    EXPECT_EQ(LessonState("Loot"), "current") << "the bag alone is no chest";
    Ok("key escape");
    GoTo(0.6f, 100.6f, 0.4f);
    Run(1.2f);
    const int chest = RecordOf(5002);
    COURSE_CHECK(Ok("key inventory")["screen"] == "inventory");
    COURSE_CHECK(ui->inventory().lootId() == chest);
    Run(0.2f);
    EXPECT_EQ(LessonState("Loot"), "done");
    auto* box = TPCObjectsManager::GetAs<QVTPC::ContainerObject>(chest);
    const std::vector<int> inside = box->Inventory();
    COURSE_CHECK(!inside.empty());
    for (int item : inside) Ok("click inventory/side/loot/grid/item" + std::to_string(item));
    for (int item : inside) EXPECT_TRUE(player.Contain(item)) << item;
    Ok("key escape");
    EXPECT_EQ(Screen(), "gameController");
    Mark("loot");

    // Eat the bread from the bag.
    GoTo(0, 105.4f, 0.4f);
    ExpectStarted("Eat", "Open the bag with I and press the bread to eat it.");
    const int bread = RecordOf(4003);
    COURSE_CHECK(player.Contain(bread));
    const float hunger = player.GetParametr(Sp::hunger);
    COURSE_CHECK(Ok("key inventory")["screen"] == "inventory");
    Ok("click inventory/items/grid/item" + std::to_string(bread));
    Run(3);
    EXPECT_FALSE(player.Contain(bread));
    EXPECT_NE(player.GetParametr(Sp::hunger), hunger);
    Ok("key escape");
    Mark("eat");

    // Sleep in the bed: its options on screen are not yet sleeping; the sleep option is.
    GoTo(-0.6f, 110.8f, 0.4f);
    ExpectStarted("Sleep", "Press Enter by the bed to lie down and rest.");
    Run(1.2f);
    COURSE_CHECK(TapUntil("Submit", [&] { return ui->CurrentScreen() == GameUI::ScreenTypes::interactionOptions; }));
    Run(0.5f);
    EXPECT_EQ(LessonState("Sleep"), "current") << "the bed's options are not sleep";
    // The options of the bed at ten in the morning: sleep to rest, sleep until night.
    Ok("click interactionOptions/box/options/option1");
    Run(2);
    EXPECT_EQ(LessonState("Sleep"), "done");
    // The tutorial never saves, and lying down does not tell the player so.
    for (const std::string& n : seen) EXPECT_EQ(n.find("Not Saved"), std::string::npos) << n;
    Ok("key escape");
    Run(1.5f);
    EXPECT_EQ(player.CurrentInterObject(), -1);
    Mark("sleep");

    // The way out: 4 s after the exit trigger the main menu loads.
    GoTo(0, 121, 0.8f);
    ExpectStarted("Exit", "Well done! Your journey begins now.");
    Run(3);
    EXPECT_EQ(Screen(), "gameController");
    Ok("run 2");
    EXPECT_EQ(Screen(), "mainMenu");
    EXPECT_FALSE(game->started());
    const json events = TutorialAnalytics::Sent();
    EXPECT_EQ(events.back(), "TutorialExit");
    EXPECT_EQ(Completed(), 1);
    ExpectHintsSeenInOrder();
    for (const auto& m : log.messages()) EXPECT_NE(m.level, engine::LogLevel::Error) << m.text;
    // Every guide arrow on the way was seen, and each pointed at the next lesson.
    EXPECT_TRUE(pointedWrong.empty()) << pointedWrong.front();
    for (const char* lesson : {"Run", "Camera", "Jump", "Climb", "Swim", "Bag", "Fight", "Bow", "Loot", "Eat", "Sleep"})
        EXPECT_TRUE(pointedRight.count(lesson)) << "no arrow seen after " << lesson;
    return trace.str();
}

TEST_F(Course, TheFirstStartRunsTheWholeCourseByTheInputLayerAndEndsAtTheMainMenu) {
    const std::string trace = Run();
    EXPECT_FALSE(HasFatalFailure());
    EXPECT_NE(trace.find("sleep"), std::string::npos) << trace;
    // The next start opens the main menu.
    Start();
    EXPECT_EQ(Screen(), "mainMenu");
}

TEST_F(Course, TheSameSeedRunsTheSameCourse) {
    const std::string first = Run();
    ui.reset();
    game.reset();
    dir.reset();  // the old folder goes first: its end resets the data path
    dir = std::make_unique<skvtest::ScopedDataDir>("ui");
    TutorialAnalytics::Reset();
    Start();
    ui->Settle();
    EXPECT_EQ(Run(), first);
}

TEST_F(FirstStart, QuittingInTheFirstTenSecondsKeepsTheTutorialUnseenAndTheNextStartOpensItAgain) {
    ASSERT_EQ(ui->LoadedScene(), GameUI::kTutorialScene);
    Ok("run 8");
    EXPECT_EQ(Tut()["controller"]["hintsShown"], 2);
    // Escape asks to skip; accepting loads the main menu.
    EXPECT_EQ(Ok("key escape")["dialog"], true);
    Ok("click dialog/box/accept");
    EXPECT_EQ(Screen(), "mainMenu");
    EXPECT_EQ(Completed(), 0);
    Start();
    ui->Settle();
    EXPECT_EQ(ui->LoadedScene(), GameUI::kTutorialScene);
    EXPECT_EQ(Screen(), "gameController");
}

TEST_F(FirstStart, ALessonTriggerFiresOnceAndOnlyForThePlayer) {
    Ok("run 11");
    // A being walked into the run lesson's volume does not fire it.
    const int stranger = Ok("spawn 1 0 0 -2")["id"];
    Ok("run 1.2");
    ASSERT_NE(QVTPC::ObjectsHandlers::Get(stranger), nullptr);
    Ok("teleport " + std::to_string(stranger) + " 3 0.3 3");
    Ok("run 0.5");
    EXPECT_FALSE(Fired("Run"));
    // The player does, once: the hint shows, and walking back through it shows nothing.
    Ok("teleport 0 -3 0.3 3");
    Ok("run 0.2");
    EXPECT_TRUE(Fired("Run"));
    EXPECT_EQ(Note(), "Push forward all the way to run.");
    const json events = TutorialAnalytics::Sent();
    EXPECT_EQ(std::count(events.begin(), events.end(), "TutorialRun"), 1);
    Ok("run 4");
    Ok("teleport 0 -3 0.3 0");
    Ok("run 0.3");
    Ok("teleport 0 -3 0.3 3");
    Ok("run 0.3");
    const json again = TutorialAnalytics::Sent();
    EXPECT_EQ(std::count(again.begin(), again.end(), "TutorialRun"), 1);
    EXPECT_EQ(Note(), "");
}

// The course keeps its order: a later lesson's volume does nothing before its turn. A
// bandit the player struck down before the lessons he was kept for (blocking and dodging
// his blows) does not leave the player stuck: those lessons pass, and the course goes on.
TEST_F(FirstStart, LaterLessonsWaitTheirTurnAndAFoeStruckDownEarlyDoesNotHoldTheCourseUp) {
    Ok("run 11");
    auto step = [](const std::string& name) -> TutorialStep* {
        for (TutorialStep* st : TutorialStep::All())
            if (st->node()->name() == name) return st;
        return nullptr;
    };
    for (const char* name : {"Run", "Camera", "Block", "Dodge", "Fight", "Bow"}) ASSERT_NE(step(name), nullptr) << name;
    // Into the bow range at once: nothing there has started.
    Ok("teleport 0 0 0.3 77");
    Ok("run 0.5");
    EXPECT_FALSE(Fired("Bow"));
    EXPECT_EQ(step("Bow")->State(), TutorialStep::States::waiting);
    EXPECT_NE(Note(), "Take the bow and the arrows, press Enter (or 2) to take up the bow and shoot the deer.");

    // The bandit falls before his lessons; the player then reaches them.
    const int bandit = RecordOf(11);
    ASSERT_GE(bandit, 0);
    Ok("damage " + std::to_string(bandit) + " 100000 0");
    ASSERT_TRUE(Life(bandit)->IsDead());
    step("Block")->Begin();
    EXPECT_EQ(step("Block")->State(), TutorialStep::States::done);
    ASSERT_TRUE(step("Dodge")->node()->activeInHierarchy()) << "the next lesson's volume is on";
    step("Dodge")->Begin();
    EXPECT_EQ(step("Dodge")->State(), TutorialStep::States::done);
    step("Fight")->Begin();
    EXPECT_EQ(step("Fight")->State(), TutorialStep::States::done);
    // The bow range is the next lesson now, and walking in starts it.
    Ok("teleport 0 0 0.3 72");
    Ok("run 0.3");
    Ok("teleport 0 0 0.3 77");
    Ok("run 0.3");
    EXPECT_TRUE(Fired("Bow"));
    EXPECT_EQ(step("Bow")->State(), TutorialStep::States::current);
}

// The valley's guide arrows: a chain from the town eastward.
struct Arrows : UiFixture {
    void SetUp() override {
        UiFixture::SetUp();
        NewGame();
    }
    std::map<int, std::string> States() {
        std::map<int, std::string> out;
        const json state = Ok("tutorial");
        for (const auto& a : state["arrows"]) out[a["Id"].get<int>()] = a["state"];
        return out;
    }
    engine::Vector3 At(int id) {
        const json state = Ok("tutorial");
        for (const auto& a : state["arrows"])
            if (a["Id"] == id) return {a["pos"][0].get<float>(), a["pos"][1].get<float>(), a["pos"][2].get<float>()};
        ADD_FAILURE() << "no arrow " << id;
        return {};
    }
    std::string S(const engine::Vector3& p) {
        return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
    }
};

TEST_F(Arrows, OnlyThePlayerCompletesAnArrowTheNextBecomesActiveAndBothAreRememberedAcrossRuns) {
    using M = std::map<int, std::string>;
    ASSERT_EQ(States(), (M{{1, "Active"}, {2, "inActive"}, {3, "inActive"}}));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("MiniTutorArrow1", 0), 1);
    // Somebody else walking through the first arrow leaves it as it was.
    const int townsman = Ok("spawn 1 " + S(At(1) + engine::Vector3{0, 0, -3}))["id"];
    Ok("run 1.2");
    Ok("teleport " + std::to_string(townsman) + " " + S(At(1)));
    Ok("run 0.5");
    EXPECT_EQ(States()[1], "Active");
    // The player completes it: the hint, the arrow off, the next one active within 1 s.
    Ok("teleport 0 " + S(At(1)));
    Ok("run 0.2");
    EXPECT_EQ(States()[1], "Completed");
    EXPECT_EQ(Note(), "This way: the road leads east.");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("MiniTutorArrow1", 0), 2);
    Ok("run 1.1");
    EXPECT_EQ(States(), (M{{1, "Completed"}, {2, "Active"}, {3, "inActive"}}));
    // A new world of a later run: the first stays completed and the second is active
    // within a second of the start.
    Start();
    NewGame();
    EXPECT_EQ(States()[1], "Completed");
    Ok("run 1");
    EXPECT_EQ(States(), (M{{1, "Completed"}, {2, "Active"}, {3, "inActive"}}));
}

TEST(ScaleLoopAnimTest, PulsesTwiceEveryTwoSecondsUpToOneAndAThirdAndBackToOneWhenDisabled) {
    engine::Scene scene("pulse");
    engine::Node& n = *scene.CreateNode("arrow");
    n.SetLocalScale({2, 2, 2});
    auto& pulse = n.AddComponent<ScaleLoopAnim>();
    pulse.OnEnable();
    const float dt = 1.0f / 60;
    float peak = 0;
    int rises = 0;
    float prev = 1;
    bool rising = false;
    // Nothing in the first two seconds.
    for (int i = 0; i < 119; ++i) pulse.Step(dt);
    EXPECT_FLOAT_EQ(pulse.CurrentScale(), 1);
    for (int i = 0; i < 60; ++i) {
        pulse.Step(dt);
        peak = std::max(peak, pulse.CurrentScale());
        if (pulse.CurrentScale() > prev && !rising) ++rises;
        rising = pulse.CurrentScale() > prev;
        prev = pulse.CurrentScale();
    }
    EXPECT_EQ(rises, 2);
    EXPECT_NEAR(peak, 1.35f, 0.02f);
    EXPECT_FLOAT_EQ(pulse.CurrentScale(), 1);
    EXPECT_NEAR(n.localScale().x, 2.0f, 1e-5);
    // Mid-pulse, switched off: back to its own scale.
    for (int i = 0; i < 65; ++i) pulse.Step(dt);
    EXPECT_GT(pulse.CurrentScale(), 1);
    pulse.OnDisable();
    EXPECT_FLOAT_EQ(n.localScale().x, 2);
}

TEST(HideAnFadeTest, WhiteAndClearWhenEnabledInAfterTheDelayHeldThenOut) {
    ui::Widget hint("hint", ui::WidgetKind::Image);
    hint.color = {0.2f, 0.4f, 0.6f, 1};
    HideAnFadeOnEnableUIEffect fade(hint, 2, 5);
    fade.OnEnable();
    struct Sample {
        float at, alpha;
    } samples[] = {{1.9f, 0}, {2.5f, 0.5f}, {3.1f, 1}, {7.9f, 1}, {8.5f, 0.5f}, {9.2f, 0}};
    float t = 0;
    const float dt = 0.01f;
    for (const auto& s : samples) {
        while (t + dt / 2 < s.at) {
            fade.Update(dt);
            t += dt;
        }
        EXPECT_NEAR(fade.Alpha(), s.alpha, 0.03f) << "at " << s.at;
        EXPECT_EQ(hint.color.r, 1);
        EXPECT_EQ(hint.color.b, 1);
    }
    EXPECT_FALSE(fade.Running());
}

}  // namespace
