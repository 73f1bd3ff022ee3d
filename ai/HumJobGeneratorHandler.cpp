// Job generation rules; see the header for the overview.
#include "ai/HumJobGeneratorHandler.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ai/FractionConfig.hpp"
#include "ai/PathFinder.hpp"
#include "core/records/Animals.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/math/Quaternion.hpp"
#include "engine/platform/Random.hpp"
#include "objects/ObjectsLinks.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"

namespace QVTPC {

namespace {

using engine::Vector3;

std::unordered_map<int, std::weak_ptr<HumJobGeneratorHandler>>& Generators() {
    static std::unordered_map<int, std::weak_ptr<HumJobGeneratorHandler>> table;
    return table;
}

// Every blow in the world reaches every person's generator, and with thousands of people
// that fan-out is the dearest thing a blow does: each listener would be woken, its record,
// its knowledge base and its job read, only to find the blow too far away to matter. Only
// the victim and those within the helping distance of the victim can react, so one
// listener on the global event walks a dense list of the generators (in the order they
// subscribed) and wakes those alone. Reactions only write the reacting person's own
// agenda, so they do not depend on one another.
struct BlowListeners {
    struct Listener {
        HumJobGeneratorHandler* gen;
        const HumanoidObject* humanoid;
        int id;
    };
    std::vector<Listener> list;
    Event<DamageParameters&>::Token token = 0;
    // Gone when the global event was cleared (a new world): the next generator subscribes anew.
    std::weak_ptr<int> subscribed;
    int raising = 0;
    bool dirty = false;

