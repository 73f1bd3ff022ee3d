// talk, answer, skip-line, dialog, journal, quests, comix.
#include "story/StoryCommands.hpp"

#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/KillQuestHandlerObject.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "objects/ObjectsLinks.hpp"
#include "simulation/CommandTable.hpp"
#include "story/Comix.hpp"
#include "story/DialogController.hpp"
#include "story/DialogsData.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using Args = std::vector<std::string>;
using enums::FailureTypes;
using enums::InteractionType;

// A refusal is an ordinary result: the command's own result key set to false, a short reason and a
// readable message. CommandError is thrown instead for bad arguments or a missing player. The
// default `extra` is a JSON null, which the object test skips; keys in a given `extra` overwrite
// equal ones.
json Refused(const char* result, const std::string& reason, const std::string& message, json extra = {}) {
    json out = {{result, false}, {"reason", reason}, {"message", message}};
    if (extra.is_object()) out.update(extra);
    return out;
}

std::string Text(const std::string& key) {
    return ObjectsLinks::Messages().GetText(key);
}

// Gives an empty string for an id without a template, so callers can put the result into their
// JSON unchecked.
std::string TemplateName(int prefubID) {
    const auto* t = GameDataBase::Get(prefubID);
    return t ? Text(t->name) : std::string();
}

// Record 0 is the player. It throws instead of returning null, so the commands can use the
// reference straight away.
HumanoidObject& Player() {
    auto* p = TPCObjectsManager::GetAs<HumanoidObject>(0);
    if (!p) throw CommandError("there is no player");
    return *p;
}

// The living humanoid the player is talking to now, or nullptr.
HumanoidObject* Partner(HumanoidObject& player) {
    auto* npc = TPCObjectsManager::GetAs<HumanoidObject>(player.CurrentInterObject());
    // The link must hold from both ends: the player points at the humanoid, and the humanoid names
    // the player as its user.
    if (!npc || npc->IsDead() || npc->CurrentUserID() != player.UniqID()) return nullptr;
    // A trade links the same two records, so the kind of interaction must be checked too.
    if (npc->CurrentInteractionIo() != InteractionType::dialogInteraction) return nullptr;
    return npc;
}

// A quest number outside the table still gives an entry, with just the number and the state; name
// and description are added when the table has it.
json QuestEntry(int q, const char* state) {
    json e = {{"quest", q}, {"state", state}};
    const auto* table = GameDataBase::Questes();
    // The sign is tested before the cast, since a negative number would become a huge index.
    if (table && q >= 0 && q < static_cast<int>(table->size())) {
        const auto& d = (*table)[static_cast<std::size_t>(q)];
        e["name"] = d.name;
        e["description"] = Text(d.description);
    }
    return e;
}

// StartUse is called last, once the checks have passed, so a refusal comes before the humanoid is
// taken into use. The order of the checks decides which reason is reported when several apply.
json Talk(CommandContext&, const Args& a) {
    auto& npc = RecordArg<HumanoidObject>(a[1], "a humanoid");
    HumanoidObject& player = Player();
    if (&npc == &player) throw CommandError("the player cannot talk to itself");
    if (player.IsDead()) return Refused("talked", "dead", "the player is dead and cannot act");
    if (npc.IsDead()) return Refused("talked", "targetDead", "record " + a[1] + " is dead");
    // Partner is asked as well as the two flags, so an open link of the dialog kind counts even
    // when neither flag is set. This stands before the next check, which would otherwise report
    // the talk partner as some other object in use.
    if (DialogController::DialogInProgress || DialogController::TalkingNow || Partner(player))
        return Refused("talked", "alreadyTalking", "a conversation is already open",
                       {{"with", DialogController::DialogebleNpcId()}});
    if (player.CurrentInterObject() >= 0)
        return Refused("talked", "usingAnother",
                       "the player is using " + std::to_string(player.CurrentInterObject()) +
                           "; end it with interact 0 stopInteraction",
                       {{"object", player.CurrentInterObject()}});
    if (!TPCObjectsManager::CanBeUsedByDist(player, npc)) {
        const float d = engine::Vector3::Distance(player.Position(), npc.Position());
        return Refused("talked", "tooFar", "record " + a[1] + " is out of reach",
                       {{"distance", d}, {"reach", TPCObjectsManager::UseDistance}});
    }
    // A negative user id means nobody is using the humanoid; the player's own id is let through.
    if (npc.CurrentUserID() >= 0 && npc.CurrentUserID() != player.UniqID())
        return Refused("talked", "busy", "record " + a[1] + " is busy with " + std::to_string(npc.CurrentUserID()));
    // Tested before the use begins, so that no conversation opens with nothing to choose from.
    if (StartableDialogs(npc, player).empty())
        return Refused("talked", "nothingToSay", "record " + a[1] + " has nothing to say to the player now");
    npc.StartUse(player.UniqID());
    // StartUse's outcome is read from the state it leaves. Either sign is enough: the player is
    // linked to the humanoid, or a dialog is running.
    if (player.CurrentInterObject() != npc.UniqID() && !DialogController::DialogInProgress)
        return Refused("talked", "notStarted", "the conversation did not start");
    json out = DialogState(player, npc);
    out["talked"] = true;
    return out;
}

