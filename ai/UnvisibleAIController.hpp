// The off-screen form of a humanoid's AI. A person far from the player has no body, no
// physics and no animation, yet it keeps doing its current job on the record alone, at
// the rate at which the object handlers visit it: it walks along the navigation route
// (at 1 unit per second, at most 3 units a visit, put down on the ground by a ray),
// settles fights by a blow every 10 s within 5 units, loots, eats, sleeps and takes.
//
// The controller runs the same slot switching as the on-screen one on the same job in
// the knowledge base; only its states differ. It is made with the humanoid's handler and
// lives as long as it, so a character that comes back off screen resumes the states it
// had (a stand-still count, the next blow's time) when its job still wants them.
#pragma once

#include <memory>

#include "ai/BaseAIStatesController.hpp"

namespace QVTPC {

class HumanoidObjectHandler;
class BaseObjectHandler;

class UnvisibleAIController : public BaseAIStatesController {
  public:
    explicit UnvisibleAIController(HumanoidObjectHandler& handler);

    std::unique_ptr<EntityAIState> CreateStates(AiStateTypes type) override;

    // The handler's off-screen step: the controller's update with the handler's elapsed
    // time, unless the person is the player (steered by its input) or its faction has
    // no life off screen.
    void UnvisibleUpdate(float deltaTime);

    HumanoidObjectHandler& HumanHandler() const { return _humanHandler; }

    // The humanoid's own clock: every elapsed time its handler was visited with, on
    // screen and off (so it runs a hundred times faster while the player sleeps, as the
    // rest of the record does). The off-screen fighter times its blows on it.
    double Clock() const { return _clock; }
    void AdvanceClock(float deltaTime);

    // Makes every new humanoid handler own a path finder and an off-screen controller
    // (idempotent).
    static void Install();
    // Gives the handler its path finder (1 s re-plan) and controller and adds the
    // off-screen step; answers the controller.
    static UnvisibleAIController& Attach(HumanoidObjectHandler& handler);

  private:
    HumanoidObjectHandler& _humanHandler;
    double _clock = 0.0;
};

}  // namespace QVTPC
