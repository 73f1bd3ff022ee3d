// The three message channels every part of the game uses to talk to the player: the
// centre notification line (short texts queued and shown one at a time, for a time that
// depends on their kind), the modal two-button system dialog and the big illustrated
// story message. Callers hand over texts already localised.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "ui/base/Widget.hpp"

class CenterNotificationController {
  public:
    enum class Types : int { basic = 0, levelUp = 1, tutorial = 2, damage = 3, attack = 4 };

    class Notification {
      public:
        Notification(Types type, bool shadow, std::string text)
            : _type(type), UseBackShadow(shadow), _text(std::move(text)) {}
        Types Type() const { return _type; }
        const std::string& Text() const { return _text; }
        float ShowingTime() const { return _showingTime; }
        void ShowUpdate(float deltaTime) { _showingTime += deltaTime; }

      private:
        Types _type;

      public:
        bool UseBackShadow;

      private:
        std::string _text;
        float _showingTime = 0;
    };

    static constexpr float _minDelay = 1.0f;
    static constexpr float _maxDelay = 2.0f;
    static constexpr float _tutorialDelay = 3.0f;
    static constexpr float kShortDelay = 0.5f;  // damage and attack
    static constexpr std::size_t kMaxWaiting = 4;

    // Builds the line (a text per kind and the shadow) under `parent`.
    explicit CenterNotificationController(ui::Widget& parent);
    ~CenterNotificationController();

    // Queued unless four wait already, or a damage or attack text would wait behind
    // another kind. Without an instance the text goes to the log.
    static void Show(const std::string& text, Types type, bool useBackShadow);
    static CenterNotificationController* Inst() { return _inst; }

    void Update(float unscaledDelta);
    std::size_t Waiting() const { return _notifList.size(); }
    // How many texts were ever queued here, and the last one: a command can tell what
    // its act made the game say.
    std::size_t Queued() const { return queued_; }
    const std::string& LastQueued() const { return lastQueued_; }
    const std::optional<Notification>& Current() const { return _currentNotif; }
    const Notification* Next() const { return _notifList.empty() ? nullptr : &_notifList.front(); }
    ui::Widget& panel() { return panel_; }
    void Clear();

  private:
    ui::Widget* FieldFor(Types type);

    static inline CenterNotificationController* _inst = nullptr;
    ui::Widget& panel_;
    ui::Widget* shadow_ = nullptr;
    ui::Widget* fields_[5] = {};
    std::deque<Notification> _notifList;
    std::optional<Notification> _currentNotif;
    std::size_t queued_ = 0;
    std::string lastQueued_;
};

class SystemDialog {
  public:
    using Callback = std::function<void()>;
    explicit SystemDialog(ui::Widget& parent);
    ~SystemDialog();

    static void Show(const std::string& header, const std::string& message, const std::string& accept,
                     const std::string& cancel, Callback onAccept, Callback onCancel, Callback onBack = {});
    static void Close();
    static SystemDialog* Inst() { return inst; }
    bool IsOpen() const { return targetAlpha > 0; }

    void Update();
    // Escape on an open dialog: the cancel button.
    void Cancel();
    ui::Widget& panel() { return *CanvasGroup; }

  private:
    static inline SystemDialog* inst = nullptr;
    ui::Widget* CanvasGroup = nullptr;
    ui::Widget* Header = nullptr;
    ui::Widget* Message = nullptr;
    ui::Widget* AcceptBtn = nullptr;
    ui::Widget* CancelBtn = nullptr;
    float targetAlpha = 0;
};

class SystemBigMessage {
  public:
    struct Data {
        std::string Header;   // localisation keys
        std::string Message;
        std::string Sprite;
    };
    static constexpr float kKeyLock = 2.0f;  // seconds before a key may dismiss it

    explicit SystemBigMessage(ui::Widget& parent);
    ~SystemBigMessage();
    static void Show(const Data* data);
    static void Hide();
    static SystemBigMessage* Inst() { return inst; }
    bool IsShown() const { return Panel->active; }
    // `anyKey`: a key went down this frame.
    void Update(bool anyKey);

  private:
    static inline SystemBigMessage* inst = nullptr;
    ui::Widget* Panel = nullptr;
    ui::Widget* Image = nullptr;
    ui::Widget* HeaderText = nullptr;
    ui::Widget* Text = nullptr;
    ui::Widget* ContinueButton = nullptr;
    double lastShowTime = 0;
};

namespace uistyle {
// Colours and sizes shared by the screens.
inline constexpr ui::UiColor kPanel{0.07f, 0.08f, 0.10f, 0.86f};
inline constexpr ui::UiColor kButton{0.20f, 0.24f, 0.30f, 0.95f};
inline constexpr ui::UiColor kAccent{0.72f, 0.52f, 0.22f, 1};
inline constexpr ui::UiColor kTitle{0.96f, 0.86f, 0.62f, 1};
inline constexpr ui::UiColor kWhite{1, 1, 1, 1};
inline constexpr ui::UiColor kMagenta{1, 0.2f, 1, 1};
inline constexpr ui::UiColor kDim{0.75f, 0.75f, 0.78f, 1};
// A button of the menus' style with the text of a localisation key.
ui::Widget& Button(ui::Widget& parent, const std::string& name, const std::string& key,
                   std::function<void()> onClick, float w = 0, float h = 54);
ui::Widget& Label(ui::Widget& parent, const std::string& name, const std::string& key, float size = 22);
}  // namespace uistyle
