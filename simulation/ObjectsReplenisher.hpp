// Spawn points that keep the world from dying out: every interval the point counts the
// records of its kind within its radius and, while fewer than the limit live there,
// makes one more on the nearest walkable ground. Boar points are also the hunting
// grounds and mushroom/corn points the gathering places that the AI looks up.
#pragma once

#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class BaseTPCGameObject;

class ObjectsReplenisher : public engine::Component {
  public:
    enum class ObjTypes : int { boars = 0, mashroms = 1, corn = 2, giantSpider = 3, scelets = 4 };

    // Configuration: {"kind": "boars" | 0, "interval": 120, "radius": 15,
    // "maxCountLimit": 4, "prefubVariants": [3000]}. Every kind sets its own templates
    // when it starts, except a boar point that names animal templates of its own.
    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void OnDestroy() override;

    ObjTypes Type() const { return _type; }
    float Interval() const { return _interval; }
    float Radius() const { return _radius; }
    int MaxCountLimit() const { return _maxCountLimit; }
    const std::vector<int>& PrefubVariants() const { return _prefubVariants; }
    void SetType(ObjTypes t) { _type = t; }
    void SetInterval(float s) { _interval = s; }
    void SetMaxCountLimit(int n) { _maxCountLimit = n; }

    // One check: count, and make one record when below the limit. Returns the record
    // made, or nullptr.
    BaseTPCGameObject* TryReplenish();
    int CheckObjsCount() const;
    BaseTPCGameObject* GenerateObj();

    static inline std::vector<ObjectsReplenisher*> GeneratePoints;
    static inline std::vector<engine::Vector3> WildAnimals;
    static inline std::vector<engine::Vector3> FoodPlants;
    static void ResetStatics();

  private:
    ObjTypes _type = ObjTypes::boars;
    float _interval = 120.0f;
    float _radius = 15.0f;
    int _maxCountLimit = 4;
    std::vector<int> _prefubVariants{3000};
    bool _variantsConfigured = false;
    bool _started = false;
};

}  // namespace QVTPC
