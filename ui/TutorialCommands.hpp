// tutorial: where the tutorial course and the guide arrows stand. Registering the family
// also registers the tutorial's scene components.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterTutorialCommands(CommandTable& table);
}  // namespace QVTPC
