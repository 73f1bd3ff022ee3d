// Game speed by request: every part that wants the world slower (the finishing-blow
// camera, a menu that pauses) registers a TimeScaleLimit; the engine time scale is always
// the smallest registered limit, never above 1, and the physics step follows it
// (clamp(scale x 0.03, 0.001, 0.03) s). Unscaled time is untouched.
#pragma once

#include <memory>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/scene/Component.hpp"

namespace QVTimeScale {

class TimeScaleLimit {
  public:
    explicit TimeScaleLimit(float maxTimeScale) : _maxTimeScale(maxTimeScale) {}
    // A limit that goes away while registered unregisters itself.
    ~TimeScaleLimit();
    TimeScaleLimit(const TimeScaleLimit&) = delete;
    TimeScaleLimit& operator=(const TimeScaleLimit&) = delete;

    float MaxTimeScale() const { return _maxTimeScale; }
    // Stores the value and raises OnValueChanged, so a registered limit applies at once.
    void MaxTimeScale(float value);

    QVTPC::Event<> OnValueChanged;

  private:
    float _maxTimeScale;
};

class TimeScaleManager {
  public:
    static constexpr float kNormalFixedStep = 0.03f;
    static constexpr float kMinFixedStep = 0.001f;

    // Registers (once) and recalculates.
    static void Add(TimeScaleLimit* limit);
    // Unregisters if registered; always recalculates.
    static void Remove(TimeScaleLimit* limit);
    static void RecalcCurrentTimeScale();
    static float CurrentTimeScale();
    static std::size_t Count();
    static bool Contains(const TimeScaleLimit* limit);
    // Forgets every limit and restores normal speed (tests, application restart).
    static void Reset();

  private:
    struct Entry {
        TimeScaleLimit* limit;
        QVTPC::Event<>::Token token;
    };
    static inline std::vector<Entry> _limits;
    static inline float _current = 1.0f;
};

// Holds a limit while enabled: put it on a screen that should slow or stop the game.
class TimeScaleLimitContainer : public engine::Component {
  public:
    float MaxTimeScale() const { return _maxTimeScale; }
    // While a limit is registered it is replaced by one with the new value.
    void MaxTimeScale(float value);

    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    float _maxTimeScale = 0.0f;
    std::unique_ptr<TimeScaleLimit> _currentLimit;
};

// Asks for 60 frames per second when it starts.
class FPSUnlocker : public engine::Component {
  public:
    void Start() override;
};

// Makes TimeScaleLimitContainer and FPSUnlocker available to scenes by name.
void RegisterTimeScaleComponents();

}  // namespace QVTimeScale
