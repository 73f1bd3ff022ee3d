// One thing on offer in an exchange between two containers: an item record, or an
// amount of one kind of goods (gold, arrows, bolts). Every container keeps two lists of
// these while a trade runs (what it could give, what it gives); `MoveTo` carries an
// element over to the other side when the exchange is confirmed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/records/RecordEnums.hpp"

namespace QVTPC {

class ContainerObject;

class TradeElement {
  public:
    enum class TradeElemTypes : std::int32_t { takebleItem = 0, collecteble = 1 };
    using CollectebleTypes = enums::CollectebleTypes;
    using List = std::vector<std::shared_ptr<TradeElement>>;

    // An item element.
    TradeElement(int containerID, int uniqID);
    // A goods element.
    TradeElement(int containerID, CollectebleTypes type, int count);

    TradeElemTypes TradeElType() const { return _tradeElemType; }
    int Id() const { return _id; }
    CollectebleTypes CollectType() const { return _collectType; }
    int CollectebleCount() const { return _collectebleCount; }
    void SetCollectebleCount(int count) { _collectebleCount = count; }
    int ContainerID() const { return _containerID; }
    // The template identity of the item record (-1 for goods or a vanished item).
    int PrefubId() const;

    // Value at a price multiplier; gold counts at face value. At least 1.
    int GetPrice(float multiplier) const;
    // The value of a whole offer at a multiplier (gold at face value), summed wide so
    // no offer can overflow it.
    static long long OfferPrice(const List& offer, float multiplier);
    // Whether `container` still holds everything its offer names, each thing once: the
    // goods in its purse, every item in its inventory.
    static bool OfferHeld(ContainerObject& container);
    // Hands the element to another container: goods leave this container's purse for
    // the target's, an item is taken by the target.
    void MoveTo(int targetContainerID) const;

    // Moves an element between two lists of the same container; goods move whole up to
    // 10, larger stacks by `maxCount` at a time.
    static void MoveToOtherCollection(const std::shared_ptr<TradeElement>& element, List& currentCollection,
                                      List& targetCollection, int maxCount);

  private:
    TradeElemTypes _tradeElemType;
    int _id = -1;
    CollectebleTypes _collectType = CollectebleTypes::golds;
    int _collectebleCount = 0;
    int _containerID = -1;
};

}  // namespace QVTPC
