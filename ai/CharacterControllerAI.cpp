/*
 * Joins the body of a non-player humanoid to the state controller that drives it. InstallViewStep
 * registers a hook that adds the component to new scene objects; OnEnable then finds the body and
 * builds the controller, FixedUpdate runs it, and disabling or destroying the component takes it
 * down. The states are handed a reference to this component, so it must outlive them. The record
 * can disappear before the scene object does, which is why FixedUpdate and Drop check it first.
 */
#include "ai/CharacterControllerAI.hpp"

#include "ai/FractionConfig.hpp"
#include "ai/VisibleAIStates.hpp"
#include "character/CharacterController.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/ObjectsHandlers.hpp"

namespace QVTPC {

VisibleAIStatesController::VisibleAIStatesController(CharacterControllerAI& ai, HumanoidObject& human)
    : BaseAIStatesController(human), _ai(ai) {}

std::unique_ptr<EntityAIState> VisibleAIStatesController::CreateStates(AiStateTypes type) {
    using S = AiStateTypes;
    switch (type) {
        case S::walkTo: return std::make_unique<WalkToAIState>(_ai);
        case S::walkinToComleter: return std::make_unique<MoveToCompleterAIState>(_ai);
        case S::fightingMove: return std::make_unique<FightingMovingAIState>(_ai);
        case S::fighting: return std::make_unique<FightingAIState>(_ai);
        case S::lootAction: return std::make_unique<LootingAIState>(_ai);
        case S::sleepAction: return std::make_unique<SleepingAIState>(_ai);
        case S::eat: return std::make_unique<EatAIState>(_ai);
        case S::take: return std::make_unique<TakeAIState>(_ai);
        case S::autoUse: return std::make_unique<AutoUseAIState>(_ai);
        case S::entity: break;
    }
    // Idle gets an on-screen state of its own here, and a value outside the list ends up with it
    // as well.
    return std::make_unique<EntityCharAIState>(_ai);
}

// Needs a body with a living humanoid record; after an OnEnable that found none, `_cc` is null and
// this must not be called.
HumanoidObject& CharacterControllerAI::Human() const {
    return *_cc->HumanObj();
}

// The flag tells "not looked up yet" from "has no faction", so a null result is remembered too and
// not searched for again.
const FractionConfig* CharacterControllerAI::Fraction() const {
    if (!_fractionLooked) {
        _fraction = Fractions::Of(Human());
        _fractionLooked = true;
    }
    return _fraction;
}

void CharacterControllerAI::OnEnable() {
    _pathFinder = std::make_unique<QVTPC::PathFinder>(kReplanInterval);
    _cc = node()->GetComponent<CharacterController>();
    if (!_cc || !_cc->RecordAlive() || !_cc->HumanObj()) {
        // With `_cc` null, FixedUpdate returns at once and Drop skips Release.
        _cc = nullptr;
        return;
    }
    // Remembered so that FixedUpdate can notice when the body has been given another record.
    _humanId = _cc->HumanObj()->UniqID();
    _fractionLooked = false;
    _aiControler = std::make_unique<VisibleAIStatesController>(*this, *_cc->HumanObj());
}

// Runs on disabling and again on destruction; the second call finds no controller and does
// nothing.
void CharacterControllerAI::Drop() {
    // The running states let go of what they hold (the damage subscription, the
    // player's attacker list) while the body and the record still exist.
    if (_aiControler && _cc && _cc->RecordAlive()) _aiControler->Release();
    _aiControler.reset();
}

void CharacterControllerAI::OnDisable() {
    Drop();
}

void CharacterControllerAI::OnDestroy() {
    Drop();
}

void CharacterControllerAI::FixedUpdate() {
    if (!_aiControler || !_cc) return;
    // A record that left the registry (or was replaced) is not ours to drive.
    if (!_cc->RecordAlive() || !_cc->HumanObj() || _cc->HumanObj()->UniqID() != _humanId) {
        // Dropped without Release, since breaking off the states would let them act on a record
        // that is no longer theirs.
        _aiControler.reset();
        return;
    }
    // Steering from the command channel overrides the brain until it lets go.
    if (_cc->Steered()) return;
    _aiControler->Update(CharacterController::FixedStep());
}

// Each call appends another hook, but the test for an existing brain keeps a character from
// getting two. The CharacterController must already be on the node when the hook runs, or no brain
// is added.
void CharacterControllerAI::InstallViewStep() {
    CharacterViewFactory::CharacterSteps.push_back([](engine::Node& character, engine::Node*, LifeObject& record) {
        if (record.UniqID() == GlobalSettings::PlayerUniqID || !dynamic_cast<HumanoidObject*>(&record)) return;
        if (!character.GetComponent<CharacterController>() || character.GetComponent<CharacterControllerAI>()) return;
        character.AddComponent<CharacterControllerAI>();
    });
}

}  // namespace QVTPC
