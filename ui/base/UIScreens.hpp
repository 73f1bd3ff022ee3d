// Full-screen panels shown one at a time by the screen manager, cross-fading over each
// screen's fade time on unscaled time (fades keep running while the game is paused or
// slowed), with a full-screen fader that blocks the pointer during a switch.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/records/Event.hpp"
#include "ui/base/Widget.hpp"

namespace baseLogic {

// Real seconds since the interface started; advanced once per frame by its host.
class UnscaledClock {
  public:
    static double Now() { return now_; }
    static float Delta() { return delta_; }
    static void Advance(float seconds);
    static void Reset() { now_ = 0, delta_ = 0; }

  private:
    static inline double now_ = 0;
    static inline float delta_ = 0;
};

namespace uiScreens {

class UIScreensManager;

class UIScreen {
  public:
    enum class ScreenTypes : int {
        none = 0,
        loading = 1,
        mainMenu = 2,
        mainMenuSetting = 3,
        gameController = 4,
        inventory = 5,
        traiding = 6,
        interactionOptions = 7,
        pauseGame = 8,
        comix = 9,
        failGame = 10,
        dialogScreen = 11,
        additionalLevels = 12,
    };
    static std::string_view TypeName(ScreenTypes type);
    static bool ParseType(std::string_view name, ScreenTypes& out);

    // `fadeTime` below 0: the manager's default applies.
    UIScreen(ui::Widget& panel, ScreenTypes type, float fadeTime = -1);

    ScreenTypes ScreenType() const { return _screenType; }
    float FadeTime() const { return _fadeTime; }
    ui::Widget& panel() const { return _panel; }
    bool fading() const { return _step != Step::idle; }

    void Init(UIScreensManager& manager);
    void Show();
    void Hide();
    // Runs the fade step of this frame.
    void Update();

    // Called when the panel is switched on (before its fade-in) and off (after its fade-out).
    std::function<void()> onEnable;
    std::function<void()> onDisable;

  private:
    enum class Step { idle, showing, hiding };
    void SetActive(bool on);

    ScreenTypes _screenType;
    ui::Widget& _panel;
    UIScreensManager* _manager = nullptr;
    float _fadeTime;
    double _handlerStartTime = 0;
    Step _step = Step::idle;
};

class UIScreensManager {
  public:
    using ScreenTypes = UIScreen::ScreenTypes;

    // `fader` is the full-screen blocker (kept inactive between switches).
    UIScreensManager(ui::Widget& fader, float defaultFadeTime = 0.5f);
    ~UIScreensManager();
    UIScreensManager(const UIScreensManager&) = delete;
    UIScreensManager& operator=(const UIScreensManager&) = delete;

    UIScreen& AddScreen(ui::Widget& panel, ScreenTypes type, float fadeTime = -1);
    void SetStartScreen(UIScreen* screen) { _startScreen = screen; }

    // Initialises every screen (all hidden) and shows the start screen; raises OnInited.
    void Start();
    // The fades and the fader of this frame.
    void Update();

    static void ShowScreen(UIScreen* screen);
    static void ShowScreen(ScreenTypes type);
    static UIScreen* CurrentScreen() { return _currentScreen; }
    static ScreenTypes CurrentType() { return _currentScreen ? _currentScreen->ScreenType() : ScreenTypes::none; }
    static UIScreen* Find(ScreenTypes type);
    float DefaultFadeTime() const { return _defaultFadeTime; }
    // A fade or the fader is running.
    bool InTransition() const;
    ui::Widget& fader() const { return _fader; }

    QVTPC::Event<> OnInited;
    static inline QVTPC::Event<UIScreen*> OnShowScreen;

  private:
    void OnScreenShowing(UIScreen* screen);

    float _defaultFadeTime;
    ui::Widget& _fader;
    UIScreen* _startScreen = nullptr;
    std::vector<std::unique_ptr<UIScreen>> _screens;
    double _faderOffAt = -1;
    QVTPC::Event<UIScreen*>::Token _token = 0;

    static inline UIScreen* _currentScreen = nullptr;
    static inline std::vector<UIScreen*> _allScreens;
};

}  // namespace uiScreens
}  // namespace baseLogic
