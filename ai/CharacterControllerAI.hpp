// The brain of a non-player humanoid near the player: the component added next to the
// character controller when the humanoid's scene object is made. It owns a path finder
// and the on-screen state controller, which each physics step reads the current job
// and runs a movement state (writing the move and look vectors) and an action state
// (asking the action queue for stances, blows, dodges, using and eating), the way the
// player's input controller drives the player's body.
#pragma once

#include <memory>

#include "ai/BaseAIStatesController.hpp"
#include "ai/PathFinder.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class CharacterController;
class CharacterControllerAI;
class FractionConfig;
class HumanoidObject;

class VisibleAIStatesController : public BaseAIStatesController {
  public:
    VisibleAIStatesController(CharacterControllerAI& ai, HumanoidObject& human);
    std::unique_ptr<EntityAIState> CreateStates(AiStateTypes type) override;

  private:
    CharacterControllerAI& _ai;
};

class CharacterControllerAI : public engine::Component {
  public:
    // How often the route to a walk target is planned again.
    static constexpr float kReplanInterval = 1.0f;

    QVTPC::PathFinder& PathFinder() { return *_pathFinder; }
    CharacterController& Cc() const { return *_cc; }
    VisibleAIStatesController* AiControler() const { return _aiControler.get(); }
    HumanoidObject& Human() const;
    // The faction of the humanoid's template, or nullptr.
    const FractionConfig* Fraction() const;

    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // Gives every non-player humanoid's new scene object this brain.
    static void InstallViewStep();

  private:
    void Drop();

    std::unique_ptr<QVTPC::PathFinder> _pathFinder;
    CharacterController* _cc = nullptr;
    std::unique_ptr<VisibleAIStatesController> _aiControler;
    int _humanId = -1;
    mutable const FractionConfig* _fraction = nullptr;
    mutable bool _fractionLooked = false;
};

}  // namespace QVTPC
