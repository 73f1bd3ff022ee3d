// The game's interface: every screen (start-up, loading, main menu with the slot list,
// settings, the HUD in play, interaction options, inventory and looting, pause with the
// save slots and the map, the death screen) and the overlays (centre notifications, the
// system dialog, big messages, the fader), built as widgets under one canvas, switched by
// the screen manager and fed by the scene loader. It runs without a window: a host ticks
// it once per frame with the real frame time and, in a window, draws its canvas and
// forwards the pointer and keys.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Vector3.hpp"
#include "ui/base/SceneLoader.hpp"
#include "ui/base/UIScreens.hpp"
#include "ui/base/Widget.hpp"
#include "ui/Notifications.hpp"
#include "ui/PlayerLinks.hpp"

namespace QVTPC {
class HeadlessGame;
}

class GameSceneHost;
class MenuScreens;
class SettingsScreen;
class HudScreens;
class InventoryScreen;
class CheatsController;
class HideAnFadeOnEnableUIEffect;
class StoryScreens;

class GameUI {
  public:
    // A part of the game built above the interface (the services) that lives with it:
    // made when the interface is built, ticked after the HUD each frame, told when the
    // world changes, and able to hold the world still (a video playing over it).
    class Extension {
      public:
        virtual ~Extension() = default;
        virtual void Update(float /*unscaledDelta*/) {}
        virtual void OnWorldChanged() {}
        virtual bool PausesWorld() const { return false; }
        // A key of the game; true when the extension took it (nothing else sees it).
        virtual bool OnKey(int /*key*/) { return false; }
    };
    using ExtensionFactory = std::function<std::unique_ptr<Extension>(GameUI&)>;
    // Every interface built later gets one of each (a second factory of a name replaces
    // the first).
    static void AddExtensionFactory(const std::string& name, ExtensionFactory factory);

    using ScreenTypes = baseLogic::uiScreens::UIScreen::ScreenTypes;
    static constexpr int kStartupScene = 0, kFirstScene = 1, kMenuScene = 2, kWorldScene = 3, kTutorialScene = 4;
    static constexpr float kLoadDelay = 0.5f;
    // The scene file of the tutorial (build index 4).
    static constexpr const char* kTutorialSceneName = "scenes/scene4";

    // Builds every screen and starts at scene 0; the first Tick loads scene 1 and from
    // there the main menu (the tutorial on the very first run).
    explicit GameUI(QVTPC::HeadlessGame& game);
    ~GameUI();
    GameUI(const GameUI&) = delete;
    GameUI& operator=(const GameUI&) = delete;

    static GameUI* Inst() { return inst_; }

    // One frame of the interface: `realSeconds` of unscaled time.
    void Tick(float realSeconds);
    // Ticks at 1/30 s until no fade and no scene load is running (at most `maxSeconds`);
    // the command channel answers after the screens have settled.
    void Settle(float maxSeconds = 30);

    // Keys and pointer, as the window reads them (the command channel clicks by path).
    enum class Key { Escape, Inventory, Up, Down, Enter, Use, Other };
    void OnKey(Key key);
    void OnPointer(float x, float y, bool down, bool up);
    void OnWheel(float x, float y, float delta);

    ui::Canvas& canvas() { return canvas_; }
    ScreenTypes CurrentScreen() const;
    QVTPC::HeadlessGame& game() { return game_; }
    int LoadedScene() const;
    bool InTransition() const;

    // What the `ui` command answers: the shown screen and its widgets, with the overlays.
    nlohmann::json Describe();
    // A widget by path from the canvas root, or the shown screen ("inventory/grid/item0").
    ui::Widget* FindWidget(const std::string& path);

    // Where the window's camera shows a world point (nothing headless or behind it).
    std::function<std::optional<ui::Vec2>(const engine::Vector3&)> worldToScreen;
    // Asked to leave the application (the exit dialog of the main menu).
    std::function<void()> onQuit;
    bool quitRequested() const { return quitRequested_; }

    // The world stops while the pause or a menu is shown (the window does not step it).
    bool WorldPaused() const;

    MenuScreens& menus() { return *menus_; }
    SettingsScreen& settings() { return *settings_; }
    HudScreens& hud() { return *hud_; }
    InventoryScreen& inventory() { return *inventory_; }
    CheatsController& cheats() { return *cheats_; }
    ui::Widget& tutorialHint() { return *tutorialHint_; }
    StoryScreens& story() { return *story_; }
    CenterNotificationController& notifications() { return *notifications_; }
    SystemDialog& dialog() { return *dialog_; }
    SystemBigMessage& bigMessage() { return *bigMessage_; }

    void RequestQuit();
    // Shows the screen of the world that fits the player's state (game or options).
    void RefreshInteraction();

  private:
    friend class GameSceneHost;
    void BuildScreens();
    void OnWorldChanged();
    void UpdateFlow();

    static inline GameUI* inst_ = nullptr;
    static std::vector<std::pair<std::string, ExtensionFactory>>& Factories();
    std::vector<std::unique_ptr<Extension>> extensions_;
    std::unique_ptr<StoryScreens> story_;
    QVTPC::HeadlessGame& game_;
    ui::Canvas canvas_;
    ui::Widget* screensRoot_ = nullptr;
    ui::Widget* overlayRoot_ = nullptr;
    std::unique_ptr<baseLogic::uiScreens::UIScreensManager> manager_;
    std::unique_ptr<GameSceneHost> host_;
    std::unique_ptr<baseLogic::sceneLoading::SceneLoader> loader_;
    std::unique_ptr<baseLogic::sceneLoading::LoaderScreenController> loaderScreens_;
    std::unique_ptr<CenterNotificationController> notifications_;
    std::unique_ptr<SystemDialog> dialog_;
    std::unique_ptr<SystemBigMessage> bigMessage_;
    std::unique_ptr<MenuScreens> menus_;
    std::unique_ptr<SettingsScreen> settings_;
    std::unique_ptr<HudScreens> hud_;
    std::unique_ptr<InventoryScreen> inventory_;
    std::unique_ptr<CheatsController> cheats_;
    // The controls hint of the tutorial, faded in and out on the game screen.
    ui::Widget* tutorialHint_ = nullptr;
    std::unique_ptr<HideAnFadeOnEnableUIEffect> tutorialHintFade_;
    std::unique_ptr<UiPlayerMessages> messages_;
    std::unique_ptr<UiSaveScreens> saveScreens_;
    engine::Scene* boundWorld_ = nullptr;
    std::uint64_t boundSerial_ = 0;
    bool started_ = false;
    std::uint64_t audioToken_ = 0;
    bool ticking_ = false;
    bool quitRequested_ = false;
    bool anyKeyThisFrame_ = false;
    ui::Widget* loadingBar_ = nullptr;
    float loadingProgress_ = 0;
};
