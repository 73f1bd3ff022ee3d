// The character body: binding, the per-step order, walking, pushes, melee spacing and
// the damage, death and revival hooks.
#include "CharacterFixture.hpp"

#include "character/CharcterUpdateHandler.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"

using namespace QVTPC;
using engine::Vector3;

// The first checks run before any step, so the collider, rigidbody, handlers and table entry must
// all be in place when Spawn returns. The ten steps then show that standing still changes nothing.
TEST_F(CharacterTest, NewPlayerControllerStandsOnGroundWithItsHandlerBeforeTheFirstStep) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    // SetUp resets the registry, so the first human created gets id 0, the id the player goes by
    // in these tests.
    ASSERT_EQ(cc.Params()->UniqID(), 0);
    EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
    EXPECT_NE(dynamic_cast<MoveOnGroundUpdHandler*>(cc.MoveUpdHandler()), nullptr);
    EXPECT_NE(dynamic_cast<SurfaceCheckerUpdHandler*>(cc.SurfChecker()), nullptr);
    EXPECT_EQ(CharacterController::GetController(cc.Params()), &cc);
    EXPECT_EQ(cc.HumanObj(), cc.Params());
    // The body: a capsule spanning 0.5-1.8 m on the character layer, rotation frozen.
    ASSERT_NE(cc.Collider(), nullptr);
    // The capsule's ends follow from centre and height: 1.15 m minus or plus half of 1.3 m gives
    // 0.5 m and 1.8 m.
    EXPECT_FLOAT_EQ(cc.Collider()->height(), 1.3f);
    EXPECT_FLOAT_EQ(cc.Collider()->radius(), 0.25f);
    EXPECT_FLOAT_EQ(cc.Collider()->center().y, 1.15f);
    EXPECT_EQ(cc.node()->layer(), 1);
    ASSERT_NE(cc.RigBody(), nullptr);
    EXPECT_FALSE(cc.RigBody()->isKinematic());
    EXPECT_TRUE(cc.RigBody()->freezeRotation());
    EXPECT_FALSE(cc.RigBody()->useGravity());

    // Ten steps are 0.3 s of standing without input. In that time the body may neither sink nor
    // rise by more than 0.1 mm.
    Steps(10);
    // Whatever body the scene object had before is gone.
    EXPECT_EQ(cc.node()->GetComponents<engine::Collider>().size(), 1u);
    EXPECT_EQ(cc.node()->GetComponents<engine::Rigidbody>().size(), 1u);
    EXPECT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
    EXPECT_NEAR(cc.Position().y, 0.0f, 1e-4f);
}

// Walking input is held from before the fall until well after the landing, so a body that stays
// put after touching down shows the landing delay and not a lack of input.
TEST_F(CharacterTest, AfterLandingFromAFallTheCharacterCannotWalkForHalfASecond) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kPlayerTemplate);
    // The body is lifted after spawning, when its state is already onGround. The first step
    // therefore has to notice the missing ground and report inAir, which is what states.front()
    // checks later.
    cc.node()->SetPosition({0, 3, 0});
    std::vector<SurfaseStates> states;
    cc.OnCurrentSurfStateChanged.Subscribe([&](SurfaseStates s) { states.push_back(s); });
    int landings = 0;
    GlobalTPCEvents::OnLanding.Subscribe([&](Vector3) { ++landings; });
    cc.SetMoveVector({0, 0, 1});
    // Falls until it lands, then stays put for 0.5 s despite full input.
    int guard = 0;
    // This step has to come before the loop: the state is still onGround here, so the loop would
    // end at once without a fall. The guard allows 200 more steps (6 s), so a body that does not
    // land fails the assertion instead of hanging the test.
    Steps(1);
    EXPECT_EQ(cc.CurSurfState(), SurfaseStates::inAir);
    while (cc.CurSurfState() != SurfaseStates::onGround && guard++ < 200) Steps(1);
    ASSERT_EQ(cc.CurSurfState(), SurfaseStates::onGround);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), SurfaseStates::inAir);
    EXPECT_EQ(landings, 1);
    // The landing point is kept because the held input may already have carried the body forward
    // in the air. The later checks compare with this z and not with 0.
    const Vector3 landed = cc.Position();
    EXPECT_NEAR(landed.y, 0.0f, 1e-4f);
    Steps(15);  // 0.45 s
    EXPECT_NEAR(cc.Position().z, landed.z, 1e-3f);
    // Five more steps make 20, or 0.6 s since landing. The half second is over by then and about
    // 0.1 s of walking has to show as more than 0.1 m.
    Steps(5);
    EXPECT_GT(cc.Position().z, landed.z + 0.1f);
    // The record follows its body (as it was before the step's motion).
    cc.SetMoveVector({});
    // Two steps are needed because the record takes the position from before the step's motion.
    // With the input cleared, the first step stops the body and the second lets the record catch
    // up.
    Steps(2);
    EXPECT_NEAR(Vector3::Distance(cc.Params()->Position(), cc.Position()), 0.0f, 1e-5f);
}

