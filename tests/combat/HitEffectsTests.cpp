// Blood sprays, sparks, ground decals and painted spots on the test valley, driven by the
// damage and block events the fights raise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "character/CharacterController.hpp"
#include "character/GlobalTPCEvents.hpp"
#include "combat/HitEffects.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SceneManager.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "tests/scenarios/ValleyFixture.hpp"

namespace {

using namespace QVTPC;
using nlohmann::json;

// Fixture for blood and spark checks in a running valley. SetUp keeps one person, the victim, as
// the target of blows; each test then acts through text commands and reads the counts back from
// the JSON that "effects" returns. Time passes between checks through "run", so every wait below
// is chosen against the lifetime of an effect.
class HitEffectsTest : public ValleyTest {
  protected:
    void SetUp() override {
        ValleyTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the commands below would run on a valley that was not set up.
        if (HasFatalFailure()) return;
        ASSERT_FALSE(Cmd("run 2").contains("error"));
        victim = NearPerson();
        ASSERT_GE(victim, 0);
        // Held still, so that its brain does not fight back and add blows of its own.
        ASSERT_FALSE(Cmd("steer " + std::to_string(victim) + " 0 0 0").contains("error"));
        // Everybody else leaves the valley: a boar would attack it, and the valley's hunters
        // bloody the boars they kill, adding blows and blood that are not the test's.
        for (auto* life : TPCObjectsManager::GetAll<LifeObject>(true))
            if (life->UniqID() != 0 && life->UniqID() != victim) {
                ASSERT_FALSE(Cmd("remove " + std::to_string(life->UniqID())).contains("error"));
            }
    }
    // The blood option is static and one test turns it off. Turning it on here, which happens even
    // after a failed test, keeps that from reaching the next one.
    void TearDown() override {
        GameplaySettings::SetUseBlood(true);
        ValleyTest::TearDown();
    }
    // Takes the first humanoid in the registry's order that has a controller, without comparing
    // distances. Id 0 is passed over. The result is -1 when nobody qualifies, which SetUp turns
    // into a failure.
    int NearPerson() {
        for (auto* h : TPCObjectsManager::GetAll<HumanoidObject>(true))
            if (h->UniqID() != 0 && CharacterController::GetController(h)) return h->UniqID();
        return -1;
    }
    // Looks the victim up by id on each call, so no pointer is kept across commands. The helpers
    // below use the result unchecked and need the victim to be still registered.
    LifeObject* Victim() { return dynamic_cast<LifeObject*>(TPCObjectsManager::Get(victim)); }
    float MaxHealth() { return Victim()->GetParametr(enums::DependetParams::maxHealth); }
    engine::Node* VictimNode() { return CharacterController::GetController(Victim())->node(); }
    // Turns a share into points of damage: 0.05 of a maximum of 200 would be 10. The ASSERTs leave
    // only this helper, so the calling test goes on after a failure here.
    void Hit(float share) {
        json r = Cmd("damage " + std::to_string(victim) + " " + std::to_string(share * MaxHealth()) + " 0");
        ASSERT_FALSE(r.contains("error")) << r.dump();
        ASSERT_FALSE(r["dead"].get<bool>());
    }

