// Surface detection: ground, falls and fall damage, jumps, slopes, shallow and deep
// water, diving, the stream, ledges and beds.
#include "CharacterFixture.hpp"

#include <cmath>

#include "character/CharcterUpdateHandler.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/RecordEnums.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/physics/Rigidbody.hpp"

using namespace QVTPC;
using engine::Quaternion;
using engine::Vector3;
using S = SurfaseStates;

namespace {
float Health(LifeObject& r) {
    return r.GetParametr(LifeObject::SpecifedParams::currentHealth);
}
}  // namespace

// Each test builds its own ground or water and lets the character settle with Steps or Seconds,
// because the surface state changes only while the simulation runs. The ledge tests build on this
// class too.
class SurfaceTest : public CharacterTest {
  protected:
    // Drops the character from 2 m at a steady speed (no gravity) and returns the health it lost.
    float FallLoss(CharacterController& cc, float speed) {
        // Without gravity the speed set below is still the speed at landing, so a test can name
        // the exact impact speed. Gravity is not put back here and stays zero after the call.
        engine::PhysicsWorld::Of(*scene).SetGravity(Vector3::zero());
        cc.node()->SetPosition({cc.Position().x, 2.0f, cc.Position().z});
        // One step lets the controller notice that nothing is under its feet. A landing is only a
        // landing if the state was inAir before it.
        Steps(1);
        EXPECT_EQ(cc.CurSurfState(), S::inAir);
        const float before = Health(*cc.Params());
        cc.RigBody()->SetVelocity({0, -speed, 0});
        // At 8 m/s the 2 m drop takes about 0.25 s. The limit of 100 steps ends the loop if the
        // character never lands, and the expectation after it then reports the failure.
        int guard = 0;
        while (cc.CurSurfState() != S::onGround && guard++ < 100) Steps(1);
        EXPECT_EQ(cc.CurSurfState(), S::onGround);
        return before - Health(*cc.Params());
    }
};

TEST_F(SurfaceTest, PlayerFallDamageGrowsFromEightToFifteenMetresPerSecond) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    LifeObject& r = *cc.Params();
    // Starting from full health leaves room for the whole loss of the second fall, which is
    // measured against the maximum.
    r.SetParametr(LifeObject::SpecifedParams::currentHealth, r.GetParametr(LifeObject::DependetParams::maxHealth));
    const float max = r.GetParametr(LifeObject::DependetParams::maxHealth);
    const float defence = r.GetParametr(LifeObject::DependetParams::defenceCurrent);
    int damages = 0;
    r.OnDamage.Subscribe([&](DamageParameters& d) {
        ++damages;
        // A fall has no attacker, which the damage record shows as source -1.
        EXPECT_EQ(d.Source, -1);
        EXPECT_FALSE(d.MeleeWeaponAttack);
    });
    // 8 m/s is the lower end of the range: no health is lost and no damage event is raised either.
    EXPECT_NEAR(FallLoss(cc, 8.0f), 0.0f, 1e-4f);
    EXPECT_EQ(damages, 0);
    Seconds(1);
    // The share of maximum health grows linearly from 8 to 15 m/s: (11.5 - 8) / (15 - 8) = 0.5.
    // Defence is taken off that, and the result does not go below MinDamage.
    EXPECT_NEAR(FallLoss(cc, 11.5f), std::max(LifeObject::MinDamage, 0.5f * max - defence), 1e-3f);
    EXPECT_EQ(damages, 1);

    // In ParkurMode the player lands unhurt.
    GlobalSettings::PlayerModifications.ParkurMode = true;
    Seconds(1);
    // By the same rule 14 m/s would cost 6/7 of maximum health, so a zero loss can only come from
    // the mode.
    EXPECT_NEAR(FallLoss(cc, 14.0f), 0.0f, 1e-4f);
}

