// Kill-quest set-up of a new world.
#include "story/QuestKillEventHandlerCreator.hpp"

#include <stdexcept>

#include "core/records/KillQuestHandlerObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/ObjectCreator.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"

namespace QVTPC {

// Sets up one record that ties a group of creatures to the quest their deaths complete. Configure
// validates and stores the scene paths and the quest number; InitSecond then turns the paths into
// record identities and creates the handler. InitSecond must run after the markers have made their
// records, because a marker without a registered record is skipped.
void QuestKillEventHandlerCreator::Configure(const nlohmann::json& config) {
    for (auto it = config.begin(); it != config.end(); ++it)
        if (it.key() != "type" && it.key() != "Targets" && it.key() != "QuestIndexForComplite")
            throw std::invalid_argument("QuestKillEventHandlerCreator: unknown field \"" + it.key() + "\"");
    // An absent or null list keeps the current targets, while an empty array clears them.
    if (auto it = config.find("Targets"); it != config.end() && !it->is_null()) {
        if (!it->is_array()) throw std::invalid_argument("QuestKillEventHandlerCreator: \"Targets\" must be a list of paths");
        Targets.clear();
        for (const auto& v : *it) {
            if (!v.is_string()) throw std::invalid_argument("QuestKillEventHandlerCreator: a target is a scene path");
            Targets.push_back(v.get<std::string>());
        }
    }
    if (auto it = config.find("QuestIndexForComplite"); it != config.end()) {
        // The range is tested in long long before narrowing, so 5000000000 is refused instead of
        // wrapping to some other int. Null is refused too, and -1 stands for no quest.
        if (!it->is_number_integer() || it->get<long long>() < -1 || it->get<long long>() > 100000)
            throw std::invalid_argument("QuestKillEventHandlerCreator: \"QuestIndexForComplite\" must be a quest number");
        QuestIndexForComplite = it->get<int>();
    }
}

// _created stays -1 on every path that makes no handler.
void QuestKillEventHandlerCreator::InitSecond() {
    _created = -1;
    const std::string name = node() ? node()->name() : std::string();
    if (QuestIndexForComplite < 0) {
        engine::Debug::LogWarning("QuestKillEventHandlerCreator " + name + ": no quest to complete; nothing made");
        return;
    }
    std::vector<int> ids;
    for (const auto& path : Targets) {
        ObjectCreator* creator = node() ? ObjectCreator::FindByPath(*node(), path) : nullptr;
        const int id = creator ? creator->GeneratedObjectId() : -1;
        // A path can fail in three ways: no marker there, a marker that made nothing, or a record
        // no longer registered. Each costs just that target, and the rest still count.
        if (id < 0 || !TPCObjectsManager::Get(id)) {
            engine::Debug::LogWarning("QuestKillEventHandlerCreator " + name + ": \"" + path +
                                      "\" is no marker of a made record; skipped");
            continue;
        }
        ids.push_back(id);
    }
    if (ids.empty()) {
        // With no creature to wait for the quest would complete at the first check.
        engine::Debug::LogWarning("QuestKillEventHandlerCreator " + name + ": no target was made; nothing made");
        return;
    }
    _created = TPCObjectsManager::CreateKillQuestHandler(std::move(ids), QuestIndexForComplite)->UniqID();
}

}  // namespace QVTPC