    void Compact() {
        dirty = false;
        std::erase_if(list, [](const Listener& l) { return l.gen == nullptr; });
    }
    void Raise(DamageParameters& damage) {
        if (damage.Source < 0) return;  // nobody reacts to a blow without a source
        const LifeObject* target = lookup::FindAs<LifeObject>(damage.Target);
        const engine::Vector3 at = target ? target->Position() : engine::Vector3::zero();
        const std::size_t n = list.size();
        ++raising;
        struct Done {
            BlowListeners& b;
            ~Done() {
                if (--b.raising == 0 && b.dirty) b.Compact();
            }
        } done{*this};
        for (std::size_t i = 0; i < n; ++i) {
            const Listener l = list[i];
            if (!l.gen) continue;
            // The same test as the helping rule's, so that exactly those it would pass over sleep.
            if (l.id != damage.Target &&
                (!target || engine::Vector3::Distance(at, l.humanoid->Position()) > FExt::kHelpDistance))
                continue;
            l.gen->OnDamage(damage);
        }
    }
};

BlowListeners& Blows() {
    static BlowListeners b;
    return b;
}

ISelfStartingDialogs* g_dialogs = nullptr;
Event<BaseObjectHandler&>::Token g_installToken = 0;

bool KnownJobType(AIJobTypes t) {
    const auto v = static_cast<int>(t);
    return v >= static_cast<int>(AIJobTypes::none) && v <= static_cast<int>(AIJobTypes::autoActivateDialog);
}

// The nearest point more than `exclusion` away from `from`, or `from` itself.
Vector3 NearestBeyond(const std::vector<Vector3>& points, const Vector3& from, float exclusion) {
    Vector3 best = from;
    float bestDist = std::numeric_limits<float>::infinity();
    for (const auto& p : points) {
        const float d = Vector3::Distance(p, from);
        if (d > exclusion && d < bestDist) {
            bestDist = d;
            best = p;
        }
    }
    return best;
}

}  // namespace

HumJobGeneratorHandler::HumJobGeneratorHandler(BaseObjectHandler& handler, class HumanoidObject& humanoid)
    : _handler(handler), _humanoidObject(humanoid), _id(humanoid.UniqID()) {
    // Seeded from the game's stream (read, not drawn) and the identity: the same world
    // and seed give the same choices.
    _random = engine::Random::state();
    std::uint64_t z = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(_id + 1);
    for (auto& word : _random) {
        z += 0x9E3779B97F4A7C15ull;
        std::uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        word ^= static_cast<std::uint32_t>(x ^ (x >> 31));
    }
    if (_random == engine::Random::State{}) _random[0] = 1;
}

float HumJobGeneratorHandler::Roll(float min, float max) {
    const auto game = engine::Random::state();
    engine::Random::SetState(_random);
    const float v = engine::Random::Range(min, max);
    _random = engine::Random::state();
    engine::Random::SetState(game);
    return v;
}

HumJobGeneratorHandler::~HumJobGeneratorHandler() {
    Unsubscribe();
    auto it = Generators().find(_id);
    if (it != Generators().end() && it->second.expired()) Generators().erase(it);
}

void HumJobGeneratorHandler::Subscribe(const std::shared_ptr<HumJobGeneratorHandler>& self) {
    std::weak_ptr<HumJobGeneratorHandler> weak = self;
    _ownDamageToken = _humanoidObject.OnDamage.Subscribe([weak](DamageParameters& d) {
        if (auto g = weak.lock()) g->OnDamage(d);
    });
    auto& blows = Blows();
    if (blows.subscribed.expired()) {
        // The global event was cleared with every listener it had: those are deaf now.
        for (auto& l : blows.list) l.gen = nullptr;
        blows.Compact();
        auto alive = std::make_shared<int>(0);
        blows.subscribed = alive;
        blows.token = LifeObject::GlobalOnDamage.Subscribe(
            [alive](DamageParameters& d) { Blows().Raise(d); });
    }
    // The destructor unsubscribes, so the generator is alive whenever the list names it.
    blows.list.push_back({this, &_humanoidObject, _id});
    _globalDamageToken = blows.token;
    Generators()[_id] = weak;
}

void HumJobGeneratorHandler::Unsubscribe() {
    if (_globalDamageToken) {
        auto& blows = Blows();
        for (auto it = blows.list.begin(); it != blows.list.end(); ++it) {
            if (it->gen != this) continue;
            if (blows.raising > 0) {
                it->gen = nullptr;
                blows.dirty = true;
            } else {
                blows.list.erase(it);
            }
            break;
        }
    }
    // The record's own event goes with the record once it left the registry.
    if (_ownDamageToken && lookup::Find(_id) == &_humanoidObject) _humanoidObject.OnDamage.Unsubscribe(_ownDamageToken);
    _globalDamageToken = _ownDamageToken = 0;
}

void HumJobGeneratorHandler::Install() {
    ObjectsHandlers::OnHandlerMade.Unsubscribe(g_installToken);
    g_installToken = ObjectsHandlers::OnHandlerMade.Subscribe([](BaseObjectHandler& h) {
        if (auto* hh = dynamic_cast<HumanoidObjectHandler*>(&h)) Attach(*hh);
    });
}

std::shared_ptr<HumJobGeneratorHandler> HumJobGeneratorHandler::Attach(HumanoidObjectHandler& handler) {
    auto gen = std::make_shared<HumJobGeneratorHandler>(handler, handler.Humanoid());
    gen->Subscribe(gen);
    handler._baseUpdater.Subscribe([gen](float dt) { gen->Generate(dt); });
    handler._onDestroy.push_back([gen] { gen->Unsubscribe(); });
    return gen;
}

HumJobGeneratorHandler* HumJobGeneratorHandler::For(int id) {
    auto it = Generators().find(id);
    if (it == Generators().end()) return nullptr;
    auto g = it->second.lock();
    return g.get();
}

void HumJobGeneratorHandler::SetSelfStartingDialogs(ISelfStartingDialogs* dialogs) {
    g_dialogs = dialogs;
}

HumAIKnowelegeBase& HumJobGeneratorHandler::Kb() const {
    return _humanoidObject.HumAiKnowelegeBase();
}

// ---- the generation step --------------------------------------------------------------

void HumJobGeneratorHandler::Generate(float dt) {
    if (ObjectsLinks::Conversation().DialogInProgress()) return;
    // The dead make no plans; their agenda waits for a revival.
    if (_humanoidObject.IsDead()) return;
    const FractionConfig* fraction = Fractions::Of(_humanoidObject);
    if (!_handler.IsVisible() && fraction && fraction->disableLifeSimulation) return;
    ClearJobs();
    if (Kb().CurrentAiJob().JobType() != AIJobTypes::autoActivateDialog) {
        SelfStartingDialog();
        Sleep();
        Eat();
        FindFood();
        GoHome();
        DetectEnemies();
    }
    _timer += dt;
}

bool HumJobGeneratorHandler::IsBroken(AIJobData& job) const {
    if (!KnownJobType(job.JobType())) return true;
    if (job.JobType() == AIJobTypes::none) return false;
    if (job.TargetId() >= 0) job.GetTargetPos(_humanoidObject.Position());
    if (job.ErrorFlag()) return true;
    const int me = _humanoidObject.UniqID();
    switch (job.JobType()) {
        case AIJobTypes::sleep: {
            // The bed went away or somebody else lies in it.
            auto* bed = lookup::FindAs<BedRepairIntrObj>(job.TargetId());
            return !bed || (bed->CurrentUserID() >= 0 && bed->CurrentUserID() != me);
        }
        case AIJobTypes::eat: {
            auto* food = lookup::FindAs<FoodObject>(job.TargetId());
            return !food || food->TakedBy() != me;
        }
        case AIJobTypes::kill: {
            // Nothing left to fight: the target is not a being, is dead, or is oneself.
            auto* target = lookup::FindAs<LifeObject>(job.TargetId());
            return !target || target == &_humanoidObject || target->IsDead();
        }
        case AIJobTypes::takeItem: {
            auto* item = lookup::FindAs<TakebleObject>(job.TargetId());
            return !item || (item->TakedBy() >= 0 && item->TakedBy() != me);
        }
        case AIJobTypes::goToHunting:
        case AIJobTypes::moveTo:
            return job.TargetId() < 0 && !job.Position();
        default:
            return false;
    }
}

// Drops the current job while it is broken; at most once per job in the agenda, so a
// queue of broken jobs empties in one step and a sound one stops the walk.
bool HumJobGeneratorHandler::DropBrokenJobs() {
    auto& kb = Kb();
    bool dropped = false;
    for (std::size_t n = kb.AiJobsList().size() + 1; n > 0; --n) {
        if (!IsBroken(kb.CurrentAiJobMutable())) break;
        kb.CompleteCurrentAIJob();
        dropped = true;
    }
    return dropped;
}

void HumJobGeneratorHandler::ClearJobs() {
    auto& kb = Kb();
    if (DropBrokenJobs()) return;
    const int me = _humanoidObject.UniqID();
    if (kb.CurrentAiJob().JobType() != AIJobTypes::sleep && me != 0) {
        if (auto* bed = lookup::FindAs<BedRepairIntrObj>(_humanoidObject.CurrentInterObject()))
            bed->StopUse(me);
    }
    if (kb.CurrentAiJob().JobType() == AIJobTypes::eat && _timer > kEatTimeout) kb.CompleteCurrentAIJob();
    if (kb.CurrentAiJob().JobType() != AIJobTypes::goToHunting) return;
    for (int id : TPCObjectsManager::GetVisible(me, 5)) {
        if (auto* animal = lookup::FindAs<AllEatAnimalObj>(id)) {
            if (kb.IsRecentlyUsed(id)) continue;
            kb.CompleteCurrentAIJob();
            kb.SetCurrentAIJob(AIJobData(AIJobTypes::lootContainer, id));
            if (!animal->IsDead()) kb.SetCurrentAIJob(AIJobData(AIJobTypes::kill, id));
            return;
        }
        if (auto* food = lookup::FindAs<FoodObject>(id); food && food->TakedBy() < 0) {
            kb.CompleteCurrentAIJob();
            kb.SetCurrentAIJob(AIJobData(AIJobTypes::takeItem, id));
            return;
        }
    }
    if (_timer > kHuntTimeout) kb.CompleteCurrentAIJob();
}

void HumJobGeneratorHandler::SelfStartingDialog() {
    auto* player = lookup::FindAs<class HumanoidObject>(0);
    if (!player || player == &_humanoidObject || !g_dialogs) return;
    if (!_dialogs) _dialogs = g_dialogs->Collect(_humanoidObject);
    bool chosen = false;
    for (const auto& e : *_dialogs) {
        if (e.onlyIfVisible && !_handler.IsVisible()) return;
        if (g_dialogs->CanStart(e.dialogId, *player, _humanoidObject)) {
            chosen = true;
            break;
        }
    }
    if (!chosen) return;
    auto& kb = Kb();
    for (std::size_t n = kb.AiJobsList().size() + 1; n > 0 && kb.CurrentAiJob().JobType() != AIJobTypes::none; --n)
        kb.CompleteCurrentAIJob();
    kb.SetCurrentAIJob(AIJobData(AIJobTypes::autoActivateDialog, 0));
}

void HumJobGeneratorHandler::Sleep() {
    auto& kb = Kb();
    if (kb.CurrentAiJob().JobType() != AIJobTypes::none) return;
    const float energy = _humanoidObject.GetParametr(LifeObject::SpecifedParams::energy);
    const float maxEnergy = _humanoidObject.GetParametr(LifeObject::DependetParams::maxEnergy);
    if (energy > kSleepEnergyShare * maxEnergy) return;
    if (auto* bed = kb.MyBed()) kb.AddAIJob(AIJobData(AIJobTypes::sleep, bed->UniqID()));
}

void HumJobGeneratorHandler::Eat() {
    auto& kb = Kb();
    if (kb.CurrentAiJob().JobType() != AIJobTypes::none) return;
    if (_humanoidObject.GetParametr(LifeObject::SpecifedParams::hunger) < kEatHunger) return;
    for (int id : _humanoidObject.InventoryRef())
        if (lookup::FindAs<FoodObject>(id)) {
            kb.AddAIJob(AIJobData(AIJobTypes::eat, id));
            return;
        }
}

void HumJobGeneratorHandler::FindFood() {
    auto& kb = Kb();
    if (kb.CurrentAiJob().JobType() != AIJobTypes::none) return;
    int food = 0;
    for (int id : _humanoidObject.InventoryRef())
        if (lookup::FindAs<FoodObject>(id)) ++food;
    if (food > kEnoughFood) return;
    const bool armed = _humanoidObject.GetCurrentEquipedID(enums::EquipTypes::meleeOneHand) >= 0 ||
                       _humanoidObject.GetCurrentEquipedID(enums::EquipTypes::meleeTwoHand) >= 0;
    const Vector3 me = _humanoidObject.Position();
    Vector3 goal = NearestBeyond(armed ? ObjectsReplenisher::WildAnimals : ObjectsReplenisher::FoodPlants, me,
                                 kHuntExclusion);
    const float scatter = armed ? kHuntScatter : kGatherScatter;
    const float heading = Roll(0.0f, 360.0f);
    goal = goal + engine::Quaternion::Euler(0.0f, heading, 0.0f) * Vector3::forward() * scatter;
    kb.AddAIJob(AIJobData(AIJobTypes::goToHunting, goal));
    _timer = 0.0f;
}

void HumJobGeneratorHandler::GoHome() {
    auto& kb = Kb();
    if (kb.CurrentAiJob().JobType() != AIJobTypes::none) return;
    const float r = kb.HomePositionRandom();
    const auto& home = kb.HomePosition();
    const Vector3 wish = home.GetPos() + Vector3::forward() * Roll(-r, r) +
                         Vector3::right() * Roll(-r, r);
    Vector3 goal, from;
    if (!PathFinder::TryGetClosestNavPoint(wish, 4, goal)) return;
    if (!PathFinder::TryGetClosestNavPoint(_humanoidObject.Position(), 2, from)) return;
    if (!PathFinder::HasPath(from, goal)) return;
    if (r > 0)
        kb.AddAIJob(AIJobData(AIJobTypes::moveTo, goal));
    else
        kb.AddAIJob(AIJobData(AIJobTypes::moveTo, goal, home.GetRot()));
}

void HumJobGeneratorHandler::DetectEnemies() {
    auto& kb = Kb();
    if (kb.CurrentAiJob().JobType() == AIJobTypes::kill) return;
    const FractionConfig* mine = Fractions::Of(_humanoidObject);
    if (!mine) return;
    for (int id : TPCObjectsManager::GetVisible(_humanoidObject.UniqID(), 5)) {
        auto* life = lookup::FindAs<LifeObject>(id);
        if (!life || life == &_humanoidObject || life->IsDead()) continue;
        if (Vector3::Distance(life->Position(), _humanoidObject.Position()) > enemyDetectDist) continue;
        if (FExt::GetAttitudeTo(mine, Fractions::Of(*life)) != FractionConfig::Attitudes::aggressive) continue;
        kb.SetCurrentAIJob(AIJobData(AIJobTypes::kill, id));
        return;
    }
}

void HumJobGeneratorHandler::OnDamage(const DamageParameters& damage) {
    // The cheap tests first: most listeners of a blow are busy fighting already.
    if (damage.Source < 0) return;
    auto& kb = Kb();
    if (kb.CurrentAiJob().JobType() == AIJobTypes::kill) return;
    if (_humanoidObject.IsDead()) return;
    LifeObject* attacker = nullptr;
    if (damage.Target == _humanoidObject.UniqID())
        attacker = lookup::FindAs<LifeObject>(damage.Source);
    else
        attacker = FExt::CheckAttackTarget(_humanoidObject, damage);
    if (!attacker || attacker == &_humanoidObject || attacker->IsDead()) return;
    kb.SetCurrentAIJob(AIJobData(AIJobTypes::kill, attacker->UniqID()));
}

}  // namespace QVTPC
