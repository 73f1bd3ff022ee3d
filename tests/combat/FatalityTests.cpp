// The slow-motion camera of finishing blows on real bodies: what is predicted and for
// whom, the sequences' real-time lengths and time scales, their camera moves, the arrow
// ride, how often they play by the player's option, and that every way out of a sequence
// (its end, a tap, a resurrection, a new sequence, a body that goes away, the component
// going away) gives back normal speed.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "character/CameraController.hpp"
#include "combat/ArrowController.hpp"
#include "combat/CameraFatalityEffect.hpp"
#include "combat/CharContrActions.hpp"
#include "combat/FatalityDetector.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "environment/TimeScaleManager.hpp"
#include "tests/character/CharacterFixture.hpp"
#include "tests/support/ScopedDataDir.hpp"

namespace {

using QVTPC::CameraFatalityEffect;
using QVTPC::CharacterController;
using QVTPC::DamageParameters;
using QVTPC::FatalityData;
using QVTPC::FatalityDetector;
using QVTPC::GameplaySettings;
using QVTPC::GlobalSettings;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using QVTimeScale::TimeScaleManager;
using engine::Vector3;
using A = QVTPC::CCSingleActions;
using Seq = CameraFatalityEffect::Sequence;
using SP = LifeObject::SpecifedParams;
using DP = LifeObject::DependetParams;
using FS = LifeObject::FightingStates;

// Plays finishing blows on real bodies and measures what the slow-motion camera does to time, lens
// and camera. A blow or an arrow goes through FatalityDetector as a prediction, a death as a
// fatality, and CameraFatalityEffect turns these into sequences that change the time scale. Victim
// leaves a townsman one blow from death, Kill causes the death directly, and Watch runs frames and
// records how long each time scale lasted in real time. Detector, effect, time scale and settings
// share static state, so the fixture resets it around each test, and most tests end by checking
// that normal speed is back.
constexpr int kShortSword = 2000;  // one-handed: reach 2 m
constexpr int kWoodAxe = 2023;     // two-handed: reach 3 m

// One stretch of frames at one time scale.
struct Stretch {
    float scale;
    float realSeconds;
    // A change of this flag starts a new stretch even at the same time scale, so a ride and a kill
    // that is watched from afar stay apart.
    bool cameraBlocked;
};

// Holds the player, one detector and one camera with the effect. The player starts at the origin
// with a sword in melee stance, ready to strike along z.
class FatalityTest : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // The data folder is set up before the option cache is cleared, so an option read
        // afterwards cannot come from an earlier test's cache.
        dataDir.emplace("skv-fatality");
        GameplaySettings::ResetOptionCache();
        QVTPC::CharContrActions::ResetStaticEvents();
        FatalityDetector::ResetStaticEvents();
        CameraFatalityEffect::ResetStatics();
        TimeScaleManager::Reset();
        GlobalSettings::Reset();
        // Critical hits and miss delays are switched off so that a blow has one fixed result.
        // Victim relies on this when it works out the health to leave.
        GlobalSettings::Inst().GPSettings.CriticalAttackChance = 0.0f;
        GlobalSettings::Inst().GPSettings.DelayOnMissChance = 0.0f;
        Ground(0.0f, 200.0f);
        // The player first, so that it takes identity 0.
        player = &Fighter({0, 0, 0}, 0.0f);
        // Many calls below pass the literal 0 as the player's identity, so another value would
        // make the tests act on the wrong record.
        ASSERT_EQ(player->Params()->UniqID(), 0);
        detector = &scene->CreateNode("Detector")->AddComponent<FatalityDetector>();
        camera = scene->CreateNode("Camera");
        effect = &camera->AddComponent<CameraFatalityEffect>();
    }
    void TearDown() override {
        QVTPC::CharContrActions::ResetStaticEvents();
        FatalityDetector::ResetStaticEvents();
        CameraFatalityEffect::ResetStatics();
        GlobalSettings::Reset();
        CharacterTest::TearDown();
        // The time scale and the option cache are cleared after the base teardown, so that
        // anything it leaves in them is wiped too. The data folder goes last.
        TimeScaleManager::Reset();
        GameplaySettings::ResetOptionCache();
        dataDir.reset();
    }

    // Builds an armed character that is already in melee stance, because a blow is predicted only
    // in that stance. The weapon is given to the character before it is equipped.
    CharacterController& Fighter(const Vector3& pos, float yaw, int tmpl = kPlayerTemplate, int weapon = kShortSword) {
        CharacterController& cc = SpawnHuman(pos, tmpl, yaw);
        auto* hum = cc.HumanObj();
        hum->SetParametr(SP::strength, 3.0f);
        auto* w = TPCObjectsManager::CreatNewWeapon(pos, engine::Quaternion::identity(), weapon);
        w->StartUse(hum->UniqID());
        EXPECT_TRUE(hum->TryEquip(*w));
        hum->SetCurrentFightState(FS::melee);
        return cc;
    }
    // A townsman 1.5 m in front of the player, facing it, one blow from death.
    CharacterController& Victim(const Vector3& pos = {0, 0, 1.5f}) {
        CharacterController& v = Fighter(pos, 180.0f, kTownsmanTemplate);
        // The health left is half of attack minus defence: if a blow takes 10 points, the victim
        // keeps 5 and one hit kills it. This needs the player's attack to exceed the victim's
        // defence.
        const float blow = player->Params()->GetParametr(DP::attackCurrent) - v.Params()->GetParametr(DP::defenceCurrent);
        v.Params()->SetParametr(SP::currentHealth, blow * 0.5f);
        return v;
    }
    // The camera `d` metres to the side of `who`, looking at it.
    void CameraAt(CharacterController& who, float d) {
        // The offset is along x only, so d is the exact distance to the character, which is what
        // decides whether the camera moves during a kill.
        camera->SetPosition(who.Position() + Vector3{d, 0.0f, 0.0f});
        camera->LookAt(who.Position());
    }
    void Settle() {
        // Run after spawning and before a fight is judged. It ends with a calculator cycle, as
        // does the later test that moves an enemy by hand.
        Seconds(1.05f);
        TPCObjectsManager::RunCalculatorCycle();
    }
    // Writes the damage straight into the victim's record, past the action queue, so the death
    // comes without the prediction a swing would cause. The source is the killer's identity, with
    // 0 for the player.
    void Kill(CharacterController& victim, int source) {
        DamageParameters d(source, victim.Params()->UniqID(), 100000.0f);
        victim.Params()->SetDamage(d);
        ASSERT_TRUE(victim.Params()->IsDead());
    }
    // One tap of the screen, held for one frame.
    void Tap() {
        // Press and release are both fed in, each followed by a new input frame, so that two calls
        // count as two separate taps and not as one long press.
        engine::Input::OnMouseButton(0, true);
        engine::Input::NewFrame(kStep);
        Watch(kStep);
        engine::Input::OnMouseButton(0, false);
        engine::Input::NewFrame(kStep);
    }
    // By the table in the option test, 0 never shows the player's kills, 2 shows one in 10 seconds
    // and 3 shows them all.
    void SetOption(int frequency) { GameplaySettings::SetSlowMotionEffectFrequency(frequency); }

    // Runs frames for `realSeconds` and returns the stretches of equal time scale seen
    // after each frame.
    std::vector<Stretch> Watch(float realSeconds) {
        std::vector<Stretch> out;
        // Adding a half rounds to the nearest whole frame, so Watch(kStep) runs exactly one frame
        // even if the division falls slightly short of 1.
        const int frames = static_cast<int>(realSeconds / kStep + 0.5f);
        for (int i = 0; i < frames; ++i) {
            loop->RunFrame(kStep);
            // Read after the frame, so a sequence that starts during a frame already has that
            // frame counted at its scale.
            const float s = engine::Time::timeScale();
            const bool blocked = CameraFatalityEffect::BlockCameraController;
            if (out.empty() || out.back().scale != s || out.back().cameraBlocked != blocked)
                out.push_back({s, 0.0f, blocked});
            // Real time is added whatever the scale. One second recorded at 0.1 moves the game by
            // only a tenth of a second.
            out.back().realSeconds += kStep;
        }
        return out;
    }
    // The stretches slower than normal.
    static std::vector<Stretch> Slow(const std::vector<Stretch>& all) {
        std::vector<Stretch> out;
        // Order is kept and neighbours are not joined, so a return to normal speed between two
        // slow spells still leaves two entries.
        for (const Stretch& s : all)
            if (s.scale < 1.0f) out.push_back(s);
        return out;
    }
    static void ExpectNormalSpeed() {
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
        EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.03f);
        // A scale of 1 alone would not show that a sequence withdrew its request, so the manager
        // must also hold none.
        EXPECT_EQ(TimeScaleManager::Count(), 0u);
        EXPECT_FALSE(CameraFatalityEffect::BlockCameraController);
    }

    std::optional<skvtest::ScopedDataDir> dataDir;
    CharacterController* player = nullptr;
    FatalityDetector* detector = nullptr;
    engine::Node* camera = nullptr;
    CameraFatalityEffect* effect = nullptr;
};

