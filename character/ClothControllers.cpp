// Dressing a character with each kind of cloth, and an armour's look on the ground.
#include "character/ClothControllers.hpp"

#include <functional>
#include <string>

#include "character/CharAnimation.hpp"
#include "character/SkinTextureController.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/NodeTree.hpp"

namespace QVTPC {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

using engine::DestroyNode;
using engine::FindDeep;
using engine::ForEachNode;

}  // namespace

// ---- cloth components ----------------------------------------------------------------

Node* ClothBase::DroppedLook() const { return FindDeep(*node(), "dropped"); }

// DestroyImmediate rather than DestroyNode, because ClothControllerV2::Dress gathers the armour's
// skinned meshes right afterwards, inactive ones too, and the look on the ground must not be among
// them.
void ClothBase::DestroyDroppedLook() {
    if (Node* dropped = DroppedLook(); dropped && dropped->scene()) dropped->scene()->DestroyImmediate(dropped);
}

void ClothBase::RebindAnimator(Node& character) {
    if (auto* anim = character.GetComponentInChildren<CharAnimation>(true)) anim->OnRebindAnimator();
}

// Does nothing for a worn armour or for a node outside a scene. With a parent this node is
// destroyed even if it has no dropped look; then nothing takes its place.
void ClothBase::LieInWorld() {
    if (_dressed || !node()->scene()) return;
    Node* dropped = DroppedLook();
    if (dropped && node()->parent()) {
        // The look has to leave this node before the node is destroyed below, or it would be
        // destroyed along with it.
        dropped->SetParent(node()->parent(), true);
        dropped->SetActive(true);
    }
    // Without a parent the dropped look would go with this node: it then stays as it is.
    if (node()->parent()) node()->scene()->DestroyImmediate(node());
}

void ClothBase::Start() {
    if (_dressed) return;
    // The walk begins at the parent, so an Animator on the armour itself does not count as a
    // wearer. An armour found under a character but not yet dressed is left alone, for a later
    // Dress.
    for (const Node* n = node()->parent(); n; n = n->parent())
        if (n->GetComponent<engine::Animator>() || n->GetComponent<CharAnimation>()) return;
    // This can destroy the node that owns this component, so no member may be touched after it.
    LieInWorld();
}

void ClothController::Configure(const nlohmann::json& config) {
    const engine::json::JsonPlace place("<ClothController>");
    engine::json::ExpectObject(config, place);
    // Any key besides these two is reported by its path, so a misspelt field does not silently
    // fall back to its default.
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type" && it.key() != "_turnOffHair") engine::json::Fail(place / it.key(), "unknown field of ClothController");
    _turnOffHair = engine::json::Optional<bool>(config, "_turnOffHair", false, place);
}

void ClothController::Dress(Node& character) { Dress(character, *node()); }

