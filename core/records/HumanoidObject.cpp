// Humanoids: construction with a knowledge base, equipment look-ups and bonuses,
// interaction state and the after-load step.
#include "core/records/HumanoidObject.hpp"

#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"

namespace QVTPC {

Event<HumanoidObject&> HumanoidObject::OnDialogStart;

void HumanoidObject::ResetStaticEvents() {
    OnDialogStart.Clear();
}

HumanoidObject::HumanoidObject(int uniqID, int prefubID, const engine::Vector3& pos,
                               const engine::Quaternion& rot)
    : LifeObject(uniqID, prefubID, pos, rot) {
    _humAiKnowelegeBase = std::make_unique<HumAIKnowelegeBase>(pos, rot);
    _humAiKnowelegeBase->Init(this);
    if (uniqID == GlobalSettings::PlayerUniqID) {
        if (const auto* quests = GameDataBase::Questes()) {
            for (std::size_t q = 0; q < quests->size(); ++q)
                if ((*quests)[q].startOnWorldInit) _humAiKnowelegeBase->ActivateQuest(static_cast<int>(q));
        }
    }
}

HumanoidObject::HumanoidObject(ForDeserialize tag)
    : LifeObject(tag), _humAiKnowelegeBase(std::make_unique<HumAIKnowelegeBase>()) {}

void HumanoidObject::InitAfterDeserialize() {
    ContainerObject::InitAfterDeserialize();
    if (!_humAiKnowelegeBase) _humAiKnowelegeBase = std::make_unique<HumAIKnowelegeBase>();
    _humAiKnowelegeBase->Init(this);
}

// ---- equipment ------------------------------------------------------------------------

int HumanoidObject::GetCurrentEquipedID(EquipTypes type) const {
    return _equipedAmmos.GetOr(type, -1);
}

WeaponObject* HumanoidObject::GetCurrentEquiped(EquipTypes type) const {
    return lookup::FindAs<WeaponObject>(GetCurrentEquipedID(type));
}

std::vector<HumanoidObject::EquipTypes> HumanoidObject::GetEquipedTypes() const {
    std::vector<EquipTypes> out;
    _equipedAmmos.ForEach([&](EquipTypes t, int id) {
        if (id >= 0) out.push_back(t);
    });
    return out;
}

float HumanoidObject::GetBonus(DependetParams type) {
    float sum = 0.0f;
    for (auto [slot, id] : _equipedAmmos.Entries()) {
        (void)slot;
        if (auto* item = lookup::FindAs<EquipebleObject>(id)) sum += item->GetBonuce(type, *this);
    }
    if (type == DependetParams::defenceCurrent)
        if (const auto* life = LifeDataBase()) sum += life->DefenseBonus;
    return sum;
}

float HumanoidObject::GetParametr(DependetParams type) {
    if (type != DependetParams::attackTime) return LifeObject::GetParametr(type);
    const auto& gp = GlobalSettings::Inst().GPSettings;
    switch (CurrentFightState()) {
        case FightingStates::melee:
            if (GetCurrentEquipedID(EquipTypes::meleeOneHand) < 0 &&
                GetCurrentEquipedID(EquipTypes::meleeTwoHand) >= 0)
                return gp.TwoHandAttackDuration;
            return gp.OneHandAttackDuration;
        case FightingStates::shoot: {
            WeaponObject* bow = GetCurrentEquiped(EquipTypes::bow);
            if (!bow) return LifeObject::GetParametr(type);
            return bow->WeaponType() == WeaponObject::WeaponTypes::bows ? 1.0f : 1.5f;
        }
        case FightingStates::none:
            break;
    }
    return LifeObject::GetParametr(type);
}

bool HumanoidObject::HoldInHandMeleeWeapon() {
    return CurrentFightState() == FightingStates::melee &&
           (GetCurrentEquipedID(EquipTypes::meleeOneHand) >= 0 ||
            GetCurrentEquipedID(EquipTypes::meleeTwoHand) >= 0);
}

bool HumanoidObject::IsShootAvalible() {
    WeaponObject* bow = GetCurrentEquiped(EquipTypes::bow);
    if (!bow) return false;
    if (bow->WeaponType() == WeaponObject::WeaponTypes::bows)
        return GetCollectebleCount(CollectebleTypes::arrows) > 0;
    return GetCollectebleCount(CollectebleTypes::bolts) > 0;
}

void HumanoidObject::SetDamage(DamageParameters& damage) {
    LifeObject::SetDamage(damage);
    if (_currentInterObject >= 0 && !_currentDialog)
        if (auto* obj = lookup::FindAs<InteractiveObject>(_currentInterObject)) obj->StopUse(UniqID());
}

// ---- being used by another character --------------------------------------------------

void HumanoidObject::StartUse(int userID) {
    if (IsDead()) LifeObject::StartUse(userID);
    // Conversations with living humanoids are opened by the dialog layer.
}

std::vector<InteractiveObject::ActionAndDescription> HumanoidObject::GenerateActionsForUser(int userID) {
    if (IsDead()) return ContainerObject::GenerateActionsForUser(userID);
    return {};
}

void HumanoidObject::StartActionByUser(InteractionType interactionType) {
    ContainerObject::StartActionByUser(interactionType);
}

void HumanoidObject::GeneratePosibleTradeElements() {
    LifeObject::GeneratePosibleTradeElements();
}

// ---- interaction state ------------------------------------------------------------------

void HumanoidObject::SetAvalibleInteractionOptions(int idInteractObj,
                                                   std::vector<ActionAndDescription> options) {
    _currentInterObject = idInteractObj;
    _avalibleInterAction = std::move(options);
    if (idInteractObj < 0) _currentInterInteractionHum = InteractionType::none;
    OnInteractionStateChanged();
}

const InteractiveObject::ActionAndDescription* HumanoidObject::GetAvalibleAction(
    InteractionType intrType) const {
    for (const auto& a : _avalibleInterAction)
        if (a.Type() == intrType) return &a;
    return nullptr;
}

void HumanoidObject::StartActionOnActiveObject(InteractionType interactionType) {
    if (_currentInterObject < 0) return;
    _humAiKnowelegeBase->OnUseObject(_currentInterObject);
    auto* obj = lookup::FindAs<InteractiveObject>(_currentInterObject);
    if (!obj) {
        _currentInterObject = -1;
        _currentInterInteractionHum = InteractionType::none;
        return;
    }
    _currentInterInteractionHum = interactionType;
    if (interactionType == InteractionType::tradeContainer) {
        GeneratePosibleTradeElements();
        if (auto* c = dynamic_cast<ContainerObject*>(obj)) c->GeneratePosibleTradeElements();
    }
    obj->StartActionByUser(interactionType);
    OnInteractionStateChanged();
}

void HumanoidObject::OnInteractionFailureEvent(int idIntrObj, FailureTypes failType, int count) {
    OnInteractionFailure(idIntrObj, failType, count);
}

void HumanoidObject::SetCurrentDialog(const DialogData* dialog) {
    _currentDialog = dialog;
    if (dialog) OnDialogStart(*this);
}

}  // namespace QVTPC
