// The world's commands: new-game, load, save, run, clock, help.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterWorldCommands(CommandTable& table);
}  // namespace QVTPC
