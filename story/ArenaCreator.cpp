// The arena record of a new world, and the arena's scene components by name.
#include "story/ArenaCreator.hpp"

#include "core/registry/TPCObjectsManager.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "story/DeathMatchController.hpp"

namespace QVTPC {

void ArenaCreator::Init() {
    TPCObjectsManager::CreateArena();
}

void RegisterArenaComponents() {
    if (!engine::ComponentRegistry::Contains("ArenaCreator"))
        engine::ComponentRegistry::Register<ArenaCreator>("ArenaCreator");
    if (!engine::ComponentRegistry::Contains("ArenaController"))
        engine::ComponentRegistry::Register<ArenaController>("ArenaController");
    if (!engine::ComponentRegistry::Contains("DeathMatchController"))
        engine::ComponentRegistry::Register<DeathMatchController>("DeathMatchController");
}

}  // namespace QVTPC
