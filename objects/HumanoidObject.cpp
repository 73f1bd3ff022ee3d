// Rules of humanoids: equipment bonuses and attack times, what they hold and can shoot,
// equipping with its slot conflicts and requirements, blows that break off a use,
// being used by another character, their trade offer and starting an interaction on
// the object in use.
#include "core/records/HumanoidObject.hpp"

#include <climits>
#include <cmath>

#include "core/records/DamageParameters.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/ObjectsLinks.hpp"
#include "objects/RPGMath.hpp"
#include "objects/TradeElement.hpp"

namespace QVTPC {

// ---- parameters ---------------------------------------------------------------------

float HumanoidObject::GetBonus(DependetParams type) {
    // LifeObject's formulas call GetBonus for the parameter they compute. Here the answer is the
    // sum over the worn items, and an id that does not lead to equipment adds nothing.
    float sum = 0.0f;
    for (auto [slot, id] : _equipedAmmos.Entries()) {
        (void)slot;
        if (auto* item = lookup::FindAs<EquipebleObject>(id)) sum += item->GetBonuce(type, *this);
    }
    // The being's own DefenseBonus joins only at defenceCurrent. That formula also reads
    // defenceMelee or defenceShoot through this method, so adding it for those types too would
    // count it twice.
    if (type == DependetParams::defenceCurrent)
        if (const auto* life = LifeDataBase()) sum += life->DefenseBonus;
    return sum;
}

// Only the attack time differs from the base rules. When a weapon time is found it replaces the
// base value entirely, including the GetBonus part of the base formula.
float HumanoidObject::GetParametr(DependetParams type) {
    if (type != DependetParams::attackTime) return LifeObject::GetParametr(type);
    switch (CurrentFightState()) {
        case FightingStates::melee:
            // The two-handed time needs an empty one-handed slot and a filled two-handed one. Bare
            // fists therefore strike at the one-handed time.
            if (GetCurrentEquipedID(EquipTypes::meleeOneHand) < 0 &&
                GetCurrentEquipedID(EquipTypes::meleeTwoHand) >= 0)
                return RPGMath::DefAttackTime(WeaponObject::WeaponTypes::twoHandMelee);
            return RPGMath::DefAttackTime(WeaponObject::WeaponTypes::oneHandMelee);
        case FightingStates::shoot: {
            WeaponObject* bow = GetCurrentEquiped(EquipTypes::bow);
            if (!bow) return LifeObject::GetParametr(type);
            // Whatever sits in the bow slot and is not of type bows is timed as a crossbow,
            // matching the ammunition choice in IsShootAvalible.
            return RPGMath::DefAttackTime(bow->WeaponType() == WeaponObject::WeaponTypes::bows
                                              ? WeaponObject::WeaponTypes::bows
                                              : WeaponObject::WeaponTypes::crossBow);
        }
        case FightingStates::none:
            break;
    }
    return LifeObject::GetParametr(type);
}

// A slot id below 0 means the slot is empty. A worn weapon counts only in the melee state, so the
// same sword gives false while shooting.
bool HumanoidObject::HoldInHandMeleeWeapon() {
    return CurrentFightState() == FightingStates::melee &&
           (GetCurrentEquipedID(EquipTypes::meleeOneHand) >= 0 ||
            GetCurrentEquipedID(EquipTypes::meleeTwoHand) >= 0);
}

// The fight state is not asked: a weapon in the bow slot and at least one matching missile are
// enough.
bool HumanoidObject::IsShootAvalible() {
    WeaponObject* bow = GetCurrentEquiped(EquipTypes::bow);
    if (!bow) return false;
    if (bow->WeaponType() == WeaponObject::WeaponTypes::bows)
        return GetCollectebleCount(CollectebleTypes::arrows) > 0;
    return GetCollectebleCount(CollectebleTypes::bolts) > 0;
}

// ---- equipment ------------------------------------------------------------------------

bool HumanoidObject::CanEquip(EquipebleObject& item, bool showNotif) {
    // Equipment without a configuration has no requirements and fits anyone.
    const auto* weapon = item.EquipabelConfig();
    if (!weapon) return true;
    for (const auto& req : weapon->ParamRequirements) {
        // In double and bounded, so a huge or undefined parameter cannot overflow the
        // integer conversion; an undefined one meets nothing.
        const double have = std::trunc(static_cast<double>(GetParametr(req.Param)));
        // With a requirement of 10 and a strength of 7.9, have is 7 and the gap is 3. An undefined
        // parameter leaves the full 10 missing.
        const double gap = std::isnan(have) ? static_cast<double>(req.Value) : req.Value - have;
        if (!(gap > 0.0)) continue;
        const int missing = gap >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(gap);
        // The first unmet requirement ends the test, so at most one failure is reported. An unmet
        // requirement on another parameter refuses without an event.
        if (showNotif) {
            if (req.Param == SpecifedParams::dexterity)
                OnInteractionFailureEvent(UniqID(), FailureTypes::needDexterityPoint, missing);
            else if (req.Param == SpecifedParams::strength)
                OnInteractionFailureEvent(UniqID(), FailureTypes::needStrengthPoint, missing);
        }
        return false;
    }
    return true;
}

bool HumanoidObject::TryEquip(EquipebleObject& item) {
    const EquipTypes slot = item.EuipType();
    // Only an item this humanoid carries can be worn (an equipped item is always in
    // the wearer's inventory), and only into a real slot.
    if (slot == EquipTypes::none || item.TakedBy() != UniqID() || !Contain(item.UniqID())) return false;
    // Asking with notification on raises the failure event from which the equip command builds its
    // answer.
    if (!CanEquip(item, true)) return false;
    const int current = GetCurrentEquipedID(slot);
    // Wearing the same item again succeeds without touching the slot or raising an event.
    if (current == item.UniqID()) return true;
    // A swap within one slot skips the conflict step below, which ran when an empty slot was
    // filled through this method. The old item's event goes out while the slot still holds its id;
    // the new item's event follows once the slot is changed.
    if (current >= 0) {
        if (auto* old = lookup::FindAs<EquipebleObject>(current)) old->SetEuipedBy(-1);
        OnEquipChanged(EquipTypes::none, current);
        _equipedAmmos.Set(slot, item.UniqID());
        item.SetEuipedBy(UniqID());
        OnEquipChanged(slot, item.UniqID());
        return true;
    }
    _equipedAmmos.Set(slot, item.UniqID());
    item.SetEuipedBy(UniqID());
    OnEquipChanged(slot, item.UniqID());
    // A two-handed weapon excludes both a one-handed one and a shield, while those two may be worn
    // together. UnEquip ignores an empty slot, so no test is needed first.
    if (slot == EquipTypes::meleeOneHand || slot == EquipTypes::shield) {
        UnEquip(EquipTypes::meleeTwoHand);
    } else if (slot == EquipTypes::meleeTwoHand) {
        UnEquip(EquipTypes::meleeOneHand);
        UnEquip(EquipTypes::shield);
    }
    return true;
}

void HumanoidObject::UnEquip(EquipebleObject& item) {
    // Only the slot that really holds this item is emptied.
    if (GetCurrentEquipedID(item.EuipType()) != item.UniqID()) return;
    _equipedAmmos.Remove(item.EuipType());
    item.SetEuipedBy(-1);
    OnEquipChanged(EquipTypes::none, item.UniqID());
}

// Works from the stored id, so a slot is emptied and the change reported even when the item's
// record can no longer be found.
void HumanoidObject::UnEquip(EquipTypes type) {
    const int id = GetCurrentEquipedID(type);
    if (id < 0) return;
    _equipedAmmos.Remove(type);
    if (auto* item = lookup::FindAs<EquipebleObject>(id)) item->SetEuipedBy(-1);
    OnEquipChanged(EquipTypes::none, id);
}

// ---- blows ------------------------------------------------------------------------------

void HumanoidObject::SetDamage(DamageParameters& damage) {
    // The base applies the blow first. The object in use is read afterwards, because the handlers
    // of a blow or death may already have changed it.
    LifeObject::SetDamage(damage);
    // A blow wakes a sleeper and breaks off a trade (a conversation holds).
    if (_currentInterObject >= 0 && !ObjectsLinks::Conversation().DialogInProgress())
        if (auto* obj = lookup::FindAs<InteractiveObject>(_currentInterObject)) obj->StopUse(UniqID());
}

// ---- being used by another character --------------------------------------------------

void HumanoidObject::StartUse(int userID) {
    // A body goes down the looting path of LifeObject; a living humanoid starts a conversation
    // instead.
    if (IsDead()) {
        LifeObject::StartUse(userID);
        return;
    }
    auto* user = lookup::FindAs<HumanoidObject>(userID);
    // CanBeUsed tests distance and whether somebody else is the user, and reports busy to the one
    // who asked.
    if (!user || user == this || !CanBeUsed(userID)) return;
    ObjectsLinks::Conversation().StartConversation(*this, *user);
}

std::vector<const DialogData*> HumanoidObject::GetAvailableDialogs(HumanoidObject& hum) {
    return ObjectsLinks::Conversation().AvailableDialogs(*this, hum);
}

std::vector<InteractiveObject::ActionAndDescription> HumanoidObject::GenerateActionsForUser(int userID) {
    if (IsDead()) return ContainerObject::GenerateActionsForUser(userID);
    return ObjectsLinks::Conversation().GenerateOptions(*this, userID);
}

void HumanoidObject::StartActionByUser(InteractionType interactionType) {
    // On a living humanoid the values 0 to 9 are answer numbers: 3 chooses answer 3. The base then
    // receives dialogInteraction rather than the number, after the answer has taken effect. On a
    // body these values pass through unchanged.
    const auto value = static_cast<int>(interactionType);
    if (!IsDead() && value >= 0 && value <= 9) {
        ObjectsLinks::Conversation().ChooseAnswer(*this, value);
        ContainerObject::StartActionByUser(InteractionType::dialogInteraction);
        return;
    }
    ContainerObject::StartActionByUser(interactionType);
}

void HumanoidObject::GeneratePosibleTradeElements() {
    // LifeObject has already moved a corpse's whole offer to the selected list, so the return
    // below leaves worn items and gold in the loot.
    LifeObject::GeneratePosibleTradeElements();
    if (IsDead()) return;
    if (auto* partner = lookup::FindAs<LifeObject>(_currentInterObject); partner && partner->IsDead()) {
        // Looting a corpse: this side offers nothing.
        _posibleTradeElements.clear();
        _selectedTradeElements.clear();
    }
    // A living humanoid does not offer its gold as goods, nor an item whose id is the one stored
    // in its own slot. An unworn item of the same slot stays on offer.
    std::erase_if(_posibleTradeElements, [this](const std::shared_ptr<TradeElement>& e) {
        if (e->TradeElType() == TradeElement::TradeElemTypes::collecteble)
            return e->CollectType() == CollectebleTypes::golds;
        auto* item = lookup::FindAs<EquipebleObject>(e->Id());
        return item && GetCurrentEquipedID(item->EuipType()) == item->UniqID();
    });
}

// ---- starting an interaction on the object in use ----------------------------------------

void HumanoidObject::StartActionOnActiveObject(InteractionType interactionType) {
    if (_currentInterObject < 0) return;
    // The knowledge base hears of the use before the record is looked up, so also when the lookup
    // then fails.
    _humAiKnowelegeBase->OnUseObject(_currentInterObject);
    auto* obj = lookup::FindAs<InteractiveObject>(_currentInterObject);
    // The object is gone: the use is cleared here, since there is no record left whose StopUse
    // could do it.
    if (!obj) {
        _currentInterObject = -1;
        _currentInterInteractionHum = InteractionType::none;
        return;
    }
    // Recorded before the object acts, so code it calls reads the new interaction from this
    // humanoid.
    _currentInterInteractionHum = interactionType;
    // Both offers are built before the object starts the trade. An object that is not a container
    // has no offer to build.
    if (interactionType == InteractionType::tradeContainer) {
        GeneratePosibleTradeElements();
        if (auto* c = dynamic_cast<ContainerObject*>(obj)) c->GeneratePosibleTradeElements();
    }
    obj->StartActionByUser(interactionType);
    // Raised last, after the object has had its chance to change the state again.
    OnInteractionStateChanged();
}

}  // namespace QVTPC
