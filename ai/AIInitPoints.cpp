// Knowledge-base markers of a new world.
#include "ai/AIInitPoints.hpp"

#include <stdexcept>

#include "core/records/ContainerObject.hpp"
#include "core/records/HouseObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/ObjectCreator.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

namespace {

using Role = HumAIKnowelegeBase::HumAITemplates;

// Accepts a name or the numbers 0 to 2, which are cast straight to the enum and so rely on its
// values. An unknown name, a number such as 3 and any other JSON type all fall through to the same
// exception.
Role ParseRole(const nlohmann::json& v) {
    if (v.is_string()) {
        const auto s = v.get<std::string>();
        if (s == "strengthTeacher") return Role::strengthTeacher;
        if (s == "dexterityTeacher") return Role::dexterityTeacher;
        if (s == "trading") return Role::trading;
    } else if (v.is_number_integer()) {
        const int i = v.get<int>();
        if (i >= 0 && i <= 2) return static_cast<Role>(i);
    }
    throw std::invalid_argument("AdderAITemplate: a role is \"strengthTeacher\", \"dexterityTeacher\" or \"trading\"");
}

}  // namespace

// Climbs from the marker to its parent's ObjectCreator and from there to the record it generated.
// Any missing link gives nullptr, so callers need a single check, and the creator must have made
// its record before this is called.
HumanoidObject* HumanoidOfCreatorAbove(const engine::Node* node) {
    const engine::Node* parent = node ? node->parent() : nullptr;
    auto* creator = parent ? parent->GetComponent<ObjectCreator>() : nullptr;
    return creator ? TPCObjectsManager::GetAs<HumanoidObject>(creator->GeneratedObjectId()) : nullptr;
}

void AdderAITemplate::Configure(const nlohmann::json& config) {
    auto it = config.find("_templates");
    // A missing or null list keeps the default of trading, while an empty list passes on and
    // leaves the person with no roles from this marker.
    if (it == config.end() || it->is_null()) return;
    if (!it->is_array()) throw std::invalid_argument("AdderAITemplate: \"_templates\" must be a list of roles");
    // Collected apart and moved in at the end, so a bad entry that throws leaves the earlier roles
    // in place.
    std::vector<Role> roles;
    for (const auto& v : *it) roles.push_back(ParseRole(v));
    _templates = std::move(roles);
}

void AdderAITemplate::Init() {
    auto* hum = HumanoidOfCreatorAbove(node());
    if (!hum) {
        engine::Debug::LogWarning("AdderAITemplate " + (node() ? node()->name() : std::string()) +
                                  ": not under the marker of a person; no roles given");
        return;
    }
    for (Role r : _templates) hum->HumAiKnowelegeBase().AddAITemplate(r);
}

// Each key is optional and keeps its default when absent. A null is tolerated for "_objCreators"
// but rejected for the two numbers.
void AdderAIOwnObjs::Configure(const nlohmann::json& config) {
    if (auto it = config.find("_objCreators"); it != config.end() && !it->is_null()) {
        if (!it->is_array()) throw std::invalid_argument("AdderAIOwnObjs: \"_objCreators\" must be a list of paths");
        _objCreators.clear();
        for (const auto& v : *it) {
            if (!v.is_string()) throw std::invalid_argument("AdderAIOwnObjs: a creator is a scene path");
            _objCreators.push_back(v.get<std::string>());
        }
    }
    if (auto it = config.find("RandomHomePosition"); it != config.end()) {
        // Written as a negated >= so that NaN, which fails every comparison, is refused along with
        // negative numbers.
        if (!it->is_number() || !(it->get<double>() >= 0))
            throw std::invalid_argument("AdderAIOwnObjs: \"RandomHomePosition\" must be a number of zero or more");
        RandomHomePosition = it->get<float>();
    }
    if (auto it = config.find("AlternativeLevel"); it != config.end()) {
        // There is no lower bound because zero and negative values mean "leave the level alone":
        // InitSecond acts on levels above 0.
        if (!it->is_number_integer() || it->get<int>() > 40)
            throw std::invalid_argument("AdderAIOwnObjs: \"AlternativeLevel\" must be an integer up to 40");
        AlternativeLevel = it->get<int>();
    }
}

// Works in the second pass because it looks up records made by other creators, which may come
// later in the scene than this one. The warning cases skip work without stopping the setup of the
// world.
void AdderAIOwnObjs::InitSecond() {
    auto* hum = HumanoidOfCreatorAbove(node());
    if (!hum) {
        engine::Debug::LogWarning("AdderAIOwnObjs " + (node() ? node()->name() : std::string()) +
                                  ": not under the marker of a person; nothing owned");
        return;
    }
    auto& kb = hum->HumAiKnowelegeBase();
    kb.SetHomePositionRandom(RandomHomePosition);
    for (const auto& path : _objCreators) {
        auto* creator = ObjectCreator::FindByPath(*node(), path);
        // A path without a creator becomes identity -1, so a wrong path and a creator without a
        // registered record meet in the one check below.
        const int id = creator ? creator->GeneratedObjectId() : -1;
        auto* rec = TPCObjectsManager::Get(id);
        if (!rec) {
            engine::Debug::LogWarning("AdderAIOwnObjs " + node()->name() + ": \"" + path +
                                      "\" is no marker of a made record; skipped");
            continue;
        }
        kb.AddOwnObject(id);
        // Owning a container extends to the items directly in its inventory; an inner container's
        // own contents are not walked here.
        if (auto* box = dynamic_cast<ContainerObject*>(rec))
            for (int item : box->InventoryRef()) kb.AddOwnObject(item);
        // Tested separately from the container case, since both adds may apply to one record.
        // Owning a house adds what stands in its volume at this moment; objects that arrive later
        // are not added here.
        if (auto* house = dynamic_cast<HouseObject*>(rec))
            for (int inside : house->GetObjectsInVolume()) kb.AddOwnObject(inside);
    }
    // Comes after the home radius and the owned objects are set, so the knowledge base starts with
    // both in place.
    kb.Init(hum);
    if (AlternativeLevel > 0) {
        // Experience goes first and health second: the maximum is read after the level has
        // changed, so a person raised to level 10 starts with the full health of level 10 and not
        // that of its old level.
        hum->SetParametr(LifeObject::SpecifedParams::expirence, LifeObject::ExpirenceForLevel(AlternativeLevel));
        hum->SetParametr(LifeObject::SpecifedParams::currentHealth,
                         hum->GetParametr(LifeObject::DependetParams::maxHealth));
    }
}

void RegisterAIComponents() {
    // The checks make repeated calls harmless, as a name already registered is left alone.
    if (!engine::ComponentRegistry::Contains("AdderAITemplate"))
        engine::ComponentRegistry::Register<AdderAITemplate>("AdderAITemplate");
    if (!engine::ComponentRegistry::Contains("AdderAIOwnObjs"))
        engine::ComponentRegistry::Register<AdderAIOwnObjs>("AdderAIOwnObjs");
}

}  // namespace QVTPC
