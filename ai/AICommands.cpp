// path X1 Y1 Z1 X2 Y2 Z2: the route a walker at the first point would follow to the second,
// over the world scene's navigation mesh. job / give-job / faction: a person's agenda,
// a job handed to it, and the faction it belongs to.
#include "ai/AICommands.hpp"

#include "ai/BaseAIStatesController.hpp"
#include "ai/FractionConfig.hpp"
#include "ai/PathFinder.hpp"
#include "core/records/Animals.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/ContainerObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/TakebleObject.hpp"
#include "engine/navigation/NavMesh.hpp"
#include "simulation/CommandTable.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;

// The path finder's queries answered from one scene's mesh for the length of a command.
class SceneMeshService final : public PathFinder::IMeshService {
  public:
    // Reading the current service in the initializer list, before the body installs this one, is
    // what makes the restore possible. Swapped round, previous_ would point at this object and the
    // destructor would leave the path finder with a dead pointer.
    explicit SceneMeshService(const engine::NavMesh& mesh) : mesh_(mesh), previous_(&PathFinder::MeshService()) {
        PathFinder::SetMeshService(this);
    }
    // Puts back whatever was installed before, so nested instances unwind correctly as long as
    // they are destroyed in reverse order, which block scope gives. It also runs when a command
    // throws.
    ~SceneMeshService() override { PathFinder::SetMeshService(previous_); }
    // A copy would carry the same previous_ and run the restore a second time, possibly while the
    // first instance is still meant to be in use.
    SceneMeshService(const SceneMeshService&) = delete;
    SceneMeshService& operator=(const SceneMeshService&) = delete;

  protected:
    const engine::NavMesh* Mesh() override { return &mesh_; }

  private:
    // Held by reference, so the scene's mesh has to outlive this object.
    const engine::NavMesh& mesh_;
    PathFinder::IMeshService* previous_;
};

json Point(const engine::Vector3& p) {
    return json::array({p.x, p.y, p.z});
}

// Checks both ends against the mesh, plans the route, then turns its corners into JSON while
// summing the length. Bad numbers and a missing world are thrown as errors, whereas an unreachable
// point is an ordinary answer with status "invalid".
json Path(CommandContext& ctx, const Args& a) {
    const engine::Vector3 from(ParseFloat(a[1], "x1"), ParseFloat(a[2], "y1"), ParseFloat(a[3], "z1"));
    const engine::Vector3 to(ParseFloat(a[4], "x2"), ParseFloat(a[5], "y2"), ParseFloat(a[6], "z2"));
    engine::Scene* scene = ctx.scene();
    if (!scene) throw CommandError("no world: start one with new-game or load");
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, and the
    // queries below would go to the previous service.
    SceneMeshService service(engine::NavMesh::Of(*scene));

    // Keeps the keys of a successful answer, with length 0 and no points, so a reader can use one
    // shape for both and look at "reason" just when the status is invalid.
    auto invalid = [](const char* reason) {
        return json{{"status", "invalid"}, {"length", 0}, {"points", json::array()}, {"reason", reason}};
    };
    // Receives the nearest mesh point for both checks but is not used further; PlanRoute gets the
    // points as they were typed.
    engine::Vector3 snapped;
    if (!PathFinder::TryGetClosestNavPoint(from, 2, snapped)) return invalid("the start is off the navigation mesh");
    if (!PathFinder::TryGetClosestNavPoint(to, 2, snapped)) return invalid("the end is off the navigation mesh");

    std::vector<engine::Vector3> route;
    const auto status = PathFinder::PlanRoute(from, to, route);
    if (status == engine::NavMeshPathStatus::PathInvalid) return invalid("no route between the two points");
    json points = json::array();
    float length = 0;
    for (std::size_t i = 0; i < route.size(); ++i) {
        // A corner equal to the one before it is dropped. A route A, A, B gives the points A, B
        // and the length of A to B; the skipped leg has length zero, so the sum is unaffected.
        if (i > 0 && route[i] == route[i - 1]) continue;
        if (i > 0) length += engine::Vector3::Distance(route[i - 1], route[i]);
        points.push_back(Point(route[i]));
    }
    return {{"status", status == engine::NavMeshPathStatus::PathComplete ? "complete" : "partial"},
            {"length", length},
            {"points", points}};
}

