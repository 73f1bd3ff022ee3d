// tutorial: the timed steps, the lesson triggers, the guide arrows and the events sent.
#include "ui/TutorialCommands.hpp"

#include "core/root/RootInitializer.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/scene/Node.hpp"
#include "simulation/CommandTable.hpp"
#include "ui/Tutorial.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

// Builds one JSON snapshot for the `tutorial` command, which takes no arguments. Mode and
// completion come from the root and the stored preferences; the triggers, lessons and guide arrows
// come from their static lists, and the event names from this run's analytics. A controller, next
// lesson, arrow or parent that does not exist is written as null, so the top-level keys are the
// same in any scene.
json State(CommandContext&, const std::vector<std::string>&) {
    RootInitializer* root = RootInitializer::Inst();
    // LoaderScreenController reads the same preference at the start: 0, also the default when
    // nothing is stored, leads to the tutorial scene.
    json out = {{"tutorialMode", root && root->TutorialMode},
                {"TutorialComplited", engine::PlayerPrefs::GetInt(TutorialController::kCompletedPref, 0)}};
    if (TutorialController* c = TutorialController::Inst())
        out["controller"] = {{"hintsShown", c->HintsShown()}, {"strengthened", c->Strengthened()}, {"deaths", c->Deaths()}};
    else
        out["controller"] = nullptr;
    json triggers = json::array();
    for (TutorialTrigger* t : TutorialTrigger::All())
        triggers.push_back({{"name", t->node()->name()}, {"fired", t->Fired()}, {"TextMessage", t->TextMessage},
                            {"ExitFromTutorial", t->ExitFromTutorial}});
    out["triggers"] = triggers;
    // The lessons of the course in scene order, the one going on, and where its arrow points.
    json steps = json::array();
    for (TutorialStep* st : TutorialStep::All()) {
        json e = {{"name", st->node()->name()},
                  {"task", std::string(TutorialStep::TaskName(st->Task))},
                  {"state", std::string(TutorialStep::StateName(st->State()))},
                  {"progress", st->Progress()},
                  {"next", st->Next.empty() ? json(nullptr) : json(st->Next)}};
        const engine::Vector3 p = st->node()->position();
        e["pos"] = {p.x, p.y, p.z};
        // A hidden arrow is still listed, with `shown` false, so its place and direction can be
        // read before the lesson is done.
        if (engine::Node* a = st->ArrowNode()) {
            const engine::Vector3 ap = a->position();
            const engine::Vector3 f = a->forward();
            e["arrow"] = {{"shown", a->activeInHierarchy()}, {"pos", {ap.x, ap.y, ap.z}}, {"dir", {f.x, f.y, f.z}}};
        } else {
            e["arrow"] = nullptr;
        }
        steps.push_back(e);
    }
    out["steps"] = steps;
    json arrows = json::array();
    for (MiniTutorArrow* a : MiniTutorArrow::All()) {
        // GetState() reads the preference on first use and caches it, so even this query can
        // settle the state that later calls see.
        json e = {{"name", a->node()->name()}, {"Id", a->Id}, {"state", std::string(MiniTutorArrow::StateName(a->GetState()))}};
        const engine::Vector3 p = a->node()->position();
        e["pos"] = {p.x, p.y, p.z};
        // Taken from the configured name, not from the resolved Parent().
        e["parent"] = a->ParentName.empty() ? json(nullptr) : json(a->ParentName);
        arrows.push_back(e);
    }
    out["arrows"] = arrows;
    out["events"] = TutorialAnalytics::Sent();
    return out;
}

}  // namespace

void RegisterTutorialCommands(CommandTable& table) {
    RegisterTutorialComponents();
    table.Add({"tutorial", "tutorial", 0, 0, false, State});
}

}  // namespace QVTPC
