// Test world for the record tests: a small catalogue installed as the game database, a
// directory of records standing in for the object registry, stored preferences in a
// temporary folder and every static event, handle and clock reset between tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "core/database/GameDataBase.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/records/WorldClockLink.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/Random.hpp"
#include "tests/support/ScopedDataDir.hpp"

namespace skvtest {

// Templates: chars 0 (player, level 1), 1 (guard, level 3); goods 1000 arrows;
// weapons 2000 one-hand, 2001 crossbow, 2002 shield, 2003 armour, 2004 two-hand, 2005 bow;
// animals 3000 boar; foods 4000 bread, 4001 meat; beds/chests 5000 bed, 5001 chest;
// monsters 6000; keys 7000; houses 8000 (two unit boxes).
inline const char* kCatalogue = R"({
  "_chars": [
    {"name": "player", "paramBonus": 1},
    {"name": "guard", "paramBonus": 3, "DefenseBonus": 2}
  ],
  "_collecteble": [{"name": "arrows", "type": "arrows", "Count": 12}],
  "_weapons": [
    {"name": "sword", "type": "oneHandMelee", "paramBonus": 3},
    {"name": "crossbow", "type": "crossBow", "paramBonus": 4},
    {"name": "shield", "type": "shields", "paramBonus": 2},
    {"name": "armour", "type": "armor", "paramBonus": 5},
    {"name": "axe", "type": "twoHandMelee", "paramBonus": 6},
    {"name": "bow", "type": 2, "paramBonus": 2}
  ],
  "_animals": [{"name": "boar", "paramBonus": 2, "DefenseBonus": 1.5, "AttackMeleeDistBonus": 0.25}],
  "_foods": [{"name": "bread", "paramBonus": 5}, {"name": "meat", "paramBonus": 8}],
  "_intrObjs": [{"name": "bed"}, {"name": "chest", "InterObjectTypeOfObj": "container"}],
  "_armoredMonsters": [{"name": "skeleton", "paramBonus": 4}],
  "_noTradebleObjs": [{"name": "key"}],
  "_housesVolumes": [{"name": "house", "prefub": {"name": "hall", "position": [10, 0, 0], "scale": [4, 2, 4],
                       "children": [{"name": "porch", "position": [0, 0, 1], "scale": [0.5, 1, 0.5]}]}}],
  "_questes": [
    {"name": "q0", "startOnWorldInit": true},
    {"name": "q1"},
    {"name": "q2", "startOnWorldInit": true},
    {"name": "q3", "autoCompletConditions": [{"quests": [1, 2]}]},
    {"name": "q4"},
    {"name": "q5", "autoCompletConditions": [{"quests": []}]}
  ]
})";

// Owns records the way the registry does and answers the records' look-ups.
class FakeRegistry {
  public:
    template <typename T, typename... Args>
    T* Add(Args&&... args) {
        auto rec = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = rec.get();
        order_.push_back(raw->UniqID());
        records_[raw->UniqID()] = std::move(rec);
        return raw;
    }
    // Adds a record made elsewhere (for instance a blank one to fill as a reader would).
    template <typename T>
    T* Adopt(std::unique_ptr<T> rec) {
        T* raw = rec.get();
        order_.push_back(raw->UniqID());
        records_[raw->UniqID()] = std::move(rec);
        return raw;
    }
    QVTPC::BaseTPCGameObject* Get(int id) {
        auto it = records_.find(id);
        return it == records_.end() ? nullptr : it->second.get();
    }
    std::vector<QVTPC::BaseTPCGameObject*> All() {
        std::vector<QVTPC::BaseTPCGameObject*> out;
        for (int id : order_) out.push_back(records_.at(id).get());
        return out;
    }
    void Remove(int id) {
        auto it = records_.find(id);
        if (it == records_.end()) throw std::logic_error("not registered");
        it->second->OnDestroy();
        order_.erase(std::find(order_.begin(), order_.end(), id));
        records_.erase(it);
    }
    void Install() {
        QVTPC::lookup::SetDirectory(
            {[this](int id) { return Get(id); }, [this] { return All(); }, [this](int id) { Remove(id); }});
    }

  private:
    std::map<int, std::unique_ptr<QVTPC::BaseTPCGameObject>> records_;
    std::vector<int> order_;
};

class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dataDir_.emplace("skv-records");
        engine::Random::InitState(1234);
        ResetStatics();
        QVTPC::GameDataBase::SetInstance(
            QVTPC::GameDataBase::FromJson(nlohmann::json::parse(kCatalogue), "test catalogue"));
        registry.Install();
    }
    void TearDown() override {
        QVTPC::lookup::SetDirectory({});
        ResetStatics();
        QVTPC::GameDataBase::Destroy();
        dataDir_.reset();
    }
    static void ResetStatics() {
        QVTPC::GlobalSettings::Reset();
        QVTPC::LifeObject::ResetStaticEvents();
        QVTPC::HumanoidObject::ResetStaticEvents();
        QVTPC::HumAIKnowelegeBase::ResetStaticEvents();
        QVTPC::ArenaObject::ResetInstance();
        QVTPC::WorldClockLink::Reset();
    }

    FakeRegistry registry;
    std::optional<ScopedDataDir> dataDir_;
};

}  // namespace skvtest
