// Reminder notifications: when the game starts (and whenever the notifications option
// changes) every reminder of the game is cancelled and, 5 s later, a fresh set is
// scheduled some days ahead, each 5 minutes early, with the game's name and a random hint.
// The desktop build keeps scheduled reminders in "reminders.json" in the data directory
// (replaced atomically) and shows those whose time has passed through libnotify when the
// game next starts; without a notification daemon (headless, CI) that fails with one
// warning per run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace baseLogic {

class ILocalNotifications {
  public:
    struct Channel {
        std::string id, name, description;
        std::string importance;  // "high"
    };
    struct Notification {
        std::string title, text;
        std::int64_t fireTime = 0;  // seconds of the system clock (Unix time)
        std::string smallIcon, largeIcon, channel;
    };
    virtual ~ILocalNotifications() = default;
    virtual void CancelAll() = 0;
    virtual void RegisterChannel(const Channel& channel) = 0;
    virtual void Send(const Notification& notification) = 0;
    // Seconds of the system clock now.
    virtual std::int64_t Now() = 0;
};

// How a due reminder reaches the desktop.
class INotificationPresenter {
  public:
    virtual ~INotificationPresenter() = default;
    // False when it could not be shown (`error` says why).
    virtual bool Show(const std::string& title, const std::string& text, const std::string& icon,
                      std::string& error) = 0;
    // Closes what it showed in this run.
    virtual void CloseAll() = 0;
};

// libnotify; the first failure of a run is logged, later ones are not.
class LibnotifyPresenter : public INotificationPresenter {
  public:
    LibnotifyPresenter();
    ~LibnotifyPresenter() override;
    bool Show(const std::string& title, const std::string& text, const std::string& icon,
              std::string& error) override;
    void CloseAll() override;
    int failures() const { return failures_; }

  private:
    bool inited_ = false;
    int failures_ = 0;
    std::vector<void*> shown_;
};

class DesktopNotifications : public ILocalNotifications {
  public:
    static constexpr const char* kFileName = "reminders.json";
    static constexpr std::size_t kMaxScheduled = 64;

    explicit DesktopNotifications(std::unique_ptr<INotificationPresenter> presenter);
    static std::filesystem::path FilePath();

    void CancelAll() override;
    void RegisterChannel(const Channel& channel) override;
    void Send(const Notification& notification) override;
    std::int64_t Now() override;
    // Shows (and forgets) every stored reminder whose time has come; the count shown.
    int DeliverDue();
    // What is stored now (a damaged file reads as nothing, kept aside once).
    std::vector<Notification> Scheduled() const;

    // Tests set the system clock here.
    static inline std::function<std::int64_t()> clock;
    INotificationPresenter& presenter() { return *presenter_; }
    // Due reminders the presenter could not show in this run (only the first is logged).
    int failedShows() const { return failedShows_; }

  private:
    struct Store {
        Channel channel;
        bool hasChannel = false;
        std::vector<Notification> scheduled;
    };
    Store Load() const;
    bool Write(const Store& store) const;
    std::unique_ptr<INotificationPresenter> presenter_;
    int failedShows_ = 0;
    bool warned_ = false;
};

class SNotificationController {
  public:
    static constexpr float kStartDelay = 5.0f;
    static constexpr std::int64_t kEarlySeconds = 5 * 60;

    // `text` gives a random hint, `title` the game's name.
    SNotificationController(ILocalNotifications& service, std::vector<float> days, std::function<std::string()> text,
                            std::function<std::string()> title);
    ~SNotificationController();
    static SNotificationController* inst;
    // Runs the start again on the instance (nothing without one).
    static void Init();

    // The routine: cancel everything now, schedule after 5 s of real time.
    void Start();
    void Update(float unscaledDelta);
    bool Waiting() const { return waiting_; }
    std::vector<float> days;

  private:
    void Schedule();
    ILocalNotifications& service_;
    std::function<std::string()> text_, title_;
    bool waiting_ = false;
    float wait_ = 0;
};

}  // namespace baseLogic