TEST_F(FatalityTest, AFinishingBlowIsSlowedThenTheKillIsShownByTheCameraDistance) {
    struct Case {
        float cameraDistance;
        float killSeconds;  // real time at 0.1; closer than 7 m the camera moves
        bool cameraMoves;
    } cases[] = {{8.0f, 2.0f, false}, {6.0f, 4.0f, true}, {5.0f, 4.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraDistance);
        CharacterController& victim = Victim({0, 0, 1.5f});
        Settle();
        CameraAt(victim, c.cameraDistance);
        const Vector3 camStart = camera->position();
        const float fov = effect->FieldOfView();
        std::vector<FatalityData> predicted, killed;
        // The lambdas write to vectors that live for one pass of the loop, so both tokens are kept
        // and unsubscribed before the pass ends.
        const auto t1 = FatalityDetector::OnBeforeFatality.Subscribe([&](const FatalityData& d) { predicted.push_back(d); });
        const auto t2 = FatalityDetector::OnFatality.Subscribe([&](const FatalityData& d) { killed.push_back(d); });
        float minFov = fov;

        ASSERT_TRUE(player->AvalibleActions().DoActions(A::SimpleAttack)) << player->AvalibleActions().LastRefusal();
        // No frame has run yet: the prediction must arrive while the attack is being accepted, so
        // that time is slow before the blow lands.
        ASSERT_EQ(predicted.size(), 1u);
        EXPECT_EQ(predicted[0].Source.get(), player);
        EXPECT_EQ(predicted[0].Target.get(), &victim);
        // The target transform carries the arrow during a ride, so it is empty for a melee blow.
        EXPECT_FALSE(predicted[0].TargetTransform);

        std::vector<Stretch> seen;
        bool moved = false;
        for (int i = 0; i < 400; ++i) {
            // Frames are run one at a time so that lens and camera can be sampled after each. A
            // single-frame Watch cannot see its predecessor, so equal neighbours are joined again
            // here.
            for (const Stretch& s : Watch(kStep)) {
                if (!seen.empty() && seen.back().scale == s.scale && seen.back().cameraBlocked == s.cameraBlocked)
                    seen.back().realSeconds += s.realSeconds;
                else
                    seen.push_back(s);
            }
            minFov = std::min(minFov, effect->FieldOfView());
            moved = moved || Vector3::Distance(camera->position(), camStart) > 0.05f;
        }
        EXPECT_TRUE(victim.Params()->IsDead());
        ASSERT_EQ(killed.size(), 1u);
        EXPECT_EQ(killed[0].Target.get(), &victim);

        const auto slow = Slow(seen);
        // The swing and the kill must be two separate spells. In game time they are short: 1 s at
        // 0.2 is 0.2 s, and 4 s at 0.1 is 0.4 s.
        ASSERT_EQ(slow.size(), 2u);
        EXPECT_FLOAT_EQ(slow[0].scale, 0.2f);
        EXPECT_NEAR(slow[0].realSeconds, 1.0f, 0.07f);
        EXPECT_FALSE(slow[0].cameraBlocked);
        EXPECT_FLOAT_EQ(slow[1].scale, 0.1f);
        EXPECT_NEAR(slow[1].realSeconds, c.killSeconds, 0.07f);
        EXPECT_EQ(slow[1].cameraBlocked, c.cameraMoves);
        EXPECT_EQ(moved, c.cameraMoves);
        EXPECT_LT(minFov, fov * 0.9f) << "zoomed in";
        EXPECT_NEAR(effect->FieldOfView(), fov, 1e-4f) << "the lens is back";
        ExpectNormalSpeed();

        FatalityDetector::OnBeforeFatality.Unsubscribe(t1);
        FatalityDetector::OnFatality.Unsubscribe(t2);
        // The next case is past the interval of the default option.
        TPCObjectsManager::Remove(victim.Params()->UniqID());
        Seconds(11.0f);
    }
}

