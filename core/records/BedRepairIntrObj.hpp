// A bed: a humanoid sleeps in it until evening, until morning or until rested, and
// gets energy back while sleeping.
#pragma once

#include <cstdint>

#include "core/records/InteractiveObject.hpp"
#include "core/records/LifeObject.hpp"

namespace QVTPC {

class BedRepairIntrObj : public InteractiveObject {
  public:
    static constexpr float _repairPerSecond = 0.6f;
    static constexpr LifeObject::SpecifedParams _targetParam = LifeObject::SpecifedParams::energy;
    static constexpr LifeObject::DependetParams _maxLimit = LifeObject::DependetParams::maxEnergy;

    BedRepairIntrObj(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit BedRepairIntrObj(ForDeserialize);

    void InitAfterDeserialize() override;
    void Update(float deltaTime) override;
    bool CanBeUsed(int userID) override;
    void StartUse(int userID) override;

  protected:
    std::vector<ActionAndDescription> GenerateActionsForUser(int userID) override;

  public:
    void StopUse(int userID) override;

    static bool IsSleepInteraction(InteractionType type);

    // The moment a sleep until evening (18:00) or until morning (06:00) that began at
    // `ticks` is over: the next such hour at or after it.
    static std::int64_t WakeTicks(InteractionType type, std::int64_t ticks);

  private:
    // Set at the first visit of a sleep (not saved: a loaded sleep sets it again). The
    // bed is visited seconds apart, which while sleeping is hours of the clock, so a
    // visit may skip the waking hours; the sleeper still gets up once they have passed.
    InteractionType _wakeFor = InteractionType::none;
    std::int64_t _wakeAtTicks = -1;
};

}  // namespace QVTPC
