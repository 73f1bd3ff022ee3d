// Shared pieces of the services' tests: a fresh data directory with its remote settings,
// a local clock the test moves, and an advertising service the test answers by hand.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/RemoteSettings.hpp"
#include "services/AdsManager.hpp"
#include "services/LocalDateTime.hpp"
#include "tests/support/ScopedDataDir.hpp"

namespace svctest {

using baseLogic::LocalDateTime;
using baseLogic::monetization::AdsManager;
using baseLogic::monetization::IAdsService;

inline LocalDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return *LocalDateTime::FromCivil(y, mo, d, h, mi, s);
}

// The local clock, held still until the test moves it.
struct TestClock {
    LocalDateTime now = At(2026, 12, 24, 12, 0, 0);
    TestClock() {
        LocalDateTime::Clock = [this] { return now; };
    }
    ~TestClock() { LocalDateTime::Clock = nullptr; }
    void Advance(std::int64_t seconds) { now = now + seconds; }
};

inline void WriteRemoteSettings(const skvtest::ScopedDataDir& dir, const nlohmann::json& values) {
    std::ofstream(dir.path() / std::string(engine::RemoteSettings::kFileName)) << values.dump();
    engine::RemoteSettings::Reload();
}

// Ready when told; a shown video waits for the test to answer it.
class FakeAds : public IAdsService {
  public:
    bool ready = true, defaultReady = true;
    std::vector<std::string> shown;
    ResultCallback pending;
    void Initialize(const std::string& id) override { gameId = id; }
    bool IsReady(std::string_view placement) override { return placement.empty() ? defaultReady : ready; }
    void Show(std::string_view placement, ResultCallback cb) override {
        shown.emplace_back(placement);
        pending = std::move(cb);
    }
    void Answer(ShowResult r) {
        auto cb = std::move(pending);
        pending = nullptr;
        if (cb) cb(r);
    }
    std::string gameId;
};

}  // namespace svctest
