// Arrows and bolts on real bodies: the shot and its ammunition, the flight (speed, sinking,
// range), hits by the head-top reach in near-list order, sticking in bones and walls, the
// cap on stopped projectiles, AutoAim, the fatal-shot prediction, and records that vanish
// or values that are not numbers while a projectile flies.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "combat/ArrowController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/WorldRecords.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using QVTPC::ArrowController;
using QVTPC::ArrowObject;
using QVTPC::AttackJob;
using QVTPC::CharacterController;
using QVTPC::GlobalSettings;
using QVTPC::GlobalTPCEvents;
using QVTPC::HumanoidObject;
using QVTPC::LifeObject;
using QVTPC::TPCObjectsManager;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using A = QVTPC::CCSingleActions;
using DP = LifeObject::DependetParams;
using SP = LifeObject::SpecifedParams;
using FS = LifeObject::FightingStates;
using CT = QVTPC::enums::CollectebleTypes;

// Template numbers passed to CreatNewWeapon and CreatNewAnimal. Archer also compares the weapon
// with kCrossbow to choose between bolts and arrows.
constexpr int kHuntingBow = 2020;
constexpr int kCrossbow = 2036;
constexpr int kDeer = 3002;

// Offers two ways into a flight: Archer builds a full shooter for tests that go through the attack
// action or ShootArrow, while Projectile places an arrow directly, so no ammunition, raised aim or
// accuracy error disturbs the numbers. Being supplies targets that are only records.
class RangedTest : public CharacterTest {
  protected:
    // The handlers, events and settings used here are static, so each test first puts them into a
    // known state. Random critical hits are turned off to keep damage repeatable, and that value
    // has to be set after Reset so that it is the one in force.
    void SetUp() override {
        CharacterTest::SetUp();
        QVTPC::CharContrActions::ResetStaticEvents();
        GlobalSettings::Reset();
        GlobalSettings::Inst().GPSettings.CriticalAttackChance = 0.0f;
        ArrowObject::HighGraphicsQuality = nullptr;
        QVTPC::RangedAttack::Install();
        Ground(0.0f, 200.0f);
    }
    // Some tests leave lambdas in these statics that capture their own locals by reference, such
    // as the list of predicted victims or the current quality case. They are dropped here, before
    // a later test could call them.
    void TearDown() override {
        AttackJob::ShootHandler = nullptr;
        ArrowController::OnFatalDamagePredicted.Clear();
        ArrowObject::HighGraphicsQuality = nullptr;
        QVTPC::CharContrActions::ResetStaticEvents();
        GlobalSettings::Reset();
        CharacterTest::TearDown();
    }

    // A humanoid at `pos` facing `yaw`, with `weapon` in its bow slot, `ammo` of the
    // matching kind, in the shooting stance.
    CharacterController& Archer(const Vector3& pos, float yaw, int weapon, int ammo, int tmpl = kTownsmanTemplate) {
        CharacterController& cc = SpawnHuman(pos, tmpl, yaw);
        HumanoidObject* hum = cc.HumanObj();
        hum->SetParametr(SP::strength, 10.0f);
        hum->SetParametr(SP::dexterity, 10.0f);
        auto* w = TPCObjectsManager::CreatNewWeapon(pos, Quaternion::identity(), weapon);
        // The weapon is given its user's id before it is equipped, and the counter test follows
        // the same order for its crossbow.
        w->StartUse(hum->UniqID());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a reference.
        EXPECT_TRUE(hum->TryEquip(*w));
        hum->AddCollectebleCount(weapon == kCrossbow ? CT::bolts : CT::arrows, ammo);
        hum->SetCurrentFightState(FS::shoot);
        // Turns the world forward by the same yaw as the body, so a yaw of 90 makes the archer
        // look along +X.
        cc.SetLookVector(Quaternion::Euler(0, yaw, 0) * Vector3::forward());
        return cc;
    }
    // A bare record of a living being (no body) at `pos` with `height`.
    LifeObject* Being(const Vector3& pos, float height = 1.8f) {
        LifeObject* b = TPCObjectsManager::CreatNewHuman(pos, 0.0f, kTownsmanTemplate);
        b->SetPosition(pos);
        // Height counts twice for hits: it places the head top above the position, and it is also
        // the radius within which an arrow hits. A being at y = 3.2 with height 1.8 has its head
        // top at y = 5, the level most hand-built arrows fly at.
        b->SetParametr(SP::height, height);
        return b;
    }
    // A projectile built by hand: at `pos` heading along `dir`, from `shooter`, able to hit
    // `targets` in that order. Range 30 m, 50 m/s unless changed.
    ArrowController& Projectile(const Vector3& pos, const Vector3& dir, int shooter, std::vector<int> targets,
                                float damage = 5.0f) {
        Node* n = scene->CreateNode("Arrow");
        n->SetPosition(pos);
        n->SetRotation(Quaternion::LookRotation(dir));
        auto& a = n->AddComponent<ArrowController>();
        // Shooter and targets are kept as ids, not pointers, so a record can be removed during the
        // flight. Tests pass -1 for no shooter and 0 for the player. The fields are filled before
        // the caller steps the scene, so the first flight step already uses them.
        a._shooter = shooter;
        a._posibleAttacked = std::move(targets);
        a.damage = damage;
        return a;
    }
    static float Health(LifeObject* l) { return l->GetParametr(SP::currentHealth); }
    // Runs the calculation that fills the near lists. ShootArrow takes its targets from the
    // shooter's list, so call this after placing the beings and before shooting.
    static void Proximity() { TPCObjectsManager::RunCalculatorCycle(); }
    // With no turn per second the heading stays level, and an arrow's place is simply 1.5 m times
    // the steps flown.
    void NoSinking() { GlobalSettings::Inst().GPSettings.ArrowGravityAngleSpeed = 0.0f; }
};

