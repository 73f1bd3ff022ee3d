// The player's brain and the camera rig on a flat test ground: the stick in the camera's
// frame, jumps, dodges next to a target, the automatic return to no fight, the attacker
// list, and the rig's follow, lag, occlusion, pitch limits and lock-on.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "character/CameraController.hpp"
#include "character/UserController.hpp"
#include "character/VirtualInput.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "engine/math/Mathf.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "tests/character/CharacterFixture.hpp"

using namespace QVTPC;
using engine::Vector3;
using FS = enums::FightingStates;
using SP = LifeObject::SpecifedParams;

namespace {
constexpr int kShortSword = 2001;
}

// The player's brain, the camera rig and the virtual input keep their state in statics, which
// outlive a test. The fixture therefore clears them both before and after each one.
class UserControllerTest : public CharacterTest {
  protected:
    // The order matters: the statics are cleared and the view step is installed before the player
    // is spawned, because spawning registers the character and the rig that the assertions at the
    // end look for. Clearing later would lose them.
    void SetUp() override {
        CharacterTest::SetUp();
        CharContrActions::ResetStaticEvents();
        GlobalSettings::Reset();
        GlobalSettings::Inst().GPSettings.CriticalAttackChance = 0.0f;
        engine::PlayerPrefs::DeleteAll();
        // The cached options have to go together with the stored ones, or values read by an
        // earlier test would still apply.
        GameplaySettings::ResetOptionCache();
        Reset();
        // Only what a test writes to the virtual layer counts, so a real mouse or keyboard cannot
        // disturb the result. TearDown switches the hardware back on.
        VirtualInput::UseHardware = false;
        UserController::InstallViewStep();
        Ground(0.0f, 200.0f);
        player = &SpawnHuman({0, 0, 0}, kPlayerTemplate);
        ASSERT_EQ(player->Params()->UniqID(), 0);
        ASSERT_EQ(UserController::PlayerCharacter(), player);
        rig = CameraController::Inst();
        ASSERT_NE(rig, nullptr);
    }
    void TearDown() override {
        // The scene goes first, so whatever its components still do to the statics while being
        // destroyed is cleared by the Reset after it.
        scene.reset();
        Reset();
        VirtualInput::UseHardware = true;
        engine::PlayerPrefs::DeleteAll();
        GlobalSettings::Reset();
        CharContrActions::ResetStaticEvents();
        CharacterTest::TearDown();
    }
    // Blockers are stored by address. One left behind by a test would keep the hero of the next
    // test standing still.
    static void Reset() {
        UserController::ResetStatics();
        UserController::OnCurrentSurfStateChanged.Clear();
        UserController::OnCurrentFightingStateChanged.Clear();
        CameraController::ResetStatics();
        VirtualInput::Reset();
        MouseCursorHider::blockers.clear();
    }
    // The values stay until they are written again, so a test has to call Stick(0, 0) to let go.
    void Stick(float h, float v) {
        VirtualInput::SetAxis("Horizontal", h);
        VirtualInput::SetAxis("Vertical", v);
    }
    // Takes the weapon into use before equipping it, and does not draw it: the tests set or
    // trigger the melee state themselves. A failed assertion in here leaves only this helper, not
    // the calling test.
    void Arm(CharacterController& cc) {
        auto* hum = cc.HumanObj();
        auto* w = TPCObjectsManager::CreatNewWeapon(cc.Position(), engine::Quaternion::identity(), kShortSword);
        w->StartUse(hum->UniqID());
        ASSERT_TRUE(hum->TryEquip(*w));
    }
    Vector3 RigPos() const { return rig->node()->position(); }

    CharacterController* player = nullptr;
    CameraController* rig = nullptr;
};