// Only speeding up in the direction already travelled is eased. Starting, reversing and slowing
// take effect within one step, and the order of the inputs below walks through these cases.
TEST_F(CharacterTest, WalkingEasesUpToSpeedAndTurnsTowardTheLookVector) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    cc.SetMoveVector({0, 0, 2});  // clamped to length 1
    EXPECT_FLOAT_EQ(cc.MoveVector().magnitude(), 1.0f);
    Steps(1);
    // From rest the full speed at once (7 m/s for a townsman).
    EXPECT_NEAR(cc.RigBody()->velocity().z, 7.0f, 1e-3f);
    cc.SetMoveVector({0, 0, -1});  // reversing is immediate too
    Steps(1);
    EXPECT_NEAR(cc.RigBody()->velocity().z, -7.0f, 1e-3f);
    // Half input asks for 3.5 m/s, and slowing down to it is immediate. Full input then adds 10 x
    // 0.03 = 0.3 m/s in one step, which gives the 3.8 checked below. Had the slowing been eased,
    // the speed would still be near 7.
    cc.SetMoveVector({0, 0, -0.5f});
    Steps(1);
    cc.SetMoveVector({0, 0, -1});  // speeding up in the same direction: 10 m/s² x 0.03 s per step
    Steps(1);
    EXPECT_NEAR(cc.RigBody()->velocity().z, -3.8f, 1e-3f);

    // Turning: at most 5 rad/s, i.e. 8.6 degrees per step.
    cc.SetMoveVector({});
    cc.SetLookVector({1, 0, 0});
    Steps(1);
    EXPECT_NEAR(cc.node()->eulerAngles().y, 5.0f * 0.03f * 57.2958f, 0.05f);
    // At 8.6 degrees a step, a 90 degree turn takes eleven steps. One is done, so twenty more
    // leave time to finish and to show that the turn does not overshoot.
    Steps(20);
    EXPECT_NEAR(cc.Forward().x, 1.0f, 1e-4f);
    // Bad input is ignored.
    cc.SetMoveVector({NAN, 0, 0});
    cc.SetLookVector({0, 0, 0});
    cc.SetLookVector({INFINITY, 0, 0});
    // Refused input leaves the old value in place: the look vector still points along x after a
    // zero vector, which has no direction, and an infinite one.
    EXPECT_EQ(cc.MoveVector(), Vector3::zero());
    EXPECT_NEAR(cc.LookVector().x, 1.0f, 1e-6f);
}

