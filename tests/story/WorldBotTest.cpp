// A scripted player in the world scene: it starts a new game from the main menu, watches
// the opening comic until its skip button shows and skips it, and plays the story's first
// day: the innkeeper's job in the City, a save and its load, a night in the inn, a meal
// bought at the market, and the boars of the Farm's fields hunted until a level is won.
// Everything it does goes through the virtual input layer (the stick, the mouse, the
// buttons) and the interface's widgets, as a player's hands would; what it knows comes
// from what the interface shows and what a player sees on screen (where it stands, where
// the camera looks, the people and creatures around it, how a boar moves, the map's
// routes). A step whose people or
// places the world scene does not have yet is skipped with the reason; a step that fails
// with them in place fails the test. Each step is logged with the wall time it took and
// the world's clock, so a slow or a stuck step shows in the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "tests/support/ScopedDataDir.hpp"
#include "ui/GameUI.hpp"

namespace {

using nlohmann::json;

struct Widget {
    std::string path, kind, text;
    bool enabled = false;
};

class WorldBot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::make_unique<skvtest::ScopedDataDir>("world-bot");
        QVTPC::GameplaySettings::ResetOptionCache();
        // A run after the first: the tutorial was seen, start-up goes to the main menu.
        engine::PlayerPrefs::SetInt("TutorialComplited", 1);
        game = std::make_unique<QVTPC::HeadlessGame>(QVTPC::RegisterAllCommandFamilies, "scenes/scene3");
        ui = std::make_unique<GameUI>(*game);
    }
    void TearDown() override {
        ui.reset();
        game.reset();
        QVTPC::GameplaySettings::ResetOptionCache();
    }
    json Do(const std::string& line) { return game->Execute(line); }
    json Ok(const std::string& line) {
        json a = Do(line);
        EXPECT_FALSE(a.contains("error")) << line << " -> " << a.dump();
        return a;
    }

    // ---- what the player sees
    std::string Screen() { return Ok("screen").value("screen", ""); }
    std::vector<Widget> Widgets() {
        std::vector<Widget> out;
        const json tree = Ok("ui");
        std::function<void(const json&, const std::string&)> walk = [&](const json& w, const std::string& parent) {
            const std::string path = parent.empty() ? w.value("name", "") : parent + "/" + w.value("name", "");
            out.push_back({path, w.value("kind", ""), w.value("text", ""), w.value("enabled", false)});
            for (const auto& c : w.value("children", json::array())) walk(c, path);
        };
        if (tree.contains("widgets")) walk(tree["widgets"], "");
        if (tree.contains("dialog") && tree["dialog"].is_object()) walk(tree["dialog"], "dialog");
        return out;
    }
    std::optional<Widget> Find(const std::function<bool(const Widget&)>& pred) {
        for (const Widget& w : Widgets())
            if (pred(w)) return w;
        return std::nullopt;
    }
    std::optional<Widget> ButtonEnding(const std::string& tail) {
        return Find([&](const Widget& w) {
            return w.kind == "button" && w.path.size() >= tail.size() && w.path.compare(w.path.size() - tail.size(), tail.size(), tail) == 0;
        });
    }
    std::optional<Widget> ButtonWithText(const std::string& text) {
        return Find([&](const Widget& w) { return w.kind == "button" && w.text.find(text) != std::string::npos; });
    }
    struct Vec {
        float x = 0, y = 0, z = 0;
    };
    Vec Pos(int id) {
        const json p = Ok("pos " + std::to_string(id));
        if (!p.contains("pos")) return {};
        return {p["pos"][0].get<float>(), p["pos"][1].get<float>(), p["pos"][2].get<float>()};
    }
    static float Flat(const Vec& a, const Vec& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    // The people of a kind around (their template), nearest first.
    std::vector<int> People(int templateId) {
        std::vector<std::pair<float, int>> found;
        const Vec me = Pos(0);
        for (const auto& r : Ok("list HumanoidObject").value("records", json::array()))
            if (r.value("_prefubID", -1) == templateId) {
                const int id = r.value("_uniqID", -1);
                found.push_back({Flat(me, Pos(id)), id});
            }
        std::sort(found.begin(), found.end());
        std::vector<int> ids;
        for (const auto& f : found) ids.push_back(f.second);
        return ids;
    }

    // ---- the player's hands
    // A story message over the game is read and closed, as a player would.
    // So is a system question (the rating prompt after some quests): declined.
    void CloseMessages() {
        const json s = Ok("screen");
        if (s.value("dialog", false)) Ok("click dialog/box/cancel");
        if (s.value("bigMessage", false)) Ok("click bigMessage/continue");
    }
    void Stick(float h, float v) {
        Ok("input Horizontal " + std::to_string(h));
        Ok("input Vertical " + std::to_string(v));
    }
    void Tap(const std::string& button) { Ok("input " + button + " tap"); }
    void Run(float s) { Ok("run " + std::to_string(s)); }

    // Walks to within `reach` of a point (or of a moving person), along the routes of the
    // map, pushing the stick the way the camera looks; jumps when stuck.
    bool WalkTo(const std::function<Vec()>& target, float reach, float maxSeconds) {
        std::vector<Vec> route;
        std::size_t next = 0;
        Vec last = Pos(0);
        float stuckFor = 0, sincePlan = 99;
        for (float t = 0; t < maxSeconds; t += 0.25f) {
            const Vec me = Pos(0), goal = target();
            if (static_cast<int>(t * 4) % 8 == 0) CloseMessages();
            if (Flat(me, goal) <= reach) {
                Stick(0, 0);
                Run(0.3f);
                return true;
            }
            if (sincePlan > 3 || next >= route.size()) {
                route.clear();
                next = 0;
                sincePlan = 0;
                const json p = Ok("path " + std::to_string(me.x) + " " + std::to_string(me.y) + " " + std::to_string(me.z) +
                                  " " + std::to_string(goal.x) + " " + std::to_string(goal.y) + " " + std::to_string(goal.z));
                for (const auto& q : p.value("points", json::array()))
                    route.push_back({q[0].get<float>(), q[1].get<float>(), q[2].get<float>()});
                if (route.empty()) route.push_back(goal);
            }
            while (next + 1 < route.size() && Flat(me, route[next]) < 1.2f) ++next;
            const Vec wp = route[next];
            const float dx = wp.x - me.x, dz = wp.z - me.z, len = std::max(1e-3f, std::hypot(dx, dz));
            const float yaw = Ok("camera").value("yaw", 0.0f) * 3.14159265f / 180.0f;
            // The stick is read relative to the camera: forward along its yaw, right across it.
            const float v = (dx * std::sin(yaw) + dz * std::cos(yaw)) / len, h = (dx * std::cos(yaw) - dz * std::sin(yaw)) / len;
            Stick(h, v);
            Run(0.25f);
            sincePlan += 0.25f;
            const Vec now = Pos(0);
            stuckFor = Flat(now, last) < 0.1f ? stuckFor + 0.25f : 0;
            last = now;
            if (stuckFor >= 1.0f) {
                Tap("Jump");
                sincePlan = 99;
                stuckFor = 0;
            }
        }
        Stick(0, 0);
        return false;
    }
    // Pushes the stick gently towards a point, so the player turns to face it.
    void Face(const Vec& goal) {
        const Vec me = Pos(0);
        const float dx = goal.x - me.x, dz = goal.z - me.z, len = std::max(1e-3f, std::hypot(dx, dz));
        const float yaw = Ok("camera").value("yaw", 0.0f) * 3.14159265f / 180.0f;
        Stick(0.25f * (dx * std::cos(yaw) - dz * std::sin(yaw)) / len, 0.25f * (dx * std::sin(yaw) + dz * std::cos(yaw)) / len);
        Run(0.2f);
        Stick(0, 0);
        Run(0.2f);
    }
    // Walks up to a person and faces them until the use button names them (a busy person,
    // one fighting or walking off on an errand, is followed until they can be spoken to).
    // `name` is what the use button says for them ("Use: Merchant"): somebody else nearer
    // to hand is not them, so the player steps closer.
    bool WalkToPerson(int id, float reach, float maxSeconds, const std::string& name = "") {
        for (float waited = 0; waited < 120; waited += 1) {
            if (!WalkTo([&] { return Pos(id); }, waited > 3 ? 0.9f : reach, maxSeconds)) return false;
            Face(Pos(id));
            const auto use = ButtonEnding("gameController/useFixed");
            if (use && use->text.find(name) != std::string::npos) return true;
            Run(0.6f);
        }
        return false;
    }
    // Speaks with the person in reach through the use button, tapping through the lines;
    // `choose` picks an answer's text each time the answers show (empty leaves).
    bool Converse(const std::function<std::string(const std::vector<Widget>&)>& choose) {
        CloseMessages();
        // The use button on screen, else the use key.
        if (ButtonEnding("gameController/useFixed"))
            Ok("click gameController/useFixed");
        else
            Tap("Submit");
        for (int i = 0; i < 10 && Screen() == "gameController"; ++i) Run(0.1f);
        bool talked = false;
        for (int i = 0; i < 200; ++i) {
            const std::string s = Screen();
            if (s == "dialogScreen") {
                talked = true;
                Ok("click dialogScreen/tap");
                Run(0.1f);
                continue;
            }
            if (s == "interactionOptions") {
                // A trade opened from the conversation is its end.
                if (TradeOpen()) return true;
                std::vector<Widget> options;
                for (const Widget& w : Widgets())
                    if (w.kind == "button" && w.path.find("interactionOptions/box/options/") == 0) options.push_back(w);
                const std::string pick = choose(options);
                if (pick.empty()) {
                    Ok("click interactionOptions/box/back");
                    return talked;
                }
                bool clicked = false;
                for (const Widget& w : options)
                    if (w.text.find(pick) != std::string::npos) {
                        Ok("click " + w.path);
                        clicked = true;
                        break;
                    }
                if (!clicked) {
                    Ok("click interactionOptions/box/back");
                    return talked;
                }
                Run(0.2f);
                continue;
            }
            return talked;
        }
        return talked;
    }
    // Records of a template lying in the world (a position of their own), nearest first.
    std::vector<int> Lying(int templateId, const std::string& cls = "") {
        std::vector<std::pair<float, int>> found;
        const Vec me = Pos(0);
        for (const auto& r : Ok("list " + cls).value("records", json::array())) {
            if (r.value("_prefubID", -1) != templateId || !r["_serializeblePosition"].is_object()) continue;
            const auto& p = r["_serializeblePosition"];
            found.push_back({Flat(me, {p["_posX"].get<float>(), p["_posY"].get<float>(), p["_posZ"].get<float>()}), r.value("_uniqID", -1)});
        }
        std::sort(found.begin(), found.end());
        std::vector<int> ids;
        for (const auto& f : found) ids.push_back(f.second);
        return ids;
    }
    // Leaves the person the player is using (the options' back button) until nothing is.
    bool Leave() {
        for (int i = 0; i < 20; ++i) {
            CloseMessages();
            if (Do("dump 0").value("_currentInterObject", -1) < 0 && Screen() == "gameController") return true;
            if (Screen() == "interactionOptions") Do("click interactionOptions/box/back");
            if (Screen() == "dialogScreen") Do("click dialogScreen/tap");
            Run(0.5f);
        }
        return false;
    }
    bool TradeOpen() {
        return Find([](const Widget& w) { return w.path == "interactionOptions/trading/buttons/confirm"; })
            .has_value();
    }
    // Living creatures of a template anywhere in the world, nearest first.
    std::vector<int> Creatures(int templateId) {
        std::vector<std::pair<float, int>> found;
        const Vec me = Pos(0);
        for (const auto& r : Ok("list").value("records", json::array())) {
            if (r.value("_prefubID", -1) != templateId) continue;
            const int id = r.value("_uniqID", -1);
            if (Param("currentHealth", id) <= 0.0f) continue;
            found.push_back({Flat(me, Pos(id)), id});
        }
        std::sort(found.begin(), found.end());
        std::vector<int> ids;
        for (const auto& f : found) ids.push_back(f.second);
        return ids;
    }
    float Param(const std::string& name, int id = 0) {
        return Ok("get " + name + " " + std::to_string(id)).value("value", 0.0f);
    }
    int Gold() { return Ok("dump 0")["_collectebleInventar"][0][1].get<int>(); }
    std::string Text(const std::string& path) {
        const auto w = Find([&](const Widget& x) { return x.path == path; });
        return w ? w->text : std::string();
    }
    // The number a line of the interface ends with ("Value: 12").
    static int TrailingNumber(const std::string& text) {
        std::size_t end = text.size();
        while (end > 0 && !std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
        std::size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
        return begin == end ? -1 : std::stoi(text.substr(begin, end - begin));
    }
    // Turns the camera with the mouse until it looks along the way from the player to the
    // point (within a few degrees), as a player turns to face a foe.
    void Aim(const Vec& at) {
        for (int i = 0; i < 12; ++i) {
            const Vec me = Pos(0);
            const json cam = Ok("camera");
            const float bearing = std::atan2(at.x - me.x, at.z - me.z) * 57.29578f;
            const float dy = std::remainder(bearing - cam.value("yaw", 0.0f), 360.0f);
            if (std::fabs(dy) < 6.0f) break;
            // One frame of mouse movement turns the camera 3.6 degrees a unit.
            Ok("input Mouse X " + std::to_string(std::clamp(dy / 3.6f, -20.0f, 20.0f)));
            Run(0.0333f);
            Ok("input Mouse X 0");
            Run(0.0333f);
        }
    }
    // Fights a creature with the weapon drawn: turns the camera onto it, closes in with the
    // stick straight ahead (a push sideways beside a foe is a dodge), strikes when it is
    // within the sword's reach, and dodges sideways while the foe charges. Until one of
    // the two falls.
    bool FightToTheEnd(int foe, float maxSeconds, int* swings, int* dodges) {
        float nextDodge = 0;
        bool dodgeRight = false;
        for (float t = 0; t < maxSeconds; t += 0.25f) {
            if (Param("currentHealth", foe) <= 0.0f) {
                Stick(0, 0);
                return true;
            }
            if (Param("currentHealth") <= 0.0f) return false;
            CloseMessages();
            const Vec it = Pos(foe);
            const float d = Flat(Pos(0), it);
            if (d > 12.0f) {
                Stick(0, 0);
                if (!WalkTo([&] { return Pos(foe); }, 3.0f, 20)) return Param("currentHealth", foe) <= 0.0f;
                continue;
            }
            Aim(it);
            if (d > 1.4f) {
                Stick(0, 1);
                Run(0.25f);
                continue;
            }
            // A boar with blows left in its charge swings as soon as it is close: a push
            // of the stick sideways beside it dodges (blocking does nothing against a
            // beast without a weapon). Its pause between charges is the time to strike.
            const json brain = Do("animal " + std::to_string(foe));
            if (brain.value("attacksLeft", 0) > 0 && d < 1.7f && t >= nextDodge) {
                dodgeRight = !dodgeRight;
                Stick(dodgeRight ? 1.0f : -1.0f, 0);
                Run(0.1f);
                Stick(0, 0);
                Run(0.4f);
                nextDodge = t + 1.5f;
                ++*dodges;
                continue;
            }
            if (d < 0.9f) {
                // Too close for the blade: a step back first.
                Stick(0, -1);
                Run(0.15f);
            }
            Stick(0, 0);
            Tap("Fire1");
            ++*swings;
            Run(0.25f);
        }
        Stick(0, 0);
        return Param("currentHealth", foe) <= 0.0f;
    }
    // Eats from the bag what the bot carries of a template (the inventory's press on an
    // item eats food); false when there is none.
    bool EatFromTheBag(int templateId) {
        const std::vector<int> carried = CarriedOf(templateId);
        if (carried.empty()) return false;
        if (Ok("key inventory").value("screen", "") != "inventory") return false;
        const std::string row = "inventory/items/grid/item" + std::to_string(carried.front());
        const bool shown = Find([&](const Widget& w) { return w.path == row; }).has_value();
        if (shown) Ok("click " + row);
        Ok("click inventory/side/back");
        Run(1.0f);
        return shown && CarriedOf(templateId).size() < carried.size();
    }
    // What the player carries of a template (the bag's items).
    std::vector<int> CarriedOf(int templateId) {
        std::vector<int> ids;
        for (const auto& item : Ok("dump 0").value("_inventory", json::array()))
            if (item.is_number_integer() &&
                Ok("dump " + std::to_string(item.get<int>())).value("_prefubID", -1) == templateId)
                ids.push_back(item.get<int>());
        return ids;
    }
    // One line of the step log: the wall time since the last step and the world's clock.
    void Step(const std::string& what) {
        const auto now = std::chrono::steady_clock::now();
        const double took = std::chrono::duration<double>(now - stepStart_).count();
        stepStart_ = now;
        const std::string clock = Do("clock").value("clock", "");
        std::printf("[bot] %6.1f s  %s  %s\n", took, clock.c_str(), what.c_str());
        std::fflush(stdout);
    }
    bool QuestIs(const char* list, int quest) {
        for (const auto& q : Ok("quests").value(list, json::array()))
            if (q.value("quest", -1) == quest) return true;
        return false;
    }

    std::chrono::steady_clock::time_point stepStart_ = std::chrono::steady_clock::now();
    std::unique_ptr<skvtest::ScopedDataDir> dir;
    std::unique_ptr<QVTPC::HeadlessGame> game;
    std::unique_ptr<GameUI> ui;
};

TEST_F(WorldBot, PlaysTheFirstHourOfTheStoryFromTheMainMenu) {
    // 1. New game from the main menu: the opening comic first.
    ASSERT_EQ(Screen(), "mainMenu");
    ASSERT_EQ(Ok("click mainMenu/buttons/newGame").value("screen", ""), "comix");
    bool skipShown = false;
    for (int frame = 0; frame < 30 * 8 && !skipShown; frame += 10) {
        for (int i = 0; i < 10; ++i) Screen();  // a frame of the interface each
        skipShown = ButtonEnding("comix/skip").has_value();
    }
    ASSERT_TRUE(skipShown) << "the comic's skip button never showed";
    Ok("click comix/skip");
    ASSERT_EQ(Screen(), "gameController") << "the new world did not start after the comic";
    // The first quest's story message, once the player stands.
    for (int i = 0; i < 20; ++i) {
        if (ButtonEnding("bigMessage/continue")) {
            Ok("click bigMessage/continue");
            break;
        }
        Run(0.5f);
    }
    ASSERT_EQ(Screen(), "gameController");
    ASSERT_TRUE(QuestIs("active", 0) && QuestIs("active", 1));
    Step("new game from the main menu, comic 0 skipped, quests 0 and 1 active");

    // 2. The hunter's old sword by the path: picked up with the use button, worn from the bag.
    const std::vector<int> swords = Lying(2000, "WeaponObject");
    if (swords.empty()) GTEST_SKIP() << "no sword lies by the path at the Farm";
    const int sword = swords.front();
    ASSERT_TRUE(WalkTo([&] { return Pos(sword); }, 0.8f, 60)) << "the sword could not be reached";
    for (int i = 0; i < 8 && !ButtonEnding("gameController/useFixed"); ++i) Face(Pos(sword));
    ASSERT_TRUE(ButtonEnding("gameController/useFixed")) << "the use button never offered the sword";
    Ok("click gameController/useFixed");
    Run(0.5f);
    ASSERT_EQ(Ok("key inventory").value("screen", ""), "inventory");
    const auto carried = Find([&](const Widget& w) { return w.path == "inventory/items/grid/item" + std::to_string(sword); });
    ASSERT_TRUE(carried.has_value()) << "the sword is not in the bag";
    if (!Find([&](const Widget& w) { return w.path == carried->path + "/selection" && w.text == "equipped"; }))
        Ok("click " + carried->path);
    ASSERT_TRUE(Find([&](const Widget& w) { return w.path == carried->path + "/selection" && w.text == "equipped"; }))
        << "the sword could not be worn";
    Ok("click inventory/side/back");
    ASSERT_EQ(Screen(), "gameController");
    Step("the hunter's sword picked up and worn");

    // The purse the hunter left by the path: the player's first coins.
    const std::vector<int> purses = Lying(1000);
    ASSERT_FALSE(purses.empty()) << "no purse lies by the path";
    const int purse = purses.front();
    ASSERT_TRUE(WalkTo([&] { return Pos(purse); }, 0.8f, 30)) << "the purse could not be reached";
    for (int i = 0; i < 8 && !ButtonEnding("gameController/useFixed"); ++i) Face(Pos(purse));
    ASSERT_TRUE(ButtonEnding("gameController/useFixed")) << "the use button never offered the purse";
    Ok("click gameController/useFixed");
    for (int i = 0; i < 10 && !Lying(1000).empty() && Lying(1000).front() == purse; ++i) Run(0.5f);
    ASSERT_TRUE(Lying(1000).empty() || Lying(1000).front() != purse) << "the purse still lies there";
    const auto carriedGold = [&] { return Ok("dump 0")["_collectebleInventar"][0][1].get<int>(); };
    EXPECT_EQ(carriedGold(), 25) << "the purse's coins are not the player's";
    Step("the purse picked up: 25 gold");

    // 3. To the City on foot, to the innkeeper of the Golden Boar: quests 0 and 1.
    const std::vector<int> innkeepers = People(6);
    if (innkeepers.empty()) GTEST_SKIP() << "the world has no innkeeper yet: quests 0 and 1 cannot be finished";
    const int innkeeper = innkeepers.front();
    ASSERT_TRUE(WalkToPerson(innkeeper, 1.8f, 300, "Innkeeper")) << "the innkeeper could not be reached on foot";
    ASSERT_TRUE(Converse([](const std::vector<Widget>& options) {
        for (const Widget& w : options)
            if (w.text.find("take the job") != std::string::npos) return std::string("take the job");
        return std::string();
    })) << "the innkeeper said nothing";
    ASSERT_TRUE(Leave()) << "the conversation could not be left";
    EXPECT_LT(Flat(Pos(0), {60, 16, -124}), 50.0f) << "the inn is not in the City";
    EXPECT_TRUE(QuestIs("completed", 0));
    ASSERT_TRUE(QuestIs("completed", 1));
    ASSERT_TRUE(QuestIs("active", 2));
    Step("walked to the City on foot; the innkeeper's job taken: quests 0 and 1 completed, 2 active");

    // 4. Saved from the pause screen into slot 1, back to the menu, loaded again: the story
    // and the place in the City are kept.
    Stick(0, 0);
    Run(1.0f);
    CloseMessages();
    const Vec before = Pos(0);
    // A moment when saving is refused (an action still running) is waited out.
    bool saved = false;
    std::string slotText;
    for (int attempt = 0; attempt < 8 && !saved; ++attempt) {
        if (Screen() != "pauseGame") Ok("key escape");
        ASSERT_EQ(Screen(), "pauseGame");
        Ok("click pauseGame/box/slots/slot1");
        CloseMessages();
        const auto slot = Find([](const Widget& w) { return w.path == "pauseGame/box/slots/slot1"; });
        ASSERT_TRUE(slot.has_value());
        slotText = slot->text;
        saved = slotText.find("empty") == std::string::npos;
        if (!saved) {
            Ok("click pauseGame/box/buttons/resume");
            Run(1.0f);
        }
    }
    ASSERT_TRUE(saved) << slotText << ": " << Ok("ui").value("notification", "");
    Ok("click pauseGame/box/buttons/exitToMenu");
    Ok("click dialog/box/accept");
    ASSERT_EQ(Screen(), "mainMenu");
    Ok("click mainMenu/buttons/load");
    ASSERT_TRUE(ButtonEnding("loadSlots/box/slots/slot1")) << "slot 1 was not saved";
    ASSERT_EQ(Ok("click mainMenu/loadSlots/box/slots/slot1").value("screen", ""), "gameController");
    EXPECT_TRUE(QuestIs("completed", 1));
    EXPECT_TRUE(QuestIs("active", 2));
    EXPECT_LT(Flat(Pos(0), before), 1.0f) << "the load put the player elsewhere";
    Step("saved into slot 1 from the pause screen, back to the menu, loaded again");

    // 5. A night's sleep in a bed of the inn.
    const std::vector<int> beds = Lying(5000, "BedRepairIntrObj");
    ASSERT_FALSE(beds.empty());
    const int bed = beds.front();
    ASSERT_TRUE(WalkTo([&] { return Pos(bed); }, 1.2f, 120)) << "no bed could be reached";
    for (int i = 0; i < 8 && !ButtonEnding("gameController/useFixed"); ++i) Face(Pos(bed));
    // Sleeps (through the bed's options) until the next morning: till night by day, then
    // the night through.
    const std::string day = Ok("clock").value("clock", "").substr(0, 10);
    std::string now = day;
    for (int round = 0; round < 3 && now.substr(0, 10) == day; ++round) {
        for (int tries = 0; tries < 10 && Screen() != "interactionOptions"; ++tries) {
            if (!ButtonEnding("gameController/useFixed")) Face(Pos(bed));
            if (ButtonEnding("gameController/useFixed")) Ok("click gameController/useFixed");
            for (int i = 0; i < 10 && Screen() == "gameController"; ++i) Run(0.1f);
        }
        const auto sleep = Find([](const Widget& w) {
            return w.kind == "button" && w.path.find("interactionOptions/box/options/") == 0 && w.text.find("Sleep") != std::string::npos;
        });
        ASSERT_TRUE(sleep.has_value()) << "the bed offers no sleep";
        Ok("click " + sleep->path);
        // Asleep until the bed wakes the player.
        for (int i = 0; i < 600 && Do("dump 0").value("_currentInterObject", -1) >= 0; ++i) Run(2.0f);
        Leave();
        now = Ok("clock").value("clock", "");
        for (int i = 0; i < 8 && !ButtonEnding("gameController/useFixed"); ++i) Face(Pos(bed));
    }
    ASSERT_NE(now.substr(0, 10), day) << "the night was not slept through: " << now;
    const int hour = std::stoi(now.substr(11, 2));
    EXPECT_GE(hour, 4);
    EXPECT_LE(hour, 12) << "woke at " << now;
    EXPECT_GT(Ok("get energy 0").value("value", 0.0f), 0.8f) << "not rested";
    Step("slept the night in the inn: woke at " + now);

    // 6. Meat from a merchant of the City, through the conversation's trade: the goods
    // pressed into the offer, the coins that balance it laid out by the screen, confirmed.
    const std::vector<int> merchants = People(4);
    ASSERT_FALSE(merchants.empty()) << "the City has no merchant";
    const int goldBefore = Gold();
    int bought = -1;
    for (int merchant : merchants) {
        if (Flat(Pos(merchant), {60, 16, -124}) > 60) continue;  // one out on an errand
        ASSERT_TRUE(WalkToPerson(merchant, 1.5f, 200, "Merchant")) << "no merchant could be reached";
        ASSERT_TRUE(Converse([](const std::vector<Widget>& options) {
            for (const char* want : {"Show me", "Have a look"})
                for (const Widget& w : options)
                    if (w.text.find(want) != std::string::npos) return w.text;
            return std::string();
        })) << "the merchant said nothing";
        ASSERT_TRUE(TradeOpen()) << "the merchant's talk opened no trade: " << Ok("ui").dump();
        // Meat if the stall has it (it feeds best), else bread.
        for (const char* goods : {"t4001", "t4003"}) {
            const std::string row = "interactionOptions/trading/otherGoods/grid/" + std::string(goods);
            if (!Find([&](const Widget& w) { return w.path == row; })) continue;
            Ok("click " + row);
            Run(0.1f);
            const std::string status = Text("interactionOptions/trading/status");
            if (!status.empty()) {
                // More than the purse holds: taken back out of the offer.
                Ok("click interactionOptions/trading/otherOffer/grid/" + std::string(goods));
                Run(0.1f);
                continue;
            }
            bought = goods == std::string("t4001") ? 4001 : 4003;
            break;
        }
        if (bought < 0) {
            Ok("click interactionOptions/trading/buttons/back");
            ASSERT_TRUE(Leave());
            continue;
        }
        const int price = TrailingNumber(Text("interactionOptions/trading/otherCost"));
        EXPECT_GT(price, 0) << "the offer has no value";
        Ok("click interactionOptions/trading/buttons/confirm");
        Run(0.2f);
        const std::vector<int> carried = CarriedOf(bought);
        EXPECT_FALSE(carried.empty()) << "the goods bought are not in the bag";
        EXPECT_EQ(Gold(), goldBefore - price) << "the price was not paid";
        Leave();
        break;
    }
    ASSERT_GT(bought, 0) << "nothing could be bought with " << goldBefore << " gold";
    ASSERT_LT(Gold(), goldBefore);
    Step("bought " + std::string(bought == 4001 ? "meat" : "bread") + " from a merchant: gold " +
         std::to_string(goldBefore) + " -> " + std::to_string(Gold()));

    // 7. Back to the Farm's fields on foot for the innkeeper's job: the young boars that
    // raid them, fought with the hunter's sword until they fall, and a level won.
    const float levelBefore = Param("level"), pointsBefore = Param("expPoints");
    const std::string levelShown = Text("gameController/level");
    const std::vector<int> firstBoars = Creatures(3017);
    ASSERT_FALSE(firstBoars.empty()) << "no young boar raids the fields";
    const Vec field = Pos(firstBoars.front());
    ASSERT_TRUE(WalkTo([&] { return field; }, 14.0f, 400)) << "the boars' field could not be reached";
    Step("walked back to the Farm's fields; health " + std::to_string(Param("currentHealth")) + ", hunger " +
         std::to_string(Param("hunger")));
    // A meal before the hunt.
    EXPECT_TRUE(EatFromTheBag(bought)) << "the food bought could not be eaten";
    int killed = 0, swings = 0, dodges = 0;
    for (int round = 0; round < 3; ++round) {
        const std::vector<int> boars = Creatures(3017);
        if (boars.empty()) break;
        const int boar = boars.front();
        // Rested before each boar: health comes back while fed.
        const float maxHealth = Param("maxHealth");
        for (int wait = 0; wait < 20 && Param("currentHealth") < 0.9f * maxHealth && Param("hunger") <= 0.0f;
             ++wait)
            Run(30.0f);
        if (Param("hunger") > 0.0f) EatFromTheBag(bought);
        ASSERT_TRUE(WalkTo([&] { return Pos(boar); }, 8.0f, 120))
            << "young boar " << boar << " could not be reached";
        ASSERT_TRUE(FightToTheEnd(boar, 120, &swings, &dodges))
            << "lost to a young boar: health " << Param("currentHealth") << ", boar "
            << Param("currentHealth", boar);
        ++killed;
        Step("killed young boar " + std::to_string(boar) + " (" + std::to_string(swings) + " swings, " +
             std::to_string(dodges) + " dodges so far); health " + std::to_string(Param("currentHealth")) +
             ", level " + std::to_string(static_cast<int>(Param("level"))));
        CloseMessages();
    }
    Run(0.5f);  // a frame of the HUD
    EXPECT_GE(killed, 1);
    EXPECT_GT(Param("level"), levelBefore) << "no level won in the hunt";
    EXPECT_GT(Param("expPoints"), pointsBefore) << "a level won gives a point to spend";
    const std::string levelNow = "Level " + std::to_string(static_cast<int>(Param("level"))) + " ";
    for (int i = 0; i < 10 && Text("gameController/level").rfind(levelNow, 0) != 0; ++i) Run(0.5f);
    EXPECT_EQ(Text("gameController/level").rfind(levelNow, 0), 0u)
        << "the HUD shows " << Text("gameController/level") << ", was " << levelShown;
    Step("level " + std::to_string(static_cast<int>(levelBefore)) + " -> " +
         std::to_string(static_cast<int>(Param("level"))) + " after " + std::to_string(killed) +
         " kills; HUD: " + Text("gameController/level"));
}

}  // namespace
