// The animator: a state machine over clips, driven by named parameters, that poses the
// bones of a model. Its controller comes from content:
//   { "clips": "animation/clips/Humanoid",
//     "parameters": [ { "name": "MoveForward", "type": "float" }, { "name": "SurfaceType", "type": "int" },
//                     { "name": "SimpleAttack", "type": "trigger" }, { "name": "Armed", "type": "bool" } ],
//     "layers": [ { "name": "Base", "weight": 1, "mask": ["Spine"], "defaultState": "Locomotion",
//       "states": [
//         { "name": "Locomotion", "motion": { "blend2d": { "x": "MoveStrafe", "y": "MoveForward",
//               "children": [ { "motion": "Idle", "position": [0, 0] }, { "motion": "Walk", "position": [0, 0.5] } ] } } },
//         { "name": "Attack", "motion": "Attack1H", "speedParameter": "AttackMultiplier",
//           "scripts": [ { "type": "RandomBlandeTree", "RandomMax": 3 } ] } ],
//       "transitions": [
//         { "from": "Any", "to": "Attack", "duration": 0.1,
//           "conditions": [ { "parameter": "SimpleAttack" }, { "parameter": "CurrentWeapon", "mode": "equals", "value": 1 } ] },
//         { "from": "Attack", "to": "Locomotion", "exitTime": 0.95, "duration": 0.15 } ] } ] }
// A motion is a clip name or a blend tree: "blend1d" (a parameter and children at
// thresholds, the two neighbours mixed) or "blend2d" (two parameters and children at
// points, weighted by inverse square distance); children are motions themselves. Condition
// modes: "if" (bool true or trigger set; the default), "ifNot", "greater", "less",
// "equals", "notEqual". A transition fires when all its conditions hold and, if it has an
// exit time, the state's normalised time reached it; "Any" transitions are tried first.
// The triggers a transition tests are used up when it fires. Layers after the first
// override the bones of their mask (and below) by their weight. Names of clips, bones,
// parameters, states and scripts that do not exist are content errors naming the file.
// Setting a parameter that does not exist, or of another kind, warns once and is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation/AnimationClip.hpp"
#include "engine/scene/Component.hpp"

namespace engine {

class Animator;
class Node;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

// Behaviour attached to an animator state: called when the state is entered and left.
class AnimatorStateScript {
  public:
    virtual ~AnimatorStateScript() = default;
    virtual void Configure(const nlohmann::json& /*config*/, const json::JsonPlace& /*place*/) {}
    virtual void OnStateEnter(Animator& /*animator*/, int /*layer*/) {}
    virtual void OnStateExit(Animator& /*animator*/, int /*layer*/) {}

    using Factory = std::function<std::unique_ptr<AnimatorStateScript>()>;
    // Script types by the name content uses; registering a name again replaces it.
    static void Register(std::string name, Factory factory);
    static bool Registered(std::string_view name);
};

class AnimatorController {
  public:
    struct Parameter {
        std::string name;
        AnimatorParameterType type = AnimatorParameterType::Float;
        float defaultValue = 0;
    };
    struct Motion {
        enum class Kind { Clip, Blend1D, Blend2D } kind = Kind::Clip;
        int clip = -1;
        int paramX = -1, paramY = -1;
        std::vector<Motion> children;
        std::vector<float> thresholds;  // 1D
        std::vector<float> px, py;      // 2D
    };
    struct Condition {
        enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual } mode = Mode::If;
        int parameter = -1;
        float value = 0;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = -1;
        std::vector<Condition> conditions;
        float exitTime = -1;  // < 0: none
        float duration = 0.1f;
        bool canTransitionToSelf = false;
    };
    struct State {
        std::string name;
        Motion motion;
        float speed = 1;
        int speedParameter = -1;
        nlohmann::json scripts = nlohmann::json::array();  // made per animator
    };
    struct Layer {
        std::string name;
        float weight = 1;
        std::vector<char> mask;  // per bone; empty: every bone
        int defaultState = 0;
        std::vector<State> states;
        std::vector<Transition> transitions;
    };

    std::shared_ptr<const ClipSet> clips;
    std::vector<Parameter> parameters;
    std::vector<Layer> layers;

    int ParameterIndex(std::string_view name) const;
    int StateIndex(int layer, std::string_view name) const;

    // Cached by name; bad content throws ContentError naming the file and the place.
    static std::shared_ptr<const AnimatorController> Load(std::string_view name);
    static std::shared_ptr<const AnimatorController> FromJson(const nlohmann::json& doc, const json::JsonPlace& place);
    static void ClearCache();
};

class Animator : public Component {
  public:
    enum class UpdateMode { Normal, AnimatePhysics, Manual };

    Animator();
    ~Animator() override;

    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }
    UpdateMode updateMode = UpdateMode::Normal;
    float speed = 1;

    // Parameters by name.
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;
    bool GetTrigger(std::string_view name) const;
    // A float written toward `value` with a damping time, as gamepads and speeds want.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);

    // Advances by `seconds` (in steps of at most 1/30 s, so fast-forwarding several seconds
    // at once walks through the transitions it meets) and poses the bones.
    void Advance(float seconds);

    // Read-outs.
    const std::string& CurrentStateName(int layer = 0) const;
    const std::string* NextStateName(int layer = 0) const;  // nullptr when not in a transition
    bool IsInTransition(int layer = 0) const;
    float NormalizedTime(int layer = 0) const;
    const std::vector<BonePose>& pose() const { return pose_; }
    // Receives the clips' events (function names) as the playing states pass them.
    std::function<void(std::string_view)> onEvent;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;

  private:
    struct LayerState {
        int state = 0;
        float time = 0;  // seconds in the state's motion, scaled by its speed
        int next = -1;
        float nextTime = 0;
        float transition = 0, transitionDuration = 0;
    };
    int Param(std::string_view name, AnimatorParameterType type) const;
    void Step(float dt);
    void Enter(int layer, int state);
    void Exit(int layer, int state);
    bool ConditionsHold(const AnimatorController::Transition& t) const;
    float MotionLength(const AnimatorController::Motion& m) const;
    void Weights(const AnimatorController::Motion& m, float weight, std::vector<std::pair<int, float>>& out) const;
    void SampleState(int layer, int state, float time, std::vector<BonePose>& pose, std::vector<char>& touched) const;
    float StateSpeed(int layer, int state) const;
    void FireEvents(int layer, int state, float from, float to);
    void Bind();
    void Apply();

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<float> values_;
    std::vector<LayerState> layers_;
    std::vector<std::vector<std::vector<std::unique_ptr<AnimatorStateScript>>>> scripts_;  // layer, state
    std::vector<BonePose> pose_;
    std::vector<Node*> boneNodes_;
    std::vector<Vector3> restPositions_;
    std::vector<Quaternion> restRotations_;
    mutable std::vector<std::string> warned_;
    // Scratch, kept to avoid allocating every frame.
    std::vector<BonePose> layerPose_, a_, b_;
    std::vector<char> touched_, touchedB_;
    mutable std::vector<std::pair<int, float>> weights_;
};

// Content name "Animator": { "type": "Animator", "controller": "animation/controllers/Humanoid",
// "updateMode": "normal" | "physics" | "manual" }. Calling again does nothing.
void RegisterAnimationComponents();

}  // namespace engine
