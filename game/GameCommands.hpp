// The whole game's command channel: every family of commands, composed in one place.
//
// Each family registers itself from beside the code it drives (simulation/, objects/,
// character/, combat/, ...), and the lower folders never include the higher ones, so
// neither the table (simulation/CommandTable) nor the headless game (simulation/
// HeadlessGame) may name the families. This folder sits above every game-logic folder
// and only composes them: hosts (the executable, the window's console, the tests) build
// the game with `HeadlessGame game(RegisterAllCommandFamilies, ...)`. A new family is one
// line in RegisterAllCommandFamilies.
#pragma once

namespace QVTPC {
class CommandTable;
void RegisterAllCommandFamilies(CommandTable& table);
}  // namespace QVTPC
