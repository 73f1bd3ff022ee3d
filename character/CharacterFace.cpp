// Talking mouths and jaws, mouth blend shapes and chewing.
#include "character/CharacterFace.hpp"

#include <algorithm>
#include <cmath>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/HumanoidObject.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

using engine::Quaternion;
using engine::Vector3;

// ---- talking ----------------------------------------------------------------------------

float CharacterFace::TalkVolume(float t) {
    // The sine runs from -1 to 1, so adding 1 and taking a quarter keeps the result between 0 and
    // 0.5. At t = 0 it is 0.25.
    return (std::sin(t * 15.0f) + 1.0f) * 0.25f;
}

// SetVol is virtual, so this puts whichever mouth the subclass drives into its closed state.
void CharacterFace::Start() {
    SetVol(0);
}

// A new line replaces one still running: both clocks restart and nothing is queued.
void CharacterFace::StartTalk(float duration) {
    // A line of no length (or not a number) is no line.
    remaining_ = std::isfinite(duration) && duration > 0 ? duration : 0;
    elapsed_ = 0;
    // The first opening is set here, not on the next Update, so a line begins a quarter open.
    SetVol(remaining_ > 0 ? TalkVolume(0) : 0);
}

void CharacterFace::Update() {
    // Between lines the volume is left alone, so a value set from elsewhere, such as by ShowOpen,
    // stays until the next line.
    if (remaining_ <= 0) return;
    const float dt = engine::Time::deltaTime();
    elapsed_ += dt;
    remaining_ -= dt;
    // The frame that uses up the time must still write 0, because later frames return early. With
    // 0.1 s left and a step of 0.15 s, remaining_ becomes -0.05 and the mouth closes.
    SetVol(remaining_ > 0 ? TalkVolume(elapsed_) : 0);
}

void CharacterFace::OnDisable() {
    remaining_ = 0;
    SetVol(0);
}

bool CharacterFace::StartTalkOf(int recordId, float duration) {
    engine::Node* body = ObjectsHandlers::Get(recordId);
    if (!body) return false;
    const auto faces = body->GetComponentsInChildren<CharacterFace>();
    for (CharacterFace* f : faces) f->StartTalk(duration);
    // The result tells only whether a face was found; a duration of 0 still gives true.
    return !faces.empty();
}

// ---- jaw ------------------------------------------------------------------------------------

void JawBoneController::SetVol(float value) {
    // The finite check comes first because std::clamp passes NaN through, which would spoil the
    // whole pose.
    vol_ = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    // Only the cached pose changes here; Apply writes it to the node. With rotations of 0 and 18
    // degrees about x, a volume of 0.5 gives 9 degrees, the widest that talking reaches.
    currentPosition_ = Vector3::Lerp(closePosition, openPosition, vol_);
    currentRotation_ = Quaternion::Lerp(Quaternion::Euler(closeRotation), Quaternion::Euler(openRotation), vol_);
}

void JawBoneController::Apply() {
    if (!node()) return;
    node()->SetLocalPosition(currentPosition_);
    node()->SetLocalRotation(currentRotation_);
}

// Writing the pose again in the late step lets it win over whatever moved the bone earlier in the
// frame.
void JawBoneController::LateUpdate() {
    Apply();
}

// Captures the node's pose into the open fields only. The cached pose still comes from the old
// values until the next SetVol.
void JawBoneController::SetOpen() {
    if (!node()) return;
    openPosition = node()->localPosition();
    openRotation = node()->localEulerAngles();
}

void JawBoneController::SetClose() {
    if (!node()) return;
    closePosition = node()->localPosition();
    closeRotation = node()->localEulerAngles();
}

// Applies at once instead of waiting for LateUpdate. The jaw then stays open until another SetVol,
// which a running line makes on its next Update.
void JawBoneController::ShowOpen() {
    SetVol(1);
    Apply();
}

void JawBoneController::ShowClose() {
    SetVol(0);
    Apply();
}

void JawBoneController::Configure(const nlohmann::json& config) {
    const engine::json::JsonPlace place("<JawBoneController>");
    closePosition = engine::json::Optional<Vector3>(config, "closePosition", closePosition, place);
    closeRotation = engine::json::Optional<Vector3>(config, "closeRotation", closeRotation, place);
    openPosition = engine::json::Optional<Vector3>(config, "openPosition", openPosition, place);
    openRotation = engine::json::Optional<Vector3>(config, "openRotation", openRotation, place);
    // The cached pose was computed from the earlier fields, so it has to be rebuilt after they
    // change.
    SetVol(0);
}

// ---- blend shapes -------------------------------------------------------------------------

