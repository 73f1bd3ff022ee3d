// The surface detector of one character: each physics step it decides whether the body
// stands on ground, falls, swims, dives, hangs on a ledge or lies in a bed (ground,
// water, ledge and bed checks, in that order), keeps the body on the ground or the water
// surface, applies fall damage and raises landings, splashes and ripples. It never
// installs handlers itself: it asks the controller through the state-change callback,
// and later checks of the same step see the new state.
#pragma once

#include <functional>

#include "character/CharcterUpdateHandler.hpp"
#include "character/SurfaseStates.hpp"
#include "core/records/Event.hpp"

namespace engine {
struct RaycastHit;
}

namespace QVTPC {

class SurfaceCheckerUpdHandler : public CharcterUpdateHandler {
  public:
    // Ground, walls and ledges; water surfaces.
    static constexpr int GroundMask = 1;
    static constexpr int WaterMask = 16;
    // Ground steeper than about 55 degrees does not hold a character.
    static constexpr float MinGroundNormalY = 0.5736f;

    SurfaceCheckerUpdHandler(CharacterController* cc, std::function<void(SurfaseStates)> callback);
    ~SurfaceCheckerUpdHandler() override;

    void Update() override;
    void OnDestroy() override;
    void OnClimbingUp();

    float WaterSurfaceDist() const { return _waterSurfaceDist; }
    float ClimbDelay() const { return _climbDalay; }
    float DelayExitInteractionState() const { return _delayExitInteractionState; }

  private:
    void GroundCheck();
    void WaterCheck();
    void CheckClimb();
    void ExitFromClimb();
    void InteractionCheck();
    void SpawnCircles(const engine::RaycastHit& hit);
    void Request(SurfaseStates state);
    // Whether the ground check, standing at `feet`, would call the water there swimmable.
    bool SwimmableAt(const engine::Vector3& feet, float height, float p) const;
    SurfaseStates State() const;

    float _waterSurfaceDist = 0.0f;
    std::function<void(SurfaseStates)> _callForSurfStateChange;
    float _charHeight = 1.8f;
    float _delayExitInteractionState = 0.5f;
    float nextCircTime = 0.0f;
    float _climbDalay = 0.0f;
    Event<>::Token _climbToken = 0;
    bool _subscribed = false;
};

}  // namespace QVTPC
