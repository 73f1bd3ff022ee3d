// The story's commands: talking to people and answering them, the journal, the quests
// and the comics.
#pragma once

#include <nlohmann/json.hpp>

namespace QVTPC {

class CommandTable;
class HumanoidObject;

void RegisterStoryCommands(CommandTable& table);
// The conversation the player holds with `npc` as the commands and screens show it.
nlohmann::json DialogState(HumanoidObject& player, HumanoidObject& npc);

}  // namespace QVTPC