TEST_F(SurfaceTest, NonPlayerFallCostsNoHealthButRaisesTheHitReaction) {
    Ground();
    // The player is spawned first so that the townsman under test does not become the character
    // with id 0, which is the player's.
    SpawnHuman({5, 0, 0}, kPlayerTemplate);
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    int damages = 0;
    cc.Params()->OnDamage.Subscribe([&](DamageParameters& d) {
        ++damages;
        EXPECT_EQ(d.CutDamage, 0.0f);
    });
    // 20 m/s is beyond the 15 m/s at which a player's loss reaches full health, yet the townsman
    // loses nothing. The damage event is still raised, with no cut damage, and the Damage action
    // follows.
    EXPECT_NEAR(FallLoss(cc, 20.0f), 0.0f, 1e-6f);
    EXPECT_EQ(damages, 1);
    EXPECT_EQ(cc.AvalibleActions().LastAction(), CCSingleActions::Damage);
}

TEST_F(SurfaceTest, JumpsAddSixMetresPerSecondOrTenForTheParkurPlayer) {
    Ground();
    struct Case {
        int tmpl;
        bool parkur;
        float up;
    };
    CharacterController& player = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    CharacterController& other = SpawnHuman({5, 0, 0}, kTownsmanTemplate);
    // The third case keeps parkur on for the townsman, which shows that the stronger jump needs
    // both the mode and the player.
    for (const Case& c : {Case{kPlayerTemplate, false, 6.0f}, Case{kPlayerTemplate, true, 10.0f},
                          Case{kTownsmanTemplate, true, 6.0f}}) {
        GlobalSettings::PlayerModifications.ParkurMode = c.parkur;
        CharacterController& cc = c.tmpl == kPlayerTemplate ? player : other;
        ASSERT_EQ(cc.CurSurfState(), S::onGround);
        // An upward part in the move vector is the request to jump.
        cc.SetMoveVector({0, 1, 0});
        Steps(1);
        EXPECT_EQ(cc.CurSurfState(), S::inAir);
        // The step that starts the jump also applies gravity once: 6 - 9.81 * 0.03 = 5.71 m/s, or
        // 9.71 m/s for the parkur player.
        EXPECT_NEAR(cc.RigBody()->velocity().y, c.up - 9.81f * 0.03f, 0.02f);
        // The request is cleared so that landing does not start another jump. Three seconds cover
        // the longest flight, about 2 * 10 / 9.81 = 2.04 s.
        cc.SetMoveVector({});
        Seconds(3);
        EXPECT_EQ(cc.CurSurfState(), S::onGround);
    }
}

TEST_F(SurfaceTest, SlopesSteeperThanFiftyFiveDegreesDoNotHoldACharacter) {
    // The ground lies far below the slab, so a character sliding off the steep one is still in the
    // air after 20 steps.
    Ground(-20.0f);
    for (float degrees : {45.0f, 56.0f}) {
        // A wide tilted slab; the character is put on its surface over the origin.
        const Quaternion tilt = Quaternion::AngleAxis(degrees, Vector3::right());
        engine::Node* slab = Box({0, 0, 0}, {10, 1, 30}, 0, tilt);
        const Vector3 up = tilt * Vector3::up();
        // Half the slab's thickness is measured along its tilted normal, so the vertical distance
        // is longer: 0.5 / cos 45 = 0.71 m, and 0.5 / cos 56 = 0.89 m.
        const float surfaceY = 0.5f / up.y;  // the top face above the slab's centre
        CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        cc.node()->SetPosition({0, surfaceY, 0});
        cc.node()->SetRotation(Quaternion::identity());
        Steps(20);
        if (degrees < 55.0f) {
            EXPECT_EQ(cc.CurSurfState(), S::onGround) << degrees;
            EXPECT_NEAR(cc.Position().y, surfaceY, 0.05f);
            // The normal of a plane tilted by an angle has the cosine of that angle as its height
            // part, 0.707 at 45 degrees.
            EXPECT_NEAR(cc.SurfaceNormal().y, std::cos(degrees * engine::Mathf::Deg2Rad), 1e-3f);
        } else {
            EXPECT_EQ(cc.CurSurfState(), S::inAir) << degrees;
            EXPECT_LT(cc.Position().y, surfaceY - 0.5f);
        }
        // Character and slab both go before the next angle, since the next slab is built at the
        // same place.
        TPCObjectsManager::Remove(cc.Params()->UniqID());
        scene->Destroy(slab);
        Steps(1);
    }
}

