// The slow-motion camera of finishing blows, on the main virtual camera's scene object.
// It answers the detector's events with timed sequences: a prediction slows the world to
// 0.2 (a blow) or rides behind the arrow at 0.1 (an arrow); a kill slows it to 0.1 and,
// when the camera is close to the victim (or the victim is the player), flies the camera
// around the victim. It zooms the lens in to 0.8 of its field of view meanwhile. All its
// waits and moves run on unscaled time, so they keep their length while the world is
// slowed. Every way out of a sequence (its end, a new sequence, a tap, a resurrection,
// the component going away) removes its time-scale limits, so the world never stays slow.
//
// How often sequences play follows the player's option "slowMotionEffectFrequency"
// (GameplaySettings::MinIntervalSlowMotion, SlowMoDurationMultiplier).
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "combat/FatalityDetector.hpp"
#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "environment/TimeScaleManager.hpp"

namespace QVTPC {

// What the effect needs of the camera it sits on besides its transform: the lens.
class FatalityLens {
  public:
    virtual ~FatalityLens() = default;
    virtual float FieldOfView() const = 0;
    virtual void SetFieldOfView(float fov) = 0;
};

class CameraFatalityEffect : public engine::Component {
  public:
    static constexpr float PredictTimeScale = 0.2f;
    static constexpr float KillTimeScale = 0.1f;
    static constexpr float EffectFovFactor = 0.8f;
    static constexpr float LensChangeTime = 1.0f;
    static constexpr float ArrowRideTime = 2.0f;
    static constexpr float KillTime = 2.0f;
    static constexpr float PlayerDeathTime = 20.0f;
    // A kill closer than this to the camera gets a camera move.
    static constexpr float CloseKillDist = 7.0f;
    static constexpr float LinearMoveSpeed = 0.7f;     // m per real second
    static constexpr float OrbitDegreesPerSecond = 25.0f;
    static constexpr float TapWindow = 1.0f;           // s between the taps that skip

    enum class Sequence { none, arrowPrediction, blowPrediction, killWait, killLinear, killOrbit };
    static std::string_view EnumName(Sequence s);

    // True while a sequence owns the camera: the player's controller and the camera rig
    // leave the camera alone (the rig's own flag follows it).
    static inline bool BlockCameraController = false;
    // Raised with true when a sequence takes the camera and false when it gives it back
    // (the rig and the HUD follow it).
    static inline Event<bool> OnBlockCameraChanged;
    // Raised when a sequence starts (with its kind) and when the world is back to normal
    // speed after one (with `none`): the HUD hides and shows itself by it.
    static inline Event<Sequence> OnSequenceChanged;
    // Makes the lens of the camera on `cameraNode`; without one the effect drives the
    // third-person rig's field of view when it sits on the rig, else keeps its own.
    static inline std::function<std::unique_ptr<FatalityLens>(engine::Node& cameraNode)> LensFactory;
    // The scene object of the main virtual camera, which the detector gives the effect
    // to (the third-person rig, else the main camera); nullptr while there is none.
    static std::function<engine::Node*()> CameraNode;
    // The running effect, or nullptr.
    static CameraFatalityEffect* Inst() { return _inst; }
    static void ResetStatics();

    CameraFatalityEffect();
    ~CameraFatalityEffect() override;

    // The detector's events.
    void OnPredict(const FatalityData& data);
    void OnKill(const FatalityData& data);
    void OnArrowPredicted(engine::Node& arrow);
    // Ends whatever runs, gives the camera back and restores normal speed.
    void StopAll();

    Sequence Current() const { return _sequence; }
    bool Pending() const { return _pending != Sequence::none; }
    float Remaining() const { return _t; }
    float FieldOfView() const;
    float DefFieldOfView() const { return defFieldOfView; }
    float EffectFieldOfView() const { return effectFieldOfView; }
    const FatalityData& Data() const { return _data; }
    const QVTimeScale::TimeScaleLimit& PredictLimit() const { return *tslPredict; }
    const QVTimeScale::TimeScaleLimit& KillLimit() const { return *tslKill; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void Begin(Sequence pending);
    void StartPrediction();
    void StartKill();
    void Finish();
    void RemoveLimits();
    void SetBlock(bool on);
    void Lens(float fov);
    void StepLens(float dt);
    void StepArrowCamera();
    void StepLinear(float dt);
    void StepOrbit(float dt);
    void StepTaps();
    engine::Node* Victim() const;
    bool VictimIsPlayer() const;

    static inline CameraFatalityEffect* _inst = nullptr;

    std::unique_ptr<QVTimeScale::TimeScaleLimit> tslPredict;
    std::unique_ptr<QVTimeScale::TimeScaleLimit> tslKill;
    // Game time of the start of the last prediction and kill sequence (never yet: -inf).
    float prevPredict = -std::numeric_limits<float>::infinity();
    float prevKill = -std::numeric_limits<float>::infinity();
    std::unique_ptr<FatalityLens> _lens;
    float _ownFov = 60.0f;
    float defFieldOfView = 60.0f;
    float effectFieldOfView = 48.0f;
    FatalityData _data;
    bool _victimIsPlayer = false;

    // The running lens change.
    bool _lensRunning = false;
    float _lensFrom = 0.0f, _lensTo = 0.0f, _lensTime = 0.0f;

    Sequence _pending = Sequence::none;
    Sequence _sequence = Sequence::none;
    float _t = 0.0f;        // real seconds left of the current step
    float _elapsed = 0.0f;  // real seconds since the camera move started
    engine::Vector3 _goal, _centre, _axis;

    int mouseClicks = 0;
    float lastMouseClick = -std::numeric_limits<float>::infinity();

    Event<>::Token _predictToken = 0, _killToken = 0, _resurrectionToken = 0, _arrowToken = 0;
    bool _subscribed = false;
};

}  // namespace QVTPC
