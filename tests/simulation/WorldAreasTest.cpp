// Box point tests, named areas, no-save areas and the unscaled delayed calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SimulationFixture.hpp"
#include "core/root/GlobalData.hpp"

using namespace QVTPC;
using engine::Vector3;

// Checks which points lie inside box areas, first on one trigger, then through named areas and
// no-save areas, and checks delayed calls that ignore the time scale. Box makes a node whose
// position, yaw and scale define the volume, the scale being its full size. Areas and delayed
// calls are reached through static functions, so their state outlives a scene and is reset between
// tests by the base fixture.
class WorldAreasTest : public SimulationTest {
  protected:
    WorldTrigger& Box(const char* name, Vector3 pos, Vector3 scale, float yaw = 0,
                      engine::Node* parent = nullptr) {
        engine::Node* n = scene->CreateNode(name, parent);
        n->SetPosition(pos);
        n->SetLocalScale(scale);
        n->SetEulerAngles({0, yaw, 0});
        return n->AddComponent<WorldTrigger>();
    }
};

TEST_F(WorldAreasTest, PointTestUsesEveryBoxOfTheTreeStrictly) {
    // After the turn the box spans 9 to 11 on x, -1 to 1 on y and -2 to 2 on z. Without it, x =
    // 11.9 would be inside and z = 1.9 outside.
    auto& t = Box("Zone", {10, 0, 0}, {4, 2, 2}, 90);  // turned: 4 m along z, 2 m along x
    engine::Node* extra = scene->CreateNode("Extra", t.node());
    // The position is in world space, so the child sits at x = 30 in spite of its parent's turn
    // and scale.
    extra->SetPosition({30, 0, 0});  // a child box elsewhere, scaled with its parent
    struct Case {
        Vector3 p;
        bool inside;
    };
    // The point at x = 20 lies between the two boxes and is outside, so each box is tested by
    // itself and not one volume around both.
    for (auto c : std::initializer_list<Case>{{{10, 0, 0}, true},
                                              {{10, 0, 1.9f}, true},
                                              {{11.9f, 0, 0}, false},  // 2 m wide on x after the turn
                                              {{10, 0, 2.1f}, false},
                                              {{10.5f, 0.99f, 0}, true},
                                              {{10.5f, 1.01f, 0}, false},
                                              {{30, 0, 0}, true},
                                              {{20, 0, 0}, false}}) {
        EXPECT_EQ(t.IsPointInArea(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST_F(WorldAreasTest, APointOnAFaceIsOutside) {
    // A scale of 2 puts the faces at exactly -1 and 1, so the first two points lie precisely on a
    // face.
    auto& t = Box("Cube", {0, 0, 0}, {2, 2, 2});
    EXPECT_FALSE(t.IsPointInArea({1, 0, 0}));
    EXPECT_FALSE(t.IsPointInArea({0, -1, 0}));
    EXPECT_TRUE(t.IsPointInArea({0.999f, 0, 0}));
}

TEST_F(WorldAreasTest, NamedAreasFirstEntryOfATypeWins) {
    engine::Node* root = scene->CreateNode("Areas");
    Box("Gate", {0, 0, 0}, {2, 2, 2}, 0, root);
    Box("Gate2", {50, 0, 0}, {2, 2, 2}, 0, root);
    auto& areas = root->AddComponent<WorldAreasData>();
    // A type may be given by name or by number. The first two entries mean the same type, so only
    // "Gate" counts and x = 50 is outside. "Missing" matches no node, and that area then contains
    // no point instead of failing.
    areas.Configure({{"datas",
                      {{{"type", "townMainGate"}, {"zone", "Gate"}},
                       {{"type", 20}, {"zone", "Gate2"}},
                       {{"type", "townElitArea"}, {"zone", "Missing"}}}}});
    // Awake has to follow Configure, which supplies the entries it works on.
    areas.Awake();
    EXPECT_TRUE(WorldAreasData::IsPointInArea(AreasTypes::townMainGate, {0, 0, 0}));
    EXPECT_FALSE(WorldAreasData::IsPointInArea(AreasTypes::townMainGate, {50, 0, 0}));
    EXPECT_FALSE(WorldAreasData::IsPointInArea(AreasTypes::townElitArea, {0, 0, 0}));
    EXPECT_FALSE(WorldAreasData::IsPointInArea(AreasTypes::dirizTerritory, {0, 0, 0}));
    EXPECT_THROW(areas.Configure({{"datas", {{{"type", "castle"}}}}}), std::invalid_argument);
    EXPECT_THROW(areas.Configure({{"data", nlohmann::json::array()}}), std::invalid_argument);

    // The AI asks the same question through the world queries.
    EXPECT_TRUE(GlobalData::IsPointInArea(static_cast<int>(AreasTypes::townMainGate), {0, 0, 0}));
    EXPECT_FALSE(GlobalData::IsPointInArea(static_cast<int>(AreasTypes::townMainGate), {50, 0, 0}));
}

TEST_F(WorldAreasTest, SavingIsBlockedWithoutPlayerAndInsideANoSaveBox) {
    EXPECT_TRUE(NoSaveAreas::IsSaveBlocked());  // no player scene object yet
    engine::Node* root = scene->CreateNode("NoSave");
    // The box spans 17 to 23 on x and -3 to 3 on the other axes, so the player starts outside it
    // and is inside at (21, 1, 0).
    Box("Cave", {20, 0, 0}, {6, 6, 6}, 0, root);
    root->AddComponent<NoSaveAreas>();
    int player = TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, 0)->UniqID();
    ObjectsHandlers::OnCreated(player);
    // The record alone is not enough: the check needs the player's scene object, which is also
    // what gets moved below.
    ObjectsHandlers::AddVisibleHandler(player);
    EXPECT_FALSE(NoSaveAreas::IsSaveBlocked());
    ObjectsHandlers::Get(player)->SetPosition({21, 1, 0});
    EXPECT_TRUE(NoSaveAreas::IsSaveBlocked());
    root->SetActive(false);  // disabled: no boxes left
    EXPECT_FALSE(NoSaveAreas::IsSaveBlocked());
}

TEST_F(WorldAreasTest, InvokerRunsOnUnscaledTimeInOrder) {
    scene->CreateNode("Invoker")->AddComponent<Invoker>();
    std::vector<int> ran;
    // The longer delay is scheduled first, so the expected order shows that calls run by due time
    // and not by the order they were added.
    Invoker::UnscaledInvoke([&] { ran.push_back(2); }, 0.5f);
    Invoker::UnscaledInvoke(
        [&] {
            ran.push_back(1);
            Invoker::UnscaledInvoke([&] { ran.push_back(3); }, 0.0f);  // waits for the next frame
        },
        0.1f);
    engine::Time::SetTimeScale(0);  // a paused game
    Run(0.2f);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    Run(0.4f);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(Invoker::PendingCount(), 0u);
}

TEST_F(WorldAreasTest, InvokerCallScheduledByARunningCallWaitsForTheNextAdvance) {
    // A call that schedules itself again at once runs once per advance (counted here up
    // to 10, where run within one advance it would spin), and a delay given during an
    // advance is not shortened by it.
    int repeats = 0;
    std::function<void()> again = [&] {
        if (++repeats < 10) Invoker::UnscaledInvoke(again, 0.0f);
    };
    std::vector<std::string> ran;
    Invoker::UnscaledInvoke(again, 0.0f);
    Invoker::UnscaledInvoke([&] { Invoker::UnscaledInvoke([&] { ran.push_back("later"); }, 0.3f); }, 0.0f);
    // Both waiting calls run and each schedules another, so two are pending again. The new 0.3 s
    // delay starts counting with the next advance.
    Invoker::Advance(0.25f);
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(Invoker::PendingCount(), 2u);
    Invoker::Advance(0.25f);
    EXPECT_EQ(repeats, 2);
    EXPECT_TRUE(ran.empty()) << "0.25 s of its 0.3 s have passed";
    // Now 0.5 s have been counted against the 0.3 s delay.
    Invoker::Advance(0.25f);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(ran, std::vector<std::string>{"later"});
    // The repeating call is still pending and refers to local variables, so it is dropped before
    // they go out of scope.
    Invoker::Reset();
}
