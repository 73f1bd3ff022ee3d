// Registers the world-simulation components under their class names so scenes in
// content can name them. Safe to call more than once.
#pragma once

namespace QVTPC {
void RegisterSimulationComponents();
}
