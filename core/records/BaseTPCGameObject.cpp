// Root world record: construction, the two save hooks and the template-based queries.
#include "core/records/BaseTPCGameObject.hpp"

#include "core/settings/GlobalSettings.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

// Builds the part shared by every record: template link, live pose and stored pose. `config` is a
// pointer found from `_prefubID`, so it is looked up again after loading, when the live pose is
// also rebuilt from the stored one. Queries for looks and texts go through `config` and cope with
// a record that has none.
BaseTPCGameObject::BaseTPCGameObject(int uniqID, int prefubID, const engine::Vector3& pos,
                                     const engine::Quaternion& rot)
    : _prefubID(prefubID),
      _serializeblePosition(ObjSerializeblePosition()),
      position(pos),
      rotation(rot),
      config(GameDataBase::Get(prefubID)),
      _uniqID(uniqID) {}

BaseTPCGameObject::BaseTPCGameObject(ForDeserialize) {}

void BaseTPCGameObject::InitAfterDeserialize() {
    config = GameDataBase::Get(_prefubID);
    ObjSerializeblePosition::DeserializePos(SerializeblePosition(), position, rotation);
}

void BaseTPCGameObject::InitBeforeSerialize() {
    // Records that dropped their stored pose, as the arena does, are skipped here.
    if (_serializeblePosition)
        ObjSerializeblePosition::SerializePos(&*_serializeblePosition, position, rotation);
}

int BaseTPCGameObject::GetPrice() const {
    // The price is looked up in the gameplay settings by template identity, so it does not depend
    // on `config`.
    return GlobalSettings::Inst().GPSettings.GetPrice(_prefubID);
}

const nlohmann::json* BaseTPCGameObject::GetPrefub() const {
    if (_prefubID < 0 || !config) return nullptr;
    return config->prefub.Get();
}

const nlohmann::json* BaseTPCGameObject::GetBasePrefub() const {
    if (_prefubID < 0 || !config) return nullptr;
    return config->GetBasePrefub();
}

engine::Node* BaseTPCGameObject::Instantiate(engine::Scene& scene) const {
    const nlohmann::json* base = GetBasePrefub();
    engine::Node* root = base ? scene.Instantiate(*base) : scene.CreateNode("NewObject");
    const nlohmann::json* looks = GetPrefub();
    if (!looks) return root;
    engine::Node* model = nullptr;
    for (const auto& child : root->children()) {
        // Only direct children are searched, and before the looks are added, so a part of the
        // looks named "model" cannot be mistaken for the marker.
        if (child->name() == "model") {
            model = child.get();
            break;
        }
    }
    engine::Node* view = scene.Instantiate(*looks, root);
    if (model) {
        view->SetPosition(model->position());
        view->SetRotation(model->rotation());
        // The marker goes only after its pose has been copied to the view.
        scene.DestroyImmediate(model);
    } else {
        // Without a marker the looks sit exactly on the root, unrotated.
        view->SetLocalPosition(engine::Vector3::zero());
        view->SetLocalRotation(engine::Quaternion::identity());
    }
    return root;
}

std::string BaseTPCGameObject::GetIcon() const {
    return config ? config->icon : std::string();
}
std::string BaseTPCGameObject::GetName() const {
    return config ? config->name : std::string();
}
std::string BaseTPCGameObject::GetDescription() const {
    return config ? config->description : std::string();
}

}  // namespace QVTPC
