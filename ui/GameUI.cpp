// The interface's screens, scene flow and the world-scene screen controller.
#include "ui/GameUI.hpp"

#include "ui/StoryScreens.hpp"

#include <algorithm>

#include "core/records/HumanoidObject.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/RootInitializer.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "environment/AudioVolumSetter.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "simulation/HeadlessGame.hpp"
#include "ui/CheatsController.hpp"
#include "ui/Screens.hpp"
#include "ui/Tutorial.hpp"
#include "ui/base/LocalizeAdapter.hpp"

using baseLogic::Localize;
using baseLogic::sceneLoading::SceneLoader;
using baseLogic::uiScreens::UIScreen;
using baseLogic::uiScreens::UIScreensManager;
using ui::Widget;
using ui::WidgetKind;

// The scenes as the game has them: scene 3 is the world built by the headless game,
// the others are light scenes of the interface alone.
class GameSceneHost : public baseLogic::sceneLoading::ISceneHost {
  public:
    explicit GameSceneHost(GameUI& ui) : ui_(ui) {}
    // This is the host's own record of the scene, set by Load and corrected through SetLoaded when
    // a world appears or goes without the loader.
    int LoadedScene() const override { return loaded_; }

    class Op : public baseLogic::sceneLoading::SceneLoadOperation {
      public:
        Op(GameSceneHost& host, int index) : host_(host), index_(index) {}
        // The first step only shows the loading screen with some progress; the second
        // does the work, so the screen is drawn before a long world build.
        void Step() override {
            if (done_) return;
            // The first call makes steps_ 1 and returns, leaving the progress at 0.3; the second
            // makes it 2 and runs Load. Further calls stop at done_, so one operation loads its
            // scene once.
            if (++steps_ < 2) return;
            // Load runs to its end inside this call and turns a failed world build into a return
            // to the menu, so the operation still finishes and the loader is not left waiting.
            host_.Load(index_);
            done_ = true;
        }
        float Progress() const override { return done_ ? 1.0f : steps_ >= 1 ? 0.3f : 0.0f; }
        bool IsDone() const override { return done_; }

      private:
        GameSceneHost& host_;
        int index_;
        int steps_ = 0;
        bool done_ = false;
    };

    std::unique_ptr<baseLogic::sceneLoading::SceneLoadOperation> StartLoad(int index) override {
        return std::make_unique<Op>(*this, index);
    }

    void Load(int index) {
        QVTPC::HeadlessGame& game = ui_.game_;
        if (index == GameUI::kWorldScene) {
            // The slot is read when the load runs, not when it was requested, so it must be chosen
            // before the second step. A negative slot is no save, and the notice about a damaged
            // file is skipped for it.
            const int slot = QVTPC::RootInitializer::CurrentSaveIndex;
            try {
                game.StartWorld(slot);
                loaded_ = index;
                // Run after loaded_ is set, so that the widgets and extensions bound to the new
                // world already see the right scene number.
                ui_.OnWorldChanged();
                // A slot that failed to load was moved aside and a new world started.
                if (QVTPC::RootInitializer* root = QVTPC::RootInitializer::Inst();
                    slot >= 0 && root && !root->LastDamagedBackup().empty())
                    SystemDialog::Show(Localize("uiSaveFileErrorTitle"),
                                       Localize("uiSaveMovedAside") + "\n" + root->LastDamagedBackup().filename().string(),
                                       Localize("uiContinue"), "", {}, {});
            } catch (const std::exception& e) {
                engine::Debug::LogError(std::string("The world could not be built: ") + e.what());
                // StartWorld can throw after the game already counts as started. The half-built
                // world is stopped before OnWorldChanged, so the interface is bound to no scene
                // instead of a broken one.
                if (game.started()) game.StopWorld();
                loaded_ = GameUI::kMenuScene;
                ui_.OnWorldChanged();
                UIScreensManager::ShowScreen(UIScreen::ScreenTypes::mainMenu);
                SystemDialog::Show(Localize("uiWorldErrorTitle"), e.what(), Localize("uiAccept"), "", {}, {});
            }
            return;
        }
        // The tutorial is a world of its own, built from its scene in tutorial mode.
        if (index == GameUI::kTutorialScene) {
            try {
                // Slot -1 keeps the tutorial apart from the save slots; the scene name is what
                // OnWorldChanged later compares to recognise the tutorial.
                game.StartWorld(-1, GameUI::kTutorialSceneName);
                loaded_ = index;
                ui_.OnWorldChanged();
            } catch (const std::exception& e) {
                // Without its course the first run goes on to the menu, and the next
                // start tries the tutorial again.
                engine::Debug::LogError(std::string("The tutorial could not be built: ") + e.what());
                if (game.started()) game.StopWorld();
                loaded_ = GameUI::kMenuScene;
                ui_.OnWorldChanged();
                UIScreensManager::ShowScreen(UIScreen::ScreenTypes::mainMenu);
            }
            return;
        }
        // Only the main menu leaves the world; the first scene is the interface's own.
        if (index == GameUI::kMenuScene && game.started()) game.StopWorld();
        // If a world is still running after a request for another light scene, the host reports
        // the world scene, so the interface does not take itself to be in the menu.
        loaded_ = game.started() ? GameUI::kWorldScene : index;
        ui_.OnWorldChanged();
    }

