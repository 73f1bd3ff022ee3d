// Cost of one job-generation step for a humanoid with a full knowledge base: owned beds
// and chests, five recently used objects, a journal, waiting jobs, visible neighbours,
// spawn points to choose from and a flat walkable world for the way home.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "ai/FractionConfig.hpp"
#include "ai/HumJobGeneratorHandler.hpp"
#include "ai/PathFinder.hpp"
#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "simulation/ObjectsHandlers.hpp"
#include "simulation/ObjectsReplenisher.hpp"

using namespace QVTPC;
using nlohmann::json;

namespace {

// The names are what World looks up to get type ids, and the FractionConfig strings must match the
// keys it passes to Fractions::SetTable.
const char* kCatalogue = R"({
  "_chars": [{"name": "player", "FractionConfig": "f/Player"}, {"name": "villager", "FractionConfig": "f/Villager"},
             {"name": "bandit", "FractionConfig": "f/Bandit"}],
  "_animals": [{"name": "boar", "FractionConfig": "f/Beast"}],
  "_foods": [{"name": "bread"}],
  "_intrObjs": [{"name": "bed"}, {"name": "chest", "InterObjectTypeOfObj": "container"}]
})";

// Stands in for a real navigation mesh: each point is walkable and each path is a straight line,
// so the figures contain no mesh search. The unnamed parameters are ignored.
class FlatWorld : public PathFinder::IMeshService {
  public:
    bool SamplePosition(const engine::Vector3& source, engine::NavMeshHit& hit, float, int) override {
        hit.position = source;
        hit.hit = true;
        return true;
    }
    bool CalculatePath(const engine::Vector3& from, const engine::Vector3& to, int, engine::NavMeshPath& path) override {
        // Two corners even when both points coincide, so a caller never gets an empty path.
        path.corners = {from, to};
        path.status = engine::NavMeshPathStatus::PathComplete;
        return true;
    }
};

// One villager with everything the generator looks at. Setup goes through global state (registry,
// database, fractions, mesh service, spawn points), so only one World may exist at a time.
struct World {
    FlatWorld flat;
    std::unique_ptr<HumanoidObjectHandler> handler;
    std::shared_ptr<HumJobGeneratorHandler> gen;
    HumanoidObject* npc = nullptr;

