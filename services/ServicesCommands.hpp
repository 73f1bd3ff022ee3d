// ads, watch-ad: the pacing of rewarded videos and a video watched through a reward button.
#pragma once

namespace QVTPC {
class CommandTable;
// Also makes every interface built from now on carry the services.
void RegisterServicesCommands(CommandTable& table);
}  // namespace QVTPC
