// Component names of the world simulation.
#include "simulation/SimulationComponents.hpp"

#include "core/root/GlobalData.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "simulation/Invoker.hpp"
#include "simulation/ObjectsReplenisher.hpp"
#include "simulation/SceneMarker.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"
#include "simulation/Traps.hpp"
#include "simulation/WeatherCreator.hpp"
#include "simulation/WorldTrigger.hpp"

namespace QVTPC {

namespace {
template <typename T>
void Add(const char* name) {
    // The first registration of a name wins: a name already present keeps its type and this call
    // does nothing, which lets the whole list below run again.
    if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
}
}  // namespace

void RegisterSimulationComponents() {
    Add<TPCObjectsPreHandler>("TPCObjectsPreHandler");
    Add<Invoker>("Invoker");
    Add<ObjectsReplenisher>("ObjectsReplenisher");
    Add<WorldTrigger>("WorldTrigger");
    Add<WorldAreasData>("WorldAreasData");
    Add<NoSaveAreas>("NoSaveAreas");
    Add<TriggerForObjects>("TriggerForObjects");
    Add<ThornsController>("ThornsController");
    Add<KillerTrigger>("KillerTrigger");
    Add<WeatherCreator>("WeatherCreator");
    Add<SceneMarker>("SceneMarker");

    // The AI's world queries read the spawn points and named areas kept here.
    GlobalData::foodGrowPointsSource = [] { return ObjectsReplenisher::FoodPlants; };
    // The body runs at each query, so the AI gets what ObjectsReplenisher holds at that moment and
    // not its state at registration. A repeated registration just assigns the same function again.
    GlobalData::wildAnimalsPointsSource = [] { return ObjectsReplenisher::WildAnimals; };
    // The hook takes the area type as a plain int and turns it back into AreasTypes here. The cast
    // does no range check, so callers must pass the number of a real enumerator.
    GlobalData::areaTest = [](int areaType, const engine::Vector3& point) {
        return WorldAreasData::IsPointInArea(static_cast<AreasTypes>(areaType), point);
    };
}

}  // namespace QVTPC