// Indexed by the numeric value of AIJobTypes in both directions, by JobName and ParseJobType. The
// order here must follow the enum, and a new type has to be entered at its own index.
constexpr const char* kJobNames[] = {"none",          "attackTarget", "sleep", "goToHunting",
                                     "kill",          "takeItem",     "lootContainer", "eat",
                                     "moveTo",        "autoActivateDialog"};
// Must equal the number of names above: larger would read past the array, smaller would report the
// last types as "unknown" and refuse them as input.
constexpr int kJobTypeCount = 10;

const char* JobName(AIJobTypes t) {
    const auto v = static_cast<int>(t);
    return v >= 0 && v < kJobTypeCount ? kJobNames[v] : "unknown";
}

// "position" is null for a job without one, and "forward" is present just when the job has a
// position and also uses the target's rotation. Readers must therefore test for the "forward" key.
json JobJson(const AIJobData& job) {
    json j{{"type", JobName(job.JobType())},
           {"target", job.TargetId()},
           {"useTargetRot", job.UseTargetRot()},
           {"position", nullptr}};
    if (const auto* p = job.Position()) {
        j["position"] = Point(p->GetPos());
        if (job.UseTargetRot()) j["forward"] = Point(job.GetTargetForward());
    }
    return j;
}

HumanoidObject& Person(const std::string& arg) {
    const int id = ParseId(arg);
    auto* hum = lookup::FindAs<HumanoidObject>(id);
    if (!hum) throw CommandError("no person with identity " + std::to_string(id));
    return *hum;
}

// Shared by job and give-job, so giving a job answers with the agenda as it stands afterwards.
// "state" stays null when no AI controller runs for the person.
json Agenda(HumanoidObject& hum) {
    const auto& kb = hum.HumAiKnowelegeBase();
    json queue = json::array();
    for (const auto& j : kb.AiJobsList()) queue.push_back(JobJson(j));
    // The states carrying the job out, while an AI controller runs for the person.
    json state = nullptr;
    if (const auto* c = BaseAIStatesController::For(hum.UniqID()))
        state = {{"move", c->CurrentMoveState().StateName()}, {"action", c->CurrentActionState().StateName()}};
    return {{"id", hum.UniqID()}, {"current", JobJson(kb.CurrentAiJob())}, {"queue", queue}, {"state", state}};
}

json Job(CommandContext&, const Args& a) {
    return Agenda(Person(a[1]));
}

// The match is exact, including case. The index of the name found becomes the enum value, so
// "sleep" at index 2 gives the type with value 2.
AIJobTypes ParseJobType(const std::string& s) {
    for (int i = 0; i < kJobTypeCount; ++i)
        if (s == kJobNames[i]) return static_cast<AIJobTypes>(i);
    throw CommandError("unknown job type \"" + s + "\" (none, attackTarget, sleep, goToHunting, kill, takeItem, "
                       "lootContainer, eat, moveTo, autoActivateDialog)");
}

// Checks that `target` suits a job of `type` given to `hum`; throws why not.
void CheckTarget(AIJobTypes type, HumanoidObject& hum, int target) {
    auto* rec = lookup::Find(target);
    if (!rec) throw CommandError("no record with identity " + std::to_string(target));
    const std::string tid = std::to_string(target);
    switch (type) {
        case AIJobTypes::attackTarget:
        case AIJobTypes::kill: {
            auto* life = dynamic_cast<LifeObject*>(rec);
            if (!life) throw CommandError(tid + " is not a living being");
            if (life == &hum) throw CommandError("a person cannot fight itself");
            if (life->IsDead()) throw CommandError(tid + " is already dead");
            return;
        }
        case AIJobTypes::sleep: {
            auto* bed = dynamic_cast<BedRepairIntrObj*>(rec);
            if (!bed) throw CommandError(tid + " is not a bed");
            // A negative user means the bed is free. The person's own identity is accepted too, so
            // someone already using the bed can be given the job again.
            if (bed->CurrentUserID() >= 0 && bed->CurrentUserID() != hum.UniqID())
                throw CommandError("the bed " + tid + " is in use");
            return;
        }
        case AIJobTypes::takeItem: {
            auto* item = dynamic_cast<TakebleObject*>(rec);
            if (!item) throw CommandError(tid + " is not an item");
            // A holder of 0 or more means somebody carries the item, and 0 is the player, so the
            // test has to be >= 0 and not > 0.
            if (item->TakedBy() >= 0) throw CommandError("the item " + tid + " is not lying in the world");
            return;
        }
        case AIJobTypes::lootContainer:
            if (!dynamic_cast<ContainerObject*>(rec)) throw CommandError(tid + " is not a container");
            if (rec == &hum) throw CommandError("a person cannot loot itself");
            return;
        case AIJobTypes::eat: {
            auto* food = dynamic_cast<FoodObject*>(rec);
            if (!food) throw CommandError(tid + " is not food");
            // The reverse of takeItem: food has to be held by this very person, so food lying in
            // the world is refused until it has been picked up.
            if (food->TakedBy() != hum.UniqID()) throw CommandError("the food " + tid + " is not in its inventory");
            return;
        }
        case AIJobTypes::autoActivateDialog:
            if (target != 0) throw CommandError("a dialog job targets the player (0)");
            return;
        // Reached by none, goToHunting and moveTo. GiveJob sorts these out beforehand, so this
        // guards other callers.
        default:
            throw CommandError(std::string("a ") + JobName(type) + " job takes no target record");
    }
}

