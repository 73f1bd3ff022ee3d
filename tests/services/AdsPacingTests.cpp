// Readiness, the 30-s gap, the pacing cycle and the request of AdsManager, against a
// hand-answered advertising service, a moved local clock and remote settings in the data
// directory.
#include <gtest/gtest.h>

#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "tests/services/ServicesTestSupport.hpp"

namespace {

using namespace svctest;
using Result = IAdsService::ShowResult;
using Request = AdsManager::Request;

// AdsManager keeps its state in statics and in the preferences, so each test runs in a data
// directory of its own with a reset before and after it. The clock stands still until a test
// advances it, which is what lets the waits and dates below be compared exactly.
struct AdsPacing : ::testing::Test {
    skvtest::ScopedDataDir dir{"ads"};
    TestClock clock;
    FakeAds ads;
    std::vector<std::string> notes;

    // The remote settings are read again because the data directory is new. The fake service is
    // handed over after Reset, an order the loop over cases further down repeats.
    void SetUp() override {
        engine::RemoteSettings::Reload();
        AdsManager::Reset();
        AdsManager::SetService(&ads);
        // The lambda holds this fixture's address while the hook is static, so TearDown has to
        // clear it before the fixture goes away.
        AdsManager::ShowNotification = [this](const std::string& t) { notes.push_back(t); };
    }
    void TearDown() override {
        AdsManager::Reset();
        AdsManager::ShowNotification = nullptr;
        engine::RemoteSettings::Reload();
    }
    // A request watched to its end (or skipped, failed) as the player would.
    Request Watch(Result r = Result::Finished) {
        const Request req = AdsManager::ShowRewardedAd([] {}, [] {});
        // A request that was not shown leaves no video to answer, so the result is passed on for
        // Shown alone.
        if (req == Request::Shown) ads.Answer(r);
        return req;
    }
    // Reads the stored preference rather than a value in memory; a missing key reads as 0.
    int Counter() { return engine::PlayerPrefs::GetInt(AdsManager::AdsCounterKey, 0); }
};

TEST_F(AdsPacing, DefaultSettingsLetEveryRequestPassAndTheCounterRestartsEachHour) {
    for (int i = 0; i < 5; ++i) {
        // Five rounds of 31 s take 155 s, well inside the default hour, so the count climbs to 5
        // while the cycle start stays at the time of the first request.
        ASSERT_EQ(Watch(), Request::Shown) << i;
        clock.Advance(31);  // past the gap after a reward
    }
    EXPECT_EQ(Counter(), 5);
    EXPECT_EQ(engine::PlayerPrefs::GetString(AdsManager::AdsCycleStartTimeKey), "12/24/2026 12:00:00");
    // Now 155 + 3600 = 3755 s have passed since the cycle began, so the next request opens a new
    // one and is counted as its first.
    clock.Advance(3600);
    ASSERT_EQ(Watch(), Request::Shown);
    EXPECT_EQ(Counter(), 1) << "a new cycle began";
    EXPECT_EQ(engine::PlayerPrefs::GetString(AdsManager::AdsCycleStartTimeKey), clock.now.ToString());
    EXPECT_TRUE(notes.empty());
}

TEST_F(AdsPacing, RefusalsWaitForTheCycleOrTheInterval) {
    struct Case {
        const char* name;
        nlohmann::json remote;
        std::vector<std::int64_t> gaps;  // seconds before each request after the first
        std::string wait;                // the refused last request's wait
    };
    // Expected waits, counted from the first request: 60 + 60 + 943 = 1063 s, and 3600 - 1063 =
    // 2537 s is 42:17; 600 - 240 = 360 s is 6:00; 48 h - 18 h = 30 h.
    const std::vector<Case> cases = {
        // Three in the hour; the fourth 17 min 43 s after the cycle began waits 42:17.
        {"limit", {{"adsCountLimit", 3}, {"adsCoolDownHour", 1}}, {60, 60, 943}, "00:42:17"},
        // Ten minutes apart; four minutes later there are six to go.
        {"interval", {{"adsMinIntervalMinute", 10}}, {240}, "00:06:00"},
        // A cycle of two days: the hours beyond a day are shown, not dropped.
        {"long cycle", {{"adsCountLimit", 1}, {"adsCoolDownHour", 48}}, {18 * 3600}, "30:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counter and dates live in the preferences and would carry over from the case before. The
        // clock is not set back, which does no harm because the gaps are relative.
        engine::PlayerPrefs::DeleteAll();
        AdsManager::Reset();
        AdsManager::SetService(&ads);
        notes.clear();
        WriteRemoteSettings(dir, c.remote);
        ASSERT_EQ(Watch(), Request::Shown);
        for (std::size_t i = 0; i < c.gaps.size(); ++i) {
            clock.Advance(c.gaps[i]);
            const Request r = Watch();
            // The request before the loop opens the cycle; of those in the loop, the last one
            // alone must be refused.
            if (i + 1 < c.gaps.size()) ASSERT_EQ(r, Request::Shown) << i;
            else EXPECT_EQ(r, Request::PacingRefused);
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "The next reward will be ready in: " + c.wait);
        EXPECT_EQ(AdsManager::EvaluatePacing().passes, false);
    }
}

TEST_F(AdsPacing, SkippedAndFailedVideosStillCountButGiveNoReward) {
    WriteRemoteSettings(dir, {{"adsCountLimit", 2}});
    int completed = 0, failed = 0;
    // The two requests follow each other with no time between them, so a gap started by a skipped
    // video would make the second one fail here.
    for (Result r : {Result::Skipped, Result::Failed}) {
        ASSERT_EQ(AdsManager::ShowRewardedAd([&] { ++completed; }, [&] { ++failed; }), Request::Shown);
        ads.Answer(r);
    }
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(Counter(), 2);
    // Neither was a reward: no 30-s gap, but the cycle is full.
    EXPECT_TRUE(AdsManager::IsRewardAdAvailable());
    // Availability and pacing are separate checks: the video is on offer, yet the count of 2 has
    // reached the limit of 2.
    EXPECT_EQ(Watch(), Request::PacingRefused);
}

TEST_F(AdsPacing, NoVideoIsOfferedWithinThirtySecondsOfAReward) {
    ASSERT_EQ(Watch(Result::Finished), Request::Shown);
    EXPECT_FALSE(AdsManager::IsRewardAdAvailable());
    clock.Advance(30);
    EXPECT_FALSE(AdsManager::IsRewardAdAvailable()) << "more than 30 s are needed";
    // The gap is tested before the pacing has a say, hence TooSoon and not PacingRefused, and the
    // counter keeps the 1 from the rewarded video.
    EXPECT_EQ(Watch(), Request::TooSoon);
    EXPECT_EQ(Counter(), 1) << "a request not offered is not counted";
    EXPECT_TRUE(notes.empty()) << "only the pacing tells the player";
    clock.Advance(1);
    EXPECT_TRUE(AdsManager::IsRewardAdAvailable());
}

TEST_F(AdsPacing, StoredDatesThatCannotBeReadRestartTheCycle) {
    WriteRemoteSettings(dir, {{"adsCountLimit", 3}});
    for (const char* bad : {"yesterday", "13/01/2026 10:00:00", "02/30/2026", "12/24/2026 25:00:00", "",
                            "12/24/2026T12:00:00", "1/2/2026"}) {
        SCOPED_TRACE(bad);
        engine::PlayerPrefs::SetString(AdsManager::AdsCycleStartTimeKey, bad);
        engine::PlayerPrefs::SetString(AdsManager::AdsLastTimeKey, "12/24/2026 11:59:00");
        // With a readable date, 3 of 3 would refuse the request. The unreadable one must therefore
        // discard the count together with the date, or the player would stay locked out.
        engine::PlayerPrefs::SetInt(AdsManager::AdsCounterKey, 3);  // the cycle would be full
        engine::LogCapture log;
        const AdsManager::Pacing p = AdsManager::EvaluatePacing();
        EXPECT_TRUE(p.mendedDate);
        EXPECT_EQ(p.count, 0);
        EXPECT_TRUE(p.passes);
        EXPECT_TRUE(AdsManager::CheckRewardedAddConditions());
        // The pass writes a date it can read again.
        EXPECT_EQ(engine::PlayerPrefs::GetString(AdsManager::AdsCycleStartTimeKey), clock.now.ToString());
        // The evaluation reported a count of 0; the check that passed then stored its own request
        // as 1.
        EXPECT_EQ(Counter(), 1);
        // The capture is new for each text, so the evaluation and the check together may warn once
        // at most.
        EXPECT_LE(log.Count(engine::LogLevel::Warning, "cannot be read"), 1u);
    }
    // A negative counter counts as none.
    engine::PlayerPrefs::SetInt(AdsManager::AdsCounterKey, -50);
    // Adding 1 to the stored -50 would give -49 and let dozens of requests past the limit of 3, so
    // the count has to start from zero.
    EXPECT_TRUE(AdsManager::CheckRewardedAddConditions());
    EXPECT_GE(Counter(), 1);
}

TEST_F(AdsPacing, AMissingDateIsTheDefaultAndStartsANewCycle) {
    // Nothing is stored yet. A missing date is told apart from an unreadable one: it reads as the
    // minimum value, long past, and is not reported as mended.
    const AdsManager::Pacing p = AdsManager::EvaluatePacing();
    EXPECT_EQ(p.cycleStart, LocalDateTime::MinValue());
    EXPECT_FALSE(p.mendedDate);
    EXPECT_TRUE(p.passes);
}

TEST_F(AdsPacing, TheRequestAbandonsAStoredOneAndTurnsResultsIntoCallbacks) {
    std::vector<std::string> calls;
    ASSERT_EQ(AdsManager::ShowRewardedAd([&] { calls.push_back("done1"); }, [&] { calls.push_back("fail1"); }),
              Request::Shown);
    // The service is ready again before the first answered: the first is abandoned.
    clock.Advance(60);
    ASSERT_EQ(AdsManager::ShowRewardedAd([&] { calls.push_back("done2"); }, [&] { calls.push_back("fail2"); }),
              Request::Shown);
    // The failure callback came from the second request itself, before the service answered
    // anything.
    EXPECT_EQ(calls, std::vector<std::string>{"fail1"});
    ads.Answer(Result::Finished);
    EXPECT_EQ(calls, (std::vector<std::string>{"fail1", "done2"}));
    EXPECT_FALSE(AdsManager::InFlight());
    EXPECT_EQ(AdsManager::LastAdRewardTime(), clock.now);

    // The default placement not ready: the failure callback at once, nothing shown.
    clock.Advance(60);
    // The 60 s just advanced clear the gap after the reward, so readiness alone decides the next
    // results.
    ads.defaultReady = false;
    calls.clear();
    EXPECT_EQ(AdsManager::ShowRewardedAd([&] { calls.push_back("done"); }, [&] { calls.push_back("fail"); }),
              Request::NotShown);
    EXPECT_EQ(calls, std::vector<std::string>{"fail"});
    // Not ready at all: no callback, nothing counted.
    ads.ready = false;
    // Taken after the NotShown request, so the comparison covers just the one that follows.
    const int before = Counter();
    EXPECT_EQ(AdsManager::ShowRewardedAd([&] { calls.push_back("x"); }, [&] { calls.push_back("y"); }),
              Request::NotReady);
    // The single entry is the "fail" from the request before; neither "x" nor "y" was added.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(Counter(), before);
}

TEST_F(AdsPacing, ACallbackMayStartTheNextRequest) {
    int second = 0;
    ASSERT_EQ(AdsManager::ShowRewardedAd(
                  [&] {
                      // The reward being answered starts a new gap, so the clock must pass 30 s
                      // before the nested request can be shown.
                      clock.Advance(31);
                      AdsManager::ShowRewardedAd([&] { ++second; }, nullptr);
                  },
                  nullptr),
              Request::Shown);
    ads.Answer(Result::Finished);
    // If the manager cleared its stored callbacks after running the first one, it would wipe those
    // of the nested request, and the next answer would reach nobody.
    EXPECT_TRUE(AdsManager::InFlight()) << "the second request's callbacks were kept";
    ads.Answer(Result::Finished);
    EXPECT_EQ(second, 1);
}

TEST(LocalDateTime, TextRoundTripsAndOnlyThePatternReads) {
    const LocalDateTime t = At(2024, 5, 2, 14, 7, 9);
    EXPECT_EQ(t.ToString(), "05/02/2024 14:07:09");
    EXPECT_EQ(LocalDateTime::Parse("05/02/2024 14:07:09"), t);
    // A date without a time is accepted and means midnight.
    EXPECT_EQ(LocalDateTime::Parse("01/01/0001"), LocalDateTime::MinValue());
    EXPECT_EQ(LocalDateTime::Parse("02/29/2024 00:00:00")->ToString(), "02/29/2024 00:00:00");
    // Covers a leap day in a common year, month 0, a short year, missing seconds, second 60, and
    // stray spaces or a sign that a lenient number parser would swallow.
    for (const char* bad : {"02/29/2023", "00/10/2024", "05/02/24", "05/02/2024 14:07", "05/02/2024 14:07:60",
                            " 5/02/2024", "05/02/2024 14:07:09 ", "+5/02/2024"})
        EXPECT_FALSE(LocalDateTime::Parse(bad)) << bad;
    // Subtraction gives seconds and carries across the year's end.
    EXPECT_EQ(At(2025, 1, 1, 0, 0, 0) - At(2024, 12, 31, 23, 59, 0), 60);
}

TEST(AdsFormat, WaitsAreHoursMinutesSeconds) {
    EXPECT_EQ(AdsManager::FormatRemaining(0), "00:00:00");
    EXPECT_EQ(AdsManager::FormatRemaining(2537), "00:42:17");
    EXPECT_EQ(AdsManager::FormatRemaining(3599), "00:59:59");
    // A wait already over is shown as zero, not as a negative time.
    EXPECT_EQ(AdsManager::FormatRemaining(-5), "00:00:00");
}

}  // namespace
