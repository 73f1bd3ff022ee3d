// The job-to-states table and the slot switching shared by both forms of the AI.
#include "ai/BaseAIStatesController.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/records/HumanoidObject.hpp"

namespace QVTPC {

namespace {

// Every live controller by humanoid, oldest first. Controllers add and remove
// themselves, so the table never holds a dangling one.
std::unordered_map<int, std::vector<BaseAIStatesController*>>& Controllers() {
    static std::unordered_map<int, std::vector<BaseAIStatesController*>> table;
    return table;
}

}  // namespace

// The names stand in the order of the enum values, so a new state type needs both an entry here
// and a higher bound in the check below.
const char* EntityAIState::TypeName(AiStateTypes type) {
    static constexpr const char* kNames[] = {"entity",     "walkTo",      "walkinToComleter", "fightingMove",
                                             "fighting",   "lootAction",  "sleepAction",      "eat",
                                             "take",       "autoUse"};
    const auto v = static_cast<int>(type);
    return v >= 0 && v < 10 ? kNames[v] : "unknown";
}

// Both slots start with a plain idle state, so Update and Release can call through them without a
// null check. CreateStates cannot do this job here: during base construction a virtual call would
// reach the base version, not the derived one.
BaseAIStatesController::BaseAIStatesController(HumanoidObject& human)
    : _currentMoveState(std::make_unique<EntityAIState>()),
      _currentActionState(std::make_unique<EntityAIState>()),
      _human(human),
      _id(human.UniqID()) {
    Controllers()[_id].push_back(this);
}

// Works from the stored `_id` and not from `_human`, so it does not touch the record. Running
// states are destroyed without Breack; an owner that needs them to let go calls Release first.
BaseAIStatesController::~BaseAIStatesController() {
    auto& table = Controllers();
    auto it = table.find(_id);
    if (it == table.end()) return;
    std::erase(it->second, this);
    if (it->second.empty()) table.erase(it);
}

// When the newest controller is destroyed, the one registered before it answers again.
BaseAIStatesController* BaseAIStatesController::For(int id) {
    auto& table = Controllers();
    auto it = table.find(id);
    return it == table.end() || it->second.empty() ? nullptr : it->second.back();
}

BaseAIStatesController::WantedStates BaseAIStatesController::StatesForJob(AIJobTypes job) {
    using S = AiStateTypes;
    switch (job) {
        case AIJobTypes::none: return {S::entity, S::entity};
        // Both slots keep what they have, so the states of the previous job run on.
        case AIJobTypes::attackTarget: return {std::nullopt, std::nullopt};
        case AIJobTypes::sleep: return {S::walkTo, S::sleepAction};
        case AIJobTypes::goToHunting: return {S::walkTo, S::entity};
        case AIJobTypes::kill: return {S::fightingMove, S::fighting};
        case AIJobTypes::takeItem: return {S::walkTo, S::take};
        case AIJobTypes::lootContainer: return {S::walkTo, S::lootAction};
        case AIJobTypes::eat: return {S::entity, S::eat};
        case AIJobTypes::moveTo: return {S::walkTo, S::walkinToComleter};
        case AIJobTypes::autoActivateDialog: return {S::walkTo, S::autoUse};
    }
    // A job type a newer save may carry: stand idle rather than guess.
    return {S::entity, S::entity};
}

std::unique_ptr<EntityAIState> BaseAIStatesController::CreateStates(AiStateTypes) {
    return std::make_unique<EntityAIState>();
}

// Switches by type, not by job: going from takeItem to lootContainer keeps the same walkTo object
// running, without Breack or Start, and replaces only the action state.
void BaseAIStatesController::Apply(std::unique_ptr<EntityAIState>& slot, std::optional<AiStateTypes>& slotType,
                                   AiStateTypes wanted) {
    if (slotType == wanted) return;
    // The old state lets go before the new one is made, so the two never hold their registrations
    // together.
    slot->Breack();
    slotType = wanted;
    auto next = CreateStates(wanted);
    if (!next) next = std::make_unique<EntityAIState>();
    // Stored before Start, so that a state looking at its controller during Start finds itself in
    // the slot.
    slot = std::move(next);
    slot->Start();
}

void BaseAIStatesController::Update(float deltaTime) {
    if (_human.IsDead()) return;
    // The job is read once, before either state runs. If the movement state completes it, the old
    // action state still gets this update and the slots change on the next step.
    const WantedStates wanted = StatesForJob(_human.HumAiKnowelegeBase().CurrentAiJob().JobType());
    if (wanted.move) Apply(_currentMoveState, _moveSlotType, *wanted.move);
    if (wanted.action) Apply(_currentActionState, _actionSlotType, *wanted.action);
    _currentMoveState->Update(deltaTime);
    _currentActionState->Update(deltaTime);
}

// Clearing the slot types makes the next Update build fresh states even when the job is the same.
// Calling this twice does no harm, as the second call only breaks off idle states.
void BaseAIStatesController::Release() {
    _currentMoveState->Breack();
    _currentMoveState = std::make_unique<EntityAIState>();
    _moveSlotType.reset();
    _currentActionState->Breack();
    _currentActionState = std::make_unique<EntityAIState>();
    _actionSlotType.reset();
}

}  // namespace QVTPC
