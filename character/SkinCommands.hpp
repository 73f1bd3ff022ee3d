// The skin command: the tints, cloth model and body colours of a character with a body.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterSkinCommands(CommandTable& table);
}  // namespace QVTPC
