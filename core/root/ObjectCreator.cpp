// New-world records from scene markers.
#include "core/root/ObjectCreator.hpp"

#include "core/database/GameDataBase.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

// A key that is absent leaves its field as it was; a value of the wrong type throws
// std::invalid_argument, with the fields read before it already set.
void ObjectCreator::Configure(const nlohmann::json& config) {
    auto bad = [](const char* what) { throw std::invalid_argument(std::string("ObjectCreator: ") + what); };
    if (auto it = config.find("id"); it != config.end()) {
        if (!it->is_number_integer()) bad("\"id\" must be an integer template identity");
        id = it->get<int>();
    }
    if (auto it = config.find("consumeKey"); it != config.end()) {
        if (!it->is_boolean()) bad("\"consumeKey\" must be true or false");
        consumeKey = it->get<bool>();
    }
    // Null counts as absent. The path is only stored here and looked up in Link.
    if (auto it = config.find("linkToOtherObject"); it != config.end() && !it->is_null()) {
        if (!it->is_string()) bad("\"linkToOtherObject\" must be the scene path of another ObjectCreator");
        linkToOtherObjectPath = it->get<std::string>();
    }
}

// First of two passes. When no record is made, _generatedObjectID stays -1, so InitSecond skips
// this marker and a later Init tries again.
void ObjectCreator::Init() {
    // A marker stands for one record of the new world, however often the
    // initialisation points are run.
    if (_generatedObjectID >= 0) return;
    const auto* tmpl = GameDataBase::Get(id);
    if (!tmpl) {
        engine::Debug::LogError("ObjectCreator: there is no template " + std::to_string(id));
        return;
    }
    BaseTPCGameObject* record = tmpl->GenerateNew(node()->position(), node()->rotation());
    if (!record) return;
    // Kept before the nesting step because markers below this one read it from their parent to
    // find their owner.
    _generatedObjectID = record->UniqID();
    // Markers under a character's or chest's marker fill its inventory; the
    // parent's record exists because parents come first.
    if (auto* item = dynamic_cast<TakebleObject*>(record)) {
        engine::Node* parent = node()->parent();
        // Just the direct parent node is asked: a plain node in between, or a parent without a
        // record, means StartUse is not called.
        if (auto* owner = parent ? parent->GetComponent<ObjectCreator>() : nullptr)
            if (owner->_generatedObjectID >= 0) item->StartUse(owner->_generatedObjectID);
    }
}

ObjectCreator* ObjectCreator::FindByPath(const engine::Node& from, std::string_view path) {
    const engine::Node* top = &from;
    while (top->parent()) top = top->parent();
    engine::Node* n = nullptr;
    // With a root named "World", the path "World/InnBed" is searched as "InnBed" below that root;
    // if this finds nothing, the whole path is tried next.
    if (auto slash = path.find('/'); slash != std::string_view::npos && path.substr(0, slash) == top->name())
        n = top->FindChild(path.substr(slash + 1));
    if (!n) n = top->FindChild(path);
    if (!n && from.scene()) n = from.scene()->Find(path);
    // The first node found decides: if it has no ObjectCreator the answer is null, and the search
    // does not go on.
    return n ? n->GetComponent<ObjectCreator>() : nullptr;
}

ObjectCreator* ObjectCreator::Link() const {
    // A marker set directly wins over the configured path, which is looked up anew on each call.
    if (linkToOtherObject) return linkToOtherObject;
    if (linkToOtherObjectPath.empty() || !node()) return nullptr;
    return FindByPath(*node(), linkToOtherObjectPath);
}

// RootInitializer::Init runs this after Init of all collected markers, so the key's record may
// come before or after the chest's.
void ObjectCreator::InitSecond() {
    if (_generatedObjectID < 0) return;
    auto* chest = TPCObjectsManager::GetAs<LockedContainerObj>(_generatedObjectID);
    if (!chest) return;
    ObjectCreator* key = Link();
    if (!key) {
        // A chest with no link configured is a normal case and stays silent; a path that leads to
        // no marker gets a warning.
        if (!linkToOtherObjectPath.empty())
            engine::Debug::LogWarning("ObjectCreator " + node()->name() + ": \"linkToOtherObject\" names " +
                                      linkToOtherObjectPath +
                                      ", which is no ObjectCreator; the chest has no key");
        return;
    }
    chest->SetKeyId(key->_generatedObjectID);
    // Reached only with a linked marker, so without one consumeKey has no effect on the chest.
    chest->SetConsumeKey(consumeKey);
}

}  // namespace QVTPC
