// Dialog screen, journal and comic screen.
#include "ui/StoryScreens.hpp"

#include "core/database/GameDataBase.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "engine/platform/Log.hpp"
#include "story/Comix.hpp"
#include "story/DialogController.hpp"
#include "story/DialogsData.hpp"
#include "ui/CheatsController.hpp"
#include "ui/GameUI.hpp"
#include "ui/Notifications.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/SceneLoader.hpp"
#include "ui/base/UIScreens.hpp"
#include "simulation/HeadlessGame.hpp"

namespace {

using baseLogic::Localize;
using ui::Widget;
using ui::WidgetKind;
using baseLogic::uiScreens::UIScreensManager;
using ST = baseLogic::uiScreens::UIScreen::ScreenTypes;
using baseLogic::sceneLoading::SceneLoader;

// The player is the object with id 0. The result can be null, so callers check it before use.
QVTPC::HumanoidObject* Player() {
    return QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
}

// An unknown template gives an empty name, which leaves the speaker's label blank instead of
// failing.
std::string TemplateName(int prefubID) {
    const auto* t = QVTPC::GameDataBase::Get(prefubID);
    return t ? Localize(t->name) : std::string();
}

}  // namespace

StoryScreens::StoryScreens(GameUI& ui, Widget& dialogPanel, Widget& comixPanel, Widget& pausePanel)
    : ui_(ui), dialog_(dialogPanel), comix_(comixPanel) {
    // ---- the dialog screen (DialogUI): the line at the bottom, a tap anywhere skips it
    Widget& tap = dialogPanel.Add("tap", WidgetKind::Button).Stretch();
    // Zero alpha: the button fills the panel to catch taps but shows nothing.
    tap.Color({0, 0, 0, 0});
    tap.onClick = [] { QVTPC::DialogController::SkipLine(); };
    Widget& box = dialogPanel.Add("box", WidgetKind::Panel).Anchor(0.1f, 1, 0.9f, 1).Offsets(0, -230, 0, 30);
    box.Color(uistyle::kPanel);
    speaker_ = &box.Add("speaker", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(24, 12, 24, -52);
    speaker_->Font(26).TextColor(uistyle::kTitle);
    line_ = &box.Add("text", WidgetKind::Text).Anchor(0, 0, 1, 1).Offsets(24, 60, 24, 16);
    line_->Font(28);
    // Shows the new line as soon as the step changes; Update also redraws it on each frame the
    // panel is active. The token is kept for the destructor, since the handler holds this.
    stepToken_ = QVTPC::DialogController::OnNextStep.Subscribe([this] { ShowLine(); });

    // ---- the journal (LogShower), over the pause screen
    journal_ = &pausePanel.Add("journal", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 0, 1100, 680);
    journal_->Color({0.06f, 0.06f, 0.08f, 0.97f});
    journal_->modal = true;
    journal_->Add("title", WidgetKind::Text)
        .Anchor(0, 0, 1, 0)
        .Offsets(0, 14, 0, -70)
        .Key("uiJournal")
        .Font(40, ui::UiTextAlign::Center)
        .TextColor(uistyle::kTitle);
    journalList_ = &journal_->Add("list", WidgetKind::ScrollView).Anchor(0, 0, 1, 1).Offsets(30, 84, 30, 90);
    journalList_->Layout(ui::LayoutKind::Vertical, 10, 6);
    Widget& back = journal_->Add("back", WidgetKind::Button).Place(0.5f, 1, 0, -48, 260, 56);
    back.Key("uiBack").Font(24, ui::UiTextAlign::Center).Color(uistyle::kButton);
    back.onClick = [this] { CloseJournal(); };
    journal_->active = false;
    // The button is added to the pause screen's existing list, so that panel must be built before
    // this object. Without the list the journal just gets no button.
    if (Widget* buttons = pausePanel.Find("box/buttons"))
        uistyle::Button(*buttons, "journal", "uiJournal", [this] { OpenJournal(); });

    // ---- the comic screen
    comixPanel.Color({0, 0, 0, 1});
    comixRoot_ = &comixPanel.Add("slides", WidgetKind::Panel).Stretch();
    skip_ = &comixPanel.Add("skip", WidgetKind::Button).Place(1, 1, -30, -30, 220, 56, 1, 1);
    skip_->Key("uiSkip").Font(24, ui::UiTextAlign::Center).Color(uistyle::kButton);
    skip_->onClick = [] {
        // The controller is looked up at the press, not captured, so a press without one does
        // nothing.
        if (auto* c = QVTPC::ComixController::Inst()) c->Skip();
    };
    skip_->active = false;
    // Needs comixRoot_, the panel given to it for the slides, so it is created after that.
    comixController_ = std::make_unique<QVTPC::ComixController>(comixRoot_);
    QVTPC::ComixController::DrivenByUi = true;
    QVTPC::ComixController::ShowComixScreen = [] { UIScreensManager::ShowScreen(ST::comix); };
    // In a running game the interaction logic picks the next screen. Otherwise the menu is shown,
    // but only if the comic is still the current screen and no scene load is under way, so a
    // screen or load already chosen isn't overridden.
    QVTPC::ComixController::HideComixScreen = [this] {
        if (Player() && ui_.game().started())
            ui_.RefreshInteraction();
        else if (UIScreensManager::CurrentType() == ST::comix && !SceneLoader::Busy())
            // (the opening comic's end has already queued the new world's load)
            UIScreensManager::ShowScreen(ST::mainMenu);
    };
    // Every story comic ends in the main menu. A chapter's end is kept in the autosave
    // slot first, so that "continue" opens the next chapter instead of replaying the last
    // stretch; an ending keeps the player's last save, from before it.
    QVTPC::ComixQuestController::OnStoryComixEnd = [](int comix) {
        // The save is tried before the menu's scene load is requested. A failed save is only
        // logged, with its first reason if there is one, and the return to the menu goes ahead.
        if (QVTPC::ComixQuestController::ClosesAChapter(comix)) {
            const auto saved = QVTPC::RootInitializer::TrySave(0);
            if (!saved.saved)
                engine::Debug::LogWarning("The chapter's end was not saved" +
                                          (saved.reasons.empty() ? std::string() : ": " + saved.reasons.front()));
        }
        SceneLoader::LoadScene(GameUI::kMenuScene, 0.5f);
    };
    CheatsController::comixPlayer = [](int index, std::function<void()> onEnd) {
        // For an unknown comic the answer is false and onEnd is never called, so the caller must
        // not wait for it.
        if (!QVTPC::GameDataBase::GetComix(index)) return false;
        QVTPC::ComixController::StartShowComix(index, std::move(onEnd));
        return true;
    };
}

// The step handler and HideComixScreen hold this, so they are detached here. The static hooks are
// cleared before the comic controller is destroyed, so nothing can reach this half-destroyed
// object through them.
StoryScreens::~StoryScreens() {
    QVTPC::DialogController::OnNextStep.Unsubscribe(stepToken_);
    QVTPC::ComixController::ShowComixScreen = nullptr;
    QVTPC::ComixController::HideComixScreen = nullptr;
    QVTPC::ComixController::DrivenByUi = false;
    QVTPC::ComixQuestController::OnStoryComixEnd = nullptr;
    CheatsController::comixPlayer = nullptr;
    comixController_.reset();
}

// A conversation without a known partner doesn't count, since ShowLine needs the partner's dialog
// to find the text.
bool StoryScreens::WantsDialogScreen() {
    return QVTPC::DialogController::TalkingNow && QVTPC::DialogController::DialogebleNpc() != nullptr;
}

void StoryScreens::ShowLine() {
    QVTPC::HumanoidObject* npc = QVTPC::DialogController::DialogebleNpc();
    QVTPC::HumanoidObject* player = Player();
    const QVTPC::DialogData* d = npc ? npc->CurrentDialog() : nullptr;
    const int step = QVTPC::DialogController::CurrentStep();
    // Whatever is missing, both texts are cleared so that no old line stays on the screen. The
    // step must index an existing line: with three lines, steps 0 to 2 are shown and step 3 clears
    // the box.
    if (!QVTPC::DialogController::TalkingNow || !d || !player || step < 0 ||
        step >= static_cast<int>(d->dialog.size())) {
        speaker_->Text("");
        line_->Text("");
        return;
    }
    const auto& l = d->dialog[static_cast<std::size_t>(step)];
    speaker_->Text(TemplateName(l.isPlayersReplic ? player->PrefubId() : npc->PrefubId()));
    line_->Text(Localize(l.replicKey));
}

void StoryScreens::Update(float dt) {
    if (comixController_) comixController_->Update(dt);
    if (auto* c = QVTPC::ComixController::Inst()) skip_->active = c->Current() && c->SkipVisible();
    // Read again each frame, so a conversation that ends or changes without raising OnNextStep
    // doesn't leave an old line standing.
    if (dialog_.active) ShowLine();
    // The journal sits inside the pause panel. Without this, leaving the pause screen with the
    // journal open would show it again at the next pause.
    if (journal_->active && !journal_->parent()->active) journal_->active = false;
    // The conversation's screen: the line while one is spoken, the answers after.
    if (!ui_.game().started() || ui_.InTransition() || !Player()) return;
    const ST t = UIScreensManager::CurrentType();
    // Only these three screens are switched from here; any other, such as the pause screen or a
    // comic, stays until something else closes it.
    if (t != ST::gameController && t != ST::interactionOptions && t != ST::dialogScreen) return;
    const bool wantDialog = WantsDialogScreen();
    // Acts only when the screen and the conversation disagree. A line spoken while the answers are
    // shown triggers a refresh; a line spoken on the dialog screen does not. The comparison is
    // repeated each frame, so a switch that didn't happen is asked for again.
    if ((wantDialog && t != ST::dialogScreen) || (!wantDialog && t == ST::dialogScreen)) ui_.RefreshInteraction();
}

void StoryScreens::OpenJournal() {
    // Update can hide the journal without removing its rows, so they are cleared here too or the
    // entries would appear twice.
    journalList_->ClearChildren();
    QVTPC::HumanoidObject* player = Player();
    int i = 0;
    if (player)
        for (const auto& e : player->HumAiKnowelegeBase().journalLogs) {
            // The counter gives each row its own name and also tells whether any were added: it
            // stays 0 both without a player and with an empty log, and then the "empty" row is
            // shown.
            Widget& row = journalList_->Add("entry" + std::to_string(i++), WidgetKind::Text);
            row.Size(0, 74).Font(22).Text(TemplateName(e.target) + ":\n" + Localize(e.message));
            row.Color({0.14f, 0.15f, 0.18f, 0.9f});
        }
    if (i == 0) journalList_->Add("empty", WidgetKind::Text).Size(0, 40).Font(22).Key("uiJournalEmpty");
    journal_->active = true;
}

void StoryScreens::CloseJournal() {
    journal_->active = false;
    journalList_->ClearChildren();
}

bool StoryScreens::JournalOpen() const {
    return journal_->active;
}