    void SetLoaded(int index) { loaded_ = index; }

  private:
    GameUI& ui_;
    int loaded_ = GameUI::kStartupScene;
};

GameUI::GameUI(QVTPC::HeadlessGame& game) : game_(game) {
    inst_ = this;
    // The clock and the loader keep static state, which would otherwise carry over from an earlier
    // interface in the same process.
    baseLogic::UnscaledClock::Reset();
    SceneLoader::Reset();
    SettingsScreen::SanitizeStoredOptions();
    QualitySettingsController::Init();
    // The volumes reach the mixer in the menus too, where no world scene sets them.
    AudioVolumSetter::Apply();
    audioToken_ = QVTPC::GameplaySettings::OnAudioSettingsChanged.Subscribe([] { AudioVolumSetter::Apply(); });
    BuildScreens();
    messages_ = std::make_unique<UiPlayerMessages>();
    saveScreens_ = std::make_unique<UiSaveScreens>();
    // The game gets plain pointers to objects owned here, so the destructor has to take them back
    // before they die.
    QVTPC::ObjectsLinks::SetMessages(messages_.get());
    QVTPC::SaveConditions::screens = saveScreens_.get();
    QVTPC::SaveConditions::showNotification = [](const std::string& key) {
        CenterNotificationController::Show(Localize(key), CenterNotificationController::Types::basic, false);
    };
    // From here on the game's frames drive the interface. Tick uses the screens and their
    // controllers, so BuildScreens must have run before.
    game_.onFrame = [this](float dt) { Tick(dt); };
    // Extensions come last because a factory receives this interface and may use its finished
    // screens. A factory may also return null, which means no extension for this run.
    for (auto& [name, factory] : Factories())
        if (auto ext = factory(*this)) extensions_.push_back(std::move(ext));
}

// The list is a function-local static, so it exists as soon as it is first asked for, even by a
// static initialiser in another source file.
std::vector<std::pair<std::string, GameUI::ExtensionFactory>>& GameUI::Factories() {
    static std::vector<std::pair<std::string, ExtensionFactory>> factories;
    return factories;
}

void GameUI::AddExtensionFactory(const std::string& name, ExtensionFactory factory) {
    // Registering a name again replaces its factory and keeps its place in the order. The list is
    // read in the constructor, so a change affects only interfaces built afterwards.
    for (auto& [n, f] : Factories())
        if (n == name) {
            f = std::move(factory);
            return;
        }
    Factories().emplace_back(name, std::move(factory));
}

