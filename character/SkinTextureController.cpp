// Painting skin tints into copies of a model's images, and choosing them per person.
#include "character/SkinTextureController.hpp"

#include <algorithm>
#include <cmath>

#include "character/CharacterController.hpp"
#include "character/ClothPreloader.hpp"
#include "core/records/HumanoidObject.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Resources.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

using engine::SkinnedMeshRenderer;
using engine::Texture;
namespace json = engine::json;

// ---- reading -----------------------------------------------------------------------------

std::vector<SkinTextureController::Data> SkinTextureController::ReadTints(const nlohmann::json& list,
                                                                          const json::JsonPlace& place) {
    if (!list.is_array()) json::Fail(place, "the tints are an array");
    std::vector<Data> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& t = list[i];
        const json::JsonPlace at = place / i;
        json::ExpectObject(t, at);
        for (auto it = t.begin(); it != t.end(); ++it)
            if (it.key() != "id" && it.key() != "group" && it.key() != "chosenBy" && it.key() != "Color" &&
                it.key() != "DefMask")
                json::Fail(at / it.key(), "unknown field of a tint");
        Data d;
        // The identity is the key by which SkinTints switches a tint. Two tints with one identity
        // could not be switched apart, so the check below refuses the second.
        d.id = json::Require<std::string>(t, "id", at);
        if (d.id.empty()) json::Fail(at / "id", "a tint needs an identity");
        for (const Data& other : out)
            if (other.id == d.id) json::Fail(at / "id", "a second tint \"" + d.id + "\"");
        // A tint without a group forms a group of its own. If chosen by identity, it is then a
        // plain choice between this tint and the model's own look.
        d.group = json::Optional<std::string>(t, "group", d.id, at);
        const std::string by = json::Optional<std::string>(t, "chosenBy", "identity", at);
        if (by == "identity")
            d.chosenBy = ChosenBy::identity;
        else if (by == "water")
            d.chosenBy = ChosenBy::water;
        else
            json::Fail(at / "chosenBy", "a tint is chosen by \"identity\" or \"water\"");
        if (!t.contains("Color")) json::Fail(at / "Color", "a tint needs its colour");
        d.Color = engine::Color::FromJson(t["Color"], at / "Color");
        // The mask: the alpha of each region of the body layout (0..255), 0 elsewhere.
        const nlohmann::json& mask = json::RequireObject(t, "DefMask", at);
        d.DefMask = std::make_shared<Texture>(engine::kBodyLayoutSize, engine::kBodyLayoutSize);
        for (auto it = mask.begin(); it != mask.end(); ++it) {
            const auto region = engine::BodyRegion(it.key());
            if (!region) json::Fail(at / "DefMask" / it.key(), "unknown body region \"" + it.key() + "\"");
            // The value is read as an int and checked before it is narrowed. Cast straight to a
            // byte, 300 would silently become 44.
            const int alpha = json::As<int>(it.value(), at / "DefMask" / it.key());
            if (alpha < 0 || alpha > 255) json::Fail(at / "DefMask" / it.key(), "a mask's alpha is 0..255");
            d.DefMask->At(region->x, region->y)[3] = static_cast<std::uint8_t>(alpha);
        }
        out.push_back(std::move(d));
    }
    return out;
}

void SkinTextureController::Configure(const nlohmann::json& config) {
    ConfigureAt(config, json::JsonPlace("<SkinTextureController>"));
}

void SkinTextureController::ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) {
    json::ExpectObject(config, place);
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type" && it.key() != "Dates") json::Fail(place / it.key(), "unknown field of SkinTextureController");
    const auto it = config.find("Dates");
    // Missing "Dates" means no tints, so configuring again without the field also drops tints set
    // earlier.
    if (it == config.end()) {
        Dates.clear();
        return;
    }
    if (it->is_string()) {
        const std::string name = it->get<std::string>();
        if (!engine::Resources::Exists(name)) json::Fail(place / "Dates", "no tints \"" + name + "\" in the content");
        // The place starts anew from the content name, so an error inside the tints points into
        // that content and not at the component's config.
        Dates = ReadTints(engine::Resources::LoadJson(name), json::JsonPlace(name));
    } else {
        Dates = ReadTints(*it, place / "Dates");
    }
}

