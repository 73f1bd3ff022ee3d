// Sun, fog and sky by the clock; wind, flags and the flare.
#include "environment/LightingByGlobalTime.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/Mathf.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/Light.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/QualitySettings.hpp"
#include "engine/render/RenderSettings.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "environment/GameGlobalTimer.hpp"

namespace QVTPC {

// ---- sun and fog ----------------------------------------------------------------------

engine::Quaternion LightingByGlobalTime::SunRotationFor(int hour, int minute) {
    // 06:30 gives 90 + 7.5 - 180 = -82.5 degrees. 23:59 gives 179.75, a quarter degree short of
    // midnight's -180, which is the same orientation as 180, so the day wraps without a jump.
    const float angle = static_cast<float>(hour) * _angOneHour + static_cast<float>(minute) * _angOneMinut - 180.0f;
    return engine::Quaternion::AngleAxis(angle, engine::Vector3::right());
}

float LightingByGlobalTime::DaylightFactor(const engine::Quaternion& pivotRotation) {
    const engine::Vector3 up = pivotRotation * engine::Vector3::up();
    // up.y is 1 at noon and 0 at 06:00 and 18:00, where the factor is still 0.7. Full daylight
    // holds from up.y = 0.15 upwards, and the factor reaches 0 at -0.35.
    return std::clamp(2.0f * up.y + 0.7f, 0.0f, 1.0f);
}

engine::Color LightingByGlobalTime::FogColorFor(const engine::Color& c, float m) {
    // Blue fades fastest and red slowest, so dusk turns reddish: m = 0.25 scales red by 0.5, green
    // by 0.25 and blue by 0.0625. m must not be negative because of the square root.
    return {c.r * std::sqrt(m), c.g * m, c.b * m * m, 1};
}

void LightingByGlobalTime::Start() {
    _sunLight = node()->GetComponentInChildren<engine::Light>(true);
    if (_sunLight) {
        _sunLight->shadowBias = 0.33f;
        _sunLight->shadowNormalBias = 0.9f;
        // Taken before the first UpdateLighting scales the light. Later checks multiply this
        // stored value, so the dimming does not build up from check to check.
        _sunMaxIntensy = _sunLight->intensity;
    }
    auto& rs = engine::RenderSettings::Active();
    rs.fog = true;
    rs.fogMode = engine::FogMode::Linear;
    rs.fogStartDistance = 0;
    rs.fogEndDistance = kFogEnd;
    // The full-day ambient colour, kept for the same reason as the sun's intensity: UpdateLighting
    // overwrites rs.ambientLight.
    ambientMax_ = rs.ambientLight;
    // Equal ends make Update's interpolation leave the pivot where it is until the first clock
    // check sets a target.
    currentSunRotation = targetSunRotation = node()->rotation();
    // The 2 s period matches the length of the turn in Update, so one turn ends about when the
    // next begins.
    InvokeRepeating(0.0f, 2.0f, [this] { UpdateLighting(); });
}

void LightingByGlobalTime::UpdateLighting() {
    const WorldDateTime now = GameGlobalTimer::CurrentData();
    // prevTime starts at -1, so a clock at zero or later passes the first check. Returning here
    // also leaves startSunRotateTime alone, so a finished turn is not restarted.
    if (now.Ticks() == prevTime) return;  // the clock stands (time scale 0)
    prevTime = now.Ticks();
    startSunRotateTime = engine::Time::time();
    // Starts from where the pivot is now, so a turn that was cut short continues without a jump.
    currentSunRotation = node()->rotation();
    // Seconds are dropped, so the target moves in steps of 0.25 degrees. At 50 world seconds per
    // second a check covers 100 of them, which is one or two minutes, or 0.25 to 0.5 degrees.
    targetSunRotation = SunRotationFor(now.Hour(), now.Minute());
    // Uses the rotation at the start of the turn, not the target, so brightness trails the sun by
    // one check.
    const float m = DaylightFactor(currentSunRotation);
    lastMultiplier = m;
    OnSunMultiplierChanged(m);
    if (_sunLight) _sunLight->intensity = m * _sunMaxIntensy;
    auto& rs = engine::RenderSettings::Active();
    rs.fogColor = FogColorFor(_fogColorMax, m);
    // Keeps a floor under the night: m = 0 gives 0.25, m = 0.7 gives 0.775 and m = 1 gives the
    // full ambient colour.
    const float ambient = 0.25f + 0.75f * m;
    rs.ambientLight = {ambientMax_.r * ambient, ambientMax_.g * ambient, ambientMax_.b * ambient, 1};
    if (auto* cam = engine::MainCamera::CurrentComponent()) cam->backgroundColor = rs.fogColor;
}

void LightingByGlobalTime::Update() {
    // Half the elapsed seconds gives t = 0.5 after 1 s and 1 after 2 s; the clamp then holds the
    // pivot at its target.
    const float t = std::clamp((engine::Time::time() - startSunRotateTime) * 0.5f, 0.0f, 1.0f);
    node()->SetRotation(engine::Quaternion::Slerp(currentSunRotation, targetSunRotation, t));
}

void LightingByGlobalTime::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(c, place);
    for (const auto& [key, _] : c.items())
        if (key != "type" && key != "_fogColorMax") engine::json::Fail(place / key, "unknown field");
    // Without the key, the member keeps its default colour.
    if (c.contains("_fogColorMax")) _fogColorMax = engine::Color::FromJson(c["_fogColorMax"], place / "_fogColorMax");
}

