// Commands of the slow-motion camera: the game's time scale and physics step now.
#pragma once

namespace QVTPC {

class CommandTable;

// Also makes the slow-motion components available to the world scene.
void RegisterFatalityCommands(CommandTable& table);

}  // namespace QVTPC
