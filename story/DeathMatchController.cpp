// The death match's start, spawns and tidy-ups.
#include "story/DeathMatchController.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "character/UserController.hpp"
#include "core/records/AIJobData.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/ObjectCreator.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/Random.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Time.hpp"
#include "simulation/ContentFields.hpp"

namespace QVTPC {

using SP = LifeObject::SpecifedParams;
using DP = LifeObject::DependetParams;

namespace {

// Every ObjectCreator on the node and below it, a parent before its children.
void CollectCreators(engine::Node& node, std::vector<ObjectCreator*>& out) {
    // A node may carry several creators, and only the enabled ones are taken. Being disabled
    // concerns the creator alone: the nodes below are still searched.
    for (auto* c : node.GetComponents<ObjectCreator>())
        if (c->enabled()) out.push_back(c);
    for (const auto& child : node.children()) CollectCreators(*child, out);
}

}  // namespace

// An absent "SpawnPoints" or "arenaCenter" leaves what was there before; a malformed value throws
// std::invalid_argument. Paths are only stored here, since Start looks them up once the nodes
// exist.
void DeathMatchController::Configure(const nlohmann::json& config) {
    CheckKnownFields(config, "DeathMatchController", {"SpawnPoints", "arenaCenter", "SpawnInterval", "num"});
    if (auto it = config.find("SpawnPoints"); it != config.end()) {
        if (!it->is_array()) throw std::invalid_argument("\"SpawnPoints\" must be a list of node paths");
        _spawnPointPaths.clear();
        for (const auto& p : *it) {
            if (!p.is_string() || p.get<std::string>().empty())
                throw std::invalid_argument("\"SpawnPoints\" holds node paths (texts)");
            _spawnPointPaths.push_back(p.get<std::string>());
        }
    }
    if (auto it = config.find("arenaCenter"); it != config.end()) {
        if (it->is_string()) {
            _centerPath = it->get<std::string>();
        } else if (it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() &&
                   (*it)[2].is_number()) {
            // A number too large for a float can end up infinite here, hence the check on the
            // converted values.
            arenaCenter = engine::Vector3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
            if (!std::isfinite(arenaCenter.x) || !std::isfinite(arenaCenter.y) || !std::isfinite(arenaCenter.z))
                throw std::invalid_argument("\"arenaCenter\" must be finite");
        } else {
            throw std::invalid_argument("\"arenaCenter\" must be a node path or [x, y, z]");
        }
    }
    SpawnInterval = NumberField(config, "SpawnInterval", SpawnInterval);
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    if (!(SpawnInterval > 0.0f) || !std::isfinite(SpawnInterval))
        throw std::invalid_argument("\"SpawnInterval\" must be above 0");
    num = IntField(config, "num", num);
    if (num < 1) throw std::invalid_argument("\"num\" (the first opponent's level) must be at least 1");
    // num grows with each opponent, so the configured level is kept apart for Restart to go back
    // to.
    _firstNum = num;
}

// A path below this node wins over the same path in the scene. The result is nullptr when neither
// search finds it or the node is in no scene.
engine::Node* DeathMatchController::Resolve(const std::string& path) const {
    if (engine::Node* n = node()->FindChild(path)) return n;
    return node()->scene() ? node()->scene()->Find(path) : nullptr;
}

void DeathMatchController::Awake() {
    _inst = this;
}

// Turns the configured paths into creators and a position, then leaves the match waiting for
// Update to find the player's body.
void DeathMatchController::Start() {
    // The children exist by now: look the configured places up.
    if (!_spawnPointPaths.empty()) {
        // Only configured paths replace the list; without them, points put into SpawnPoints
        // directly stay.
        SpawnPoints.clear();
        for (const auto& path : _spawnPointPaths) {
            engine::Node* n = Resolve(path);
            ObjectCreator* c = n ? n->GetComponent<ObjectCreator>() : nullptr;
            if (!c) {
                engine::Debug::LogError("DeathMatchController: spawn point \"" + path +
                                        "\" is no node with an ObjectCreator; it is left out");
                continue;
            }
            SpawnPoints.push_back(c);
        }
    }
    if (!_centerPath.empty()) {
        if (engine::Node* n = Resolve(_centerPath))
            arenaCenter = n->position();
        else
            engine::Debug::LogError("DeathMatchController: no arena centre \"" + _centerPath + "\"");
    }
    _waitingForPlayer = true;
}

void DeathMatchController::OnDestroy() {
    // A controller that woke later may have taken the place already, and its entry must stay.
    if (_inst == this) _inst = nullptr;
}

bool DeathMatchController::Restart() {
    if (_running || _waitingForPlayer) return false;
    // Only the level goes back here. Update calls BeginMatch, which sets the hero, the draw and
    // the spawn times anew.
    num = _firstNum;
    _waitingForPlayer = true;
    return true;
}

bool DeathMatchController::Stop() {
    if (!_running && !_waitingForPlayer) return false;
    _running = false;
    _waitingForPlayer = false;
    // Tidy-ups are run by Update whether or not the match is running, so those still planned have
    // to be dropped here.
    _tidyUps.clear();
    return true;
}

std::optional<float> DeathMatchController::NextSpawnIn() const {
    if (!_running) return std::nullopt;
    // A spawn that is due but not yet handled by Update would give a negative time, so it is shown
    // as 0.
    return static_cast<float>(std::max(0.0, _nextSpawnTime - engine::Time::timeAsDouble()));
}

// Needs the player's body to exist; Update checks that just before the call.
void DeathMatchController::BeginMatch() {
    LifeObject* player = UserController::PlayerLifeObj();
    _waitingForPlayer = false;
    player->SetParametr(SP::expirence, LifeObject::ExpirenceForLevel(HeroLevel));
    player->SetParametr(SP::strength, HeroStrength);
    player->SetParametr(SP::dexterity, HeroDexterity);
    // Health is filled last, so that it takes the maximum that holds after the new experience and
    // strength.
    player->SetParametr(SP::currentHealth, player->GetParametr(DP::maxHealth));
    _running = true;
    const engine::Random::State world = engine::Random::state();
    // Equal world states at this point give the same sequence of draws for the same list of
    // points.
    std::seed_seq seed{world[0], world[1], world[2], world[3]};
    _random.seed(seed);
    _startedAt = engine::Time::timeAsDouble();
    // A match begun at 100 s has its first spawn due at 105 s and, with an interval of 10, the
    // next ones at 115 s and 125 s.
    _nextSpawnTime = _startedAt + FirstSpawnDelay;
}

void DeathMatchController::Update() {
    const double now = engine::Time::timeAsDouble();
    if (_waitingForPlayer && UserController::PlayerLifeObj()) BeginMatch();
    if (_running && now >= _nextSpawnTime) {
        // Counted from the planned time, not from now, so late frames add no drift: a spawn due at
        // 105 s and handled at 105.02 s is still followed by one at 115 s. It moves on before
        // Spawn, so a skipped spawn uses up its turn.
        _nextSpawnTime += SpawnInterval;
        Spawn();
    }
    // Tidy-ups fall due in the order they were planned.
    while (!_tidyUps.empty() && now >= _tidyUps.front()) {
        // The delay is the same for each entry, so appending keeps the list sorted and checking
        // the front is enough.
        _tidyUps.erase(_tidyUps.begin());
        TidyUp();
    }
}

// Also works outside the schedule: it leaves _nextSpawnTime alone, but a successful call raises
// the level and plans a tidy-up.
int DeathMatchController::Spawn() {
    LifeObject* player = TPCObjectsManager::GetAs<LifeObject>(GlobalSettings::PlayerUniqID);
    if (!player || player->IsDead()) return -1;
    if (SpawnPoints.empty()) return -1;
    // Both bounds are inclusive: three points give 0 to 2. An empty list would make size() - 1
    // wrap around, so it has to be turned away before this.
    std::uniform_int_distribution<std::size_t> pick(0, SpawnPoints.size() - 1);
    ObjectCreator* point = SpawnPoints[pick(_random)];
    if (!point || !point->node()) return -1;
    std::vector<ObjectCreator*> creators;
    CollectCreators(*point->node(), creators);
    // Each spawn makes new records: a creator remembers only what it made last.
    for (ObjectCreator* c : creators) c->ForgetGenerated();
    // Parents come first in the list, so the point's own creator runs before the creators below it
    // that hold the weapons.
    for (ObjectCreator* c : creators) c->Init();
    const int id = point->GeneratedObjectId();
    auto* opponent = TPCObjectsManager::GetAs<LifeObject>(id);
    if (!opponent) return -1;
    // The level is used before it is raised: with num at 1 the first opponent is level 1 and the
    // next level 2. Skipped spawns return earlier and cost no level.
    opponent->SetParametr(SP::expirence, LifeObject::ExpirenceForLevel(num));
    opponent->SetParametr(SP::currentHealth, opponent->GetParametr(DP::maxHealth));
    ++num;
    ++_spawnCount;
    _opponents.push_back(id);
    _tidyUps.push_back(engine::Time::timeAsDouble() + TidyUpDelay);
    return id;
}

void DeathMatchController::TidyUp() {
    for (HumanoidObject* h : TPCObjectsManager::GetAll<HumanoidObject>(true)) {
        if (h->UniqID() == GlobalSettings::PlayerUniqID) continue;
        // A current user of -1 means nobody is using the body. One that is being looted stays
        // until a later tidy-up.
        if (h->IsDead() && h->CurrentUserID() == -1) TPCObjectsManager::Remove(h->UniqID());
    }
    // The player and the dead take no jobs; a fighter keeps its fight.
    for (HumanoidObject* h : TPCObjectsManager::GetAll<HumanoidObject>(true)) {
        // The people are fetched afresh for this pass, after the dead were removed in the first
        // one.
        if (h->UniqID() == GlobalSettings::PlayerUniqID || h->IsDead()) continue;
        HumAIKnowelegeBase& kb = h->HumAiKnowelegeBase();
        if (kb.CurrentAiJob().JobType() == AIJobTypes::kill) continue;
        // The current job is ended before the walk to the centre is added, so the person does not
        // finish the old one first.
        kb.CompleteCurrentAIJob();
        kb.AddAIJob(AIJobData(AIJobTypes::moveTo, arenaCenter));
    }
}

}  // namespace QVTPC
