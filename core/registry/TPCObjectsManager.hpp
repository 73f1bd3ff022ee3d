// The one registry of all world records. It hands out identities from a first-in
// first-out pool (0-9999, the player 0 first), creates records of every class and
// places them on the ground, finds them by identity or class, removes them, announces
// both through `OnCreated`/`OnRemoved`, and gives the whole list to the save code and
// takes a loaded list back.
//
// It also runs the proximity calculator: a background thread that, every 200 ms while
// queries keep coming (it stops 5 s after the last one), works out each living being's
// near and far records and each humanoid's objects in reach. The thread never touches a
// live record: the main thread copies the plain values it needs (identity, kind,
// position, rotation, carried-by, template factor, visibility distance) under the
// registry lock and hands that snapshot over when a cycle is due. The cycle is kept on
// the calculator's clock by `OfferSnapshot`, which the object handlers call every frame,
// so the tables are at most one cycle (plus a frame) old however rarely anyone queries;
// without that offer, a query hands one over once a cycle is a whole period overdue.
// Each table is published under its own lock as immutable arrays, so readers may keep
// what they got.
//
// Everything here is static and lives for the whole run; `Reset` empties it and stops
// the thread, `ResetForTests` also drops event handlers and restores the defaults.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/records/BaseTPCGameObject.hpp"
#include "core/records/Event.hpp"
#include "core/records/RecordEnums.hpp"
#include "core/registry/IdArray.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/math/Vector3.hpp"

namespace QVTPC {

class HumanoidObject;
class AllEatAnimalObj;
class ArmoredMonsterObject;
class WeaponObject;
class FoodObject;
class InteractiveObject;
class NoTradebleObject;
class HouseObject;
class CollectebleObjects;
class ArenaObject;
class KillQuestHandlerObject;
class WeatherObject;

class TPCObjectsManager {
  public:
    using Clock = std::chrono::steady_clock;

    // The identity space is 0 .. _maxObjsCount - 1.
    static constexpr int _maxObjsCount = 10000;
    // Reach for using an object, metres (strictly below counts).
    static constexpr float UseDistance = 3.0f;
    // Ground snap: a ray straight down from this height above the record, this long, on mask 1.
    static constexpr float GroundRayStartHeight = 1.0f;
    static constexpr float GroundRayLength = 3.0f;
    static constexpr int GroundLayerMask = 1;
    // The calculator's cycle and how long it runs on after the last query.
    static constexpr std::chrono::milliseconds CalculatorPeriod{200};
    static constexpr std::chrono::seconds CalculatorKeepAlive{5};

    // Raised after a record is registered / removed (main thread).
    static inline Event<int> OnCreated;
    static inline Event<int> OnRemoved;

    // ---- the whole list ---------------------------------------------------------
    // Every registered record in registry order after `InitBeforeSerialize` has run on
    // each; the same list object every time (valid until the next call).
    static const std::vector<BaseTPCGameObject*>& AllObjects();
    // Replaces the registry with `records` (new game or loaded slot): each is snapped
    // and registered in list order (raising `OnCreated`), the free identities become
    // those not used, ascending, then `InitAfterDeserialize` runs on each in list order.
    // A null record, an identity outside 0-9999 or a repeated identity throws
    // std::invalid_argument before anything changes.
    static void AllObjects(std::vector<std::unique_ptr<BaseTPCGameObject>> records);

    // ---- look-up ----------------------------------------------------------------
    static BaseTPCGameObject* Get(int id);
    template <typename T>
    static T* GetAs(int id) {
        return dynamic_cast<T*>(Get(id));
    }
    static std::vector<int> GetAll();
    // Records whose class is exactly T (`inheritance` false) or T or derived from it.
    template <typename T>
    static std::vector<T*> GetAll(bool inheritance) {
        std::vector<T*> out;
        Visit([&](BaseTPCGameObject* r) {
            if (inheritance) {
                if (auto* t = dynamic_cast<T*>(r)) out.push_back(t);
            } else if (typeid(*r) == typeid(T)) {
                out.push_back(static_cast<T*>(r));
            }
        });
        return out;
    }
    // Records whose class is exactly `type`.
    static std::vector<BaseTPCGameObject*> GetAll(const std::type_info& type);
    static std::size_t Count();

    // ---- removal ----------------------------------------------------------------
    // Calls `OnDestroy`, unregisters, frees the identity (to the back of the queue),
    // drops the record's reach list and raises `OnRemoved`. An unregistered identity
    // throws std::invalid_argument. The record object itself stays alive until
    // `CollectRemoved` (or the next replace-all/clear), so code still running on it
    // (a record that removes itself) is safe.
    static void Remove(int id);
    // Empties the registry and drops the free-identity queue; no events, the
    // calculator's tables are kept.
    static void ClearAll();
    // Frees removed records. Call it where no record code is running (once a frame).
    static void CollectRemoved();