// The result points into Dates and is valid only until Dates is assigned or changed. An unknown
// identity gives null.
const SkinTextureController::Data* SkinTextureController::Find(const std::string& id) const {
    for (const Data& d : Dates)
        if (d.id == id) return &d;
    return nullptr;
}

// ---- painting ----------------------------------------------------------------------------

void SkinTextureController::Blend(Texture& image, const Texture& mask, const engine::Color& tint) {
    const float tr = tint.r * 255.0f, tg = tint.g * 255.0f, tb = tint.b * 255.0f;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The cap of 0.5 keeps at least half of the colour beneath. With a mask of 255, a
            // channel of 200 under a tint of 100 becomes 150; with 51 (a = 0.2) it becomes 180.
            // Tints compound in order: two at full mask leave a quarter of the original colour.
            const float a = std::clamp(mask.Sample(x, y, image.width(), image.height())[3] / 255.0f, 0.0f, 0.5f);
            std::uint8_t* p = image.At(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(a * tr + (1 - a) * p[0]));
            p[1] = static_cast<std::uint8_t>(std::lround(a * tg + (1 - a) * p[1]));
            p[2] = static_cast<std::uint8_t>(std::lround(a * tb + (1 - a) * p[2]));
            // Alpha is cleared for every texel, even where the mask is 0 and the colour stays as
            // it was.
            p[3] = 0;
        }
}

void SkinTextureController::Collect() {
    // Runs once. Collecting again would clear the meshes added by Wear and could take painted
    // copies for originals.
    if (collected_) return;
    collected_ = true;
    Renders.clear();
    if (auto* pre = node()->GetComponent<ClothPreloader>()) {
        // The preloader is prepared before its models are asked for.
        pre->Prepare();
        Renders.emplace_back(pre->BaseModel());
        for (SkinnedMeshRenderer* m : pre->ClothModels()) Renders.emplace_back(m);
    } else {
        Renders.emplace_back(node()->GetComponentInChildren<SkinnedMeshRenderer>(true));
    }
    Originals.clear();
    // Renders, Originals and NewTextures are parallel: one index means the same mesh in all three.
    // A mesh without an image gets a null entry to keep the indices in step, and is then skipped
    // by painting.
    for (const auto& r : Renders) Originals.push_back(r ? r->mainTexture() : nullptr);
    NewTextures.assign(Renders.size(), nullptr);
}

void SkinTextureController::Reset() {
    for (std::size_t i = 0; i < Renders.size(); ++i) {
        SkinnedMeshRenderer* r = Renders[i].get();
        if (!r || !Originals[i]) continue;
        r->SetMainTexture(Originals[i]);
        // Blend overwrites its image in place, so every painting needs a fresh copy. Reusing the
        // last one would lay the tints over themselves and leave switched-off tints visible.
        NewTextures[i] = Originals[i]->Copy();
    }
}

