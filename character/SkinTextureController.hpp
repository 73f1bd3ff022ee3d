// Skin tints: colour changes painted into copies of a character model's main images
// (the base body and its prepared cloth models) where a mask says. The tints a model may
// wear are its `Dates`; which are switched on is kept by the character's SkinTints: a
// skin tone and a dye picked once per person from the person's identity (so the same
// person looks the same in every view, after every load, with nothing saved), and the
// wet look switched on by water and off again a while after leaving it.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/records/Event.hpp"
#include "engine/render/Color.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/render/Texture.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace QVTPC {

class SkinTints;
class CharacterController;

class SkinTextureController : public engine::Component {
  public:
    // What switches a tint on.
    enum class ChosenBy { identity, water };
    struct Data {
        std::string id;
        std::string group;  // one tint of a group chosen by identity is on at a time
        ChosenBy chosenBy = ChosenBy::identity;
        std::shared_ptr<engine::Texture> DefMask;  // alpha: where the tint applies
        engine::Color Color;
    };

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The tint switches this model follows from now on.
    void Listen(SkinTints* source);
    // A tint changed: the images are painted again when it is one of ours.
    void OnTintChanged(const std::string& id);
    // Every renderer back to its original image.
    void Reset();
    // A body mesh worn over this model (clothes that replace the body) wears the model's
    // tints from now on: its own image, with the texels it leaves open (face, hands) taken
    // from `body`'s untinted image, painted like the model's own bodies.
    void Wear(engine::SkinnedMeshRenderer& mesh, const engine::SkinnedMeshRenderer* body);
    // The worn mesh is taken off: it is no longer painted.
    void TakeOff(const engine::SkinnedMeshRenderer& mesh);

    const std::vector<Data>& Tints() const { return Dates; }
    const Data* Find(const std::string& id) const;
    const std::vector<engine::Handle<engine::SkinnedMeshRenderer>>& RenderList() const { return Renders; }
    // How many times the images were painted (each tint change of ours paints once).
    int Paints() const { return paints_; }

    // The blend of one tint into one image: a = clamp(mask alpha / 255, 0, 0.5),
    // colour = a * tint + (1 - a) * colour, alpha 0.
    static void Blend(engine::Texture& image, const engine::Texture& mask, const engine::Color& tint);
    // "Dates": the tints inline, or the name of a content file holding them.
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;
    static std::vector<Data> ReadTints(const nlohmann::json& list, const engine::json::JsonPlace& place);

    std::vector<Data> Dates;
    std::vector<engine::Handle<engine::SkinnedMeshRenderer>> Renders;
    std::vector<std::shared_ptr<engine::Texture>> Originals;
    std::vector<std::shared_ptr<engine::Texture>> NewTextures;

  private:
    void Collect();
    void Subscribe();
    void Unsubscribe();
    void Apply();

    bool collected_ = false;
    engine::Handle<SkinTints> source_;
    std::uint64_t token_ = 0;
    int paints_ = 0;
};

// On a character's node: which tints are switched on, raising OnTintChanged for each
// change with the tint concerned.
class SkinTints : public engine::Component {
  public:
    bool IsOn(const std::string& id) const { return on_.count(id) != 0; }
    const std::set<std::string>& On() const { return on_; }
    void Set(const std::string& id, bool on);
    Event<std::string> OnTintChanged;

    // Picks one tint of every group chosen by identity (or none: the model's own look),
    // the same for the same identity every time.
    void ChooseFor(int uniqID, const std::vector<SkinTextureController::Data>& tints);
    static std::size_t Pick(int uniqID, const std::string& group, std::size_t options);

    // The wet look follows the body's surface.
    void FixedUpdate() override;
    void WaterTints(std::vector<std::string> ids) { water_ = std::move(ids); }
    // Seconds a character stays wet after leaving the water.
    static constexpr float DryTime = 20.0f;
    float DryLeft() const { return dryLeft_; }

    // Gives every humanoid model with a SkinTextureController its tint switches.
    static void InstallViewStep();

  private:
    std::set<std::string> on_;
    std::vector<std::string> water_;
    float dryLeft_ = 0;
};

}  // namespace QVTPC
