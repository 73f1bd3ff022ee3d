// Equipment looks on real character models: where each item hangs by the fighting state,
// swaps, armour dressing and undressing, food in the hand while eating, and items on the
// ground settling on it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "combat/CharContrActions.hpp"
#include "combat/EquipBuilder.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/WorldRecords.hpp"
#include "character/ClothPreloader.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/character/CharacterFixture.hpp"

namespace {

using QVTPC::CharacterController;
using QVTPC::EquipBuilder;
using QVTPC::HumanoidObject;
using QVTPC::TPCObjectsManager;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using FS = QVTPC::LifeObject::FightingStates;
using SP = QVTPC::LifeObject::SpecifedParams;
using ET = QVTPC::enums::EquipTypes;

// Dresses spawned characters with real item records and checks the resulting scene tree: which
// node shows an item, under which attachment point, and which body mesh is visible. The tests
// change the record (equip, unequip, fighting state) and then read the scene, so they cover the
// path from record to look. Stance changes and swaps are read at once, while checks that worn
// armour is gone run one frame first. GroundItemTest uses the same fixture for items that nobody
// holds, and the cloth tests at the end follow the skinned body meshes.
constexpr int kShortSword = 2000;
constexpr int kDagger = 2001;
constexpr int kWoodenShield = 2003;
constexpr int kClothes = 2028;  // replaces the body
constexpr int kLeather = 2029;  // a prepared cloth model
constexpr int kPlate = 2034;
constexpr int kCrossbow = 2036;
constexpr int kHuntingBow = 2020;
constexpr int kMushroom = 4000;

// The action events are static and outlive a test, so they are reset on both sides of each one.
// Helpers find looks by node name, which ties the tests to the names in the models and to the
// "Equip_" plus identity pattern.
class EquipBuilderTest : public CharacterTest {
  protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // The reset goes before InstallViewStep, so that it cannot undo anything the install
        // registers.
        QVTPC::CharContrActions::ResetStaticEvents();
        EquipBuilder::InstallViewStep();
        Ground(0.0f);
    }
    void TearDown() override {
        QVTPC::CharContrActions::ResetStaticEvents();
        CharacterTest::TearDown();
    }

    // Spawns a townsman with strength and dexterity set to 10, so that equipping does not rest on
    // the template's own values. The single step lets Start run before a test equips anything.
    CharacterController& Person() {
        CharacterController& cc = SpawnHuman({0, 0, 0}, kTownsmanTemplate);
        cc.HumanObj()->SetParametr(SP::strength, 10.0f);
        cc.HumanObj()->SetParametr(SP::dexterity, 10.0f);
        Steps(1);  // Start
        return cc;
    }
    // The item has to belong to the wearer before it is put on, hence StartUse ahead of TryEquip.
    // A refused TryEquip is reported but does not stop the test, and the identity is returned
    // either way.
    int Equip(CharacterController& cc, int weapon) {
        auto* w = TPCObjectsManager::CreatNewWeapon({0, 0, 0}, Quaternion::identity(), weapon);
        w->StartUse(cc.HumanObj()->UniqID());
        EXPECT_TRUE(cc.HumanObj()->TryEquip(*w)) << weapon;
        return w->UniqID();
    }
    // The component is dereferenced without a check, so the character's node must already carry an
    // EquipBuilder.
    static EquipBuilder& Builder(CharacterController& cc) { return *cc.node()->GetComponent<EquipBuilder>(); }
    // The name of the attachment point the slot's look hangs at, or "" when not shown.
    static std::string PointOf(CharacterController& cc, ET slot) {
        Node* n = Builder(cc).Shown(slot);
        return n && n->parent() ? n->parent()->name() : std::string();
    }
    // Counts the root and its whole subtree without looking at the active state, so a hidden
    // leftover is counted too. Zero therefore means that the look left the tree, not merely that
    // it is invisible.
    static int CountNamed(Node& root, const std::string& name) {
        int c = root.name() == name ? 1 : 0;
        for (const auto& ch : root.children()) c += CountNamed(*ch, name);
        return c;
    }
    // Depth first, and the first match wins, so it suits names that occur once. Inactive nodes are
    // found as well.
    static Node* FindNamed(Node& root, const std::string& name) {
        if (root.name() == name) return &root;
        for (const auto& ch : root.children())
            if (Node* f = FindNamed(*ch, name)) return f;
        return nullptr;
    }
};

