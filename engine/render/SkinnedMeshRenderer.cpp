// Reading a skinned body from content, binding it to a skeleton and placing its parts.
#include "engine/render/SkinnedMeshRenderer.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "engine/platform/JsonRead.hpp"

namespace engine {
namespace {

// Turns content into a list of parts and a small colour image, then resolves each part's bone name
// to an index into bones_. ConfigureAt fills the parts and clears the bones; Awake or a caller
// then binds through BindByName or SetBones, and PartToWorld and PartColor answer per part from
// the result. Parts hold indexes, not nodes, so bones_ and every boneIndex must change together. A
// bone can go away after binding, which is why its handle is looked up again on use.
constexpr std::array<std::string_view, 16> kRegions{
    "face",  "neck",   "hand",     "forearm",  //
    "torso", "pelvis", "upperArm", "trim",     //
    "thigh", "shin",   "foot",     "hood",     //
    "skirt", "detailA", "detailB", "detailC",
};

constexpr std::array<std::string_view, 4> kFields{"type", "rootBone", "textureSize", "parts"};
constexpr std::array<std::string_view, 10> kPartFields{"name", "bone",     "primitive", "size",       "center",
                                                       "rotation", "uv", "color",     "castShadows", "enabled"};

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <std::size_t N>
void OnlyKnown(const nlohmann::json& j, const std::array<std::string_view, N>& fields, const json::JsonPlace& place,
               std::string_view what) {
    // Rejects a misspelled field instead of letting its default silently apply.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (auto f : fields) known = known || it.key() == f;
        if (!known) json::Fail(place / it.key(), "unknown field of " + std::string(what));
    }
}

// Searches depth first and tests a node before its children, so the first match in that order wins
// and the starting node itself can be the answer.
Node* FindBelow(Node& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (const auto& c : root.children())
        if (Node* f = FindBelow(*c, name)) return f;
    return nullptr;
}

}  // namespace

std::optional<BodyTexel> BodyRegion(std::string_view name) {
    // The list is in row order: "pelvis" is entry 5, so x = 5 % 4 = 1 and y = 5 / 4 = 1.
    // Reordering the names would move every region's texel.
    for (std::size_t i = 0; i < kRegions.size(); ++i)
        if (kRegions[i] == name) return BodyTexel{static_cast<int>(i % kBodyLayoutSize), static_cast<int>(i / kBodyLayoutSize)};
    return std::nullopt;
}

void SkinnedMeshRenderer::Awake() {
    // Bones handed over before Awake are kept; a search by name here would replace them.
    if (!bones_.empty() || !node()) return;
    BindByName(node()->parent() ? *node()->parent() : *node());
}

void SkinnedMeshRenderer::AddPart(Part part) {
    part.boneIndex = -1;
    for (std::size_t i = 0; i < bones_.size(); ++i)
        if (Node* b = bones_[i].get(); b && b->name() == part.bone) part.boneIndex = static_cast<int>(i);
    // With a skeleton present an unmatched part hangs on bone 0, as in SetBones; with none it
    // stays at -1 until a later binding.
    if (part.boneIndex < 0 && !bones_.empty()) part.boneIndex = 0;
    parts_.push_back(std::move(part));
}

void SkinnedMeshRenderer::SetBones(const std::vector<Node*>& bones, Node* root) {
    bones_.clear();
    // Null entries are stored too, so that an index into `bones` is also the right index into
    // bones_.
    for (Node* b : bones) bones_.emplace_back(b);
    rootBone_ = root;
    for (Part& p : parts_) {
        p.boneIndex = -1;
        for (std::size_t i = 0; i < bones.size() && p.boneIndex < 0; ++i)
            if (bones[i] && bones[i]->name() == p.bone) p.boneIndex = static_cast<int>(i);
        // A bone the skeleton lacks: the part hangs on its first bone rather than nowhere.
        if (p.boneIndex < 0 && !bones.empty()) p.boneIndex = 0;
    }
}