// N counts from 0 over the answers the player can see, the same numbering DialogState prints as
// "index". The answer is carried out as an interaction whose enum value is N.
json Answer(CommandContext&, const Args& a) {
    const int n = ParseInt(a[1], "answer");
    HumanoidObject& player = Player();
    if (player.IsDead()) return Refused("answered", "dead", "the player is dead and cannot act");
    HumanoidObject* npc = Partner(player);
    if (!npc) return Refused("answered", "notTalking", "the player is in no conversation");
    if (DialogController::TalkingNow)
        return Refused("answered", "talking", "a line is still being spoken; run on or skip-line",
                       {{"left", DialogController::DelayToNextStep}});
    const auto& options = player.AvalibleInterAction();
    // Interaction values 0 to 9 stand for answers, and the other actions on offer are left out of
    // the count. With options of values 0, 1, 2 and 12 the count is 3, so N may be 0, 1 or 2.
    int count = 0;
    for (const auto& o : options)
        if (static_cast<int>(o.Type()) >= 0 && static_cast<int>(o.Type()) <= 9) ++count;
    if (n < 0 || n >= count || n > 9)
        return Refused("answered", "noSuchAnswer", "there are " + std::to_string(count) + " answers",
                       {{"answers", count}});
    // What the choice leads to, to say why it failed.
    const DialogData* target = nullptr;
    // Without a current dialog the player is still choosing which one to open; `target` then stays
    // null and the choice is treated as affordable. The size test covers a visible list shorter
    // than the options counted above.
    if (npc->CurrentDialog()) {
        auto kept = VisibleAnswerTargets(*npc, player);
        if (n < static_cast<int>(kept.size())) target = kept[static_cast<std::size_t>(n)];
    }
    std::optional<std::pair<FailureTypes, int>> failure;
    // The first failure is kept and later ones are ignored. The handler writes to a local variable
    // through a reference, so it has to be unsubscribed before this function returns.
    auto token = player.OnInteractionFailure.Subscribe([&](int, FailureTypes t, int c) {
        if (!failure) failure = std::make_pair(t, c);
    });
    // Read before the action, because carrying out the answer may change what the player owns.
    const bool affordable = !target || target->IsAffordable(player);
    player.StartActionOnActiveObject(static_cast<InteractionType>(n));
    player.OnInteractionFailure.Unsubscribe(token);
    if (!affordable) {
        // `target` cannot be null here: a null target counts as affordable.
        json extra = {{"closed", true}, {"dialog", target->id}};
        if (failure) {
            extra["missing"] = failure->second;
            return Refused("answered", std::string(EnumName(failure->first)),
                           failure->first == FailureTypes::needGold ? "not enough gold" : "not enough experience points",
                           extra);
        }
        // Reached when the price was out of reach but no failure event arrived to give a more
        // exact reason.
        return Refused("answered", "cannotAfford", "the answer's dialog cannot be paid for", extra);
    }
    json out;
    // The partner is looked up afresh, because the answer may have ended the conversation; in that
    // case just the closing state is reported.
    if (HumanoidObject* still = Partner(player))
        out = DialogState(player, *still);
    else
        out = {{"closed", true}, {"dialogInProgress", DialogController::DialogInProgress}};
    out["answered"] = true;
    return out;
}

