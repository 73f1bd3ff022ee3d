// Thorn traps and killing volumes on physics triggers.
#include <gtest/gtest.h>

#include "SimulationFixture.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "simulation/Traps.hpp"

using namespace QVTPC;

// Puts characters into trigger boxes, lets time pass and checks who died. Character registers a
// human and gives it a scene object that triggers can meet. Trap builds nested nodes: the outer
// box starts the thorns, and the inner box, inactive at first, deals the blow after a delay.
// Triggers and delays advance with the frames, so each test calls Run before it looks at the
// results.
class TrapsTest : public SimulationTest {
  protected:
    int Character(engine::Vector3 at, int templ = 1) {
        int id = TPCObjectsManager::CreatNewHuman(at, 0, templ)->UniqID();
        ObjectsHandlers::OnCreated(id);
        ObjectsHandlers::AddVisibleHandler(id);
        return id;
    }
    ThornsController& Trap(engine::Vector3 at) {
        // The parts find each other by node name: the outer trigger refers to "Thorns" and the
        // controller to "Spikes", so these strings must match the children's names.
        nlohmann::json tmpl = nlohmann::json::parse(R"({
          "name": "Trap",
          "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 3], "center": [0, 1, 0]},
            {"type": "TriggerForObjects", "objects": ["Thorns"]}],
          "children": [{
            "name": "Thorns",
            "components": [{"type": "ThornsController", "killerTrigger": "Spikes"}],
            "children": [{
              "name": "Spikes",
              "components": [
                {"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 3], "center": [0, 0.5, 0]},
                {"type": "KillerTrigger"}]}]}]})");
        tmpl["position"] = {at.x, at.y, at.z};
        engine::Node* n = scene->Instantiate(tmpl);
        return *n->FindChild("Thorns")->GetComponent<ThornsController>();
    }
    bool Dead(int id) { return TPCObjectsManager::GetAs<LifeObject>(id)->IsDead(); }
};

TEST_F(TrapsTest, ThornsKillOnlyThoseStillInsideWhenTheSpikesComeUp) {
    auto& thorns = Trap({0, 0, 0});
    int stays = Character({0.5f, 0, 0});
    // Both characters stand within the 3 m box, which reaches from -1.5 to 1.5 on x, so both set
    // off the trap and only the later move separates them.
    int leaves = Character({-0.5f, 0, 0}, 2);
    ASSERT_FALSE(thorns.KillerTriggerNode()->activeSelf());

    Run(0.3f);
    EXPECT_TRUE(thorns.inProgress);
    TPCObjectsManager::Get(leaves)->SetPosition({10, 0, 0});  // walks off before 0.75 s
    Run(0.4f);
    EXPECT_FALSE(Dead(stays));  // 0.7 s: not yet
    // This makes 0.9 s in all, past the 0.75 s at which the spikes come up.
    Run(0.2f);
    EXPECT_TRUE(Dead(stays));
    EXPECT_FALSE(Dead(leaves));
    // Two characters entered, yet the animation was triggered once.
    EXPECT_EQ(thorns.AnimationTriggers, 1);
    EXPECT_FALSE(thorns.KillerTriggerNode()->activeSelf());  // one physics step only
    EXPECT_FALSE(thorns.inProgress);
}

TEST_F(TrapsTest, KillingVolumeIgnoresDefenceButNotGodMode) {
    nlohmann::json tmpl = {
        {"name", "Lava"},
        {"components",
         {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {4, 4, 4}}}, {{"type", "KillerTrigger"}}}}};
    auto* killer = scene->Instantiate(tmpl)->GetComponent<KillerTrigger>();
    int god = Character({0, 0, 0}, 3);
    TPCObjectsManager::GetAs<LifeObject>(god)->GodMode = true;
    int mortal = Character({1, 0, 0}, 5);
    Run(0.1f);
    EXPECT_TRUE(Dead(mortal));
    EXPECT_FALSE(Dead(god));
    // Killed lists those who were struck, not those who died, so the character in god mode is in
    // it too.
    EXPECT_EQ(killer->Killed.size(), 2u);  // both took the blow
}

TEST_F(TrapsTest, UnknownFieldsStopLoadingAndMissingVolumesLeaveTheTrapInert) {
    nlohmann::json tmpl = {{"name", "Bad"},
                           {"components", {{{"type", "ThornsController"}, {"killerTrigger", "Nope"}}}}};
    // No child is called "Nope", but the node still loads and the trap simply does not start.
    auto* thorns = scene->Instantiate(tmpl)->GetComponent<ThornsController>();
    thorns->InvokeTrigger();
    Run(1.0f);
    EXPECT_FALSE(thorns->inProgress);
    nlohmann::json unknown = {{"name", "Bad2"}, {"components", {{{"type", "KillerTrigger"}, {"power", 3}}}}};
    // The exception is caught by hand because its text matters: it must name both the unknown
    // field and the node that carries it.
    try {
        scene->Instantiate(unknown);
        FAIL() << "an unknown field must stop loading";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("power"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Bad2"), std::string::npos);
    }
}
