// The record layer's test world that several fixtures share: a data folder of the test's
// own, a fixed random seed, a small catalogue document installed as the game database,
// and every static table, event and link of the records reset before and after. A
// fixture passes its own resets (the clock, the dialog tables ...) to run with them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Random.hpp"
#include "objects/ObjectsLinks.hpp"
#include "tests/support/ScopedDataDir.hpp"

namespace skvtest {

// The registry, the links to the layers above, the settings and the records' events.
inline void ResetRecordStatics() {
    QVTPC::TPCObjectsManager::ResetForTests();
    QVTPC::ObjectsLinks::Reset();
    QVTPC::GlobalSettings::Reset();
    QVTPC::LifeObject::ResetStaticEvents();
    QVTPC::HumanoidObject::ResetStaticEvents();
    QVTPC::HumAIKnowelegeBase::ResetStaticEvents();
}

class RecordsWorld {
  public:
    // Opens the world; `moreResets` run with the records' resets, now and at Close.
    void Open(const std::string& folder, std::uint64_t seed, const char* catalogue, const std::string& what,
              std::function<void()> moreResets = {}) {
        dir_.emplace(folder);
        engine::Random::InitState(seed);
        moreResets_ = std::move(moreResets);
        Reset();
        InstallCatalogue(catalogue, what);
    }
    void Close() {
        Reset();
        QVTPC::GameDataBase::Destroy();
        dir_.reset();
    }
    // Every static back to its start (a table case that begins again).
    void Reset() const {
        ResetRecordStatics();
        if (moreResets_) moreResets_();
    }
    static void InstallCatalogue(const char* catalogue, const std::string& what) {
        QVTPC::GameDataBase::SetInstance(
            QVTPC::GameDataBase::FromJson(nlohmann::json::parse(catalogue), what));
    }

  private:
    std::optional<ScopedDataDir> dir_;
    std::function<void()> moreResets_;
};

}  // namespace skvtest