// The armour may be another node than the component's own; OnDestroy tells the two cases apart.
// Parts are first collected, then moved out, and what is left of the armour is hidden. Each moved
// or hidden node is recorded, since that record is all OnDestroy has to undo the dressing.
void ClothController::Dress(Node& character, Node& armour) {
    _dressed = true;
    // The armour's look on the ground is not worn.
    if (Node* dropped = FindDeep(armour, "dropped"); dropped && dropped->scene()) dropped->scene()->DestroyImmediate(dropped);
    // Hair that is already inactive is not recorded, so taking this armour off does not reveal
    // hair that something else had hidden.
    if (_turnOffHair)
        if (Node* hair = FindDeep(character, "hair", &armour); hair && hair->activeSelf()) {
            hair->SetActive(false);
            _hidedObjects.emplace_back(hair);
        }
    // The body's skeleton: the bones of the skinned mesh on the node "body".
    std::vector<Node*> skeleton;
    // Stays null when the character has no skinned "body"; the skeleton is then empty as well and
    // skinned parts get no bones from here.
    Node* skeletonRoot = nullptr;
    if (Node* body = FindDeep(character, "body", &armour))
        if (auto* mesh = body->GetComponent<engine::SkinnedMeshRenderer>()) {
            for (const auto& b : mesh->bones())
                if (b) skeleton.push_back(b.get());
            skeletonRoot = mesh->rootBone();
        }
    // Every part hanging under a node named like a bone of the character moves under
    // that bone, keeping its local pose; skinned parts move under the character's root
    // and follow its skeleton.
    std::vector<std::pair<Node*, Node*>> moves;
    std::vector<engine::SkinnedMeshRenderer*> skinned;
    // Only collects: reparenting inside the walk would change the tree while it is being walked.
    // Skinned meshes are sorted out first, so a part never lands in both lists.
    ForEachNode(armour, [&](Node& n) {
        if (&n == &armour || n.name() == "dropped") return;
        if (auto* mesh = n.GetComponent<engine::SkinnedMeshRenderer>()) {
            skinned.push_back(mesh);
            return;
        }
        if (!n.GetComponent<engine::MeshRenderer>()) return;
        Node* parent = n.parent();
        // A part directly under the armour has no bone name to go by. Like a part whose parent's
        // name is not found in the character, it stays where it is and is hidden with the armour
        // at the end.
        if (!parent || parent == &armour) return;
        if (Node* bone = FindDeep(character, parent->name(), &armour)) moves.emplace_back(&n, bone);
    });
    for (auto [part, bone] : moves) {
        // The pose is read before the move and written back after it. A part 0.1 above the
        // armour's "Head" node thus ends up 0.1 above the character's "Head" bone, wherever that
        // bone is now.
        const Vector3 p = part->localPosition();
        const Quaternion r = part->localRotation();
        part->SetParent(bone, false);
        part->SetLocalPosition(p);
        part->SetLocalRotation(r);
        // The part is no longer below the armour, so destroying the armour would not remove it;
        // this entry does.
        _newObjects.emplace_back(part);
    }
    for (auto* mesh : skinned) {
        Node* n = mesh->node();
        n->SetParent(&character, false);
        // Bones without a namesake in the body hang on its first bone; the root bone is
        // the namesake of the old one.
        Node* root = skeletonRoot;
        for (Node* b : skeleton)
            if (b->name() == mesh->rootBoneName()) root = b;
        mesh->SetBones(skeleton, root);
        _newObjects.emplace_back(n);
    }
    // Recorded for the case of a separate armour node, which OnDestroy must remove too.
    _newObjects.emplace_back(&armour);
    armour.SetActive(false);
}

// Undoes Dress from the two lists, and does nothing if the armour was never worn. The component's
// own node is skipped because its destruction is what brought us here. Hair may be going down with
// the whole character, hence the check before showing it.
void ClothController::OnDestroy() {
    for (auto& n : _newObjects)
        if (n.get() != node()) DestroyNode(n.get());
    _newObjects.clear();
    for (auto& n : _hidedObjects)
        if (Node* h = n.get(); h && !h->isDestroying()) h->SetActive(true);
    _hidedObjects.clear();
}

// Without a visible body there is no skeleton to wear the armour on: the armour is then only
// hidden and nothing is recorded.
void ClothControllerV2::Dress(Node& character) {
    _dressed = true;
    DestroyDroppedLook();
    Node& armour = *node();
    // Every body the character shows now that is not the armour's goes; the last one is
    // the skeleton the armour is worn on.
    engine::SkinnedMeshRenderer* target = nullptr;
    for (auto* mesh : character.GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        // The armour may already hang below the character, so its own meshes turn up in this
        // search and must not be hidden or chosen as the skeleton.
        if (mesh->node()->IsChildOf(&armour) || mesh->node() == &armour) continue;
        mesh->node()->SetActive(false);
        // Only bodies hidden here are recorded, so OnDestroy does not show one that was already
        // hidden before.
        _hidedObjects.emplace_back(mesh->node());
        target = mesh;
    }
    if (target) {
        std::vector<Node*> bones;
        for (const auto& b : target->bones())
            if (b) bones.push_back(b.get());
        // The model's tints go on the clothes too: wet clothes darken, dyes show.
        SkinTextureController* skin = character.GetComponentInChildren<SkinTextureController>(true);
        _skin = skin;
        for (auto* mesh : armour.GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
            Node* n = mesh->node();
            // The mesh becomes a sibling of the body and takes over its local pose, so both stand
            // in exactly the same place.
            n->SetParent(target->node()->parent(), false);
            n->SetLocalPosition(target->node()->localPosition());
            n->SetLocalRotation(target->node()->localRotation());
            mesh->SetBones(bones, target->rootBone());
            if (skin) {
                skin->Wear(*mesh, target);
            } else {
                // The fill writes into the texels, so it works on a copy and leaves the texture
                // the mesh came with unchanged.
                auto texture = mesh->mainTexture()->Copy();
                FillFromBody(*texture, *target->mainTexture());
                mesh->SetMainTexture(std::move(texture));
            }
            n->SetActive(true);
            _newObjects.emplace_back(n);
        }
    }
    // The worn meshes have left the armour by now, so hiding it does not hide them.
    armour.SetActive(false);
    RebindAnimator(character);
}