TEST_F(RangedTest, TheLastShotFiresAndTheNextIsRefused) {
    struct Case {
        int weapon;
        CT ammo;
        float speed;
        bool bowEvent;
    } cases[] = {{kHuntingBow, CT::arrows, 50.0f, true}, {kCrossbow, CT::bolts, 100.0f, false}};
    int i = 0;
    for (const Case& c : cases) {
        // Each archer stands 10 m from the one before and carries a single round, so the second
        // attack has nothing left to use.
        CharacterController& cc = Archer({10.0f * static_cast<float>(i++), 0, 0}, 0.0f, c.weapon, 1);
        HumanoidObject* hum = cc.HumanObj();
        Seconds(1.05f);
        int bow = 0, crossbow = 0;
        auto t1 = GlobalTPCEvents::OnShootBow.Subscribe([&](Vector3) { ++bow; });
        auto t2 = GlobalTPCEvents::OnShootCrossbow.Subscribe([&](Vector3) { ++crossbow; });
        ASSERT_TRUE(cc.AvalibleActions().DoActions(A::SimpleAttack)) << cc.AvalibleActions().LastRefusal();
        EXPECT_EQ(hum->GetCollectebleCount(c.ammo), 1) << "the ammunition goes when the shot leaves";
        // The wait must also end while the projectile is still flying. The bow's arrow has flown
        // about 0.3 s, or 15 m of its 30 m, and the crossbow's bolt about 0.05 s, or 5 m.
        Seconds(0.8f);  // half the attack time: 0.5 s for a bow, 0.75 s for a crossbow
        EXPECT_EQ(hum->GetCollectebleCount(c.ammo), 0);
        ASSERT_EQ(ArrowController::Flying().size(), 1u);
        const ArrowController& a = *ArrowController::Flying().front();
        EXPECT_EQ(a._shooter, hum->UniqID());
        EXPECT_FLOAT_EQ(a.arrowSpeed, c.speed);
        // Range and damage come from the shooter's derived parameters, so the projectile agrees
        // with what the character's own values promise.
        EXPECT_FLOAT_EQ(a._maxDist, hum->GetParametr(DP::attackDistCurrent));
        EXPECT_FLOAT_EQ(a.damage, hum->GetParametr(DP::attackCurrent));
        EXPECT_EQ(bow, c.bowEvent ? 1 : 0);
        EXPECT_EQ(crossbow, c.bowEvent ? 0 : 1);
        // Long enough for the running attack to end (1 s for the bow, 1.5 s for the crossbow), so
        // the refusal is about ammunition and not about being busy. The first projectile is gone
        // by then too, which the next case needs when it expects exactly one in flight.
        Seconds(1.5f);
        EXPECT_FALSE(cc.AvalibleActions().DoActions(A::SimpleAttack));
        EXPECT_EQ(cc.AvalibleActions().LastRefusal(), "nothing to shoot");
        // Both lambdas capture counters that live only for this iteration, so they have to be
        // unsubscribed before it ends.
        GlobalTPCEvents::OnShootBow.Unsubscribe(t1);
        GlobalTPCEvents::OnShootCrossbow.Unsubscribe(t2);
    }
}