TEST_F(EquipBuilderTest, SwordAndShieldMoveBetweenHolstersAndHandsWithTheStance) {
    CharacterController& cc = Person();
    Equip(cc, kShortSword);
    Equip(cc, kWoodenShield);
    struct Case {
        FS state;
        const char* sword;
        const char* shield;
    };
    // Melee is entered twice and left in two ways, to shoot and to none, so the table also catches
    // a look that fails to return to its holster. The shoot row shows that sword and shield stay
    // put away while shooting.
    const Case cases[] = {
        {FS::none, "leftBeltPivot", "leftSpinePivot"},
        {FS::melee, "rightHandPivot", "leftHandPivot"},
        {FS::shoot, "leftBeltPivot", "leftSpinePivot"},
        {FS::melee, "rightHandPivot", "leftHandPivot"},
        {FS::none, "leftBeltPivot", "leftSpinePivot"},
    };
    for (const Case& c : cases) {
        // No frame runs between the change of state and the checks, so the looks must be moved
        // within this call.
        cc.HumanObj()->SetCurrentFightState(c.state);
        EXPECT_EQ(PointOf(cc, ET::meleeOneHand), c.sword) << static_cast<int>(c.state);
        EXPECT_EQ(PointOf(cc, ET::shield), c.shield) << static_cast<int>(c.state);
    }
    // The grip (the item root without a pivot of its own) sits exactly at the point.
    cc.HumanObj()->SetCurrentFightState(FS::melee);
    Node* sword = Builder(cc).Shown(ET::meleeOneHand);
    EXPECT_LT((sword->position() - sword->parent()->position()).magnitude(), 1e-4f);
}

TEST_F(EquipBuilderTest, BowsAndCrossbowsInTheirHandWhileShooting) {
    struct Case {
        int weapon;
        const char* shooting;
    };
    // Each pass spawns its own person and reads only that one, so the first stays in the scene
    // without affecting the second. The two weapons share the bow slot but go to opposite hands.
    for (const Case c : {Case{kCrossbow, "rightHandPivot"}, Case{kHuntingBow, "leftHandPivot"}}) {
        CharacterController& cc = Person();
        Equip(cc, c.weapon);
        EXPECT_EQ(PointOf(cc, ET::bow), "leftSpinePivot") << c.weapon;
        cc.HumanObj()->SetCurrentFightState(FS::shoot);
        EXPECT_EQ(PointOf(cc, ET::bow), c.shooting) << c.weapon;
        cc.HumanObj()->SetCurrentFightState(FS::melee);
        EXPECT_EQ(PointOf(cc, ET::bow), "leftSpinePivot") << c.weapon;
    }
}

TEST_F(EquipBuilderTest, ALoneShieldStaysOnTheBackInMelee) {
    CharacterController& cc = Person();
    Equip(cc, kWoodenShield);
    cc.HumanObj()->SetCurrentFightState(FS::melee);
    EXPECT_EQ(PointOf(cc, ET::shield), "leftSpinePivot");
    // Taking up a sword while fighting puts the shield on the arm at the next stance change.
    Equip(cc, kShortSword);
    // The state is already melee, so the test goes through none to get a real change of stance.
    // The shield reaches the arm only because a one-handed weapon is now in use.
    cc.HumanObj()->SetCurrentFightState(FS::none);
    cc.HumanObj()->SetCurrentFightState(FS::melee);
    EXPECT_EQ(PointOf(cc, ET::shield), "leftHandPivot");
}

