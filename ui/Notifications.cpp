// Centre notifications, the system dialog and the big message.
#include "ui/Notifications.hpp"

#include "engine/platform/Log.hpp"
#include "ui/base/LocalizeAdapter.hpp"
#include "ui/base/UIScreens.hpp"

using ui::Widget;
using ui::WidgetKind;

namespace uistyle {

// Gives the screens a common button and label style and runs three ways of telling the player
// something. Each message class builds its widgets in its constructor and registers itself as the
// instance its static Show works on, so it must be constructed before a Show can reach the screen.
// Notifications wait in a queue that Update works off by time. The dialog and the big message have
// no queue: a new Show replaces what they display. The dialog applies its own changes at once,
// while the big message needs Update to react to keys.
Widget& Button(Widget& parent, const std::string& name, const std::string& key, std::function<void()> onClick,
               float w, float h) {
    Widget& b = parent.Add(name, WidgetKind::Button).Size(w, h);
    b.Font(24, ui::UiTextAlign::Center).Color(kButton);
    // With an empty key the text is left for the caller to set.
    if (!key.empty()) b.Key(key);
    b.onClick = std::move(onClick);
    return b;
}

Widget& Label(Widget& parent, const std::string& name, const std::string& key, float size) {
    // The height follows the font: size 22 gives a height of 33.
    Widget& l = parent.Add(name, WidgetKind::Text).Size(0, size * 1.5f);
    l.Font(size);
    if (!key.empty()) l.Key(key);
    return l;
}

}  // namespace uistyle

// ---- centre notifications ------------------------------------------------------------------

CenterNotificationController::CenterNotificationController(Widget& parent)
    : panel_(parent.Add("notifications", WidgetKind::Panel)) {
    panel_.Anchor(0.5f, 0.22f, 0.5f, 0.22f).Offsets(-420, -60, -420, -60);
    shadow_ = &panel_.Add("shadow", WidgetKind::Panel).Stretch();
    shadow_->Color({0, 0, 0, 0.6f});
    shadow_->active = false;
    // The order must match the values of Types, because FieldFor uses the type as the index into
    // fields_.
    const char* names[5] = {"basic", "levelUp", "tutorial", "damage", "attack"};
    const ui::UiColor colors[5] = {{1, 1, 1, 1}, {1, 0.85f, 0.3f, 1}, {0.6f, 0.9f, 1, 1}, {1, 0.35f, 0.3f, 1},
                                   {1, 0.6f, 0.2f, 1}};
    for (int i = 0; i < 5; ++i) {
        fields_[i] = &panel_.Add(names[i], WidgetKind::Text).Stretch(6);
        fields_[i]->Font(i == 1 ? 34 : 26, ui::UiTextAlign::Center).TextColor(colors[i]);
    }
    _inst = this;
}

CenterNotificationController::~CenterNotificationController() {
    // Only the registered instance clears the pointer, so destroying an older one after a newer
    // was built leaves the newer in use.
    if (_inst == this) _inst = nullptr;
}

// The text on screen has already left the queue, so one shown and four waiting are the most held
// at a time. A text turned away here changes neither queued_ nor lastQueued_.
void CenterNotificationController::Show(const std::string& text, Types type, bool useBackShadow) {
    if (!_inst) {
        engine::Debug::Log("Notification: " + text);
        return;
    }
    auto& q = _inst->_notifList;
    const bool urgent = type == Types::damage || type == Types::attack;
    const bool headUrgent = !q.empty() && (q.front().Type() == Types::damage || q.front().Type() == Types::attack);
    if (q.size() >= kMaxWaiting) return;
    // Only the head of the queue is looked at, not the text on screen. With a basic text showing
    // and none waiting, a damage text is queued; with another basic text at the head, it is
    // dropped.
    if (urgent && !q.empty() && !headUrgent) return;
    q.emplace_back(type, useBackShadow, text);
    ++_inst->queued_;
    _inst->lastQueued_ = text;
}

Widget* CenterNotificationController::FieldFor(Types type) {
    // The type can come from a cast of another enum, as in UiPlayerMessages, so it is checked
    // before indexing. A negative value turns into a huge unsigned one and fails the same test.
    const auto i = static_cast<std::size_t>(type);
    return i < 5 ? fields_[i] : nullptr;
}