TEST_F(SurfaceTest, ShallowWaterKeepsTheGroundDeeperWaterSwimsAndPutsWeaponsAway) {
    Ground();
    struct Case {
        float depth;
        S state;
    };
    for (const Case& c : {Case{0.3f, S::onGround}, Case{0.5f, S::onWater}, Case{1.5f, S::onWater}}) {
        // The box is 10 m high and its centre is 5 m below the wanted level, so its top face is at
        // y = depth.
        engine::Node* water = Water({0, c.depth - 5.0f, 0}, {20, 10, 20});
        CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        cc.Params()->SetCurrentFightState(LifeObject::FightingStates::melee);
        int ripples = 0;
        // The handler holds a reference to this pass's counter. The Reset at the end of the pass
        // has to drop it before the next water makes ripples.
        GlobalTPCEvents::OnWaterCircle.Subscribe([&](Vector3, Vector3) { ++ripples; });
        std::vector<S> seen;
        cc.OnCurrentSurfStateChanged.Subscribe([&](S s) { seen.push_back(s); });
        Seconds(3);
        EXPECT_EQ(cc.CurSurfState(), c.state) << c.depth;
        EXPECT_GT(ripples, 0) << c.depth;
        // It settles: no flapping between states.
        EXPECT_LE(seen.size(), 1u) << c.depth;
        if (c.state == S::onWater) {
            EXPECT_EQ(cc.Params()->CurrentFightState(), LifeObject::FightingStates::none);
            // In 1.5 m of water the feet come to rest at 1.5 - 0.9 = 0.6 m.
            EXPECT_NEAR(cc.Position().y, c.depth - 0.9f, 0.02f);  // floating at half its height
            EXPECT_NE(dynamic_cast<SwimOnSurfaceUpdHandler*>(cc.MoveUpdHandler()), nullptr);
        } else {
            EXPECT_EQ(cc.Params()->CurrentFightState(), LifeObject::FightingStates::melee);
            EXPECT_NEAR(cc.Position().y, 0.0f, 1e-3f);
        }
        TPCObjectsManager::Remove(cc.Params()->UniqID());
        scene->Destroy(water);
        Steps(1);
        GlobalTPCEvents::Reset();
    }
}

TEST_F(SurfaceTest, DiverKeepsDepthWithoutInputAndSurfacesOnlyBySwimmingUp) {
    Ground(-10.0f);
    Water({0, -5.0f, 0}, {40, 10, 40});  // surface at 0, bottom at -10
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    Seconds(0.5f);
    ASSERT_EQ(cc.CurSurfState(), S::onWater);
    // Going under puts the weapons away again.
    cc.Params()->SetCurrentFightState(LifeObject::FightingStates::melee);
    cc.SetMoveVector({0, -1, 0});
    Seconds(1.0f);
    ASSERT_EQ(cc.CurSurfState(), S::underWater);
    EXPECT_EQ(cc.Params()->CurrentFightState(), LifeObject::FightingStates::none);
    cc.SetMoveVector({});
    const float depth = cc.Position().y;
    EXPECT_LT(depth, -2.0f);
    Seconds(2.0f);
    EXPECT_EQ(cc.CurSurfState(), S::underWater);
    // Without input a diver neither sinks nor floats up: two seconds change the depth by less than
    // a millimetre.
    EXPECT_NEAR(cc.Position().y, depth, 1e-3f);
    cc.SetMoveVector({0, 1, 0});
    Seconds(3.0f);
    EXPECT_EQ(cc.CurSurfState(), S::onWater);
    // Up is still held here, so this also shows that a swimmer at the surface stays at floating
    // height and is not lifted out of the water.
    EXPECT_NEAR(cc.Position().y, -0.9f, 0.02f);
}

