// Commands about the level itself: `where NAME` answers a named place of the running scene
// ({"name": NAME, "pos": [x, y, z], "yaw": degrees}) and refuses other names, listing the
// markers there are.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterSceneCommands(CommandTable& table);
}  // namespace QVTPC
