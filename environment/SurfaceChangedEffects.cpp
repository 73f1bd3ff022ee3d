// Landing dust, water splashes and the light-probe tool.
#include "environment/SurfaceChangedEffects.hpp"

#include <cmath>

#include "character/GlobalTPCEvents.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

void SurfaceChangedEffectsController::OnEnable() {
    // A zero token means not subscribed, so a second OnEnable does not subscribe twice and spawn
    // two effects per landing. The template name is read when the event fires, so a later change
    // of _landingPrefub takes effect without subscribing again.
    if (!landing_)
        landing_ = GlobalTPCEvents::OnLanding.Subscribe([this](engine::Vector3 p) { SpawnEffect(_landingPrefub, p); });
    if (!splash_)
        splash_ = GlobalTPCEvents::OnWaterSplash.Subscribe(
            [this](engine::Vector3 p) { SpawnEffect(_waterSplashPrefub, p); });
}

// The handlers capture this, so they must be gone before the component is. Zeroing the tokens lets
// the next OnEnable subscribe again.
void SurfaceChangedEffectsController::OnDisable() {
    if (landing_) GlobalTPCEvents::OnLanding.Unsubscribe(landing_);
    if (splash_) GlobalTPCEvents::OnWaterSplash.Unsubscribe(splash_);
    landing_ = splash_ = 0;
}

engine::Node* SurfaceChangedEffectsController::SpawnEffect(const std::string& name, const engine::Vector3& point) {
    // An empty name means the effect is not configured, and it gives no warning.
    if (name.empty() || !node() || !node()->scene()) return nullptr;
    engine::Scene& scene = *node()->scene();
    engine::Node* made = nullptr;
    // SpawnEffect runs inside the event handlers, so a template that throws is logged here and the
    // exception does not travel on into whoever raised the landing or splash.
    try {
        made = scene.InstantiateTemplate(name);
    } catch (const std::exception& e) {
        engine::Debug::LogWarning("Effect template " + name + " failed: " + e.what());
        return nullptr;
    }
    if (!made) return nullptr;
    made->SetPosition(point);
    // The generator starts from a fixed seed in each controller, so the sequence of angles repeats
    // from run to run.
    const float yaw = std::uniform_real_distribution<float>(0.0f, 360.0f)(rng_);
    made->SetRotation(engine::Quaternion::AngleAxis(yaw, engine::Vector3::up()));
    // The node may be destroyed by something else before the lifetime ends. The delayed call
    // therefore keeps a handle and checks it, where a raw pointer could dangle.
    engine::Handle<engine::Node> handle = made;
    Invoke(Lifetime, [handle] {
        if (engine::Node* n = handle.get(); n && n->scene()) n->scene()->Destroy(n);
    });
    return made;
}

void SurfaceChangedEffectsController::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(c, place);
    for (const auto& [key, _] : c.items())
        if (key != "type" && key != "enabled" && key != "_landingPrefub" && key != "_waterSplashPrefub")
            engine::json::Fail(place / key, "unknown field");
    // The present value serves as the default, so a missing key leaves the name as it was.
    _landingPrefub = engine::json::Optional<std::string>(c, "_landingPrefub", _landingPrefub, place);
    _waterSplashPrefub = engine::json::Optional<std::string>(c, "_waterSplashPrefub", _waterSplashPrefub, place);
}

void RegisterSurfaceEffectComponents() {
    auto add = [](const char* name, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
    };
    add("SurfaceChangedEffectsController", static_cast<SurfaceChangedEffectsController*>(nullptr));
    add("LightProbeGenerator", static_cast<baseLogic::light::LightProbeGenerator*>(nullptr));
    add("LightProbeGroup", static_cast<baseLogic::light::LightProbeGroup*>(nullptr));
}

}  // namespace QVTPC

namespace baseLogic::light {

// The old group has to go first, so that its positions do not remain beside anything generated
// afterwards.
void LightProbeGenerator::Regenerate() {
    Clear();
    Generate();
}

void LightProbeGenerator::Clear() {
    if (!node()) return;
    // The scene frees components at the end of the frame; the group stops counting now.
    if (auto* group = node()->GetComponent<LightProbeGroup>(); group && node()->scene()) {
        group->probePositions.clear();
        node()->scene()->Destroy(group);
    }
}

void LightProbeGenerator::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(c, place);
    for (const auto& [key, _] : c.items())
        if (key != "type" && key != "enabled" && key != "groups") engine::json::Fail(place / key, "unknown field");
    // Without "groups" the list keeps its initial single entry, area 0 with offset (0, 1.5, 0).
    // When the key is there it replaces the whole list, and an empty array leaves no groups.
    if (!c.contains("groups")) return;
    groups.clear();
    const auto& arr = engine::json::RequireArray(c, "groups", place);
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const auto at = place / "groups" / i;
        engine::json::ExpectObject(arr[i], at);
        // The entry starts from the struct's defaults, so { "area": 2 } still gets the offset (0,
        // 1.5, 0).
        AreaAndOffset g;
        g.area = engine::json::Optional<int>(arr[i], "area", 0, at);
        if (arr[i].contains("offset")) {
            const auto& o = engine::json::RequireArray(arr[i], "offset", at);
            // An offset is all or nothing: two or four numbers fail with a place such as
            // groups/1/offset, and nothing is filled in.
            if (o.size() != 3) engine::json::Fail(at / "offset", "needs three numbers");
            g.offset = {engine::json::As<float>(o[0], at / "offset" / 0), engine::json::As<float>(o[1], at / "offset" / 1),
                        engine::json::As<float>(o[2], at / "offset" / 2)};
        }
        groups.push_back(g);
    }
}

}  // namespace baseLogic::light