TEST_F(SurfaceTest, SwimmerInATiltedStreamDriftsDownhill) {
    Ground(-10.0f);
    // The surface falls toward +z by 3 degrees.
    Water({0, -5.0f, 0}, {40, 10, 80})->SetRotation(Quaternion::AngleAxis(3.0f, Vector3::right()));
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    cc.node()->SetPosition({0, 0.5f, 0});
    Seconds(0.5f);
    ASSERT_EQ(cc.CurSurfState(), S::onWater);
    // The start is read after the half second of settling, so the drop into the water does not
    // count as drift.
    const Vector3 start = cc.Position();
    Seconds(2.0f);
    EXPECT_GT(cc.WaterStream().z, 2.0f);
    EXPECT_NEAR(cc.WaterStream().x, 0.0f, 1e-3f);
    // A stream of more than 2 m/s over 2 seconds carries the swimmer more than 4 m. At 3 degrees
    // the surface is then about 0.2 m lower, which the next check relies on.
    EXPECT_GT(cc.Position().z, start.z + 4.0f);
    EXPECT_LT(cc.Position().y, start.y);  // following the surface down
}

class LedgeTest : public SurfaceTest {
  protected:
    // Ground at 0 and a block whose near face is at z = 1 and whose top is at 3 m.
    void SetUp() override {
        SurfaceTest::SetUp();
        Ground();
        Box({0, 1.5f, 3.0f}, {6, 3, 4});
    }
    // Puts the character 0.6 m from the wall, facing it both with the body and with the look
    // vector, and runs one step so that the state is current before the test gives input.
    CharacterController& At(int tmpl) {
        CharacterController& cc = SpawnHuman({0, 0, 0}, tmpl);
        cc.node()->SetPosition({0, 0, 0.4f});
        cc.node()->SetRotation(Quaternion::identity());  // facing the wall (+z)
        cc.SetLookVector({0, 0, 1});
        Steps(1);
        return cc;
    }
    // Steps until the state is reached (at most `seconds`); true when it was.
    bool Until(CharacterController& cc, S state, float seconds) {
        // The state is checked before each step, so a state already reached costs no time. The
        // check after the loop covers the last step.
        for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
            if (cc.CurSurfState() == state) return true;
            Steps(1);
        }
        return cc.CurSurfState() == state;
    }
};

TEST_F(LedgeTest, PlayerJumpsAtTheWallHangsClimbsOverAndStandsOnTop) {
    CharacterController& cc = At(kPlayerTemplate);
    cc.Params()->SetCurrentFightState(LifeObject::FightingStates::melee);
    int climbs = 0;
    cc.OnClimbingUp.Subscribe([&] { ++climbs; });
    cc.SetMoveVector({0, 1, 0});
    ASSERT_TRUE(Until(cc, S::onConerClimb, 1.0f));
    // Hanging: feet 2.3 m below the top, 0.2 m from the wall, facing it, capsule off.
    EXPECT_NEAR(cc.Position().y, 3.0f - 2.3f, 0.06f);  // placed there, then one step of the up input
    EXPECT_NEAR(cc.Position().z, 0.8f, 0.02f);
    EXPECT_NEAR(cc.Forward().z, 1.0f, 1e-3f);
    EXPECT_FALSE(cc.Collider()->enabled());
    EXPECT_EQ(cc.Params()->CurrentFightState(), LifeObject::FightingStates::none);
    // Keeps hanging through the first second, then climbs over while up is held.
    Seconds(0.5f);
    EXPECT_EQ(cc.CurSurfState(), S::onConerClimb);
    EXPECT_EQ(climbs, 0);
    // Up is still held. The loop stops at the first climb, or after 60 steps if none comes.
    for (int i = 0; i < 60 && climbs == 0; ++i) Steps(1);
    ASSERT_EQ(climbs, 1);
    // Once begun, the climb finishes without input. Letting go of up also keeps the character from
    // jumping once it stands on top.
    cc.SetMoveVector({});
    Seconds(2.0f);
    EXPECT_EQ(cc.CurSurfState(), S::onGround);
    EXPECT_NEAR(cc.Position().y, 3.0f, 0.02f);
    // The block's edge is at z = 1, so this places the character on the block and not at its rim.
    EXPECT_GT(cc.Position().z, 1.3f);
    EXPECT_TRUE(cc.Collider()->enabled());
}