TEST_F(FatalityTest, PredictionNeedsTheBlowToKillThePlayerInvolvedAndAMeleeStance) {
    int predicted = 0;
    // The subscription is left to the ResetStaticEvents call in TearDown, which drops it before
    // anything else there can fire it.
    FatalityDetector::OnBeforeFatality.Subscribe([&](const FatalityData&) { ++predicted; });
    CharacterController& victim = Victim({0, 0, 1.5f});
    // Two townsmen at 20 m from the player: neither is the player.
    CharacterController& a = Fighter({20, 0, 0}, 0.0f, kTownsmanTemplate);
    // This victim is as close to death and as near to its attacker as the player's own, so the
    // absence of the player is the one thing left to stop a prediction in the last case.
    CharacterController& b = Victim({20, 0, 1.5f});
    Settle();
    struct Case {
        const char* what;
        CharacterController* attacker;
        float victimHealth;  // < 0: leave as is
        FS stance;
        int expected;
    } cases[] = {
        {"a blow that leaves health", player, 1000.0f, FS::melee, 0},
        {"a shot stance is not a blow", player, -1.0f, FS::shoot, 0},
        {"the killing blow", player, -1.0f, FS::melee, 1},
        {"a kill between two others far away", &a, -1.0f, FS::melee, 0},
    };
    (void)b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        predicted = 0;
        // Health and stance are put back at the end of each pass, so the killing-blow case finds
        // the victim weak again after the case that gave it 1000 health.
        const float keep = victim.Params()->GetParametr(SP::currentHealth);
        if (c.victimHealth > 0) victim.Params()->SetParametr(SP::currentHealth, c.victimHealth);
        c.attacker->Params()->SetCurrentFightState(c.stance);
        // Asked straight from the queue's event, so the blow itself never lands here.
        detector->OnCharAction(c.attacker->AvalibleActions(), A::SimpleAttack);
        EXPECT_EQ(predicted, c.expected);
        victim.Params()->SetParametr(SP::currentHealth, keep);
        c.attacker->Params()->SetCurrentFightState(FS::melee);
    }
}