// Takes the head of the queue when nothing is shown, adds dt to its time and ends it once that
// exceeds the limit for its kind. The next text is taken in the following call, not in this one.
void CenterNotificationController::Update(float dt) {
    if (!_currentNotif && !_notifList.empty()) {
        _currentNotif = _notifList.front();
        _notifList.pop_front();
        if (_currentNotif->UseBackShadow) shadow_->active = true;
        if (Widget* f = FieldFor(_currentNotif->Type())) f->text = _currentNotif->Text();
    }
    if (!_currentNotif) return;
    _currentNotif->ShowUpdate(dt);
    float limit = 0;
    switch (_currentNotif->Type()) {
        case Types::damage:
        case Types::attack: limit = kShortDelay; break;
        case Types::tutorial: limit = _tutorialDelay; break;
        // The limit is worked out anew in each call. A basic text shown for 1.5 s with none
        // waiting ends at the next call after another is queued, because the limit drops from 2 s
        // to 1 s.
        default: limit = _notifList.empty() ? _maxDelay : _minDelay; break;
    }
    if (_currentNotif->ShowingTime() > limit) {
        shadow_->active = false;
        // Each kind has its own field, so a text left here would stay visible beside the next one
        // of another kind.
        if (Widget* f = FieldFor(_currentNotif->Type())) f->text.clear();
        _currentNotif.reset();
    }
}

// Drops the shown and the waiting texts but keeps queued_ and lastQueued_, which cover everything
// ever queued.
void CenterNotificationController::Clear() {
    _notifList.clear();
    _currentNotif.reset();
    shadow_->active = false;
    for (Widget* f : fields_) f->text.clear();
}

// ---- system dialog -------------------------------------------------------------------------

SystemDialog::SystemDialog(Widget& parent) {
    CanvasGroup = &parent.Add("dialog", WidgetKind::Panel).Stretch();
    CanvasGroup->Color({0, 0, 0, 0.55f});
    CanvasGroup->modal = true;
    CanvasGroup->active = false;
    // This agrees with the initial targetAlpha of 0, so an Update before the first Show keeps the
    // dialog hidden.
    CanvasGroup->alpha = 0;
    Widget& box = CanvasGroup->Add("box", WidgetKind::Panel).Place(0.5f, 0.5f, 0, 0, 640, 300);
    box.Color(uistyle::kPanel);
    Header = &box.Add("header", WidgetKind::Text).Anchor(0, 0, 1, 0).Offsets(24, 18, 24, -70);
    Header->Font(32, ui::UiTextAlign::Center).TextColor(uistyle::kTitle);
    Message = &box.Add("message", WidgetKind::Text).Anchor(0, 0, 1, 1).Offsets(30, 80, 30, 90);
    Message->Font(24, ui::UiTextAlign::Center);
    AcceptBtn = &box.Add("accept", WidgetKind::Button).Place(0.5f, 1, -130, -50, 220, 56);
    AcceptBtn->Font(24, ui::UiTextAlign::Center).Color({0.25f, 0.45f, 0.28f, 1});
    CancelBtn = &box.Add("cancel", WidgetKind::Button).Place(0.5f, 1, 130, -50, 220, 56);
    CancelBtn->Font(24, ui::UiTextAlign::Center).Color({0.45f, 0.22f, 0.22f, 1});
    inst = this;
}

SystemDialog::~SystemDialog() {
    if (inst == this) inst = nullptr;
}