    // ---- creation ---------------------------------------------------------------
    static HumanoidObject* CreatNewHuman(const engine::Vector3& pos, float yAxis, int prefubId);
    static AllEatAnimalObj* CreatNewAnimal(const engine::Vector3& pos, float yAxis, int prefubId);
    static ArmoredMonsterObject* CreatNewArmoredMonster(const engine::Vector3& pos, float yAxis,
                                                        int prefubId);
    static WeaponObject* CreatNewWeapon(const engine::Vector3& pos, const engine::Quaternion& rot,
                                        int prefubId);
    static FoodObject* CreatNewFood(const engine::Vector3& pos, const engine::Quaternion& rot, int prefubId);
    // A bed (`BedRepairIntrObj`) for `bed`, otherwise a chest (`LockedContainerObj`).
    static InteractiveObject* CreatNewInteractObject(enums::InterObjectTypes type, const engine::Vector3& pos,
                                                     const engine::Quaternion& rot, int prefubId);
    static NoTradebleObject* CreatNewNoTradeble(const engine::Vector3& pos, const engine::Quaternion& rot,
                                                int prefubId);
    static HouseObject* CreatNewHouseVolume(int prefubId);
    static CollectebleObjects* CreatNewCollectebleObj(const engine::Vector3& pos,
                                                      const engine::Quaternion& rot,
                                                      enums::CollectebleTypes type, int count, int prefubId);
    static ArenaObject* CreateArena();
    static KillQuestHandlerObject* CreateKillQuestHandler(std::vector<int> targetIds, int questIndex);
    // `dateTicks`: 100-nanosecond ticks since 0001-01-01.
    static WeatherObject* CreateWeather(std::int64_t dateTicks);

    // ---- proximity queries --------------------------------------------------------
    static bool CanBeUsedByDist(const BaseTPCGameObject& user, const BaseTPCGameObject& obj);
    // Nothing on mask 1 between 1 m above the character and the object.
    static bool IsVisible(int characterID, int objID);
    // Objects in the humanoid's reach list that are in sight.
    static std::vector<int> GetObjectsForUse(int characterID);
    // The first `maxIteractions` of the being's near list that are in sight.
    static std::vector<int> GetVisible(int characterID, int maxIteractions);
    // The being's near list, nearest first, or empty.
    static IdArray GetClosest(int characterID);
    // Every other record not in the being's near list, in registry order, or empty.
    static IdArray GetFarest(int characterID);

    // ---- visibility distance ------------------------------------------------------
    // The object handlers' visibility distance in metres (30, or 100 in the tutorial):
    // near lists take records within it times their template's factor. The root
    // initializer sets it when a game scene starts; it lives here, below both the root
    // initializer and the handlers, so that it is set whichever of them wakes first.
    // Main thread only (snapshots are taken there).
    static constexpr float DefaultDistForVisibleObj = 30.0f;
    static inline float DistForVisibleObj = DefaultDistForVisibleObj;

    // ---- calculator control (root initializer, tests) ----------------------------
    static bool IsCalculatorRunning();
    // Stops the thread and waits for it.
    static void StopCalculator();
    // One calculator cycle on the calling thread: snapshot, tables, publishing.
    static void RunCalculatorCycle();
    // Main thread, once a frame: when the calculator runs and its next cycle is due
    // (200 ms after the previous one on its clock) and it is not still busy with the
    // last snapshot, copies a fresh snapshot and hands it over. True when one was handed
    // over. It does not keep the calculator alive; only queries do.
    static bool OfferSnapshot();
    // Whether a query hands the calculator a snapshot once a cycle is a whole period
    // overdue. A deterministic loop (the headless game) refreshes the tables itself with
    // RunCalculatorCycle and turns this off: the wall clock must not decide when the
    // tables change.
    static inline bool QueriesHandOverSnapshots = true;
    // Waits until the calculator has published every snapshot handed to it, or has
    // stopped; false when `timeout` passed first. For runs that must see the same tables
    // every time (tests, a deterministic loop).
    static bool WaitForCalculator(std::chrono::milliseconds timeout);
    // The clock the keep-alive is measured on; null restores the steady clock. Stops
    // the calculator first.
    static void SetClock(std::function<Clock::time_point()> now);

    // Stops the calculator and empties everything: records (freed), identities,
    // tables. Event handlers and settings are kept.
    static void Reset();
    // `Reset`, and drops event handlers, restores the clock and the visibility distance.
    static void ResetForTests();

  private:
    static void Visit(const std::function<void(BaseTPCGameObject*)>& fn);
};

}  // namespace QVTPC