    int victim = -1;
};

TEST_F(HitEffectsTest, SpraySizeFollowsTheShareOfMaximalHealth) {
    struct Case {
        float share;
        const char* size;
    };
    // The shares place the size limits: small ends between 0.04 and 0.051, medium between 0.051
    // and 0.11, and big between 0.11 and 0.31.
    for (Case c : {Case{0.04f, "small"}, Case{0.051f, "medium"}, Case{0.11f, "big"}, Case{0.31f, "veryBig"}}) {
        SCOPED_TRACE(c.size);
        // Each case starts from full health, so the size cannot depend on what the earlier blows
        // left.
        Cmd("set currentHealth " + std::to_string(victim) + " " + std::to_string(MaxHealth()));
        Hit(c.share);
        Cmd("run 0.1");
        json fx = Cmd("effects");
        EXPECT_EQ(fx["sprays"], 1) << fx.dump();
        EXPECT_EQ(fx["spraySizes"][c.size], 1) << fx.dump();
        // A spray lasts three seconds.
        Cmd("run 3.1");
        EXPECT_EQ(Cmd("effects")["sprays"], 0);
    }
}

TEST_F(HitEffectsTest, AFightLeavesDecalsAndSpotsThatTheOptionTurnsOff) {
    Hit(0.05f);
    Cmd("run 1");
    json fx = Cmd("effects");
    EXPECT_GT(fx["decals"].get<int>(), 0) << fx.dump();
    EXPECT_LE(fx["decals"].get<int>(), 5);
    EXPECT_EQ(fx["spots"], 1) << fx.dump();
    EXPECT_EQ(VictimNode()->GetComponent<CharacterUVPaintController>()->Count, 1);

    // Off: no blood of any kind, but blocks still spark, 200 ms after the block.
    Cmd("run 130");
    // 131 s have passed since the hit, more than the 120 s a spot lasts on dry ground. Decals may
    // still lie there, so their number is remembered and compared instead of being expected to be
    // zero.
    ASSERT_EQ(Cmd("effects")["spots"], 0);
    const int decalsBefore = Cmd("effects")["decals"].get<int>();
    GameplaySettings::SetUseBlood(false);
    Hit(0.31f);
    GlobalTPCEvents::OnAttackBlocked(VictimNode()->position() + engine::Vector3::up());
    // At 0.1 s the spark is not due yet. At 1.1 s it shows, and a spray from the hit would still
    // be visible too, so finding none means that none was made.
    Cmd("run 0.1");
    EXPECT_EQ(Cmd("effects")["sparks"], 0);
    Cmd("run 1");
    fx = Cmd("effects");
    EXPECT_EQ(fx["sprays"], 0) << fx.dump();
    EXPECT_EQ(fx["spots"], 0);
    EXPECT_EQ(fx["decals"], decalsBefore);
    EXPECT_EQ(fx["sparks"], 1);
    Cmd("run 3");
    EXPECT_EQ(Cmd("effects")["sparks"], 0);
}

TEST_F(HitEffectsTest, TheThirtyFirstDecalRemovesTheFirst) {
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    ASSERT_NE(scene, nullptr);
    // The decal list is static. Entries left in it would fill the cap early and push out more than
    // the first node.
    DecalDropper::ResetStatics();
    std::vector<engine::Node*> made;
    for (int i = 0; i < 31; ++i) {
        made.push_back(scene->CreateNode("decal" + std::to_string(i)));
        DecalDropper::Register(made.back());
    }
    auto alive = DecalDropper::Decals();
    ASSERT_EQ(alive.size(), 30u);
    // No frame runs after the registrations, so the dropped node can still be asked whether it is
    // marked for destruction.
    EXPECT_TRUE(made[0]->isDestroying());
    EXPECT_FALSE(made[1]->isDestroying());
    EXPECT_EQ(alive.front(), made[1]);
    EXPECT_EQ(alive.back(), made[30]);

    // Many sprays in a row never leave more than the cap on the ground.
    for (int i = 0; i < 12; ++i) {
        // Twelve blows of 0.2 add up to 2.4 times the maximal health, so the victim must be healed
        // before each one to survive.
        Cmd("set currentHealth " + std::to_string(victim) + " " + std::to_string(MaxHealth()));
        Hit(0.2f);
        Cmd("run 0.2");
    }
    Cmd("run 1");
    EXPECT_EQ(Cmd("effects")["decals"], 30);
}

TEST_F(HitEffectsTest, TheEleventhSpotIsNotPaintedButRestartsTheWash) {
    auto& paint = VictimNode()->AddComponent<CharacterUVPaintController>();
    const engine::Vector3 at = VictimNode()->position() + engine::Vector3(0, 1, 0.3f);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(paint.Paint(at, {0, 0, -1}));
    EXPECT_EQ(paint.Spots(), 10);
    paint.Wash(100.0f, SurfaseStates::onGround);
    // A paint sets the delay to 120 s and 100 s of washing leave 20. The refused eleventh paint
    // below still raises Count to 11 and sets the delay back to 120, while the painted spots stay
    // at 10.
    EXPECT_FLOAT_EQ(paint.restoreDelay, 20.0f);
    EXPECT_FALSE(paint.Paint(at, {0, 0, -1}));
    EXPECT_EQ(paint.Spots(), 10);
    EXPECT_EQ(paint.Count, 11);
    EXPECT_FLOAT_EQ(paint.restoreDelay, 120.0f);
    EXPECT_EQ(Cmd("effects")["spots"], 10);
    // Two minutes on dry ground after the last paint wash everything off.
    paint.Wash(119.9f, SurfaseStates::onGround);
    EXPECT_EQ(Cmd("effects")["spots"], 10);
    paint.Wash(0.2f, SurfaseStates::onGround);
    EXPECT_EQ(Cmd("effects")["spots"], 0);
    // The component goes away only once the game runs on, so `paint` must not be used after this.
    Cmd("run 0.1");
    EXPECT_EQ(VictimNode()->GetComponent<CharacterUVPaintController>(), nullptr);
}

TEST_F(HitEffectsTest, WaterWashesBloodPaintedLongAgoWithinTwoSeconds) {
    for (SurfaseStates water : {SurfaseStates::onWater, SurfaseStates::underWater}) {
        SCOPED_TRACE(EnumName(water));
        auto& paint = VictimNode()->AddComponent<CharacterUVPaintController>();
        paint.Paint(VictimNode()->position() + engine::Vector3(0, 1, 0.3f), {0, 0, -1});
        paint.Wash(100.0f, SurfaseStates::onGround);
        float t = 0.0f;
        // The limit of 10 s makes a wash that does nothing fail the checks below instead of
        // looping for ever.
        while (CharacterUVPaintController::LiveSpots() > 0 && t < 10.0f) {
            paint.Wash(0.05f, water);
            t += 0.05f;
        }
        EXPECT_LE(t, 2.0f + 1e-3f);
        EXPECT_GT(t, water == SurfaseStates::onWater ? 1.9f : 0.3f);
        Cmd("run 0.1");
        // The next round adds a new controller to the same node, so the old one has to be gone
        // first.
        ASSERT_EQ(VictimNode()->GetComponent<CharacterUVPaintController>(), nullptr);
    }
}

TEST_F(HitEffectsTest, TheWashFollowsTheCharactersSurface) {
    Hit(0.05f);
    Cmd("run 1");
    ASSERT_EQ(Cmd("effects")["spots"], 1);
    Cmd("run 100");
    // 101 s after the hit the spot is still inside its 120 s on dry ground.
    ASSERT_EQ(Cmd("effects")["spots"], 1);
    // Into the pond, 100 s after the hit: swimming washes the rest off in about 2 s.
    Cmd("teleport 0 -10 0 38");
    Cmd("teleport " + std::to_string(victim) + " -25 -0.3 38");
    Cmd("run 0.3");
    EXPECT_EQ(Cmd("effects")["spots"], 1);
    Cmd("run 2.5");
    EXPECT_EQ(Cmd("pos " + std::to_string(victim))["surface"], "onWater");
    // Only about 104 s have passed since the hit, so the dry-ground delay cannot have removed the
    // spot; the water did.
    EXPECT_EQ(Cmd("effects")["spots"], 0);
}

}  // namespace
