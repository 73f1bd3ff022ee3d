// The one audio system of the run: a music source that changes pieces by fading the old
// one out over up to a second and starting the new one at full volume, a pool of five
// positional effect sources used in turn (a sixth effect cuts off the oldest), one
// interface source without position, and its own listener, heard only while no main
// camera exists. A second audio system in a later scene removes itself. Its node holds
// the sources as children ("Music", "Effect" with "Effect (1)".."Effect (4)" copies
// made beside it, "Effect2D", "Listener"); children missing from the scene are made.
// Content form: { "type": "AudioSystem" }. The main menu's own audio system is made with
// "yieldsToLaterScenes": true: a world's audio system made while it runs takes over from it
// (the menu's goes quiet and steps aside) instead of removing itself as a duplicate.
//
// PlayOnStart plays a piece when it starts (menu music): { "type": "PlayOnStart",
// "clip": "music/menu" }.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace engine {
class AudioSource;
class AudioListener;
}  // namespace engine

namespace baseLogic::Audio {

class AudioSystem : public engine::Component {
  public:
    static constexpr int _sizeEffectPool = 5;

    static AudioSystem* Inst() { return _inst; }

    // No effect without an instance. A piece of nullptr fades the music out to silence.
    static void PlayMusic(std::shared_ptr<engine::AudioClip> sound);
    // At the main camera (the origin without one).
    static void PlayEffect(std::shared_ptr<engine::AudioClip> sound);
    static void PlayEffect(std::shared_ptr<engine::AudioClip> sound, const engine::Vector3& position);
    static void PlayEffect2D(std::shared_ptr<engine::AudioClip> sound);
    // Switches the audio system's node on or off (sources pause while off).
    static void SetActive(bool active);

    engine::AudioSource* Music() const { return _music; }
    engine::AudioSource* Effect2D() const { return _effect2D; }
    engine::AudioListener* Listener() const { return _listner; }
    const std::vector<engine::AudioSource*>& PoolEffects() const { return _poolEffects; }
    int CurrentIndexForEffect() const { return _currentIndexForEffect; }
    bool IsFading() const { return static_cast<bool>(_musicHandler); }
    const std::shared_ptr<engine::AudioClip>& MusicTarget() const { return _musikTargetClip; }

    bool YieldsToLaterScenes() const { return yields_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;

  private:
    void FadeStep();
    // Stops its music and stops being the instance (a later scene's system takes over).
    void StepAside();
    bool yields_ = false;

    static inline AudioSystem* _inst = nullptr;
    bool duplicate_ = false;
    engine::AudioListener* _listner = nullptr;
    engine::AudioSource* _music = nullptr;
    engine::AudioSource* _effectPrefub = nullptr;
    engine::AudioSource* _effect2D = nullptr;
    std::vector<engine::AudioSource*> _poolEffects;
    int _currentIndexForEffect = 0;
    std::function<void()> _musicHandler;
    std::shared_ptr<engine::AudioClip> _musikTargetClip;
};

class PlayOnStart : public engine::Component {
  public:
    void Start() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    std::shared_ptr<engine::AudioClip> _clip;
};

}  // namespace baseLogic::Audio
