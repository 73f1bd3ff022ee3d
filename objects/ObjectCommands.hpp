// The commands of living beings and the objects they handle: take, equip, use, interact,
// get, set, damage.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterObjectCommands(CommandTable& table);
}  // namespace QVTPC
