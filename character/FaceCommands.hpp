// The face command: the talking mouth and chewing of a character with a body.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterFaceCommands(CommandTable& table);
}  // namespace QVTPC
