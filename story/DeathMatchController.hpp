// The death match: a scene component that, once the player's body is in the world, makes
// the player a fixed strong hero (level 10, strength and dexterity 5, full health) and
// then brings in one opponent every few seconds (the first after 5 s) at a spawn point
// drawn at random, each one level stronger than the last. Three seconds after every
// spawn it tidies the arena: dead people nobody is looting go, and every living person
// that is not out to kill somebody is sent to the arena's centre. While the player is
// dead no opponent comes. The match has no end; it runs while the scene does (or until
// stopped from the command channel).
//
// Configuration: {"SpawnPoints": ["Spawns/North", ...], "arenaCenter": "Center" or
// [x, y, z], "SpawnInterval": 10, "num": 1}. Spawn points and the centre are nodes named
// by their path below the controller's node (or from a scene root); each spawn point
// carries the ObjectCreator of the opponent, and creators below it (its weapons) go
// into the opponent's hands.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/math/Vector3.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class ObjectCreator;

class DeathMatchController : public engine::Component {
  public:
    static constexpr float FirstSpawnDelay = 5.0f;
    static constexpr float TidyUpDelay = 3.0f;
    static constexpr int HeroLevel = 10;
    static constexpr float HeroStrength = 5.0f;
    static constexpr float HeroDexterity = 5.0f;

    // ---- configuration ----------------------------------------------------------------
    std::vector<ObjectCreator*> SpawnPoints;
    engine::Vector3 arenaCenter;
    float SpawnInterval = 10.0f;
    // Level of the next opponent; one more after every spawn.
    int num = 1;

    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The running scene's controller, or nullptr.
    static DeathMatchController* Inst() { return _inst; }

    // ---- the match ---------------------------------------------------------------------
    // Waiting for the player's body before the start.
    bool WaitingForPlayer() const { return _waitingForPlayer; }
    // Spawns are scheduled.
    bool Running() const { return _running; }
    // A new match from the start: back to the first level, waiting for the player if the
    // body is not there yet. False (nothing changed) while one runs or waits.
    bool Restart();
    // Stops spawning (and the pending tidy-up). False when nothing was running or waiting.
    bool Stop();
    // Game time left until the next spawn, while running.
    std::optional<float> NextSpawnIn() const;
    int SpawnCount() const { return _spawnCount; }
    // Game time at which the current match began (the hero was strengthened).
    double StartedAt() const { return _startedAt; }
    int FirstLevel() const { return _firstNum; }
    // Opponents made so far, oldest first (some may be gone).
    const std::vector<int>& Opponents() const { return _opponents; }

    // One spawn now: the opponent's identity, or -1 when skipped (the player is dead or
    // not there, no spawn point, the creator made nothing).
    int Spawn();
    void TidyUp();

  private:
    void BeginMatch();
    void Schedule();
    engine::Node* Resolve(const std::string& path) const;

    std::vector<std::string> _spawnPointPaths;
    std::string _centerPath;
    int _firstNum = 1;
    bool _waitingForPlayer = false;
    bool _running = false;
    double _nextSpawnTime = 0.0;
    double _startedAt = 0.0;
    int _spawnCount = 0;
    std::vector<int> _opponents;
    std::vector<double> _tidyUps;  // game times of the tidy-ups to come
    // The match draws its spawn points from a source of its own, seeded from the world's
    // random state when the match begins, so that the fights in the arena (whose rolls
    // come from the world's source) do not change where the next opponent appears.
    std::mt19937 _random;

    static inline DeathMatchController* _inst = nullptr;
};

}  // namespace QVTPC
