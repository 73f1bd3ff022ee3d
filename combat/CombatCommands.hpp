// The action queue's commands: requesting an action, choosing the selection and reading
// the energy pools of a character that has a body near the player.
#pragma once

namespace QVTPC {

class CommandTable;

void RegisterCombatCommands(CommandTable& table);

}  // namespace QVTPC