// The tints are taken off first, while _newObjects still leads to the worn meshes; once the list
// is cleared they could no longer be found.
void ClothControllerV2::OnDestroy() {
    if (SkinTextureController* skin = _skin.get())
        for (auto& n : _newObjects)
            if (Node* made = n.get())
                if (auto* mesh = made->GetComponent<engine::SkinnedMeshRenderer>()) skin->TakeOff(*mesh);
    _skin = engine::Handle<SkinTextureController>();
    for (auto& n : _hidedObjects)
        if (Node* h = n.get(); h && !h->isDestroying()) h->SetActive(true);
    _hidedObjects.clear();
    // Hidden at once (the body shows again in the same frame), gone at the frame's end.
    for (auto& n : _newObjects)
        if (Node* made = n.get(); made && !made->isDestroying()) {
            made->SetActive(false);
            DestroyNode(made);
        }
    _newObjects.clear();
}

void ClothControllerV3::Configure(const nlohmann::json& config) {
    ConfigureAt(config, engine::json::JsonPlace("<ClothControllerV3>"));
}

void ClothControllerV3::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(config, place);
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type" && it.key() != "clothIndex") engine::json::Fail(place / it.key(), "unknown field of ClothControllerV3");
    const int index = engine::json::Require<int>(config, "clothIndex", place);
    // A negative index must not get through: ClothPreloader::UndressCloth takes it to mean every
    // cloth model, so taking off this armour would undress the others too.
    if (index < 0) engine::json::Fail(place / "clothIndex", "clothIndex is 0 or more");
    clothIndex = index;
}

// The armour counts as dressed even when the model has no such cloth, so Start does not lay it on
// the ground; the character then keeps its present look and a warning is logged.
void ClothControllerV3::Dress(Node& character) {
    _dressed = true;
    DestroyDroppedLook();
    auto* pre = character.GetComponentInChildren<ClothPreloader>(true);
    _preloader = pre;
    if (!pre || !pre->DressCloth(clothIndex))
        engine::Debug::LogWarning("ClothControllerV3: the model of " + character.name() + " has no cloth model " +
                                  std::to_string(clothIndex));
}

void ClothControllerV3::OnDestroy() {
    // The preloader belongs to the character's model and may be going with it, so it is asked only
    // while it lives.
    if (ClothPreloader* pre = _preloader.get(); pre && !pre->isDestroying()) pre->UndressCloth(clothIndex);
    _preloader = engine::Handle<ClothPreloader>();
}

// Each name is checked before it is registered, so calling this again changes nothing.
void RegisterClothComponents() {
    if (!engine::ComponentRegistry::Contains("ClothController"))
        engine::ComponentRegistry::Register<ClothController>("ClothController");
    if (!engine::ComponentRegistry::Contains("ClothControllerV2"))
        engine::ComponentRegistry::Register<ClothControllerV2>("ClothControllerV2");
    if (!engine::ComponentRegistry::Contains("ClothControllerV3"))
        engine::ComponentRegistry::Register<ClothControllerV3>("ClothControllerV3");
    if (!engine::ComponentRegistry::Contains("ClothPreloader"))
        engine::ComponentRegistry::Register<ClothPreloader>("ClothPreloader");
    if (!engine::ComponentRegistry::Contains("SkinTextureController"))
        engine::ComponentRegistry::Register<SkinTextureController>("SkinTextureController");
}

}  // namespace QVTPC