TEST_F(RangedTest, TheShotLeavesTheShootPointAimedHighAndWithinTheAccuracy) {
    CharacterController& cc = Archer({0, 0, 0}, 90.0f, kHuntingBow, 3);
    Seconds(1.05f);
    const float accuracy = cc.Params()->GetParametr(DP::rangeAttackAccuracy);
    ASSERT_GT(accuracy, 0.0f);
    const Vector3 look = cc.LookVector();
    const Vector3 start = cc.ShootPoint();
    Node* n = ArrowController::ShootArrow(*cc.Params(), start, look);
    ASSERT_NE(n, nullptr);
    EXPECT_LT(Vector3::Distance(n->position(), start), 1e-4f);
    // Adding 0.1 of up to a unit look raises a level shot by atan(0.1), about 5.7 degrees. In the
    // bound below, turning about the flight axis does not move the heading, so only two of the
    // three errors count. At worst they combine to the square root of 2 times the accuracy: 2
    // degrees would allow about 2.83. The extra 0.01 covers rounding.
    const Vector3 aimed = (look.normalized() + Vector3::up() * 0.1f).normalized();
    // The error is at most `accuracy` about each of three axes.
    EXPECT_LE(Vector3::Angle(n->forward(), aimed), std::sqrt(2.0f) * accuracy + 0.01f);
    ASSERT_GT(n->childCount(), 0u) << "the arrow template has its shaft";
}

// At 50 m/s, 1.5 m per step means a step of 0.03 s, and 30 m of range divided by 1.5 m gives the
// 20 steps. A change to the step length, the bow's speed or its range changes these figures
// together.
TEST_F(RangedTest, ABowMovesOneAndAHalfMetresPerStepAndIsSpentAfterTwentySteps) {
    CharacterController& cc = Archer({0, 0, 0}, 0.0f, kHuntingBow, 1);
    Seconds(1.05f);
    ASSERT_FLOAT_EQ(cc.Params()->GetParametr(DP::rangeAttackSpeed), 50.0f);
    ASSERT_FLOAT_EQ(cc.Params()->GetParametr(DP::attackDistCurrent), 30.0f);
    // High in the air, so no wall ends it early.
    Node* n = ArrowController::ShootArrow(*cc.Params(), {0, 20, 0}, {0, 0, 1});
    ASSERT_NE(n, nullptr);
    // The handle reads null once the node is destroyed, whereas the raw pointer would dangle.
    // After the arrow may have ended, only the handle is asked.
    engine::Handle<Node> h(n);
    // The setting is in degrees per second, so one step's share is that rate times the step
    // length.
    const float turn = GlobalSettings::Inst().GPSettings.ArrowGravityAngleSpeed * kStep;
    for (int step = 1; step <= 20; ++step) {
        ASSERT_EQ(ArrowController::Flying().size(), 1u) << "step " << step;
        const Vector3 p0 = n->position();
        const Vector3 f0 = n->forward();
        Steps(1);
        // The twentieth step uses up the range and ends the flight, so movement and turn are
        // measured only for the first nineteen.
        if (step < 20) {
            EXPECT_NEAR(Vector3::Distance(n->position(), p0), 1.5f, 1e-3f) << "step " << step;
            EXPECT_NEAR(Vector3::Angle(f0, n->forward()), turn, 0.01f) << "the heading sinks, step " << step;
            EXPECT_LT(n->forward().y, f0.y);
        }
    }
    // The arrow leaves the flying list within the step that spends it, but its node is checked
    // only after one more step.
    EXPECT_TRUE(ArrowController::Flying().empty()) << "30 m flown in 20 steps: spent";
    Steps(1);
    EXPECT_EQ(h.get(), nullptr) << "an arrow out of range is destroyed";
    EXPECT_TRUE(ArrowObject::arrows().empty());
}

