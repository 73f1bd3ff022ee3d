// Rules of items: taking and dropping, automatic equipping of what is picked up,
// taking off what is dropped, what equipped weapons add to their wearer, and eating.
#include <cmath>
#include <sstream>

#include "core/records/EquipebleObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "objects/ObjectsLinks.hpp"

namespace QVTPC {

// ---- taking and dropping ----------------------------------------------------------------

void TakebleObject::StartUse(int userID) {
    if (userID >= 0) {
        // Only a container can carry an item; anything else would leave the item in
        // nobody's inventory and without a pose, lost to the world.
        auto* taker = lookup::FindAs<ContainerObject>(userID);
        if (!taker || userID == UniqID()) return;
        if (auto* holder = lookup::FindAs<ContainerObject>(_takedBy)) {
            holder->RemoveFromInventar(UniqID());
            OnDroped();
        }
        const int self = UniqID();
        taker->AddToInventar(self);
        // A goods pile became purse count and left the registry inside AddToInventar.
        if (!lookup::Find(self)) return;
        OnTakedBy(userID);
        _takedBy = userID;
        OnTaked();
        _serializeblePosition.reset();
        return;
    }
    if (_takedBy >= 0) {
        if (auto* holder = lookup::FindAs<ContainerObject>(_takedBy)) {
            // It falls where its holder stands.
            position = holder->Position();
            rotation = holder->Rotation();
            holder->RemoveFromInventar(UniqID());
        }
        OnDroped();
    }
    _takedBy = -1;
    _serializeblePosition = ObjSerializeblePosition();
}

void TakebleObject::OnTaked() {}

void TakebleObject::OnDroped() {
    OnDropedBy(_takedBy);
}

// ---- equipable items ----------------------------------------------------------------------

void EquipebleObject::OnTaked() {
    auto* taker = lookup::FindAs<HumanoidObject>(_takedBy);
    if (!taker) return;
    if (_euipType == EquipTypes::armor && taker->UniqID() != GlobalSettings::PlayerUniqID) return;
    int current = taker->GetCurrentEquipedID(_euipType);
    if (current < 0) {
        if (_euipType == EquipTypes::meleeTwoHand) {
            current = taker->GetCurrentEquipedID(EquipTypes::meleeOneHand);
        } else if (_euipType == EquipTypes::meleeOneHand) {
            current = taker->GetCurrentEquipedID(EquipTypes::meleeTwoHand);
        } else if (_euipType == EquipTypes::shield &&
                   taker->GetCurrentEquipedID(EquipTypes::meleeTwoHand) >= 0) {
            return;  // a shield does not replace a two-handed weapon
        }
    }
    auto* worn = lookup::FindAs<EquipebleObject>(current);
    if (!worn) {
        taker->TryEquip(*this);
        return;
    }
    if (worn->GetPrefubBonus() < GetPrefubBonus()) taker->TryEquip(*this);
}

// Replaces the plain item's hook: an equipable item is taken off, and raises no
// `OnDropedBy` of its own.
void EquipebleObject::OnDroped() {
    if (auto* wearer = lookup::FindAs<HumanoidObject>(_euipedBy)) wearer->UnEquip(*this);
}

float EquipebleObject::GetBonuce(DependetParams /*paramType*/, HumanoidObject& /*human*/) {
    return 0.0f;
}

float WeaponObject::GetBonuce(DependetParams paramType, HumanoidObject& /*human*/) {
    const float b = GetPrefubBonus();
    const auto& gp = GlobalSettings::Inst().GPSettings;
    const WeaponTypes t = WeaponType();
    switch (paramType) {
        case DependetParams::defenceMelee:
            return t == WeaponTypes::shields || t == WeaponTypes::armor ? b : 0.0f;
        case DependetParams::defenceShoot:
            return t == WeaponTypes::armor ? b : 0.0f;
        case DependetParams::attackMeele:
            return t == WeaponTypes::oneHandMelee || t == WeaponTypes::twoHandMelee ? b : 0.0f;
        case DependetParams::attackShoot:
            return t == WeaponTypes::bows || t == WeaponTypes::crossBow ? b : 0.0f;
        case DependetParams::attackDistMeele:
            return t == WeaponTypes::oneHandMelee ? 0.5f : (t == WeaponTypes::twoHandMelee ? 1.5f : 0.0f);
        case DependetParams::rangeAttackSpeed:
            return t == WeaponTypes::bows ? 50.0f : (t == WeaponTypes::crossBow ? 100.0f : 0.0f);
        case DependetParams::rangeAttackAccuracy:
            return t == WeaponTypes::bows ? gp.BowsAccuracy
                                          : (t == WeaponTypes::crossBow ? gp.CrossBowAccuracy : 0.0f);
        default:
            return 0.0f;
    }
}

// ---- food -----------------------------------------------------------------------------------

namespace {

std::string Number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string Whole(float v) {
    return std::to_string(static_cast<long long>(std::trunc(static_cast<double>(v))));
}

}  // namespace

void FoodObject::Eat() {
    auto* eater = lookup::FindAs<LifeObject>(_takedBy);
    if (!eater || eater->IsDead()) return;
    const float v = config ? config->paramBonus : 0.0f;
    eater->AddToParametr(LifeObject::SpecifedParams::hunger, -v);
    eater->AddToParametr(LifeObject::SpecifedParams::currentHealth, v);
    if (eater->UniqID() == GlobalSettings::PlayerUniqID) {
        auto& messages = ObjectsLinks::Messages();
        const std::string health =
            "(" + Whole(eater->GetParametr(LifeObject::SpecifedParams::currentHealth)) + " / " +
            Whole(eater->GetParametr(LifeObject::DependetParams::maxHealth)) + ")";
        messages.ShowCenterNotification(messages.GetText("Health") + ": +" + Number(v) + "\n" + health,
                                        CenterNotificationTypes::basic, true);
    }
    lookup::Remove(UniqID());
}

}  // namespace QVTPC