void SkinTextureController::Wear(SkinnedMeshRenderer& mesh, const SkinnedMeshRenderer* body) {
    // Collecting must come first: it clears the lists, so a later first run would throw away the
    // entry added here.
    Collect();
    if (!mesh.mainTexture()) return;
    // Dropping an earlier entry keeps a mesh that is worn twice from being listed and painted
    // twice.
    TakeOff(mesh);
    // The open texels take the body's own colours, not a tinted copy: the tints are
    // painted over the whole image afterwards, once.
    std::shared_ptr<Texture> fillFrom = body ? body->mainTexture() : nullptr;
    // The body may be showing a painted copy at this moment, so its stored original is preferred
    // over the texture it wears.
    for (std::size_t i = 0; i < Renders.size(); ++i)
        if (body && Renders[i].get() == body && Originals[i]) fillFrom = Originals[i];
    // The fill changes texels, so it works on a copy and leaves the mesh's existing image
    // untouched.
    auto own = mesh.mainTexture()->Copy();
    if (fillFrom) FillFromBody(*own, *fillFrom);
    Renders.emplace_back(&mesh);
    Originals.push_back(std::move(own));
    // Null until Apply, through Reset, makes the first copy to paint on.
    NewTextures.push_back(nullptr);
    // Apply repaints all meshes and also gives this one its texture. When the component is
    // inactive, the filled but untinted image is set directly.
    if (enabled() && node()->activeInHierarchy())
        Apply();
    else
        mesh.SetMainTexture(Originals.back());
}

