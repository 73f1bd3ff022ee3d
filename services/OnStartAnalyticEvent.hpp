// A scene component that sends its once-per-user analytics event when it starts (a level
// or a place in it reached for the first time): `{"type": "OnStartAnalyticEvent",
// "SingleEventName": "ReachedTheMine"}`.
#pragma once

#include <string>

#include "engine/scene/Component.hpp"

namespace baseLogic {

class OnStartAnalyticEvent : public engine::Component {
  public:
    std::string SingleEventName;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Start() override;
};

// Content names of the services' scene components.
void RegisterServicesComponents();

}  // namespace baseLogic
