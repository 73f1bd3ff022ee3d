// A house volume: the boxes of its template's scene template tell whether a point is
// inside a house. Each node of the template is a unit box (-0.5 to 0.5 on each local
// axis) placed, turned and scaled by the node's transform. It has no stored pose; the
// boxes are collected from the template again after loading. No namespace in save
// files.
#pragma once

#include <vector>

#include "core/records/BaseTPCGameObject.hpp"

namespace QVTPC {

class HouseObject : public BaseTPCGameObject {
  public:
    // One box node in world space.
    struct Volume {
        std::string name;
        engine::Vector3 position;
        engine::Quaternion rotation;
        engine::Vector3 scale{1, 1, 1};
    };

    HouseObject(int uniqID, int prefubID);
    explicit HouseObject(ForDeserialize);

    void InitAfterDeserialize() override;

    const std::vector<Volume>& HouseVolumes() const { return _houseVolumes; }
    // Strictly inside any box.
    bool IsPointInVolume(const engine::Vector3& point) const;
    bool IsObjectInVolume(int id) const;
    // Every record inside the house (the house excluded) in registry order, each
    // container followed by the records in its inventory.
    std::vector<int> GetObjectsInVolume() const;

    // Every node of a node tree, the root included, with its world transform.
    static std::vector<Volume> CollectVolumes(const nlohmann::json& tree);

  private:
    std::vector<Volume> _houseVolumes;
};

}  // namespace QVTPC
