// The persisted world date and time. Creating it sets the world clock; before a save
// the clock is copied into it and after loading it sets the clock back, to the tick.
// Each update advances the clock by 50 seconds of world time per elapsed second.
#pragma once

#include <cstdint>

#include "core/records/BaseTPCGameObject.hpp"

namespace QVTPC {

class WeatherObject : public BaseTPCGameObject {
  public:
    static constexpr double kWorldSecondsPerSecond = 50.0;

    WeatherObject(int uniqID, std::int64_t dateTicks);
    explicit WeatherObject(ForDeserialize);

    void InitAfterDeserialize() override;
    void InitBeforeSerialize() override;
    void Update(float deltaTime) override;

    std::int64_t CurrentTime() const { return _currentTime; }

  private:
    friend struct RecordAccess;

    std::int64_t _currentTime = 0;
};

}  // namespace QVTPC
