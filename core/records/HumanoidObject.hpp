// A person, the player (identity 0) or not: a living being with equipment slots, an
// interaction state (the object in use and the options it offers) and a knowledge base
// that it owns. The player's record activates the quests that start with a new world.
#pragma once

#include <memory>
#include <vector>

#include "core/records/Event.hpp"
#include "core/records/HumAIKnowelegeBase.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/SlotDictionary.hpp"

namespace QVTPC {

class DialogData;
class EquipebleObject;
class WeaponObject;

class HumanoidObject : public LifeObject {
  public:
    using EquipTypes = enums::EquipTypes;
    using LifeObject::GetParametr;

    HumanoidObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit HumanoidObject(ForDeserialize);

    void InitAfterDeserialize() override;
    void StartUse(int userID) override;

  protected:
    std::vector<ActionAndDescription> GenerateActionsForUser(int userID) override;

  public:
    void StartActionByUser(InteractionType interactionType) override;
    void GeneratePosibleTradeElements() override;
    bool HoldInHandMeleeWeapon() override;
    float GetParametr(DependetParams type) override;

  protected:
    float GetBonus(DependetParams type) override;

  public:
    void SetDamage(DamageParameters& damage) override;
    bool IsShootAvalible() override;

    // ---- equipment ----------------------------------------------------------------
    int GetCurrentEquipedID(EquipTypes type) const;
    // The weapon record in the slot, or nullptr.
    WeaponObject* GetCurrentEquiped(EquipTypes type) const;
    std::vector<EquipTypes> GetEquipedTypes() const;
    const SlotDictionary<EquipTypes, int>& EquipedAmmos() const { return _equipedAmmos; }
    // Every strength and dexterity requirement of the item's weapon template is met;
    // with `showNotif` the first unmet one is reported through OnInteractionFailure.
    bool CanEquip(EquipebleObject& item, bool showNotif);
    // Equips the item in its slot when the requirements allow, taking off whatever
    // conflicts (a two-handed weapon never goes with a one-handed one or a shield).
    // True when the item is equipped afterwards.
    bool TryEquip(EquipebleObject& item);
    // Empties the item's slot / the slot (when occupied) and reports OnEquipChanged(none).
    void UnEquip(EquipebleObject& item);
    void UnEquip(EquipTypes type);

    // ---- interaction state ----------------------------------------------------------
    int CurrentInterObject() const { return _currentInterObject; }
    InteractionType CurrentInterInteractionHum() const { return _currentInterInteractionHum; }
    const std::vector<ActionAndDescription>& AvalibleInterAction() const { return _avalibleInterAction; }
    void SetAvalibleInteractionOptions(int idInteractObj, std::vector<ActionAndDescription> options);
    const ActionAndDescription* GetAvalibleAction(InteractionType intrType) const;
    // Starts an interaction on the object in use.
    void StartActionOnActiveObject(InteractionType interactionType);
    void OnInteractionFailureEvent(int idIntrObj, FailureTypes failType, int count);

    const DialogData* CurrentDialog() const { return _currentDialog; }
    void SetCurrentDialog(const DialogData* dialog);
    // The dialogs of this humanoid's character template that `hum` can start, in data
    // order (none until the dialog layer is installed).
    std::vector<const DialogData*> GetAvailableDialogs(HumanoidObject& hum);

    HumAIKnowelegeBase& HumAiKnowelegeBase() { return *_humAiKnowelegeBase; }
    const HumAIKnowelegeBase& HumAiKnowelegeBase() const { return *_humAiKnowelegeBase; }

    Event<EquipTypes, int> OnEquipChanged;
    Event<> OnInteractionStateChanged;
    Event<int, FailureTypes, int> OnInteractionFailure;
    static Event<HumanoidObject&> OnDialogStart;
    static void ResetStaticEvents();

  protected:
    friend struct RecordAccess;

    const DialogData* _currentDialog = nullptr;
    std::vector<ActionAndDescription> _avalibleInterAction;
    SlotDictionary<EquipTypes, int> _equipedAmmos;

  private:
    int _currentInterObject = -1;
    InteractionType _currentInterInteractionHum = InteractionType::none;
    std::unique_ptr<HumAIKnowelegeBase> _humAiKnowelegeBase;
};

}  // namespace QVTPC