GameUI::~GameUI() {
    // Extensions hold widgets and subscriptions of this interface: they go first.
    while (!extensions_.empty()) extensions_.pop_back();
    story_.reset();
    QVTPC::GameplaySettings::OnAudioSettingsChanged.Unsubscribe(audioToken_);
    // Stops the game from calling Tick on an interface that is being torn down.
    game_.onFrame = nullptr;
    hud_->UnbindWorld();
    inventory_->Close();
    // Cleared only if it is still this interface's object, so a replacement installed by someone
    // else survives.
    if (QVTPC::SaveConditions::screens == saveScreens_.get()) QVTPC::SaveConditions::screens = nullptr;
    QVTPC::SaveConditions::showNotification = nullptr;
    QVTPC::ObjectsLinks::SetMessages(nullptr);
    // The screen controller holds screens and follows the loader, so it goes before the loader;
    // the loader's static state is reset after both.
    loaderScreens_.reset();
    loader_.reset();
    SceneLoader::Reset();
    if (inst_ == this) inst_ = nullptr;
}

void GameUI::BuildScreens() {
    Widget& root = canvas_.root();
    // Makes one full-size panel named after its screen type, which is also the path under which
    // FindWidget reaches it from the root.
    auto screen = [&](ScreenTypes type) -> Widget& {
        Widget& w = root.Add(std::string(UIScreen::TypeName(type)), WidgetKind::Panel).Stretch();
        return w;
    };
    Widget& loading = screen(ScreenTypes::loading);
    Widget& mainMenu = screen(ScreenTypes::mainMenu);
    Widget& settings = screen(ScreenTypes::mainMenuSetting);
    Widget& game = screen(ScreenTypes::gameController);
    Widget& inventory = screen(ScreenTypes::inventory);
    Widget& options = screen(ScreenTypes::interactionOptions);
    Widget& pause = screen(ScreenTypes::pauseGame);
    Widget& fail = screen(ScreenTypes::failGame);
    Widget& dialogLine = screen(ScreenTypes::dialogScreen);
    Widget& comix = screen(ScreenTypes::comix);
    Widget& overlay = root.Add("overlay", WidgetKind::Panel).Stretch();
    overlayRoot_ = &overlay;
    // The developer console lies over the screens, under the messages and dialogs.
    cheats_ = std::make_unique<CheatsController>(*this, overlay);
    notifications_ = std::make_unique<CenterNotificationController>(overlay);
    bigMessage_ = std::make_unique<SystemBigMessage>(overlay);
    dialog_ = std::make_unique<SystemDialog>(overlay);
    // Added after the screens and the overlay, so the fade covers the console and the dialogs as
    // well.
    Widget& fader = root.Add("fader", WidgetKind::Panel).Stretch();

    // The panels exist first and are then wrapped as screens; the controllers created further down
    // fill those same panels with their widgets.
    manager_ = std::make_unique<UIScreensManager>(fader, 0.5f);
    UIScreen& sLoading = manager_->AddScreen(loading, ScreenTypes::loading, 0.3f);
    UIScreen& sMenu = manager_->AddScreen(mainMenu, ScreenTypes::mainMenu);
    UIScreen& sSettings = manager_->AddScreen(settings, ScreenTypes::mainMenuSetting, 0.25f);
    UIScreen& sGame = manager_->AddScreen(game, ScreenTypes::gameController, 0.25f);
    UIScreen& sInventory = manager_->AddScreen(inventory, ScreenTypes::inventory, 0.2f);
    UIScreen& sOptions = manager_->AddScreen(options, ScreenTypes::interactionOptions, 0.2f);
    UIScreen& sPause = manager_->AddScreen(pause, ScreenTypes::pauseGame, 0.25f);
    manager_->AddScreen(fail, ScreenTypes::failGame, 1.0f);
    manager_->AddScreen(dialogLine, ScreenTypes::dialogScreen, 0.2f);
    manager_->AddScreen(comix, ScreenTypes::comix, 0.5f);
    manager_->SetStartScreen(&sLoading);

    // Loading: the game's name, a line and the bar.
    loading.Color({0.04f, 0.05f, 0.07f, 1});
    loading.Add("title", WidgetKind::Text)
        .Place(0.5f, 0.4f, 0, 0, 900, 110)
        .Key("App_Name")
        .Font(84, ui::UiTextAlign::Center)
        .TextColor(uistyle::kTitle);
    loading.Add("label", WidgetKind::Text)
        .Place(0.5f, 0.62f, 0, 0, 600, 40)
        .Key("uiLoading")
        .Font(26, ui::UiTextAlign::Center);
    loadingBar_ = &loading.Add("progress", WidgetKind::Bar).Place(0.5f, 0.7f, 0, 0, 600, 14);
    loadingBar_->fillColor = uistyle::kAccent;

    // Created before the callbacks below are set, because those call straight into these
    // controllers without a null test.
    menus_ = std::make_unique<MenuScreens>(*this, mainMenu, pause, loading);
    settings_ = std::make_unique<SettingsScreen>(*this, settings);
    hud_ = std::make_unique<HudScreens>(*this, game, options, fail);
    inventory_ = std::make_unique<InventoryScreen>(*this, inventory);
    tutorialHint_ = &game.Add("tutorialHint", WidgetKind::Panel).Place(0.5f, 1, 0, -150, 940, 48);
    tutorialHint_->Add("text", WidgetKind::Text)
        .Stretch(8)
        .Key("tutorialControlsHint")
        .Font(20, ui::UiTextAlign::Center)
        .TextColor({0.08f, 0.08f, 0.1f, 1});
    tutorialHint_->active = false;
    tutorialHintFade_ = std::make_unique<HideAnFadeOnEnableUIEffect>(*tutorialHint_);
    story_ = std::make_unique<StoryScreens>(*this, dialogLine, comix, pause);

    sMenu.onEnable = [this] { menus_->RefreshMainMenu(); };
    sPause.onEnable = [this] { menus_->RefreshSaveList(); };
    sSettings.onEnable = [this] { settings_->Refresh(); };
    sOptions.onEnable = [this] { hud_->RefreshOptions(); };
    // Bound to the screen's closing instead of a key, so the inventory is closed whichever way its
    // screen is left.
    sInventory.onDisable = [this] { inventory_->Close(); };
    // The bar starts from zero each time the loading screen appears; without this it would open at
    // the level the last load reached.
    sLoading.onEnable = [this] { loadingProgress_ = 0; };
    (void)sGame;

    host_ = std::make_unique<GameSceneHost>(*this);
    loader_ = std::make_unique<SceneLoader>(*host_, kFirstScene);
    // Pairs scenes with the screen to show once they are loaded. The tutorial shares the game
    // screen with the world.
    loaderScreens_ = std::make_unique<baseLogic::sceneLoading::LoaderScreenController>(
        &sLoading,
        std::vector<baseLogic::sceneLoading::LoaderScreenController::ScreenForScene>{
            {kMenuScene, &sMenu}, {kWorldScene, &sGame}, {kTutorialScene, &sGame}},
        kMenuScene, kTutorialScene);
    // A world started before the interface's first scene (the new-game command) stays.
    loader_->onFirstSceneLoaded = [this] {
        if (game_.started())
            loaderScreens_->Subscribe();
        else
            loaderScreens_->InitStart();
    };
    canvas_.Layout();
}

