// The template catalogue: identities from list positions, look-ups, content errors,
// voices and automatic quest completion, and the shipped catalogue itself.
#include <gtest/gtest.h>

#include <set>

#include "../records/RecordsFixture.hpp"
#include "engine/platform/Resources.hpp"

using namespace QVTPC;
using nlohmann::json;
using skvtest::RecordsTest;

namespace {

using DatabaseTest = RecordsTest;

TEST_F(DatabaseTest, IdentitiesComeFromListPositions) {
    EXPECT_EQ(GameDataBase::Get(2002)->name, "shield");  // third weapon
    EXPECT_EQ(GameDataBase::Get(8000)->name, "house");   // first house volume
    EXPECT_EQ(GameDataBase::Get(4001)->name, "meat");
    EXPECT_EQ(GameDataBase::Get(999), nullptr);  // only two character templates
    EXPECT_EQ(GameDataBase::Get(2006), nullptr);
    EXPECT_EQ(GameDataBase::Get(-1), nullptr);

    // An authored identity is overwritten by the position.
    auto db = GameDataBase::FromJson(
        json::parse(R"({"_foods": [{"name": "a", "id": 77}, {"name": "b", "id": 3}]})"), "x");
    EXPECT_EQ(db->_foods[0]->id, 4000);
    EXPECT_EQ(db->_foods[1]->id, 4001);

    // Every template in identity order.
    auto all = GameDataBase::GetAll();
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1]->id, all[i]->id);
}

TEST_F(DatabaseTest, ClassFiltersAndDefaults) {
    auto exact = GameDataBase::GetAll<GameDataBase::Animals>(false);
    auto derived = GameDataBase::GetAll<GameDataBase::Animals>(true);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0]->id, 3000);
    ASSERT_EQ(derived.size(), 2u);  // the armoured monster is an animal template too
    EXPECT_EQ(derived[1]->id, 6000);
    EXPECT_EQ(GameDataBase::GetAll(typeid(GameDataBase::ArmoredMonsters)).size(), 1u);
    EXPECT_EQ(GameDataBase::Chars().size(), 2u);

    const auto* bed = dynamic_cast<const GameDataBase::Interectebel*>(GameDataBase::Get(5000));
    ASSERT_NE(bed, nullptr);
    EXPECT_EQ(bed->InterObjectTypeOfObj, enums::InterObjectTypes::bed);
    EXPECT_EQ(bed->basePrice, 1);
    EXPECT_FLOAT_EQ(bed->paramBonus, 1);
    EXPECT_FLOAT_EQ(bed->VisibilityMultiplier, 1);
    EXPECT_EQ(bed->GetPrefubDescription(), " id=5000");
    auto db =
        GameDataBase::FromJson(json::parse(R"({"_collecteble": [{"name": "g", "type": "golds"}]})"), "x");
    EXPECT_EQ(db->_collecteble[0]->Count, 10);
}

TEST_F(DatabaseTest, MalformedCatalogueIsAContentErrorNamingThePlace) {
    struct Case {
        const char* doc;
        const char* where;
    } cases[] = {
        {R"([])", "expected object"},
        {R"({"_weapons": {}})", "/_weapons"},
        {R"({"_weapons": [{"name": "w"}]})", "/_weapons/0/type"},
        {R"({"_weapons": [{"name": "w", "type": "spear"}]})", "/_weapons/0/type"},
        {R"({"_weapons": [{"name": "w", "type": 9}]})", "/_weapons/0/type"},
        {R"({"_foods": [{"paramBonus": 2}]})", "/_foods/0: missing field \"name\""},
        {R"({"_foods": [{"name": "f", "paramBonus": "big"}]})", "/_foods/0/paramBonus"},
        {R"({"_foods": [{"name": "f", "parambonus": 2}]})", "/_foods/0/parambonus"},
        {R"({"_chars": [{"name": "c", "prefub": "../secret"}]})", "/_chars/0/prefub"},
        {R"({"_questes": [{"autoCompletConditions": [{"quests": [5]}]}]})",
         "/_questes/0/autoCompletConditions/0/quests/0"},
        {R"({"_weapon": []})", "/_weapon"},
        {R"({"_baseVoices": [{"Prases": [{"Clip": []}]}]})",
         "/_baseVoices/0/Prases/0: missing field \"ActionType\""},
    };
    for (const auto& c : cases) {
        try {
            GameDataBase::FromJson(json::parse(c.doc), "x");
            ADD_FAILURE() << "accepted: " << c.doc;
        } catch (const engine::ContentError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("x"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.where), std::string::npos) << c.doc << " -> " << msg;
        }
    }
}

