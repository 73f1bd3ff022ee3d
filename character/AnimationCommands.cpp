// `anim ID` → {"id": N, "layers": [{"name", "state", "next", "normalizedTime"}], "parameters": {...}, "yaw": deg}
#include "character/AnimationCommands.hpp"

#include <cmath>

#include "character/CharAnimation.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {
namespace {

using json = nlohmann::json;

// Rounds to three decimals to keep the output short: 0.12345 becomes 123.45, then 123, then 0.123.
double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Resolves the ID to a record, the record to its scene node and the node to its animator, and
// reports a missing node or animator as a CommandError that names the ID.
json Anim(CommandContext&, const std::vector<std::string>& a) {
    auto& life = RecordArg<LifeObject>(a[1], "a living being");
    engine::Node* body = ObjectsHandlers::Get(life.UniqID());
    if (!body) throw CommandError("record " + a[1] + " has no body near the player");
    auto* ca = body->GetComponentInChildren<CharAnimation>();
    // A missing CharAnimation also leaves the animator null, so the check below covers both, and
    // ca can be used without a test in the result.
    engine::Animator* animator = ca ? ca->_antr : nullptr;
    if (!animator || !animator->controller()) throw CommandError("record " + a[1] + " has no animated model");
    const auto* ctl = animator->controller();
    json layers = json::array();
    for (std::size_t l = 0; l < ctl->layers.size(); ++l) {
        const int li = static_cast<int>(l);
        json layer{{"name", ctl->layers[l].name},
                   {"state", animator->CurrentStateName(li)},
                   {"normalizedTime", Round3(animator->NormalizedTime(li))}};
        // The key is left out when the layer has no next state, so its presence alone tells that
        // one is pending.
        if (const std::string* next = animator->NextStateName(li)) layer["next"] = *next;
        layers.push_back(std::move(layer));
    }
    json params = json::object();
    for (const auto& p : ctl->parameters) {
        // Each parameter is read with the getter of its declared type, so numbers stay numbers and
        // bools and triggers come out as the getters return them.
        switch (p.type) {
            case engine::AnimatorParameterType::Float: params[p.name] = Round3(animator->GetFloat(p.name)); break;
            case engine::AnimatorParameterType::Int: params[p.name] = animator->GetInteger(p.name); break;
            case engine::AnimatorParameterType::Bool: params[p.name] = animator->GetBool(p.name); break;
            case engine::AnimatorParameterType::Trigger: params[p.name] = animator->GetTrigger(p.name); break;
        }
    }
    // The yaw is the model's angle relative to the character's body, not its heading in the world.
    return {{"id", life.UniqID()}, {"layers", layers}, {"parameters", params}, {"yaw", Round3(ca->currentLocalYAngle)}};
}

}  // namespace

void RegisterAnimationCommands(CommandTable& table) {
    table.Add({"anim", "anim ID", 1, 1, true, Anim});
}

}  // namespace QVTPC
