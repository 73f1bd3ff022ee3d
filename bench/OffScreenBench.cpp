// The valley with 5,000 people and animals living off screen while the player is awake
// in the town: whole frames of the headless game (the object handlers' round robin with
// the off-screen AI and the job generator, the player's body and the scene), as the
// main thread pays for them. People of every faction are spread over the valley with
// food, some tired with a bed of their own, some hungry, some armed (they hunt), and
// bandits among townsfolk and guards (they fight); each run starts from the same world.
//
// Counters: the game seconds and the world-clock seconds (50 a game second) simulated
// per wall-clock second when frames run back to back. Argument 0 runs the registry's
// proximity calculator on its own thread, as the game in the window does (the main
// thread only hands it a snapshot every 200 ms); 1 runs every cycle on the main thread
// (one core does all the work).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/platform/Application.hpp"
#include "engine/time/Time.hpp"
#include "game/GameCommands.hpp"
#include "simulation/HeadlessGame.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/TPCObjectsPreHandler.hpp"

using namespace QVTPC;

namespace {

constexpr int kHumanoids = 2500;
constexpr int kAnimals = 2500;
constexpr double kFrame = 1.0 / 30.0;

// A small deterministic stream of our own, so the world is the same every run.
struct Lcg {
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    float Next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>((s >> 33) & 0xffffff) / static_cast<float>(0x1000000);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

// A point on dry, walkable ground more than 35 m from the player (off screen), or false.
bool DryPoint(Lcg& rng, engine::Vector3& out) {
    for (int tries = 0; tries < 50; ++tries) {
        const float x = rng.Range(-110, 110), z = rng.Range(-110, 110);
        if (std::hypot(x, z) < 35.0f) continue;
        engine::RaycastHit ground, water;
        const engine::Vector3 top{x, 60, z};
        if (!engine::Physics::Raycast(top, engine::Vector3::down(), ground, 100, 1)) continue;
        if (engine::Physics::Raycast(top, engine::Vector3::down(), water, 100, 1 << 4) &&
            water.point.y > ground.point.y)
            continue;
        out = ground.point;
        return true;
    }
    return false;
}

struct Populated {
    std::unique_ptr<HeadlessGame> game;
    int people = 0, animals = 0;

    explicit Populated(bool synchronous) {
        engine::Application::SetPersistentDataPath("/tmp/skv-offscreen-bench");
        game = std::make_unique<HeadlessGame>(RegisterAllCommandFamilies, "scenes/valley", 7);
        game->Execute("new-game");
        Lcg rng;
        const int townsfolk[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12};
        for (int i = 0; i < kHumanoids; ++i) {
            engine::Vector3 p;
            if (!DryPoint(rng, p)) continue;
            const int tmpl = townsfolk[static_cast<int>(rng.Next() * 10) % 10];
            auto* h = TPCObjectsManager::CreatNewHuman(p, rng.Range(0, 360), tmpl);
            if (!h) continue;
            ++people;
            const float maxEnergy = h->GetParametr(LifeObject::DependetParams::maxEnergy);
            h->SetParametr(LifeObject::SpecifedParams::energy, rng.Range(0.15f, 1.0f) * maxEnergy);
            h->SetParametr(LifeObject::SpecifedParams::hunger, rng.Range(-10.0f, 0.0f));
            const int food = static_cast<int>(rng.Next() * 3);
            for (int f = 0; f < food; ++f)
                TPCObjectsManager::CreatNewFood(p, engine::Quaternion::identity(), 4003)->StartUse(h->UniqID());
            if (rng.Next() < 0.25f) {
                auto* bed = TPCObjectsManager::CreatNewInteractObject(
                    enums::InterObjectTypes::bed, p + engine::Vector3(rng.Range(-6, 6), 0, rng.Range(-6, 6)),
                    engine::Quaternion::identity(), 5001);
                h->HumAiKnowelegeBase().AddOwnObject(bed->UniqID());
            }
            if (rng.Next() < 0.2f) {
                auto* sword = TPCObjectsManager::CreatNewWeapon(p, engine::Quaternion::identity(), 2000);
                sword->StartUse(h->UniqID());
                h->TryEquip(*sword);
            }
        }
        const int beasts[] = {3000, 3001, 3002};
        for (int i = 0; i < kAnimals; ++i) {
            engine::Vector3 p;
            if (!DryPoint(rng, p)) continue;
            if (TPCObjectsManager::CreatNewAnimal(p, rng.Range(0, 360), beasts[i % 3])) ++animals;
        }
        TPCObjectsPreHandler::SetSynchronousProximity(synchronous);
        // Let everybody be visited once and pick up a job before measuring.
        game->Run(static_cast<double>(TPCObjectsManager::Count()) / (5.0 / kFrame) + 1.0);
    }
};

void BM_OffScreenValleyFrame(benchmark::State& state) {
    Populated world(state.range(0) != 0);
    std::int64_t frames = 0, blows = 0;
    const auto counter = LifeObject::GlobalOnDamage.Subscribe([&](DamageParameters&) { ++blows; });
    for (auto _ : state) {
        world.game->Run(kFrame);
        ++frames;
    }
    LifeObject::GlobalOnDamage.Unsubscribe(counter);
    state.counters["blowsPerFrame"] = static_cast<double>(blows) / static_cast<double>(std::max<std::int64_t>(frames, 1));
    const double gameSeconds = static_cast<double>(frames) * kFrame;
    state.counters["gameSecondsPerSecond"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["clockSecondsPerSecond"] = benchmark::Counter(gameSeconds * 50.0, benchmark::Counter::kIsRate);
    state.counters["people"] = world.people;
    state.counters["animals"] = world.animals;
    int walking = 0, fighting = 0, sleeping = 0, dead = 0;
    for (auto* h : TPCObjectsManager::GetAll<HumanoidObject>(true)) {
        const auto t = h->HumAiKnowelegeBase().CurrentAiJob().JobType();
        walking += t == AIJobTypes::moveTo || t == AIJobTypes::goToHunting;
        fighting += t == AIJobTypes::kill;
        sleeping += t == AIJobTypes::sleep;
        dead += h->IsDead();
    }
    state.counters["walking"] = walking;
    state.counters["fighting"] = fighting;
    state.counters["sleeping"] = sleeping;
    state.counters["dead"] = dead;
    // Beings with a body near the player (the rest live off screen).
    state.counters["onScreen"] = static_cast<double>(ObjectsHandlers::VisibleCount());
    state.SetLabel(state.range(0) ? "proximity on the main thread" : "proximity on its thread");
}
BENCHMARK(BM_OffScreenValleyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// One handler visit of an off-screen person, the record's update, the off-screen AI and
// the job generator together, averaged over every person in that world.
void BM_OffScreenPersonVisit(benchmark::State& state) {
    Populated world(true);
    std::vector<BaseObjectHandler*> people;
    for (auto* h : TPCObjectsManager::GetAll<HumanoidObject>(true))
        if (h->UniqID() != 0)
            if (auto* handler = ObjectsHandlers::GetHandler(h->UniqID())) people.push_back(handler);
    std::size_t i = 0;
    for (auto _ : state) {
        // Each visit sees the 33 s that pass between visits in a world this size.
        BaseObjectHandler* h = people[i++ % people.size()];
        h->SetCurrentTime(h->LastTimeUpdate() + 33.0);
    }
    state.counters["people"] = static_cast<double>(people.size());
}
BENCHMARK(BM_OffScreenPersonVisit)->Unit(benchmark::kMicrosecond);

}  // namespace
