// The player's trading on the command channel: trade, buy, sell, unbuy, unsell,
// trade-confirm.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterTradeCommands(CommandTable& table);
}  // namespace QVTPC
