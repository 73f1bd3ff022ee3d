// Humanoids: construction with a knowledge base, equipment look-ups, the interaction
// state and the after-load step. Equipping, bonuses, blows and being used by others
// live in objects/HumanoidObject.cpp.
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
    // The owner is set before any quest is activated, because activation already calls the hook
    // and the listeners.
    _humAiKnowelegeBase->Init(this);
    if (uniqID == GlobalSettings::PlayerUniqID) {
        if (const auto* quests = GameDataBase::Questes()) {
            // The position in the table is the quest's identity. Listeners hear these activations
            // while this constructor is still running, so they must not count on a finished
            // record.
            for (std::size_t q = 0; q < quests->size(); ++q)
                if ((*quests)[q].startOnWorldInit) _humAiKnowelegeBase->ActivateQuest(static_cast<int>(q));
        }
    }
}

// Starts no quests, unlike the constructor for new humanoids; the knowledge base stays blank and
// without an owner until InitAfterDeserialize.
HumanoidObject::HumanoidObject(ForDeserialize tag)
    : LifeObject(tag), _humAiKnowelegeBase(std::make_unique<HumAIKnowelegeBase>()) {}

void HumanoidObject::InitAfterDeserialize() {
    ContainerObject::InitAfterDeserialize();
    // HumAiKnowelegeBase() dereferences this pointer unchecked, so one must exist from here on.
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
        // A slot can be present yet hold a negative identity, which counts as empty.
        if (id >= 0) out.push_back(t);
    });
    return out;
}

// ---- interaction state ------------------------------------------------------------------

void HumanoidObject::SetAvalibleInteractionOptions(int idInteractObj,
                                                   std::vector<ActionAndDescription> options) {
    _currentInterObject = idInteractObj;
    _avalibleInterAction = std::move(options);
    // A negative object means the use has ended, so its interaction is reset too. Otherwise the
    // interaction is kept, and listeners are called only after all three fields agree.
    if (idInteractObj < 0) _currentInterInteractionHum = InteractionType::none;
    OnInteractionStateChanged();
}

// Returns the first match as a pointer into the stored options, so it dangles once
// SetAvalibleInteractionOptions replaces the list.
const InteractiveObject::ActionAndDescription* HumanoidObject::GetAvalibleAction(
    InteractionType intrType) const {
    for (const auto& a : _avalibleInterAction)
        if (a.Type() == intrType) return &a;
    return nullptr;
}

void HumanoidObject::OnInteractionFailureEvent(int idIntrObj, FailureTypes failType, int count) {
    OnInteractionFailure(idIntrObj, failType, count);
}

void HumanoidObject::SetCurrentDialog(const DialogData* dialog) {
    // Stored before the event so that handlers can read CurrentDialog. Passing nullptr ends the
    // dialog silently, and setting the same dialog again raises the event again.
    _currentDialog = dialog;
    if (dialog) OnDialogStart(*this);
}

}  // namespace QVTPC