GameUI::ScreenTypes GameUI::CurrentScreen() const {
    return UIScreensManager::CurrentType();
}

int GameUI::LoadedScene() const {
    return host_->LoadedScene();
}

// Covers both the change between screens and a running scene load; Settle waits on it.
bool GameUI::InTransition() const {
    return manager_->InTransition() || SceneLoader::Busy();
}

// Any single extension can hold the world still. The inventory, dialog, options, comic and fail
// screens are not listed, so on their own they do not pause it here.
bool GameUI::WorldPaused() const {
    const ScreenTypes t = CurrentScreen();
    for (const auto& ext : extensions_)
        if (ext->PausesWorld()) return true;
    return !game_.started() || t == ScreenTypes::pauseGame || t == ScreenTypes::mainMenuSetting ||
           t == ScreenTypes::loading || t == ScreenTypes::mainMenu;
}

void GameUI::RequestQuit() {
    // The flag is set before the callback, so code reached through onQuit already sees the
    // request.
    quitRequested_ = true;
    if (onQuit) onQuit();
}

void GameUI::OnWorldChanged() {
    engine::Scene* now = game_.scene();
    // Both values are compared because a new world's scene may be allocated at the address of the
    // old one; the serial still tells them apart. When neither changed the call does nothing, so
    // Load and UpdateFlow can both make it.
    if (now == boundWorld_ && game_.worldSerial() == boundSerial_) return;
    boundSerial_ = game_.worldSerial();
    // The old world is let go before the new one is bound: the HUD is unbound, the inventory
    // closed and notices of the old world dropped.
    hud_->UnbindWorld();
    inventory_->Close();
    notifications_->Clear();
    boundWorld_ = now;
    const bool tutorial = now && game_.worldSceneName() == kTutorialSceneName;
    tutorialHint_->active = tutorial;
    if (tutorial) tutorialHintFade_->OnEnable();
    if (now) {
        host_->SetLoaded(tutorial ? kTutorialScene : kWorldScene);
        // Correcting the host first covers worlds started by a command, for which the loader never
        // set a scene number.
        hud_->BindWorld();
    } else if (host_->LoadedScene() == kWorldScene || host_->LoadedScene() == kTutorialScene) {
        host_->SetLoaded(kMenuScene);
    }
    // Extensions hear of the change last, when the HUD is bound and the scene number is settled,
    // and they hear of a dropped world too.
    for (auto& ext : extensions_) ext->OnWorldChanged();
}

