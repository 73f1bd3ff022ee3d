// What a character carries, made visible: the equipped items' looks at the attachment
// points of the character model (by the fighting state), the food in the hand while
// eating, armour dressing the body, and items lying on the ground settled on it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/records/Event.hpp"
#include "core/records/RecordEnums.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"
#include "engine/scene/Node.hpp"
#include "character/CharacterController.hpp"
#include "character/ClothControllers.hpp"

namespace QVTPC {

class CharacterController;
class BaseTPCGameObject;
class TakebleObject;

// The attachment points below a character model (nodes named "<type>Pivot"), or on an
// item model the item's own grip for that attachment.
class PivotPoints : public engine::Component {
  public:
    enum class Types : std::int32_t {
        none = -1,
        rightHand = 0,
        leftHand = 1,
        rightBelt = 2,
        leftBelt = 3,
        rightSpine = 4,
        leftSpine = 5,
        body = 6,
    };
    struct Pivot {
        engine::Handle<engine::Node> bone;
        Types type = Types::none;
    };

    // Collects the pivot nodes below this component's node.
    void Collect();
    // The first pivot of that type; for the hands without one, the hand bone.
    engine::Node* GetPivot(Types pivotType) const;
    // Attaches the item model so that its grip (its own pivot of the type, or its root)
    // coincides with the target point, and makes it a child of that point.
    void PlacingGOInPivot(engine::Node& objTrans, Types pivotType);
    const std::vector<Pivot>& Pivots() const { return _pivots; }
    static const char* PivotName(Types t);

  private:
    std::vector<Pivot> _pivots;
};

// One per humanoid's character controller.
class EquipBuilder : public engine::Component {
  public:
    using EquipTypes = enums::EquipTypes;
    using FightingStates = enums::FightingStates;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The attachment point of the equipped item `id` in the current fighting state.
    PivotPoints::Types PivotFor(int id) const;
    // The scene object shown for the slot, or nullptr.
    engine::Node* Shown(EquipTypes type) const;
    // The food shown in the hand while eating, or nullptr.
    engine::Node* EatenFood() const { return _food.get(); }

    static constexpr float FoodShowTime = 1.0f;
    // Adds the builder to every humanoid's scene object and the ground settling to
    // every item's.
    static void InstallViewStep();

  private:
    void Subscribe();
    void Unsubscribe();
    void ShowAll(bool withArmor);
    void BuildNew(EquipTypes type, int id);
    void RemovePrevius(int id);
    void OnEquipChanged(EquipTypes type, int id);
    void OnFightingStateChanged(FightingStates state);
    void OnEating();

    // The owner, read through Cc(): null once the controller is gone.
    CharacterController* Cc() const { return _cc.get(); }
    engine::Handle<CharacterController> _cc;
    PivotPoints* _pivots = nullptr;
    std::map<EquipTypes, engine::Handle<engine::Node>> _ammos;
    std::map<int, EquipTypes> _idsOnEquipType;
    engine::Handle<engine::Node> _food;
    std::uint64_t _equipToken = 0, _fightToken = 0, _actionsToken = 0;
    bool _started = false;
};

// On the scene object of an item lying in the world: settles it on the ground and
// removes the scene object when somebody takes the item.
class TakebleController : public engine::Component {
  public:
    void SetParams(TakebleObject& record);
    void OnDisable() override;
    void OnDestroy() override;
    TakebleObject* Params() const { return _params; }

    // Ground below within this distance (from 1 m above the object) is settled on.
    static constexpr float RayFromAbove = 1.0f;
    static constexpr float RayLength = 5.0f;
    static constexpr float HeightAboveGround = 0.1f;
    static void InstallViewStep();

  private:
    void Settle();
    void Unsubscribe();
    TakebleObject* _params = nullptr;
    // The record's identity, kept apart so a record already freed is never read.
    int _paramsId = -1;
    std::uint64_t _takedToken = 0;
};

}  // namespace QVTPC
