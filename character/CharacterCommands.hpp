// pos, teleport and steer: where a character is and how it moves, through its body.
#pragma once

namespace QVTPC {

class CommandTable;

void RegisterCharacterCommands(CommandTable& table);

}  // namespace QVTPC
