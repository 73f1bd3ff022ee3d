// The shipped scene templates: every look the catalogue and the settings name must load
// through the game's own resolution and build into a scene, a record's scene object must
// come out of its base and looks as the handlers build it, and character models must
// carry the nodes the equipment visuals and cloth attach to.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "character/ClothControllers.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/BaseTPCGameObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/PhysicsWorld.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/RenderComponents.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/Scene.hpp"

using namespace QVTPC;

namespace {

class SceneTemplatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Resources::ResetContentRoot();
        engine::RegisterRenderComponents();
        QVTPC::RegisterClothComponents();
        engine::RegisterPhysicsComponents();
        GameDataBase::Destroy();
        GlobalSettings::Reset();
        ASSERT_NE(GameDataBase::Instance(), nullptr);
        ASSERT_FALSE(GameDataBase::GetAll().empty());
    }
    void TearDown() override {
        GameDataBase::Destroy();
        GlobalSettings::Reset();
    }

    // Builds a tree and checks it has at least one look that would be drawn.
    engine::Node* BuildWithLooks(const nlohmann::json& tree, const std::string& what) {
        engine::Node* n = nullptr;
        try {
            n = scene.Instantiate(tree, nullptr, engine::json::JsonPlace(what));
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
            return nullptr;
        }
        // An armour shows what it shows lying in the world.
        if (auto* cloth = n->GetComponentInChildren<QVTPC::ClothBase>(true)) {
            engine::Node* holder = scene.CreateNode("Item");
            n->SetParent(holder, false);
            cloth->LieInWorld();
            n = holder;
        }
        bool drawn = false;
        for (auto* r : n->GetComponentsInChildren<engine::MeshRenderer>()) drawn = drawn || r->visible();
        for (auto* r : n->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) drawn = drawn || (r->visible() && r->bound());
        EXPECT_TRUE(drawn) << what << " has nothing to show";
        return n;
    }

    engine::Scene scene;
};

TEST_F(SceneTemplatesTest, EveryNamedTemplateLoadsAndBuilds) {
    int built = 0;
    for (const auto* t : GameDataBase::GetAll()) {
        SCOPED_TRACE(t->name);
        ASSERT_FALSE(t->prefub.empty()) << "template " << t->id << " has no scene template";
        const nlohmann::json* looks = t->prefub.Get();
        ASSERT_NE(looks, nullptr) << "cannot load " << t->prefub.resource();
        // House volumes are invisible boxes; everything else must show something.
        if (dynamic_cast<const GameDataBase::HouseVolume*>(t)) {
            EXPECT_NO_THROW(scene.Instantiate(*looks));
        } else if (BuildWithLooks(*looks, t->prefub.resource())) {
            ++built;
        }
    }
    EXPECT_EQ(built, static_cast<int>(GameDataBase::GetAll().size() -
                                      GameDataBase::GetAll<GameDataBase::HouseVolume>(true).size()));
}

TEST_F(SceneTemplatesTest, EveryWeaponKindHasABaseWithAPlaceForTheLook) {
    const auto* db = GameDataBase::Instance();
    std::set<enums::WeaponTypes> kinds;
    for (const auto& b : db->_baseWeaponPrefubs) {
        kinds.insert(b.Type);
        const nlohmann::json* base = b.Prefub.Get();
        ASSERT_NE(base, nullptr) << "cannot load " << b.Prefub.resource();
        engine::Node* n = scene.Instantiate(*base);
        bool hasModel = false;
        for (const auto& c : n->children()) hasModel = hasModel || c->name() == "model";
        EXPECT_TRUE(hasModel) << b.Prefub.resource() << " has no direct \"model\" child";
    }
    for (const auto* w : GameDataBase::GetAll<GameDataBase::Weapons>(true))
        EXPECT_TRUE(kinds.count(w->type)) << w->name << " has no base for its kind";
}

TEST_F(SceneTemplatesTest, RecordsBuildTheirSceneObjects) {
    for (const auto* t : GameDataBase::GetAll()) {
        SCOPED_TRACE(t->name);
        BaseTPCGameObject record(1, t->id, engine::Vector3::zero(), engine::Quaternion::identity());
        engine::Node* root = record.Instantiate(scene);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->childCount(), 1u) << "the looks go under the record's object, nothing else stays";
        EXPECT_NE(root->children()[0]->name(), "model");
        if (t->GetBasePrefub()) {
            EXPECT_NE(root->name(), "NewObject");
        } else {
            EXPECT_EQ(root->name(), "NewObject");
        }
    }
}

TEST_F(SceneTemplatesTest, FlyingArrowsAndBoltsHaveLooks) {
    const auto& g = GlobalSettings::Inst().Graphics;
    for (const std::string& name : {g.Arrow, g.Bold}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        engine::Node* n = BuildWithLooks(engine::Resources::LoadJson(name), name);
        ASSERT_NE(n, nullptr);
        // The visible shaft is a child so that it can be spun on its own.
        EXPECT_NE(n->FindChild("shaft"), nullptr);
    }
}