TEST_F(EquipBuilderTest, ASwapShowsOnlyTheNewItemAndTakingOffShowsNothing) {
    CharacterController& cc = Person();
    const int sword = Equip(cc, kShortSword);
    // Both weapons use the one-handed slot, so equipping the dagger replaces the sword without an
    // explicit UnEquip.
    const int dagger = Equip(cc, kDagger);
    Node& root = *cc.node();
    EXPECT_EQ(CountNamed(root, "Equip_" + std::to_string(sword)), 0);
    EXPECT_EQ(CountNamed(root, "Equip_" + std::to_string(dagger)), 1);
    EXPECT_EQ(Builder(cc).Shown(ET::meleeOneHand)->name(), "Equip_" + std::to_string(dagger));
    cc.HumanObj()->SetCurrentFightState(FS::melee);
    EXPECT_EQ(CountNamed(root, "Equip_" + std::to_string(dagger)), 1) << "re-placing never doubles a look";
    cc.HumanObj()->UnEquip(ET::meleeOneHand);
    EXPECT_EQ(CountNamed(root, "Equip_" + std::to_string(dagger)), 0);
    EXPECT_EQ(Builder(cc).Shown(ET::meleeOneHand), nullptr);
}

TEST_F(EquipBuilderTest, ItemsEquippedBeforeTheSceneObjectExistAreShownAtStart) {
    CharacterController& first = Person();
    const int sword = Equip(first, kShortSword);
    // A second body for the same record, as when it comes back into view.
    HumanoidObject* hum = first.HumanObj();
    // Only the body goes; the record and its equipment stay. A frame runs after the removal and
    // another after the return, and the new node is then looked up by identity because the first
    // controller belongs to the old body.
    QVTPC::ObjectsHandlers::RemoveVisibleHandler(hum->UniqID());
    Steps(1);
    QVTPC::ObjectsHandlers::AddVisibleHandler(hum->UniqID());
    Steps(1);
    Node* n = QVTPC::ObjectsHandlers::Get(hum->UniqID());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(CountNamed(*n, "Equip_" + std::to_string(sword)), 1);
}

TEST_F(EquipBuilderTest, ArmourDressesTheBodyAndTakingItOffRestoresTheHair) {
    CharacterController& cc = Person();
    Node& root = *cc.node();
    Node* hair = FindNamed(root, "hair");
    ASSERT_NE(hair, nullptr);
    // The hair has to be visible first, or the later check that the helmet hides it would prove
    // nothing.
    ASSERT_TRUE(hair->activeSelf());
    Equip(cc, kPlate);
    // The plate's helmet part now hangs under the character's own head bone.
    Node* helmet = FindNamed(root, "helmet");
    ASSERT_NE(helmet, nullptr);
    ASSERT_NE(helmet->parent(), nullptr);
    EXPECT_EQ(helmet->parent()->name(), "Head");
    EXPECT_TRUE(helmet->activeInHierarchy());
    EXPECT_TRUE(helmet->IsChildOf(FindNamed(root, "Hips"))) << "under the skeleton, not the armour";
    EXPECT_FALSE(hair->activeSelf()) << "a helmet covers the hair";
    EXPECT_EQ(CountNamed(root, "dropped"), 0) << "the ground look is not worn";

    cc.HumanObj()->UnEquip(ET::armor);
    // The frame lets the worn parts leave the tree before they are counted. Parts hung on the
    // character's bones are outside the armour's own root, so they are looked for by their own
    // names.
    Steps(1);
    EXPECT_TRUE(hair->activeSelf());
    EXPECT_EQ(CountNamed(root, "visor"), 0);
    EXPECT_EQ(CountNamed(root, "torso"), 0);
}

