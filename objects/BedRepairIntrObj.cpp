// Rules of beds: lying down, the sleep options by the hour of the world clock, energy
// while sleeping, the wake-up rules and getting up beside the bed.
#include "core/records/BedRepairIntrObj.hpp"

#include <algorithm>

#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/WorldClockLink.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Physics.hpp"

namespace QVTPC {

namespace {

// The ground under a point, found as the registry places new records; without ground
// there the point keeps the given height.
engine::Vector3 OnGround(engine::Vector3 p, float fallbackY) {
    engine::RaycastHit hit;
    const engine::Vector3 origin = p + engine::Vector3::up() * TPCObjectsManager::GroundRayStartHeight;
    if (engine::Physics::Raycast(origin, engine::Vector3::down(), hit, TPCObjectsManager::GroundRayLength,
                                 TPCObjectsManager::GroundLayerMask))
        return hit.point;
    p.y = fallbackY;
    return p;
}

}  // namespace

bool BedRepairIntrObj::CanBeUsed(int userID) {
    if (InteractiveObject::CanBeUsed(userID)) return true;
    // A bed found busy loses its sleeper; a user out of reach changes nothing.
    auto* user = lookup::Find(userID);
    if (user && lookup::WithinUseDistance(*user, *this) && _currentUserID >= 0 && _currentUserID != userID)
        StopUse(_currentUserID);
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
    const std::int64_t now = WorldClockLink::CurrentTicks();
    if (_wakeFor != _currentInteractionIo) {
        _wakeFor = _currentInteractionIo;
        _wakeAtTicks = WakeTicks(_currentInteractionIo, now);
    }
    const bool overslept = _wakeAtTicks >= 0 && now >= _wakeAtTicks;
    int hour = WorldClockLink::HourOf(now);
    bool wake = false;
    switch (_currentInteractionIo) {
        case InteractionType::sleepToNight:
            wake = hour >= 18 || overslept;
            break;
        case InteractionType::sleepToDay:
            wake = (hour >= 6 && hour <= 11) || overslept;
            break;
        case InteractionType::sleepToRepair:
            wake = user->GetParametr(_targetParam) >= user->GetParametr(_maxLimit);
            break;
        default:
            break;
    }
    if (wake) StopUse(_currentUserID);
}

std::int64_t BedRepairIntrObj::WakeTicks(InteractionType type, std::int64_t ticks) {
    constexpr std::int64_t hourTicks = 3600 * WorldClockLink::kTicksPerSecond, dayTicks = 24 * hourTicks;
    int wakeHour = -1;
    if (type == InteractionType::sleepToNight) wakeHour = 18;
    if (type == InteractionType::sleepToDay) wakeHour = 6;
    if (wakeHour < 0 || ticks < 0) return -1;
    std::int64_t at = ticks - ticks % dayTicks + wakeHour * hourTicks;
    if (at < ticks) at += dayTicks;
    return std::min(at, WorldClockLink::kMaxTicks);
}

void BedRepairIntrObj::StopUse(int userID) {
    // Only the sleeper of this bed is put beside it.
    auto* user = _currentUserID >= 0 && userID == _currentUserID ? lookup::Find(userID) : nullptr;
    if (user) {
        // Beside the bed, standing on the ground there: the bed's lying offset half a metre
        // down would leave the sleeper inside the floor (and so in the next save).
        const engine::Vector3 beside =
            Position() + Rotation() * engine::Vector3(1.5f, 0, 0) + engine::Vector3(0, -0.5f, 0);
        // A body near the player slides from the bed to the pose set here.
        user->SetPosition(OnGround(beside, Position().y));
        user->SetRotation(engine::Quaternion::Euler(0, Rotation().eulerAngles().y + 90.0f, 0));
    }
    if (userID == _currentUserID) _wakeFor = InteractionType::none;
    InteractiveObject::StopUse(userID);
}

}  // namespace QVTPC
