// ui, screen, click, set-widget, key.
#include "ui/UICommands.hpp"

#include "simulation/CommandTable.hpp"
#include "simulation/HeadlessGame.hpp"
#include "ui/GameUI.hpp"
#include "ui/Notifications.hpp"

namespace QVTPC {

namespace {

using json = nlohmann::json;

// Lets commands inspect and drive the interface by widget path. Each handler begins with Ui(),
// which demands an interface belonging to this game and settles it. The acting ones then pass a
// click, value or key on, settle again and report the screen that results. A refused click or
// value is thrown as CommandError, so it never returns a normal report.
GameUI& Ui(CommandContext& ctx) {
    GameUI* ui = GameUI::Inst();
    // An instance may exist yet belong to another game; comparing the addresses keeps a command
    // off that game's screens.
    if (!ui || &ui->game() != &ctx.game) throw CommandError("no interface in this run");
    // Commands see the screens after their fades and loads are over.
    ui->Settle();
    return *ui;
}

// The reference points into the live widget tree, so callers copy what they need, such as the
// path, before a click or a new value can rebuild it.
ui::Widget& WidgetArg(GameUI& ui, const std::string& path) {
    ui::Widget* w = ui.FindWidget(path);
    if (!w)
        throw CommandError("no widget \"" + path + "\" (shown screen: " +
                           std::string(baseLogic::uiScreens::UIScreen::TypeName(ui.CurrentScreen())) + ")");
    return *w;
}

// `dialog` and `bigMessage` are written only when true; a missing key means that it is not open or
// shown.
json Screen(GameUI& ui) {
    json out = {{"screen", std::string(baseLogic::uiScreens::UIScreen::TypeName(ui.CurrentScreen()))}};
    if (ui.dialog().IsOpen()) out["dialog"] = true;
    if (ui.bigMessage().IsShown()) out["bigMessage"] = true;
    return out;
}

}  // namespace

void RegisterUICommands(CommandTable& table) {
    table.Add({"ui", "ui", 0, 0, false, [](CommandContext& ctx, const std::vector<std::string>&) {
                   return Ui(ctx).Describe();
               }});
    table.Add({"screen", "screen", 0, 0, false,
               [](CommandContext& ctx, const std::vector<std::string>&) { return Screen(Ui(ctx)); }});
    table.Add({"click", "click WIDGET", 1, 1, false, [](CommandContext& ctx, const std::vector<std::string>& a) {
                   GameUI& ui = Ui(ctx);
                   ui::Widget& w = WidgetArg(ui, a[1]);
                   const std::string path = w.Path();  // the click may rebuild the widget's list
                   // Kept to be compared with Inst() after the click: if the controller has been
                   // replaced meanwhile, the old pointer must not be read and no notice is
                   // reported.
                   const CenterNotificationController* line = CenterNotificationController::Inst();
                   // Counted before the click, so that a different count afterwards tells that a
                   // message was queued by it.
                   const std::size_t said = line ? line->Queued() : 0;
                   // An empty string means success; otherwise it holds the words that complete
                   // "widget ... is".
                   const std::string why = ui.canvas().Click(w);
                   if (!why.empty()) throw CommandError("widget \"" + a[1] + "\" is " + why);
                   ui.Settle();
                   json out = Screen(ui);
                   out["clicked"] = path;
                   // What the press made the game tell the player (a use refused, and why).
                   if (line && line == CenterNotificationController::Inst() && line->Queued() != said)
                       out["notice"] = line->LastQueued();
                   return out;
               }});
    table.Add({"set-widget", "set-widget WIDGET VALUE", 2, 16, false,
               [](CommandContext& ctx, const std::vector<std::string>& a) {
                   GameUI& ui = Ui(ctx);
                   ui::Widget& w = WidgetArg(ui, a[1]);
                   std::string value = a[2];
                   // The remaining words are joined again with single spaces, so `set-widget W two
                   // words` sets "two words".
                   for (std::size_t i = 3; i < a.size(); ++i) value += " " + a[i];
                   const std::string path = w.Path();
                   const std::string why = ui.canvas().SetWidgetValue(w, value);
                   if (!why.empty()) throw CommandError("widget \"" + a[1] + "\": " + why);
                   ui.Settle();
                   json out = Screen(ui);
                   out["widget"] = path;
                   // Looked up again by the saved path, because the change may have rebuilt the
                   // tree; `value` is left out when the path is gone.
                   if (ui::Widget* after = ui.FindWidget(path)) out["value"] = ui::Canvas::Tree(*after)["value"];
                   return out;
               }});
    table.Add({"key", "key escape|inventory|use|up|down|enter", 1, 1, false,
               [](CommandContext& ctx, const std::vector<std::string>& a) {
                   GameUI& ui = Ui(ctx);
                   static const std::pair<const char*, GameUI::Key> keys[] = {
                       {"escape", GameUI::Key::Escape}, {"inventory", GameUI::Key::Inventory},
                       {"use", GameUI::Key::Use},       {"up", GameUI::Key::Up},
                       {"down", GameUI::Key::Down},     {"enter", GameUI::Key::Enter}};
                   // The match is exact, so "Escape" is refused while "escape" works. A new key
                   // needs an entry here and in both the usage and the error text.
                   for (const auto& [name, key] : keys)
                       if (a[1] == name) {
                           ui.OnKey(key);
                           ui.Settle();
                           return Screen(ui);
                       }
                   throw CommandError("no key \"" + a[1] + "\" (escape, inventory, use, up, down, enter)");
               }});
}

}  // namespace QVTPC
