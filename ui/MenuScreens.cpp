// Main menu, the load list, the pause screen with its save list and map, leaving.
#include <cmath>

#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/save/SaveCheck.hpp"
#include "core/save/SaveFormat.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/File.hpp"
#include "simulation/HeadlessGame.hpp"
#include "story/Comix.hpp"
#include "ui/GameUI.hpp"
#include "ui/Screens.hpp"
#include "ui/base/InterfaceAnalytics.hpp"
#include "ui/base/LocalizeAdapter.hpp"

using baseLogic::Localize;
using baseLogic::sceneLoading::SceneLoader;
using baseLogic::uiScreens::UIScreensManager;
using QVTPC::RootInitializer;
using ST = baseLogic::uiScreens::UIScreen::ScreenTypes;
using ui::Widget;
using ui::WidgetKind;

// Builds the menu widgets once, then refills, shows and hides parts of them while the button
// callbacks start, load, save and leave. How a slot looks and whether it loads without a question
// both come from ReadSlotState, which for a saved slot reads and checks the whole file on each
// call. A start passes through StartFromSlot, which puts the slot into
// RootInitializer::CurrentSaveIndex before the world scene is loaded, with -1 for a new game.
// Saving passes through SaveToSlot, which may wait for the system dialog before it writes and then
// rebuilds the save list.
SlotState ReadSlotState(int slot) {
    SlotState s;
    s.slot = slot;
    // A std::exception thrown below becomes the slot's damage text, so one bad file cannot stop a
    // whole list from being built.
    try {
        s.saved = RootInitializer::IsSlotSaved(slot);
        // The label is read before the early return because an empty slot is listed by its label
        // too.
        s.label = RootInitializer::GetSaveLabel(slot);
        if (!s.saved) return s;
        s.current = RootInitializer::IsSaveSlotCorrect(slot);
        const auto bytes = engine::File::ReadAllBytes(RootInitializer::FullFileName(slot));
        if (!bytes) {
            s.damage = "the file cannot be read";
            return s;
        }
        // A file can parse and still hold a world that breaks the rules, so the parsed world is
        // checked as well. A violation goes into the same field as a read error, and the callers
        // treat the two alike.
        const QVTPC::save::StoredWorld world = QVTPC::save::ReadSave(std::span<const std::uint8_t>(*bytes));
        if (auto broken = QVTPC::save::FindInvariantViolation(world)) s.damage = *broken;
    } catch (const std::exception& e) {
        s.damage = e.what();
    }
    return s;
}

namespace {

// The first matching state wins, so a save that is both damaged and not current is shown as
// damaged. StartFromSlot chooses its message in the same order.
std::string SlotText(const SlotState& s) {
    if (!s.saved) return s.label + "  " + Localize("uiSlotEmpty");
    if (!s.damage.empty()) return s.label + "  (" + Localize("uiSlotDamaged") + ")";
    if (!s.current) return s.label + "  (" + Localize("uiSlotOlder") + ")";
    return s.label;
}

}  // namespace