void GameUI::RefreshInteraction() {
    auto* player = QVTPC::TPCObjectsManager::GetAs<QVTPC::HumanoidObject>(0);
    // A dead player keeps the current screen, and a running comic is not interrupted. Otherwise
    // the choice goes by priority: a dialog first, then an object in use, whose id is zero or
    // more, then the plain game screen.
    if (!player || player->IsDead() || CurrentScreen() == ScreenTypes::comix) return;
    if (StoryScreens::WantsDialogScreen())
        UIScreensManager::ShowScreen(ScreenTypes::dialogScreen);
    else if (player->CurrentInterObject() >= 0)
        UIScreensManager::ShowScreen(ScreenTypes::interactionOptions);
    else
        UIScreensManager::ShowScreen(ScreenTypes::gameController);
    // A consistency check only: it logs a dialog that runs behind the game screen and changes
    // nothing.
    if (QVTPC::SaveConditions::dialogs && (QVTPC::SaveConditions::dialogs->DialogInProgress() ||
                                           QVTPC::SaveConditions::dialogs->TalkingNow()) &&
        CurrentScreen() == ScreenTypes::gameController)
        engine::Debug::LogError("ErrorSkolvaran. Incorrect Screen Showed In Dialog");
}

void GameUI::UpdateFlow() {
    // A world built or dropped outside the loader (the new-game and load commands).
    if (game_.scene() != boundWorld_ || game_.worldSerial() != boundSerial_) OnWorldChanged();
    // During a load the loader's own controller picks the screens; choosing here as well would
    // pull the loading screen away too early.
    if (SceneLoader::Busy()) return;
    const ScreenTypes t = CurrentScreen();
    const bool menuScreen = t == ScreenTypes::none || t == ScreenTypes::loading || t == ScreenTypes::mainMenu;
    // Covers worlds that appeared without a load: a menu or loading screen is replaced by whatever
    // suits the player's state.
    if (boundWorld_ && menuScreen)
        RefreshInteraction();
    else if (!boundWorld_ && !menuScreen && t != ScreenTypes::mainMenuSetting && t != ScreenTypes::comix &&
             host_->LoadedScene() == kMenuScene)
        // (the opening comic plays over the menu before a new world)
        UIScreensManager::ShowScreen(ScreenTypes::mainMenu);
}

