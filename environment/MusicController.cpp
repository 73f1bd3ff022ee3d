// Zone, combat and death music.
#include "environment/MusicController.hpp"

#include "character/RandomBlandeTree.hpp"
#include "combat/AttackAnimNumController.hpp"
#include "core/records/LifeObject.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/audio/Sounds.hpp"
#include "engine/platform/JsonRead.hpp"
#include "engine/platform/Random.hpp"
#include "engine/render/MainCamera.hpp"
#include "engine/scene/ComponentRegistry.hpp"
#include "engine/scene/Node.hpp"
#include "environment/AudioSystem.hpp"
#include "environment/SurfaceChangedEffects.hpp"
#include "environment/WaterSurfaceEffects.hpp"
#include "environment/BaseAudioEffectsController.hpp"
#include "environment/AudioVolumSetter.hpp"
#include "environment/EnvironmentComponents.hpp"
#include "environment/GameGlobalTimer.hpp"
#include "environment/LightingByGlobalTime.hpp"

namespace QVTPC {
namespace {

using Clips = std::vector<std::shared_ptr<engine::AudioClip>>;

// Names to clips; missing sounds are logged by the sound library and left out.
Clips ClipList(const nlohmann::json& config, const char* field, const engine::json::JsonPlace& place) {
    Clips out;
    if (!config.contains(field)) return out;
    const auto& arr = engine::json::RequireArray(config, field, place);
    for (std::size_t i = 0; i < arr.size(); ++i)
        if (auto clip = engine::Sounds::Get(engine::json::As<std::string>(arr[i], place / field / i)))
            out.push_back(std::move(clip));
    return out;
}

// The bound passed is the list size, so with three clips the call is Range(0, 3) and the indexing
// relies on Range leaving out its upper end. The empty check has to come first, and callers read
// nullptr as "play nothing".
std::shared_ptr<engine::AudioClip> Pick(const Clips& clips) {
    if (clips.empty()) return nullptr;
    return clips[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(clips.size())))];
}

// A key outside the given list is a content error naming its place, so a misspelt "clipForNight"
// stops the load and does not pass for a zone without night music. The "type" key sits in the same
// object as the fields, which is why the callers list it too.
void CheckFields(const nlohmann::json& config, std::initializer_list<const char*> fields,
                 const engine::json::JsonPlace& place) {
    engine::json::ExpectObject(config, place);
    for (const auto& [key, _] : config.items()) {
        bool known = false;
        for (const char* f : fields) known = known || key == f;
        if (!known) engine::json::Fail(place / key, "unknown field");
    }
}

// The point is brought into the node's own space, so the node's scale sets the area: a uniform
// scale of 20 turns the 0.5 limit into a world radius of 10. The search goes down through the
// children and stops at the first hit.
bool InZone(const engine::Node& n, const engine::Vector3& p) {
    if (n.InverseTransformPoint(p).magnitude() < 0.5f) return true;
    for (const auto& ch : n.children())
        if (InZone(*ch, p)) return true;
    return false;
}

}  // namespace

bool MusicZone::Contains(const engine::Vector3& worldPoint) const { return node() && InZone(*node(), worldPoint); }

bool MusicZone::IsCameraInZone() const {
    engine::Node* cam = engine::MainCamera::Current();
    return cam && Contains(cam->position());
}

std::shared_ptr<engine::AudioClip> MusicZone::PickPiece() const {
    const int hour = GameGlobalTimer::CurrentData().Hour();
    // Hours 19 to 23 and 0 to 5 are night; 18 and 6 both still count as day.
    const bool night = hour > 18 || hour <= 5;
    if (night && !_clipsForNight.empty()) return Pick(_clipsForNight);
    return Pick(_clips);
}

void MusicZone::Play() const {
    // With no piece to play nothing is sent, so a zone without clips leaves the current music
    // alone.
    if (auto piece = PickPiece()) baseLogic::Audio::AudioSystem::PlayMusic(std::move(piece));
}

void MusicZone::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    CheckFields(config, {"type", "clips", "clipsForNight", "OverrideBattle", "Color"}, place);
    _clips = ClipList(config, "clips", place);
    _clipsForNight = ClipList(config, "clipsForNight", place);
    OverrideBattle = engine::json::Optional<bool>(config, "OverrideBattle", false, place);
    if (config.contains("Color")) Color = engine::Color::FromJson(config["Color"], place / "Color");
}

std::string_view ToString(MusicController::States state) {
    switch (state) {
        case MusicController::States::free: return "free";
        case MusicController::States::combat: return "combat";
        case MusicController::States::death: return "death";
    }
    return "free";
}