// The reach is a sphere around the head top with the being's height as radius, here 1.8 m. That is
// why 1.81 misses and 1.7 hits.
TEST_F(RangedTest, ABeingIsHitWhenItsHeadTopIsWithinItsHeight) {
    NoSinking();
    struct Case {
        float headTopDistance;
        bool hit;
    } cases[] = {{1.9f, false}, {1.81f, false}, {1.7f, true}, {0.0f, true}};
    for (const Case& c : cases) {
        // After one step the arrow is at (0, 5, 1.5); the head top lies sideways of it.
        const Vector3 after{0, 5, 1.5f};
        // Lowering the position by the height puts the head top exactly sideways of the arrow's
        // place after the step. For 1.7 the being stands at (1.7, 3.2, 1.5) with its head top at
        // (1.7, 5, 1.5). From the arrow's starting point that head top is about 2.27 m away, so
        // the hit depends on testing the place after the move.
        LifeObject* b = Being(after + Vector3(c.headTopDistance, -1.8f, 0));
        const float before = Health(b);
        ArrowController& a = Projectile({0, 5, 0}, {0, 0, 1}, -1, {b->UniqID()});
        engine::Handle<Node> h(a.node());
        Steps(1);
        if (c.hit) {
            EXPECT_LT(Health(b), before) << c.headTopDistance;
            EXPECT_EQ(h.get(), nullptr) << "a being without a body takes the hit; the arrow goes";
        } else {
            EXPECT_EQ(Health(b), before) << c.headTopDistance;
            EXPECT_NE(h.get(), nullptr);
            // A missed arrow would fly on into the next case, so it is destroyed by hand, and the
            // following step lets the removal take effect.
            if (h.get()) scene->Destroy(h.get());
            Steps(1);
        }
        TPCObjectsManager::Remove(b->UniqID());
    }
}

TEST_F(RangedTest, OfTwoBeingsInReachTheEarlierInTheNearListIsHit) {
    NoSinking();
    // Both head tops end up 0.5 m from the arrow, one on each side, so distance cannot decide.
    // Running both orders shows that the list decides, not the order in which the beings were
    // created.
    for (bool firstIsA : {true, false}) {
        LifeObject* a = Being({0.5f, 3.2f, 1.5f});
        LifeObject* b = Being({-0.5f, 3.2f, 1.5f});
        const float ha = Health(a), hb = Health(b);
        std::vector<int> order = firstIsA ? std::vector<int>{a->UniqID(), b->UniqID()}
                                          : std::vector<int>{b->UniqID(), a->UniqID()};
        Projectile({0, 5, 0}, {0, 0, 1}, -1, order);
        Steps(1);
        EXPECT_EQ(Health(a) < ha, firstIsA);
        EXPECT_EQ(Health(b) < hb, !firstIsA);
        TPCObjectsManager::Remove(a->UniqID());
        TPCObjectsManager::Remove(b->UniqID());
    }
}

TEST_F(RangedTest, TheShotTakesTheShootersNearListNearestFirst) {
    CharacterController& cc = Archer({0, 0, 0}, 0.0f, kHuntingBow, 5);
    // The farther being is created first, so a list in creation order would fail the comparison.
    // The bow on the ground is nearer than both and would come first if objects were not filtered
    // out.
    LifeObject* far = Being({0, 0, 9});
    LifeObject* near = Being({0, 0, 6});
    auto* bow = TPCObjectsManager::CreatNewWeapon({1, 0, 1}, Quaternion::identity(), kHuntingBow);
    Seconds(1.05f);
    Proximity();
    Node* n = ArrowController::ShootArrow(*cc.Params(), cc.ShootPoint(), {0, 0, 1});
    ASSERT_NE(n, nullptr);
    const auto& list = n->GetComponent<ArrowController>()->_posibleAttacked;
    EXPECT_EQ(list, (std::vector<int>{near->UniqID(), far->UniqID()}))
        << "living beings only, not the shooter nor the bow on the ground";
    (void)bow;
}