// Every check comes before SetCurrentAIJob, so a refused command leaves the person's agenda as it
// was.
json GiveJob(CommandContext&, const Args& a) {
    HumanoidObject& hum = Person(a[1]);
    const AIJobTypes type = ParseJobType(a[2]);
    if (hum.UniqID() == 0) throw CommandError("the player is steered by its controls, not by jobs");
    if (hum.IsDead()) throw CommandError("the dead cannot act");
    const bool pointJob = type == AIJobTypes::goToHunting || type == AIJobTypes::moveTo;
    AIJobData job;
    if (type == AIJobTypes::none) {
        throw CommandError("a none job is no job: nothing to give");
    } else if (pointJob) {
        // The count includes the command name at index 0: name, ID, TYPE, X, Y, Z make 6. A target
        // job has name, ID, TYPE, TARGET, which makes 4.
        if (a.size() != 6) throw CommandError(std::string("a ") + JobName(type) + " job needs a point: X Y Z");
        const engine::Vector3 p(ParseFloat(a[3], "x"), ParseFloat(a[4], "y"), ParseFloat(a[5], "z"));
        job = AIJobData(type, p);
    } else {
        if (a.size() != 4) throw CommandError(std::string("a ") + JobName(type) + " job needs a TARGET record");
        const int target = ParseId(a[3]);
        CheckTarget(type, hum, target);
        job = AIJobData(type, target);
    }
    hum.HumAiKnowelegeBase().SetCurrentAIJob(std::move(job));
    return Agenda(hum);
}

// A being without a faction yields JSON null. Each attitude entry is dereferenced for its name, so
// its fractionConfig must be set.
json FactionJson(const FractionConfig* f) {
    if (!f) return nullptr;
    json attitudes = json::array();
    for (const auto& a : f->AttitudesToFraction)
        attitudes.push_back({{"faction", a.fractionConfig->name}, {"attitude", FractionConfig::AttitudeName(a.attitude)}});
    return {{"name", f->name},
            {"alwaysFightingState", f->alwaysFightingState},
            {"disableLifeSimulation", f->disableLifeSimulation},
            {"attitudes", attitudes}};
}

json Faction(CommandContext&, const Args& a) {
    const int id = ParseId(a[1]);
    auto* life = lookup::FindAs<LifeObject>(id);
    if (!life) throw CommandError("no living being with identity " + std::to_string(id));
    const FractionConfig* f = nullptr;
    // Any standard exception from looking up the faction becomes a CommandError, so the command
    // fails with a readable reason like its other errors.
    try {
        f = Fractions::Of(*life);
    } catch (const std::exception& e) {
        throw CommandError(std::string("the factions cannot be read: ") + e.what());
    }
    return {{"id", id}, {"faction", FactionJson(f)}};
}

}  // namespace

void RegisterAICommands(CommandTable& t) {
    t.Add({"path", "path X1 Y1 Z1 X2 Y2 Z2", 6, 6, true, Path});
    t.Add({"job", "job ID", 1, 1, true, Job});
    // The range of 2 to 5 arguments spans both forms of the command; GiveJob checks the exact
    // count once it knows the type.
    t.Add({"give-job", "give-job ID TYPE [TARGET] [X Y Z]", 2, 5, true, GiveJob});
    t.Add({"faction", "faction ID", 1, 1, true, Faction});
}

}  // namespace QVTPC
