// Content names of the look components ("MeshRenderer"). Call once at start-up, before
// scenes or templates that use them are built; calling again does nothing.
#pragma once

namespace engine {

void RegisterRenderComponents();

}  // namespace engine
