// The base of every AI state of a humanoid, on screen and off: a state carries out one
// side of the current job (the movement or the action) and is told when it starts, on
// every step and when it is broken off because the job wants another state.
#pragma once

#include <cstdint>

namespace QVTPC {

class EntityAIState {
  public:
    enum class AiStateTypes : std::int32_t {
        entity = 0,
        walkTo = 1,
        walkinToComleter = 2,
        fightingMove = 3,
        fighting = 4,
        lootAction = 5,
        sleepAction = 6,
        eat = 7,
        take = 8,
        autoUse = 9,
    };

    EntityAIState() = default;
    virtual ~EntityAIState() = default;
    EntityAIState(const EntityAIState&) = delete;
    EntityAIState& operator=(const EntityAIState&) = delete;

    AiStateTypes AiStateType() const { return _aiStateType; }

    // ---- virtual operations, in slot order --------------------------------------------
    virtual void Start() {}
    virtual void Update(float deltaTime) { (void)deltaTime; }
    virtual void Breack() {}

    // The class name, for the `job` command and logs.
    virtual const char* StateName() const { return "EntityAIState"; }

    // The name of a state type ("walkTo", ...), "unknown" out of range.
    static const char* TypeName(AiStateTypes type);

  protected:
    AiStateTypes _aiStateType = AiStateTypes::entity;
};

using AiStateTypes = EntityAIState::AiStateTypes;

}  // namespace QVTPC
