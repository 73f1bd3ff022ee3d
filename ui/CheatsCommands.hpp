// console TEXT: the developer console driven from the command channel.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterCheatsCommands(CommandTable& table);
}  // namespace QVTPC
