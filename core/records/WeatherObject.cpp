// The world clock record: sets the clock when made or loaded, copies it before saves.
#include "core/records/WeatherObject.hpp"

#include "core/records/WorldClockLink.hpp"

namespace QVTPC {

WeatherObject::WeatherObject(int uniqID, std::int64_t dateTicks)
    : BaseTPCGameObject(uniqID, -1, engine::Vector3::zero(), engine::Quaternion(0, 0, 0, 0)),
      _currentTime(dateTicks) {
    _serializeblePosition.reset();
    WorldClockLink::SetCurrentTicks(_currentTime);
}

WeatherObject::WeatherObject(ForDeserialize tag) : BaseTPCGameObject(tag) {}

void WeatherObject::InitAfterDeserialize() {
    WorldClockLink::SetCurrentTicks(_currentTime);
}

void WeatherObject::InitBeforeSerialize() {
    BaseTPCGameObject::InitBeforeSerialize();
    _currentTime = WorldClockLink::CurrentTicks();
}

void WeatherObject::Update(float deltaTime) {
    WorldClockLink::Advance(kWorldSecondsPerSecond * deltaTime);
}

}  // namespace QVTPC