TEST_F(EquipBuilderTest, EatingShowsTheFoodInTheRightHandForASecond) {
    CharacterController& cc = Person();
    Steps(10);
    auto* food = TPCObjectsManager::CreatNewFood({0, 0, 0}, Quaternion::identity(), kMushroom);
    // Eating works on the selected object, so the food is first taken by the eater and then
    // selected. If the action is refused, its reason goes into the failure message.
    food->StartUse(cc.HumanObj()->UniqID());
    ASSERT_EQ(food->TakedBy(), cc.HumanObj()->UniqID());
    cc.SetSelectedObjID(food->UniqID());
    ASSERT_TRUE(cc.AvalibleActions().DoActions(QVTPC::CCSingleActions::Eating))
        << cc.AvalibleActions().LastRefusal();
    // Read before any frame has run: the food must be in the hand as soon as the action is
    // accepted.
    Node* shown = Builder(cc).EatenFood();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->parent(), nullptr);
    EXPECT_EQ(shown->parent()->name(), "rightHandPivot");
    // The two waits bracket the one-second limit: at 0.9 s the food is still held, and at 1.1 s it
    // must be gone, both from the builder and from the tree.
    Seconds(0.9f);
    EXPECT_NE(Builder(cc).EatenFood(), nullptr);
    Seconds(0.2f);
    EXPECT_EQ(Builder(cc).EatenFood(), nullptr);
    EXPECT_EQ(CountNamed(*cc.node(), "EatenFood"), 0);
}

class GroundItemTest : public EquipBuilderTest {
  protected:
    // Goes through the handlers as a world item does: the record is made, announced, then made
    // visible, and the returned node is the one the handler created. A test can get null here and
    // should check for it.
    Node* Drop(const Vector3& pos, float yaw) {
        auto* w = TPCObjectsManager::CreatNewWeapon(pos, Quaternion::Euler(0, yaw, 0), kShortSword);
        QVTPC::ObjectsHandlers::OnCreated(w->UniqID());
        QVTPC::ObjectsHandlers::AddVisibleHandler(w->UniqID());
        return QVTPC::ObjectsHandlers::Get(w->UniqID());
    }
};

TEST_F(GroundItemTest, ItemsWithinFourMetresLandATenthAboveTheGround) {
    struct Case {
        float height;
        float expectedY;
    };
    // The limit lies between 3.9 and 4.2 m: an item at 3.9 drops to 0.1, while one at 4.2 stays
    // where it is. The item at -0.5 is lifted to 0.1, so starting a little below the ground is
    // handled too.
    const Case cases[] = {{0.5f, 0.1f}, {3.9f, 0.1f}, {-0.5f, 0.1f}, {4.2f, 4.2f}, {10.0f, 10.0f}};
    float x = 0.0f;
    for (const Case& c : cases) {
        // Each item lands 2 m further along x, so that none of them settles on an earlier one.
        Node* n = Drop({x += 2.0f, c.height, 0}, 30.0f);
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->GetComponent<QVTPC::TakebleController>(), nullptr);
        EXPECT_NEAR(n->position().y, c.expectedY, 1e-3f) << c.height;
        // The record must receive the settled height as well as the node, otherwise the two would
        // disagree about where the item is.
        auto* record = n->GetComponent<QVTPC::TakebleController>()->Params();
        EXPECT_NEAR(record->Position().y, c.expectedY, 1e-3f) << "written back, " << c.height;
    }
}

TEST_F(GroundItemTest, OnASlopeTheItemTurnsAboutTheNormalByItsYaw) {
    Box({0, 2.0f, 20.0f}, {6, 0.2f, 6}, 0, Quaternion::Euler(20.0f, 0, 0));
    Node* n = Drop({0, 3.0f, 20.0f}, 90.0f);
    // Tilting up by 20 degrees about x gives roughly (0, 0.94, 0.34), the direction the settled
    // item's own up must take.
    const Vector3 normal = Quaternion::Euler(20.0f, 0, 0) * Vector3::up();
    EXPECT_GT(Vector3::Dot(n->up(), normal), 0.9999f);
    // The yaw is kept about the normal: the item's right is the slope's turned forward.
    const Vector3 expectedForward = Quaternion::FromToRotation(Vector3::up(), normal) * Vector3::right();
    EXPECT_GT(Vector3::Dot(n->forward(), expectedForward), 0.999f);
}