json SkipLine(CommandContext&, const Args&) {
    if (!DialogController::TalkingNow) return Refused("skipped", "notTalking", "no line is being spoken");
    DialogController::SkipLine();
    return {{"skipped", true}};
}

json Dialog(CommandContext&, const Args&) {
    HumanoidObject& player = Player();
    HumanoidObject* npc = Partner(player);
    // Being in no conversation is a normal answer here, not a refusal. The two flags are still
    // shown.
    if (!npc) return {{"dialogInProgress", DialogController::DialogInProgress}, {"talkingNow", DialogController::TalkingNow}, {"npc", nullptr}};
    return DialogState(player, *npc);
}

json Journal(CommandContext&, const Args&) {
    json entries = json::array();
    // The log keeps text keys and template ids; names and texts are looked up when the command
    // runs, in the order of the log.
    for (const auto& e : Player().HumAiKnowelegeBase().journalLogs)
        entries.push_back({{"speaker", e.target}, {"name", TemplateName(e.target)}, {"key", e.message},
                           {"text", Text(e.message)}});
    return {{"entries", entries}};
}

json Quests(CommandContext&, const Args&) {
    const auto& kb = Player().HumAiKnowelegeBase();
    json active = json::array(), completed = json::array(), kills = json::array();
    for (int q : kb.activeQuests) active.push_back(QuestEntry(q, "active"));
    for (int q : kb.completedQuests) completed.push_back(QuestEntry(q, "completed"));
    // Kill quests come from the watcher records in the registry, not from the player's quest
    // lists.
    for (auto* k : TPCObjectsManager::GetAll<KillQuestHandlerObject>(true)) {
        json targets = json::array();
        for (int id : k->TargetIds()) {
            // A target without a living record counts as dead, and "exists" tells the two cases
            // apart: a body still in the world gives exists true and dead true, a removed record
            // gives exists false and dead true.
            auto* life = TPCObjectsManager::GetAs<LifeObject>(id);
            targets.push_back({{"id", id}, {"exists", TPCObjectsManager::Get(id) != nullptr},
                               {"dead", !life || life->IsDead()}});
        }
        kills.push_back({{"id", k->UniqID()}, {"quest", k->TargetQuest()}, {"targets", targets}});
    }
    const auto* table = GameDataBase::Questes();
    return {{"active", active}, {"completed", completed}, {"killQuests", kills},
            {"table", table ? table->size() : 0}};
}

json ComixState() {
    ComixController* c = ComixController::Inst();
    // No controller and no current comic give the same short answer, a null "comix" without the
    // other keys.
    Comix* comix = c ? c->Current() : nullptr;
    if (!comix) return {{"comix", nullptr}};
    json slides = json::array();
    for (const auto& s : comix->Slides())
        slides.push_back({{"active", s.active}, {"opacity", s.canvGroup}, {"duration", s.duration}, {"text", s.text}});
    return {{"comix", comix->Index()}, {"slide", comix->CurrentSlideNum()}, {"slideTime", comix->CurrentSlideTime()},
            {"started", comix->IsInited()}, {"musicVolume", comix->MusicVolume()}, {"next", comix->NextComics},
            {"skipVisible", c->SkipVisible()}, {"slides", slides}};
}

// Without an argument it shows the state, "skip" skips, and anything else must parse as a comic
// number.
json ComixCmd(CommandContext&, const Args& a) {
    if (a.size() == 1) return ComixState();
    if (a[1] == "skip") {
        ComixController* c = ComixController::Inst();
        if (!c || !c->Current()) return Refused("skipped", "noComix", "no comic is on screen");
        c->Skip();
        // Taken after the skip, so it shows what is on screen now.
        json out = ComixState();
        out["skipped"] = true;
        return out;
    }
    const int index = ParseInt(a[1], "comic");
    // Checked first, so that StartShowComix is not given an unknown number.
    if (!GameDataBase::GetComix(index))
        throw CommandError("no comic " + a[1] + " (" + std::to_string(GameDataBase::GetAllComics().size()) + " comics)");
    ComixController::StartShowComix(index, [] {});
    json out = ComixState();
    out["shown"] = true;
    return out;
}

}  // namespace