void GameUI::Tick(float dt) {
    // A world built inside a tick (a scene load) runs frames of its own: they are not
    // the interface's frames.
    if (ticking_) return;
    ticking_ = true;
    // The destructor clears the flag on every way out, an exception included; otherwise one
    // failure would stop the interface for good.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{ticking_};
    // The manager and the loader start on the first frame, not in the constructor, so callbacks
    // set after construction are in place by then.
    if (!started_) {
        started_ = true;
        manager_->Start();
        loader_->Start();
    }
    baseLogic::UnscaledClock::Advance(dt);
    // The loader goes first, so a world it builds is bound by UpdateFlow and already updated by
    // the HUD in the same frame.
    loader_->Update();
    UpdateFlow();
    // The loading bar creeps at 5 % a second and jumps to the real progress.
    loadingProgress_ = std::max(loadingProgress_ + dt * 0.05f, SceneLoader::CurrentProgress());
    loadingBar_->fill = std::min(1.0f, loadingProgress_);
    menus_->Update();
    if (boundWorld_) {
        hud_->Update(dt);
        inventory_->Update(dt);
    }
    if (tutorialHint_->active) {
        tutorialHintFade_->Update(dt);
        // The panel's text fades with it.
        tutorialHint_->alpha = tutorialHint_->color.a;
        if (!tutorialHintFade_->Running()) tutorialHint_->active = false;
    }
    cheats_->Update();
    for (auto& ext : extensions_) ext->Update(dt);
    story_->Update(dt);
    notifications_->Update(dt);
    dialog_->Update();
    // The flag gathers keys pressed since the last frame and is cleared right after being handed
    // over, so one key counts for one frame.
    bigMessage_->Update(anyKeyThisFrame_);
    anyKeyThisFrame_ = false;
    manager_->Update();
    // Laid out last, so pointer events before the next frame meet the widgets where this frame
    // left them.
    canvas_.Layout();
}

void GameUI::Settle(float maxSeconds) {
    // One frame at least, so what a click changed (a rebuilt list) is shown.
    Tick(1.0f / 30);
    // Stops when the transition ends or the time runs out: a limit of one second allows about 30
    // more frames. With a limit of zero only the first frame runs.
    for (float t = 0; t < maxSeconds && InTransition(); t += 1.0f / 30)
        Tick(1.0f / 30);
}

