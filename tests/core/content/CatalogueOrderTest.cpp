// The shipped catalogue's numbering: save slots, spawn points, scenes and the developer
// console name templates by identity, so the templates at those places must stay the
// ones they are meant to be. Also every catalogue text has a translation and every id a
// shipped scene creates exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "core/database/GameDataBase.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Localization.hpp"
#include "engine/platform/Resources.hpp"

using namespace QVTPC;
using DB = GameDataBase;
using enums::WeaponTypes;

namespace {

class CatalogueOrderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Resources::ResetContentRoot();
        DB::Destroy();
        GlobalSettings::Reset();
        ASSERT_FALSE(DB::GetAll().empty());
    }
    void TearDown() override {
        DB::Destroy();
        GlobalSettings::Reset();
    }
};

TEST_F(CatalogueOrderTest, NamedIdentitiesHoldTheirTemplates) {
    struct Case {
        int id;
        std::type_index kind;
        const char* name;
    };
    const Case cases[] = {
        // the spawn points' templates
        {3000, typeid(DB::Animals), "animal_boar"},
        {3016, typeid(DB::Animals), "animal_giantSpider"},
        {4000, typeid(DB::Food), "food_mushroom"},
        {4002, typeid(DB::Food), "food_corn"},
        {6002, typeid(DB::ArmoredMonsters), "monster_skeleton"},
        // a killed animal leaves the second food
        {4001, typeid(DB::Food), "food_meat"},
        // the player is identity 0's template
        {0, typeid(DB::Characters), "char_player"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const DB::DataForRPGObject* t = DB::Get(c.id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::type_index(typeid(*t)), c.kind);
        EXPECT_EQ(t->name, c.name);
    }
}

// The two kits the developer console hands out: one weapon of every kind each, and the
// best kit better than the simple one in every kind by rating, price and demands.
TEST_F(CatalogueOrderTest, ConsoleKitsAreOneOfEachKindAndTheBestBeatsTheSimple) {
    const std::vector<int> simple = {2000, 2003, 2035, 2023, 2029, 2020};
    const std::vector<int> best = {2037, 2004, 2034, 2027, 2022, 2017};
    auto kit = [](const std::vector<int>& ids) {
        std::map<WeaponTypes, const DB::Weapons*> byKind;
        for (int id : ids) {
            const auto* w = dynamic_cast<const DB::Weapons*>(DB::Get(id));
            EXPECT_NE(w, nullptr) << id << " is not a weapon";
            if (!w) continue;
            EXPECT_TRUE(byKind.emplace(w->type, w).second) << id << " repeats a kind";
        }
        EXPECT_EQ(byKind.size(), 6u);
        return byKind;
    };
    auto demands = [](const DB::Weapons& w) {
        int sum = 0;
        for (const auto& r : w.ParamRequirements) sum += r.Value;
        return sum;
    };
    const auto low = kit(simple), high = kit(best);
    const auto& gp = GlobalSettings::Inst().GPSettings;
    for (const auto& [kind, s] : low) {
        ASSERT_TRUE(high.count(kind));
        const DB::Weapons* b = high.at(kind);
        SCOPED_TRACE(s->name + " vs " + b->name);
        EXPECT_GT(b->paramBonus, s->paramBonus);
        EXPECT_GT(gp.GetPrice(b->id), gp.GetPrice(s->id));
        EXPECT_GT(demands(*b), demands(*s));
        // The starter kit asks little of a new hero.
        for (const auto& r : s->ParamRequirements) EXPECT_LE(r.Value, 2) << s->name;
    }
}

TEST_F(CatalogueOrderTest, FiftyUntradeableObjectsFromSevenThousand) {
    for (int id = 7000; id <= 7049; ++id) {
        const DB::DataForRPGObject* t = DB::Get(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(std::type_index(typeid(*t)), std::type_index(typeid(DB::NoTradeble))) << id;
    }
}

// A player-facing text that falls back to its key is a visible fault; every shipped
// language must translate the names and descriptions of every template, quest and big
// story message.
TEST_F(CatalogueOrderTest, EveryCatalogueTextIsTranslatedInEveryLanguage) {
    std::vector<std::string> keys;
    for (const auto* t : DB::GetAll()) {
        ASSERT_FALSE(t->name.empty()) << "template " << t->id;
        ASSERT_FALSE(t->description.empty()) << "template " << t->id;
        keys.push_back(t->name);
        keys.push_back(t->description);
    }
    ASSERT_NE(DB::Questes(), nullptr);
    for (const auto& q : *DB::Questes()) keys.insert(keys.end(), {q.name, q.description});
    for (const auto& m : DB::Instance()->BigMessages) keys.insert(keys.end(), {m.Header, m.Message});
    engine::Localization::Reload();
    const auto languages = engine::Localization::languages();
    ASSERT_GE(languages.size(), 2u);
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang);
        const auto table = engine::Resources::LoadJson("localization/" + lang);
        for (const auto& key : keys) {
            ASSERT_TRUE(table.contains(key)) << key;
            EXPECT_FALSE(table[key].get<std::string>().empty()) << key;
        }
    }
}

// Every template a shipped scene creates or respawns is in the catalogue and of a kind
// that fits where it is placed: beings are not put into chests, chests hold items.
TEST_F(CatalogueOrderTest, ScenesCreateOnlyTemplatesThatExist) {
    struct Found {
        std::string path;
        int id;
        bool insideCreator;
    };
    std::vector<Found> found;
    auto walk = [&](auto&& self, const nlohmann::json& node, const std::string& path, bool insideCreator) -> void {
        const std::string here = path + "/" + node.value("name", std::string("?"));
        bool creator = false;
        for (const auto& c : node.value("components", nlohmann::json::array())) {
            if (c.value("type", "") == "ObjectCreator" && c.contains("id")) {
                found.push_back({here, c["id"].get<int>(), insideCreator});
                creator = true;
            }
            for (int v : c.value("prefubVariants", std::vector<int>{})) found.push_back({here, v, false});
        }
        for (const auto& child : node.value("children", nlohmann::json::array()))
            self(self, child, here, insideCreator || creator);
    };
    for (const char* scene : {"scenes/valley", "scenes/scene0"}) {
        const auto doc = engine::Resources::LoadJson(scene);
        for (const auto& root : doc.is_array() ? doc : doc.value("nodes", nlohmann::json::array({doc})))
            walk(walk, root, scene, false);
    }
    ASSERT_FALSE(found.empty());
    for (const auto& f : found) {
        SCOPED_TRACE(f.path);
        const DB::DataForRPGObject* t = DB::Get(f.id);
        ASSERT_NE(t, nullptr) << f.id;
        if (f.insideCreator) {
            // Something placed under another creator goes into its inventory.
            EXPECT_EQ(dynamic_cast<const DB::Life*>(t), nullptr) << f.id;
            EXPECT_EQ(dynamic_cast<const DB::HouseVolume*>(t), nullptr) << f.id;
        }
    }
}

}  // namespace
