// The scene component that binds the registry to the handler table: it makes and drops
// handlers as records come and go, runs the round robin each frame, shows the records
// near the player and hides the far ones once a second, and while the player sleeps
// hides everything but the player and lets all records run a hundred times faster.
// Every frame it offers the registry's proximity calculator a fresh snapshot when a
// cycle is due, so the near lists it shows from are one calculator cycle old at most.
// The scene holds exactly one, on the camera's node.
#pragma once

#include "core/records/Event.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class HumanoidObject;

class TPCObjectsPreHandler : public engine::Component {
  public:
    // The visibility distance; the root initializer sets it (30 m, 100 m in the tutorial).
    static inline float& DistForVisibleObj = TPCObjectsManager::DistForVisibleObj;
    static constexpr int PlayerID = 0;
    static constexpr float InitDelay = 0.5f;
    static constexpr float VisibilityPeriod = 1.0f;
    // Run a proximity cycle on the main thread before each periodic update, so that a
    // headless run sees the same near lists every time (the thread's cycles race the
    // loop); neither the per-frame snapshots nor the registry's queries hand the thread
    // one then, so the wall clock never decides when the tables change.
    static void SetSynchronousProximity(bool on) {
        _synchronousProximity = on;
        TPCObjectsManager::QueriesHandOverSnapshots = !on;
    }
    static bool SynchronousProximity() { return _synchronousProximity; }

    static bool SleepMode() { return _sleepMode; }
    HumanoidObject* PlayerHum() const { return _playerHum; }
    bool Initialized() const { return _initialized; }

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // Makes handlers for every registered record and starts the periodic update; runs by
    // itself 0.5 s after the component is created.
    void Init();
    // Shows the player's near records and hides the far ones (unless asleep).
    void ManualUpdate();
    // Chooses sleep mode from the player's current interaction.
    void OnPlayerInteraction();

    // Back to the start state of the statics (tests).
    static void ResetStatics();

  private:
    static inline bool _synchronousProximity = false;
    // Binds the player's record once it exists: moves to it, follows its interaction.
    void FindPlayer();
    void HandleCreated(int id);
    void ChooseHandlerForObject(int id);
    void HideAllAroundPlayer();
    void Unbind();

    HumanoidObject* _playerHum = nullptr;
    static inline bool _sleepMode = false;
    // While the player sleeps: the world clock's record and the player's bed, visited
    // every frame besides the round robin. A round of all handlers takes seconds, which
    // at the sleeping pace are hours of the clock: the clock would move in jumps of hours
    // and the bed would notice the morning (or the evening) that much too late.
    int _sleepClock = -1;
    int _sleepBed = -1;
    bool _initialized = false;
    Event<int>::Token _createdToken = 0;
    Event<int>::Token _removedToken = 0;
    Event<>::Token _interactionToken = 0;
};

}  // namespace QVTPC