void GameUI::OnKey(Key key) {
    // Set before the handlers, so a key that an extension or a dialog consumes still counts as a
    // key press for the big message.
    anyKeyThisFrame_ = true;
    // The order is the precedence: the first extension that accepts the key ends it, then an open
    // dialog takes the rest, and only after that does the current screen get a turn.
    for (auto& ext : extensions_)
        if (ext->OnKey(static_cast<int>(key))) return;
    if (dialog_->IsOpen()) {
        if (key == Key::Escape) dialog_->Cancel();
        if (key == Key::Up || key == Key::Down)
            canvas_.FocusNext(dialog_->panel(), key == Key::Down ? 1 : -1);
        if (key == Key::Enter) canvas_.PressFocused();
        return;
    }
    // Keys do nothing else while the big message is up; it learns of them through the flag in the
    // next Tick.
    if (bigMessage_->IsShown()) return;
    Widget* shown = UIScreensManager::CurrentScreen() ? &UIScreensManager::CurrentScreen()->panel() : nullptr;
    switch (key) {
        case Key::Up:
        case Key::Down:
            if (shown) canvas_.FocusNext(*shown, key == Key::Down ? 1 : -1);
            return;
        case Key::Enter:
            canvas_.PressFocused();
            return;
        case Key::Use:
            if (CurrentScreen() == ScreenTypes::gameController) hud_->PressUse();
            return;
        case Key::Inventory:
            // The same key opens the inventory from the game screen and closes it again. The mode
            // is set by Open before the screen is shown, and closing goes through
            // RefreshInteraction, so an object in use gets its options back.
            if (CurrentScreen() == ScreenTypes::gameController) {
                inventory_->Open(InventoryScreen::Modes::player);
                UIScreensManager::ShowScreen(ScreenTypes::inventory);
            } else if (CurrentScreen() == ScreenTypes::inventory) {
                RefreshInteraction();
            }
            return;
        case Key::Other:
            return;
        case Key::Escape:
            break;
    }
    // Only Escape gets this far. The focus is dropped first, so that Enter does not press a button
    // chosen before Escape was used.
    canvas_.ClearFocus();
    switch (CurrentScreen()) {
        case ScreenTypes::mainMenu:
            // Escape undoes one layer at a time: the open list of saves first, and only the next
            // press asks about quitting.
            if (menus_->LoadListOpen())
                menus_->CloseLoadList();
            else
                menus_->AskQuit();
            break;
        case ScreenTypes::mainMenuSetting:
            settings_->Back();
            break;
        case ScreenTypes::pauseGame:
        case ScreenTypes::inventory:
            RefreshInteraction();
            break;
        case ScreenTypes::gameController:
            // In the tutorial Escape offers to skip it instead of pausing. Accepting loads the
            // menu scene, which stops the tutorial's world.
            if (QVTPC::RootInitializer* root = QVTPC::RootInitializer::Inst(); root && root->TutorialMode)
                SystemDialog::Show(Localize("tutorialSkip"), Localize("tutorialSkipMessage"), Localize("tutorialSkip"),
                                   Localize("uiCancel"), [] { SceneLoader::LoadScene(kMenuScene, kLoadDelay); }, {});
            else
                UIScreensManager::ShowScreen(ScreenTypes::pauseGame);
            break;
        case ScreenTypes::interactionOptions:
            // Only the use of the object is ended here. The options screen is not changed by this
            // call itself.
            PlayerLinks::Character().StopUseObject();
            break;
        default:
            break;
    }
}

void GameUI::OnPointer(float x, float y, bool down, bool up) {
    // Both flags in one call make a full click at the point, press before release; a move is
    // passed on only when neither is set.
    if (down) canvas_.PointerDown(x, y);
    if (!down && !up) canvas_.PointerMove(x, y);
    if (up) canvas_.PointerUp(x, y);
}

void GameUI::OnWheel(float x, float y, float delta) {
    canvas_.Wheel(x, y, delta);
}

Widget* GameUI::FindWidget(const std::string& path) {
    // Paths are tried from the root, then from the overlay, then from the current screen, and the
    // first match wins. A short path can therefore name a widget of the open screen without the
    // screen's own name.
    if (Widget* w = canvas_.root().Find(path)) return w;
    if (Widget* w = overlayRoot_->Find(path)) return w;
    if (UIScreen* s = UIScreensManager::CurrentScreen()) return s->panel().Find(path);
    return nullptr;
}

nlohmann::json GameUI::Describe() {
    nlohmann::json out;
    out["screen"] = std::string(UIScreen::TypeName(CurrentScreen()));
    out["scene"] = LoadedScene();
    // Keys appear only for what is present, so a reader must treat a missing "dialog", "console"
    // or "widgets" as not shown.
    if (UIScreen* s = UIScreensManager::CurrentScreen()) out["widgets"] = ui::Canvas::Tree(s->panel());
    if (dialog_->IsOpen()) out["dialog"] = ui::Canvas::Tree(dialog_->panel());
    if (bigMessage_->IsShown()) out["bigMessage"] = ui::Canvas::Tree(*canvas_.root().Find("overlay/bigMessage"));
    if (cheats_->IsOpen()) out["console"] = cheats_->State();
    // A notice still waiting in the queue is reported when none is on screen, so the text can be
    // read before its first frame.
    if (const auto& n = notifications_->Current())
        out["notification"] = n->Text();
    else if (const auto* next = notifications_->Next())
        out["notification"] = next->Text();
    return out;
}
