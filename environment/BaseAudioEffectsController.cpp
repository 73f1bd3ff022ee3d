// World events to shared sounds.
#include "environment/BaseAudioEffectsController.hpp"

#include "character/GlobalTPCEvents.hpp"
#include "core/database/GameDataBase.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/platform/Random.hpp"
#include "environment/AudioSystem.hpp"

namespace QVTPC {
namespace {

using Set = std::vector<std::string> GameDataBase::BaseSoundEffects::*;

// Turns world events into sounds: OnEnable subscribes one handler per event, each bound to one
// sound set, and OnDisable removes them. When an event is raised, PlayFrom picks a name from that
// set, loads the clip and passes it to the AudioSystem. The set is held as a member pointer and
// looked up in the database at that moment, so subscribing does not need the database.
void PlayFrom(Set set) {
    const auto* sounds = GameDataBase::BaseSounds();
    if (!sounds) return;
    if (const std::string* name = BaseAudioEffectsController::PickName(sounds->*set))
        if (auto clip = engine::Sounds::Get(*name)) baseLogic::Audio::AudioSystem::PlayEffect(std::move(clip));
}

}  // namespace

// The result points into `set`, so it is valid only while that vector lives unchanged.
const std::string* BaseAudioEffectsController::PickName(const std::vector<std::string>& set) {
    if (set.empty()) return nullptr;
    return &set[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(set.size())))];
}

void BaseAudioEffectsController::OnEnable() {
    using S = GameDataBase::BaseSoundEffects;
    auto on = [this](Event<engine::Vector3>& ev, Set set) {
        // The event's position is dropped on purpose: PlayFrom uses the overload that plays at the
        // main camera.
        tokens_.push_back(ev.Subscribe([set](engine::Vector3) { PlayFrom(set); }));
    };
    on(GlobalTPCEvents::OnShootBow, &S::bowShoot);
    on(GlobalTPCEvents::OnShootCrossbow, &S::crosbowShoot);
    on(GlobalTPCEvents::OnAttackMellee, &S::attackMeleeWeapon);
    on(GlobalTPCEvents::OnLanding, &S::landing);
    on(GlobalTPCEvents::OnWaterSplash, &S::waterSplash);
}

void BaseAudioEffectsController::OnDisable() {
    // Must list the events in the order OnEnable subscribes to them, because token i is handed
    // back to event i.
    Event<engine::Vector3>* events[] = {&GlobalTPCEvents::OnShootBow, &GlobalTPCEvents::OnShootCrossbow,
                                        &GlobalTPCEvents::OnAttackMellee, &GlobalTPCEvents::OnLanding,
                                        &GlobalTPCEvents::OnWaterSplash};
    for (std::size_t i = 0; i < tokens_.size() && i < std::size(events); ++i) events[i]->Unsubscribe(tokens_[i]);
    tokens_.clear();
}

}  // namespace QVTPC