TEST_F(GroundItemTest, TakingTheItemRemovesItsSceneObject) {
    Node* n = Drop({0, 0.5f, 0}, 0.0f);
    // The handle turns false once the node is destroyed, so it can be tested after the step, when
    // the raw pointer must no longer be used.
    engine::Handle<Node> h(n);
    CharacterController& cc = Person();
    auto* record = n->GetComponent<QVTPC::TakebleController>()->Params();
    record->StartUse(cc.HumanObj()->UniqID());
    Steps(1);
    EXPECT_FALSE(h);
}

// ---- the body's cloth -------------------------------------------------------------------

using engine::SkinnedMeshRenderer;

// The skinned meshes a character shows now, by node name.
std::vector<std::string> ShownBodies(Node& root) {
    std::vector<std::string> out;
    // Without the "true" argument inactive objects are left out, so the result holds only what is
    // visible. Callers compare whole vectors, so one extra body fails the test.
    for (auto* m : root.GetComponentsInChildren<SkinnedMeshRenderer>()) out.push_back(m->node()->name());
    return out;
}

// Unlike ShownBodies this includes hidden meshes, so a null result means that the mesh no longer
// exists under the root.
SkinnedMeshRenderer* BodyMesh(Node& root, const std::string& node) {
    for (auto* m : root.GetComponentsInChildren<SkinnedMeshRenderer>(true))
        if (m->node()->name() == node) return m;
    return nullptr;
}

std::size_t PartIndex(const SkinnedMeshRenderer& m, const std::string& name) {
    for (std::size_t i = 0; i < m.parts().size(); ++i)
        if (m.parts()[i].name == name) return i;
    // A missing part marks the test as failed but still returns index 0, so the checks that follow
    // would then read the first part.
    ADD_FAILURE() << "no part " << name;
    return 0;
}

TEST_F(EquipBuilderTest, PreparedClothModelShowsWhileTheArmourIsWornAndKeepsTheWearersSkin) {
    CharacterController& cc = Person();
    Node& root = *cc.node();
    auto* pre = root.GetComponentInChildren<QVTPC::ClothPreloader>(true);
    ASSERT_NE(pre, nullptr);
    ASSERT_GE(pre->ClothModels().size(), 1u);
    SkinnedMeshRenderer* base = pre->BaseModel();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(ShownBodies(root), std::vector<std::string>{"body"}) << "cloth models wait hidden";
    // Prepared on the body's own skeleton.
    SkinnedMeshRenderer* leather = pre->ClothModels()[0];
    ASSERT_NE(leather, nullptr);
    Node* spine = FindNamed(root, "Spine");
    const auto torso = leather->PartToWorld(PartIndex(*leather, "torso"));
    ASSERT_TRUE(torso.has_value());
    // A cloth model bound to some other skeleton would be away from this spine, so being within
    // 0.5 m of it shows that it follows the wearer's bones even while hidden.
    EXPECT_LT((torso->MultiplyPoint3x4({0, 0, 0}) - spine->position()).magnitude(), 0.5f);

    const int armour = Equip(cc, kLeather);
    // Shown is an index into ClothModels, with -1 when no cloth is worn, so 0 is the leather model
    // checked above.
    EXPECT_EQ(pre->Shown(), 0);
    EXPECT_EQ(ShownBodies(root), std::vector<std::string>{leather->node()->name()}) << "only the cloth model shows";
    // The face and hands are the wearer's; the torso is leather.
    const std::size_t face = PartIndex(*leather, "head");
    // Parts are matched by name because the two meshes may order them differently. Equal head
    // colours together with unequal torso colours show that only the skin was taken from the
    // wearer.
    EXPECT_EQ(leather->PartColor(face), base->PartColor(PartIndex(*base, "head")));
    EXPECT_NE(leather->PartColor(PartIndex(*leather, "torso")), base->PartColor(PartIndex(*base, "torso")));
    EXPECT_EQ(CountNamed(root, "dropped"), 0) << "the ground look is not worn";

    cc.HumanObj()->UnEquip(ET::armor);
    Steps(1);
    EXPECT_EQ(pre->Shown(), -1);
    EXPECT_EQ(ShownBodies(root), std::vector<std::string>{"body"});
    EXPECT_EQ(CountNamed(root, "Equip_" + std::to_string(armour)), 0);
}

