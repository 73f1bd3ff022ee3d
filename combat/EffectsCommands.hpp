// The hit-effects family of commands (`effects`: what blood and sparks are showing).
// Registering it also makes the effect components known to scenes and templates.
#pragma once

namespace QVTPC {

class CommandTable;

void RegisterEffectsCommands(CommandTable& table);

}  // namespace QVTPC