TEST_F(RangedTest, AHitBodyCarriesTheArrowOnOneOfItsNearestBonesForTwentySeconds) {
    NoSinking();
    CharacterController& victim = SpawnHuman({0, 0, 10}, kTownsmanTemplate, 180.0f);
    Seconds(1.05f);
    // These are the nodes an arrow may stick to. The checks below require named body parts and no
    // node with Pivot in its name.
    const std::vector<Node*> bones = ArrowController::GetAllBones(*victim.node());
    ASSERT_FALSE(bones.empty());
    EXPECT_LE(bones.size(), 21u);
    std::set<std::string> names;
    for (Node* b : bones) names.insert(b->name());
    for (const char* bone : {"Hips", "Spine", "Head", "LeftHand", "RightFoot"}) EXPECT_TRUE(names.count(bone)) << bone;
    for (const std::string& name : names) EXPECT_EQ(name.find("Pivot"), std::string::npos) << name;

    LifeObject* record = victim.Params();
    const float before = Health(record);
    ArrowController& a = Projectile({0, 1.2f, 7}, {0, 0, 1}, -1, {record->UniqID()}, 2.0f);
    Node* n = a.node();
    engine::Handle<Node> h(n);
    // Worked out before the step, because the hit moves the arrow onto a bone and its place at the
    // moment of impact, z = 8.5, can no longer be read from the node.
    const Vector3 hitAt = n->position() + Vector3(0, 0, 1.5f);
    Steps(1);
    ASSERT_NE(h.get(), nullptr);
    EXPECT_LT(Health(record), before);
    EXPECT_TRUE(ArrowController::Flying().empty());
    // Sticking moves the arrow from one list to the other: it is no longer in Flying and is now
    // counted among the stopped arrows.
    ASSERT_EQ(ArrowObject::arrows().size(), 1u);
    Node* bone = n->parent();
    ASSERT_NE(bone, nullptr);
    EXPECT_TRUE(std::find(bones.begin(), bones.end(), bone) != bones.end());
    // One of the three bones nearest to where the arrow was.
    int nearer = 0;
    // Counts the bones clearly nearer to the impact than the chosen one. Fewer than three means it
    // is among the nearest three, and any of them is accepted. The small margin keeps rounding
    // between equally distant bones from counting.
    const float mine = Vector3::Distance(bone->position(), hitAt);
    for (Node* b : bones)
        if (Vector3::Distance(b->position(), hitAt) < mine - 1e-5f) ++nearer;
    EXPECT_LT(nearer, 3);
    EXPECT_LT(Vector3::Distance(n->position(), bone->position()), 1e-3f);
    // It moves with the body.
    const Vector3 offset = n->position() - victim.Position();
    victim.node()->SetPosition(victim.Position() + Vector3(2, 0, 0));
    EXPECT_LT(Vector3::Distance(n->position() - victim.Position(), offset), 1e-3f);
    // Checks both sides of the 20 s limit: the arrow is still there after about 19.5 s and gone
    // after about 20.1 s.
    Seconds(19.5f);
    EXPECT_NE(h.get(), nullptr);
    Seconds(0.6f);
    EXPECT_EQ(h.get(), nullptr) << "20 s later the stuck arrow goes";
    EXPECT_TRUE(ArrowObject::arrows().empty());
}

TEST_F(RangedTest, AnAnimalsBonesAreItsLegsAndHead) {
    CharacterController& deer = Spawn(TPCObjectsManager::CreatNewAnimal({0, 0, 0}, 0.0f, kDeer));
    std::set<std::string> names;
    for (Node* b : ArrowController::GetAllBones(*deer.node())) names.insert(b->name());
    // An exact set, unlike the human check: any additional node offered as a bone fails, as does a
    // missing leg.
    EXPECT_EQ(names, (std::set<std::string>{"Head", "LeftFrontLeg", "RightFrontLeg", "LeftHindLeg", "RightHindLeg"}));
}

TEST_F(RangedTest, AWallStopsTheArrowAtItsSurface) {
    NoSinking();
    // The box is centred at z = 10.5 and is 1 m deep. The seventh step would carry the arrow from
    // 9 to 10.5, inside the wall, so the ray along the step has to stop it at the face. The event
    // reports 9 while the arrow itself ends at 10.
    Box({0, 2, 10.5f}, {4, 4, 1});  // a wall whose face is at z = 10
    std::vector<Vector3> sparks;
    GlobalTPCEvents::OnAttackBlocked.Subscribe([&](Vector3 p) { sparks.push_back(p); });
    ArrowController& a = Projectile({0, 1.5f, 0}, {0, 0, 1}, -1, {});
    Node* n = a.node();
    engine::Handle<Node> h(n);
    Steps(6);  // 9 m: not yet there
    EXPECT_TRUE(sparks.empty());
    Steps(1);  // this step's ray meets the face
    ASSERT_EQ(sparks.size(), 1u);
    EXPECT_NEAR(sparks[0].z, 9.0f, 1e-3f) << "sparks where the arrow was before the step";
    ASSERT_NE(h.get(), nullptr);
    EXPECT_NEAR(n->position().z, 10.0f, 1e-3f);
    EXPECT_GT(n->forward().z, 0.99f) << "it faces into the wall";
    EXPECT_TRUE(ArrowController::Flying().empty());
    ASSERT_EQ(ArrowObject::arrows().size(), 1u);
    Steps(100);
    EXPECT_NE(h.get(), nullptr) << "an arrow in a wall stays until the cap takes it";
}

