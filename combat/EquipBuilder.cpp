/*
 * Keeps scene nodes in step with what a humanoid record has equipped, and settles loose items on
 * the ground. Record events reach EquipBuilder, which removes the old node, asks PivotFor for an
 * attachment point, instantiates the record and lets PivotPoints align its grip there. Two maps,
 * slot to node and item id to slot, are written and erased together, since removal goes from id to
 * slot to node. Start must find the controller and pivots before any subscription.
 * TakebleController works separately, on items in the world, and both are attached by steps pushed
 * into CharacterViewFactory.
 */
#include "combat/EquipBuilder.hpp"

#include "combat/MeleeWeaponTrailEffect.hpp"

#include <functional>
#include <string>

#include "character/CharAnimation.hpp"
#include "character/CharacterController.hpp"
#include "character/SkinTextureController.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Scene.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "engine/scene/NodeTree.hpp"

namespace QVTPC {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using PT = PivotPoints::Types;

namespace {

// The types Collect searches for. A new attachment type needs an entry here as well as a name in
// PivotName, or its nodes are never collected.
constexpr PT kAllPivotTypes[] = {PT::rightHand, PT::leftHand,   PT::rightBelt, PT::leftBelt,
                                 PT::rightSpine, PT::leftSpine, PT::body};

using engine::DestroyNode;
using engine::FindDeep;
using engine::ForEachNode;

}  // namespace

// ---- PivotPoints ---------------------------------------------------------------------

const char* PivotPoints::PivotName(Types t) {
    switch (t) {
        case Types::rightHand: return "rightHandPivot";
        case Types::leftHand: return "leftHandPivot";
        case Types::rightBelt: return "rightBeltPivot";
        case Types::leftBelt: return "leftBeltPivot";
        case Types::rightSpine: return "rightSpinePivot";
        case Types::leftSpine: return "leftSpinePivot";
        case Types::body: return "bodyPivot";
        case Types::none: break;
    }
    return "";
}

// Rebuilds the list from scratch, so it can be called again after the model changes. Pivots are
// stored in the order the nodes are visited, and GetPivot takes the first match.
void PivotPoints::Collect() {
    _pivots.clear();
    ForEachNode(*node(), [this](Node& n) {
        for (PT t : kAllPivotTypes)
            if (n.name() == PivotName(t)) _pivots.push_back({&n, t});
    });
}

// Falls back in two stages: a collected pivot that still exists, then for the hands a bone looked
// up by name. For belts, spine and body without a pivot it gives nullptr, which PlacingGOInPivot
// turns into the component's own node.
Node* PivotPoints::GetPivot(Types pivotType) const {
    for (const auto& p : _pivots)
        if (p.type == pivotType && p.bone) return p.bone.get();
    if (pivotType == Types::rightHand) return FindDeep(*node(), "RightHand");
    if (pivotType == Types::leftHand) return FindDeep(*node(), "LeftHand");
    return nullptr;
}

// Measures where the grip sits relative to the item's root, then gives the root the inverse of
// that pose under the target, which brings the grip onto the target's origin and orientation.
void PivotPoints::PlacingGOInPivot(Node& objTrans, Types pivotType) {
    Node* target = GetPivot(pivotType);
    if (!target) target = node();
    Node* grip = &objTrans;
    if (auto* own = objTrans.GetComponentInChildren<PivotPoints>(true)) {
        // PivotPoints has no Start that fills its list, so a freshly instantiated item has to be
        // collected here before its grips can be read.
        own->Collect();
        for (const auto& p : own->Pivots())
            if (p.type == pivotType && p.bone) {
                // Without a matching pivot on the item, grip stays the root itself; the relative
                // pose is then identity and the root lands exactly on the target.
                grip = p.bone.get();
                break;
            }
    }
    // The grip's pose relative to the item root, undone at the target.
    const Quaternion rootInv = Quaternion::Inverse(objTrans.rotation());
    // Has to be read before SetParent below, while the item and its grip still have their original
    // poses.
    const Quaternion gripRot = rootInv * grip->rotation();
    const Vector3 gripPos = rootInv * (grip->position() - objTrans.position());
    const Quaternion inv = Quaternion::Inverse(gripRot);
    // The parent comes first because the rotation and position set next are relative to it.
    objTrans.SetParent(target, false);
    objTrans.SetLocalRotation(inv);
    // Example: a grip 0.2 along the item's z axis with no rotation of its own puts the root at (0,
    // 0, -0.2) below the target, so the grip ends at (0, 0, 0).
    objTrans.SetLocalPosition(inv * gripPos * -1.0f);
}

// ---- EquipBuilder --------------------------------------------------------------------

void EquipBuilder::Start() {
    _cc = node()->GetComponent<CharacterController>();
    _pivots = node()->GetComponentInChildren<PivotPoints>(true);
    // A model without attachment points still gets the component, on the character's own node, so
    // that GetPivot can search for the hand bones below it.
    if (!_pivots) _pivots = &node()->AddComponent<PivotPoints>();
    _pivots->Collect();
    // OnEnable tests this flag: an enable that comes before Start has no controller to subscribe
    // with, so the first subscription is made here.
    _started = true;
    Subscribe();
    // Items equipped before the subscription raised no event that reached this builder, so the
    // present state is built once in full, armour included.
    ShowAll(true);
}

void EquipBuilder::OnEnable() {
    if (_started) Subscribe();
}

void EquipBuilder::OnDisable() { Unsubscribe(); }

// The item nodes hang on the model's attachment points, not on this component, so they have to be
// destroyed explicitly when the builder goes.
void EquipBuilder::OnDestroy() {
    Unsubscribe();
    for (auto& [type, n] : _ammos) DestroyNode(n.get());
    _ammos.clear();
    _idsOnEquipType.clear();
    DestroyNode(_food.get());
}

// Drops any earlier subscription first, so Start and repeated enables leave one handler per event.
// Without a live humanoid record nothing is subscribed and the tokens stay 0.
void EquipBuilder::Subscribe() {
    Unsubscribe();
    if (!Cc() || !Cc()->RecordAlive()) return;
    HumanoidObject* hum = Cc()->HumanObj();
    if (!hum) return;
    _equipToken = hum->OnEquipChanged.Subscribe([this](EquipTypes t, int id) { OnEquipChanged(t, id); });
    _fightToken = hum->OnFightingStateChanged.Subscribe([this](FightingStates s) { OnFightingStateChanged(s); });
    // Eating is reported by the controller's actions, whereas the other two events come from the
    // record; hence three tokens.
    _actionsToken = Cc()->AvalibleActions().OnActions.Subscribe([this](CCSingleActions a) {
        if (a == CCSingleActions::Eating) OnEating();
    });
}

void EquipBuilder::Unsubscribe() {
    // With the controller or its record gone there is no event left to reach, so the tokens are
    // merely forgotten. Zero means not subscribed.
    if (!Cc() || !Cc()->RecordAlive()) {
        _equipToken = _fightToken = _actionsToken = 0;
        return;
    }
    if (HumanoidObject* hum = Cc()->HumanObj()) {
        if (_equipToken) hum->OnEquipChanged.Unsubscribe(_equipToken);
        if (_fightToken) hum->OnFightingStateChanged.Unsubscribe(_fightToken);
    }
    if (_actionsToken) Cc()->AvalibleActions().OnActions.Unsubscribe(_actionsToken);
    _equipToken = _fightToken = _actionsToken = 0;
}

// Rebuilds each equipped item from the record's current state: the old node goes first, then
// BuildNew chooses the attachment point again.
void EquipBuilder::ShowAll(bool withArmor) {
    if (!Cc() || !Cc()->RecordAlive() || !Cc()->HumanObj()) return;
    HumanoidObject* hum = Cc()->HumanObj();
    for (EquipTypes t : hum->GetEquipedTypes()) {
        if (!withArmor && t == EquipTypes::armor) continue;
        const int id = hum->GetCurrentEquipedID(t);
        RemovePrevius(id);
        BuildNew(t, id);
    }
}

// An entry whose node was destroyed elsewhere also gives nullptr, because the map holds handles.
engine::Node* EquipBuilder::Shown(EquipTypes type) const {
    auto it = _ammos.find(type);
    return it == _ammos.end() ? nullptr : it->second.get();
}

// Chooses by the item's slot and the record's fighting state. A one-handed weapon, for example,
// moves from leftBelt to rightHand when the state becomes melee, and back when it ends. The result
// none means the item isn't shown.
PT EquipBuilder::PivotFor(int id) const {
    auto* item = TPCObjectsManager::GetAs<EquipebleObject>(id);
    if (!item || !Cc() || !Cc()->HumanObj()) return PT::none;
    HumanoidObject* hum = Cc()->HumanObj();
    const FightingStates fight = hum->CurrentFightState();
    switch (item->EuipType()) {
        case EquipTypes::meleeOneHand:
            return fight == FightingStates::melee ? PT::rightHand : PT::leftBelt;
        case EquipTypes::meleeTwoHand:
            return fight == FightingStates::melee ? PT::rightHand : PT::rightSpine;
        case EquipTypes::shield:
            // A shield is held only beside a one-handed weapon.
            return fight == FightingStates::melee && hum->GetCurrentEquipedID(EquipTypes::meleeOneHand) >= 0
                       ? PT::leftHand
                       : PT::leftSpine;
        case EquipTypes::bow: {
            // A bow is carried on the back until the state is shoot; a melee state leaves it there
            // too.
            if (fight != FightingStates::shoot) return PT::leftSpine;
            // Crossbows go to the right hand. An item that isn't a WeaponObject is treated like an
            // ordinary bow and goes to the left.
            auto* w = dynamic_cast<WeaponObject*>(item);
            return w && w->WeaponType() == enums::WeaponTypes::crossBow ? PT::rightHand : PT::leftHand;
        }
        case EquipTypes::armor:
            return PT::body;
        case EquipTypes::none:
            break;
    }
    return PT::none;
}

// The slot must have been cleared beforehand: assigning over an entry in _ammos would lose the
// handle to a node that is still in the scene. An invalid slot, a negative id or an unknown record
// builds nothing.
void EquipBuilder::BuildNew(EquipTypes type, int id) {
    if (type == EquipTypes::none || id < 0 || !_pivots) return;
    BaseTPCGameObject* record = TPCObjectsManager::Get(id);
    if (!record || !node()->scene()) return;
    // Decided before Instantiate, so an item without an attachment point doesn't leave an unplaced
    // node in the scene.
    const PT pivot = PivotFor(id);
    if (pivot == PT::none) return;
    Node* made = record->Instantiate(*node()->scene());
    if (!made) return;
    made->SetName("Equip_" + std::to_string(id));
    _pivots->PlacingGOInPivot(*made, pivot);
    // Both entries are needed together: RemovePrevius finds the slot by id, then the node by slot.
    _ammos[type] = made;
    _idsOnEquipType[id] = type;
    // A melee weapon leaves its streak through the air while it strikes.
    if (type == EquipTypes::meleeOneHand || type == EquipTypes::meleeTwoHand)
        if (CharacterController* cc = Cc()) made->AddComponent<MeleeWeaponTrailEffect>().Init(*cc, id);
    if (type == EquipTypes::armor) {
        ClothBase* cloth = made->GetComponentInChildren<ClothBase>(true);
        if (!cloth) {
            // An armour template without a cloth component is worn part by part; one with a
            // part on the head (a helmet) covers the hair.
            auto& parts = made->AddComponent<ClothController>();
            parts._turnOffHair = FindDeep(*made, "Head") != nullptr;
            cloth = &parts;
        }
        // Gets the character's node rather than the attachment point, since armour has to act on
        // the whole body.
        cloth->Dress(*node());
    }
}

// Forgets the item even if its node is already gone. An id that isn't shown is ignored, so callers
// needn't check first.
void EquipBuilder::RemovePrevius(int id) {
    auto it = _idsOnEquipType.find(id);
    if (it == _idsOnEquipType.end()) return;
    auto shown = _ammos.find(it->second);
    if (shown != _ammos.end()) {
        if (Node* n = shown->second.get(); n && n->scene()) {
            // Immediately: the old look must be gone before the new one is built, and an
            // armour's cloth must undress now.
            n->scene()->DestroyImmediate(n);
        }
        _ammos.erase(shown);
    }
    _idsOnEquipType.erase(it);
}

// Clears the item's previous place, then the slot, then builds. Changing the slot from item 12 to
// item 15, the first call finds nothing for 15, the loop below removes 12, and 15 is built. A
// negative id leaves the slot empty.
void EquipBuilder::OnEquipChanged(EquipTypes type, int id) {
    RemovePrevius(id);
    // A slot shows one item: whatever was there before goes as well.
    if (type != EquipTypes::none)
        if (Node* old = Shown(type)) {
            for (auto it = _idsOnEquipType.begin(); it != _idsOnEquipType.end(); ++it)
                if (it->second == type) {
                    // Erases the map element that `it` points to, so the loop has to stop right
                    // after it; advancing the iterator would be invalid.
                    RemovePrevius(it->first);
                    break;
                }
            // Covers a node that no id entry led to: the slot still shows the same node, so it is
            // destroyed directly.
            if (Shown(type) == old && old->scene()) old->scene()->DestroyImmediate(old);
        }
    BuildNew(type, id);
}

// Armour is left alone because PivotFor puts it on the body in every state, so it needn't be
// undressed and dressed again. The event's argument is unused: PivotFor reads the state from the
// record.
void EquipBuilder::OnFightingStateChanged(FightingStates) { ShowAll(false); }

void EquipBuilder::OnEating() {
    if (!Cc() || !_pivots || !node()->scene()) return;
    BaseTPCGameObject* food = TPCObjectsManager::Get(Cc()->SelectedObjID());
    if (!food) return;
    // Eating again while food is still shown replaces it, so the hand holds one piece.
    DestroyNode(_food.get());
    Node* made = food->Instantiate(*node()->scene());
    if (!made) return;
    made->SetName("EatenFood");
    _pivots->PlacingGOInPivot(*made, PT::rightHand);
    _food = made;
    // The timer keeps its own handle instead of reading _food. Eating at 0 s and again at 0.6 s,
    // the first timer fires at 1.0 s for a node already replaced, and the second food stays until
    // 1.6 s.
    engine::Handle<Node> handle(made);
    node()->scene()->scheduler().Invoke(this, FoodShowTime, [handle] { DestroyNode(handle.get()); });
}

// Meant to run once: each call appends the character and item steps again.
void EquipBuilder::InstallViewStep() {
    RegisterClothComponents();
    SkinTints::InstallViewStep();
    // The pivots go on the view when there is one, but the builder goes on the character node,
    // because Start looks for the controller on its own node and for PivotPoints among the
    // children.
    CharacterViewFactory::CharacterSteps.push_back([](Node& character, Node* view, LifeObject& record) {
        if (!dynamic_cast<HumanoidObject*>(&record)) return;
        (view ? *view : character).AddComponent<PivotPoints>();
        character.AddComponent<EquipBuilder>();
    });
    TakebleController::InstallViewStep();
}

// ---- TakebleController ---------------------------------------------------------------

void TakebleController::SetParams(TakebleObject& record) {
    // Has to come before _params changes, as it uses the old record and its id to remove the old
    // handler.
    Unsubscribe();
    _params = &record;
    _paramsId = record.UniqID();
    Settle();
    const int id = _paramsId;
    _takedToken = record.OnTakedBy.Subscribe([this, id](int by) {
        // Only a take (not a drop), and only while this component still shows that record.
        if (by >= 0 && _params && TPCObjectsManager::Get(id) == _params) DestroyNode(node());
    });
}

// Casts from 1 above the node over a length of 5, so ground down to 4 below it is found. An item
// at height 2 over ground at 0.5 ends at 0.6. When nothing is hit, node and record keep their
// poses.
void TakebleController::Settle() {
    engine::RaycastHit hit;
    const Vector3 from = node()->position() + Vector3::up() * RayFromAbove;
    if (!engine::Physics::Raycast(from, Vector3::down(), hit, RayLength, 1)) return;
    const float yaw = _params->Rotation().eulerAngles().y;
    // The right-hand factor acts first: the item is turned by the record's yaw, then tilted from
    // upright onto the slope.
    const Quaternion rot = Quaternion::FromToRotation(Vector3::up(), hit.normal) * Quaternion::Euler(0.0f, yaw, 0.0f);
    node()->SetPosition(hit.point + Vector3::up() * HeightAboveGround);
    node()->SetRotation(rot);
    // The settled pose is written back so that the record and its scene object agree on where the
    // item lies.
    _params->SetPosition(node()->position());
    _params->SetRotation(rot);
}

void TakebleController::Unsubscribe() {
    // The record may be gone already (removed and freed before its scene object is torn
    // down): only a record the registry still holds under its identity is touched.
    if (_params && _takedToken && TPCObjectsManager::Get(_paramsId) == _params)
        _params->OnTakedBy.Unsubscribe(_takedToken);
    // Makes the second call harmless when OnDestroy follows OnDisable.
    _takedToken = 0;
}

void TakebleController::OnDisable() { Unsubscribe(); }
void TakebleController::OnDestroy() { Unsubscribe(); }

void TakebleController::InstallViewStep() {
    CharacterViewFactory::ItemSteps.push_back([](Node& item, BaseTPCGameObject& record) {
        // An armour lying in the world shows its look on the ground.
        if (auto* cloth = item.GetComponentInChildren<ClothBase>(true)) cloth->LieInWorld();
        // SetParams settles the item at once from the node's position, so the item has to be
        // placed before this step runs.
        if (auto* t = dynamic_cast<TakebleObject*>(&record)) item.AddComponent<TakebleController>().SetParams(*t);
    });
}

}  // namespace QVTPC
