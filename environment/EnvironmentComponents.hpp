// Content names of the presentation's components: audio, music, lighting, sky, wind,
// flags and flare, and the animator with its state scripts. Calling again does nothing.
#pragma once

namespace QVTPC {
void RegisterEnvironmentComponents();
}  // namespace QVTPC
