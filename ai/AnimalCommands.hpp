// animal ID: what an animal's brain is doing.
#pragma once

namespace QVTPC {

class CommandTable;
void RegisterAnimalCommands(CommandTable& table);

}  // namespace QVTPC