// ---- sky dome --------------------------------------------------------------------------

void SkyController::OnEnable() {
    _mat = node()->GetComponent<engine::SkyDome>();
    // The callback captures this, so OnDisable has to unsubscribe it before the component goes
    // away. The tint changes only when the next factor is raised.
    token_ = LightingByGlobalTime::OnSunMultiplierChanged.Subscribe([this](float m) {
        if (!_mat) return;
        const float v = std::clamp(m, 0.0f, 1.0f);
        // Alpha takes the factor too, so the dome's opacity value falls along with its brightness.
        _mat->color = {v, v, v, v};
    });
}

void SkyController::OnDisable() {
    LightingByGlobalTime::OnSunMultiplierChanged.Unsubscribe(token_);
    token_ = 0;
}

void SkyController::FixedUpdate() {
    if (engine::Node* cam = engine::MainCamera::Current())
        node()->SetPosition(cam->position() + engine::Vector3{0, kHeightAboveCamera, 0});
    const float step = kOffsetSpeed * engine::Time::fixedDeltaTime();
    // At 0.005 per second an offset takes 200 s to go once round. Subtracting 1 below, rather than
    // resetting to 0, keeps the overshoot and so the drift stays even.
    _textOffsetX += step;
    _textOffsetY += step;
    if (_textOffsetX > 1) _textOffsetX -= 1;
    if (_textOffsetY > 1) _textOffsetY -= 1;
    if (_mat) {
        _mat->textureOffsetX = _textOffsetX;
        _mat->textureOffsetY = _textOffsetY;
    }
}

// ---- wind -------------------------------------------------------------------------------

void WindZoneRot::LateUpdate() {
    const engine::Vector3 flow{engine::Shader::GetGlobalFloat("_WaterLocalUvNX"), 0,
                               engine::Shader::GetGlobalFloat("_WaterLocalUvNZ")};
    // A zero flow has no direction to look along. The limit applies to the squared length, so
    // flows shorter than about 0.000001 use the identity and leave only the -40 degree turn.
    const engine::Quaternion look =
        flow.sqrMagnitude() > 1e-12f ? engine::Quaternion::LookRotation(flow) : engine::Quaternion::identity();
    node()->SetRotation(engine::Quaternion::AngleAxis(-40.0f, engine::Vector3::up()) * look);
}

// ---- flags ------------------------------------------------------------------------------

namespace {
// Walks depth first and overwrites found on each match, so the last bone of that name wins. The
// starting node itself is not tested, and found is untouched when nothing matches.
void LastNamed(engine::Node& n, const std::string& name, engine::Node*& found) {
    for (const auto& ch : n.children()) {
        if (ch->name() == name) found = ch.get();
        LastNamed(*ch, name, found);
    }
}
}  // namespace

