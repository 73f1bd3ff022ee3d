// The armour looks a character model has prepared in advance: full-body cloth models
// made at start-up beside the model's own body, bound to its skeleton and hidden until an
// armour asks for one (ClothControllerV3). Texels a cloth model leaves transparent (its
// face and hands, say) take the colour of the body it is prepared for.
#pragma once

#include <string>
#include <vector>

#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Animator;
}

namespace QVTPC {

class ClothPreloader : public engine::Component {
  public:
    // Prepares the cloth models (the base model is the first skinned mesh below).
    void Awake() override;

    engine::SkinnedMeshRenderer* BaseModel() const { return _baseModel.get(); }
    std::vector<engine::SkinnedMeshRenderer*> ClothModels() const;
    // Hides the base model and shows cloth model `index`; false (nothing changed) when
    // there is no such model.
    bool DressCloth(int index);
    // Hides cloth model `index` (every one when `index` < 0); with none shown any more
    // the base model shows again.
    void UndressCloth(int index);
    // The cloth model shown, or -1 (the base model).
    int Shown() const;

    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;
    const std::vector<std::string>& ClothPrefubs() const { return _clothPrefubs; }
    // Makes the cloth models once (Awake does; callers before it may too).
    void Prepare();

  private:
    void RebindAnimator();

    engine::Animator* _antr = nullptr;
    engine::Handle<engine::SkinnedMeshRenderer> _baseModel;
    std::vector<std::string> _clothPrefubs;  // resource names of the cloth models' templates
    std::vector<engine::Handle<engine::SkinnedMeshRenderer>> _clothModels;
    bool _prepared = false;
};

// Texels of `cloth` that are transparent take the colour of the same texel of `body`.
void FillFromBody(engine::Texture& cloth, const engine::Texture& body);

}  // namespace QVTPC
