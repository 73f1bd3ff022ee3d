// The single gate to the advertising service for rewarded videos: whether a video may be
// offered (the placement is ready and more than 30 s passed since the last reward), the
// pacing that the remote settings control (a cycle of "adsCoolDownHour" hours with at most
// "adsCountLimit" videos at least "adsMinIntervalMinute" minutes apart, kept in the stored
// preferences across runs), the wait message when the pacing refuses, and the service's
// result turned into the completion or failure callback of the one request in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/LocalDateTime.hpp"

namespace baseLogic::monetization {

// The platform's advertising service.
class IAdsService {
  public:
    enum class ShowResult { Failed, Skipped, Finished };
    using ResultCallback = std::function<void(ShowResult)>;
    virtual ~IAdsService() = default;
    virtual void Initialize(const std::string& gameId) = 0;
    // An empty placement asks about the service's default placement.
    virtual bool IsReady(std::string_view placement) = 0;
    virtual void Show(std::string_view placement, ResultCallback onResult) = 0;
};

std::string_view ShowResultName(IAdsService::ShowResult result);

class AdsManager {
  public:
    using Callback = std::function<void()>;

    static constexpr const char* AdsCycleStartTimeKey = "AdsCycleStartTimeKey";
    static constexpr const char* AdsLastTimeKey = "AdsLastTimeKey";
    static constexpr const char* AdsCounterKey = "AdsCounterKey";
    static constexpr const char* NotificationLabel = "adsCoolDownNotification";
    static constexpr const char* kPlacement = "rewardedVideo";
    static constexpr const char* kDefaultDate = "01/01/0001";
    static constexpr std::int64_t kRewardGapSeconds = 30;

    // Remote settings, read at each use.
    static constexpr const char* kCountLimitKey = "adsCountLimit";
    static constexpr const char* kCoolDownHourKey = "adsCoolDownHour";
    static constexpr const char* kMinIntervalMinuteKey = "adsMinIntervalMinute";
    static constexpr const char* kResurrectionCountKey = "adsResurrectionCount";
    static constexpr int kDefaultCountLimit = 9999, kDefaultCoolDownHour = 1, kDefaultMinIntervalMinute = 0,
                         kDefaultResurrectionCount = 5;

    static void SetService(IAdsService* service);
    static IAdsService* Service() { return service_; }
    // Initialises the service with the game's identifier (once the menus start).
    static void Initialize(const std::string& gameId);

    static bool IsAdAvailable();
    static bool IsRewardAdAvailable();
    static LocalDateTime LastAdRewardTime() { return lastRewardTime; }
    static void SetLastAdRewardTime(LocalDateTime t) { lastRewardTime = t; }

    // What the pacing says now, without counting anything.
    struct Pacing {
        LocalDateTime now, cycleStart, lastTime;
        int count = 0;  // videos of the running cycle (0 when it expired or never began)
        int limit = 0, coolDownHours = 0, minIntervalMinutes = 0;
        bool passes = false;
        std::optional<LocalDateTime> waitEnd;  // when refused
        std::int64_t remainingSeconds = 0;     // when refused, never below 0
        // A stored date that could not be read back: the cycle starts anew.
        bool mendedDate = false;
    };
    static Pacing EvaluatePacing();
    // The pacing rule; a pass counts as a video (before it is shown). A refusal shows
    // the wait message.
    static bool CheckRewardedAddConditions();
    // hh:mm:ss of a wait; hours beyond a day keep counting (30:00:00).
    static std::string FormatRemaining(std::int64_t seconds);
    // The localised wait message of a refusal.
    static std::string WaitMessage(std::int64_t remainingSeconds);

    // How a request ended before any callback could run.
    enum class Request { Shown, NotReady, TooSoon, PacingRefused, NotShown };
    static std::string_view RequestName(Request r);
    static Request ShowRewardedAd(Callback onCompleted, Callback onFailed);
    static void HandleShowResult(IAdsService::ShowResult result);
    static bool InFlight() { return static_cast<bool>(OnAdComplitedStat) || static_cast<bool>(OnAdFailedStat); }

    // Where the wait message goes (the centre notifications, set by the interface).
    static inline std::function<void(const std::string&)> ShowNotification;

    // Forgets the run's state: the last reward, the callbacks, the service (tests).
    static void Reset();

  private:
    static inline Callback OnAdComplitedStat;
    static inline Callback OnAdFailedStat;
    static inline LocalDateTime lastRewardTime = LocalDateTime::MinValue();
    static inline IAdsService* service_ = nullptr;
};

}  // namespace baseLogic::monetization