TEST_F(FatalityTest, AnEnemyBlowOnThePlayerFromBeyondFiveMetresIsNotPredictedButTheDeathPlays) {
    // An axe: 3 m of reach and 2 m of lunge allowance.
    CharacterController& enemy = Fighter({0, 0, 5.5f}, 180.0f, kTownsmanTemplate, kWoodAxe);
    Settle();
    int predicted = 0;
    FatalityDetector::OnBeforeFatality.Subscribe([&](const FatalityData&) { ++predicted; });
    // With almost no health left, any blow that hurts would be fatal, so distance alone can decide
    // the answer.
    player->Params()->SetParametr(SP::currentHealth, 0.01f);
    detector->OnCharAction(enemy.AvalibleActions(), A::SimpleAttack);
    EXPECT_EQ(predicted, 0) << "5.5 m from the player";
    // At 4.5 m the same blow is predicted: beyond the reach, within the lunge allowance.
    enemy.node()->SetPosition({0, 0, 4.5f});
    enemy.Params()->SetPosition({0, 0, 4.5f});
    TPCObjectsManager::RunCalculatorCycle();
    ASSERT_LT(enemy.Params()->GetParametr(DP::attackDistMeele), 4.5f);
    detector->OnCharAction(enemy.AvalibleActions(), A::SimpleAttack);
    EXPECT_EQ(predicted, 1);

    CameraAt(*player, 30.0f);  // far: the player's own death moves the camera anyway
    Kill(*player, enemy.Params()->UniqID());
    Watch(kStep * 2);
    // Either of the two moving sequences is accepted, as the test does not fix which one is
    // played.
    EXPECT_EQ(effect->Current() == Seq::killLinear || effect->Current() == Seq::killOrbit, true);
    // The tolerance covers the two frames that have already run off the 40 s.
    EXPECT_NEAR(effect->Remaining(), 40.0f, 0.1f) << "20 s x 2 x the multiplier 1";
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
    // A tap does not skip the player's own death.
    Tap();
    Tap();
    EXPECT_NE(effect->Current(), Seq::none);
    // The death sequence runs its 40 s unless a resurrection ends it.
    Watch(20.0f);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
    player->Params()->Resurrection();
    // Checked without running a frame: the resurrection itself must end the sequence and release
    // the time scale.
    EXPECT_EQ(effect->Current(), Seq::none);
    ExpectNormalSpeed();
}

