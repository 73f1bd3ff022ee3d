// The command `anim ID`: the animator state of a character with a body near the player.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterAnimationCommands(CommandTable& table);
}  // namespace QVTPC
