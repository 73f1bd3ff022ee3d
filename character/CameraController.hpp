// The third-person camera rig: follows the player's character (its target) from behind and
// above, turns with the camera axes ("Mouse X", "Mouse Y"), locks onto the selected
// opponent in melee, sits over the shoulder in melee fights, keeps the head in sight
// through walls and switches fog and visible layers under water. Orientation is driven
// per frame from input; the position is computed in the physics step, in step with the
// character. While the fatality camera holds it (BlockCameraController) it does nothing.
#pragma once

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Node;
}

namespace QVTPC {

class CharacterController;

class CameraController : public engine::Component {
  public:
    static constexpr float MinPitch = -45.0f, MaxPitch = 45.0f;
    static constexpr float LockOnPitch = 10.0f;

    // ---- static state -----------------------------------------------------------------
    static engine::Node* Target() { return _target.get(); }
    // Stores the target; a target's controller is taken and the yaw becomes its yaw.
    static void SetTarget(engine::Node* target);
    static CharacterController* TargetController() { return _target.get() ? _ccTarget : nullptr; }
    static void AddTurnAxis(float delta) { _yWorldAxis += delta; }
    // The rig's own scene object (what the main camera shows), or nullptr.
    static engine::Node* MainCameraVirtualT() { return _inst ? _inst->node() : nullptr; }
    static CameraController* Inst() { return _inst; }
    static inline float _yWorldAxis = 0.0f;
    static inline float _xWorldAxis = 10.0f;
    static inline bool BlockCameraController = false;
    // Makes a rig in the active scene when there is none; returns the rig.
    static CameraController* Ensure();

    // ---- configuration ----------------------------------------------------------------
    int inWaterMask = ~0, outWaterMask = ~0;
    float MaxFogDist = 300.0f, WaterFogDist = 12.0f;
    float fieldOfView = 60.0f;

    // ---- state --------------------------------------------------------------------------
    engine::Vector3 _camOffsets{0.0f, 1.0f, -0.5f};
    engine::Vector3 lookVector = engine::Vector3::forward();
    engine::Vector3 _prevPos;
    bool rightOffset = true;
    float delayToSmothLookVector = 0.0f;
    // What the camera shows this frame (the water look).
    int visibleLayers = ~0;
    float fogEndDistance = 300.0f;
    bool underWaterLook = false;

    // The orientation step (per frame) and the position step (per physics step).
    void Orient(float frameTime);
    void Follow(float dt);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;

    static void ResetStatics();

  private:
    static inline engine::Handle<engine::Node> _target;
    static inline CharacterController* _ccTarget = nullptr;
    static inline CameraController* _inst = nullptr;
    bool _havePrev = false;
};

}  // namespace QVTPC
