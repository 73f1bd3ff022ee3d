// What music plays in the world scene. Every 3 s the controller picks: combat music
// while an enemy attacks the player (unless the camera's zone keeps its own music in
// battle), else the music of the first zone that holds the main camera, falling back
// to the default zone (the first one, which therefore wants an area out of the way);
// when the player dies the death piece plays and
// nothing else starts until the controller starts again in a new world scene.
// A zone's area is the union of spheres of radius 0.5 in the local space of its node
// and of each of its descendants, so every child's position, rotation and scale place
// one ellipsoid. By night (19:00 to 05:59 of the world clock) a zone plays a night
// piece when it has any, else a day piece.
// Content forms:
//   { "type": "MusicController", "combatTracks": ["music/combat1"], "deathClips": ["music/death"] }
//   { "type": "MusicZone", "clips": ["music/valley_day1"], "clipsForNight": ["music/valley_night1"],
//     "OverrideBattle": false, "Color": [0.3, 0.3, 1, 0.2] }
// (zones are nodes under the controller).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.hpp"
#include "engine/math/Vector3.hpp"
#include "engine/render/Color.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class MusicZone : public engine::Component {
  public:
    std::vector<std::shared_ptr<engine::AudioClip>> _clips;
    std::vector<std::shared_ptr<engine::AudioClip>> _clipsForNight;
    bool OverrideBattle = false;
    engine::Color Color{0.3f, 0.3f, 1.0f, 0.2f};

    bool Contains(const engine::Vector3& worldPoint) const;
    // False without a main camera.
    bool IsCameraInZone() const;
    // The piece for the world clock's hour (nullptr when the zone has none).
    std::shared_ptr<engine::AudioClip> PickPiece() const;
    // Sends a piece to the audio system.
    void Play() const;

    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;
};

class MusicController : public engine::Component {
  public:
    enum class States : std::int32_t { free = 0, combat = 1, death = 2 };
    static constexpr float updateInterval = 3.0f;

    // Whether any character attacks the player now: the player's input controller
    // answers through SaveConditions::playerController; without one nobody attacks.
    static bool AnyAttackPlayer();

    static States CurrentState() { return _currentState; }
    // Setting the current state again does nothing; free forgets the active zone (so
    // the next update restarts the zone music); combat and death play a random piece of
    // their list.
    static void SetCurrentState(States state);
    static MusicController* Inst() { return _inst; }

    const std::vector<MusicZone*>& Zones() const { return _zones; }
    MusicZone* ActiveZone() const { return _activeZone; }
    // One update of the choice (the controller runs it every updateInterval seconds).
    void UpdateMusic();

    std::vector<std::shared_ptr<engine::AudioClip>> _combatTracks;
    std::vector<std::shared_ptr<engine::AudioClip>> _deathClips;

    void Start() override;
    void OnDestroy() override;
    void ConfigureAt(const nlohmann::json& config, const engine::json::JsonPlace& place) override;

    // Back to free with no instance (tests).
    static void ResetStatics();

  private:
    static inline States _currentState = States::free;
    static inline MusicController* _inst = nullptr;
    std::vector<MusicZone*> _zones;
    MusicZone* _activeZone = nullptr;
    std::uint64_t deathToken_ = 0;
};

std::string_view ToString(MusicController::States state);


}  // namespace QVTPC