TEST_F(FatalityTest, TheOptionDecidesHowOftenKillsAreShown) {
    struct Case {
        int frequency;
        float secondKillAfter;  // game seconds after the first
        bool first, second;
    } cases[] = {
        {0, 3.0f, false, false},   // never
        {2, 3.0f, true, false},    // every 10 s
        {2, 10.5f, true, true},
        {3, 3.0f, true, true},     // always
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        SCOPED_TRACE(c.secondKillAfter);
        SetOption(c.frequency);
        CharacterController& v1 = Victim({-2, 0, 1.5f});
        CharacterController& v2 = Victim({2, 0, 1.5f});
        Settle();
        CameraAt(v1, 20.0f);
        // The cases share one scene, so the last kill shown in the previous case must be more than
        // 10 s old before this one begins.
        Seconds(11.0f);  // past any earlier sequence's interval

        // The wait before the second kill is counted in game time. After a shown kill the 3 real
        // seconds of Watch amount to only about 1.2 game seconds, 2 s at 0.1 plus 1 s at full
        // speed, and the loop makes up the rest.
        const float t0 = engine::Time::time();
        Kill(v1, 0);
        // At 20 m the kill lasts 2 s, so a window of 3 s contains the whole spell and ends at
        // normal speed.
        const auto firstSlow = Slow(Watch(3.0f));
        EXPECT_EQ(!firstSlow.empty(), c.first);
        ExpectNormalSpeed();
        while (engine::Time::time() < t0 + c.secondKillAfter) Steps(1);
        Kill(v2, 0);
        const auto secondSlow = Slow(Watch(3.0f));
        EXPECT_EQ(!secondSlow.empty(), c.second);
        ExpectNormalSpeed();

        TPCObjectsManager::Remove(v1.Params()->UniqID());
        TPCObjectsManager::Remove(v2.Params()->UniqID());
    }
    // The player's own death plays even with "never".
    SetOption(0);
    CharacterController& enemy = Fighter({5, 0, 5}, 0.0f, kTownsmanTemplate);
    Kill(*player, enemy.Params()->UniqID());
    // The option is still 0 here, so a sequence can start only because the victim is the player.
    Watch(kStep * 2);
    EXPECT_NE(effect->Current(), Seq::none);
    player->Params()->Resurrection();
    ExpectNormalSpeed();
}