void BlendShapeMesh::SetBlendShapeWeight(int index, float weight) {
    if (index < 0 || index >= static_cast<int>(shapes.size())) return;
    // Weights are allocated on first use, and new entries start at 0, so shapes may be filled in
    // after the component is created.
    if (weights_.size() < shapes.size()) weights_.resize(shapes.size(), 0.0f);
    weights_[static_cast<std::size_t>(index)] = std::isfinite(weight) ? std::clamp(weight, 0.0f, 100.0f) : 0.0f;
}

float BlendShapeMesh::GetBlendShapeWeight(int index) const {
    if (index < 0 || index >= static_cast<int>(weights_.size())) return 0;
    return weights_[static_cast<std::size_t>(index)];
}

void BlendShapeMesh::LateUpdate() {
    if (!node()) return;
    // The rest pose is taken once, before the first morph. Reading it every frame would stack each
    // morph on the last. Later moves of this node by other code are overwritten from this base.
    if (!based_) {
        based_ = true;
        basePosition_ = node()->localPosition();
        baseScale_ = node()->localScale();
    }
    Vector3 scale = baseScale_, position = basePosition_;
    // The two lists can differ in length: weights_ is empty until the first set, and Configure
    // replaces shapes without touching it.
    for (std::size_t i = 0; i < shapes.size() && i < weights_.size(); ++i) {
        const float w = weights_[i] / 100.0f;
        const Shape& s = shapes[i];
        // Factors of several shapes multiply while their offsets add. A y factor of 3 at weight 50
        // gives 1 + (3 - 1) * 0.5 = 2.
        scale = Vector3(scale.x * (1 + (s.scale.x - 1) * w), scale.y * (1 + (s.scale.y - 1) * w),
                        scale.z * (1 + (s.scale.z - 1) * w));
        position = position + s.offset * w;
    }
    node()->SetLocalScale(scale);
    node()->SetLocalPosition(position);
}

void BlendShapeMesh::Configure(const nlohmann::json& config) {
    const engine::json::JsonPlace place("<BlendShapeMesh>");
    // The list is rebuilt, not extended, and a shape's place in it is the index that MouthIndex
    // and _mouthUpDownIndex refer to. Without a "shapes" array the mesh ends up with none.
    shapes.clear();
    if (auto it = config.find("shapes"); it != config.end() && it->is_array())
        for (std::size_t i = 0; i < it->size(); ++i) {
            const auto& s = (*it)[i];
            Shape shape;
            shape.scale = engine::json::Optional<Vector3>(s, "scale", shape.scale, place / "shapes" / i);
            shape.offset = engine::json::Optional<Vector3>(s, "offset", shape.offset, place / "shapes" / i);
            shapes.push_back(shape);
        }
}

void MouthBlendShapeController::SetVol(float value) {
    // The lookup happens once and a null result is kept too, so the mesh must be on the node
    // before the first SetVol.
    if (!looked_) {
        looked_ = true;
        mesh_ = node() ? node()->GetComponent<BlendShapeMesh>() : nullptr;
    }
    // Volume 0 to 1 becomes weight 0 to 100, so 0.25 gives 25; the mesh clamps anything outside.
    if (mesh_) mesh_->SetBlendShapeWeight(MouthIndex, (std::isfinite(value) ? value : 0.0f) * 100.0f);
}

void MouthBlendShapeController::Configure(const nlohmann::json& config) {
    MouthIndex = engine::json::Optional<int>(config, "MouthIndex", MouthIndex, engine::json::JsonPlace("<MouthBlendShapeController>"));
}

// ---- chewing ------------------------------------------------------------------------------

float EatingBlandShapeAnimator::ChewWeight(float timer) {
    if (timer < 0.5f || timer > 3.0f) return 0;
    // Maps the sine's -1 to 1 onto 0 to 100, so chewing starts at the middle weight, 50, when
    // timer is 0.5.
    return (std::sin((timer - 0.5f) * 360.0f) + 1.0f) * 50.0f;
}

// Until the delayed Bind has run there is no subscription, so a bite in that time starts no
// chewing.
void EatingBlandShapeAnimator::OnEnable() {
    // The body and its queue settle first.
    Invoke(kBindDelay, [this] { Bind(); });
}

void EatingBlandShapeAnimator::OnDisable() {
    // A pending Bind must be cancelled first, or it would subscribe again after Unbind.
    CancelInvoke();
    Unbind();
    chewing_ = false;
    if (mesh_) mesh_->SetBlendShapeWeight(_mouthUpDownIndex, 0);
}

