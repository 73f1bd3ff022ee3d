// Faces of the characters: a mouth that moves while a line is spoken (a jaw bone swung
// between its closed and open poses, or a mouth blend shape), and chewing while eating.
// The models are built of primitives, so a blend shape here is a morph of its node: at
// weight 100 the node takes the shape's scale factors and offset, in between it blends.
//
// Content forms (on a model's nodes):
//   {"type": "JawBoneController", "closePosition": [x, y, z], "closeRotation": [x, y, z],
//    "openPosition": [x, y, z], "openRotation": [x, y, z]}
//   {"type": "MouthBlendShapeController", "MouthIndex": 0}
//   {"type": "BlendShapeMesh", "shapes": [{"scale": [1, 3, 1], "offset": [0, -0.01, 0]}]}
//   {"type": "EatingBlandShapeAnimator", "_mouthUpDownIndex": 1}
// A humanoid model with a "Head" and no face of its own gets a jaw with a mouth when its
// view is built (InstallViewStep).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

enum class CCSingleActions : std::int32_t;
class CharacterController;

class CharacterFace : public engine::Component {
  public:
    // Mouth opening, 0 closed to 1 open; the base shows nothing.
    virtual void SetVol(float value) { (void)value; }
    // Talks for `duration` seconds: the mouth opens (sin(15 t) + 1) / 4 of the way, about
    // 2.4 times a second and never more than half, then closes.
    void StartTalk(float duration);
    bool Talking() const { return remaining_ > 0; }

    void Start() override;
    void Update() override;
    void OnDisable() override;

    // The opening at `t` seconds into a line.
    static float TalkVolume(float t);
    // Every face of the record's scene object talks for `duration` (a dialog line's
    // length); false when the record has no body near the player or its model no face.
    static bool StartTalkOf(int recordId, float duration);
    // Humanoid models with a head and no face get a jaw and a mouth.
    static void InstallViewStep();
    static void RegisterComponents();

  private:
    float remaining_ = 0;
    float elapsed_ = 0;
};

// A jaw bone posed between its closed and open local poses.
class JawBoneController : public CharacterFace {
  public:
    engine::Vector3 closePosition, openPosition;
    engine::Vector3 closeRotation, openRotation;  // Euler angles, degrees

    void SetVol(float value) override;
    // Every frame after animation the jaw takes the current pose.
    void LateUpdate() override;
    // Capture the present pose as open or closed; show one.
    void SetOpen();
    void SetClose();
    void ShowOpen();
    void ShowClose();

    float Vol() const { return vol_; }
    const engine::Vector3& CurrentPosition() const { return currentPosition_; }
    const engine::Quaternion& CurrentRotation() const { return currentRotation_; }
    void Configure(const nlohmann::json& config) override;

  private:
    void Apply();
    float vol_ = 0;
    engine::Vector3 currentPosition_;
    engine::Quaternion currentRotation_ = engine::Quaternion::identity();
};

// Morph targets of a primitive model part.
class BlendShapeMesh : public engine::Component {
  public:
    struct Shape {
        engine::Vector3 scale = engine::Vector3::one();  // factors at weight 100
        engine::Vector3 offset;                          // local offset at weight 100
    };
    std::vector<Shape> shapes;

    // Weights 0-100; an index without a shape is ignored.
    void SetBlendShapeWeight(int index, float weight);
    float GetBlendShapeWeight(int index) const;
    void LateUpdate() override;
    void Configure(const nlohmann::json& config) override;

  private:
    std::vector<float> weights_;
    bool based_ = false;
    engine::Vector3 basePosition_, baseScale_;
};

// A mouth blend shape on the same node.
class MouthBlendShapeController : public CharacterFace {
  public:
    int MouthIndex = 0;
    void SetVol(float value) override;
    void Configure(const nlohmann::json& config) override;

  private:
    BlendShapeMesh* mesh_ = nullptr;
    bool looked_ = false;
};

// Chews while its character eats: from 0.5 s to 3 s after the bite the mouth blend
// shape moves between 0 and 100.
class EatingBlandShapeAnimator : public engine::Component {
  public:
    static constexpr float kBindDelay = 2.0f;
    int _mouthUpDownIndex = 0;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Configure(const nlohmann::json& config) override;

    bool Chewing() const { return chewing_; }
    bool Bound() const { return controller_ != nullptr; }
    // The weight at `timer` seconds after the bite.
    static float ChewWeight(float timer);
    void OnAction(CCSingleActions action);

  private:
    void Bind();
    void Unbind();
    BlendShapeMesh* mesh_ = nullptr;
    CharacterController* controller_ = nullptr;
    std::uint64_t token_ = 0;
    bool chewing_ = false;
    float timer_ = 0;
};

}  // namespace QVTPC