// The speed is length divided by duration, with a ceiling of 10 m/s. 4 m in 0.6 s gives 6.67 m/s
// and the full 4 m. 8 m would need 13.3 m/s, so it runs at 10 and covers only 6 m, because the
// duration is not stretched to make up for the cap.
TEST_F(CharacterTest, StraightPushesRunAtLengthOverDurationCappedAtTenMetresPerSecond) {
    Ground();
    struct Case {
        float length;
        float speed;
        float travelled;
    };
    for (const Case& c : {Case{4.0f, 6.6667f, 4.0f}, Case{8.0f, 10.0f, 6.0f}}) {
        CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        cc.Push({c.length, 0, 0}, 0.6f);
        EXPECT_NEAR(cc.pushVelocity, c.speed, 1e-3f);
        EXPECT_TRUE(cc.InPushing());
        // This overload takes no centre, so the push has to be a straight one.
        EXPECT_FALSE(cc.pushRotationCenter.has_value());
        Steps(1);
        EXPECT_NEAR(cc.RigBody()->velocity().x, c.speed, 1e-3f);
        // With the step above this makes 22 steps, or 0.66 s, just past the 0.6 s push. The body
        // must have been stopped by then and not left to coast.
        Steps(21);
        EXPECT_FALSE(cc.InPushing());
        EXPECT_EQ(cc.RigBody()->velocity(), Vector3::zero());
        // 0.6 s at that speed (the last step of the push stops the body).
        EXPECT_NEAR(cc.Position().x, c.travelled, c.speed * 0.03f + 0.05f) << c.length;
        // Removing the record also takes its handler and scene object through the fixture's
        // OnRemoved subscription. The step after it lets the scene object go, so the next case
        // starts from the origin without an old body in the way.
        TPCObjectsManager::Remove(cc.Params()->UniqID());
        Steps(1);
    }
}

// With a centre given, the angle of the push decides its path: across the line to the centre it
// becomes an arc, mostly along that line it stays straight. Both sides are tried, as are pushes
// toward and away from the centre.
TEST_F(CharacterTest, SidewaysPushCirclesTheCentreOthersAreStraight) {
    Ground();
    const Vector3 centre{0, 0, 2};
    struct Case {
        float angle;  // between the push and the line to the centre
        bool circles;
    };
    for (const Case& c : {Case{90, true}, Case{30, false}, Case{150, false}, Case{-90, true}}) {
        CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        // At angle 0 the push would point straight at the centre, 2 m along z. An angle of 90
        // turns it to +x, -90 to -x, and 150 points it mostly away from the centre.
        const Vector3 v = engine::Quaternion::AngleAxis(c.angle, Vector3::up()) * Vector3(0, 0, 2);
        cc.Push(centre, v, 0.6f);
        EXPECT_EQ(cc.pushRotationCenter.has_value(), c.circles) << c.angle;
        // 2 m in 0.6 s is 3.33 m/s. Only the size is compared, so the sign of pushVelocity is left
        // open for the circling cases.
        EXPECT_NEAR(std::fabs(cc.pushVelocity), 3.3333f, 1e-3f);
        // Ten steps are 0.3 s, half of the push, so the position is read while the body is still
        // under way.
        Steps(10);
        const Vector3 p = cc.Position();
        if (c.circles) {
            // Around the centre, sideways in the push's direction, not off along a line.
            EXPECT_NEAR(Vector3::Distance(p, centre), 2.0f, 0.6f) << c.angle;
            // The product is positive when the body went to the side it was pushed to, so one
            // check serves both 90 and -90.
            EXPECT_GT(p.x * v.x, 0.0f) << c.angle;
            // A straight sideways push would leave z at 0. The gain in z is what tells the arc
            // from a line.
            EXPECT_GT(p.z, 0.3f) << c.angle;
        } else {
            // This is the position projected on the push direction. Its distance from the real
            // position is the sideways drift, which a straight push must keep under 2 cm.
            const Vector3 along = v.normalized() * Vector3::Dot(p, v.normalized());
            EXPECT_NEAR(Vector3::Distance(p, along), 0.0f, 0.02f) << c.angle;
        }
        TPCObjectsManager::Remove(cc.Params()->UniqID());
        Steps(1);
    }
}

