// A body look bound to a skeleton: primitive parts, each following one bone, coloured
// by the texel of the mesh's main image it maps to. Handing the mesh another skeleton
// (SetBones) makes every part follow that skeleton's bone of the same name, which is how
// clothing made for one body is worn by another. The main image can be swapped at run
// time (tints paint copies of it), and the renderer reads the part colours from it.
//
// Content form:
//   { "type": "SkinnedMeshRenderer", "rootBone": "Hips", "textureSize": [4, 4],
//     "parts": [ { "name": "torso", "bone": "Spine", "primitive": "box",
//                  "size": [0.38, 0.45, 0.22], "center": [0, 0.2, 0], "rotation": [0, 0, 0],
//                  "uv": "torso", "color": "#5d8a3a", "castShadows": true } ] }
// "uv" is a texel [x, y] or a region of the humanoid body layout below; "color" is the
// texel's colour in the main image (a texel no part colours stays transparent: clothing
// fills it from the body that wears it). Parts sharing a texel share its colour.
//
// The humanoid body layout (4 x 4 texels), shared by every body and body-wide clothing so
// one mask marks the same places on all of them:
//   row 0: face, neck, hand, forearm     row 1: torso, pelvis, upperArm, trim
//   row 2: thigh, shin, foot, hood       row 3: skirt, detailA, detailB, detailC
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Matrix4x4.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/render/Color.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/Texture.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"
#include "engine/scene/Node.hpp"

namespace engine {

struct BodyTexel {
    int x = 0, y = 0;
};
// The texel of a region of the humanoid body layout.
std::optional<BodyTexel> BodyRegion(std::string_view name);
constexpr int kBodyLayoutSize = 4;

class SkinnedMeshRenderer : public Component {
  public:
    struct Part {
        std::string name;
        std::string bone;  // the name of the bone it follows
        PrimitiveType primitive = PrimitiveType::Box;
        Vector3 size = Vector3::one();
        Vector3 center = Vector3::zero();
        Quaternion rotation = Quaternion::identity();
        BodyTexel uv;
        bool castShadows = true;
        int boneIndex = -1;  // into bones(), -1 while unbound
    };

    // Binds to the skeleton the mesh sits beside when no bones were given yet.
    void Awake() override;

    const std::vector<Part>& parts() const { return parts_; }
    void AddPart(Part part);
    const std::vector<Handle<Node>>& bones() const { return bones_; }
    Node* rootBone() const { return rootBone_.get(); }
    const std::string& rootBoneName() const { return rootBoneName_; }
    // Every part follows the bone of `bones` named like its own (the first bone when none
    // is); the root bone is `root`.
    void SetBones(const std::vector<Node*>& bones, Node* root);
    // Finds the bones by name below `skeleton` (the first node of each name).
    void BindByName(Node& skeleton);
    bool bound() const;

    const std::shared_ptr<Texture>& mainTexture() const { return mainTexture_; }
    void SetMainTexture(std::shared_ptr<Texture> texture);

    bool visible() const;
    // Where part i is drawn (the unit primitive scaled, turned and moved in its bone's
    // frame); nothing while its bone is gone.
    std::optional<Matrix4x4> PartToWorld(std::size_t i) const;
    // The part's colour from the main image (always opaque).
    Color PartColor(std::size_t i) const;

    void ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;

  private:
    std::vector<Part> parts_;
    std::vector<Handle<Node>> bones_;
    Handle<Node> rootBone_;
    std::string rootBoneName_;
    std::shared_ptr<Texture> mainTexture_ = std::make_shared<Texture>(kBodyLayoutSize, kBodyLayoutSize);
};

}  // namespace engine
