// The path finder's command: a route between two world points over the navigation mesh.
#pragma once

namespace QVTPC {

class CommandTable;

void RegisterAICommands(CommandTable& table);

}  // namespace QVTPC