// Where each attachment point of a character hangs.
struct PivotPlace {
    const char* pivot;
    const char* bone;
};
const std::vector<PivotPlace> kPivots = {
    {"rightHandPivot", "RightHand"}, {"leftHandPivot", "LeftHand"}, {"rightBeltPivot", "Hips"},
    {"leftBeltPivot", "Hips"},       {"rightSpinePivot", "Chest"},  {"leftSpinePivot", "Chest"},
    {"bodyPivot", "Hips"},
};

void ExpectCharacterRig(const engine::Node& model, const std::string& what) {
    for (const auto& p : kPivots) {
        const engine::Node* pivot = model.FindChild(p.pivot);
        ASSERT_NE(pivot, nullptr) << what << " lacks " << p.pivot;
        ASSERT_NE(pivot->parent(), nullptr);
        EXPECT_EQ(pivot->parent()->name(), p.bone) << what << ": " << p.pivot;
    }
    for (const char* name : {"body", "hair", "Head", "LeftHand", "RightHand"})
        EXPECT_NE(model.FindChild(name), nullptr) << what << " lacks " << name;
    // A grown-up: the top of the head near 1.8 m (hats and plumes aside), the feet on
    // the ground.
    float bottom = 1e9f;
    for (auto* r : model.GetComponentsInChildren<engine::MeshRenderer>())
        bottom = std::min(bottom, r->shapeToWorld().MultiplyPoint3x4({0, -0.5f, 0}).y);
    float top = -1e9f;
    const engine::Node* body = model.FindChild("body");
    ASSERT_NE(body, nullptr) << what;
    if (auto* mesh = body->GetComponent<engine::SkinnedMeshRenderer>()) {
        // The body is skinned: its parts follow the model's own bones.
        for (std::size_t i = 0; i < mesh->parts().size(); ++i) {
            const auto m = mesh->PartToWorld(i);
            ASSERT_TRUE(m.has_value()) << what << ": part " << mesh->parts()[i].name << " has no bone";
            bottom = std::min(bottom, m->MultiplyPoint3x4({0, -0.5f, 0}).y);
            if (mesh->parts()[i].name == "head") top = m->MultiplyPoint3x4({0, 0.5f, 0}).y;
        }
    } else {
        const engine::Node* head = model.FindChild("head");
        ASSERT_NE(head, nullptr) << what;
        ASSERT_NE(head->GetComponent<engine::MeshRenderer>(), nullptr) << what;
        top = head->GetComponent<engine::MeshRenderer>()->shapeToWorld().MultiplyPoint3x4({0, 0.5f, 0}).y;
    }
    EXPECT_NEAR(top, 1.8f, 0.1f) << what;
    EXPECT_NEAR(bottom, 0.0f, 0.03f) << what;
    // Hands hang beside the body, below the shoulders and above the knees.
    const float hand = model.FindChild("RightHand")->position().y;
    EXPECT_GT(hand, 0.6f) << what;
    EXPECT_LT(hand, 1.2f) << what;
}

TEST_F(SceneTemplatesTest, CharactersCarryTheirAttachmentPoints) {
    for (const auto* c : GameDataBase::Chars()) {
        SCOPED_TRACE(c->name);
        const nlohmann::json* looks = c->prefub.Get();
        ASSERT_NE(looks, nullptr);
        ExpectCharacterRig(*scene.Instantiate(*looks), c->name);
    }
    const nlohmann::json* sample = GameDataBase::Instance()->_pivotPointsSample.Get();
    ASSERT_NE(sample, nullptr);
    ExpectCharacterRig(*scene.Instantiate(*sample), "the sample attachment points");
}

TEST_F(SceneTemplatesTest, BedsAndContainersAreSolidAndItemsAreNot) {
    for (const auto* t : GameDataBase::GetAll()) {
        SCOPED_TRACE(t->name);
        const nlohmann::json* looks = t->prefub.Get();
        ASSERT_NE(looks, nullptr);
        engine::Node* n = scene.Instantiate(*looks);
        const auto colliders = n->GetComponentsInChildren<engine::Collider>();
        if (dynamic_cast<const GameDataBase::Interectebel*>(t)) {
            // Furniture stands on the ground layer and does not swallow its user: the
            // spot beside a bed where sleepers get up stays clear.
            ASSERT_EQ(colliders.size(), 1u);
            EXPECT_FALSE(colliders[0]->isTrigger());
            EXPECT_EQ(n->layer(), 0);
            auto* box = dynamic_cast<engine::BoxCollider*>(colliders[0]);
            ASSERT_NE(box, nullptr);
            EXPECT_LT(box->size().x * 0.5f, 1.5f - 0.25f);
        } else if (dynamic_cast<const GameDataBase::HouseVolume*>(t) == nullptr) {
            // Beings get their capsule from the controller; items lie without one so the
            // ground ray that settles them does not hit the item itself.
            EXPECT_TRUE(colliders.empty());
        }
    }
}

}  // namespace
