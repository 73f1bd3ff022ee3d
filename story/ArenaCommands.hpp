// arena start|stop|status: the death match of the running scene.
#pragma once

namespace QVTPC {

class CommandTable;
void RegisterArenaCommands(CommandTable& table);

}  // namespace QVTPC