// At 10 degrees the sideways part, sin 10 = 0.17, is dropped and the forward part, 0.98, stays. At
// 45 degrees both are 0.71 and both stay. The part that is kept is not scaled up to make good the
// loss.
TEST_F(UserControllerTest, StickInStrafeModeDropsTheSmallPartNearTheAxes) {
    struct Case {
        float degrees;
        bool forward, sideways;
    } cases[] = {{10, true, false}, {45, true, true}, {80, false, true}, {170, true, false}, {-100, false, true}};
    Steps(2);
    for (const Case& c : cases) {
        const float a = c.degrees * engine::Mathf::Deg2Rad;
        // Zero degrees is straight ahead and positive angles go to the right, so sine feeds the
        // horizontal axis and cosine the vertical one.
        Stick(std::sin(a), std::cos(a));
        Steps(1);
        const Vector3 m = player->MoveVector();
        EXPECT_EQ(std::fabs(m.z) > 1e-4f, c.forward) << c.degrees << " deg: " << m.x << " " << m.z;
        EXPECT_EQ(std::fabs(m.x) > 1e-4f, c.sideways) << c.degrees << " deg";
        if (c.forward) {
            EXPECT_NEAR(m.z, std::cos(a), 1e-3f);
        }
        if (c.sideways) {
            EXPECT_NEAR(m.x, std::sin(a), 1e-3f);
        }
        // Walking turns the hero to the camera direction.
        EXPECT_GT(player->LookVector().z, 0.99f);
    }
}

TEST_F(UserControllerTest, JumpAddsWorldUpAndTheVectorIsClampedToOne) {
    Steps(2);
    VirtualInput::SetButtonDown("Jump");
    Stick(0, 1);
    Steps(1);
    // Forward (0, 0, 1) plus up (0, 1, 0) has length 1.41. Clamping scales both parts to 0.71, so
    // the jump takes its share from the run.
    EXPECT_NEAR(player->MoveVector().magnitude(), 1.0f, 1e-4f);
    EXPECT_NEAR(player->MoveVector().y, std::sqrt(0.5f), 1e-3f) << "45 degrees up";
    EXPECT_NEAR(player->MoveVector().z, std::sqrt(0.5f), 1e-3f);
    // A new jump from standing still goes straight up.
    VirtualInput::Reset();
    // The hero has to be back on the ground before the next press, which the assertion below makes
    // sure of.
    Seconds(1.5f);
    ASSERT_EQ(player->CurSurfState(), SurfaseStates::onGround);
    VirtualInput::SetButtonDown("Jump");
    Steps(1);
    EXPECT_NEAR(player->MoveVector().y, 1.0f, 1e-4f);
    EXPECT_NEAR(player->MoveVector().z, 0.0f, 1e-4f);
}

TEST_F(UserControllerTest, OutsideTheGameOrWithADialogBoxTheHeroStandsStill) {
    Steps(2);
    MouseCursorHider::AddBlocker(this);
    MouseCursorHider::AddBlocker(this);
    Stick(0, 1);
    Steps(1);
    EXPECT_EQ(player->MoveVector(), Vector3::zero());
    MouseCursorHider::RemoveBlocker(this);
    Steps(1);
    EXPECT_GT(player->MoveVector().z, 0.9f) << "one removal lifts a blocker added twice";
}

