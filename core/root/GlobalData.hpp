// Two small world queries for the AI: the nearest food-plant point and the
// nearest wild-animal point beyond a minimum distance, and whether a point
// lies in a world area. The points and areas belong to the replenisher and
// the world areas, which hand them in through the sources below; the static
// arrays of this class stay empty as they always were.
#pragma once

#include <functional>
#include <vector>

#include "engine/math/Vector3.hpp"

namespace QVTPC {

class GlobalData {
  public:
    static inline std::vector<engine::Vector3> _foodGrowPoints;
    static inline std::vector<engine::Vector3> _wildAnimalsPoints;
    static inline bool _inited = false;

    // Point lists of the replenisher and the world-area test (unset: none).
    static inline std::function<std::vector<engine::Vector3>()> foodGrowPointsSource;
    static inline std::function<std::vector<engine::Vector3>()> wildAnimalsPointsSource;
    static inline std::function<bool(int areaType, const engine::Vector3& point)> areaTest;

    static engine::Vector3 GetClosestFoodGrow(const engine::Vector3& myPos, float minDist);
    static engine::Vector3 GetClosestWildAnimals(const engine::Vector3& myPos, float minDist);
    static bool IsPointInArea(int areaType, const engine::Vector3& point);

    // The nearest point farther than minDist; myPos itself when there is none.
    static engine::Vector3 GetClosest(const engine::Vector3& myPos, float minDist,
                                      const std::vector<engine::Vector3>& points);
    static void Reset();
};

}  // namespace QVTPC
