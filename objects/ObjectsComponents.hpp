// Registers the scene components of this layer by their content names, so scenes can
// name them. Call once at start-up (the game and the tests do); repeated calls are
// harmless.
#pragma once

namespace QVTPC {

void RegisterObjectsComponents();

}  // namespace QVTPC
