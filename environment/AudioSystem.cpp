// Music fade, the effect pool and the listener switch.
#include "environment/AudioSystem.hpp"

#include "engine/audio/AudioDevice.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Time.hpp"
#include "environment/AudioVolumSetter.hpp"

namespace baseLogic::Audio {
namespace {

// The child `name` of `parent` with an AudioSource, made when missing.
engine::AudioSource* SourceChild(engine::Node& parent, const char* name, bool spatial, const char* output,
                                 bool loop) {
    engine::Node* n = nullptr;
    // The loop does not stop at a match, so of several children with the same name the last one is
    // used.
    for (const auto& ch : parent.children())
        if (ch->name() == name) n = ch.get();
    if (!n) n = parent.scene()->CreateNode(name, &parent);
    auto* s = n->GetComponent<engine::AudioSource>();
    // The given settings apply only to a source made here; one that came with the scene keeps its
    // own.
    if (!s) {
        s = &n->AddComponent<engine::AudioSource>();
        s->SetSpatial(spatial);
        s->SetOutput(output);
        s->SetLoop(loop);
    }
    return s;
}

}  // namespace

// Claims the instance, then finds or makes the child sources and the listener. Everything below
// the duplicate check runs only for the system that becomes the instance.
void AudioSystem::Awake() {
    // StepAside clears _inst, so the duplicate check below then fails and this system takes over.
    if (_inst && _inst != this && _inst->yields_) _inst->StepAside();
    if (_inst && _inst != this) {
        // Set so that Update does nothing should it still run before the node is gone.
        duplicate_ = true;
        scene()->Destroy(node());
        return;
    }
    _inst = this;
    engine::AudioOutput::Open();
    if (!node()->GetComponent<AudioVolumSetter>()) node()->AddComponent<AudioVolumSetter>();

    engine::Node& self = *node();
    _music = SourceChild(self, "Music", false, "Music", true);
    _effectPrefub = SourceChild(self, "Effect", true, "Sound", false);
    _effect2D = SourceChild(self, "Effect2D", false, "Sound", false);
    engine::Node* listener = nullptr;
    for (const auto& ch : self.children())
        if (ch->name() == "Listener") listener = ch.get();
    if (!listener) listener = scene()->CreateNode("Listener", &self);
    _listner = listener->GetComponent<engine::AudioListener>();
    if (!_listner) _listner = &listener->AddComponent<engine::AudioListener>();

    _poolEffects.clear();
    // The template is itself the first pool entry, so the loop starts at 1 and makes four copies
    // for a pool of five. Volume and distances set on the template in the scene carry over to
    // them.
    _poolEffects.push_back(_effectPrefub);
    for (int i = 1; i < _sizeEffectPool; ++i) {
        engine::Node* copy = scene()->CreateNode("Effect (" + std::to_string(i) + ")", &self);
        auto& s = copy->AddComponent<engine::AudioSource>();
        s.SetSpatial(_effectPrefub->spatial());
        s.SetOutput(_effectPrefub->output());
        s.SetVolume(_effectPrefub->volume());
        s.SetDistances(_effectPrefub->minDistance(), _effectPrefub->maxDistance());
        copy->SetLocalPosition(_effectPrefub->node()->localPosition());
        _poolEffects.push_back(&s);
    }
    _currentIndexForEffect = 0;
}

void AudioSystem::OnDestroy() {
    // A duplicate, or a system that stepped aside, must not clear the pointer of the one now in
    // charge.
    if (_inst == this) _inst = nullptr;
}

void AudioSystem::StepAside() {
    if (_music) _music->Stop();
    _musicHandler = nullptr;
    _musikTargetClip = nullptr;
    duplicate_ = true;  // its frames do nothing from now on
    // Update no longer touches the listener once duplicate_ is set, so it has to be switched off
    // here.
    if (_listner) _listner->SetEnabled(false);
    if (_inst == this) _inst = nullptr;
}

void AudioSystem::ConfigureAt(const nlohmann::json& c, const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(c, place);
    // An unknown key is an error, so a misspelt option fails at load instead of being ignored.
    for (const auto& [key, _] : c.items())
        if (key != "type" && key != "enabled" && key != "yieldsToLaterScenes")
            engine::json::Fail(place / key, "unknown field");
    yields_ = engine::json::Optional<bool>(c, "yieldsToLaterScenes", false, place);
}

void AudioSystem::Update() {
    if (duplicate_) return;
    if (_musicHandler) _musicHandler();
    // Checked every frame, as the main camera can appear or vanish at any time.
    if (_listner) _listner->SetEnabled(engine::MainCamera::Current() == nullptr);
}

// One frame of the fade, called from Update through _musicHandler until it clears that handler.
void AudioSystem::FadeStep() {
    if (!_music) {
        _musicHandler = nullptr;
        return;
    }
    // The volume falls by 1 per real second, whatever the game's time scale: from 1 the fade takes
    // a second, from 0.4 only 0.4 s.
    const float v = _music->volume() - engine::Time::unscaledDeltaTime();
    // SetVolume holds the volume at 0 or more, so the end is tested on the raw value.
    if (v <= 0) {
        _music->SetVolume(1);
        // A null target leaves the source without a clip and unplayed, which is how the music ends
        // in silence.
        _music->SetClip(_musikTargetClip);
        if (_musikTargetClip) _music->Play();
        _musicHandler = nullptr;
        return;
    }
    _music->SetVolume(v);
}

// Only records the target and starts the fade. A call during a running fade replaces the target,
// and the volume goes on falling from where it is.
void AudioSystem::PlayMusic(std::shared_ptr<engine::AudioClip> sound) {
    AudioSystem* a = _inst;
    if (!a || !a->_music) return;
    a->_musikTargetClip = std::move(sound);
    a->_musicHandler = [a] { a->FadeStep(); };
}

void AudioSystem::PlayEffect(std::shared_ptr<engine::AudioClip> sound) {
    engine::Node* cam = engine::MainCamera::Current();
    PlayEffect(std::move(sound), cam ? cam->position() : engine::Vector3::zero());
}

void AudioSystem::PlayEffect(std::shared_ptr<engine::AudioClip> sound, const engine::Vector3& position) {
    AudioSystem* a = _inst;
    if (!a || a->_poolEffects.empty()) return;
    // The index is wrapped before use, not after the increment, so it can rest at 5 between calls;
    // the sixth effect then takes source 0 again.
    if (a->_currentIndexForEffect > _sizeEffectPool - 1) a->_currentIndexForEffect = 0;
    engine::AudioSource* s = a->_poolEffects[static_cast<std::size_t>(a->_currentIndexForEffect)];
    s->node()->SetPosition(position);
    s->SetClip(std::move(sound));
    s->Play();
    ++a->_currentIndexForEffect;
}

void AudioSystem::PlayEffect2D(std::shared_ptr<engine::AudioClip> sound) {
    AudioSystem* a = _inst;
    if (!a || !a->_effect2D) return;
    // There is one such source, so a new sound cuts off the one before.
    a->_effect2D->Stop();
    a->_effect2D->SetClip(std::move(sound));
    a->_effect2D->Play();
}

void AudioSystem::SetActive(bool active) {
    if (_inst && _inst->node()) _inst->node()->SetActive(active);
}

// Needs an audio system that is already the instance; without one the request is dropped, not kept
// for later.
void PlayOnStart::Start() { AudioSystem::PlayMusic(_clip); }

void PlayOnStart::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    const std::string name = engine::json::Require<std::string>(config, "clip", place);
    _clip = engine::Sounds::Get(name);
}

}  // namespace baseLogic::Audio
