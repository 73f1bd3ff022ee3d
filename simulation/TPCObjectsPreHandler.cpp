// Registry events to handlers, per-frame round robin, visibility and sleep mode.
#include "simulation/TPCObjectsPreHandler.hpp"

#include "core/records/HumanoidObject.hpp"
#include "core/records/WeatherObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/SaveConditions.hpp"
#include "engine/scene/Node.hpp"
#include "engine/time/Time.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/WorldTrigger.hpp"

namespace QVTPC {

namespace {
bool IsSleepInteraction(enums::InteractionType t) {
    using T = enums::InteractionType;
    return t == T::sleepToNight || t == T::sleepToDay || t == T::sleepToRepair;
}
}  // namespace

void TPCObjectsPreHandler::Awake() {
    ObjectsHandlers::SetScene(scene());
    // The root initializer asks about no-save areas.
    SaveConditions::isSaveBlocked = [] { return NoSaveAreas::IsSaveBlocked(); };
    // Until the delayed Init has run, Update does no more than offer proximity snapshots.
    Invoke(InitDelay, [this] { Init(); });
}

void TPCObjectsPreHandler::Init() {
    // Init may run again on a live component, so old subscriptions and handlers go first;
    // otherwise each record event would be handled twice.
    Unbind();
    ObjectsHandlers::RemoveAll();
    ObjectsHandlers::SetScene(scene());
    // The first visibility choices below are measured from the pre-handler's position,
    // which must be the player's, not where the camera node was placed in the scene.
    FindPlayer();
    // Subscribed before the walk over existing ids, so a record created during the walk still gets
    // its handler.
    _createdToken = TPCObjectsManager::OnCreated.Subscribe([this](int id) { HandleCreated(id); });
    for (int id : TPCObjectsManager::GetAll()) HandleCreated(id);
    _removedToken = TPCObjectsManager::OnRemoved.Subscribe([](int id) { ObjectsHandlers::OnDestroy(id); });
    _initialized = true;
    // Old timers are dropped before the new one starts. A second Init would otherwise leave two
    // periodic updates running, and an Init called early would run again when the delay from Awake
    // ended.
    CancelInvoke();
    InvokeRepeating(0.0f, VisibilityPeriod, [this] { ManualUpdate(); });
}

void TPCObjectsPreHandler::HandleCreated(int id) {
    ObjectsHandlers::OnCreated(id);
    ChooseHandlerForObject(id);
}

void TPCObjectsPreHandler::ChooseHandlerForObject(int id) {
    // Tested before sleep mode, because the player stays visible while asleep.
    if (id == PlayerID) {
        ObjectsHandlers::AddVisibleHandler(id);
        return;
    }
    if (_sleepMode) {
        ObjectsHandlers::RemoveVisibleHandler(id);
        return;
    }
    BaseTPCGameObject* r = TPCObjectsManager::Get(id);
    // The comparison is strict: at a distance of 30, a record 29.9 away is shown and one at
    // exactly 30 is hidden. An id without a record counts as hidden.
    if (r && engine::Vector3::Distance(r->Position(), node()->position()) < DistForVisibleObj)
        ObjectsHandlers::AddVisibleHandler(id);
    else
        ObjectsHandlers::RemoveVisibleHandler(id);
}

void TPCObjectsPreHandler::ManualUpdate() {
    // Without this the next periodic update would show again what HideAllAroundPlayer hid.
    if (_sleepMode) return;
    if (_synchronousProximity) TPCObjectsManager::RunCalculatorCycle();
    for (int id : TPCObjectsManager::GetClosest(PlayerID)) ObjectsHandlers::AddVisibleHandler(id);
    for (int id : TPCObjectsManager::GetFarest(PlayerID))
        if (id != PlayerID) ObjectsHandlers::RemoveVisibleHandler(id);
}

void TPCObjectsPreHandler::HideAllAroundPlayer() {
    for (int id : TPCObjectsManager::GetClosest(PlayerID))
        if (id != PlayerID) ObjectsHandlers::RemoveVisibleHandler(id);
    for (int id : TPCObjectsManager::GetFarest(PlayerID))
        if (id != PlayerID) ObjectsHandlers::RemoveVisibleHandler(id);
}

void TPCObjectsPreHandler::OnPlayerInteraction() {
    // Worked out afresh at every interaction change, so falling asleep and waking take the same
    // path. Without a bound player the result is false, which is why the branch below can use
    // _playerHum unchecked.
    _sleepMode = _playerHum && IsSleepInteraction(_playerHum->CurrentInterInteractionHum());
    _sleepBed = _sleepClock = -1;
    if (_sleepMode) {
        HideAllAroundPlayer();
        BaseObjectHandler::UpdateTimeMultiplier = BaseObjectHandler::SleepTimeMultiplier;
        _sleepBed = _playerHum->CurrentInterObject();
        // The first weather record serves as the clock. With none, _sleepClock stays -1.
        if (const auto clocks = TPCObjectsManager::GetAll<WeatherObject>(true); !clocks.empty())
            _sleepClock = clocks.front()->UniqID();
    } else {
        BaseObjectHandler::UpdateTimeMultiplier = 1.0f;
    }
}

void TPCObjectsPreHandler::FindPlayer() {
    if (_playerHum) return;
    if (auto* p = TPCObjectsManager::GetAs<HumanoidObject>(PlayerID)) {
        _playerHum = p;
        node()->SetPosition(p->Position());
        _interactionToken = p->OnInteractionStateChanged.Subscribe([this] { OnPlayerInteraction(); });
        // The subscription reports only later changes, so a player who is already asleep when
        // bound, as after a load, is picked up by this direct call.
        OnPlayerInteraction();
    }
}

void TPCObjectsPreHandler::Update() {
    if (!_synchronousProximity) TPCObjectsManager::OfferSnapshot();
    if (!_initialized) return;
    ObjectsHandlers::Update();
    if (_sleepMode) {
        // The clock first, so the bed sees this frame's hour. Waking ends sleep mode.
        const double now = engine::Time::timeAsDouble();
        ObjectsHandlers::Visit(_sleepClock, now);
        // Tested again because visiting the clock can wake the player, and OnPlayerInteraction
        // then resets _sleepBed to -1.
        if (_sleepMode) ObjectsHandlers::Visit(_sleepBed, now);
    }
    // Compares addresses, since a new world's player has the same id 0. The old pointer may be
    // dangling here and must not be dereferenced.
    if (_playerHum && TPCObjectsManager::Get(PlayerID) != _playerHum) {
        // The player's record went away (a new world): look for it again.
        _playerHum = nullptr;
        // Dropped without unsubscribing, because the event was a member of the record that is
        // gone.
        _interactionToken = 0;
        _sleepMode = false;
        BaseObjectHandler::UpdateTimeMultiplier = 1.0f;
    }
    // Comes after the check above, so a new world's player is bound in the same frame the old one
    // is let go.
    FindPlayer();
}

void TPCObjectsPreHandler::LateUpdate() {
    TPCObjectsManager::CollectRemoved();
}

void TPCObjectsPreHandler::Unbind() {
    if (_createdToken) TPCObjectsManager::OnCreated.Unsubscribe(_createdToken);
    if (_removedToken) TPCObjectsManager::OnRemoved.Unsubscribe(_removedToken);
    // Unsubscribing touches the record itself, so it happens only while the registry still returns
    // this very object. Zero tokens mean not subscribed, which makes Unbind harmless before the
    // first Init.
    if (_interactionToken && _playerHum && TPCObjectsManager::Get(PlayerID) == _playerHum)
        _playerHum->OnInteractionStateChanged.Unsubscribe(_interactionToken);
    _createdToken = _removedToken = _interactionToken = 0;
    _playerHum = nullptr;
}

void TPCObjectsPreHandler::OnDestroy() {
    SaveConditions::isSaveBlocked = nullptr;
    Unbind();
    ObjectsHandlers::RemoveAll();
    // Cleared only if it is still this component's scene, so a scene set since by another
    // pre-handler is kept.
    if (ObjectsHandlers::Scene() == scene()) ObjectsHandlers::SetScene(nullptr);
    // Sleep mode and the multiplier are static and outlive the component; left alone, the next
    // scene would begin asleep and at the sleeping pace.
    _sleepMode = false;
    BaseObjectHandler::UpdateTimeMultiplier = 1.0f;
}

void TPCObjectsPreHandler::ResetStatics() {
    DistForVisibleObj = TPCObjectsManager::DefaultDistForVisibleObj;
    // Goes through the setter so that the registry's QueriesHandOverSnapshots is switched back on
    // too.
    SetSynchronousProximity(false);
    _sleepMode = false;
    BaseObjectHandler::UpdateTimeMultiplier = 1.0f;
}

}  // namespace QVTPC