void SkinTextureController::TakeOff(const SkinnedMeshRenderer& mesh) {
    // After an erase the next entry moves into index i, so i advances only when nothing was
    // removed. The mesh keeps whatever texture it has at that moment.
    for (std::size_t i = 0; i < Renders.size();) {
        if (Renders[i].get() == &mesh) {
            Renders.erase(Renders.begin() + static_cast<std::ptrdiff_t>(i));
            Originals.erase(Originals.begin() + static_cast<std::ptrdiff_t>(i));
            NewTextures.erase(NewTextures.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void SkinTextureController::Apply() {
    Collect();
    // Each painting starts from the originals, so switching a tint off takes the same path as
    // switching one on: the remaining tints are painted anew, in the order of Dates.
    Reset();
    const SkinTints* tints = source_.get();
    for (const Data& d : Dates) {
        if (!tints || !tints->IsOn(d.id) || !d.DefMask) continue;
        for (const auto& copy : NewTextures)
            if (copy) Blend(*copy, *d.DefMask, d.Color);
    }
    // Copies are handed out only after all tints are in them. With no source or no tint on, the
    // meshes show plain copies of their originals.
    for (std::size_t i = 0; i < Renders.size(); ++i)
        if (SkinnedMeshRenderer* r = Renders[i].get(); r && NewTextures[i]) r->SetMainTexture(NewTextures[i]);
    ++paints_;
}

void SkinTextureController::OnTintChanged(const std::string& id) {
    // The switches may carry identities this model does not have; those cause no repaint.
    if (Find(id)) Apply();
}

void SkinTextureController::Subscribe() {
    // Dropping the old subscription first keeps it to one at a time, so a change is not painted
    // twice when Listen and OnEnable both subscribe.
    Unsubscribe();
    if (SkinTints* s = source_.get())
        token_ = s->OnTintChanged.Subscribe([this](std::string id) { OnTintChanged(id); });
}

void SkinTextureController::Unsubscribe() {
    // If the source is already gone, only the token is cleared; 0 means not subscribed.
    if (token_)
        if (SkinTints* s = source_.get()) s->OnTintChanged.Unsubscribe(token_);
    token_ = 0;
}

void SkinTextureController::Listen(SkinTints* source) {
    // The token belongs to the old source's event, so it must be given back before source_ is
    // replaced.
    Unsubscribe();
    source_ = source;
    // While inactive, the source is only remembered; OnEnable then subscribes and paints. A null
    // source on an active component removes the tints, since Apply finds none switched on.
    if (enabled() && node()->activeInHierarchy()) {
        Subscribe();
        Apply();
    }
}

void SkinTextureController::OnEnable() {
    if (!source_) return;
    Subscribe();
    // Changes made while the component was disabled raised no repaint here, so it catches up with
    // one full painting.
    Apply();
}

void SkinTextureController::OnDisable() {
    Unsubscribe();
    if (collected_) Reset();
}

void SkinTextureController::OnDestroy() { Unsubscribe(); }

// ---- switches ----------------------------------------------------------------------------

void SkinTints::Set(const std::string& id, bool on) {
    // An unchanged switch raises no event. FixedUpdate relies on this: it sets the water tints on
    // every step in water, yet the images are repainted only on the first.
    if (id.empty() || IsOn(id) == on) return;
    if (on)
        on_.insert(id);
    else
        on_.erase(id);
    // The set is changed before the event goes out, because listeners read IsOn while they
    // repaint.
    OnTintChanged.Invoke(id);
}

std::size_t SkinTints::Pick(int uniqID, const std::string& group, std::size_t options) {
    // FNV-1a over the group's name, mixed with the identity (splitmix64): stable across
    // runs and builds, and different groups of one person vary independently.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : group) h = (h ^ c) * 1099511628211ull;
    // The cast gives negative identities a defined value, and the + 1 lets identity 0 contribute
    // to the mix too. No choice is saved, so changing the constants or renaming a group would
    // change how existing people look.
    std::uint64_t z = h + 0x9E3779B97F4A7C15ull * (static_cast<std::uint64_t>(static_cast<std::uint32_t>(uniqID)) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Zero options would divide by zero, so they give 0.
    return options == 0 ? 0 : static_cast<std::size_t>(z % options);
}

void SkinTints::ChooseFor(int uniqID, const std::vector<SkinTextureController::Data>& tints) {
    std::vector<std::string> groups;
    // Water tints are only listed here; FixedUpdate switches them. The list is rebuilt so that a
    // second call does not add them twice.
    water_.clear();
    for (const auto& d : tints) {
        if (d.chosenBy == SkinTextureController::ChosenBy::water) {
            water_.push_back(d.id);
            continue;
        }
        if (std::find(groups.begin(), groups.end(), d.group) == groups.end()) groups.push_back(d.group);
    }
    for (const std::string& g : groups) {
        std::vector<const SkinTextureController::Data*> options;
        for (const auto& d : tints)
            if (d.chosenBy == SkinTextureController::ChosenBy::identity && d.group == g) options.push_back(&d);
        // One more choice than tints: the model's own look.
        const std::size_t pick = Pick(uniqID, g, options.size() + 1);
        // With two tints, pick is 0, 1 or 2; 2 matches no index, so the whole group goes off. The
        // number of options enters the pick, so adding a tint to a group can change the choice for
        // existing people.
        for (std::size_t i = 0; i < options.size(); ++i) Set(options[i]->id, i == pick);
    }
}

void SkinTints::FixedUpdate() {
    if (water_.empty()) return;
    const auto* cc = node()->GetComponent<CharacterController>();
    if (!cc) return;
    const SurfaseStates s = cc->CurSurfState();
    const bool inWater = s == SurfaseStates::onWater || s == SurfaseStates::underWater;
    if (inWater) {
        // Refilled on every step in water, so the drying time counts from the last wet step.
        dryLeft_ = DryTime;
        for (const auto& id : water_) Set(id, true);
        return;
    }
    // Once dry, nothing more is switched off, so the tints are cleared once per drying and not on
    // every step.
    if (dryLeft_ <= 0) return;
    dryLeft_ -= engine::Time::fixedDeltaTime();
    if (dryLeft_ <= 0) {
        // Keeps DryLeft from reporting a negative time after the last step overshoots.
        dryLeft_ = 0;
        for (const auto& id : water_) Set(id, false);
    }
}

void SkinTints::InstallViewStep() {
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node& character, engine::Node* view, LifeObject& record) {
        if (!view || !dynamic_cast<HumanoidObject*>(&record)) return;
        auto* skin = view->GetComponentInChildren<SkinTextureController>(true);
        if (!skin) return;
        auto& tints = character.AddComponent<SkinTints>();
        // The choice is made before the model listens, so its changes do not each repaint; Listen
        // then paints at most once.
        tints.ChooseFor(record.UniqID(), skin->Tints());
        skin->Listen(&tints);
    });
}

}  // namespace QVTPC