// The result has two shapes. Without a current dialog it holds a null "dialog" and "choices", and
// returns early; with one it holds "lines", "line" and "answers". Readers should test "dialog"
// before reading the rest.
json DialogState(HumanoidObject& player, HumanoidObject& npc) {
    json out = {{"npc", npc.UniqID()}, {"name", TemplateName(npc.PrefubId())},
                {"dialogInProgress", DialogController::DialogInProgress},
                {"talkingNow", DialogController::TalkingNow}};
    const DialogData* d = npc.CurrentDialog();
    if (!d) {
        // The choice of dialogs to open.
        json choices = json::array();
        int i = 0;
        for (const DialogData* c : StartableDialogs(npc, player)) {
            // A choice is shown by the first line of its dialog; the empty test keeps front() from
            // being called on a dialog without lines.
            const std::string key = c->dialog.empty() ? std::string() : c->dialog.front().replicKey;
            choices.push_back({{"index", i++}, {"dialog", c->id}, {"key", key}, {"text", Text(key)}});
        }
        out["dialog"] = nullptr;
        out["choices"] = choices;
        return out;
    }
    out["dialog"] = d->id;
    json lines = json::array();
    for (std::size_t i = 0; i < d->dialog.size(); ++i) {
        const auto& l = d->dialog[i];
        // Lines up to and including the current step count as spoken: at step 1 of three lines, 0
        // and 1 are spoken and 2 is not. The index is cast to int because the step can be
        // negative, and an unsigned comparison would then mark the lines as spoken.
        lines.push_back({{"key", l.replicKey}, {"text", Text(l.replicKey)},
                         {"speaker", l.isPlayersReplic ? player.UniqID() : npc.UniqID()},
                         {"spoken", static_cast<int>(i) <= DialogController::CurrentStep()}});
    }
    out["lines"] = lines;
    // The step comes from the controller, not from this dialog, so it is checked against the
    // dialog's size before it is used as an index.
    if (DialogController::TalkingNow && DialogController::CurrentStep() >= 0 &&
        DialogController::CurrentStep() < static_cast<int>(d->dialog.size())) {
        const auto& l = d->dialog[static_cast<std::size_t>(DialogController::CurrentStep())];
        out["line"] = {{"step", DialogController::CurrentStep()}, {"key", l.replicKey}, {"text", Text(l.replicKey)},
                       {"left", DialogController::DelayToNextStep}};
    } else {
        out["line"] = nullptr;
    }
    std::vector<int> indices;
    const auto targets = VisibleAnswerTargets(npc, player, &indices);
    json answers = json::array();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Hidden answers leave gaps, so `indices` leads from the visible position back to the
        // dialog's own list. If the second of three answers is hidden, `indices` holds 0 and 2,
        // and the visible answer 1 takes its text from answers[2].
        const auto& ans = d->answers[static_cast<std::size_t>(indices[i])];
        answers.push_back({{"index", static_cast<int>(i)}, {"key", ans.replicKey}, {"text", Text(ans.replicKey)},
                           {"dialog", targets[i]->id}, {"affordable", targets[i]->IsAffordable(player)}});
    }
    out["answers"] = answers;
    return out;
}

// The two numbers after the usage text are the fewest and the most arguments, not counting the
// command's name. Handlers therefore find the first argument in a[1].
void RegisterStoryCommands(CommandTable& t) {
    InstallStoryRules();
    t.Add({"talk", "talk ID", 1, 1, true, Talk});
    t.Add({"answer", "answer N", 1, 1, true, Answer});
    t.Add({"skip-line", "skip-line", 0, 0, true, SkipLine});
    t.Add({"dialog", "dialog", 0, 0, true, Dialog});
    t.Add({"journal", "journal", 0, 0, true, Journal});
    t.Add({"quests", "quests", 0, 0, true, Quests});
    t.Add({"comix", "comix [INDEX|skip]", 0, 1, false, ComixCmd});
}

}  // namespace QVTPC