TEST_F(RangedTest, StoppedArrowsAreCappedByGraphicsQuality) {
    struct Case {
        bool high;
        int limit;
    } cases[] = {{false, 10}, {true, 20}};
    for (const Case& c : cases) {
        ArrowObject::HighGraphicsQuality = [&] { return c.high; };
        std::vector<engine::Handle<Node>> made;
        // Runs to the limit inclusive, making one arrow too many: 11 for a limit of 10, or 21 for
        // 20.
        for (int i = 0; i <= c.limit; ++i) {
            Node* n = scene->CreateNode("Arrow");
            n->AddComponent<ArrowObject>();
            made.emplace_back(n);
        }
        // The list is already back at the limit before the scene steps. The node of the removed
        // arrow is checked only after the step.
        EXPECT_EQ(ArrowObject::arrows().size(), static_cast<std::size_t>(c.limit));
        Steps(1);
        EXPECT_EQ(made.front().get(), nullptr) << "one over the limit removes the first";
        for (std::size_t i = 1; i < made.size(); ++i) EXPECT_NE(made[i].get(), nullptr) << i;
        // The survivors are cleared so that the next case starts from an empty list. Otherwise its
        // first arrows would already push others out.
        for (auto& m : made)
            if (m.get()) scene->Destroy(m.get());
        Steps(1);
        EXPECT_TRUE(ArrowObject::arrows().empty());
    }
}

TEST_F(RangedTest, AutoAimHomesOnlyOnAVisibleBeingWithin45Degrees) {
    GlobalSettings::PlayerModifications.AutoAim = true;
    CharacterController& player = Archer({0, 0, 0}, 0.0f, kHuntingBow, 5, kPlayerTemplate);
    // The hand-built arrows below name shooter 0, so they count as the player's only if the
    // player's record has that id.
    ASSERT_EQ(player.Params()->UniqID(), 0);
    struct Case {
        const char* what;
        std::optional<Vector3> being;
        bool wall;
        bool homes;
    } cases[] = {
        {"nobody", std::nullopt, false, false},
        {"60 degrees off", Vector3(-17.3f, 4.0f, 10.0f), false, false},
        {"behind a wall", Vector3(2.0f, 4.0f, 15.0f), true, false},
        {"in view at 10 degrees", Vector3(2.0f, 4.0f, 15.0f), false, true},
    };
    // The arrow homes on a point 1 m above the being's position, here at y = 5, level with the
    // arrow. The side angles are then plain: atan(17.3 / 10) is 60 degrees and refused, while
    // atan(2 / 15) is about 8 degrees and accepted. The wall case uses the same being with a box
    // at z = 8 in between, so only the blocked view can change the result.
    for (const Case& c : cases) {
        std::vector<int> targets;
        LifeObject* b = nullptr;
        if (c.being) {
            b = Being(*c.being);
            targets.push_back(b->UniqID());
        }
        Node* wall = c.wall ? Box({0, 5, 8}, {10, 10, 0.2f}) : nullptr;
        ArrowController& a = Projectile({0, 5, 0}, {0, 0, 1}, 0, targets);
        Node* n = a.node();
        engine::Handle<Node> h(n);
        const float before = b ? Health(b) : 0.0f;
        Steps(1);
        if (c.homes) {
            ASSERT_NE(h.get(), nullptr);
            const Vector3 to = (*c.being + Vector3::up() - n->position()).normalized();
            EXPECT_GT(Vector3::Dot(n->forward(), to), 0.9999f) << c.what;
            // About 15 m separate the start from the target, and sixteen steps cover up to 24 m,
            // so the arrow has time to arrive within its range.
            Steps(15);
            EXPECT_LT(Health(b), before) << "the homing arrow finds it";
        } else if (!c.wall) {
            // Sinking is not switched off in this test, so a level heading shows that AutoAim
            // suspends it for the player's arrow even when there is nothing to home on.
            EXPECT_GT(n->forward().z, 0.99999f) << c.what << ": straight, no sinking";
            EXPECT_NEAR(n->position().y, 5.0f, 1e-4f) << c.what;
            Steps(5);
            EXPECT_GT(n->forward().z, 0.99999f) << c.what;
        } else {
            // Only one step is flown in the wall case. The arrow is then at z = 1.5, well short of
            // the wall, so the heading is not affected by a collision.
            EXPECT_GT(n->forward().z, 0.99999f) << c.what;
        }
        if (h.get()) scene->Destroy(h.get());
        if (wall) scene->Destroy(wall);
        Steps(1);
        if (b) TPCObjectsManager::Remove(b->UniqID());
    }
    // Without AutoAim the player's arrow sinks like anyone's.
    GlobalSettings::PlayerModifications.AutoAim = false;
    ArrowController& a = Projectile({0, 5, 0}, {0, 0, 1}, 0, {});
    Steps(2);
    EXPECT_LT(a.node()->forward().y, -0.01f);
}

