// Registration of the look components under their content names.
#include "engine/render/RenderComponents.hpp"

#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"

namespace engine {

void RegisterRenderComponents() {
    if (!ComponentRegistry::Contains("MeshRenderer"))
        ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
}

}  // namespace engine
