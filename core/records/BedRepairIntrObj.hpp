// A bed: a humanoid sleeps in it until evening, until morning or until rested, and
// gets energy back while sleeping.
#pragma once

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
};

}  // namespace QVTPC
