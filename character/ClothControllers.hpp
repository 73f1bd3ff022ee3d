// The cloth components on armour scene templates, one of three kinds by how they dress
// the wearer: parts hung on the bones by name (ClothController), a body mesh of the
// armour's own replacing the wearer's (ClothControllerV2), or a cloth model the wearer's
// model has prepared (ClothControllerV3). The equipment builder dresses with them; an
// armour lying in the world shows its look on the ground instead.
#pragma once

#include <vector>

#include "character/ClothPreloader.hpp"
#include "character/SkinTextureController.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"
#include "engine/scene/Node.hpp"

namespace QVTPC {

// The cloth component on an armour's scene template, of one of three kinds. Worn (the
// equipment builder placed it at the body point) it dresses the character; lying in the
// world its look on the ground (`_prefubForDropped`, the child "dropped") takes the
// armour's place. Destroying it (taking the armour off) undresses the character.
class ClothBase : public engine::Component {
  public:
    virtual void Dress(engine::Node& character) = 0;
    // The armour lies in the world: the dropped look moves to this node's parent and shows,
    // and this node goes.
    void LieInWorld();
    // Not dressed by the time it starts and no character model above it: it lies.
    void Start() override;
    bool Dressed() const { return _dressed; }

  protected:
    engine::Node* DroppedLook() const;
    void DestroyDroppedLook();
    void RebindAnimator(engine::Node& character);
    bool _dressed = false;
};

// Armour worn on the body: each of its parts moves under the character's bone of the
// same name (skinned parts are retargeted to the body's skeleton); with `_turnOffHair` (a
// helmet) the hair hides. Taking the armour off removes the parts and shows what was
// hidden.
class ClothController : public ClothBase {
  public:
    void Dress(engine::Node& character) override;
    // Dresses `character` with the armour look below `armour`.
    void Dress(engine::Node& character, engine::Node& armour);
    void OnDestroy() override;
    void Configure(const nlohmann::json& config) override;
    bool _turnOffHair = false;

  private:
    std::vector<engine::Handle<engine::Node>> _newObjects;
    std::vector<engine::Handle<engine::Node>> _hidedObjects;
};

// Armour that replaces the character's body: every skinned mesh of the character is
// hidden and the armour's own skinned meshes are worn on the last one's skeleton, their
// open texels (face, hands) taking that body's colours; they wear the body's tints (skin
// tone, dye, wet) as long as they are worn.
class ClothControllerV2 : public ClothBase {
  public:
    void Dress(engine::Node& character) override;
    void OnDestroy() override;
    const std::vector<engine::Handle<engine::Node>>& NewObjects() const { return _newObjects; }

  private:
    std::vector<engine::Handle<engine::Node>> _newObjects;
    std::vector<engine::Handle<engine::Node>> _hidedObjects;
    engine::Handle<SkinTextureController> _skin;
};

// Armour the character model has prepared: its ClothPreloader shows cloth model
// `clothIndex` while the armour is worn.
class ClothControllerV3 : public ClothBase {
  public:
    void Dress(engine::Node& character) override;
    void OnDestroy() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;
    int clothIndex = 0;

  private:
    engine::Handle<ClothPreloader> _preloader;
};

// The cloth, preloader and tint components under their content names.
void RegisterClothComponents();

}  // namespace QVTPC