void SkinnedMeshRenderer::BindByName(Node& skeleton) {
    std::vector<Node*> bones;
    std::map<std::string, Node*, std::less<>> found;
    for (const Part& p : parts_) {
        if (found.count(p.bone)) continue;
        Node* b = FindBelow(skeleton, p.bone);
        // Remembers misses as well as hits, so parts sharing a bone search once and add it to the
        // list once.
        found.emplace(p.bone, b);
        if (b) bones.push_back(b);
    }
    Node* root = rootBoneName_.empty() ? nullptr : FindBelow(skeleton, rootBoneName_);
    // Leaves before SetBones, so a failed search does not wipe an existing binding.
    if (bones.empty()) return;  // no skeleton here (clothing waiting to be worn)
    SetBones(bones, root ? root : bones.front());
    // Parts whose own bone is missing stay unbound instead of hanging on the first bone:
    // a skeleton found by name is a different one, not a namesake-less retarget.
    for (Part& p : parts_)
        if (p.boneIndex >= 0 && bones_[static_cast<std::size_t>(p.boneIndex)]->name() != p.bone) p.boneIndex = -1;
}

bool SkinnedMeshRenderer::bound() const {
    // One part with a living bone is enough; the others may be unbound.
    for (const Part& p : parts_)
        if (p.boneIndex >= 0 && bones_[static_cast<std::size_t>(p.boneIndex)].get()) return true;
    return false;
}

void SkinnedMeshRenderer::SetMainTexture(std::shared_ptr<Texture> texture) {
    if (texture) mainTexture_ = std::move(texture);
}

bool SkinnedMeshRenderer::visible() const {
    return enabled() && node() && node()->activeInHierarchy() && !isDestroying();
}

std::optional<Matrix4x4> SkinnedMeshRenderer::PartToWorld(std::size_t i) const {
    if (i >= parts_.size()) return std::nullopt;
    const Part& p = parts_[i];
    if (p.boneIndex < 0 || static_cast<std::size_t>(p.boneIndex) >= bones_.size()) return std::nullopt;
    const Node* bone = bones_[static_cast<std::size_t>(p.boneIndex)].get();
    if (!bone || bone->isDestroying()) return std::nullopt;
    // Size applies first, then rotation, then centre, all in the bone's frame. With size y 0.45
    // and centre y 0.2, an unrotated box has its top at 0.5 * 0.45 + 0.2 = 0.425 above the bone.
    Matrix4x4 m = Matrix4x4::TRS(p.center, p.rotation, Vector3::one()) * Matrix4x4::Scale(p.size);
    // Multiplies each ancestor on the left, from the bone up to the top node, so scales along the
    // chain reach the part too.
    for (const Node* n = bone; n; n = n->parent())
        m = Matrix4x4::TRS(n->localPosition(), n->localRotation(), n->localScale()) * m;
    return m;
}

Color SkinnedMeshRenderer::PartColor(std::size_t i) const {
    if (i >= parts_.size() || !mainTexture_) return Color::white();
    const BodyTexel uv = parts_[i].uv;
    const std::uint8_t* px = mainTexture_->Sample(uv.x, uv.y, kBodyLayoutSize, kBodyLayoutSize);
    // The texel's own alpha is ignored, so one left transparent black draws as opaque black.
    return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1.0f};
}

void SkinnedMeshRenderer::Configure(const nlohmann::json& config) {
    ConfigureAt(config, json::JsonPlace("<SkinnedMeshRenderer>"));
}

