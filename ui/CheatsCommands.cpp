// console [TEXT]: opens, closes and walks the developer console and presses its buttons
// by caption, as the pointer would. Nothing typed here reaches anything but the
// console's own buttons.
#include "ui/CheatsCommands.hpp"

#include <algorithm>

#include "simulation/CommandTable.hpp"
#include "simulation/HeadlessGame.hpp"
#include "ui/CheatsController.hpp"
#include "ui/GameUI.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;
using CT = CheatsController::CheatsTypes;

// Quoted by the usage errors in Run and handed to the command table at registration, so a form
// added to Run has to be added here too.
const char* kUsage =
    "console [open|close|toggle|back|page PAGE|CAPTION|PAGE/CAPTION] (pages: mainMnu, items, quests, parameters, "
    "teleportation, comics)";

// Settle and Update run before the switched-off test, so it judges the state they leave. An
// interface that belongs to another game counts as none, which keeps a command from pressing
// buttons in the wrong world.
CheatsController& Console(CommandContext& ctx) {
    GameUI* ui = GameUI::Inst();
    if (!ui || &ui->game() != &ctx.game) throw CommandError("no interface in this run");
    ui->Settle();
    CheatsController* c = CheatsController::Inst();
    if (!c) throw CommandError("no developer console in this run");
    c->Update();
    if (!c->root().ActiveInHierarchy()) throw CommandError("the developer console is switched off");
    return *c;
}

void NeedOpen(CheatsController& c) {
    if (!c.IsOpen()) throw CommandError("the developer console is closed (console open)");
}

// Puts a caption of several words back together: {"console", "Add", "gold"} from 1 gives "Add
// gold".
std::string Joined(const std::vector<std::string>& a, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < a.size(); ++i) s += (s.empty() ? "" : " ") + a[i];
    return s;
}

json Run(CommandContext& ctx, const std::vector<std::string>& a) {
    CheatsController& c = Console(ctx);
    const std::string verb = a.size() > 1 ? a[1] : "";
    json out;
    if (verb.empty()) return c.State();
    if (verb == "open" || verb == "close") {
        // OnToggle only flips, so a request for the present state is refused here: "open" on an
        // open console compares true with true and throws instead of closing it.
        if (c.IsOpen() == (verb == "open"))
            throw CommandError(std::string("the developer console is ") + (c.IsOpen() ? "open" : "closed") + " already");
        if (a.size() > 2) throw CommandError(std::string("usage: ") + kUsage);
        c.OnToggle();
    } else if (verb == "toggle" && a.size() == 2) {
        // With further words after it, "toggle" or "back" falls through to the last branch and is
        // read as a caption.
        c.OnToggle();
    } else if (verb == "back" && a.size() == 2) {
        NeedOpen(c);
        c.OnBack();
    } else if (verb == "page") {
        NeedOpen(c);
        if (a.size() != 3) throw CommandError(std::string("usage: ") + kUsage);
        CT type{};
        if (!CheatsController::ParseType(a[2], type))
            throw CommandError("no page \"" + a[2] + "\" (0 to 6: none, mainMnu, items, quests, parameters, "
                               "teleportation, comics)");
        c.SwitchPanel(type);
    } else {
        NeedOpen(c);
        // Joined from 1 because the verb itself is the caption's first word.
        std::string caption = Joined(a, 1);
        // PAGE/CAPTION opens the page first; nothing changes when the button is not there.
        const CT before = c.CurrentPage();
        // The first slash splits, so "items/A/B" means button "A/B" on page items; a caption with
        // a slash in it therefore needs its page in front.
        if (auto slash = caption.find('/'); slash != std::string::npos) {
            CT type{};
            if (!CheatsController::ParseType(caption.substr(0, slash), type))
                throw CommandError("no page \"" + caption.substr(0, slash) + "\"");
            c.SwitchPanel(type);
            caption = caption.substr(slash + 1);
            // Read after the switch, since the captions wanted are those of the page just opened.
            const auto shown = c.Captions();
            if (std::find(shown.begin(), shown.end(), caption) == shown.end()) {
                c.SwitchPanel(before);
                throw CommandError("no button \"" + caption + "\" on page " + std::string(CheatsController::TypeName(type)) +
                                   " (" + json(shown).dump() + ")");
            }
        }
        json result;
        if (!c.Press(caption, result))
            throw CommandError("no button \"" + caption + "\" on page " +
                               std::string(CheatsController::TypeName(c.CurrentPage())) + " (" +
                               json(c.Captions()).dump() + ")");
        if (result.contains("error")) {
            // A failed press also returns to the earlier page, unless the press closed the
            // console. Only the page is put back, not anything else the button did.
            if (c.IsOpen()) c.SwitchPanel(before);
            throw CommandError(result["error"].get<std::string>());
        }
        out["pressed"] = caption;
        out["result"] = result;
    }
    // Settled again so that the reported state includes what the press or page change set off.
    GameUI::Inst()->Settle();
    out["console"] = c.State();
    return out;
}

}  // namespace

void RegisterCheatsCommands(CommandTable& table) {
    table.Add({"console", kUsage, 0, 32, true, Run});
}

}  // namespace QVTPC