TEST_F(UserControllerTest, SidewaysStickNextToAMeleeTargetDodgesFartherAwayItStrafes) {
    struct Case {
        float distance;
        bool dodges;
    } cases[] = {{2.5f, true}, {3.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Both cases start from the same pose. The camera's yaw and look are reset too, because
        // the stick is read in the camera's frame and "right" has to mean world +x.
        player->Teleport(Vector3::zero());
        player->node()->SetRotation(engine::Quaternion::identity());
        player->SetLookVector(Vector3::forward());
        CameraController::_yWorldAxis = 0.0f;
        rig->lookVector = Vector3::forward();
        rig->node()->SetRotation(engine::Quaternion::identity());
        CharacterController& foe = SpawnHuman({0, 0, c.distance}, kTownsmanTemplate, 180.0f);
        Arm(*player);
        player->Params()->SetCurrentFightState(FS::melee);
        Seconds(1.1f);  // no dodge in the first second
        player->SetSelectedObjID(foe.Params()->UniqID());
        std::vector<CCSingleActions> seen;
        // Every action raised during the two steps is recorded, since the last one alone could
        // hide a dodge followed by something else.
        auto token = player->AvalibleActions().OnActions.Subscribe([&](CCSingleActions a) { seen.push_back(a); });
        Stick(1, 0);
        Steps(2);
        // The handler refers to a list that lives for this pass only, so it has to be removed
        // before the pass ends.
        player->AvalibleActions().OnActions.Unsubscribe(token);
        const bool dodged = std::find(seen.begin(), seen.end(), CCSingleActions::DodgeRight) != seen.end();
        EXPECT_EQ(dodged, c.dodges);
        EXPECT_GT(player->MoveVector().x, 0.9f) << "the stick still strafes";
        Stick(0, 0);
        // The foe is switched off so that it is not a second opponent in the next case. The 40
        // steps after it give a dodge time to finish.
        foe.node()->SetActive(false);
        Steps(40);
        player->SetSelectedObjID(-1);
    }
}

TEST_F(UserControllerTest, DrawnWeaponGoesAwayTenSecondsAfterTheLastFightInput) {
    enum class Renew { nothing, hitTaken, targetSelected, optionOff };
    struct Case {
        Renew renew;
        FS at12s;
    } cases[] = {{Renew::nothing, FS::none},
                 {Renew::hitTaken, FS::melee},
                 {Renew::targetSelected, FS::melee},
                 {Renew::optionOff, FS::melee}};
    Arm(*player);
    CharacterController& foe = SpawnHuman({0, 0, 6}, kTownsmanTemplate, 180.0f);
    Steps(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.renew));
        // With the option off, the weapon must stay drawn although nothing renews the timer.
        GameplaySettings::SetUseAutoNoFightMode(c.renew != Renew::optionOff);
        // Drawing is a fight input: the timer starts with the press.
        VirtualInput::Tap("Fire1");
        Seconds(0.7f);  // drawing takes half a second
        ASSERT_EQ(player->Params()->CurrentFightState(), FS::melee);
        // The clock now reads 0.7 + 7.3 = 8 s after the press. A renewal here moves the end from
        // 10 s to 18 s, so the check at 9.5 s holds in every case and the one at 12 s tells them
        // apart.
        Seconds(7.3f);
        if (c.renew == Renew::hitTaken) {
            DamageParameters d(foe.Params()->UniqID(), 0, 1.0f);
            player->Params()->SetDamage(d);
        }
        if (c.renew == Renew::targetSelected) player->SetSelectedObjID(foe.Params()->UniqID());
        Seconds(1.5f);
        EXPECT_EQ(player->Params()->CurrentFightState(), FS::melee) << "at 9.5 s";
        Seconds(2.5f);
        EXPECT_EQ(player->Params()->CurrentFightState(), c.at12s) << "at 12 s";
        // Back to no fight for the next case.
        player->SetSelectedObjID(-1);
        // Puts the weapon away where it is still drawn. In the case that already timed out, the
        // state has to stay none.
        VirtualInput::Tap("Fire3");
        Seconds(1.5f);
        ASSERT_EQ(player->Params()->CurrentFightState(), FS::none);
        // Health is refilled so that the hit taken in one case does not carry over into the next.
        player->Params()->SetParametr(SP::currentHealth, 100.0f);
    }
}

TEST_F(UserControllerTest, AttackersAreListedOnceAndDroppedWhenDisabledOrDead) {
    CharacterController& a = SpawnHuman({5, 0, 0}, kTownsmanTemplate);
    CharacterController& b = SpawnHuman({-5, 0, 0}, kTownsmanTemplate);
    UserController::AddAttacker(&a);
    UserController::AddAttacker(&b);
    UserController::AddAttacker(&a);
    // The second entry of the same attacker changes neither the length nor the order of the list.
    ASSERT_EQ(UserController::PlayerAttackers(), (std::vector<CharacterController*>{&a, &b}));
    EXPECT_TRUE(UserController::AnyAttackPlayer());
    a.node()->SetActive(false);
    EXPECT_EQ(UserController::PlayerAttackers(), (std::vector<CharacterController*>{&b}));
    EXPECT_TRUE(UserController::AnyAttackPlayer());
    b.Params()->SetParametr(SP::currentHealth, 0.0f);
    // This is asked before the list is read again, so the question itself has to leave out the
    // dead attacker.
    EXPECT_FALSE(UserController::AnyAttackPlayer());
    EXPECT_TRUE(UserController::PlayerAttackers().empty());
}

// ---- the camera rig --------------------------------------------------------------------