TEST_F(FatalityTest, AFatalArrowOfThePlayerIsRiddenForTwoSecondsAndItsKillFollows) {
    CharacterController& victim = Victim({0, 0, 12.0f});
    Settle();
    CameraAt(victim, 30.0f);
    engine::Node* arrow = scene->CreateNode("Arrow");
    arrow->SetPosition({0, 1.5f, 1.0f});
    arrow->LookAt({0, 1.5f, 12.0f});

    // Someone else's arrow at someone else: nothing.
    CharacterController& other = Fighter({30, 0, 0}, 0.0f, kTownsmanTemplate);
    // The prediction is handed over directly, so the arrow is a plain node that the test moves
    // itself.
    detector->OnArrowPredicted(*arrow, *other.Params(), *victim.Params());
    Watch(kStep);
    EXPECT_EQ(effect->Current(), Seq::none);

    detector->OnArrowPredicted(*arrow, *player->Params(), *victim.Params());
    std::vector<Stretch> seen;
    const Vector3 step{0, 0, 0.05f};  // 1.7 m per real second at 0.1: the arrow flies slowly
    // 80 frames of 0.05 carry the arrow 4 m, from z = 1 to z = 5, well short of the victim at 12.
    // The ride therefore ends by its own time and not by a hit.
    for (int i = 0; i < 80; ++i) {
        arrow->SetPosition(arrow->position() + step);
        auto s = Watch(kStep);
        seen.insert(seen.end(), s.begin(), s.end());
        if (effect->Current() == Seq::arrowPrediction) {
            // The camera sits half a metre behind the arrow and 0.1 m to its right, looking along
            // its flight. The tolerance of 0.06 is just over one frame's movement.
            const Vector3 expected = arrow->position() - arrow->forward() * 0.5f + arrow->right() * 0.1f;
            EXPECT_LT(Vector3::Distance(camera->position(), expected), 0.06f) << "frame " << i;
            EXPECT_GT(Vector3::Dot(camera->forward(), arrow->forward()), 0.99f);
        }
    }
    float ride = 0.0f;
    // Counting only frames that are slow and have the camera blocked leaves out the time after the
    // ride, when the loop is still moving the arrow.
    for (const Stretch& s : seen)
        if (s.scale == 0.1f && s.cameraBlocked) ride += s.realSeconds;
    EXPECT_NEAR(ride, 2.0f, 0.07f);
    ExpectNormalSpeed();
    // The finished ride must let go of the arrow, so that no later sequence follows a node that
    // may be gone.
    EXPECT_FALSE(effect->Data().TargetTransform);

    // A second arrow kills during its ride: the kill sequence takes over.
    Seconds(11.0f);
    detector->OnArrowPredicted(*arrow, *player->Params(), *victim.Params());
    Watch(0.5f);
    ASSERT_EQ(effect->Current(), Seq::arrowPrediction);
    // The arrow goes first and the death follows before any frame runs, so the effect has to cope
    // with a vanished target and a new kill together.
    scene->Destroy(arrow);
    Kill(victim, 0);
    Watch(kStep * 2);
    // The ride stopped before it brought the camera near, so this is the still sequence of a
    // distant kill, and 2.5 s are enough to outlast its 2 s.
    EXPECT_EQ(effect->Current(), Seq::killWait) << "far from the camera";
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
    Watch(2.5f);
    ExpectNormalSpeed();
}

TEST_F(FatalityTest, ARealArrowOfThePlayerIsRiddenUntilItKillsAndTheKillFollows) {
    // Without gravity the arrow keeps its height of 1 m and flies straight along z at the victim.
    GlobalSettings::Inst().GPSettings.ArrowGravityAngleSpeed = 0.0f;
    CharacterController& victim = Victim({0, 0, 20.0f});
    Settle();
    CameraAt(victim, 30.0f);
    engine::Node* n = scene->CreateNode("Arrow");
    n->SetPosition({0, 1.0f, 1.0f});
    n->SetRotation(engine::Quaternion::LookRotation({0, 0, 1}));
    auto& arrow = n->AddComponent<QVTPC::ArrowController>();
    // Set up by hand as a shot of the player, with the victim as the one possible target and
    // damage far above its health.
    arrow._shooter = 0;
    arrow._posibleAttacked = {victim.Params()->UniqID()};
    arrow.damage = 100000.0f;

    std::vector<Seq> sequences;
    effect->OnSequenceChanged.Subscribe([&](Seq q) {
        sequences.push_back(q);
        if (q == Seq::arrowPrediction) {
            // When listeners hear of the ride the slow scale must already be in force, so the
            // effect has to set the scale before it announces the sequence.
            EXPECT_FLOAT_EQ(TimeScaleManager::CurrentTimeScale(), 0.1f);
        }
    });
    bool rodeBehind = false;
    for (int i = 0; i < 200 && !victim.Params()->IsDead(); ++i) {
        Watch(kStep);
        // The arrow can disappear between frames, so the handle is read anew each time and checked
        // before use.
        engine::Node* a = effect->Data().TargetTransform.get();
        if (a && effect->Current() == Seq::arrowPrediction)
            rodeBehind = rodeBehind ||
                         Vector3::Distance(camera->position(), a->position() - a->forward() * 0.5f + a->right() * 0.1f) < 0.01f;
    }
    EXPECT_TRUE(victim.Params()->IsDead());
    EXPECT_TRUE(rodeBehind);
    Watch(5.0f);
    // Expected order: the ride, then none, then the kill. The length is asserted first because the
    // next checks index the vector.
    ASSERT_GE(sequences.size(), 3u);
    EXPECT_EQ(sequences[0], Seq::arrowPrediction);
    EXPECT_EQ(sequences[1], Seq::none) << "the ride ends before the kill";
    // The ride brought the camera close to the victim: the kill moves it.
    EXPECT_TRUE(sequences[2] == Seq::killLinear || sequences[2] == Seq::killOrbit);
    ExpectNormalSpeed();
}