// Keeps pointers to the widgets that later calls change. The button callbacks capture this, so the
// object must stay alive and in place for as long as the buttons can be pressed.
MenuScreens::MenuScreens(GameUI& ui, Widget& mainMenu, Widget& pause, Widget& /*loading*/)
    : ui_(ui), mainMenu_(mainMenu), pause_(pause) {
    // ---- main menu
    mainMenu.Color({0.05f, 0.07f, 0.09f, 1});
    mainMenu.Add("band", WidgetKind::Panel).Anchor(0, 0, 1, 0).Offsets(0, 60, 0, -230).Color({0.12f, 0.09f, 0.05f, 0.9f});
    mainMenu.Add("title", WidgetKind::Text)
        .Anchor(0, 0, 1, 0)
        .Offsets(0, 70, 0, -220)
        .Key("App_Name")
        .Font(96, ui::UiTextAlign::Center)
        .TextColor(uistyle::kTitle);
    mainMenu.Add("emblem", WidgetKind::Image).Place(0.5f, 0, 0, 300, 120, 120).Icon("icons/LongSword").fillColor =
        uistyle::kAccent;
    Widget& column = mainMenu.Add("buttons", WidgetKind::Panel).Place(0.5f, 0, 0, 380, 420, 330, 0.5f, 0);
    column.Layout(ui::LayoutKind::Vertical, 10, 0);
    continueBtn_ = &uistyle::Button(column, "continue", "uiContinue", [this] {
        baseLogic::InterfaceAnalytics::OnSinglePerUserEvent("OnClickStartGame");
        // The index is read when the button is pressed, not when it is built, so the press starts
        // the slot that RefreshMainMenu put there.
        StartFromSlot(RootInitializer::CurrentSaveIndex);
    });
    continueLabel_ = &uistyle::Label(column, "continueSave", "", 18);
    continueLabel_->align = ui::UiTextAlign::Center;
    // Label has already set a height of 18 * 1.5 = 27; this replaces it with 22.
    continueLabel_->Size(0, 22);
    uistyle::Button(column, "newGame", "uiNewGame", [this] {
        baseLogic::InterfaceAnalytics::OnSinglePerUserEvent("OnClickStartGame");
        StartFromSlot(-1);
    });
    loadBtn_ = &uistyle::Button(column, "load", "uiLoadGame", [this] { OpenLoadList(); });
    uistyle::Button(column, "settings", "uiSettings", [this] {
        // The pause screen opens the same settings screen, so each caller names the screen to
        // return to before showing it.
        ui_.settings().SetReturnScreen(static_cast<int>(ST::mainMenu));
        UIScreensManager::ShowScreen(ST::mainMenuSetting);
    });
    uistyle::Button(column, "exit", "uiExitGame", [this] { AskQuit(); });
    mainMenu.Add("version", WidgetKind::Text)
        .Place(1, 1, -20, -20, 300, 30, 1, 1)
        .Text("ver: " + engine::Application::version())
        .Font(16, ui::UiTextAlign::Right)
        .TextColor(uistyle::kDim);

    // The list covers the whole menu and starts hidden; OpenLoadList fills it before showing it.
    loadPanel_ = &mainMenu.Add("loadSlots", WidgetKind::Panel).Stretch();
    loadPanel_->Color({0, 0, 0, 0.6f});
    loadPanel_->modal = true;
    loadPanel_->active = false;
    Widget& box = loadPanel_->Add("box", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 0, 620, 520);
    box.Color(uistyle::kPanel);
    box.Add("title", WidgetKind::Text)
        .Anchor(0, 0, 1, 0)
        .Offsets(0, 16, 0, -70)
        .Key("uiLoadGame")
        .Font(34, ui::UiTextAlign::Center)
        .TextColor(uistyle::kTitle);
    loadList_ = &box.Add("slots", WidgetKind::ScrollView).Anchor(0, 0, 1, 1).Offsets(30, 80, 30, 100);
    loadList_->Layout(ui::LayoutKind::Vertical, 10, 4);
    box.Add("newGame", WidgetKind::Button).Place(0.5f, 1, -140, -50, 250, 56).Key("uiNewGame").Font(24, ui::UiTextAlign::Center).onClick =
        [this] {
            // Closed here because the close inside StartFromSlot waits until the opening comic has
            // ended.
            CloseLoadList();
            StartFromSlot(-1);
        };
    box.Add("close", WidgetKind::Button).Place(0.5f, 1, 140, -50, 250, 56).Key("uiBack").Font(24, ui::UiTextAlign::Center).onClick =
        [this] { CloseLoadList(); };

    // ---- pause
    pause.Color({0.02f, 0.03f, 0.05f, 0.62f});
    Widget& pbox = pause.Add("box", WidgetKind::Panel).Place(0.3f, 0.5f, 0, 0, 560, 600);
    pbox.Color(uistyle::kPanel);
    pbox.Add("title", WidgetKind::Text)
        .Anchor(0, 0, 1, 0)
        .Offsets(0, 14, 0, -74)
        .Key("uiPause")
        .Font(44, ui::UiTextAlign::Center)
        .TextColor(uistyle::kTitle);
    pbox.Add("saveTitle", WidgetKind::Text)
        .Anchor(0, 0, 1, 0)
        .Offsets(34, 84, 34, -120)
        .Key("uiSaving")
        .Font(22)
        .TextColor(uistyle::kDim);
    saveList_ = &pbox.Add("slots", WidgetKind::ScrollView).Anchor(0, 0, 1, 0).Offsets(30, 124, 30, -330);
    saveList_->Layout(ui::LayoutKind::Vertical, 10, 4);
    Widget& pcol = pbox.Add("buttons", WidgetKind::Panel).Anchor(0, 1, 1, 1).Offsets(30, -250, 30, 20);
    pcol.Layout(ui::LayoutKind::Vertical, 10, 0);
    uistyle::Button(pcol, "resume", "uiResume", [this] { ui_.RefreshInteraction(); });
    uistyle::Button(pcol, "settings", "uiSettings", [this] {
        ui_.settings().SetReturnScreen(static_cast<int>(ST::pauseGame));
        UIScreensManager::ShowScreen(ST::mainMenuSetting);
    });
    uistyle::Button(pcol, "exitToMenu", "uiExit", [this] { AskExitToMenu(); });

    Widget& mapBox = pause.Add("map", WidgetKind::Panel).Place(0.74f, 0.5f, 0, 0, 520, 520);
    mapBox.Color({0.18f, 0.26f, 0.14f, 0.95f});
    // The box is 520 wide and an inset of 10 on each side leaves 500, so the centre is 250 from an
    // edge. Update uses that 250 to place the marker, so the sizes must change together.
    pauseMap_ = &mapBox.Add("area", WidgetKind::Panel).Stretch(10);
    pauseMap_->Color({0.26f, 0.38f, 0.2f, 1});
    // The marker is a child of the box, not of the area that FillMap is given on each refresh.
    // Both have the same centre, so offsets from the box's centre fit the area.
    pauseMarker_ = &mapBox.Add("player", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 0, 16, 16);
    pauseMarker_->Color({1, 0.9f, 0.2f, 1});
}

