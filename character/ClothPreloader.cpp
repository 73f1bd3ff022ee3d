// Preparing and switching a character model's cloth models.
#include "character/ClothPreloader.hpp"

#include "character/CharAnimation.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

using engine::Node;
using engine::SkinnedMeshRenderer;

// Only an alpha of exactly 0 counts as open; a texel with alpha 1 keeps its own colour. Filled
// texels become opaque, so a second fill leaves them alone. The cloth's size goes along to Sample
// because the body's texture may have another one.
void FillFromBody(engine::Texture& cloth, const engine::Texture& body) {
    for (int y = 0; y < cloth.height(); ++y)
        for (int x = 0; x < cloth.width(); ++x) {
            std::uint8_t* c = cloth.At(x, y);
            if (c[3] != 0) continue;
            const std::uint8_t* b = body.Sample(x, y, cloth.width(), cloth.height());
            c[0] = b[0];
            c[1] = b[1];
            c[2] = b[2];
            c[3] = 255;
        }
}

void ClothPreloader::Configure(const nlohmann::json& config) {
    ConfigureAt(config, engine::json::JsonPlace("<ClothPreloader>"));
}

// The order of the list matters: an armour's clothIndex is a position in it. A config without the
// list leaves no cloth models.
void ClothPreloader::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(config, place);
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type" && it.key() != "_clothPrefubs")
            engine::json::Fail(place / it.key(), "unknown field of ClothPreloader");
    std::vector<std::string> names;
    if (config.contains("_clothPrefubs")) {
        const nlohmann::json& list = engine::json::RequireArray(config, "_clothPrefubs", place);
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto name = engine::json::As<std::string>(list[i], place / "_clothPrefubs" / i);
            // A wrong name is reported here with its place in the config; the model itself is read
            // only in Prepare.
            if (!engine::Resources::Exists(name))
                engine::json::Fail(place / "_clothPrefubs" / i, "no cloth model \"" + name + "\" in the content");
            names.push_back(std::move(name));
        }
    }
    // Stored only once the whole list has been checked.
    _clothPrefubs = std::move(names);
}

void ClothPreloader::Awake() { Prepare(); }

void ClothPreloader::Prepare() {
    if (_prepared) return;
    // Set before the work, so a call that finds no body or no scene also counts and is not
    // repeated. _clothModels then stays empty and DressCloth returns false.
    _prepared = true;
    _antr = node()->GetComponentInParent<engine::Animator>(true);
    SkinnedMeshRenderer* base = node()->GetComponentInChildren<SkinnedMeshRenderer>(true);
    _baseModel = base;
    if (!base || !base->node() || !node()->scene()) return;
    Node* parent = base->node()->parent();
    // The model's components wake before its children: bind the body to its skeleton now.
    if (base->bones().empty() && parent) base->BindByName(*parent);
    std::vector<Node*> bones;
    for (const auto& b : base->bones())
        if (b) bones.push_back(b.get());
    for (const std::string& name : _clothPrefubs) {
        // A cloth model that cannot be read leaves its slot empty: the armour asking for it
        // then shows nothing rather than the wrong look.
        Node* made = nullptr;
        try {
            made = node()->scene()->Instantiate(engine::Resources::LoadJson(name), parent);
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("ClothPreloader: ") + e.what());
        }
        SkinnedMeshRenderer* mesh = made ? made->GetComponentInChildren<SkinnedMeshRenderer>(true) : nullptr;
        if (mesh) {
            // A body without bones has no skeleton to share, so the cloth model then keeps the
            // binding it was made with.
            if (!bones.empty()) mesh->SetBones(bones, base->rootBone());
            // Each cloth model gets its own copy, since the fill depends on this particular body's
            // colours.
            auto texture = mesh->mainTexture()->Copy();
            FillFromBody(*texture, *base->mainTexture());
            mesh->SetMainTexture(std::move(texture));
            made->SetActive(false);
        } else if (made) {
            node()->scene()->DestroyImmediate(made);
        }
        // Added even when null, to keep positions equal to those in _clothPrefubs. With three
        // names of which the second fails, the list is model, null, model, and clothIndex 2 still
        // finds the third.
        _clothModels.emplace_back(mesh);
    }
    RebindAnimator();
}

// Empty slots come out as null, so a position in the result is still a cloth index; callers must
// check each entry.
std::vector<SkinnedMeshRenderer*> ClothPreloader::ClothModels() const {
    std::vector<SkinnedMeshRenderer*> out;
    for (const auto& m : _clothModels) out.push_back(m.get());
    return out;
}

// Everything is checked before anything is switched, so a failure leaves the look as it was. Other
// cloth models already shown are not hidden here.
bool ClothPreloader::DressCloth(int index) {
    Prepare();
    if (index < 0 || static_cast<std::size_t>(index) >= _clothModels.size()) return false;
    SkinnedMeshRenderer* cloth = _clothModels[static_cast<std::size_t>(index)].get();
    if (!cloth || !cloth->node()) return false;
    if (SkinnedMeshRenderer* base = _baseModel.get()) base->node()->SetActive(false);
    cloth->node()->SetActive(true);
    return true;
}

void ClothPreloader::UndressCloth(int index) {
    for (std::size_t i = 0; i < _clothModels.size(); ++i)
        if (index < 0 || static_cast<int>(i) == index)
            if (SkinnedMeshRenderer* m = _clothModels[i].get(); m && m->node() && !m->node()->isDestroying())
                m->node()->SetActive(false);
    // The body returns only after the last cloth model is gone. With models 0 and 1 both shown,
    // undressing 0 leaves Shown at 1 and the body hidden; undressing 1 as well gives -1 and shows
    // it.
    if (Shown() < 0)
        if (SkinnedMeshRenderer* base = _baseModel.get(); base && !base->node()->isDestroying())
            base->node()->SetActive(true);
}

// With several shown, the lowest index is returned.
int ClothPreloader::Shown() const {
    for (std::size_t i = 0; i < _clothModels.size(); ++i)
        if (SkinnedMeshRenderer* m = _clothModels[i].get(); m && m->node() && m->node()->activeSelf())
            return static_cast<int>(i);
    return -1;
}

// Searches upward, because the preloader sits at or below the node with the CharAnimation;
// ClothBase starts from the character and searches downward.
void ClothPreloader::RebindAnimator() {
    if (auto* anim = node()->GetComponentInParent<CharAnimation>(true)) anim->OnRebindAnimator();
}

}  // namespace QVTPC