void MusicController::SetCurrentState(States state) {
    // UpdateMusic asks for the same state again at every update of a long fight, and without this
    // return each one would start a new combat track.
    if (state == _currentState) return;
    _currentState = state;
    // The state is stored even when no controller exists; only the music and the zone reset need
    // the instance.
    MusicController* c = _inst;
    if (!c) return;
    switch (state) {
        // With the active zone forgotten, the zone under the camera looks new to UpdateMusic,
        // which then plays its music again after a fight.
        case States::free: c->_activeZone = nullptr; break;
        case States::combat:
            if (auto piece = Pick(c->_combatTracks)) baseLogic::Audio::AudioSystem::PlayMusic(std::move(piece));
            break;
        case States::death:
            if (auto piece = Pick(c->_deathClips)) baseLogic::Audio::AudioSystem::PlayMusic(std::move(piece));
            break;
    }
}

void MusicController::Start() {
    _inst = this;
    // The order of this list matters: UpdateMusic takes the front zone as the default and, among
    // overlapping zones, the first one that holds the camera.
    _zones = node()->GetComponentsInChildren<MusicZone>(true);
    // The state is static and outlives a controller, so a death in the previous scene would keep
    // UpdateMusic silent if it were not reset here.
    _currentState = States::free;
    _activeZone = nullptr;
    // The handler captures nothing and works through the static state, so it holds no pointer to
    // this controller. Deaths of other characters raise the same event and are filtered out by id.
    deathToken_ = LifeObject::GlobalOnDeath.Subscribe([](LifeObject& life) {
        if (life.UniqID() == GlobalSettings::PlayerUniqID) SetCurrentState(States::death);
    });
    InvokeRepeating(0.0f, updateInterval, [this] { UpdateMusic(); });
}

void MusicController::OnDestroy() {
    if (deathToken_) LifeObject::GlobalOnDeath.Unsubscribe(deathToken_);
    deathToken_ = 0;
    // Another controller may have started before this one is destroyed; its pointer must stay.
    if (_inst == this) _inst = nullptr;
}

void MusicController::UpdateMusic() {
    if (_currentState == States::death) return;
    const bool attacked = AnyAttackPlayer();
    // The zone judged here is the one chosen by an earlier update. With no active zone, an attack
    // leads to combat music.
    if ((!_activeZone || !_activeZone->OverrideBattle) && attacked) {
        SetCurrentState(States::combat);
        return;
    }
    // Coming from combat this clears the active zone, so one of the branches below plays again.
    // When the state is already free it changes nothing.
    SetCurrentState(States::free);
    if (_zones.empty()) return;
    MusicZone* def = _zones.front();
    // A zone other than the default keeps playing while the camera stays inside it. With B and C
    // overlapping and C active, the loop below would otherwise switch to B because it comes first
    // in the list.
    if (_activeZone && _activeZone != def && _activeZone->IsCameraInZone()) return;
    for (MusicZone* z : _zones)
        if (z->IsCameraInZone()) {
            if (z != _activeZone) {
                _activeZone = z;
                z->Play();
            }
            return;
        }
    // No zone holds the camera here. The comparison lets the default piece start once and not at
    // each update.
    if (_activeZone != def) {
        _activeZone = def;
        def->Play();
    }
}

void MusicController::ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) {
    CheckFields(config, {"type", "combatTracks", "deathClips"}, place);
    _combatTracks = ClipList(config, "combatTracks", place);
    _deathClips = ClipList(config, "deathClips", place);
}

bool MusicController::AnyAttackPlayer() {
    return SaveConditions::playerController && SaveConditions::playerController->AnyAttackPlayer();
}

void MusicController::ResetStatics() {
    _currentState = States::free;
    _inst = nullptr;
}

void RegisterEnvironmentComponents() {
    engine::RegisterAudioComponents();
    // The character models' animators and the state scripts their controllers name.
    engine::RegisterAnimationComponents();
    RandomBlandeTree::RegisterType();
    AttackAnimNumController::RegisterType();
    RegisterLightingComponents();
    RegisterWaterComponents();
    RegisterSurfaceEffectComponents();
    // The null pointer only carries the type T into the lambda and is not dereferenced. The
    // Contains test lets this function run again without registering a name twice.
    auto add = [](const char* name, auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (!engine::ComponentRegistry::Contains(name)) engine::ComponentRegistry::Register<T>(name);
    };
    add("AudioSystem", static_cast<baseLogic::Audio::AudioSystem*>(nullptr));
    add("PlayOnStart", static_cast<baseLogic::Audio::PlayOnStart*>(nullptr));
    add("AudioVolumSetter", static_cast<AudioVolumSetter*>(nullptr));
    add("MusicController", static_cast<MusicController*>(nullptr));
    add("MusicZone", static_cast<MusicZone*>(nullptr));
    add("BaseAudioEffectsController", static_cast<BaseAudioEffectsController*>(nullptr));
}

}  // namespace QVTPC
