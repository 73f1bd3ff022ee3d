// The ranged family of commands (`projectiles`: what flies and what is stuck). Registering
// it also installs the shot of the attack job, so every host of the command channel shoots.
#pragma once

namespace QVTPC {

class CommandTable;

void RegisterRangedCommands(CommandTable& table);

}  // namespace QVTPC
