// The initialisation point that makes the world clock record of a new world, set to the
// configured date at the configured hour (minute and second 0).
#pragma once

#include "core/records/IInitPoint.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class WeatherCreator : public engine::Component, public IInitPoint {
  public:
    int year = 856;
    int month = 5;
    int day = 2;
    int hour = 8;

    // {"year": 856, "month": 5, "day": 2, "hour": 8}; a date that does not exist is an error.
    void Configure(const nlohmann::json& config) override;
    void Init() override;
    void InitSecond() override {}
};

}  // namespace QVTPC
