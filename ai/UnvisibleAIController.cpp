// The off-screen controller: its states by type, the handler's off-screen step and the
// installation on every humanoid handler.
#include "ai/UnvisibleAIController.hpp"

#include <cmath>

#include "ai/FractionConfig.hpp"
#include "ai/PathFinder.hpp"
#include "ai/UnvisAIStates.hpp"
#include "core/records/HumanoidObject.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

namespace {

Event<BaseObjectHandler&>::Token g_installToken = 0;

// The re-plan interval of the off-screen walk's path finder.
constexpr float kPathReplanSeconds = 1.0f;

}  // namespace

UnvisibleAIController::UnvisibleAIController(HumanoidObjectHandler& handler)
    : BaseAIStatesController(handler.Humanoid()), _humanHandler(handler) {}

std::unique_ptr<EntityAIState> UnvisibleAIController::CreateStates(AiStateTypes type) {
    switch (type) {
        case AiStateTypes::walkTo:
        case AiStateTypes::fightingMove:
            return std::make_unique<WalkToUnvisAIState>(_humanHandler);
        case AiStateTypes::walkinToComleter:
            return std::make_unique<WalkToCompleterUnvisAIState>(_humanHandler);
        case AiStateTypes::fighting:
            return std::make_unique<FightUnvisAIState>(_humanHandler);
        case AiStateTypes::lootAction:
            return std::make_unique<LootUnvisAIState>(_humanHandler);
        case AiStateTypes::sleepAction:
            return std::make_unique<SleepUnvisAIState>(_humanHandler);
        case AiStateTypes::eat:
            return std::make_unique<EatUnvisAIState>(_humanHandler);
        case AiStateTypes::take:
            return std::make_unique<TakeUnvisAIState>(_humanHandler);
        default:
            // Idle, and the dialog walk's second half: the conversation needs a body.
            return std::make_unique<EntityUnvisAIState>(_humanHandler);
    }
}

void UnvisibleAIController::AdvanceClock(float deltaTime) {
    if (std::isfinite(deltaTime) && deltaTime > 0.0f) _clock += deltaTime;
}

void UnvisibleAIController::UnvisibleUpdate(float deltaTime) {
    AdvanceClock(deltaTime);
    // The player's jobs have no executor: its body is steered by its input.
    if (_human.UniqID() == 0) return;
    const FractionConfig* fraction = Fractions::Of(_human);
    if (fraction && fraction->disableLifeSimulation) return;
    Update(deltaTime);
}

void UnvisibleAIController::Install() {
    ObjectsHandlers::OnHandlerMade.Unsubscribe(g_installToken);
    g_installToken = ObjectsHandlers::OnHandlerMade.Subscribe([](BaseObjectHandler& h) {
        if (auto* hh = dynamic_cast<HumanoidObjectHandler*>(&h)) Attach(*hh);
    });
}

UnvisibleAIController& UnvisibleAIController::Attach(HumanoidObjectHandler& handler) {
    auto pathFinder = std::make_shared<PathFinder>(kPathReplanSeconds);
    auto controller = std::make_shared<UnvisibleAIController>(handler);
    UnvisibleAIController* c = controller.get();
    handler.SetOffScreenAI(std::move(pathFinder), std::move(controller));
    // The handler owns the controller and clears these lists when it goes.
    handler._unvisibleUpdater.Subscribe([c](float dt) { c->UnvisibleUpdate(dt); });
    handler._visibleUpdater.Subscribe([c](float dt) { c->AdvanceClock(dt); });
    return *c;
}

}  // namespace QVTPC