TEST_F(RangedTest, AFatalShotIsPredictedWithin10Metres) {
    NoSinking();
    CharacterController& shooter = Archer({0, 0, 0}, 0.0f, kHuntingBow, 1);
    LifeObject* weak = Being({0, 3.2f, 20});
    // First in the target list but 3 m to the side of the flight line, beyond its 1.8 m reach. The
    // arrow passes it and can still strike the weak one.
    LifeObject* strong = Being({3, 3.2f, 20});
    weak->SetParametr(SP::currentHealth, 1.0f);
    // Guards the setup: if 3 damage could kill this being too, the test would not show that the
    // prediction skips survivors.
    ASSERT_FALSE(strong->IsFatalDamage(3.0f));
    std::vector<std::pair<int, float>> seen;
    ArrowController::OnFatalDamagePredicted.Subscribe([&](Node& n, LifeObject& s, LifeObject& v) {
        EXPECT_EQ(&s, shooter.Params());
        seen.emplace_back(v.UniqID(), 20.0f - n.position().z);
    });
    Projectile({0, 5, 0}, {0, 0, 1}, shooter.Params()->UniqID(), {strong->UniqID(), weak->UniqID()}, 3.0f);
    Steps(6);  // 9 m: 11 m to go
    EXPECT_TRUE(seen.empty());
    // The seventh step brings the arrow to z = 10.5, leaving 9.5 m, the first distance below 10.
    Steps(1);
    ASSERT_FALSE(seen.empty());
    // Only the first report is examined, so the test does not depend on how many follow as the
    // arrow closes in.
    EXPECT_EQ(seen.front().first, weak->UniqID()) << "only the being the damage would kill";
    EXPECT_LT(seen.front().second, 10.0f);
    // Seventeen steps in all. The arrow comes within 1.8 m of the head top on the thirteenth, at z
    // = 19.5; after the twelfth it is still 2 m away.
    Steps(10);
    EXPECT_TRUE(weak->IsDead());
}

