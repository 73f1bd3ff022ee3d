// projectiles: the arrows and bolts in flight and those that have stopped, with their
// positions, so scripts and players can follow a shot.
#include "combat/RangedCommands.hpp"

#include "combat/ArrowController.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

json Vec(const engine::Vector3& v) {
    return json::array({v.x, v.y, v.z});
}

// The record whose scene object carries `n` (a projectile stuck in a body), or -1.
int CarrierOf(const engine::Node* n) {
    for (const engine::Node* p = n ? n->parent() : nullptr; p; p = p->parent())
        if (int id = ObjectsHandlers::GetID(p); id >= 0) return id;
    return -1;
}

json Projectiles(CommandContext&, const std::vector<std::string>&) {
    json flying = json::array();
    for (const ArrowController* a : ArrowController::Flying()) {
        const engine::Node* n = a->node();
        flying.push_back({{"shooter", a->_shooter},
                          {"pos", Vec(n->position())},
                          {"dir", Vec(n->forward())},
                          {"dist", a->_dist},
                          {"maxDist", a->_maxDist},
                          {"speed", a->arrowSpeed},
                          {"damage", a->damage}});
    }
    json stuck = json::array();
    for (const ArrowObject* a : ArrowObject::arrows()) {
        const engine::Node* n = a->node();
        json entry{{"pos", Vec(n->position())}, {"body", CarrierOf(n)}};
        entry["bone"] = n->parent() ? json(n->parent()->name()) : json(nullptr);
        stuck.push_back(std::move(entry));
    }
    return {{"flying", std::move(flying)}, {"stuck", std::move(stuck)}, {"limit", ArrowObject::Limit()}};
}

}  // namespace

void RegisterRangedCommands(CommandTable& t) {
    RangedAttack::Install();
    t.Add({"projectiles", "projectiles", 0, 0, true, Projectiles});
}

}  // namespace QVTPC
