// Voices of characters.
#include "character/BaseVoiceController.hpp"

#include <random>

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/audio/Sounds.hpp"
#include "environment/AudioSystem.hpp"

namespace QVTPC {

namespace {

// Voices draw from their own random source: they are sounds only, and taking numbers from
// the game's source would change every roll of the fight they accompany.
std::minstd_rand& VoiceRandom() {
    static std::minstd_rand source(0x70CEu);
    return source;
}

}  // namespace

BaseVoiceController::BaseVoiceController(CharacterController& controller) : controller_(controller) {}

BaseVoiceController::~BaseVoiceController() {
    Stop();
}

void BaseVoiceController::Start() {
    if (token_) return;
    token_ = controller_.AvalibleActions().OnActions.Subscribe([this](CCSingleActions a) { OnAction(a); });
}

void BaseVoiceController::Stop() {
    if (!token_) return;
    controller_.AvalibleActions().OnActions.Unsubscribe(token_);
    token_ = 0;
}

void BaseVoiceController::OnAction(CCSingleActions action) {
    LifeObject* life = controller_.AvalibleActions().Params();
    if (!life) return;
    const auto* clips = GameDataBase::GetPhrasesForAction(*life, static_cast<std::int32_t>(action));
    if (!clips || clips->empty()) return;
    const std::string* phrase =
        &(*clips)[std::uniform_int_distribution<std::size_t>(0, clips->size() - 1)(VoiceRandom())];
    const engine::Vector3 at = life->Position();
    if (auto clip = engine::Sounds::Get(*phrase)) baseLogic::Audio::AudioSystem::PlayEffect(std::move(clip), at);
    if (OnSpoken) OnSpoken(*phrase, at);
}

}  // namespace QVTPC