// Reads everything into locals and replaces the members only at the end, so bad input that throws
// midway leaves the previous look whole. The code after each json::Fail relies on it not
// returning; `*type`, for instance, is read straight after the check.
void SkinnedMeshRenderer::ConfigureAt(const nlohmann::json& config, const json::JsonPlace& place) {
    json::ExpectObject(config, place);
    OnlyKnown(config, kFields, place, "SkinnedMeshRenderer");
    const std::string rootBone = json::Optional<std::string>(config, "rootBone", "", place);
    int tw = kBodyLayoutSize, th = kBodyLayoutSize;
    if (auto it = config.find("textureSize"); it != config.end()) {
        if (!it->is_array() || it->size() != 2) json::Fail(place / "textureSize", "textureSize is [width, height]");
        tw = json::As<int>((*it)[0], place / "textureSize" / std::size_t{0});
        th = json::As<int>((*it)[1], place / "textureSize" / std::size_t{1});
        // The bound also keeps tw * th at 4096 or less, well within int for the sizes and indexes
        // below.
        if (tw < 1 || th < 1 || tw > 64 || th > 64) json::Fail(place / "textureSize", "textureSize must be 1..64");
    }
    auto texture = std::make_shared<Texture>(tw, th);
    // Marks texels a part has already coloured, so the first colour is not compared with the blank
    // image.
    std::vector<bool> coloured(static_cast<std::size_t>(tw * th), false);
    std::vector<Part> parts;
    const nlohmann::json& list = json::RequireArray(config, "parts", place);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& pj = list[i];
        const json::JsonPlace at = place / "parts" / i;
        json::ExpectObject(pj, at);
        OnlyKnown(pj, kPartFields, at, "a skinned part");
        Part p;
        p.name = json::Optional<std::string>(pj, "name", "part" + std::to_string(i), at);
        p.bone = json::Require<std::string>(pj, "bone", at);
        const auto prim = json::Require<std::string>(pj, "primitive", at);
        const auto type = ParsePrimitive(prim);
        if (!type) json::Fail(at / "primitive", "unknown primitive \"" + prim + "\" (box, sphere, capsule, cylinder or plane)");
        p.primitive = *type;
        p.size = json::Optional<Vector3>(pj, "size", Vector3::one(), at);
        if (!Finite(p.size) || p.size.x <= 0 || p.size.y <= 0 || p.size.z <= 0) json::Fail(at / "size", "size must be positive");
        p.center = json::Optional<Vector3>(pj, "center", Vector3::zero(), at);
        if (!Finite(p.center)) json::Fail(at / "center", "center must be finite");
        const Vector3 euler = json::Optional<Vector3>(pj, "rotation", Vector3::zero(), at);
        if (!Finite(euler)) json::Fail(at / "rotation", "rotation must be finite");
        p.rotation = Quaternion::Euler(euler);
        p.castShadows = json::Optional<bool>(pj, "castShadows", true, at);
        // A disabled part has been checked up to here but is dropped before its texel is read, so
        // it neither needs a "uv" nor colours the image.
        if (!json::Optional<bool>(pj, "enabled", true, at)) continue;
        const auto uvIt = pj.find("uv");
        if (uvIt == pj.end()) json::Fail(at / "uv", "a skinned part needs its texel (\"uv\")");
        if (uvIt->is_string()) {
            const auto region = BodyRegion(uvIt->get<std::string>());
            if (!region) json::Fail(at / "uv", "unknown body region \"" + uvIt->get<std::string>() + "\"");
            p.uv = *region;
            // A region name yields a 4 x 4 coordinate, which would point at another place in an
            // image of any other size.
            if (tw != kBodyLayoutSize || th != kBodyLayoutSize)
                json::Fail(at / "uv", "body regions need the 4 x 4 body layout");
        } else if (uvIt->is_array() && uvIt->size() == 2) {
            p.uv = {json::As<int>((*uvIt)[0], at / "uv" / std::size_t{0}), json::As<int>((*uvIt)[1], at / "uv" / std::size_t{1})};
            if (p.uv.x < 0 || p.uv.y < 0 || p.uv.x >= tw || p.uv.y >= th) json::Fail(at / "uv", "the texel lies outside the image");
        } else {
            json::Fail(at / "uv", "uv is a body region or a texel [x, y]");
        }
        if (auto c = pj.find("color"); c != pj.end() && !c->is_null()) {
            Color colour = Color::FromJson(*c, at / "color");
            // Full alpha sets a coloured texel apart from the transparent ones no part colours.
            colour.a = 1;
            const std::size_t k = static_cast<std::size_t>(p.uv.y * tw + p.uv.x);
            // Compares after rounding to bytes, as the image stores them: 0.5 becomes 128 and
            // reads back as 128 / 255, about 0.502, so the raw value would clash with itself.
            if (coloured[k] && !(texture->GetPixel(p.uv.x, p.uv.y) == Color{ToByte(colour.r) / 255.0f, ToByte(colour.g) / 255.0f,
                                                                               ToByte(colour.b) / 255.0f, 1.0f}))
                json::Fail(at / "color", "another part already gives this texel another colour");
            texture->SetPixel(p.uv.x, p.uv.y, colour);
            coloured[k] = true;
        }
        parts.push_back(std::move(p));
    }
    rootBoneName_ = rootBone;
    parts_.clear();
    // The new parts start with boneIndex -1, so dropping the old bones keeps both sides in step
    // and lets Awake bind afresh.
    bones_.clear();
    rootBone_ = Handle<Node>();
    for (Part& p : parts) parts_.push_back(std::move(p));
    mainTexture_ = std::move(texture);
}

}  // namespace engine