// The spacing has to come out the same whether one or both fighters close in, so it cannot depend
// on the opponent's own movement.
TEST_F(CharacterTest, MeleeFightersWalkingIntoEachOtherStopAtOnePointTwoMetres) {
    Ground();
    // Both walking at each other, and one walking at an opponent who stands still.
    for (bool bothWalk : {true, false}) {
        CharacterController& a = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        CharacterController& b = SpawnHuman({0, 0, 6}, kTownsmanTemplate);
        for (auto [me, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            // Both fighters are put in melee and select each other before either moves. The
            // selection gives them an opponent to keep distance from and to face.
            me->Params()->SetCurrentFightState(LifeObject::FightingStates::melee);
            me->SetSelectedObjID(other->Params()->UniqID());
            ASSERT_EQ(me->SelectedObject(), other->node());
        }
        a.SetMoveVector({0, 0, 1});
        if (bothWalk) b.SetMoveVector({0, 0, -1});
        // The gap has to shrink from 6 m to 1.2 m. Even one walker at 7 m/s needs only about 0.7 s
        // for that, so for the rest of the 2 s the fighters press on against the limit.
        Seconds(2.0f);
        EXPECT_NEAR(Vector3::Distance(a.Position(), b.Position()), 1.2f, 0.05f) << bothWalk;
        // They stay there (no rocking back and forth) and face each other.
        Steps(1);
        EXPECT_NEAR(Vector3::Distance(a.Position(), b.Position()), 1.2f, 0.05f) << bothWalk;
        // Neither fighter was given a look vector here, so the facing comes from the selected
        // opponent.
        EXPECT_NEAR(a.Forward().z, 1.0f, 1e-3f);
        EXPECT_NEAR(b.Forward().z, -1.0f, 1e-3f);
        TPCObjectsManager::Remove(a.Params()->UniqID());
        TPCObjectsManager::Remove(b.Params()->UniqID());
        Steps(1);
    }
}

// Steering sets the move vector and, optionally, the look vector. While it holds, the ordinary
// setters have no effect on what the character reads back.
TEST_F(CharacterTest, SteeringHoldsTheVectorsAgainstTheBrainUntilReleased) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    ASSERT_TRUE(cc.SetSteering({2, 0, 0}, Vector3{0, 0, -1}));
    EXPECT_FLOAT_EQ(cc.MoveVector().x, 1.0f);
    cc.SetMoveVector({0, 0, 1});  // what a brain writes
    cc.SetLookVector({1, 0, 0});
    EXPECT_FLOAT_EQ(cc.MoveVector().x, 1.0f);
    EXPECT_FLOAT_EQ(cc.LookVector().z, -1.0f);
    EXPECT_FALSE(cc.SetSteering({NAN, 0, 0}, std::nullopt));
    // The move part is valid here, but the zero look vector makes the whole call fail. Had the
    // move part been taken, MoveVector().x would now be 0.
    EXPECT_FALSE(cc.SetSteering({0, 0, 0}, Vector3{0, 0, 0}));
    EXPECT_FLOAT_EQ(cc.MoveVector().x, 1.0f);  // a refused steering changes nothing
    Steps(5);
    EXPECT_GT(cc.Position().x, 0.5f);
    cc.ClearSteering();
    // Releasing the steering clears the move vector. It does not bring back the z input that was
    // written while steering held, so a brain has to write its input again.
    EXPECT_EQ(cc.MoveVector(), Vector3::zero());
    cc.SetMoveVector({0, 0, 1});
    EXPECT_FLOAT_EQ(cc.MoveVector().z, 1.0f);
}