// Points CurrentSaveIndex at the last saved slot, which is what the continue button starts. A
// negative index means there is no save, and then the continue button, its label and the load
// button are hidden.
void MenuScreens::RefreshMainMenu() {
    RootInitializer::CurrentSaveIndex = RootInitializer::GetLastSavedSlot();
    const bool hasSave = RootInitializer::CurrentSaveIndex >= 0;
    continueBtn_->active = hasSave;
    continueLabel_->active = hasSave;
    loadBtn_->active = hasSave;
    if (hasSave) {
        const SlotState s = ReadSlotState(RootInitializer::CurrentSaveIndex);
        continueLabel_->text = SlotText(s);
        // Magenta warns of a save for which StartFromSlot will ask before loading.
        continueLabel_->textColor = s.correct() ? uistyle::kWhite : uistyle::kMagenta;
    }
    CloseLoadList();
}

// An empty slot stays white because in the save list it is a normal target; a saved slot that is
// not correct turns magenta.
Widget& MenuScreens::SlotButton(Widget& list, const SlotState& s, std::function<void()> onClick) {
    Widget& b = uistyle::Button(list, "slot" + std::to_string(s.slot), SlotText(s), std::move(onClick));
    b.textColor = !s.saved || s.correct() ? uistyle::kWhite : uistyle::kMagenta;
    return b;
}

void MenuScreens::RefreshLoadList() {
    // Without this each opening would add the same slots again below the old ones.
    loadList_->ClearChildren();
    loadList_->scroll = 0;
    // The upper bound is included: with a SaveSlotsCount of 3, slots 0, 1, 2 and 3 are looked at.
    // The save list starts at 1, so slot 0 can be loaded here but is not offered there.
    for (int slot = 0; slot <= RootInitializer::SaveSlotsCount(); ++slot) {
        const SlotState s = ReadSlotState(slot);
        if (!s.saved) continue;
        SlotButton(*loadList_, s, [this, slot] { StartFromSlot(slot); });
    }
}

void MenuScreens::OpenLoadList() {
    RefreshLoadList();
    loadPanel_->active = true;
}

void MenuScreens::CloseLoadList() {
    loadPanel_->active = false;
}

bool MenuScreens::LoadListOpen() const {
    return loadPanel_->active;
}

// A negative slot begins a new game, an empty one only gives a notification, and a correct save
// loads at once. A damaged or older save is not refused; it loads if the player accepts the
// dialog.
void MenuScreens::StartFromSlot(int slot) {
    // The slot is held by value because this may run long after the call has returned, at the end
    // of the comic or from the dialog's accept button.
    auto go = [this, slot] {
        CloseLoadList();
        RootInitializer::CurrentSaveIndex = slot;
        SceneLoader::LoadScene(GameUI::kWorldScene, GameUI::kLoadDelay);
    };
    if (slot < 0) {
        // A new game opens with the opening comic; its end or its skip button starts the
        // world. While it plays the menu is hidden, so a second press cannot start another.
        if (QVTPC::GameDataBase::GetComix(0)) {
            QVTPC::ComixController::StartShowComix(0, go);
            return;
        }
        go();
        return;
    }
    // The slot is read again, since the file may have changed after the list or the menu was
    // filled.
    const SlotState s = ReadSlotState(slot);
    if (!s.saved) {
        CenterNotificationController::Show(Localize("uiSlotEmpty"), CenterNotificationController::Types::basic, false);
        return;
    }
    if (s.correct()) {
        go();
        return;
    }
    // An empty damage text means the save is merely not current. Otherwise the reason found by
    // ReadSlotState goes on a line of its own.
    const std::string why = s.damage.empty() ? Localize("uiSlotOlderMessage") : Localize("uiSaveFileErrorMessage") + "\n" + s.damage;
    SystemDialog::Show(Localize("uiSaveFileErrorTitle"), why, Localize("uiContinue"), Localize("uiCancel"), go, {});
}