TEST_F(DatabaseTest, MissingResourceGivesAnEmptyCatalogue) {
    const auto dir = dataDir_ / "content";
    std::filesystem::create_directories(dir);
    engine::Resources::SetContentRoot(dir);
    GameDataBase::Destroy();
    EXPECT_EQ(GameDataBase::Get(0), nullptr);
    ASSERT_NE(GameDataBase::Questes(), nullptr);
    EXPECT_TRUE(GameDataBase::Questes()->empty());
    EXPECT_TRUE(GameDataBase::GetAllComics().empty());
    EXPECT_EQ(GameDataBase::BaseSounds(), nullptr);
    engine::Resources::ResetContentRoot();
}

TEST_F(DatabaseTest, IndexedListsAnswerNothingOutsideTheirRange) {
    auto db = GameDataBase::FromJson(json::parse(R"({
        "_comixes": ["comics/a", {"name": "inline"}],
        "BigMessages": [{"Header": "h", "Message": "m"}],
        "_goldsSprite": "g", "_arrowsSprite": "a", "_boltsSprite": "b"})"),
                                     "x");
    GameDataBase::SetInstance(std::move(db));
    EXPECT_EQ(GameDataBase::GetComix(-1), nullptr);
    EXPECT_EQ(GameDataBase::GetComix(2), nullptr);
    ASSERT_NE(GameDataBase::GetComix(1), nullptr);
    EXPECT_EQ((*GameDataBase::GetComix(1)->Get())["name"], "inline");
    EXPECT_EQ(GameDataBase::GetMessage(-1), nullptr);
    EXPECT_EQ(GameDataBase::GetMessage(1), nullptr);
    EXPECT_EQ(GameDataBase::GetMessage(0)->Message, "m");
    EXPECT_EQ(*GameDataBase::GetCollectebleSprite(enums::CollectebleTypes::arrows), "a");
    EXPECT_EQ(*GameDataBase::GetCollectebleSprite(enums::CollectebleTypes::bolts), "b");
    EXPECT_EQ(*GameDataBase::GetCollectebleSprite(enums::CollectebleTypes::golds), "g");
}

TEST_F(DatabaseTest, PhraseSkipsMatchingEntriesWithoutClips) {
    GameDataBase::BaseVoiceForLife voice;
    voice.Prases = {{7, {}}, {3, {"other"}}, {7, {"a", "b"}}};
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string* clip = voice.GetPhrase(7);
        ASSERT_NE(clip, nullptr);
        seen.insert(*clip);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(voice.GetPhrase(9), nullptr);
}

TEST_F(DatabaseTest, AutomaticQuestCompletion) {
    HumAIKnowelegeBase kb;
    // q5 has one empty condition: it completes at the first evaluation; q3 needs 1 and 2;
    // q4 has no conditions and never completes by itself.
    GameDataBase::QuestData::RecalcQuestes(kb);
    EXPECT_EQ(kb.completedQuests, (std::vector<int>{5}));
    kb.ActivateQuest(1);
    kb.CompleteQuest(1, false);
    EXPECT_FALSE(kb.IsQuestCompleted(3));
    kb.CompleteQuest(2, false);  // not active, not forced: nothing
    EXPECT_FALSE(kb.IsQuestCompleted(2));
    kb.CompleteQuest(2, true);
    EXPECT_TRUE(kb.IsQuestCompleted(3));
    EXPECT_FALSE(kb.IsQuestCompleted(4));
}

TEST_F(DatabaseTest, ShippedCatalogueLoadsWithTheKindsTheWorldNeeds) {
    GameDataBase::Destroy();
    engine::Resources::ResetContentRoot();
    auto db = GameDataBase::FromJson(engine::Resources::LoadJson("GameDataBase"), "GameDataBase.json");
    EXPECT_GE(db->_chars.size(), 5u);
    EXPECT_GE(db->_foods.size(), 2u);  // the second food is a killed animal's meat
    EXPECT_EQ(db->_animals.at(0)->name, "animal_boar");
    EXPECT_FALSE(db->_armoredMonsters.empty());
    std::set<enums::WeaponTypes> kinds;
    for (const auto& w : db->_weapons) kinds.insert(w->type);
    EXPECT_EQ(kinds.size(), 6u);
    std::set<enums::CollectebleTypes> goods;
    for (const auto& c : db->_collecteble) goods.insert(c->type);
    EXPECT_EQ(goods.size(), 3u);
    bool bed = false, chest = false;
    for (const auto& i : db->_intrObjs) {
        bed |= i->InterObjectTypeOfObj == enums::InterObjectTypes::bed;
        chest |= i->InterObjectTypeOfObj != enums::InterObjectTypes::bed;
    }
    EXPECT_TRUE(bed && chest);
    EXPECT_FALSE(db->_noTradebleObjs.empty());
    ASSERT_FALSE(db->_housesVolumes.empty());
    ASSERT_NE(db->_housesVolumes[0]->prefub.Get(), nullptr);
    EXPECT_FALSE(HouseObject::CollectVolumes(*db->_housesVolumes[0]->prefub.Get()).empty());
}

}  // namespace
