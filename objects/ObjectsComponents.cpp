// Content names of this layer's scene components.
#include "objects/ObjectsComponents.hpp"

#include "engine/scene/ComponentRegistry.hpp"
#include "objects/DoorObstacle.hpp"

namespace QVTPC {

void RegisterObjectsComponents() {
    if (!engine::ComponentRegistry::Contains("DoorObstacle"))
        engine::ComponentRegistry::Register<DoorObstacle>("DoorObstacle");
}

}  // namespace QVTPC
