// input AXIS VALUE, input BUTTON down|up|tap: the virtual input layer, so a script plays
// the player as the keyboard does; camera: where the third-person rig is and looks.
#pragma once

namespace QVTPC {

class CommandTable;

void RegisterInputCommands(CommandTable& table);

}  // namespace QVTPC
