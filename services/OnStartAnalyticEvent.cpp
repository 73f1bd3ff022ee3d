// The start-up analytics event of a scene.
#include "services/OnStartAnalyticEvent.hpp"

#include "engine/platform/JsonRead.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "ui/base/InterfaceAnalytics.hpp"

namespace baseLogic {

// Reads a scene component's event name from its configuration and sends the event when the
// component starts. Fields other than the type and the name are reported with their place, so a
// misspelt key does not pass unnoticed.
void OnStartAnalyticEvent::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    if (!config.is_object()) engine::json::Fail(place, "an object is required");
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type" && it.key() != "SingleEventName")
            engine::json::Fail(place / it.key(), "unknown field of OnStartAnalyticEvent");
    // An absent field keeps the current name.
    SingleEventName = engine::json::Optional<std::string>(config, "SingleEventName", SingleEventName, place);
    if (SingleEventName.size() > 200) engine::json::Fail(place / "SingleEventName", "longer than 200 bytes");
}

void OnStartAnalyticEvent::Start() {
    // Without a name the component does nothing.
    if (!SingleEventName.empty()) InterfaceAnalytics::OnSinglePerUserEvent(SingleEventName);
}

void RegisterServicesComponents() {
    // The check lets this function be called repeatedly without registering the name twice.
    if (!engine::ComponentRegistry::Contains("OnStartAnalyticEvent"))
        engine::ComponentRegistry::Register<OnStartAnalyticEvent>("OnStartAnalyticEvent");
}

}  // namespace baseLogic
