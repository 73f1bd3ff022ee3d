// Trade elements: value and hand-over of one item or amount of goods.
#include "objects/TradeElement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "core/records/ContainerObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/settings/GlobalSettings.hpp"

namespace QVTPC {

// The kind set here decides which fields count: an item element keeps the default goods type and a
// count of 0, which must not be read as gold.
TradeElement::TradeElement(int containerID, int uniqID)
    : _tradeElemType(TradeElemTypes::takebleItem), _id(uniqID), _containerID(containerID) {}

TradeElement::TradeElement(int containerID, CollectebleTypes type, int count)
    : _tradeElemType(TradeElemTypes::collecteble),
      _collectType(type),
      _collectebleCount(count),
      _containerID(containerID) {}

// The record is looked up on each call, because the element holds only an id and the item can
// leave the registry during a trade.
int TradeElement::PrefubId() const {
    if (_tradeElemType != TradeElemTypes::takebleItem) return -1;
    const auto* r = lookup::Find(_id);
    return r ? r->PrefubId() : -1;
}

int TradeElement::GetPrice(float multiplier) const {
    const auto& gp = GlobalSettings::Inst().GPSettings;
    double a = 0.0;
    double m = multiplier;
    if (_tradeElemType == TradeElemTypes::takebleItem) {
        const auto* r = lookup::Find(_id);
        a = r ? r->GetPrice() : 0;
    } else if (_collectType == CollectebleTypes::arrows) {
        a = static_cast<double>(_collectebleCount) * gp.ArrowsCost;
    } else if (_collectType == CollectebleTypes::bolts) {
        a = static_cast<double>(_collectebleCount) * gp.BoltsCost;
    } else {
        // One gold is worth one whatever the multiplier, so money is neither marked up nor down.
        a = _collectebleCount;
        m = 1.0;
    }
    // Fractions are dropped: a price of 25 at multiplier 0.5 is 12.5 and becomes 12.
    const double price = std::trunc(m * a);
    // Written as a negation so that NaN also ends at 1, along with zero, negative values and an
    // item whose record is gone.
    if (!(price > 1.0)) return 1;
    // Converting a double beyond the int range is undefined, so large values stop here first.
    if (price >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(price);
}

long long TradeElement::OfferPrice(const List& offer, float multiplier) {
    long long sum = 0;
    // Each element is truncated and raised to 1 before adding, so two items of price 5 at 0.5 give
    // 2 + 2 = 4, not 5.
    for (const auto& e : offer)
        if (e) sum += e->GetPrice(multiplier);
    return sum;
}

bool TradeElement::OfferHeld(ContainerObject& c) {
    std::map<CollectebleTypes, long long> goods;
    std::set<int> items;
    for (const auto& e : c.SelectedTradeElements()) {
        if (!e || e->_containerID != c.UniqID()) return false;
        if (e->_tradeElemType == TradeElemTypes::collecteble) {
            // A negative count would lower the sum below and hide an excess in another element of
            // the same type.
            if (e->_collectebleCount <= 0) return false;
            goods[e->_collectType] += e->_collectebleCount;
            continue;
        }
        auto* item = lookup::FindAs<TakebleObject>(e->_id);
        // The item's own holder and the container's inventory must agree, and the failed insert
        // rejects an id listed twice.
        if (!item || item->TakedBy() != c.UniqID() || !c.Contain(e->_id) || !items.insert(e->_id).second)
            return false;
    }
    // Goods are checked as totals per type: two elements of 60 arrows each pass alone against a
    // purse of 100, but their 120 do not.
    for (const auto& [type, count] : goods)
        if (count > c.GetCollectebleCount(type)) return false;
    return true;
}

void TradeElement::MoveTo(int targetContainerID) const {
    if (_tradeElemType == TradeElemTypes::collecteble) {
        auto* from = lookup::FindAs<ContainerObject>(_containerID);
        auto* to = lookup::FindAs<ContainerObject>(targetContainerID);
        // Both ends are resolved before either purse changes, so a missing target cannot make the
        // goods disappear.
        if (!from || !to) return;
        from->RemoveCollectebleCount(_collectType, _collectebleCount);
        to->AddCollectebleCount(_collectType, _collectebleCount);
        return;
    }
    // StartUse also takes the item out of its present holder's inventory and may equip it on the
    // taker. A negative target id would drop the item instead.
    if (auto* item = lookup::FindAs<TakebleObject>(_id)) item->StartUse(targetContainerID);
}

void TradeElement::MoveToOtherCollection(const std::shared_ptr<TradeElement>& elementRef,
                                         List& currentCollection, List& targetCollection, int maxCount) {
    // Held here: the caller's reference may be the list's own slot, which the erase frees.
    const std::shared_ptr<TradeElement> element = elementRef;
    if (!element) return;
    // Matches the same shared object, not an equal one, so an element that is not in this list
    // moves nothing.
    auto it = std::find(currentCollection.begin(), currentCollection.end(), element);
    if (it == currentCollection.end()) return;
    if (element->_tradeElemType == TradeElemTypes::takebleItem) {
        currentCollection.erase(it);
        targetCollection.push_back(element);
        return;
    }
    int moved = element->_collectebleCount;
    // At 10 or fewer the whole element goes and maxCount is ignored. A stack of 25 with maxCount
    // 10 moves 10, then 10, then the last 5.
    if (moved <= 10) {
        currentCollection.erase(it);
    } else {
        moved = std::min(maxCount, moved);
        element->_collectebleCount -= moved;
    }
    // Goods of one type merge into the element already there, so repeated moves don't add entries.
    for (auto& e : targetCollection) {
        if (e && e->_tradeElemType == TradeElemTypes::collecteble &&
            e->_collectType == element->_collectType) {
            e->_collectebleCount += moved;
            return;
        }
    }
    // A new element is needed because the old one may stay in the source list with the remainder;
    // sharing it would tie both counts together.
    targetCollection.push_back(
        std::make_shared<TradeElement>(element->_containerID, element->_collectType, moved));
}

}  // namespace QVTPC