void FlagAnimation::Start() {
    for (BoneRotateAnim& b : Bones) {
        engine::Node* found = nullptr;
        LastNamed(*node(), b.BoneName, found);
        // A failed search keeps a Bone that was set beforehand; one that stays null is skipped
        // from here on.
        if (found) b.Bone = found;
        // Read once, before Update first turns the bone, so the swing stays centred on the
        // original angle.
        if (b.Bone) b.StartAngle = b.Bone->localEulerAngles().z;
    }
}

void FlagAnimation::Update() {
    // Without an installed callback the time is minus infinity, so the test below fails and the
    // flags wave at normal speed.
    const float drag = StartBtnDragTime ? StartBtnDragTime() : -std::numeric_limits<float>::infinity();
    // Changes the rate at which the timer grows, not the timer's value, so the wave speeds up
    // without a jump in phase. A touch at 10 s gives the fourfold rate until 11 s. Three running
    // flags advance the shared timer three times a frame.
    timer += engine::Time::unscaledDeltaTime() * (engine::Time::unscaledTime() <= drag + 1.0f ? 4.0f : 1.0f);
    for (const BoneRotateAnim& b : Bones)
        if (b.Bone)
            b.Bone->SetLocalRotation(engine::Quaternion::AngleAxis(std::sin(timer * b.Speed) * b.Amplitude + b.StartAngle,
                                                                   engine::Vector3::forward()));
}

void FlagAnimation::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(c, place);
    for (const auto& [key, _] : c.items())
        if (key != "type" && key != "Bones") engine::json::Fail(place / key, "unknown field");
    // Configuring replaces the list instead of adding to it; without "Bones" the list ends up
    // empty.
    Bones.clear();
    if (!c.contains("Bones")) return;
    const auto& arr = engine::json::RequireArray(c, "Bones", place);
    for (std::size_t i = 0; i < arr.size(); ++i) {
        const auto bp = place / "Bones" / i;
        engine::json::ExpectObject(arr[i], bp);
        for (const auto& [key, _] : arr[i].items())
            if (key != "BoneName" && key != "Speed" && key != "Amplitude") engine::json::Fail(bp / key, "unknown field");
        BoneRotateAnim b;
        b.BoneName = engine::json::Require<std::string>(arr[i], "BoneName", bp);
        b.Speed = engine::json::Optional<float>(arr[i], "Speed", 1.0f, bp);
        b.Amplitude = engine::json::Optional<float>(arr[i], "Amplitude", 5.0f, bp);
        // A non-finite value would go straight into the sine and the bone's rotation.
        if (!std::isfinite(b.Speed) || !std::isfinite(b.Amplitude)) engine::json::Fail(bp, "Speed and Amplitude must be finite");
        Bones.push_back(std::move(b));
    }
}

// ---- lens flare -------------------------------------------------------------------------

bool FlareEffectController::IsHighQuality() { return engine::QualitySettings::GetQualityLevel() > 2; }

void FlareEffectController::OnEnable() {
    flare_ = node()->GetComponent<engine::LensFlare>();
    // The listener only reports later changes, so Apply is also called right away to match the
    // level already in force.
    token_ = engine::QualitySettings::AddListener([this](int) { Apply(); });
    Apply();
}

void FlareEffectController::OnDisable() {
    engine::QualitySettings::RemoveListener(token_);
    token_ = 0;
}

void FlareEffectController::Apply() {
    // Switches the flare component itself, so a node without one is left alone.
    if (flare_) flare_->SetEnabled(IsHighQuality());
}

void RegisterLightingComponents() {
    // The null pointer passed as tag only carries the type to register and is never dereferenced.
    // The Contains test lets registration run again without adding a name twice.
    auto add = [](const char* name, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
    };
    add("LightingByGlobalTime", static_cast<LightingByGlobalTime*>(nullptr));
    add("SkyController", static_cast<SkyController*>(nullptr));
    add("WindZoneRot", static_cast<WindZoneRot*>(nullptr));
    add("FlagAnimation", static_cast<FlagAnimation*>(nullptr));
    add("FlareEffectController", static_cast<FlareEffectController*>(nullptr));
}

}  // namespace QVTPC
