// The command `audio`: what the audio system plays now.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterAudioCommands(CommandTable& table);
}  // namespace QVTPC
