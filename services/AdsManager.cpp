// Rewarded-video readiness, pacing and the one request in flight.
#include "services/AdsManager.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/RemoteSettings.hpp"
#include "ui/base/LocalizeAdapter.hpp"

namespace baseLogic::monetization {

namespace {

// A stored date the pacing cannot read (written by hand, by another build, torn): the
// cycle restarts, and the fault is reported once per text.
std::optional<LocalDateTime> ReadStoredDate(const char* key, bool& mended) {
    const std::string text = engine::PlayerPrefs::GetString(key, AdsManager::kDefaultDate);
    if (auto t = LocalDateTime::Parse(text)) return t;
    mended = true;
    static std::set<std::string> reported;
    // The set keeps each key and text pair, so a bad date read at every pacing check warns once.
    // At 64 entries reporting stops, which bounds the memory.
    if (reported.size() < 64 && reported.insert(std::string(key) + "=" + text).second)
        engine::Debug::LogWarning(std::string("Stored date ") + key + " \"" + text.substr(0, 40) +
                                  "\" cannot be read; the rewarded-video cycle starts anew");
    return std::nullopt;
}

}  // namespace

std::string_view ShowResultName(IAdsService::ShowResult result) {
    switch (result) {
        case IAdsService::ShowResult::Failed: return "failed";
        case IAdsService::ShowResult::Skipped: return "skipped";
        case IAdsService::ShowResult::Finished: return "finished";
    }
    // Reached only by a value outside the enum, which reads as a failure.
    return "failed";
}

std::string_view AdsManager::RequestName(Request r) {
    switch (r) {
        case Request::Shown: return "shown";
        case Request::NotReady: return "not ready";
        case Request::TooSoon: return "too soon after the last reward";
        case Request::PacingRefused: return "refused by the pacing";
        case Request::NotShown: return "the service could not show it";
    }
    return "";
}

void AdsManager::SetService(IAdsService* service) {
    // The pointer is kept without ownership. Whoever sets it must clear it before the service
    // dies, as the GameServices destructor does.
    service_ = service;
}

void AdsManager::Initialize(const std::string& gameId) {
    // Does nothing without a service, so SetService has to come first.
    if (service_) service_->Initialize(gameId);
}

bool AdsManager::IsAdAvailable() {
    return service_ && service_->IsReady(kPlacement);
}

bool AdsManager::IsRewardAdAvailable() {
    // The gap must be exceeded: at exactly 30 seconds the answer is still no, at 31 it is yes.
    return LocalDateTime::Now() - lastRewardTime > kRewardGapSeconds && IsAdAvailable();
}

AdsManager::Pacing AdsManager::EvaluatePacing() {
    Pacing p;
    p.now = LocalDateTime::Now();
    p.minIntervalMinutes = engine::RemoteSettings::GetInt(kMinIntervalMinuteKey, kDefaultMinIntervalMinute);
    p.coolDownHours = engine::RemoteSettings::GetInt(kCoolDownHourKey, kDefaultCoolDownHour);
    p.limit = engine::RemoteSettings::GetInt(kCountLimitKey, kDefaultCountLimit);
    // Widened to 64 bits before multiplying, so a very large remote setting cannot overflow an
    // int.
    const std::int64_t minInterval = std::int64_t{p.minIntervalMinutes} * LocalDateTime::kMinute;
    const std::int64_t coolDown = std::int64_t{p.coolDownHours} * LocalDateTime::kHour;

    const auto start = ReadStoredDate(AdsCycleStartTimeKey, p.mendedDate);
    const auto last = ReadStoredDate(AdsLastTimeKey, p.mendedDate);
    // The minimum date only fills the field for an unreadable one. The running test below looks at
    // the optionals themselves, so such a date always gives a count of 0.
    p.cycleStart = start.value_or(LocalDateTime::MinValue());
    p.lastTime = last.value_or(LocalDateTime::MinValue());
    // A negative stored counter is no count at all.
    const int stored = std::max(0, engine::PlayerPrefs::GetInt(AdsCounterKey, 0));
    // A cycle begun this very second is running (dates are kept to the second).
    const bool running = start && last && p.cycleStart <= p.now && p.now - p.cycleStart < coolDown;
    // With a cool-down of 1 hour, a cycle begun at 10:00:00 still runs at 10:59:59 and is over at
    // 11:00:00. A start later than now, as after the clock was set back, also counts as not
    // running, so it cannot hold videos back.
    p.count = running ? stored : 0;
    if (p.count < p.limit) {
        // The first video of a cycle skips the interval. With a limit of 3, an interval of 5
        // minutes, one video counted and the last at 12:00, a request at 12:03 is refused with
        // waitEnd 12:05 and 120 seconds remaining.
        if (p.count <= 0 || p.now - p.lastTime >= minInterval) {
            p.passes = true;
            return p;
        }
        p.waitEnd = p.lastTime + minInterval;
    } else {
        p.waitEnd = p.cycleStart + coolDown;
    }
    // The end can already lie in the past: with a limit of 0 even an expired cycle is refused,
    // measured from its old start. The clamp keeps the shown wait from going negative.
    p.remainingSeconds = std::max<std::int64_t>(0, *p.waitEnd - p.now);
    return p;
}

bool AdsManager::CheckRewardedAddConditions() {
    const Pacing p = EvaluatePacing();
    if (p.passes) {
        // Both dates come from the one moment the pacing was judged by. The start moves only when
        // the count is 0, and writing count + 1 then replaces any leftover counter of an expired
        // cycle with 1.
        engine::PlayerPrefs::SetString(AdsLastTimeKey, p.now.ToString());
        if (p.count == 0) engine::PlayerPrefs::SetString(AdsCycleStartTimeKey, p.now.ToString());
        engine::PlayerPrefs::SetInt(AdsCounterKey, p.count + 1);
        return true;
    }
    const std::string text = WaitMessage(p.remainingSeconds);
    if (ShowNotification)
        ShowNotification(text);
    else
        engine::Debug::Log(text);
    return false;
}

// 3725 seconds give 01:02:05: 3725 / 3600 is 1, the remaining 125 seconds hold 2 minutes, and 5
// are left. Negative input reads as 00:00:00.
std::string AdsManager::FormatRemaining(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
    return buf;
}

std::string AdsManager::WaitMessage(std::int64_t remainingSeconds) {
    return Localize(NotificationLabel) + ": " + FormatRemaining(remainingSeconds);
}

AdsManager::Request AdsManager::ShowRewardedAd(Callback onCompleted, Callback onFailed) {
    // The order matters. IsRewardAdAvailable is also false when no video is ready, so readiness is
    // asked first to tell NotReady from TooSoon. The pacing comes last because a pass is written
    // to the preferences.
    if (!IsAdAvailable()) return Request::NotReady;
    if (!IsRewardAdAvailable()) return Request::TooSoon;
    if (!CheckRewardedAddConditions()) return Request::PacingRefused;
    if (!service_->IsReady(kPlacement)) {
        engine::Debug::Log(std::string("Ads not ready for placement '") + kPlacement + "'");
        return Request::NotReady;
    }
    // One request at a time: a stored one is abandoned.
    if (OnAdFailedStat) {
        // Both slots are emptied before the old failure callback runs, so InFlight is false while
        // it does.
        Callback abandoned = std::exchange(OnAdFailedStat, nullptr);
        OnAdComplitedStat = nullptr;
        abandoned();
    }
    // Stored before Show, so a service that reports its result at once already finds them.
    OnAdComplitedStat = std::move(onCompleted);
    OnAdFailedStat = std::move(onFailed);
    if (service_->IsReady("")) {
        service_->Show(kPlacement, [](IAdsService::ShowResult r) { HandleShowResult(r); });
        return Request::Shown;
    }
    // Here the caller's failure callback runs before the return, so it gets both the callback and
    // NotShown. The earlier refusals run neither of the new callbacks.
    Callback failed = std::exchange(OnAdFailedStat, nullptr);
    OnAdComplitedStat = nullptr;
    if (failed) failed();
    return Request::NotShown;
}

void AdsManager::HandleShowResult(IAdsService::ShowResult result) {
    // Both are taken before either runs: a callback may start the next request.
    Callback completed = std::exchange(OnAdComplitedStat, nullptr);
    Callback failed = std::exchange(OnAdFailedStat, nullptr);
    switch (result) {
        case IAdsService::ShowResult::Failed:
            engine::Debug::LogError("The ad failed to be shown.");
            if (failed) failed();
            break;
        case IAdsService::ShowResult::Skipped:
            engine::Debug::Log("The ad was skipped before reaching the end.");
            if (failed) failed();
            break;
        case IAdsService::ShowResult::Finished:
            engine::Debug::Log("The ad was successfully shown.");
            // Set before the callback runs, so a request made from inside it is answered TooSoon.
            // Only a finished video restarts the gap; a failed or skipped one leaves it as it was.
            lastRewardTime = LocalDateTime::Now();
            if (completed) completed();
            break;
    }
}

// Pending callbacks are dropped without being run. The stored dates and counter stay, so the
// pacing carries on from them.
void AdsManager::Reset() {
    OnAdComplitedStat = nullptr;
    OnAdFailedStat = nullptr;
    lastRewardTime = LocalDateTime::MinValue();
    service_ = nullptr;
}

}  // namespace baseLogic::monetization
