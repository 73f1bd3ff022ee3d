// The visible traces of hits and blocks. They only listen to the damage and block events
// and never change game state:
// - BloodEffectController (one in the scene) queues every damage of a character while the
//   "useBlood" option is on and turns at most one queued damage a frame into a spray whose
//   size follows the share of the victim's maximal health the blow took;
// - BlockEffectController (one in the scene) shows sparks 200 ms (real time) after a block;
// - DecalDropper (on spray templates) drops ground decals around the spray, at most
//   DecalMaxCount across the scene, oldest first out;
// - CharacterPainter (on spray templates) paints blood on the character next to the spray;
//   CharacterUVPaintController keeps a character's spots (at most MaxSpots) and washes them
//   off two minutes after the last paint, faster while swimming or diving.
// Sprays and sparks carry HitEffectLife, which destroys them after three seconds and keeps
// the live counts.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "character/SurfaseStates.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/Event.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Handle.hpp"

namespace engine {
class AudioClip;
class Collider;
class Node;
}  // namespace engine

namespace QVTPC {

class CharacterController;

enum class SpraySizes { small, medium, big, veryBig };
const char* EnumName(SpraySizes size);

// A spray or a spark: destroyed `lifetime` seconds after it started; counted while alive.
class HitEffectLife : public engine::Component {
  public:
    enum class Kinds { spray, spark };
    static constexpr float Lifetime = 3.0f;

    Kinds kind = Kinds::spray;
    SpraySizes size = SpraySizes::small;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static int Count(Kinds kind);
    static const std::vector<HitEffectLife*>& All() { return _all; }

  private:
    static inline std::vector<HitEffectLife*> _all;
};

class BloodEffectController : public engine::Component {
  public:
    struct Job {
        DamageParameters damage;
        engine::Vector3 point;
        engine::Vector3 direction;
    };
    // Pending sprays beyond this are dropped oldest first: a burst of blows must not pile up
    // work for the following frames.
    static constexpr std::size_t MaxJobs = 32;

    // Template names (prefabs); an empty name builds a plain red sphere of the size's scale.
    std::string _prefubSmall = "prefabs/effects/BloodSmall";
    std::string _prefubMedium = "prefabs/effects/BloodMedium";
    std::string _prefubBig = "prefabs/effects/BloodBig";
    std::string _prefubVeryBig = "prefabs/effects/BloodVeryBig";
    std::vector<std::shared_ptr<engine::AudioClip>> AudioClips;

    // The size of the spray for a blow that took `ratio` of the maximal health.
    static SpraySizes SizeFor(float ratio);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;

    std::size_t Pending() const { return _jobs.size(); }

  private:
    void OnDamageEffect(const DamageParameters& damage, engine::Vector3 point, engine::Vector3 direction);
    const std::string& TemplateOf(SpraySizes size) const;

    std::deque<Job> _jobs;
    Event<const DamageParameters&, engine::Vector3, engine::Vector3>::Token _token = 0;
};

class BlockEffectController : public engine::Component {
  public:
    static constexpr float Delay = 0.2f;
    std::vector<std::string> _prefubs{"prefabs/effects/Sparks"};
    std::vector<std::shared_ptr<engine::AudioClip>> _audioClips;

    void OnEnable() override;
    void OnDisable() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;

  private:
    void Spawn(engine::Vector3 point);
    Event<engine::Vector3>::Token _token = 0;
};

class DecalDropper : public engine::Component {
  public:
    static constexpr std::size_t DecalMaxCount = 30;
    std::vector<std::string> Prefubs;  // empty: a plain dark-red disc
    int Count = 5;

    void Start() override;
    void Update() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
    void Configure(const nlohmann::json& config) override;

    // Appends a decal to the scene-wide queue and destroys the oldest beyond the cap.
    static void Register(engine::Node* decal);
    // The decals alive, oldest first.
    static std::vector<engine::Node*> Decals();
    static void ResetStatics() { spawnedDecals.clear(); }

  private:
    void Attempt();
    int _attempts = 0;
    bool _started = false;
    static inline std::deque<engine::Handle<engine::Node>> spawnedDecals;
};

class CharacterPainter : public engine::Component {
  public:
    static constexpr float PaintDelay = 0.2f;
    static constexpr float RayLength = 3.0f;

    void Start() override;
    void FixedUpdate() override;

  private:
    void TryAttempt();
    bool _ready = false;
    int _attempt = 0;  // 0, 1: next attempt; 2: done
    engine::Handle<engine::Collider> _hit;
    engine::Vector3 _origin;
    engine::Vector3 _direction;
};

class CharacterUVPaintController : public engine::Component {
  public:
    static constexpr float RestoreDelay = 120.0f;
    static constexpr int MaxSpots = 10;

    float restoreDelay = RestoreDelay;
    int Count = 0;

    // How many times faster the blood washes off on this surface.
    static float WashRate(SurfaseStates state);

    // Paints one spot at `point` (world) when fewer than MaxSpots are on, then OnPaint.
    // Returns whether a spot was painted.
    bool Paint(const engine::Vector3& point, const engine::Vector3& direction);
    void OnPaint();
    // Advances the wash by `dt` seconds on `state`; at zero the spots go and the component
    // removes itself.
    void Wash(float dt, SurfaseStates state);
    int Spots() const { return static_cast<int>(_spots.size()); }

    void Update() override;
    void OnDestroy() override;

    static int LiveSpots();

  private:
    void Restore();
    engine::Handle<CharacterController> _cc;
    std::vector<engine::Handle<engine::Node>> _spots;
    bool _restored = false;
    static inline std::vector<CharacterUVPaintController*> _all;
};

// Registers the components by name so scenes and templates can carry them.
void RegisterHitEffectComponents();
void ResetHitEffectStatics();

}  // namespace QVTPC