void MenuScreens::RefreshSaveList() {
    // The pause map: the valley's 240 m square around its centre.
    FillMap(*pauseMap_, 120, engine::Vector3::zero());
    saveList_->ClearChildren();
    saveList_->scroll = 0;
    // Empty slots get a button too, unlike in the load list, because a new save can go there.
    for (int slot = 1; slot <= RootInitializer::SaveSlotsCount(); ++slot)
        SlotButton(*saveList_, ReadSlotState(slot), [this, slot] { SaveToSlot(slot); });
}

// The test for whether saving is possible comes before the overwrite question, so the player is
// not asked to confirm a write that would be refused.
void MenuScreens::SaveToSlot(int slot) {
    auto write = [this, slot] {
        // Save can still fail after the earlier test passed, above all when the dialog was open in
        // between, so its result is reported separately.
        const bool saved = RootInitializer::Save(slot);
        if (!saved) {
            std::string why;
            for (const std::string& r : QVTPC::HeadlessGame::SaveRefusals()) why += (why.empty() ? "" : ", ") + r;
            CenterNotificationController::Show(Localize("uiSaveInposible") + (why.empty() ? "" : ": " + why),
                                               CenterNotificationController::Types::basic, true);
        }
        // Rebuilt after a failure as well, so the buttons show the slots as they are now.
        RefreshSaveList();
    };
    if (!RootInitializer::IsSaveAvailable()) {
        std::string why;
        // Reasons are joined by commas: refusals a and b add ": a, b" to the message, and with no
        // reason the message stands without a colon.
        for (const std::string& r : QVTPC::HeadlessGame::SaveRefusals()) why += (why.empty() ? "" : ", ") + r;
        CenterNotificationController::Show(Localize("uiSaveInposible") + (why.empty() ? "" : ": " + why),
                                           CenterNotificationController::Types::basic, true);
        return;
    }
    if (RootInitializer::IsSaveFileExist(slot)) {
        SystemDialog::Show(Localize("uiSaving"), Localize("uiSaveRewriteMessage"), Localize("uiAccept"),
                           Localize("uiCancel"), write, {});
        return;
    }
    write();
}

void MenuScreens::AskExitToMenu() {
    // The empty last callback means that declining only closes the dialog.
    SystemDialog::Show(Localize("uiExit"), Localize("uiExitMessage"), Localize("uiAccept"), Localize("uiCancel"),
                       [] { SceneLoader::LoadScene(GameUI::kMenuScene, GameUI::kLoadDelay); }, {});
}

void MenuScreens::AskQuit() {
    SystemDialog::Show("", Localize("exitGameDescr"), Localize("yes"), Localize("no"), [this] { ui_.RequestQuit(); },
                       {});
}

void MenuScreens::Update() {
    if (!pause_.active) return;
    // The player's marker on the pause map: the valley's 240 m square, pulsing.
    auto* player = QVTPC::TPCObjectsManager::Get(0);
    if (!player) return;
    constexpr float kHalf = 120;
    const auto& p = player->Position();
    // Metres become offsets from the map's centre: x = 60 gives 60 / 120 * 250 = 125. Outside the
    // square the clamp holds the marker at the edge, so x = 180 gives 250. z is negated because
    // offsets grow downwards while a larger z lies higher on the map.
    const float x = std::clamp(p.x / kHalf, -1.0f, 1.0f) * 250, y = std::clamp(-p.z / kHalf, -1.0f, 1.0f) * 250;
    // The sine runs from -1 to 1, so the factor runs from 0.8 to 1.2 and the marker's side from
    // 12.8 to 19.2.
    const float pulse = 1 + std::sin(static_cast<float>(baseLogic::UnscaledClock::Now()) * 10) / 5;
    pauseMarker_->Place(0.5f, 0.5f, x, y, 16 * pulse, 16 * pulse);
}
