// Reminders: the scheduling routine, the desktop store and libnotify.
#include "services/SNotificationController.hpp"

#include <chrono>
#include <cmath>

#include <libnotify/notify.h>
#include <nlohmann/json.hpp>

#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/File.hpp"
#include "engine/platform/Log.hpp"

namespace baseLogic {

// ---- libnotify ---------------------------------------------------------------------------

LibnotifyPresenter::LibnotifyPresenter() = default;

// Drops the reference held for each shown notification without asking for it to be closed;
// CloseAll does both.
LibnotifyPresenter::~LibnotifyPresenter() {
    for (void* n : shown_) g_object_unref(G_OBJECT(n));
    shown_.clear();
}

bool LibnotifyPresenter::Show(const std::string& title, const std::string& text, const std::string& icon,
                              std::string& error) {
    // Starts the library on first use. After a failed start the flag stays false, so the next call
    // tries again.
    if (!inited_) inited_ = notify_is_initted() || notify_init("Skolvaran");
    if (!inited_) {
        error = "libnotify could not start";
        ++failures_;
        return false;
    }
    NotifyNotification* n = notify_notification_new(title.c_str(), text.c_str(), icon.empty() ? nullptr : icon.c_str());
    if (!n) {
        error = "libnotify made no notification";
        ++failures_;
        return false;
    }
    GError* err = nullptr;
    if (!notify_notification_show(n, &err)) {
        // The library may report failure without filling in the error, hence the fallback text.
        // The notification is released here because it never enters the list that CloseAll and the
        // destructor release.
        error = err && err->message ? err->message : "no notification service";
        if (err) g_error_free(err);
        g_object_unref(G_OBJECT(n));
        ++failures_;
        return false;
    }
    // The reference from creation is kept in the list, which now owns it, so that CloseAll can
    // still reach the notification.
    shown_.push_back(n);
    return true;
}

void LibnotifyPresenter::CloseAll() {
    for (void* n : shown_) {
        notify_notification_close(static_cast<NotifyNotification*>(n), nullptr);
        g_object_unref(G_OBJECT(n));
    }
    // Must follow the releases above, or the destructor would release the same objects a second
    // time.
    shown_.clear();
}

// ---- the desktop store -------------------------------------------------------------------

namespace {

// 1 MiB, or 1048576 bytes, passed as the limit when the store is read. The text limit below is
// 2048 bytes for one string, not characters.
constexpr std::uintmax_t kMaxStoreBytes = 1u << 20;
constexpr std::size_t kMaxText = 2048;

// Returns true just for a string within the limit. A missing key or another type leaves the output
// untouched, while a string that is too long has already been copied when false is returned.
bool ShortString(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return out.size() <= kMaxText;
}

}  // namespace

// Takes ownership of the presenter, which must not be null: CancelAll and DeliverDue use it
// without a test.
DesktopNotifications::DesktopNotifications(std::unique_ptr<INotificationPresenter> presenter)
    : presenter_(std::move(presenter)) {}

std::filesystem::path DesktopNotifications::FilePath() {
    return engine::Application::persistentDataPath() / kFileName;
}

std::int64_t DesktopNotifications::Now() {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads the whole store afresh; no copy is kept in memory. The changing methods therefore each
// load, alter and write the file, and a missing file counts as an empty store.
DesktopNotifications::Store DesktopNotifications::Load() const {
    Store s;
    const std::filesystem::path file = FilePath();
    if (!engine::File::Exists(file)) return s;
    const auto text = engine::File::ReadAllText(file, kMaxStoreBytes);
    // Parsing is told not to throw. A failed read gives a null document and bad syntax a discarded
    // one, so both fail the object test below and take the same path.
    nlohmann::json doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!doc.is_object()) {
        engine::Debug::LogWarning("Reminders: " + file.string() + " cannot be read; it is kept as " + kFileName +
                                  ".bad and the reminders start afresh");
        std::error_code ec;
        // The error code keeps a failed rename from throwing; an empty store is returned either
        // way.
        std::filesystem::rename(file, file.string() + ".bad", ec);
        return s;
    }
    if (auto c = doc.find("channel"); c != doc.end() && c->is_object()) {
        // The channel counts only if all four strings are present and within the limit. Otherwise
        // the flag stays false and the next Write leaves the channel out.
        s.hasChannel = ShortString(*c, "id", s.channel.id) && ShortString(*c, "name", s.channel.name) &&
                       ShortString(*c, "description", s.channel.description) &&
                       ShortString(*c, "importance", s.channel.importance);
    }
    if (auto list = doc.find("scheduled"); list != doc.end() && list->is_array()) {
        for (const auto& e : *list) {
            if (s.scheduled.size() >= kMaxScheduled) break;
            Notification n;
            auto t = e.is_object() ? e.find("fireTime") : e.end();
            // A malformed entry is skipped without giving up the rest of the list. The time must
            // be a JSON integer, so 1.5 or a quoted number is rejected.
            if (!e.is_object() || t == e.end() || !t->is_number_integer()) continue;
            n.fireTime = t->get<std::int64_t>();
            if (!ShortString(e, "title", n.title) || !ShortString(e, "text", n.text)) continue;
            // The icons and the channel are optional: when absent they stay empty and the reminder
            // is still kept.
            ShortString(e, "smallIcon", n.smallIcon);
            ShortString(e, "largeIcon", n.largeIcon);
            ShortString(e, "channel", n.channel);
            s.scheduled.push_back(std::move(n));
        }
    }
    return s;
}

bool DesktopNotifications::Write(const Store& s) const {
    nlohmann::json doc = {{"scheduled", nlohmann::json::array()}};
    if (s.hasChannel)
        doc["channel"] = {{"id", s.channel.id},
                          {"name", s.channel.name},
                          {"description", s.channel.description},
                          {"importance", s.channel.importance}};
    for (const auto& n : s.scheduled)
        doc["scheduled"].push_back({{"title", n.title},
                                    {"text", n.text},
                                    {"fireTime", n.fireTime},
                                    {"smallIcon", n.smallIcon},
                                    {"largeIcon", n.largeIcon},
                                    {"channel", n.channel}});
    // Invalid UTF-8 is replaced rather than thrown on. This matters because Send cuts long text at
    // a byte position, which can split a character.
    return engine::File::WriteAtomic(FilePath(),
                                     doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void DesktopNotifications::CancelAll() {
    Store s = Load();
    // Just the reminders go; a registered channel survives in the file.
    s.scheduled.clear();
    Write(s);
    presenter_->CloseAll();
}

void DesktopNotifications::RegisterChannel(const Channel& channel) {
    Store s = Load();
    s.channel = channel;
    s.hasChannel = true;
    Write(s);
}

void DesktopNotifications::Send(const Notification& notification) {
    Store s = Load();
    // When 64 are stored, the one added first makes room, whatever its fire time.
    if (s.scheduled.size() >= kMaxScheduled) s.scheduled.erase(s.scheduled.begin());
    Notification n = notification;
    // Load drops an entry whose title or text exceeds the limit, so an uncut one would be written
    // and then lost at the next read.
    if (n.title.size() > kMaxText) n.title.resize(kMaxText);
    if (n.text.size() > kMaxText) n.text.resize(kMaxText);
    s.scheduled.push_back(std::move(n));
    Write(s);
}

std::vector<ILocalNotifications::Notification> DesktopNotifications::Scheduled() const {
    return Load().scheduled;
}

int DesktopNotifications::DeliverDue() {
    Store s = Load();
    const std::int64_t now = Now();
    std::vector<Notification> keep, due;
    // A reminder due exactly now is delivered: with now at 1000, a time of 1000 is due and 1001 is
    // kept. CancelAll empties this same list, so a delivery run after it finds nothing.
    for (auto& n : s.scheduled) (n.fireTime <= now ? due : keep).push_back(std::move(n));
    if (due.empty()) return 0;
    // Forgotten before they are shown: a crash while showing never shows them twice.
    s.scheduled = std::move(keep);
    Write(s);
    int shown = 0;
    for (const auto& n : due) {
        std::string error;
        if (presenter_->Show(n.title, n.text, n.largeIcon, error)) {
            ++shown;
            continue;
        }
        // A failed reminder is counted but not put back, as the store was already rewritten
        // without it.
        ++failedShows_;
        if (!warned_) engine::Debug::LogWarning("Reminders cannot be shown on this desktop: " + error);
        warned_ = true;
    }
    return shown;
}

// ---- the scheduling routine ----------------------------------------------------------------

SNotificationController* SNotificationController::inst = nullptr;

// The newest instance becomes the one Init restarts. Start runs within the constructor and calls
// the service at once, so the service must be ready by then and must outlive this object.
SNotificationController::SNotificationController(ILocalNotifications& service, std::vector<float> d,
                                                 std::function<std::string()> text, std::function<std::string()> title)
    : days(std::move(d)), service_(service), text_(std::move(text)), title_(std::move(title)) {
    inst = this;
    Start();
}

SNotificationController::~SNotificationController() {
    // A newer instance may have taken the pointer, and destroying the older one must leave it
    // alone.
    if (inst == this) inst = nullptr;
}

void SNotificationController::Init() {
    if (inst) inst->Start();
}

// Calling this during the wait begins the 5 s again, so several quick restarts end in one
// scheduling.
void SNotificationController::Start() {
    service_.CancelAll();
    waiting_ = true;
    wait_ = kStartDelay;
}

void SNotificationController::Update(float dt) {
    if (!waiting_) return;
    // A negative, infinite or NaN frame time is ignored; a NaN would otherwise stay in the wait
    // and break its comparison.
    if (std::isfinite(dt) && dt > 0) wait_ -= dt;
    if (wait_ > 0) return;
    waiting_ = false;
    Schedule();
}

void SNotificationController::Schedule() {
    service_.RegisterChannel({"channel_id", "Default Channel", "Generic notifications", "high"});
    // With the option off, nothing is sent. Start has already cancelled the earlier set, so
    // turning the option off and restarting leaves no reminders.
    if (!QVTPC::GameplaySettings::UseNotifications()) return;
    const std::int64_t now = service_.Now();
    for (float d : days) {
        if (!std::isfinite(d) || d <= 0) continue;
        ILocalNotifications::Notification n;
        // Both functions are called anew for each reminder, so every one can carry a different
        // hint. An empty function gives an empty string.
        n.title = title_ ? title_() : "";
        n.text = text_ ? text_() : "";
        // One day gives 86400 - 300 = 86100 s from now, half a day 42900 s. The product is
        // computed in double and rounded to whole seconds before the five minutes are taken off.
        n.fireTime = now + static_cast<std::int64_t>(std::llround(static_cast<double>(d) * 86400.0)) - kEarlySeconds;
        n.smallIcon = "icon_1";
        n.largeIcon = "icon_0";
        n.channel = "channel_id";
        service_.Send(n);
    }
}

}  // namespace baseLogic
