// Brings the world records to life. Every registered record has one handler that
// advances its rules on a slow round robin (five handlers per frame, each by the whole
// time since its previous visit, times 100 while the player sleeps); records near the
// player also get a scene object (a "Character" for beings, an "MWeapon" for lying
// items, the template's object for the rest). The static table ObjectsHandlers owns the
// handlers and the scene objects; TPCObjectsPreHandler binds it to the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/records/BaseTPCGameObject.hpp"
#include "core/records/Event.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace QVTPC {

class LifeObject;
class HumanoidObject;
class PathFinder;
class UnvisibleAIController;

class BaseObjectHandler {
  public:
    // Factor on the elapsed time of every handler: 1 normally, 100 while the player sleeps.
    static inline float UpdateTimeMultiplier = 1.0f;
    static constexpr float SleepTimeMultiplier = 100.0f;

    BaseObjectHandler(int id, BaseTPCGameObject& record, double currentTime, bool isVisible);
    virtual ~BaseObjectHandler() = default;
    BaseObjectHandler(const BaseObjectHandler&) = delete;
    BaseObjectHandler& operator=(const BaseObjectHandler&) = delete;

    // ---- virtual operations, in slot order --------------------------------------
    // Advances the record by the time since the previous visit (times the multiplier),
    // then the visible or hidden steps, then the steps of every visit.
    virtual void SetCurrentTime(double currentTime);

  protected:
    virtual void UpdateUnvisible(float deltaTime);
    virtual void UpdateVisible(float deltaTime);
    virtual void UpdateBase(float deltaTime);

  public:
    // The handler is being dropped (its record left the registry or the table is cleared).
    virtual void OnDestroy();

    int Id() const { return _id; }
    BaseTPCGameObject& Record() const { return *_tpcGameObj; }
    LifeObject* Life() const { return _lifeObject; }
    bool IsVisible() const { return _isVisible; }
    void SetIsVisible(bool v) { _isVisible = v; }
    double LastTimeUpdate() const { return _lastTimeUpdate; }

    // Steps run while the record has no scene object / has one / at every visit.
    Event<float> _unvisibleUpdater;
    Event<float> _visibleUpdater;
    Event<float> _baseUpdater;

  protected:
    int _id;
    BaseTPCGameObject* _tpcGameObj;
    // Engine time (seconds) of the previous visit; kept in double so that a long run does
    // not lose the small steps of frequent visits.
    double _lastTimeUpdate;
    bool _isVisible;
    LifeObject* _lifeObject = nullptr;

  private:
    // Removes a dead, unused, emptied being other than the player from the registry.
    void LifeCleaner(float deltaTime);
};

// The handler of every humanoid. The job generator, path finder and off-screen AI of the
// humanoid install their steps through ObjectsHandlers::OnHandlerMade; this class keeps
// the steps that belong to it and the off-screen switch.
class HumanoidObjectHandler : public BaseObjectHandler {
  public:
    HumanoidObjectHandler(int id, HumanoidObject& record, double currentTime, bool isVisible);
    HumanoidObject& Humanoid() const { return *_humanoid; }
    void OnDestroy() override;

    // The off-screen walk's path finder and the off-screen state controller. The AI layer
    // makes both when the handler is made (through OnHandlerMade) and the handler owns
    // them from then on; null in a world without that layer.
    QVTPC::PathFinder* PathFinder() const { return _pathFinder.get(); }
    UnvisibleAIController* AiController() const { return _aiController.get(); }
    void SetOffScreenAI(std::shared_ptr<QVTPC::PathFinder> pathFinder,
                        std::shared_ptr<UnvisibleAIController> aiController) {
        _pathFinder = std::move(pathFinder);
        _aiController = std::move(aiController);
    }

    // Cleanup run once by OnDestroy (subscriptions made by installed steps).
    std::vector<std::function<void()>> _onDestroy;

  private:
    HumanoidObject* _humanoid;
    // Shared pointers so that this folder needs neither class complete; nobody else
    // holds them.
    std::shared_ptr<QVTPC::PathFinder> _pathFinder;
    std::shared_ptr<UnvisibleAIController> _aiController;
};

// The identity of the record a scene object shows; put on the root of every scene
// object the table makes, so a touched or colliding node finds its record.
class RecordView : public engine::Component {
  public:
    int Id = -1;
    // The record of the nearest RecordView on the node or its ancestors, or -1.
    static int IdOf(const engine::Node* node);
};

// The one place where a record's scene object gets its components. Later subsystems
// (character controller, animation, brains, the item component) add their steps to
// these lists; each step runs in list order on every new scene object of that kind.
struct CharacterViewFactory {
    // (the "Character" node, the instantiated template child or nullptr, the record)
    using CharacterStep = std::function<void(engine::Node&, engine::Node*, LifeObject&)>;
    using ItemStep = std::function<void(engine::Node&, BaseTPCGameObject&)>;

    static inline std::vector<CharacterStep> CharacterSteps;
    static inline std::vector<ItemStep> ItemSteps;
    static inline std::vector<ItemStep> OtherSteps;

    // Installs the steps that exist today: a capsule body on the character layer (1),
    // kinematic so that records keep their pose until a controller drives it.
    static void InstallDefaults();
    static void Reset();
};

class ObjectsHandlers {
  public:
    // Raised after a handler is made (before its visibility is chosen); subsystems add
    // their per-handler steps here.
    static inline Event<BaseObjectHandler&> OnHandlerMade;

    // The scene in which scene objects are made (the pre-handler's).
    static void SetScene(engine::Scene* scene) { _scene = scene; }
    static engine::Scene* Scene() { return _scene; }

    static void OnCreated(int id);
    static void OnDestroy(int id);
    static void AddVisibleHandler(int id);
    static void RemoveVisibleHandler(int id);
    static void RemoveAll();
    // Five handler visits in round-robin order at the current engine time.
    static void Update();
    static void Update(double currentTime);
    // One visit of a record's handler outside the round robin (nothing when it has none).
    static void Visit(int id, double currentTime);

    static engine::Node* Get(int id);
    static int GetID(const engine::Node* sceneObject);
    static BaseObjectHandler* GetHandler(int id);
    static bool HasVisibleEntry(int id) { return _visibleHandlers.contains(id); }
    static std::size_t HandlerCount() { return _baseHandlersList.size(); }
    static std::size_t VisibleCount() { return _visibleHandlers.size(); }
    static std::size_t CurrentUpdIndex() { return _currentUpdIndex; }
    // Identities of the handlers in round-robin order.
    static std::vector<int> Order();

    static constexpr int HandlersPerFrame = 5;

    // RemoveAll, and back to the start state (tests).
    static void Reset();

  private:
    static engine::Node* GenerateVisibleObject(int id);

    static inline std::unordered_map<int, engine::Handle<engine::Node>> _visibleHandlers;
    static inline std::unordered_map<int, BaseObjectHandler*> _baseHandlers;
    static inline std::vector<std::unique_ptr<BaseObjectHandler>> _baseHandlersList;
    static inline std::size_t _currentUpdIndex = 0;
    static inline engine::Scene* _scene = nullptr;
};

}  // namespace QVTPC