TEST_F(UserControllerTest, IdleRigSitsTwoMetresUpAndBackAndDriftsBackWhileWalkingAway) {
    Seconds(3.0f);
    const Vector3 look = rig->lookVector;
    const Vector3 feet = player->Position();
    // The rig goes 2 m up from the feet and then 2 m back along the look. As the look points 10
    // degrees down, going back also raises it by 2 * 0.17, to about 2.35 m.
    EXPECT_NEAR((RigPos() - (feet + Vector3::up() * 2.0f - look * 2.0f)).magnitude(), 0.0f, 0.05f);
    EXPECT_LT(look.y, -0.15f) << "looking 10 degrees down";
    EXPECT_NEAR(Vector3::Angle(rig->node()->forward(), look), 0.0f, 0.5f);
    // Walking along the camera's forward: the goal is 1 m further back, reached at 1 m/s.
    Stick(0, 1);
    Seconds(0.5f);
    // From the resting -2, half a second at 1 m/s gives -2.5. Another 1.5 s would lead to -4, but
    // the offset stops at its goal of -3.
    EXPECT_NEAR(rig->_camOffsets.z, -2.5f, 0.1f);
    Seconds(1.5f);
    EXPECT_NEAR(rig->_camOffsets.z, -3.0f, 0.05f);
    Stick(0, 0);
    Seconds(1.0f);  // the body slows down first
    Seconds(1.5f);
    EXPECT_NEAR(rig->_camOffsets.z, -2.0f, 0.05f);
}

TEST_F(UserControllerTest, AWallBetweenHeadAndRigPutsTheRigAtTheHeadUntilTheLineClears) {
    Seconds(3.0f);
    const Vector3 clear = RigPos();
    // The wall spans z = -1.3 to -1.1, between the head at z = 0 and the rig about 2 m behind it.
    engine::Node* wall = Box({0, 2, -1.2f}, {4, 4, 0.2f});
    Seconds(0.1f);
    // While the view is blocked the rig sits at head height, 0.2 m ahead along the look.
    const Vector3 eye = player->Position() + Vector3::up() * player->Height() + rig->lookVector * 0.2f;
    EXPECT_NEAR((RigPos() - eye).magnitude(), 0.0f, 1e-3f);
    scene->DestroyImmediate(wall);
    Seconds(0.1f);
    // In 0.1 s the walking drift of 1 m/s would cover only 0.1 m, so the rig must jump back to its
    // old place and not glide there.
    EXPECT_NEAR((RigPos() - clear).magnitude(), 0.0f, 1e-3f);
}

TEST_F(UserControllerTest, PitchIsClampedAndSettlesAtTenDegreesInLockOn) {
    Steps(2);
    VirtualInput::SetAxis("Mouse Y", -100.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(CameraController::_xWorldAxis, 45.0f);
    VirtualInput::SetAxis("Mouse Y", 100.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(CameraController::_xWorldAxis, -45.0f);
    // Leaves the pitch at 45 degrees, so lock-on has a long way to bring it to 10. The axis is
    // then zeroed because it would keep its value.
    VirtualInput::SetAxis("Mouse Y", -100.0f);
    Steps(1);
    VirtualInput::SetAxis("Mouse Y", 0.0f);
    // Lock-on: a selected opponent in melee pulls the pitch to 10 degrees and the yaw
    // toward it, whatever "Mouse X" says.
    CharacterController& foe = SpawnHuman({4, 0, 4}, kTownsmanTemplate, 180.0f);
    Arm(*player);
    player->Params()->SetCurrentFightState(FS::melee);
    GraphicsSettings::UseCameraOffsetInMeleeFighting = false;
    player->SetSelectedObjID(foe.Params()->UniqID());
    VirtualInput::SetAxis("Mouse X", 5.0f);
    Seconds(3.0f);
    // This is a static setting, so it is put back before the checks.
    GraphicsSettings::UseCameraOffsetInMeleeFighting = true;
    EXPECT_FLOAT_EQ(CameraController::_xWorldAxis, 10.0f);
    // The foe stands at (4, 4) from the hero, which is a yaw of 45 degrees. The yaw may have run
    // below zero, so it is first brought into 0 to 360: -315 becomes 45.
    EXPECT_NEAR(std::fmod(CameraController::_yWorldAxis + 360.0f, 360.0f), 45.0f, 8.0f);
}

TEST_F(UserControllerTest, LyingInBedTheRigKeepsItsPlace) {
    Seconds(3.0f);
    const Vector3 before = RigPos();
    // The state is reported directly, without a bed, and the body is then moved by hand. This
    // tests the rig's reaction alone.
    player->OnSurfStateChanged(SurfaseStates::Interaction);
    player->node()->SetPosition({3, 0.5f, 3});
    Seconds(1.0f);
    // Exact equality is meant: the rig must not be moved at all, not merely come to rest nearby.
    EXPECT_EQ(RigPos(), before);
}
