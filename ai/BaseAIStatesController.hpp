// The state controller shared by the on-screen and the off-screen form of a humanoid:
// each step it reads the current job from the humanoid's knowledge base, makes sure the
// movement slot and the action slot run the states that job wants (breaking off a state
// whose type no longer fits and starting a fresh one made by `CreateStates`) and
// updates both. Both forms run this same logic on the same job; they differ only in the
// states they make.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "ai/EntityAIState.hpp"
#include "core/records/AIJobData.hpp"

namespace QVTPC {

class HumanoidObject;

class BaseAIStatesController {
  public:
    // The wanted movement and action state of a job; nullopt leaves the slot as it is.
    struct WantedStates {
        std::optional<AiStateTypes> move;
        std::optional<AiStateTypes> action;
    };

    explicit BaseAIStatesController(HumanoidObject& human);
    virtual ~BaseAIStatesController();
    BaseAIStatesController(const BaseAIStatesController&) = delete;
    BaseAIStatesController& operator=(const BaseAIStatesController&) = delete;

    // One step: nothing for a dead humanoid; otherwise switch the slots to the states of
    // the current job (movement first) and update the movement, then the action state.
    void Update(float deltaTime);

    // Breaks off both running states and puts idle ones in their place, so that their
    // registrations end before the owner goes (a scene object removed, a hand-over).
    void Release();

    // Makes a state of the given type; the base makes a plain idle state.
    virtual std::unique_ptr<EntityAIState> CreateStates(AiStateTypes type);

    static WantedStates StatesForJob(AIJobTypes job);

    EntityAIState& CurrentMoveState() const { return *_currentMoveState; }
    EntityAIState& CurrentActionState() const { return *_currentActionState; }
    HumanoidObject& Human() const { return _human; }

    // The controller running for the humanoid with identity `id` (the newest when a
    // hand-over briefly has two), or nullptr.
    static BaseAIStatesController* For(int id);

  protected:
    std::unique_ptr<EntityAIState> _currentMoveState;
    std::unique_ptr<EntityAIState> _currentActionState;
    HumanoidObject& _human;

  private:
    void Apply(std::unique_ptr<EntityAIState>& slot, std::optional<AiStateTypes>& slotType, AiStateTypes wanted);
    // The type each slot was last given (none before the first step, so that the first
    // step makes the form's own states, idle ones included); a state made for it may
    // report another type (an idle stand-in) and must still not be remade every step.
    std::optional<AiStateTypes> _moveSlotType;
    std::optional<AiStateTypes> _actionSlotType;
    int _id;
};

}  // namespace QVTPC