// Deactivating the node must undo both links to the record, the lookup entry and the damage
// subscription, and activating it must restore them. The record itself stays alive throughout.
TEST_F(CharacterTest, ADisabledSceneObjectStopsListeningAndListensAgainWhenEnabled) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    LifeObject* record = cc.Params();
    cc.node()->SetActive(false);
    EXPECT_EQ(CharacterController::GetController(record), nullptr);
    EXPECT_EQ(record->OnDamage.count(), 0u);
    cc.node()->SetActive(true);
    EXPECT_EQ(CharacterController::GetController(record), &cc);
    // Source -1 stands for no attacker. The blow only has to reach the controller, which answers
    // by requesting the Damage action.
    DamageParameters blow(-1, record->UniqID(), 1.0f);
    record->SetDamage(blow);
    EXPECT_EQ(cc.AvalibleActions().LastAction(), CCSingleActions::Damage);
}

// The slowdown is a switch at zero and not a gradual scale: 3e-8 still counts as energy and gives
// the full 7 m/s, while 0 and a negative value give 7 x 0.33 = 2.31 m/s.
TEST_F(CharacterTest, WalkingSlowsOnlyWhenTheDodgeEnergyIsSpent) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    ActionsEnergy& dodge = cc.AvalibleActions().GetEnergyData(CCSingleActions::DodgeBack);
    struct Case {
        float energy;
        float speed;
    };
    for (const Case& c : {Case{1.0f, 7.0f}, Case{0.1f, 7.0f}, Case{3e-8f, 7.0f}, Case{0.0f, 2.31f},
                          Case{-0.2f, 2.31f}}) {
        dodge.Current = c.energy;
        // The body is brought to rest between cases because only a start from rest reaches the new
        // speed in one step. Speeding up while already walking would be eased.
        cc.SetMoveVector({});
        Steps(1);
        cc.SetMoveVector({1, 0, 0});
        Steps(1);
        EXPECT_NEAR(cc.RigBody()->velocity().x, c.speed, 1e-3f) << c.energy;
    }
}

TEST_F(CharacterTest, MeleeSelectionIsKeptWithinTenMetresAndLostBeyond) {
    Ground();
    for (float distance : {9.9f, 10.5f}) {
        CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        CharacterController& foe = SpawnHuman({distance, 0, 0}, kTownsmanTemplate);
        cc.Params()->SetCurrentFightState(LifeObject::FightingStates::melee);
        cc.SetSelectedObjID(foe.Params()->UniqID());
        Steps(3);
        if (distance < 10.0f) {
            EXPECT_EQ(cc.SelectedObjID(), foe.Params()->UniqID());
            EXPECT_NEAR(cc.LookVector().x, 1.0f, 1e-4f);
            // Three steps at 0.15 rad turn the character 0.45 rad from z toward x, which makes
            // Forward().x about 0.43. Full alignment is not expected yet.
            EXPECT_GT(cc.Forward().x, 0.3f);
        } else {
            EXPECT_EQ(cc.SelectedObjID(), -1);
            EXPECT_EQ(cc.SelectedObject(), nullptr);
        }
        TPCObjectsManager::Remove(cc.Params()->UniqID());
        TPCObjectsManager::Remove(foe.Params()->UniqID());
        Steps(1);
    }
}

// The effect event, the action request and the stun are checked without a step after the blow, so
// the controller must handle the damage inside SetDamage.
TEST_F(CharacterTest, DamageRaisesTheEffectEventStunsAndRequestsTheHitReaction) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    CharacterController& foe = SpawnHuman({3, 0, 0}, kTownsmanTemplate);
    Steps(1);
    std::vector<Vector3> points, dirs;
    CharacterController::GlobalOnDamageEffect.Subscribe([&](const DamageParameters&, Vector3 p, Vector3 d) {
        points.push_back(p);
        dirs.push_back(d);
    });
    // The last argument, 0.4, is the stun time in seconds. It shows up again as DelayToWork on the
    // movement handler.
    DamageParameters blow(foe.Params()->UniqID(), cc.Params()->UniqID(), 5.0f, true, 0.4f);
    cc.Params()->SetDamage(blow);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].y, 0.9f, 1e-4f);  // half the height
    EXPECT_NEAR(dirs[0].x, 1.0f, 1e-4f);    // toward the attacker
    EXPECT_EQ(cc.LastDamage.Source, foe.Params()->UniqID());
    EXPECT_EQ(cc.AvalibleActions().LastAction(), CCSingleActions::Damage);
    EXPECT_FLOAT_EQ(cc.MoveUpdHandler()->DelayToWork, 0.4f);
    // Stunned: no walking for the stun time.
    cc.SetMoveVector({0, 0, 1});
    // Twelve steps are 0.36 s, still inside the 0.4 s stun. Three more make 0.45 s, so the held
    // input has just begun to move the body.
    Steps(12);
    EXPECT_NEAR(cc.Position().z, 0.0f, 1e-3f);
    Steps(3);
    EXPECT_GT(cc.Position().z, 0.05f);
}

