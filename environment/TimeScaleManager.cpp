// The smallest-limit rule and the components that hold limits.
#include "environment/TimeScaleManager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/platform/Application.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/time/Time.hpp"

namespace QVTimeScale {

// The manager stores raw pointers, so an entry left behind would be read after the limit is gone
// at the next recalculation.
TimeScaleLimit::~TimeScaleLimit() {
    if (TimeScaleManager::Contains(this)) TimeScaleManager::Remove(this);
}

// The value is stored before the event is raised because the manager's handler reads it straight
// back.
void TimeScaleLimit::MaxTimeScale(float value) {
    _maxTimeScale = value;
    OnValueChanged.Invoke();
}

void TimeScaleManager::Add(TimeScaleLimit* limit) {
    if (!limit) return;
    // A limit added twice keeps one entry and one subscription, so a single Remove takes it out
    // completely.
    if (!Contains(limit)) {
        auto token = limit->OnValueChanged.Subscribe([] { RecalcCurrentTimeScale(); });
        _limits.push_back(Entry{limit, token});
    }
    RecalcCurrentTimeScale();
}

void TimeScaleManager::Remove(TimeScaleLimit* limit) {
    auto it = std::find_if(_limits.begin(), _limits.end(), [&](const Entry& e) { return e.limit == limit; });
    if (it != _limits.end()) {
        // The token lives in the entry, so the subscription has to end before the entry is erased.
        it->limit->OnValueChanged.Unsubscribe(it->token);
        _limits.erase(it);
    }
    RecalcCurrentTimeScale();
}

bool TimeScaleManager::Contains(const TimeScaleLimit* limit) {
    return std::any_of(_limits.begin(), _limits.end(), [&](const Entry& e) { return e.limit == limit; });
}

std::size_t TimeScaleManager::Count() {
    return _limits.size();
}

float TimeScaleManager::CurrentTimeScale() {
    return _current;
}

void TimeScaleManager::RecalcCurrentTimeScale() {
    float scale = 1.0f;
    for (const Entry& e : _limits) {
        float v = e.limit->MaxTimeScale();
        if (std::isnan(v)) continue;  // an unset value limits nothing
        scale = std::min(scale, v);
    }
    scale = std::max(scale, 0.0f);  // a negative limit stops time, as 0 does
    _current = scale;
    engine::Time::SetTimeScale(scale);
    // Limits of 0.5 and 0.2 give a scale of 0.2 and a step of 0.006 s. At scale 0 the product is 0
    // and the lower bound keeps the step at 0.001 s.
    engine::Time::SetFixedDeltaTime(std::clamp(scale * kNormalFixedStep, kMinFixedStep, kNormalFixedStep));
}

void TimeScaleManager::Reset() {
    // The limits belong to their owners and stay alive; they are only unlinked, so their later
    // destruction finds nothing to remove.
    for (const Entry& e : _limits) e.limit->OnValueChanged.Unsubscribe(e.token);
    _limits.clear();
    RecalcCurrentTimeScale();
}

void TimeScaleLimitContainer::MaxTimeScale(float value) {
    _maxTimeScale = value;
    // A disabled container only stores the number for its next OnEnable. Between Remove and Add
    // the scale is computed without this limit, so it can rise for a moment inside this call.
    if (_currentLimit) {
        TimeScaleManager::Remove(_currentLimit.get());
        _currentLimit = std::make_unique<TimeScaleLimit>(_maxTimeScale);
        TimeScaleManager::Add(_currentLimit.get());
    }
}

void TimeScaleLimitContainer::ConfigureAt(const nlohmann::json& config,
                                          const engine::json::JsonPlace& place) {
    _maxTimeScale = engine::json::Optional<float>(config, "maxTimeScale", _maxTimeScale, place);
}

void TimeScaleLimitContainer::OnEnable() {
    // If a limit is already held, the assignment destroys it, and its destructor takes it out of
    // the manager.
    _currentLimit = std::make_unique<TimeScaleLimit>(_maxTimeScale);
    TimeScaleManager::Add(_currentLimit.get());
}

void TimeScaleLimitContainer::OnDisable() {
    // OnDestroy calls this as well, possibly after a normal disable, so a missing limit is an
    // ordinary case.
    if (!_currentLimit) return;
    TimeScaleManager::Remove(_currentLimit.get());
    _currentLimit.reset();
}

void TimeScaleLimitContainer::OnDestroy() {
    OnDisable();
}

void FPSUnlocker::Start() {
    engine::Application::SetTargetFrameRate(60);
}

void RegisterTimeScaleComponents() {
    engine::ComponentRegistry::Register<TimeScaleLimitContainer>("TimeScaleLimitContainer");
    engine::ComponentRegistry::Register<FPSUnlocker>("FPSUnlocker");
}

}  // namespace QVTimeScale
