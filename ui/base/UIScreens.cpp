// Screen switching, cross-fades and the fader.
#include "ui/base/UIScreens.hpp"

#include <algorithm>
#include <array>

namespace baseLogic {

// A negative or NaN step counts as zero, so Now() cannot run backwards and fades, which measure
// from a stored start time, cannot reverse.
void UnscaledClock::Advance(float seconds) {
    delta_ = seconds > 0 ? seconds : 0;
    now_ += delta_;
}

namespace uiScreens {

namespace {
// The index is the numeric value of ScreenTypes, so order and length must follow the enum, from 0
// for none to 12 for additionalLevels.
constexpr std::array<std::string_view, 13> kTypeNames = {
    "none",     "loading",            "mainMenu",  "mainMenuSetting", "gameController", "inventory",
    "traiding", "interactionOptions", "pauseGame", "comix",           "failGame",       "dialogScreen",
    "additionalLevels"};
}

std::string_view UIScreen::TypeName(ScreenTypes type) {
    // A negative enum value wraps to a huge index, so the one comparison below covers both ends.
    const auto i = static_cast<std::size_t>(type);
    return i < kTypeNames.size() ? kTypeNames[i] : "none";
}

bool UIScreen::ParseType(std::string_view name, ScreenTypes& out) {
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        if (kTypeNames[i] == name) {
            out = static_cast<ScreenTypes>(i);
            return true;
        }
    return false;
}

UIScreen::UIScreen(ui::Widget& panel, ScreenTypes type, float fadeTime)
    : _screenType(type), _panel(panel), _fadeTime(fadeTime) {}

void UIScreen::SetActive(bool on) {
    if (_panel.active == on) return;
    _panel.active = on;
    _panel.alpha = 0;  // enabling and disabling both start from transparent
    if (on && onEnable) onEnable();
    if (!on && onDisable) onDisable();
}

void UIScreen::Init(UIScreensManager& manager) {
    _manager = &manager;
    // Zero is kept and means an instant switch; a negative time takes the manager's default.
    if (_fadeTime < 0) _fadeTime = manager.DefaultFadeTime();
    // Set directly, not through SetActive, so onDisable does not run at start-up.
    _panel.active = false;
    _panel.alpha = 0;
    _step = Step::idle;
}

void UIScreen::Show() {
    _panel.alpha = 0;
    SetActive(true);
    // onEnable may have changed the alpha, so it is cleared again before the first fade step.
    _panel.alpha = 0;
    _handlerStartTime = UnscaledClock::Now();
    _step = Step::showing;
}

void UIScreen::Hide() {
    // Hidden in the middle of its fade-in: it fades out from fully shown.
    _handlerStartTime = UnscaledClock::Now();
    _step = Step::hiding;
}

void UIScreen::Update() {
    const double elapsed = UnscaledClock::Now() - _handlerStartTime;
    // With no fade time, 2 lies past both end tests below. Otherwise 0.1 s into a 0.5 s fade gives
    // 0.2: alpha 0.2 when showing, 0.8 when hiding.
    const double t = _fadeTime > 0 ? elapsed / _fadeTime : 2.0;
    if (_step == Step::showing) {
        if (t > 1) {
            _panel.alpha = 1;
            _step = Step::idle;
        } else {
            _panel.alpha = static_cast<float>(std::max(0.0, t));
        }
    } else if (_step == Step::hiding) {
        const double a = 1 - t;
        if (a < 0) {
            _panel.alpha = 0;
            SetActive(false);
            _step = Step::idle;
        } else {
            _panel.alpha = static_cast<float>(std::min(1.0, a));
        }
    }
}

UIScreensManager::UIScreensManager(ui::Widget& fader, float defaultFadeTime)
    : _defaultFadeTime(defaultFadeTime), _fader(fader) {
    _fader.active = false;
    _fader.modal = true;
}

UIScreensManager::~UIScreensManager() {
    // The subscription captures this manager and the static list holds raw pointers, so both are
    // undone before _screens frees the screens.
    if (_token) OnShowScreen.Unsubscribe(_token);
    for (const auto& s : _screens) {
        std::erase(_allScreens, s.get());
        if (_currentScreen == s.get()) _currentScreen = nullptr;
    }
}

UIScreen& UIScreensManager::AddScreen(ui::Widget& panel, ScreenTypes type, float fadeTime) {
    _screens.push_back(std::make_unique<UIScreen>(panel, type, fadeTime));
    return *_screens.back();
}

void UIScreensManager::Start() {
    // Subscribed before the start screen is shown, so that first switch raises the fader too.
    if (!_token) _token = OnShowScreen.Subscribe([this](UIScreen* s) { OnScreenShowing(s); });
    for (const auto& s : _screens) {
        if (std::find(_allScreens.begin(), _allScreens.end(), s.get()) == _allScreens.end())
            _allScreens.push_back(s.get());
        s->Init(*this);
    }
    ShowScreen(_startScreen);
    OnInited.Invoke();
}

void UIScreensManager::Update() {
    for (const auto& s : _screens) s->Update();
    if (_faderOffAt >= 0 && UnscaledClock::Now() >= _faderOffAt) {
        _fader.active = false;
        _faderOffAt = -1;
    }
}

bool UIScreensManager::InTransition() const {
    if (_fader.active) return true;
    return std::any_of(_screens.begin(), _screens.end(), [](const auto& s) { return s->fading(); });
}

void UIScreensManager::ShowScreen(UIScreen* screen) {
    if (!screen || screen == _currentScreen) return;
    // The old screen fades out while the new one fades in; _currentScreen is set before the event,
    // so listeners already see the new one.
    if (_currentScreen) _currentScreen->Hide();
    screen->Show();
    _currentScreen = screen;
    OnShowScreen.Invoke(screen);
}

UIScreen* UIScreensManager::Find(ScreenTypes type) {
    for (UIScreen* s : _allScreens)
        if (s->ScreenType() == type) return s;
    return nullptr;
}

void UIScreensManager::ShowScreen(ScreenTypes type) {
    // Compared by type, because Find returns the first match, which may be another screen of the
    // same type.
    if (_currentScreen && _currentScreen->ScreenType() == type) return;
    if (UIScreen* s = Find(type)) ShowScreen(s);
}

void UIScreensManager::OnScreenShowing(UIScreen* screen) {
    if (!screen) return;
    _fader.active = true;
    // Canvas ignores a modal whose alpha is 0, so the blocker needs a visible alpha to take the
    // pointer.
    _fader.alpha = 1;
    // Later switches keep the blocker up until their own fade is over.
    _faderOffAt = std::max(_faderOffAt, UnscaledClock::Now() + screen->FadeTime());
}

}  // namespace uiScreens
}  // namespace baseLogic
