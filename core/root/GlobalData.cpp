// Nearest-point queries of the AI.
#include "core/root/GlobalData.hpp"

#include <limits>

namespace QVTPC {

// One pass over the points with two strict comparisons: a point exactly at minDist is passed over,
// and of equally near points the first in the list stays. With minDist 3 and distances 3, 7, 5, 5
// the third point is the answer.
engine::Vector3 GlobalData::GetClosest(const engine::Vector3& myPos, float minDist,
                                       const std::vector<engine::Vector3>& points) {
    engine::Vector3 answer = myPos;
    float best = std::numeric_limits<float>::max();
    for (const auto& p : points) {
        const float d = engine::Vector3::Distance(myPos, p);
        if (d > minDist && d < best) {
            best = d;
            answer = p;
        }
    }
    return answer;
}

engine::Vector3 GlobalData::GetClosestFoodGrow(const engine::Vector3& myPos, float minDist) {
    // Calling an unset std::function throws, so an unset source counts as an empty list and the
    // answer is myPos.
    return GetClosest(myPos, minDist,
                      foodGrowPointsSource ? foodGrowPointsSource() : std::vector<engine::Vector3>{});
}

engine::Vector3 GlobalData::GetClosestWildAnimals(const engine::Vector3& myPos, float minDist) {
    return GetClosest(myPos, minDist,
                      wildAnimalsPointsSource ? wildAnimalsPointsSource() : std::vector<engine::Vector3>{});
}

bool GlobalData::IsPointInArea(int areaType, const engine::Vector3& point) {
    return areaTest ? areaTest(areaType, point) : false;
}

// Drops the sources too: until they are set again, both nearest-point queries answer myPos and
// IsPointInArea answers false.
void GlobalData::Reset() {
    _foodGrowPoints.clear();
    _wildAnimalsPoints.clear();
    _inited = false;
    foodGrowPointsSource = nullptr;
    wildAnimalsPointsSource = nullptr;
    areaTest = nullptr;
}

}  // namespace QVTPC
