// arena status answers the arena record and the match; start begins a new match (the
// hero's strengthening, then spawns from the first level) and stop ends the spawning.
// Both refuse, changing nothing, in a scene without a death match or when the match is
// already in the state asked for.
#include "story/ArenaCommands.hpp"

#include "core/records/ArenaObject.hpp"
#include "core/records/RecordEnums.hpp"
#include "simulation/CommandTable.hpp"
#include "story/DeathMatchController.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

json Status() {
    json out;
    ArenaObject* arena = ArenaObject::I();
    out["arena"] = arena ? json(arena->UniqID()) : json(nullptr);
    out["arenaState"] = arena ? json(std::string(EnumName(arena->State))) : json(nullptr);
    DeathMatchController* dm = DeathMatchController::Inst();
    out["deathMatch"] = dm != nullptr;
    if (!dm) return out;
    out["running"] = dm->Running();
    out["waitingForPlayer"] = dm->WaitingForPlayer();
    out["level"] = dm->num;
    out["spawned"] = dm->SpawnCount();
    json alive = json::array();
    for (int id : dm->Opponents())
        if (TPCObjectsManager::Get(id)) alive.push_back(id);
    out["opponents"] = alive;
    out["spawnInterval"] = dm->SpawnInterval;
    if (auto in = dm->NextSpawnIn())
        out["nextSpawnIn"] = *in;
    else
        out["nextSpawnIn"] = nullptr;
    out["spawnPoints"] = dm->SpawnPoints.size();
    out["center"] = json::array({dm->arenaCenter.x, dm->arenaCenter.y, dm->arenaCenter.z});
    return out;
}

json Arena(CommandContext&, const std::vector<std::string>& a) {
    const std::string& what = a[1];
    if (what == "status") return Status();
    if (what != "start" && what != "stop") throw CommandError("arena: unknown action \"" + what + "\" (start, stop or status)");
    DeathMatchController* dm = DeathMatchController::Inst();
    if (!dm) throw CommandError("this scene has no death match");
    if (what == "start") {
        if (!dm->Restart()) throw CommandError("the death match is already running");
    } else if (!dm->Stop()) {
        throw CommandError("the death match is not running");
    }
    json out = Status();
    out["ok"] = true;
    return out;
}

}  // namespace

void RegisterArenaCommands(CommandTable& table) {
    table.Add({"arena", "arena start|stop|status", 1, 1, true, Arena});
}

}  // namespace QVTPC
