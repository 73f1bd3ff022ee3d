// The registry's commands: spawn, remove, dump, list.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterRecordCommands(CommandTable& table);
}  // namespace QVTPC