// Death has to switch off collision, selection, looking and walking. Revival is checked for the
// capsule and the Revive action only.
TEST_F(CharacterTest, TheDeadLoseTheirCapsuleAndSteeringUntilRevived) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    CharacterController& other = SpawnHuman({2, 0, 0}, kTownsmanTemplate);
    cc.SetSelectedObjID(other.Params()->UniqID());
    cc.SetLookVector({0, 0, 1});
    // The damage is far beyond a townsman's health, so a single blow kills and the Death action
    // follows within the same call.
    DamageParameters kill(-1, cc.Params()->UniqID(), 1e9f);
    cc.Params()->SetDamage(kill);
    ASSERT_TRUE(cc.Params()->IsDead());
    EXPECT_EQ(cc.AvalibleActions().LastAction(), CCSingleActions::Death);
    EXPECT_FALSE(cc.Collider()->enabled());
    EXPECT_EQ(cc.SelectedObjID(), -1);
    cc.SetLookVector({1, 0, 0});  // ignored
    EXPECT_NEAR(cc.LookVector().z, 1.0f, 1e-6f);
    cc.SetMoveVector({1, 0, 0});
    // The move vector is read only after steps have run, so this shows that input written to a
    // dead character is gone by then and did not move the body.
    Steps(5);
    EXPECT_EQ(cc.MoveVector(), Vector3::zero());
    EXPECT_NEAR(cc.Position().x, 0.0f, 1e-3f);

    cc.Params()->Resurrection();
    EXPECT_TRUE(cc.Collider()->enabled());
    EXPECT_EQ(cc.AvalibleActions().LastAction(), CCSingleActions::Revive);
}

// The two halves take the pair apart in opposite orders: first the scene object goes while the
// record stays, then the record goes while the scene object is still there.
TEST_F(CharacterTest, ControllerLeavesTheTableWithItsSceneObjectAndARemovedRecordIsNotTouched) {
    Ground();
    CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
    LifeObject* record = cc.Params();
    const int id = record->UniqID();
    ASSERT_EQ(CharacterController::GetController(record), &cc);
    // Only the visible side is removed here. The record remains in the registry, which is why its
    // listener count can still be read after the step.
    ObjectsHandlers::RemoveVisibleHandler(id);
    Steps(1);
    EXPECT_EQ(CharacterController::GetController(record), nullptr);
    EXPECT_TRUE(CharacterController::_allControllers.empty());
    EXPECT_EQ(record->OnDamage.count(), 0u);

    // A record removed while its scene object still exists (it goes at the end of the frame).
    ObjectsHandlers::AddVisibleHandler(id);
    ASSERT_NE(CharacterController::GetController(record), nullptr);
    TPCObjectsManager::Remove(id);
    // The removed record is collected before the steps in which the scene object goes, so the
    // controller has to leave the table without using it. From here on the test must not use the
    // record pointer either, and it checks only the table.
    TPCObjectsManager::CollectRemoved();
    Steps(2);
    EXPECT_TRUE(CharacterController::_allControllers.empty());
}
