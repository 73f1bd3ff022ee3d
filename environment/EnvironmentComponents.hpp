// Content names of the environment's components: audio, music, lighting, sky, wind,
// flags and flare. Calling again does nothing.
#pragma once

namespace QVTPC {
void RegisterEnvironmentComponents();
}  // namespace QVTPC