void EatingBlandShapeAnimator::Bind() {
    // Dropping any earlier subscription keeps a repeated Bind from handling each action twice.
    Unbind();
    if (!node()) return;
    mesh_ = node()->GetComponent<BlendShapeMesh>();
    controller_ = node()->GetComponentInParent<CharacterController>();
    if (controller_)
        token_ = controller_->AvalibleActions().OnActions.Subscribe([this](CCSingleActions a) { OnAction(a); });
}

// The subscribed handler captures this, so it must be removed before the component goes away.
// Clearing both fields makes a second call harmless.
void EatingBlandShapeAnimator::Unbind() {
    if (controller_ && token_) controller_->AvalibleActions().OnActions.Unsubscribe(token_);
    controller_ = nullptr;
    token_ = 0;
}

void EatingBlandShapeAnimator::OnAction(CCSingleActions action) {
    if (action != CCSingleActions::Eating) return;
    // Another bite during chewing restarts the full 3 seconds.
    timer_ = 0;
    chewing_ = true;
}

void EatingBlandShapeAnimator::Update() {
    if (!chewing_) return;
    timer_ += engine::Time::deltaTime();
    // The weight is still written in this last frame. ChewWeight returns 0 past 3 s, for example
    // at 3.01, which closes the mouth.
    if (timer_ > 3.0f) chewing_ = false;
    if (mesh_) mesh_->SetBlendShapeWeight(_mouthUpDownIndex, ChewWeight(timer_));
}

void EatingBlandShapeAnimator::Configure(const nlohmann::json& config) {
    _mouthUpDownIndex = engine::json::Optional<int>(config, "_mouthUpDownIndex", _mouthUpDownIndex,
                                                    engine::json::JsonPlace("<EatingBlandShapeAnimator>"));
}

// ---- models -------------------------------------------------------------------------------

void CharacterFace::RegisterComponents() {
    engine::ComponentRegistry::Register<JawBoneController>("JawBoneController");
    engine::ComponentRegistry::Register<MouthBlendShapeController>("MouthBlendShapeController");
    engine::ComponentRegistry::Register<BlendShapeMesh>("BlendShapeMesh");
    engine::ComponentRegistry::Register<EatingBlandShapeAnimator>("EatingBlandShapeAnimator");
}

void CharacterFace::InstallViewStep() {
    RegisterComponents();
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node&, engine::Node* view, LifeObject& record) {
        if (!view || !dynamic_cast<HumanoidObject*>(&record)) return;
        engine::Node* head = view->FindChild("Head");
        // The search is by base class, so either kind of talking face counts. It also makes a
        // second run on the same view add nothing.
        if (!head || view->GetComponentInChildren<CharacterFace>(true)) return;
        engine::Scene* scene = view->scene();
        if (!scene) return;
        // The jaw hangs under the front of the head and swings down 18 degrees when open;
        // the mouth on it stretches and moves while chewing.
        engine::Node* jaw = scene->CreateNode("Jaw", head);
        const Vector3 hinge{0.0f, 0.06f, 0.06f};
        jaw->SetLocalPosition(hinge);
        auto& j = jaw->AddComponent<JawBoneController>();
        // Both positions equal the hinge, so the jaw only rotates; leaving them unset would pull
        // it off the hinge when the pose is applied.
        j.closePosition = j.openPosition = hinge;
        j.closeRotation = Vector3::zero();
        j.openRotation = Vector3(18.0f, 0.0f, 0.0f);
        j.SetVol(0);
        engine::Node* mouth = scene->CreateNode("mouth", jaw);
        // Relative to the jaw, so the mouth swings with it. BlendShapeMesh later takes this
        // position as its rest pose.
        mouth->SetLocalPosition({0.0f, -0.01f, 0.058f});
        auto& look = mouth->AddComponent<engine::MeshRenderer>();
        look.SetPrimitive(engine::PrimitiveType::Box);
        look.SetSize({0.06f, 0.012f, 0.012f});
        look.SetColor(engine::Color{0.35f, 0.08f, 0.08f, 1.0f});
        look.SetCastShadows(false);
        auto& shapes = mouth->AddComponent<BlendShapeMesh>();
        shapes.shapes = {{{1.0f, 3.0f, 1.0f}, {0.0f, -0.008f, 0.0f}},   // 0: open wide
                         {{1.1f, 2.0f, 1.0f}, {0.0f, -0.012f, 0.0f}}};  // 1: chewing up and down
        // Index 1 picks the second shape above. The animator has to share the node with the mesh,
        // since Bind looks for it there, and it finds the controller among the parents.
        mouth->AddComponent<EatingBlandShapeAnimator>()._mouthUpDownIndex = 1;
    });
}

}  // namespace QVTPC
