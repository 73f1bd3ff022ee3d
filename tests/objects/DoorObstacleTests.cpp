// The quest-gated door on a real scene and frame loop.
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/GameLoop.hpp"
#include "engine/time/Time.hpp"
#include "objects/DoorObstacle.hpp"
#include "objects/ObjectsComponents.hpp"
#include "tests/objects/ObjectsFixture.hpp"

namespace skvtest {
namespace {

// Runs a door component inside a real scene and frame loop, checking that it stays put without a
// player and opens only once the player has completed its quest. Engine time is global, so it is
// reset before and after each test, and the component types are registered before a scene is built
// from JSON that names them. The last test feeds the loader a wrong field name and expects the
// error to quote it.
class DoorTest : public ObjectsTest {
  protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        engine::Time::Reset();
        QVTPC::RegisterObjectsComponents();
    }
    void TearDown() override {
        engine::Time::Reset();
        ObjectsTest::TearDown();
    }
};

TEST_F(DoorTest, OpensWithinThreeSecondsOfTheQuestAndNotBefore) {
    engine::Scene scene("doors");
    engine::GameLoop loop(scene);
    engine::Node* door = scene.Instantiate(nlohmann::json::parse(R"({"name": "gate", "position": [0, 1, 0],
        "components": [{"type": "DoorObstacle", "OpenPosition": [0, 4, 0], "ClosePosition": [0, 0, 0],
                        "QuestsCondition": 3}]})"));
    auto* gate = door->GetComponent<QVTPC::DoorObstacle>();
    ASSERT_NE(gate, nullptr);

    // 40 frames of 0.1 s make 4 s, longer than the three-second limit, and y = 1 is neither the
    // open nor the closed height, so a move would show.
    loop.RunFrames(40, 0.1f);
    EXPECT_EQ(door->localPosition(), (engine::Vector3{0, 1, 0})) << "no player yet: nothing is checked";

    auto* player = Human(tmpl::player);
    // 31 frames give 3.1 s, just past the limit.
    loop.RunFrames(31, 0.1f);
    EXPECT_FALSE(gate->isOpened);
    EXPECT_EQ(door->localPosition(), (engine::Vector3{0, 0, 0}));

    player->HumAiKnowelegeBase().CompleteQuest(2, true);
    loop.RunFrames(31, 0.1f);
    EXPECT_FALSE(gate->isOpened) << "another quest does not open it";

    player->HumAiKnowelegeBase().CompleteQuest(3, true);
    loop.RunFrames(31, 0.1f);
    EXPECT_TRUE(gate->isOpened);
    EXPECT_EQ(door->localPosition(), (engine::Vector3{0, 4, 0}));
}

TEST_F(DoorTest, MisspeltFieldStopsLoadingAndNamesIt) {
    engine::Scene scene("doors");
    try {
        scene.Instantiate(nlohmann::json::parse(
            R"({"name": "gate", "components": [{"type": "DoorObstacle", "QuestCondition": 3}]})"));
        FAIL() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("QuestCondition"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace skvtest