TEST_F(LedgeTest, NonPlayerNeverGrabsALedge) {
    SpawnHuman({-20, 0, -20}, kPlayerTemplate);
    CharacterController& cc = At(kTownsmanTemplate);
    // Id 0 belongs to the player spawned above, so this confirms that the character at the wall is
    // somebody else.
    ASSERT_NE(cc.Params()->UniqID(), 0);
    std::vector<S> seen;
    cc.OnCurrentSurfStateChanged.Subscribe([&](S s) { seen.push_back(s); });
    cc.SetMoveVector({0, 1, 0});
    Steps(1);
    cc.SetMoveVector({});
    Seconds(2.0f);
    // The exact list matters: a grab, however short, would put onConerClimb between the two
    // states.
    EXPECT_EQ(seen, (std::vector<S>{S::inAir, S::onGround}));
}

TEST_F(LedgeTest, AfterLettingGoNoLedgeIsGrabbedForOneSecond) {
    CharacterController& cc = At(kPlayerTemplate);
    cc.SetMoveVector({0, 1, 0});
    ASSERT_TRUE(Until(cc, S::onConerClimb, 1.0f));
    // Pressing down while hanging lets go of the ledge.
    cc.SetMoveVector({0, -1, 0});
    Steps(1);
    EXPECT_EQ(cc.CurSurfState(), S::inAir);
    // Jumping again at once: the wall is ignored until a second has passed.
    cc.SetMoveVector({0, 1, 0});
    // Counting starts at one because the step that let go already belongs to the waiting time.
    int steps = 1;
    while (cc.CurSurfState() != S::onConerClimb && steps < 100) {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(cc.CurSurfState(), S::onConerClimb);
    EXPECT_GE(steps * kStep, 1.0f - 1e-3f);
    // The upper bound shows that the ledge can be grabbed again soon after the second is over.
    EXPECT_LT(steps * kStep, 1.6f);
}

TEST_F(SurfaceTest, BedStateStartsTheStepAfterUsingTheBedAndEndsHalfASecondAfterLeaving) {
    Ground();
    auto* bed = TPCObjectsManager::CreatNewInteractObject(enums::InterObjectTypes::bed, {1, 0.4f, 0},
                                                          Quaternion::Euler(0, 90, 0), 5000);
    CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    auto* hum = cc.HumanObj();
    Steps(1);
    bed->StartUse(hum->UniqID());
    // The human records the bed at once, but the surface state follows only in the next step, so
    // onGround is still expected here.
    ASSERT_EQ(hum->CurrentInterObject(), bed->UniqID());
    EXPECT_EQ(cc.CurSurfState(), S::onGround);
    Steps(1);
    EXPECT_EQ(cc.CurSurfState(), S::Interaction);
    EXPECT_FALSE(cc.Collider()->enabled());
    // Slides into the bed in 0.25 s.
    Steps(3);
    // After about 0.09 s of the 0.25 s slide the body must be on its way from x = 0 to the bed at
    // x = 1, neither still at the start nor already there.
    EXPECT_GT(cc.Position().x, 0.2f);
    EXPECT_LT(cc.Position().x, 0.9f);
    // Together with the three steps before, this makes 10 steps or 0.3 s, just past the end of the
    // slide.
    Steps(7);
    EXPECT_NEAR(Vector3::Distance(cc.Position(), bed->Position()), 0.0f, 1e-3f);
    EXPECT_NEAR(cc.Forward().x, (bed->Rotation() * Vector3::forward()).x, 1e-3f);

    bed->StopUse(hum->UniqID());
    ASSERT_LT(hum->CurrentInterObject(), 0);
    // Leaving moves the human record to the exit place at once, while the body gets there later.
    // The place is kept to compare with where the body ends up.
    const Vector3 exit = hum->Position();
    int steps = 0;
    while (cc.CurSurfState() == S::Interaction && steps < 100) {
        Steps(1);
        ++steps;
    }
    // The state can change only on a step, so half a second may show up to one step off.
    EXPECT_NEAR(steps * kStep, 0.5f, kStep + 1e-3f);
    EXPECT_EQ(cc.CurSurfState(), S::onGround);
    EXPECT_TRUE(cc.Collider()->enabled());
    EXPECT_NEAR(cc.Position().x, exit.x, 1e-3f);
    EXPECT_NEAR(cc.Position().z, exit.z, 1e-3f);
}