TEST_F(RangedTest, RecordsThatVanishAndValuesThatAreNotNumbersEndNoFlightBadly) {
    NoSinking();
    // The target removed mid-flight: the arrow flies on through its place and is spent.
    {
        LifeObject* b = Being({0, 3.2f, 12});
        ArrowController& a = Projectile({0, 5, 0}, {0, 0, 1}, -1, {b->UniqID()});
        engine::Handle<Node> h(a.node());
        Steps(3);
        TPCObjectsManager::Remove(b->UniqID());
        // Together with the first three steps this is well past the 20 that use up the range, so
        // the arrow must have ended without its target.
        Steps(30);
        EXPECT_EQ(h.get(), nullptr);
    }
    // The shooter removed mid-flight: the hit still lands, with no source.
    {
        // The shooter stands far behind the flight line because only its id matters here. It is
        // removed after one step, at z = 1.5; the hit comes on the third step, at z = 4.5, when
        // the id no longer finds a record and the source is reported as -1.
        CharacterController& cc = Archer({0, 0, -40}, 0.0f, kHuntingBow, 1);
        const int shooter = cc.Params()->UniqID();
        LifeObject* b = Being({0, 3.2f, 6});
        std::optional<QVTPC::DamageParameters> got;
        // The parameters arrive by reference, so they are copied to be examined after the event
        // has returned. The subscription is removed before this block's local goes out of scope.
        auto token = LifeObject::GlobalOnDamage.Subscribe([&](QVTPC::DamageParameters& d) { got = d; });
        Projectile({0, 5, 0}, {0, 0, 1}, shooter, {b->UniqID()});
        Steps(1);
        TPCObjectsManager::Remove(shooter);
        Steps(5);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->Source, -1);
        EXPECT_EQ(got->Target, b->UniqID());
        EXPECT_FALSE(got->MeleeWeaponAttack);
        EXPECT_FLOAT_EQ(got->StunTime, 1.0f);
        LifeObject::GlobalOnDamage.Unsubscribe(token);
        TPCObjectsManager::Remove(b->UniqID());
    }
    // A direction that is not a number flies along the world forward; a start that is
    // not finite spawns nothing.
    CharacterController& cc = Archer({20, 0, 0}, 0.0f, kHuntingBow, 3);
    const float nan = std::nanf("");
    Node* n = ArrowController::ShootArrow(*cc.Params(), {20, 10, 0}, {nan, 0, 1});
    ASSERT_NE(n, nullptr);
    // The bound is loose because the fallback heading may still be raised and scattered like an
    // ordinary shot.
    EXPECT_GT(n->forward().z, 0.9f);
    EXPECT_EQ(ArrowController::ShootArrow(*cc.Params(), {nan, 1, 0}, {0, 0, 1}), nullptr);
    // A projectile whose speed is nonsense still ends.
    ArrowController& odd = Projectile({20, 10, 0}, {0, 0, 1}, -1, {});
    // At zero speed no distance is covered, so the range can never end this flight and something
    // else has to. The 400 steps allow 12 s for that, and the empty list also covers the arrow
    // shot above.
    odd.arrowSpeed = 0.0f;
    Steps(400);
    EXPECT_TRUE(ArrowController::Flying().empty()) << "no projectile lives forever";
}

}  // namespace

namespace {

TEST_F(RangedTest, TheAmmunitionCounterFollowsTheLauncherInTheBowSlot) {
    using QVTPC::ArrowsCountShower;
    EXPECT_EQ(ArrowsCountShower::For(nullptr)._text, "") << "no player";
    CharacterController& cc = Archer({0, 0, 0}, 0.0f, kHuntingBow, 0, kPlayerTemplate);
    HumanoidObject* player = cc.HumanObj();
    // Four bolts are carried while the bow is equipped, so a text of 0 or 3 can only come from the
    // arrows.
    player->AddCollectebleCount(CT::bolts, 4);
    struct Case {
        int arrows;
        std::string text;
        bool arrowsOut, boltsOut;
    } bowCases[] = {{0, "0", true, false}, {3, "3", false, false}};
    for (const Case& c : bowCases) {
        // Empties the arrows first, so each case holds exactly its own number and not a sum with
        // the one before.
        player->RemoveCollectebleCount(CT::arrows, player->GetCollectebleCount(CT::arrows));
        player->AddCollectebleCount(CT::arrows, c.arrows);
        const ArrowsCountShower s = ArrowsCountShower::For(player);
        EXPECT_EQ(s._text, c.text);
        EXPECT_EQ(s.ArrowsDificit, c.arrowsOut);
        EXPECT_EQ(s.BoltsDificit, c.boltsOut);
    }
    auto* crossbow = TPCObjectsManager::CreatNewWeapon({0, 0, 0}, Quaternion::identity(), kCrossbow);
    crossbow->StartUse(player->UniqID());
    // The crossbow takes the same slot as the bow, so the counter switches to bolts, and a single
    // UnEquip at the end leaves the slot empty.
    ASSERT_TRUE(player->TryEquip(*crossbow));
    ArrowsCountShower s = ArrowsCountShower::For(player);
    EXPECT_EQ(s._text, "4") << "bolts count for a crossbow";
    EXPECT_FALSE(s.ArrowsDificit);
    EXPECT_FALSE(s.BoltsDificit);
    player->RemoveCollectebleCount(CT::bolts, 4);
    // Built again after the bolts are taken away, since the earlier result described the inventory
    // as it was then.
    s = ArrowsCountShower::For(player);
    EXPECT_TRUE(s.BoltsDificit);
    EXPECT_FALSE(s.ArrowsDificit) << "three arrows left, but they do not fit";
    player->UnEquip(QVTPC::enums::EquipTypes::bow);
    EXPECT_EQ(ArrowsCountShower::For(player)._text, "") << "nothing in the bow slot";
}

}  // namespace
