// Registration of the look components under their content names.
#include "engine/render/RenderComponents.hpp"

#include "engine/render/Light.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleBurst.hpp"
#include "engine/render/SkinnedMeshRenderer.hpp"
#include "engine/scene/ComponentRegistry.hpp"

namespace engine {

// Ties each content name to its component type in ComponentRegistry, so that content can name
// these components. Each name is tested separately before it is registered, which makes a repeated
// call harmless and also leaves alone a name that something else registered earlier. The names are
// matched as plain strings, so changing one here also means changing the content that uses it.
void RegisterRenderComponents() {
    if (!ComponentRegistry::Contains("MeshRenderer"))
        ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
    if (!ComponentRegistry::Contains("MainCamera")) ComponentRegistry::Register<MainCamera>("MainCamera");
    if (!ComponentRegistry::Contains("Light")) ComponentRegistry::Register<Light>("Light");
    if (!ComponentRegistry::Contains("SkyDome")) ComponentRegistry::Register<SkyDome>("SkyDome");
    if (!ComponentRegistry::Contains("LensFlare")) ComponentRegistry::Register<LensFlare>("LensFlare");
    if (!ComponentRegistry::Contains("ParticleBurst"))
        ComponentRegistry::Register<ParticleBurst>("ParticleBurst");
    if (!ComponentRegistry::Contains("SkinnedMeshRenderer"))
        ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
}

}  // namespace engine
