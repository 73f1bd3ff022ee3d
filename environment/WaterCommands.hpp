// `water` → {"ripples": N, "grass": N, "shorePoints": N, "foamPoints": N, "particles": N,
//            "underWater": bool}
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterWaterCommands(CommandTable& table);
}  // namespace QVTPC
