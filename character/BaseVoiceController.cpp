// Voices of characters.
#include "character/BaseVoiceController.hpp"

#include "character/CharacterController.hpp"
#include "combat/CharContrActions.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/LifeObject.hpp"
#include "engine/audio/Sounds.hpp"
#include "environment/AudioSystem.hpp"

namespace QVTPC {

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
    const std::string* phrase = GameDataBase::GetAudioEffectForAction(*life, static_cast<std::int32_t>(action));
    if (!phrase) return;
    const engine::Vector3 at = life->Position();
    if (auto clip = engine::Sounds::Get(*phrase)) baseLogic::Audio::AudioSystem::PlayEffect(std::move(clip), at);
    if (OnSpoken) OnSpoken(*phrase, at);
}

}  // namespace QVTPC
