// The interface's commands on the command channel: what the shown screen holds, and
// clicks, values and keys by widget path, as a player would give them.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterUICommands(CommandTable& table);
}  // namespace QVTPC
