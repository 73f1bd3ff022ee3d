// The sequences of the slow-motion camera, stepped each frame on unscaled time.
#include "combat/CameraFatalityEffect.hpp"

#include <cmath>
#include <utility>

#include "character/CameraController.hpp"
#include "character/CharacterController.hpp"
#include "core/records/LifeObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/input/Input.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/platform/Random.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"

namespace QVTPC {

namespace {

constexpr int kPlayerID = 0;

// The third-person rig's lens.
class RigLens : public FatalityLens {
  public:
    // While the handle is empty, the lens answers with the last value set through it, or 60 if
    // none was set.
    explicit RigLens(CameraController& rig) : _rig(&rig) {}
    float FieldOfView() const override { return _rig ? _rig->fieldOfView : _fov; }
    void SetFieldOfView(float fov) override {
        _fov = fov;
        if (_rig) _rig->fieldOfView = fov;
    }

  private:
    engine::Handle<CameraController> _rig;
    float _fov = 60.0f;
};

engine::Node* DefaultCameraNode() {
    if (engine::Node* rig = CameraController::MainCameraVirtualT()) return rig;
    return engine::MainCamera::Current();
}

// The interval has passed since `prev` (never, for the "never" option's infinite interval).
bool IntervalPassed(float prev, float interval, float now) {
    // A prev of -infinity makes the difference infinite, so the first event passes with a finite
    // interval. The comparison is strict: with prev 100 and an interval of 30, time 130 is still
    // too early.
    if (!std::isfinite(interval)) return false;
    return now - prev > interval;
}

}  // namespace

std::string_view CameraFatalityEffect::EnumName(Sequence s) {
    switch (s) {
        case Sequence::none: return "none";
        case Sequence::arrowPrediction: return "arrowPrediction";
        case Sequence::blowPrediction: return "blowPrediction";
        case Sequence::killWait: return "killWait";
        case Sequence::killLinear: return "killLinear";
        case Sequence::killOrbit: return "killOrbit";
    }
    return "";
}

std::function<engine::Node*()> CameraFatalityEffect::CameraNode = DefaultCameraNode;

void CameraFatalityEffect::ResetStatics() {
    // Written directly, so no listener hears of this reset. CameraNode goes back to its default
    // function rather than to empty, which keeps it callable.
    BlockCameraController = false;
    OnBlockCameraChanged.Clear();
    OnSequenceChanged.Clear();
    LensFactory = nullptr;
    CameraNode = DefaultCameraNode;
}

CameraFatalityEffect::CameraFatalityEffect()
    : tslPredict(std::make_unique<QVTimeScale::TimeScaleLimit>(PredictTimeScale)),
      tslKill(std::make_unique<QVTimeScale::TimeScaleLimit>(KillTimeScale)) {}

CameraFatalityEffect::~CameraFatalityEffect() {
    // The manager was given raw pointers to the limits, so they must be withdrawn before the
    // unique_ptrs free them.
    RemoveLimits();
    if (_inst == this) _inst = nullptr;
}

float CameraFatalityEffect::FieldOfView() const {
    return _lens ? _lens->FieldOfView() : _ownFov;
}

void CameraFatalityEffect::OnEnable() {
    // A lens from the factory wins over the rig's own. Once made, the lens is kept through later
    // disable and enable cycles.
    if (!_lens && LensFactory && node()) _lens = LensFactory(*node());
    if (!_lens && node())
        if (auto* rig = node()->GetComponent<CameraController>()) _lens = std::make_unique<RigLens>(*rig);
    // The normal view is captured here, and the zoomed one derived from it: 60 gives 0.8 * 60 =
    // 48. OnDisable writes the normal value back, so enabling again does not take a zoomed view as
    // the new default.
    defFieldOfView = FieldOfView();
    effectFieldOfView = EffectFovFactor * defFieldOfView;
    _inst = this;
    // Enabling twice without a disable between must not subscribe twice, since one stored token
    // per event could undo just one subscription.
    if (_subscribed) return;
    _predictToken = FatalityDetector::OnBeforeFatality.Subscribe([this](const FatalityData& d) { OnPredict(d); });
    _killToken = FatalityDetector::OnFatality.Subscribe([this](const FatalityData& d) { OnKill(d); });
    _resurrectionToken = LifeObject::GlobalOnResurrection.Subscribe([this](LifeObject&) { StopAll(); });
    _arrowToken = FatalityDetector::OnFatalArrowPredicted.Subscribe([this](engine::Node& a) { OnArrowPredicted(a); });
    _subscribed = true;
}

void CameraFatalityEffect::OnDisable() {
    if (_subscribed) {
        FatalityDetector::OnBeforeFatality.Unsubscribe(_predictToken);
        FatalityDetector::OnFatality.Unsubscribe(_killToken);
        LifeObject::GlobalOnResurrection.Unsubscribe(_resurrectionToken);
        FatalityDetector::OnFatalArrowPredicted.Unsubscribe(_arrowToken);
        _subscribed = false;
    }
    // Remembered before the state is cleared, so that listeners hear the end of a sequence that
    // was really running.
    const bool wasRunning = _sequence != Sequence::none;
    _pending = Sequence::none;
    _sequence = Sequence::none;
    _lensRunning = false;
    // Set at once instead of eased through Lens, because the easing needs Update, which a disabled
    // component cannot count on.
    if (_lens) _lens->SetFieldOfView(defFieldOfView);
    else _ownFov = defFieldOfView;
    RemoveLimits();
    SetBlock(false);
    _data.TargetTransform = {};
    if (wasRunning) OnSequenceChanged.Invoke(Sequence::none);
    if (_inst == this) _inst = nullptr;
}

void CameraFatalityEffect::OnDestroy() {
    // Repeating OnDisable after an earlier one is harmless to the subscriptions: _subscribed skips
    // them the second time, and no second end event is raised.
    OnDisable();
}

// ---- the detector's events ------------------------------------------------------------

void CameraFatalityEffect::OnPredict(const FatalityData& data) {
    if (!isActiveAndEnabled()) return;
    if (!IntervalPassed(prevPredict, GameplaySettings::MinIntervalSlowMotion(), engine::Time::time())) return;
    // StopAll has to come before the copy, because it clears _data.TargetTransform. In the other
    // order an arrow prediction would lose its arrow and become a blow prediction.
    StopAll();
    _data = data;
    _victimIsPlayer = false;
    _pending = data.TargetTransform ? Sequence::arrowPrediction : Sequence::blowPrediction;
}

void CameraFatalityEffect::OnArrowPredicted(engine::Node& arrow) {
    // While a sequence holds the camera, a newly predicted arrow is ignored, so it cannot cut
    // short a ride or a kill shot.
    if (BlockCameraController) return;
    FatalityData d;
    d.TargetTransform = &arrow;
    OnPredict(d);
}

void CameraFatalityEffect::OnKill(const FatalityData& data) {
    // A kill that is not shown leaves the running sequence's data alone: taking it over
    // would turn a running camera move toward the other victim and end an arrow ride.
    if (!isActiveAndEnabled()) return;
    CharacterController* victim = data.Target.get();
    const bool victimIsPlayer = victim && victim->Params() && victim->RecordAlive() &&
                                victim->Params()->UniqID() == kPlayerID;
    // The player's own death skips the interval test, so it is shown even right after another kill
    // or with the effect's interval set to infinite.
    if (!victimIsPlayer &&
        !IntervalPassed(prevKill, GameplaySettings::MinIntervalSlowMotion(), engine::Time::time()))
        return;
    // As in OnPredict, the old sequence is cleared before the new data arrives.
    StopAll();
    _data = data;
    _victimIsPlayer = victimIsPlayer;
    _pending = Sequence::killWait;  // chosen for real when it starts
}

void CameraFatalityEffect::StopAll() {
    const bool wasRunning = _sequence != Sequence::none;
    _pending = Sequence::none;
    _sequence = Sequence::none;
    _t = 0.0f;
    RemoveLimits();
    // The view eases back over LensChangeTime rather than jumping. Update keeps stepping the lens
    // after _sequence has become none, which lets this finish.
    Lens(defFieldOfView);
    SetBlock(false);
    _data.TargetTransform = {};
    if (wasRunning) OnSequenceChanged.Invoke(Sequence::none);
}

// ---- sequences --------------------------------------------------------------------------

void CameraFatalityEffect::Update() {
    const float dt = engine::Time::unscaledDeltaTime();
    if (_pending != Sequence::none) {
        // The call the detector's event asked for, one tick later; this frame's time
        // passed before it started.
        Begin(std::exchange(_pending, Sequence::none));
        return;
    }
    // Stepped before the sequence is looked at, since the zoom back runs on after a sequence has
    // ended.
    StepLens(dt);
    if (BlockCameraController) {
        StepArrowCamera();
        StepTaps();
        if (_sequence == Sequence::none) return;  // skipped
    }
    switch (_sequence) {
        case Sequence::none:
            return;
        case Sequence::arrowPrediction:
        case Sequence::blowPrediction:
        case Sequence::killWait:
            break;
        case Sequence::killLinear:
            // A victim that has disappeared ends the move early, which also returns the camera and
            // the normal speed.
            if (!Victim()) return Finish();
            StepLinear(dt);
            break;
        case Sequence::killOrbit:
            if (!Victim()) return Finish();
            StepOrbit(dt);
            break;
    }
    _t -= dt;
    if (_t <= 0.0f) Finish();
}

void CameraFatalityEffect::Begin(Sequence pending) {
    if (!isActiveAndEnabled()) return;
    if (pending == Sequence::killWait) StartKill();
    else StartPrediction();
}

void CameraFatalityEffect::StartPrediction() {
    // The interval counts from the actual start, not from the request, so a prediction replaced
    // before its first tick does not use it up.
    prevPredict = engine::Time::time();
    Lens(effectFieldOfView);
    if (_data.TargetTransform) {
        // The arrow ride borrows the kill limit, giving 0.1 instead of the 0.2 of a blow.
        // RemoveLimits withdraws both limits, so the ending code need not know which was added.
        QVTimeScale::TimeScaleManager::Add(tslKill.get());
        SetBlock(true);
        _sequence = Sequence::arrowPrediction;
        _t = ArrowRideTime;
        // Places the camera behind the arrow in the starting frame; Update would do it a frame
        // later.
        StepArrowCamera();
    } else {
        QVTimeScale::TimeScaleManager::Add(tslPredict.get());
        _sequence = Sequence::blowPrediction;
        // The multiplier itself serves as the length in real seconds: 1.5 gives a prediction of
        // 1.5 s.
        _t = GameplaySettings::SlowMoDurationMultiplier();
    }
    OnSequenceChanged.Invoke(_sequence);
}

void CameraFatalityEffect::StartKill() {
    prevKill = engine::Time::time();
    Lens(effectFieldOfView);
    QVTimeScale::TimeScaleManager::Add(tslKill.get());
    _t = _victimIsPlayer ? PlayerDeathTime : KillTime;
    engine::Node* victim = Victim();
    engine::Node* cam = node();
    const bool close = victim && cam && engine::Vector3::Distance(cam->position(), victim->position()) < CloseKillDist;
    if (victim && cam && (close || _victimIsPlayer)) {
        SetBlock(true);
        // A camera move lasts longer than a plain wait. With a multiplier of 1, an ordinary kill
        // goes from 2 s to 4 s and the player's death from 20 s to 40 s.
        _t *= 2.0f * GameplaySettings::SlowMoDurationMultiplier();
        _elapsed = 0.0f;
        CharacterController* vc = _data.Target.get();
        // The distance scales with the victim's body: a height of 1.8 gives h = 2.7. vc cannot be
        // null here, as Victim() has just returned its node.
        const float h = vc->Height() * 1.5f;
        const engine::Vector3 vpos = victim->position();
        if (engine::Random::value() < 0.5f) {
            const float lift = engine::Random::value() < 0.5f ? 1.0f : h + 1.0f;
            const float side = engine::Random::value() < 0.5f ? -1.0f : 1.0f;
            // The goal lies beyond the victim as seen from the camera and to one side. With h =
            // 2.7 it is 2.7 onward, 2.7 left or right, and either 1 or 3.7 up, so the camera
            // drifts past the body.
            _goal = vpos + engine::Vector3::up() * lift + cam->forward() * h + cam->right() * (side * h);
            _sequence = Sequence::killLinear;
        } else {
            const float a = engine::Random::Range(-1.0f, 1.0f);
            const float b = engine::Random::Range(-1.0f, 1.0f);
            engine::Vector3 dir = victim->forward() * a + victim->right() * b;
            // Two draws near zero give no direction; the camera then starts behind the victim.
            dir = dir.sqrMagnitude() > 1e-8f ? dir.normalized() : victim->forward() * -1.0f;
            _centre = vpos + engine::Vector3::up();
            // Leaning the axis back by 0.2 tilts the orbit about 11 degrees for an upright victim,
            // so the camera rises and sinks as it circles.
            _axis = (engine::Vector3::up() - victim->forward() * 0.2f).normalized();
            cam->SetPosition(_centre + dir * h);
            cam->LookAt(_centre);
            _sequence = Sequence::killOrbit;
        }
    } else {
        // The world slows and the lens zooms, but the camera stays with its usual controller
        // because SetBlock is not called.
        _sequence = Sequence::killWait;
    }
    OnSequenceChanged.Invoke(_sequence);
}

void CameraFatalityEffect::Finish() {
    _sequence = Sequence::none;
    _t = 0.0f;
    // The camera, limits and data are released before the event below, so a listener sees the
    // finished state. _pending is left alone here, unlike in StopAll.
    SetBlock(false);
    _data.TargetTransform = {};
    RemoveLimits();
    Lens(defFieldOfView);
    OnSequenceChanged.Invoke(Sequence::none);
}

void CameraFatalityEffect::RemoveLimits() {
    QVTimeScale::TimeScaleManager::Remove(tslPredict.get());
    QVTimeScale::TimeScaleManager::Remove(tslKill.get());
}

void CameraFatalityEffect::SetBlock(bool on) {
    // Listeners hear changes only; callers may release a camera that was not held. The rig's flag
    // is written before the event for the same reason of consistency.
    if (BlockCameraController == on) return;
    BlockCameraController = on;
    CameraController::BlockCameraController = on;
    OnBlockCameraChanged.Invoke(on);
}

// ---- lens ---------------------------------------------------------------------------------

void CameraFatalityEffect::Lens(float fov) {
    _lensRunning = true;
    // Starting from the present view, not from a default, lets a new change take over a
    // half-finished one without a jump.
    _lensFrom = FieldOfView();
    _lensTo = fov;
    _lensTime = 0.0f;
}

void CameraFatalityEffect::StepLens(float dt) {
    if (!_lensRunning) return;
    _lensTime += dt;
    float fov = _lensTo;
    // Linear over LensChangeTime: from 60 to 48, after 0.25 s of 1 s, the view is 60 - 12 * 0.25 =
    // 57. The last step uses _lensTo itself, so no rounding remains.
    if (_lensTime < LensChangeTime) fov = _lensFrom + (_lensTo - _lensFrom) * (_lensTime / LensChangeTime);
    else _lensRunning = false;
    if (_lens) _lens->SetFieldOfView(fov);
    else _ownFov = fov;
}

// ---- camera moves ---------------------------------------------------------------------------

engine::Node* CameraFatalityEffect::Victim() const {
    CharacterController* vc = _data.Target.get();
    // A controller being destroyed counts as gone, which makes Update finish the kill move.
    return vc && !vc->isDestroying() ? vc->node() : nullptr;
}

void CameraFatalityEffect::StepArrowCamera() {
    engine::Node* arrow = _data.TargetTransform.get();
    engine::Node* cam = node();
    // Without an arrow this does nothing, so Update can call it for kill moves too. An arrow lost
    // in flight leaves the camera where it was until the time runs out.
    if (!arrow || !cam) return;
    const engine::Vector3 f = arrow->forward();
    const engine::Vector3 p = arrow->position() - f * 0.5f + arrow->right() * 0.1f;
    cam->SetPosition(p);
    // The look point is taken from the camera's own position, so the view stays parallel to the
    // flight and the arrow sits slightly left of centre.
    cam->LookAt(p + f * 7.0f);
}

void CameraFatalityEffect::StepLinear(float dt) {
    engine::Node* cam = node();
    engine::Node* victim = Victim();
    if (!cam || !victim) return;
    _elapsed += dt;
    // MoveTowards stops at the goal. At 0.7 m per second, a 4 s move covers at most 2.8 m, so a
    // distant goal may not be reached.
    cam->SetPosition(engine::Vector3::MoveTowards(cam->position(), _goal, LinearMoveSpeed * dt));
    const engine::Vector3 look = victim->position() + engine::Vector3::up() - cam->position();
    // The elapsed seconds are the blend weight: the turn toward the victim grows firmer and is
    // complete at 1 s. A zero look vector has no rotation, so that step is skipped.
    if (look.sqrMagnitude() > 1e-8f)
        cam->SetRotation(engine::Quaternion::Lerp(cam->rotation(), engine::Quaternion::LookRotation(look), _elapsed));
}

void CameraFatalityEffect::StepOrbit(float dt) {
    engine::Node* cam = node();
    if (!cam) return;
    const engine::Quaternion turn = engine::Quaternion::AngleAxis(OrbitDegreesPerSecond * dt, _axis);
    // Turning the offset about the fixed centre preserves its length. At 25 degrees per second, a
    // 4 s orbit sweeps 100 degrees. The centre was taken at the start and does not follow a
    // sliding body.
    cam->SetPosition(_centre + turn * (cam->position() - _centre));
    cam->LookAt(_centre);
}

void CameraFatalityEffect::StepTaps() {
    // The camera of the player's own death cannot be tapped away, whereas a prediction can.
    if (_victimIsPlayer && _sequence != Sequence::arrowPrediction && _sequence != Sequence::blowPrediction) return;
    if (!engine::Input::GetMouseButtonDown(0)) return;
    const float now = engine::Time::unscaledTime();
    // Taps at 10.0 and 10.6 s skip the sequence; a tap at 11.5 after one at 10.0 counts as a new
    // first tap. Unscaled time keeps the window the same length in slow motion.
    if (now - lastMouseClick > TapWindow) mouseClicks = 0;
    ++mouseClicks;
    lastMouseClick = now;
    if (mouseClicks > 1) {
        mouseClicks = 0;
        StopAll();
    }
}

bool CameraFatalityEffect::VictimIsPlayer() const {
    return _victimIsPlayer;
}

}  // namespace QVTPC
