// SDL key symbols and mouse buttons as the game's key codes.
#pragma once

#include "engine/input/KeyCode.hpp"

namespace engine {

// KeyCode::None for keys the game has no name for. `sdlKeycode` is an SDL_Keycode.
KeyCode KeyFromSdl(int sdlKeycode);
// SDL's button numbers (1 left, 2 middle, 3 right, 4 back, 5 forward) as Input's 0-4.
int MouseButtonFromSdl(int sdlButton);

}  // namespace engine
