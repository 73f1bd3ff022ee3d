// Anything with an inventory of item identities (newest first) and a purse of
// countable goods (gold, arrows, bolts). Only the container side of the carried-by
// link is saved; items find their container again after loading.
#pragma once

#include <memory>
#include <vector>

#include "core/records/Event.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/SlotDictionary.hpp"

namespace QVTPC {

class TradeElement;
class ContainerObject;

// The trade rules (filling the offer lists, carrying out a confirmed exchange) belong to
// the trading layer, which installs itself here. Without it the offer lists stay empty
// and a confirmed exchange only ends the use.
class ITradeRules {
  public:
    virtual ~ITradeRules() = default;
    virtual void BuildContainerOffer(ContainerObject& container) = 0;
    virtual void Exchange(ContainerObject& container, ContainerObject& user) = 0;
};

class ContainerObject : public InteractiveObject {
  public:
    using CollectebleTypes = enums::CollectebleTypes;

    ContainerObject(int uniqID, int prefubID, const engine::Vector3& pos, const engine::Quaternion& rot);
    explicit ContainerObject(ForDeserialize);

    void InitAfterDeserialize() override;

  protected:
    std::vector<ActionAndDescription> GenerateActionsForUser(int userID) override;

  public:
    void StartActionByUser(InteractionType interactionType) override;

    // ---- virtual operations introduced here -------------------------------------
    virtual void GeneratePosibleTradeElements();

    // ---- inventory ----------------------------------------------------------------
    // A copy of the inventory, newest first.
    std::vector<int> Inventory() const { return _inventory; }
    const std::vector<int>& InventoryRef() const { return _inventory; }
    bool Contain(int id) const;
    std::vector<int> GetItemsByPrefubId(int prefubId) const;
    // Inserts an item at the front (nothing if already held) and raises OnTake. A goods
    // pile is not kept as an item: its count goes into the purse and the pile leaves
    // the world.
    void AddToInventar(int id);
    void RemoveFromInventar(int id);

    int GetCollectebleCount(CollectebleTypes type);
    void AddCollectebleCount(CollectebleTypes type, int count);
    // No lower bound: callers check the count first.
    void RemoveCollectebleCount(CollectebleTypes type, int count);
    bool IsConteinerEmpty() const;
    const SlotDictionary<CollectebleTypes, int>& CollectebleInventar() const { return _collectebleInventar; }

    std::vector<std::shared_ptr<TradeElement>>& PosibleTradeElements() { return _posibleTradeElements; }
    std::vector<std::shared_ptr<TradeElement>>& SelectedTradeElements() { return _selectedTradeElements; }

    static void SetTradeRules(ITradeRules* rules) { tradeRules = rules; }
    static ITradeRules* TradeRules() { return tradeRules; }

    Event<int> OnTake;
    Event<int> OnDrop;

  protected:
    friend struct RecordAccess;

    std::vector<std::shared_ptr<TradeElement>> _posibleTradeElements;
    std::vector<std::shared_ptr<TradeElement>> _selectedTradeElements;

  private:
    static inline ITradeRules* tradeRules = nullptr;

    std::vector<int> _inventory;
    SlotDictionary<CollectebleTypes, int> _collectebleInventar;
};

}  // namespace QVTPC