TEST_F(FatalityTest, OnTheThirdPersonRigTheEffectZoomsItsLensAndHoldsIt) {
    // The fixture's own camera is removed and a frame run, so that the rig is the only camera left
    // for the detector to put the effect on.
    scene->Destroy(camera);
    Steps(1);
    QVTPC::CameraController::ResetStatics();
    engine::Node* rigNode = scene->CreateNode("Rig");
    auto& rig = rigNode->AddComponent<QVTPC::CameraController>();
    ASSERT_EQ(QVTPC::CameraController::MainCameraVirtualT(), rigNode);
    CharacterController& victim = Victim({0, 0, 1.5f});
    Settle();
    // The old pointer died with the fixture's camera, so the member is pointed at the effect now
    // on the rig.
    effect = QVTPC::CameraFatalityEffect::Inst();
    ASSERT_NE(effect, nullptr) << "the detector put the effect on the rig";
    ASSERT_EQ(effect->node(), rigNode);
    const float fov = rig.fieldOfView;
    QVTPC::CameraController::BlockCameraController = false;
    // The offset of 3 and 1.5 is about 3.4 m from the victim, below the 7 m limit, so this is the
    // 4 s kill that takes over the camera.
    rigNode->SetPosition(victim.Position() + Vector3{3, 1.5f, 0});
    Kill(victim, 0);
    Watch(1.5f);
    EXPECT_TRUE(QVTPC::CameraController::BlockCameraController) << "the rig leaves the camera alone";
    // By 1.5 s the zoom has reached four fifths of the angle, for example 48 degrees from 60, and
    // is being held there.
    EXPECT_NEAR(rig.fieldOfView, fov * 0.8f, 1e-3f);
    // Together with the first 1.5 s this makes 5.5 s, past the end of the 4 s kill, so block and
    // lens must both be back.
    Watch(4.0f);
    EXPECT_FALSE(QVTPC::CameraController::BlockCameraController);
    EXPECT_NEAR(rig.fieldOfView, fov, 1e-3f);
    ExpectNormalSpeed();
    // The fixture's TearDown does not reset the rig's statics, so the test does it itself before
    // the next one runs.
    QVTPC::CameraController::ResetStatics();
}

TEST_F(FatalityTest, AKillThatIsNotShownLeavesTheRunningRideAlone) {
    CharacterController& first = Victim({-3, 0, 1.5f});
    CharacterController& second = Victim({3, 0, 1.5f});
    Settle();
    CameraAt(first, 30.0f);
    // Shown under the default option, which starts the 10 s interval that will hold back the
    // second kill.
    Kill(first, 0);
    Watch(2.5f);  // the kill's 2 s at 0.1
    ExpectNormalSpeed();
    engine::Node* arrow = scene->CreateNode("Arrow");
    arrow->SetPosition({0, 1.5f, -5});
    // The ride starts although a kill was shown only moments ago, so the interval does not hold
    // back this prediction.
    detector->OnArrowPredicted(*arrow, *player->Params(), *second.Params());
    Watch(0.5f);
    ASSERT_EQ(effect->Current(), Seq::arrowPrediction);
    // Within the 10 s of the option since the first kill: not shown.
    Kill(second, 0);
    // The refused kill must not replace the running data or cut the ride short. One second of the
    // 2 s ride has passed by the end of this wait.
    Watch(0.5f);
    EXPECT_EQ(effect->Current(), Seq::arrowPrediction);
    EXPECT_EQ(effect->Data().TargetTransform.get(), arrow) << "the camera still rides the arrow";
    // The ride then ends by its own clock: 0.5, 0.5 and 1.5 s add up to 2.5 s, more than its 2 s.
    Watch(1.5f);
    ExpectNormalSpeed();
}

