// Handlers, the round robin, the corpse cleaner and the scene objects of near records.
#include "simulation/ObjectsHandlers.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/platform/Log.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Time.hpp"

namespace QVTPC {

namespace {

// Handlers dropped while the round robin runs one of them are freed after the step.
std::vector<std::unique_ptr<BaseObjectHandler>>& Graveyard() {
    static std::vector<std::unique_ptr<BaseObjectHandler>> g;
    return g;
}
// Counts nested WithGraveyardHeld calls: 0 outside handler steps, 1 inside Update or Visit, 2 when
// a step calls Visit itself. OnDestroy and RemoveAll read it to decide whether a dropped handler
// is parked or freed at once.
int updateDepth = 0;

// Runs handler steps with the graveyard held: a handler dropped by a step stays alive
// until the outermost step is over, also when a step throws.
template <class Steps>
void WithGraveyardHeld(Steps&& steps) {
    ++updateDepth;
    try {
        steps();
    } catch (...) {
        --updateDepth;
        Graveyard().clear();
        throw;
    }
    // With a Visit nested in an Update, the inner call takes the depth from 2 to 1 and leaves the
    // graveyard alone; the outer call takes it to 0 and frees it.
    if (--updateDepth == 0) Graveyard().clear();
}

// Keeps a character's body on its record's pose until a controller drives the body.
class RecordPoseFollower : public engine::Component {
  public:
    void FixedUpdate() override {
        // A dynamic body is driven by its controller, which moves the record instead.
        if (auto* body = node()->GetComponent<engine::Rigidbody>(); body && !body->isKinematic()) return;
        int id = RecordView::IdOf(node());
        if (auto* r = TPCObjectsManager::Get(id)) {
            // Only the position is copied, and only when it differs, so a resting character's node
            // is not written at every physics step.
            if (!(node()->position() == r->Position())) node()->SetPosition(r->Position());
        }
    }
};

}  // namespace

// ---- BaseObjectHandler ------------------------------------------------------------

BaseObjectHandler::BaseObjectHandler(int id, BaseTPCGameObject& record, double currentTime, bool isVisible)
    : _id(id), _tpcGameObj(&record), _lastTimeUpdate(currentTime), _isVisible(isVisible) {
    // Null for records that are not living beings; UpdateBase takes that as the sign to skip the
    // corpse cleaner.
    _lifeObject = dynamic_cast<LifeObject*>(&record);
}

// The elapsed time is taken in double and narrowed to float only after scaling. A previous visit
// at 10.0, a current time of 10.5 and a multiplier of 100 give a deltaTime of 50.
void BaseObjectHandler::SetCurrentTime(double currentTime) {
    float deltaTime = static_cast<float>((currentTime - _lastTimeUpdate) * UpdateTimeMultiplier);
    _tpcGameObj->Update(deltaTime);
    // Stored before the steps run, so a step that visits this same handler again with the same
    // time gets a deltaTime of 0 instead of counting the period twice.
    _lastTimeUpdate = currentTime;
    if (_isVisible)
        UpdateVisible(deltaTime);
    else
        UpdateUnvisible(deltaTime);
    UpdateBase(deltaTime);
}

void BaseObjectHandler::UpdateUnvisible(float deltaTime) {
    _unvisibleUpdater(deltaTime);
}
void BaseObjectHandler::UpdateVisible(float deltaTime) {
    _visibleUpdater(deltaTime);
}

void BaseObjectHandler::UpdateBase(float deltaTime) {
    // The corpse cleaner comes first; once it has removed the record, the other steps
    // have nothing left to act on.
    if (_lifeObject) {
        LifeCleaner(deltaTime);
        // The pointer is compared as well as the identity, since the identity could by now belong
        // to another record. If the removal dropped this handler, the graveyard still keeps its
        // members readable here.
        if (!TPCObjectsManager::Get(_id) || TPCObjectsManager::Get(_id) != _tpcGameObj) return;
    }
    _baseUpdater(deltaTime);
}

void BaseObjectHandler::OnDestroy() {
    _unvisibleUpdater.Clear();
    _visibleUpdater.Clear();
    _baseUpdater.Clear();
}

void BaseObjectHandler::LifeCleaner(float) {
    // The player's record is never cleared: identity 0 must stay the player, and a dead
    // player is still revived from it.
    if (_id == 0) return;
    LifeObject& life = *_lifeObject;
    // A corpse stays while someone is using it or anything is left in its container. The test is
    // repeated at each visit, so it goes at the first visit that finds it unused and empty.
    if (!life.IsDead() || life.CurrentUserID() != -1 || !life.IsConteinerEmpty()) return;
    // Removal goes by identity, so this makes sure the registry entry is still this handler's own
    // record.
    if (TPCObjectsManager::Get(_id) != _tpcGameObj) return;
    TPCObjectsManager::Remove(_id);
}

// ---- HumanoidObjectHandler --------------------------------------------------------

HumanoidObjectHandler::HumanoidObjectHandler(int id, HumanoidObject& record, double currentTime,
                                             bool isVisible)
    : BaseObjectHandler(id, record, currentTime, isVisible), _humanoid(&record) {}

void HumanoidObjectHandler::OnDestroy() {
    // The list is moved out before it runs, so a cleanup step may touch _onDestroy without
    // upsetting the loop, and a second OnDestroy finds nothing to repeat. The base class clears
    // its events afterwards.
    auto steps = std::move(_onDestroy);
    _onDestroy.clear();
    for (auto& s : steps)
        if (s) s();
    BaseObjectHandler::OnDestroy();
}

// ---- RecordView / CharacterViewFactory -------------------------------------------

int RecordView::IdOf(const engine::Node* node) {
    const RecordView* v = node ? node->GetComponentInParent<RecordView>(true) : nullptr;
    return v ? v->Id : -1;
}

// Clears all three lists first, so a repeated call does not double the default step. Steps added
// earlier by other subsystems are lost too, so they have to be added after this call.
void CharacterViewFactory::InstallDefaults() {
    Reset();
    CharacterSteps.push_back([](engine::Node& character, engine::Node*, LifeObject&) {
        character.SetLayer(1);
        auto& capsule = character.AddComponent<engine::CapsuleCollider>();
        capsule.SetRadius(0.35f);
        capsule.SetHeight(1.8f);
        // The centre lies at half the height of 1.8, which puts the bottom of the capsule at the
        // node's origin: a record's position is the point at its feet.
        capsule.SetCenter({0.0f, 0.9f, 0.0f});
        auto& body = character.AddComponent<engine::Rigidbody>();
        body.SetIsKinematic(true);
        body.SetUseGravity(false);
        body.SetFreezeRotation(true);
        // The follower acts while the body is kinematic, so a controller takes over by clearing
        // that flag and need not remove the component.
        character.AddComponent<RecordPoseFollower>();
    });
}

void CharacterViewFactory::Reset() {
    CharacterSteps.clear();
    ItemSteps.clear();
    OtherSteps.clear();
}

// ---- ObjectsHandlers --------------------------------------------------------------

void ObjectsHandlers::OnCreated(int id) {
    if (_baseHandlers.contains(id))
        throw std::logic_error("ObjectsHandlers: identity " + std::to_string(id) + " already has a handler");
    BaseTPCGameObject* record = TPCObjectsManager::Get(id);
    if (!record) throw std::logic_error("ObjectsHandlers: no record " + std::to_string(id));
    // The clock starts at creation, so the first visit counts only the time since then and not the
    // whole run.
    double now = engine::Time::timeAsDouble();
    std::unique_ptr<BaseObjectHandler> h;
    if (auto* hum = dynamic_cast<HumanoidObject*>(record))
        h = std::make_unique<HumanoidObjectHandler>(id, *hum, now, false);
    else
        h = std::make_unique<BaseObjectHandler>(id, *record, now, false);
    // Taken before the move below, which leaves h empty.
    BaseObjectHandler& ref = *h;
    // The map holds a plain pointer for lookup while the list owns the handler. Both are filled
    // before OnHandlerMade, so a subscriber can already find the handler by identity.
    _baseHandlers.emplace(id, h.get());
    _baseHandlersList.push_back(std::move(h));
    OnHandlerMade(ref);
}

void ObjectsHandlers::OnDestroy(int id) {
    // Must come before the map entry is erased, because it looks the handler up there to clear its
    // visible flag.
    RemoveVisibleHandler(id);
    auto it = _baseHandlers.find(id);
    if (it == _baseHandlers.end()) return;
    BaseObjectHandler* h = it->second;
    _baseHandlers.erase(it);
    auto pos = std::find_if(_baseHandlersList.begin(), _baseHandlersList.end(),
                            [h](const auto& p) { return p.get() == h; });
    if (pos == _baseHandlersList.end()) return;
    auto index = static_cast<std::size_t>(pos - _baseHandlersList.begin());
    // Ownership leaves the list before the erase, so the handler outlives its entry and its
    // cleanup runs when lookups by this identity already find nothing.
    std::unique_ptr<BaseObjectHandler> owned = std::move(*pos);
    _baseHandlersList.erase(pos);
    // Keep the round robin on the handler that was next, so none is skipped.
    if (index < _currentUpdIndex) --_currentUpdIndex;
    owned->OnDestroy();
    if (updateDepth > 0) Graveyard().push_back(std::move(owned));
}

// Returns null without a record or scene, for an item somebody carries, for other records without
// a template object, and when building throws.
engine::Node* ObjectsHandlers::GenerateVisibleObject(int id) {
    BaseTPCGameObject* record = TPCObjectsManager::Get(id);
    if (!record || !_scene) return nullptr;
    engine::Scene& scene = *_scene;
    engine::Node* made = nullptr;
    try {
        if (auto* life = dynamic_cast<LifeObject*>(record)) {
            made = scene.CreateNode("Character");
            made->SetPosition(record->Position());
            made->SetRotation(record->Rotation());
            made->AddComponent<RecordView>().Id = id;
            engine::Node* view = nullptr;
            // A being gets its node even without a template object, so character steps must accept
            // a null view.
            if (const nlohmann::json* tmpl = record->GetPrefub()) view = scene.Instantiate(*tmpl, made);
            for (auto& step : CharacterViewFactory::CharacterSteps) step(*made, view, *life);
        } else if (auto* item = dynamic_cast<TakebleObject*>(record)) {
            if (item->TakedBy() >= 0) return nullptr;
            made = record->Instantiate(scene);
            made->SetName("MWeapon");
            made->SetPosition(record->Position());
            made->SetRotation(record->Rotation());
            made->AddComponent<RecordView>().Id = id;
            for (auto& step : CharacterViewFactory::ItemSteps) step(*made, *record);
        } else {
            if (!record->GetPrefub()) return nullptr;
            made = record->Instantiate(scene);
            made->SetName(record->Config() ? record->Config()->name : std::string("NewObject"));
            made->SetPosition(record->Position());
            made->SetRotation(record->Rotation());
            made->AddComponent<RecordView>().Id = id;
            for (auto& step : CharacterViewFactory::OtherSteps) step(*made, *record);
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError("Scene object of record " + std::to_string(id) + " failed: " + e.what());
        // Takes the half-built node away; made is still null if creating the node itself threw.
        if (made) scene.DestroyImmediate(made);
        return nullptr;
    }
    return made;
}

void ObjectsHandlers::AddVisibleHandler(int id) {
    auto it = _baseHandlers.find(id);
    if (it == _baseHandlers.end() || _visibleHandlers.contains(id)) return;
    // The entry is stored even when no object was made. Such a record counts as visible, Get
    // returns null for it, and no new attempt is made until the entry is removed.
    _visibleHandlers.emplace(id, engine::Handle<engine::Node>(GenerateVisibleObject(id)));
    it->second->SetIsVisible(true);
}

void ObjectsHandlers::RemoveVisibleHandler(int id) {
    auto vit = _visibleHandlers.find(id);
    if (vit != _visibleHandlers.end()) {
        // The node may already be gone or on its way out by another path, so it is destroyed only
        // if it still exists in a scene.
        if (engine::Node* n = vit->second.get(); n && n->scene() && !n->isDestroying())
            n->scene()->Destroy(n);
        _visibleHandlers.erase(vit);
    }
    if (auto it = _baseHandlers.find(id); it != _baseHandlers.end()) it->second->SetIsVisible(false);
}

void ObjectsHandlers::RemoveAll() {
    // Identities are copied first because RemoveVisibleHandler erases from the map being walked.
    std::vector<int> visible;
    for (auto& [id, _] : _visibleHandlers) visible.push_back(id);
    for (int id : visible) RemoveVisibleHandler(id);
    // The tables are emptied before any cleanup runs, so a cleanup step that calls back here meets
    // an empty table and not a half-cleared one.
    auto list = std::move(_baseHandlersList);
    _baseHandlersList.clear();
    _baseHandlers.clear();
    _currentUpdIndex = 0;
    for (auto& h : list) h->OnDestroy();
    if (updateDepth > 0)
        for (auto& h : list) Graveyard().push_back(std::move(h));
}

void ObjectsHandlers::Update() {
    Update(engine::Time::timeAsDouble());
}

void ObjectsHandlers::Update(double currentTime) {
    if (_baseHandlersList.empty()) return;
    WithGraveyardHeld([&] {
        for (int i = 0; i < HandlersPerFrame && !_baseHandlersList.empty(); ++i) {
            // With 12 handlers one call visits 0 to 4, the next 5 to 9, the third 10, 11, 0, 1 and
            // 2. With fewer than five, some are visited again in the same call with a deltaTime of
            // 0.
            if (_currentUpdIndex >= _baseHandlersList.size()) _currentUpdIndex = 0;
            BaseObjectHandler* h = _baseHandlersList[_currentUpdIndex].get();
            // Advanced before the visit, because the correction in OnDestroy expects the running
            // handler to lie behind the index.
            ++_currentUpdIndex;
            h->SetCurrentTime(currentTime);
        }
    });
}

// Uses up the time since the previous visit, so the next round-robin visit counts from here.
void ObjectsHandlers::Visit(int id, double currentTime) {
    BaseObjectHandler* h = GetHandler(id);
    if (!h) return;
    WithGraveyardHeld([&] { h->SetCurrentTime(currentTime); });
}

engine::Node* ObjectsHandlers::Get(int id) {
    auto it = _visibleHandlers.find(id);
    return it == _visibleHandlers.end() ? nullptr : it->second.get();
}

int ObjectsHandlers::GetID(const engine::Node* sceneObject) {
    if (!sceneObject) return -1;
    int id = RecordView::IdOf(sceneObject);
    // The identity counts only if the node is the table's object for that record or lies below it,
    // so a stray RecordView is not believed on its own.
    if (id >= 0 && Get(id) && (Get(id) == sceneObject || sceneObject->IsChildOf(Get(id)))) return id;
    // A node made outside the usual path: search the table.
    for (auto& [rid, h] : _visibleHandlers)
        if (h.get() == sceneObject) return rid;
    return -1;
}

BaseObjectHandler* ObjectsHandlers::GetHandler(int id) {
    auto it = _baseHandlers.find(id);
    return it == _baseHandlers.end() ? nullptr : it->second;
}

std::vector<int> ObjectsHandlers::Order() {
    std::vector<int> ids;
    ids.reserve(_baseHandlersList.size());
    for (auto& h : _baseHandlersList) ids.push_back(h->Id());
    return ids;
}

// Meant for use outside handler steps, as the graveyard is emptied whatever updateDepth says. The
// step lists of CharacterViewFactory are left as they are.
void ObjectsHandlers::Reset() {
    RemoveAll();
    Graveyard().clear();
    OnHandlerMade.Clear();
    BaseObjectHandler::UpdateTimeMultiplier = 1.0f;
    _scene = nullptr;
}

}  // namespace QVTPC
