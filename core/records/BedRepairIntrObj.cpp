// Beds: lying down, the sleep options by hour, energy while sleeping, getting up.
#include "core/records/BedRepairIntrObj.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/WorldClockLink.hpp"

namespace QVTPC {

BedRepairIntrObj::BedRepairIntrObj(int uniqID, int prefubID, const engine::Vector3& pos,
                                   const engine::Quaternion& rot)
    : InteractiveObject(uniqID, prefubID, pos, rot) {
    _type = InterObjectTypes::bed;
}

BedRepairIntrObj::BedRepairIntrObj(ForDeserialize tag) : InteractiveObject(tag) {
    _type = InterObjectTypes::bed;
}

bool BedRepairIntrObj::IsSleepInteraction(InteractionType t) {
    return t == InteractionType::sleepToNight || t == InteractionType::sleepToDay ||
           t == InteractionType::sleepToRepair;
}

void BedRepairIntrObj::InitAfterDeserialize() {
    InteractiveObject::InitAfterDeserialize();
    _type = InterObjectTypes::bed;
}

bool BedRepairIntrObj::CanBeUsed(int userID) {
    if (InteractiveObject::CanBeUsed(userID)) return true;
    // A bed found busy loses its sleeper.
    if (_currentUserID >= 0 && _currentUserID != userID) StopUse(_currentUserID);
    return false;
}

void BedRepairIntrObj::StartUse(int userID) {
    auto* user = lookup::Find(userID);
    if (!user || !lookup::WithinUseDistance(*user, *this)) return;
    user->SetPosition(Position());
    user->SetRotation(Rotation());
    InteractiveObject::StartUse(userID);
}

std::vector<InteractiveObject::ActionAndDescription> BedRepairIntrObj::GenerateActionsForUser(int userID) {
    std::vector<ActionAndDescription> out;
    if (_currentInteractionIo != InteractionType::none) return out;
    int hour = WorldClockLink::HourOf(WorldClockLink::CurrentTicks());
    out.emplace_back(InteractionType::sleepToRepair, "sleepToRepair", userID, UniqID());
    if (hour > 12) out.emplace_back(InteractionType::sleepToDay, "sleepToDay", userID, UniqID());
    if (hour <= 16) out.emplace_back(InteractionType::sleepToNight, "sleepToNight", userID, UniqID());
    return out;
}

void BedRepairIntrObj::Update(float deltaTime) {
    if (_currentUserID < 0 || !IsSleepInteraction(_currentInteractionIo)) return;
    auto* user = lookup::FindAs<HumanoidObject>(_currentUserID);
    if (!user) return;
    user->AddToParametr(_targetParam, _repairPerSecond * deltaTime);
    int hour = WorldClockLink::HourOf(WorldClockLink::CurrentTicks());
    bool wake = false;
    switch (_currentInteractionIo) {
        case InteractionType::sleepToNight:
            wake = hour >= 18;
            break;
        case InteractionType::sleepToDay:
            wake = hour >= 6 && hour <= 11;
            break;
        case InteractionType::sleepToRepair:
            wake = user->GetParametr(_targetParam) >= user->GetParametr(_maxLimit);
            break;
        default:
            break;
    }
    if (wake) StopUse(_currentUserID);
}

void BedRepairIntrObj::StopUse(int userID) {
    if (auto* user = lookup::Find(userID)) {
        user->SetPosition(Position() + Rotation() * engine::Vector3(1.5f, 0, 0) +
                          engine::Vector3(0, -0.5f, 0));
        user->SetRotation(engine::Quaternion::Euler(0, Rotation().eulerAngles().y + 90.0f, 0));
    }
    InteractiveObject::StopUse(userID);
}

}  // namespace QVTPC