TEST_F(EquipBuilderTest, ClothesReplaceTheBodyOnItsSkeletonAndTakingThemOffBringsItBack) {
    CharacterController& cc = Person();
    Node& root = *cc.node();
    SkinnedMeshRenderer* base = BodyMesh(root, "body");
    ASSERT_NE(base, nullptr);
    Equip(cc, kClothes);
    EXPECT_EQ(ShownBodies(root), std::vector<std::string>{"clothesBody"});
    SkinnedMeshRenderer* clothes = BodyMesh(root, "clothesBody");
    ASSERT_NE(clothes, nullptr);
    EXPECT_FALSE(clothes->node()->IsChildOf(FindNamed(root, "Equip_" + std::to_string(
                                                                  cc.HumanObj()->GetCurrentEquipedID(ET::armor)))))
        << "worn beside the body, not inside the armour's own object";
    // The head part follows the character's head bone, wherever the animation puts it.
    Node* head = FindNamed(root, "Head");
    const std::size_t hi = PartIndex(*clothes, "head");
    // No frame runs between the two reads, so the animation cannot move the bone and the whole
    // difference comes from the 0.2 shift made here.
    const Vector3 before = clothes->PartToWorld(hi)->MultiplyPoint3x4({0, 0, 0});
    head->SetLocalPosition(head->localPosition() + Vector3{0.2f, 0, 0});
    const Vector3 after = clothes->PartToWorld(hi)->MultiplyPoint3x4({0, 0, 0});
    EXPECT_NEAR((after - before).x, 0.2f, 1e-3f);
    EXPECT_EQ(clothes->PartColor(hi), base->PartColor(PartIndex(*base, "head"))) << "the wearer's own face";

    // Swapping to the leather shows only the leather's prepared model.
    Equip(cc, kLeather);
    auto* pre = root.GetComponentInChildren<QVTPC::ClothPreloader>(true);
    EXPECT_EQ(ShownBodies(root), std::vector<std::string>{pre->ClothModels()[0]->node()->name()});
    Steps(1);
    // BodyMesh also finds hidden meshes, so null shows that the clothes' body was destroyed and
    // not just switched off. That is checked only after a frame has run.
    EXPECT_EQ(BodyMesh(root, "clothesBody"), nullptr) << "the clothes' body went with them";
    cc.HumanObj()->UnEquip(ET::armor);
    Steps(1);
    EXPECT_EQ(ShownBodies(root), std::vector<std::string>{"body"});
}

TEST_F(EquipBuilderTest, ArmourLyingInTheWorldShowsItsLookOnTheGround) {
    // Each kind of cloth: what is left of the armour's scene object on the ground.
    for (int armour : {kClothes, kLeather, kPlate}) {
        SCOPED_TRACE(armour);
        auto* record = TPCObjectsManager::CreatNewWeapon({3, 0, 3}, Quaternion::identity(), armour);
        // Instantiated straight from the record, with no wearer above it, so the cloth component
        // has nobody to dress and must leave the ground look in place.
        Node* made = record->Instantiate(*scene);
        ASSERT_NE(made, nullptr);
        Steps(1);  // the cloth component starts without a character above it
        Node* dropped = FindNamed(*made, "dropped");
        ASSERT_NE(dropped, nullptr);
        EXPECT_TRUE(dropped->activeInHierarchy());
        EXPECT_EQ(dropped->parent(), made);
        // Hidden meshes are included, so a worn body that is merely switched off would fail here
        // too.
        EXPECT_TRUE(made->GetComponentsInChildren<SkinnedMeshRenderer>(true).empty());
        EXPECT_EQ(FindNamed(*made, "helmet"), nullptr) << "no worn part lies about";
        // Removed at once so that the next armour starts at the same place without this one in the
        // scene.
        scene->DestroyImmediate(made);
    }
}

}  // namespace