// Without an instance nothing happens and neither callback runs. A dialog already open is
// overwritten, and its callbacks are dropped without being called.
void SystemDialog::Show(const std::string& header, const std::string& message, const std::string& accept,
                        const std::string& cancel, Callback onAccept, Callback onCancel, Callback /*onBack*/) {
    if (!inst) return;
    inst->CanvasGroup->alpha = 0;
    inst->targetAlpha = 1;
    inst->Header->text = header;
    inst->Message->text = message;
    inst->AcceptBtn->text = accept;
    inst->CancelBtn->text = cancel;
    // An empty cancel text gives a dialog with one button. The cancel handler is still set below,
    // so Cancel can run it.
    inst->CancelBtn->active = !cancel.empty();
    // Earlier listeners go: a button answers only the dialog now open.
    inst->AcceptBtn->onClick = [onAccept] {
        // Closing comes before the callback; the other way round, it would hide a dialog that the
        // callback had just shown.
        Close();
        if (onAccept) onAccept();
    };
    inst->CancelBtn->onClick = [onCancel] {
        Close();
        if (onCancel) onCancel();
    };
    // Alpha goes from 0 to min(1, 0 + 2) = 1, so the dialog is active and interactable before Show
    // returns.
    inst->Update();
}

// Hides the dialog without running either callback. Alpha goes from 1 to max(0, 1 - 2) = 0, which
// makes the panel inactive within this call.
void SystemDialog::Close() {
    if (!inst) return;
    inst->CanvasGroup->alpha = 1;
    inst->targetAlpha = 0;
    inst->Update();
}

void SystemDialog::Cancel() {
    if (IsOpen() && CancelBtn->onClick) CancelBtn->onClick();
}

void SystemDialog::Update() {
    // The alpha moves by at most 2 a frame, so it reaches its target at once.
    float& a = CanvasGroup->alpha;
    if (a < targetAlpha) a = std::min(targetAlpha, a + 2);
    if (a > targetAlpha) a = std::max(targetAlpha, a - 2);
    // Both flags follow alpha, so other code should change targetAlpha through Show and Close and
    // not set the flags itself.
    CanvasGroup->active = a > 0;
    CanvasGroup->interactable = a >= 1;
}

// ---- big message ------------------------------------------------------------------------------

SystemBigMessage::SystemBigMessage(Widget& parent) {
    Panel = &parent.Add("bigMessage", WidgetKind::Panel).Stretch();
    Panel->Color({0.02f, 0.02f, 0.03f, 0.92f});
    Panel->modal = true;
    Panel->active = false;
    Image = &Panel->Add("image", WidgetKind::Image).Place(0.5f, 0.35f, 0, 0, 220, 220);
    Image->fillColor = uistyle::kAccent;
    HeaderText = &Panel->Add("header", WidgetKind::Text).Place(0.5f, 0.12f, 0, 0, 900, 60);
    HeaderText->Font(40, ui::UiTextAlign::Center).TextColor(uistyle::kTitle);
    Text = &Panel->Add("text", WidgetKind::Text).Place(0.5f, 0.66f, 0, 0, 900, 160);
    Text->Font(26, ui::UiTextAlign::Center);
    ContinueButton = &Panel->Add("continue", WidgetKind::Button).Place(0.5f, 0.88f, 0, 0, 260, 60);
    ContinueButton->Font(26, ui::UiTextAlign::Center).Color(uistyle::kButton);
    ContinueButton->onClick = [] { Hide(); };
    inst = this;
}

SystemBigMessage::~SystemBigMessage() {
    if (inst == this) inst = nullptr;
}

// A null data is ignored. A message shown while another is up replaces it and starts the key lock
// again.
void SystemBigMessage::Show(const Data* data) {
    if (!inst || !data) return;
    inst->Panel->active = true;
    inst->Image->icon = data->Sprite.empty() ? "icons/Letter" : data->Sprite;
    inst->Text->text = baseLogic::Localize(data->Message);
    inst->HeaderText->text = baseLogic::Localize(data->Header);
    inst->ContinueButton->text = baseLogic::Localize("uiContinue");
    inst->lastShowTime = baseLogic::UnscaledClock::Now();
}

void SystemBigMessage::Hide() {
    if (!inst) return;
    inst->Panel->active = false;
}

void SystemBigMessage::Update(bool anyKey) {
    // A key 1.5 s after Show is ignored, while one at 2 s or later closes the message, so a key
    // pressed in play does not dismiss it at once. The continue button calls Hide directly and has
    // no such wait.
    if (Panel->active && anyKey && baseLogic::UnscaledClock::Now() - lastShowTime >= kKeyLock) Hide();
}