TEST_F(FatalityTest, EveryWayOutOfASequenceGivesBackNormalSpeed) {
    enum class Fault { tap, killDuringKill, playerDiesDuringKill, victimRemoved, killerRemoved, effectDisabled,
                       effectDestroyed };
    struct Case {
        const char* what;
        Fault fault;
    } cases[] = {
        {"two taps skip", Fault::tap},
        {"a kill during a kill", Fault::killDuringKill},
        {"the player dies during a kill", Fault::playerDiesDuringKill},
        {"the victim is removed", Fault::victimRemoved},
        {"the killer is removed", Fault::killerRemoved},
        {"the camera effect is disabled", Fault::effectDisabled},
        {"the camera effect is destroyed", Fault::effectDestroyed},
    };
    SetOption(3);  // every kill is shown
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterController& killer = Fighter({3, 0, 0}, 0.0f, kTownsmanTemplate);
        CharacterController& victim = Victim({0, 0, 1.5f});
        CharacterController& second = Victim({-1, 0, 1.5f});
        // Identities are copied because some cases remove a body, after which its reference must
        // not be used.
        const int ids[] = {killer.Params()->UniqID(), victim.Params()->UniqID(), second.Params()->UniqID()};
        Settle();
        // 3 m is close enough for the moving kill, so each case interrupts a sequence that has the
        // camera blocked as well as the time slowed.
        CameraAt(victim, 3.0f);
        Kill(victim, 0);
        Watch(0.5f);
        ASSERT_TRUE(effect->Current() == Seq::killLinear || effect->Current() == Seq::killOrbit);
        ASSERT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
        switch (c.fault) {
            case Fault::tap:
                Tap();
                EXPECT_NE(effect->Current(), Seq::none) << "one tap is not enough";
                Tap();
                EXPECT_EQ(effect->Current(), Seq::none);
                break;
            case Fault::killDuringKill:
                // The new kill must take over the data while time stays slow, without the end of
                // the first sequence letting the world speed up.
                Kill(second, 0);
                Watch(0.5f);
                EXPECT_EQ(effect->Data().Target.get(), &second);
                EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
                break;
            case Fault::playerDiesDuringKill:
                Kill(*player, killer.Params()->UniqID());
                Watch(0.5f);
                EXPECT_EQ(effect->Data().Target.get(), player);
                // An ordinary kill lasts at most 4 s, so more than 30 s left proves that the
                // player's own 40 s death has replaced it.
                EXPECT_GT(effect->Remaining(), 30.0f);
                // This ends the long sequence and also leaves the player alive for the cases that
                // follow.
                player->Params()->Resurrection();
                break;
            case Fault::victimRemoved:
                TPCObjectsManager::Remove(victim.Params()->UniqID());
                break;
            case Fault::killerRemoved:
                // The player cannot be removed; the killer of a second kill can.
                Kill(second, killer.Params()->UniqID());
                TPCObjectsManager::Remove(killer.Params()->UniqID());
                break;
            case Fault::effectDisabled:
                effect->SetEnabled(false);
                // No frame runs after the disabling, so speed and lens must be restored within
                // that call. The effect is enabled again for the next case.
                ExpectNormalSpeed();
                EXPECT_FLOAT_EQ(effect->FieldOfView(), effect->DefFieldOfView());
                effect->SetEnabled(true);
                break;
            case Fault::effectDestroyed:
                scene->Destroy(camera);
                // The destruction takes effect during this frame. Camera and effect are then made
                // anew, since the old pointers are dead and the checks below use them.
                Watch(kStep);
                ExpectNormalSpeed();
                camera = scene->CreateNode("Camera");
                effect = &camera->AddComponent<CameraFatalityEffect>();
                break;
        }
        // Longer than the 4 s of a close kill, so a sequence that replaced the first one has also
        // run out before the shared checks.
        Watch(5.0f);
        ExpectNormalSpeed();
        EXPECT_EQ(effect->Current(), Seq::none);
        // Some cases have already removed one of the three, so each identity is looked up before
        // it is removed.
        for (int id : ids)
            if (TPCObjectsManager::Get(id)) TPCObjectsManager::Remove(id);
        Seconds(1.0f);
    }
}

}  // namespace
