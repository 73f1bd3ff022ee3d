// act ID ACTION, select ID TARGET, energy ID, stance ID none|melee|shoot: the action queue
// of a character with a body near the player, through the same rules the brains use.
#include "combat/CombatCommands.hpp"

#include <string>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// The body of a living record; refuses records without one (far from the player).
CharacterController& BodyOf(const std::string& idText) {
    auto& life = RecordArg<LifeObject>(idText, "a living being");
    CharacterController* cc = CharacterController::GetController(&life);
    if (!cc) throw CommandError("record " + std::to_string(life.UniqID()) + " has no body near the player");
    return *cc;
}

// What happens to a character rather than what it does: these follow its record's damage,
// death and revival and the opponent's block, never a request.
bool Involuntary(CCSingleActions a) {
    return a == CCSingleActions::Damage || a == CCSingleActions::Death || a == CCSingleActions::Revive ||
           a == CCSingleActions::BreackedAttack;
}

json Act(CommandContext&, const Args& a) {
    CharacterController& cc = BodyOf(a[1]);
    const auto action = ParseCCSingleActions(a[2]);
    if (!action) throw CommandError("no action \"" + a[2] + "\"");
    const std::string name(EnumName(*action));
    if (Involuntary(*action))
        return {{"accepted", false}, {"action", name}, {"reason", name + " is not requested: it happens to a character"}};
    CharContrActions& q = cc.AvalibleActions();
    if (!q.DoActions(*action)) return {{"accepted", false}, {"action", name}, {"reason", std::string(q.LastRefusal())}};
    return {{"accepted", true}, {"action", name}, {"busy", q.DelayProcess()}};
}

json Select(CommandContext&, const Args& a) {
    CharacterController& cc = BodyOf(a[1]);
    int target = -1;
    if (a[2] != "-1") {
        target = ParseId(a[2]);
        if (!TPCObjectsManager::Get(target)) throw CommandError("no record " + std::to_string(target));
        if (target == cc.Params()->UniqID()) throw CommandError("a character cannot select itself");
    }
    cc.SetSelectedObjID(target);
    return {{"id", cc.Params()->UniqID()}, {"selected", cc.SelectedObjID()}, {"visible", cc.SelectedObject() != nullptr}};
}

json Energy(CommandContext&, const Args& a) {
    CharacterController& cc = BodyOf(a[1]);
    CharContrActions& q = cc.AvalibleActions();
    json out{{"id", cc.Params()->UniqID()}};
    const std::pair<const char*, CCSingleActions> pools[] = {{"dodge", CCSingleActions::DodgeBack},
                                                             {"attack", CCSingleActions::SimpleAttack},
                                                             {"block", CCSingleActions::AttackToBlock}};
    for (const auto& [key, action] : pools) {
        const ActionsEnergy& e = q.GetEnergyData(action);
        out[key] = {{"Current", e.Current}, {"RefreshTimer", e.RefreshTimer}, {"usable", e.CanUse(action)}};
    }
    return out;
}

// A stance change is an action like any other: it takes the queue's time and rules, and
// the stance itself changes half a second later.
json Stance(CommandContext&, const Args& a) {
    CharacterController& cc = BodyOf(a[1]);
    CCSingleActions action;
    if (a[2] == "none")
        action = CCSingleActions::ToNoFight;
    else if (a[2] == "melee")
        action = CCSingleActions::ToMeleeFight;
    else if (a[2] == "shoot")
        action = CCSingleActions::ToShooting;
    else
        throw CommandError("no stance \"" + a[2] + "\" (none, melee or shoot)");
    CharContrActions& q = cc.AvalibleActions();
    const std::string current(EnumName(cc.Params()->CurrentFightState()));
    json out{{"id", cc.Params()->UniqID()}, {"action", std::string(EnumName(action))}, {"stance", current}};
    if (!q.DoActions(action)) {
        out["accepted"] = false;
        out["reason"] = std::string(q.LastRefusal());
        return out;
    }
    out["accepted"] = true;
    out["busy"] = q.DelayProcess();
    out["in"] = 0.5;
    return out;
}

}  // namespace

void RegisterCombatCommands(CommandTable& t) {
    t.Add({"act", "act ID ACTION", 2, 2, true, Act});
    t.Add({"select", "select ID TARGET", 2, 2, true, Select});
    t.Add({"energy", "energy ID", 1, 1, true, Energy});
    t.Add({"stance", "stance ID none|melee|shoot", 2, 2, true, Stance});
}

}  // namespace QVTPC