    World() {
        TPCObjectsManager::ResetForTests();
        // Must precede the records below, whose type ids are looked up in this catalogue.
        GameDataBase::SetInstance(GameDataBase::FromJson(json::parse(kCatalogue), "bench catalogue"));
        // Two string-keyed pairs in braces become a JSON object, not an array.
        auto att = [](const char* f, const char* a) { return json{{"FractionConfig", f}, {"Attitude", a}}; };
        // Only villagers hold attitudes: they avoid beasts and bandits and defend their own kind
        // if attacked.
        Fractions::SetTable({{"f/Player", json::object()},
                             {"f/Beast", json::object()},
                             {"f/Bandit", json::object()},
                             {"f/Villager",
                              {{"AttitudesToFraction", json::array({att("f/Villager", "defendIfAttacked"),
                                                                    att("f/Beast", "avoid"),
                                                                    att("f/Bandit", "avoid")})}}}});
        // A raw pointer to a member, so the destructor has to take it back.
        PathFinder::SetMeshService(&flat);
        // Linear search by name; an unknown name gives -1.
        auto id = [](const char* name) {
            for (const auto* t : GameDataBase::GetAll())
                if (t->name == name) return t->id;
            return -1;
        };
        // About 424 m from the villager at the origin.
        TPCObjectsManager::CreatNewHuman({-300, 0, -300}, 0, id("player"));
        npc = TPCObjectsManager::CreatNewHuman({0, 0, 0}, 0, id("villager"));
        auto& kb = npc->HumAiKnowelegeBase();
        for (int i = 0; i < 4; ++i) {
            // Beds stand at x = 2 to 5 and chests at z = 2 to 5, all within a few metres of the
            // villager.
            auto* bed = TPCObjectsManager::CreatNewInteractObject(enums::InterObjectTypes::bed, {2.0f + i, 0, 0},
                                                                  engine::Quaternion::identity(), id("bed"));
            kb.AddOwnObject(bed->UniqID());
            auto* chest = TPCObjectsManager::CreatNewInteractObject(
                enums::InterObjectTypes::container, {0, 0, 2.0f + i}, engine::Quaternion::identity(), id("chest"));
            kb.AddOwnObject(chest->UniqID());
            kb.OnUseObject(chest->UniqID());
        }
        // With the four chests used above, this makes the fifth recently used object.
        kb.OnUseObject(kb.OwnObjects().front());
        for (int i = 0; i < 3; ++i) {
            auto* f = TPCObjectsManager::CreatNewFood({0, 0, 0}, engine::Quaternion::identity(), id("bread"));
            f->StartUse(npc->UniqID());
        }
        for (int i = 0; i < 20; ++i) kb.AddToLog(id("villager"), "entry" + std::to_string(i));
        for (int i = 0; i < 6; ++i) TPCObjectsManager::CreatNewHuman({-4.0f - i, 0, 1}, 0, id("villager"));
        for (int i = 0; i < 30; ++i) {
            // The points run from -100 to 103 in steps of 7, animals along z = 40 and plants along
            // x = 40.
            ObjectsReplenisher::WildAnimals.push_back({float(i * 7 - 100), 0, 40});
            ObjectsReplenisher::FoodPlants.push_back({40, 0, float(i * 7 - 100)});
        }
        // Runs after the last record is created, so that the neighbours are all there to be
        // counted.
        TPCObjectsManager::RunCalculatorCycle();
        handler = std::make_unique<HumanoidObjectHandler>(npc->UniqID(), *npc, 0.0, true);
        gen = HumJobGeneratorHandler::Attach(*handler);
    }
    // The handler is told first, while the generator is still held; then both go before the global
    // state they were built on. The mesh service is cleared before flat dies.
    ~World() {
        handler->OnDestroy();
        gen.reset();
        handler.reset();
        PathFinder::SetMeshService(nullptr);
        ObjectsReplenisher::ResetStatics();
        Fractions::Reset();
        TPCObjectsManager::ResetForTests();
        GameDataBase::Destroy();
    }
};

// Idle every step: all the rules run, and the way home is planned.
void BM_JobGenerationIdle(benchmark::State& state) {
    World w;
    auto& kb = w.npc->HumAiKnowelegeBase();
    kb.AiJobsList().clear();
    for (auto _ : state) {
        // Drops the job chosen in the previous iteration; otherwise only the first step would
        // start without a current job.
        kb.CompleteCurrentAIJob();
        w.gen->Generate(0.2f);
        benchmark::DoNotOptimize(kb.CurrentAiJob().JobType());
    }
}
BENCHMARK(BM_JobGenerationIdle)->Unit(benchmark::kMicrosecond);

// Busy with a hunt and a queue behind it: the checks of the current job and the look
// at the neighbours for game, enemies and food.
void BM_JobGenerationHunting(benchmark::State& state) {
    World w;
    auto& kb = w.npc->HumAiKnowelegeBase();
    // Roughly 71 m away from the villager, who never walks there because only the generator runs.
    kb.SetCurrentAIJob(AIJobData(AIJobTypes::goToHunting, engine::Vector3{50, 0, 50}));
    for (int i = 0; i < 8; ++i) kb.AiJobsList().push_back(AIJobData(AIJobTypes::moveTo, engine::Vector3{float(i), 0, 0}));
    for (auto _ : state) {
        // Put back before each step so that every iteration enters Generate with the same timer
        // value.
        w.gen->SetTimer(1);
        w.gen->Generate(0.2f);
        benchmark::DoNotOptimize(kb.CurrentAiJob().JobType());
    }
}
BENCHMARK(BM_JobGenerationHunting)->Unit(benchmark::kMicrosecond);

}  // namespace
