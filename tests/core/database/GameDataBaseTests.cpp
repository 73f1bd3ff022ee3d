// The template catalogue: identities from list positions, look-ups, content errors,
// voices and automatic quest completion, and the shipped catalogue itself.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <typeindex>

#include "../records/RecordsFixture.hpp"
#include "core/records/RecordLookup.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "engine/platform/Resources.hpp"

using namespace QVTPC;
using nlohmann::json;
using skvtest::RecordsTest;

namespace {

using DatabaseTest = RecordsTest;

// Identities are built from blocks of a thousand, one block per list, plus the index in the list:
// weapons start at 2000, foods at 4000 and house volumes at 8000, so index 2 of the weapons is
// 2002. An identity that falls in a block but past the end of its list gives null, as 2006 does
// after the six weapons 2000 to 2005.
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
    // The authored 77 and 3 would order these two foods the other way round; only the index
    // counts, so the results are 4000 + 0 and 4000 + 1.
    EXPECT_EQ(db->_foods[0]->id, 4000);
    EXPECT_EQ(db->_foods[1]->id, 4001);

    // Every template in identity order.
    auto all = GameDataBase::GetAll();
    // The strict comparison also rules out duplicates. Starting at 1 keeps the i - 1 index valid
    // and lets an empty list pass through without a step.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1]->id, all[i]->id);
}

// The flag of GetAll decides whether templates of derived classes are included: false gives exact
// class matches only, true adds subclasses. The second half checks the values that fields take
// when the catalogue leaves them out.
TEST_F(DatabaseTest, ClassFiltersAndDefaults) {
    auto exact = GameDataBase::GetAll<GameDataBase::Animals>(false);
    auto derived = GameDataBase::GetAll<GameDataBase::Animals>(true);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0]->id, 3000);
    ASSERT_EQ(derived.size(), 2u);  // the armoured monster is an animal template too
    EXPECT_EQ(derived[1]->id, 6000);
    // The overload taking a type_info is asked for the most derived class here, which has one
    // template, the same 6000 that appeared among the animals above.
    EXPECT_EQ(GameDataBase::GetAll(typeid(GameDataBase::ArmoredMonsters)).size(), 1u);
    EXPECT_EQ(GameDataBase::Chars().size(), 2u);

    // Get returns the base template type, so the cast both reaches the fields of this kind and
    // proves that 5000 was built as that kind.
    const auto* bed = dynamic_cast<const GameDataBase::Interectebel*>(GameDataBase::Get(5000));
    ASSERT_NE(bed, nullptr);
    EXPECT_EQ(bed->InterObjectTypeOfObj, enums::InterObjectTypes::bed);
    EXPECT_EQ(bed->basePrice, 1);
    EXPECT_FLOAT_EQ(bed->paramBonus, 1);
    EXPECT_FLOAT_EQ(bed->VisibilityMultiplier, 1);
    EXPECT_EQ(bed->GetPrefubDescription(), " id=5000");
    auto db =
        GameDataBase::FromJson(json::parse(R"({"_collecteble": [{"name": "g", "type": "golds"}]})"), "x");
    // The entry gives no count, so 10 is the default; the fixture's pile 1000 carries 12, which
    // keeps the two cases apart.
    EXPECT_EQ(db->_collecteble[0]->Count, 10);
}

// A bad catalogue must be refused as a whole with a ContentError whose text holds the path of the
// faulty element, written as list name, index and field. The cases cover wrong container types,
// missing, unknown and mistyped fields, bad values, and references between lists. For clothes,
// 2001 fails because the only weapon is 2000, a sword fails because it is no armour, and Strength
// 2 fails against a requirement of 3.
TEST_F(DatabaseTest, MalformedCatalogueIsAContentErrorNamingThePlace) {
    struct Case {
        const char* doc;
        // This is a fragment looked for anywhere in the message, so the wording around it may
        // change without breaking the test, but the path format may not.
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
        // A person's clothes are an armour of the weapon templates that it can wear.
        {R"({"_chars": [{"name": "c", "Cloth": 7}]})", "/_chars/0/Cloth"},
        {R"({"_chars": [{"name": "c", "Cloth": 2001}], "_weapons": [{"name": "a", "type": "armor"}]})",
         "/_chars/0/Cloth"},
        {R"({"_chars": [{"name": "c", "Cloth": 2000}], "_weapons": [{"name": "s", "type": "oneHandMelee"}]})",
         "/_chars/0/Cloth"},
        {R"({"_chars": [{"name": "c", "Strength": 2, "Cloth": 2000}], "_weapons": [{"name": "a", "type": "armor",
            "ParamRequirements": [{"Param": "strength", "Value": 3}]}]})",
         "/_chars/0/Cloth: armour 2000 needs more strength"},
    };
    // Failures in the loop are non-fatal, so one wrong case does not hide those after it. An
    // exception of another type is not caught here and ends the test as failed.
    for (const auto& c : cases) {
        try {
            GameDataBase::FromJson(json::parse(c.doc), "x");
            // Reached only if parsing returned normally; the result is dropped because the
            // exception is what is being tested.
            ADD_FAILURE() << "accepted: " << c.doc;
        } catch (const engine::ContentError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("x"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.where), std::string::npos) << c.doc << " -> " << msg;
        }
    }
}

// Having no catalogue file is a valid state, unlike having a malformed one: look-ups answer null
// and lists are empty, but the list and sound objects themselves exist, so callers can read them
// without a null check.
TEST_F(DatabaseTest, MissingResourceGivesAnEmptyCatalogue) {
    const auto dir = dataDir_->path() / "content";
    std::filesystem::create_directories(dir);
    engine::Resources::SetContentRoot(dir);
    // The catalogue is held statically and loaded on demand. Without dropping the one already
    // loaded, the look-ups below would go on answering from it and never reach the empty
    // directory.
    GameDataBase::Destroy();
    EXPECT_EQ(GameDataBase::Get(0), nullptr);
    // Fatal on purpose, since the next line dereferences the pointer.
    ASSERT_NE(GameDataBase::Questes(), nullptr);
    EXPECT_TRUE(GameDataBase::Questes()->empty());
    EXPECT_TRUE(GameDataBase::GetAllComics().empty());
    // An empty catalogue still has its (empty) shared sounds; unassigned materials are nothing.
    ASSERT_NE(GameDataBase::BaseSounds(), nullptr);
    EXPECT_TRUE(GameDataBase::BaseSounds()->bowShoot.empty());
    EXPECT_TRUE(GameDataBase::BaseSounds()->landing.empty());
    EXPECT_EQ(GameDataBase::GetCharsPhysMaterial(), nullptr);
    EXPECT_EQ(GameDataBase::GetArrowTrailMaterial(), nullptr);
    // The content root is process-wide, so it has to be put back or later tests would read from
    // this temporary directory.
    engine::Resources::ResetContentRoot();
}

// A failed load must leave no catalogue behind, so that each look-up tries again and reports the
// error again, and a repaired file is picked up without an explicit Destroy.
TEST_F(DatabaseTest, MalformedResourceIsReportedUntilMendedThenLoaded) {
    const auto dir = dataDir_->path() / "content";
    std::filesystem::create_directories(dir);
    engine::Resources::SetContentRoot(dir);
    GameDataBase::Destroy();
    // The stream is a temporary, so it is closed and its text is on disk by the end of the
    // statement, before any look-up reads it. Opening it also truncates, so the second write
    // replaces the first entirely.
    auto write = [&](const char* text) { std::ofstream(dir / "GameDataBase.json") << text; };
    write(R"({"_foods": [{"name": "bread", "basePrice": -4}]})");
    for (int attempt = 0; attempt < 2; ++attempt) {  // not silently replaced by an empty catalogue
        try {
            GameDataBase::Get(4000);
            ADD_FAILURE() << "malformed catalogue accepted";
        } catch (const engine::ContentError& e) {
            // Both parts are needed to find the mistake: the file that was read and the element
            // inside it.
            EXPECT_NE(std::string(e.what()).find("GameDataBase.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/_foods/0/basePrice"), std::string::npos) << e.what();
        }
    }
    write(R"({"_foods": [{"name": "bread", "basePrice": 4}]})");
    // Nothing was reset between the last failure and this call, so success here shows that the
    // failures were not remembered.
    ASSERT_NE(GameDataBase::Get(4000), nullptr);
    EXPECT_EQ(GameDataBase::Get(4000)->name, "bread");
    engine::Resources::ResetContentRoot();
}

// The catalogue has two comics and one message, so the valid indices are 0 to 1 and 0 alone. The
// probes sit directly on both sides of those ranges, where an unchecked index would read outside
// the list.
TEST_F(DatabaseTest, IndexedListsAnswerNothingOutsideTheirRange) {
    auto db = GameDataBase::FromJson(json::parse(R"({
        "_comixes": ["comics/a", {"name": "inline"}],
        "BigMessages": [{"Header": "h", "Message": "m"}],
        "_goldsSprite": "g", "_arrowsSprite": "a", "_boltsSprite": "b"})"),
                                     "x");
    // Ownership passes to the static instance here; db must not be used afterwards, and the checks
    // go through the static accessors.
    GameDataBase::SetInstance(std::move(db));
    EXPECT_EQ(GameDataBase::GetComix(-1), nullptr);
    EXPECT_EQ(GameDataBase::GetComix(2), nullptr);
    ASSERT_NE(GameDataBase::GetComix(1), nullptr);
    // Entry 1 is written as an object in the catalogue itself, so reading it needs no resource
    // file, whereas entry 0 is given as a path.
    EXPECT_EQ((*GameDataBase::GetComix(1)->Get())["name"], "inline");
    EXPECT_EQ(GameDataBase::GetMessage(-1), nullptr);
    EXPECT_EQ(GameDataBase::GetMessage(1), nullptr);
    EXPECT_EQ(GameDataBase::GetMessage(0)->Message, "m");
    // The three sprites have different letters, so a mix-up between the kinds of goods would show.
    EXPECT_EQ(*GameDataBase::GetCollectebleSprite(enums::CollectebleTypes::arrows), "a");
    EXPECT_EQ(*GameDataBase::GetCollectebleSprite(enums::CollectebleTypes::bolts), "b");
    EXPECT_EQ(*GameDataBase::GetCollectebleSprite(enums::CollectebleTypes::golds), "g");
}

// The first entry for action 7 has no clips. Stopping at it would give no phrase although a later
// entry for the same action has two, so the search must go on past empty matches, and it must not
// borrow the clip of action 3.
TEST_F(DatabaseTest, PhraseSkipsMatchingEntriesWithoutClips) {
    GameDataBase::BaseVoiceForLife voice;
    voice.Prases = {{7, {}}, {3, {"other"}}, {7, {"a", "b"}}};
    std::set<std::string> seen;
    // Repeated calls are needed because the clip varies from call to call. With an even,
    // independent choice between two clips, 50 draws miss one of them with a chance of about 2 in
    // 2^50.
    for (int i = 0; i < 50; ++i) {
        const std::string* clip = voice.GetPhrase(7);
        ASSERT_NE(clip, nullptr);
        seen.insert(*clip);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(voice.GetPhrase(9), nullptr);
}

// The voice set is chosen by the VoiceIndex of the being's template, and the phrase within that
// set by the action. An index past the end of the list gives silence, not an error, both when the
// catalogue is parsed and when the being speaks.
TEST_F(DatabaseTest, BeingsSpeakWithTheVoiceSetOfTheirTemplate) {
    auto db = GameDataBase::FromJson(json::parse(R"({
        "_chars": [{"name": "mute", "VoiceIndex": 7}, {"name": "speaker", "VoiceIndex": 1}],
        "_baseVoices": [{"Prases": [{"ActionType": 3, "Clip": ["set0"]}]},
                        {"Prases": [{"ActionType": 3, "Clip": ["set1"]}]}]})"),
                                     "x");
    GameDataBase::SetInstance(std::move(db));
    // Arguments are identity first, template second. The beings are made after SetInstance because
    // templates 1 and 0 have to be those of the catalogue above.
    HumanoidObject speaker(1, 1, engine::Vector3::zero(), engine::Quaternion::identity());
    HumanoidObject mute(2, 0, engine::Vector3::zero(), engine::Quaternion::identity());
    const std::string* clip = GameDataBase::GetAudioEffectForAction(speaker, 3);
    ASSERT_NE(clip, nullptr);
    // Both sets hold a phrase for action 3, so falling back to the first set would give set0 here.
    EXPECT_EQ(*clip, "set1");
    EXPECT_EQ(GameDataBase::GetAudioEffectForAction(speaker, 4), nullptr);
    EXPECT_EQ(GameDataBase::GetAudioEffectForAction(mute, 3), nullptr);  // no voice set 7
}

// The base is found by matching the weapon's own type against the list in order. For the sword,
// the bow entry is skipped, swordBase is taken and the later entry of the same type is never
// reached.
TEST_F(DatabaseTest, WeaponBasePrefabIsTheFirstOfItsKind) {
    auto db = GameDataBase::FromJson(json::parse(R"({
        "_baseWeaponPrefubs": [{"Type": "bows", "Prefub": {"name": "bowBase"}},
                               {"Type": "oneHandMelee", "Prefub": {"name": "swordBase"}},
                               {"Type": "oneHandMelee", "Prefub": {"name": "later"}}],
        "_weapons": [{"name": "sword", "type": "oneHandMelee"}, {"name": "shield", "type": "shields"}],
        "_foods": [{"name": "bread"}]})"),
                                     "x");
    GameDataBase::SetInstance(std::move(db));
    const json* base = GameDataBase::Get(2000)->GetBasePrefub();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ((*base)["name"], "swordBase");
    EXPECT_EQ(GameDataBase::Get(2001)->GetBasePrefub(), nullptr);  // no shield base
    EXPECT_EQ(GameDataBase::Get(4000)->GetBasePrefub(), nullptr);  // not a weapon
}

// Completing a quest evaluates the automatic ones again, so q3 follows from q2 without another
// call to RecalcQuestes. A condition is met when all its quests are completed, which an empty
// condition satisfies at once; having no condition at all is a different case.
TEST_F(DatabaseTest, AutomaticQuestCompletion) {
    HumAIKnowelegeBase kb;
    // q5 has one empty condition: it completes at the first evaluation; q3 needs 1 and 2;
    // q4 has no conditions and never completes by itself.
    GameDataBase::QuestData::RecalcQuestes(kb);
    EXPECT_EQ(kb.completedQuests, (std::vector<int>{5}));
    // CompleteQuest without force works only on an active quest, so quest 1 has to be activated
    // first; quest 2 below skips this step to show the refusal.
    kb.ActivateQuest(1);
    kb.CompleteQuest(1, false);
    EXPECT_FALSE(kb.IsQuestCompleted(3));
    kb.CompleteQuest(2, false);  // not active, not forced: nothing
    EXPECT_FALSE(kb.IsQuestCompleted(2));
    kb.CompleteQuest(2, true);
    EXPECT_TRUE(kb.IsQuestCompleted(3));
    EXPECT_FALSE(kb.IsQuestCompleted(4));
}

// This runs on the real content instead of the fixture's catalogue and checks the minimum that it
// has to offer. Editing the shipped file so that a kind disappears, or the first animal changes,
// breaks it.
TEST_F(DatabaseTest, ShippedCatalogueLoadsWithTheKindsTheWorldNeeds) {
    GameDataBase::Destroy();
    engine::Resources::ResetContentRoot();
    // Parsed into a local catalogue, so the lists can be inspected directly and the static
    // instance plays no part.
    auto db = GameDataBase::FromJson(engine::Resources::LoadJson("GameDataBase"), "GameDataBase.json");
    EXPECT_GE(db->_chars.size(), 5u);
    EXPECT_GE(db->_foods.size(), 2u);  // the second food is a killed animal's meat
    EXPECT_EQ(db->_animals.at(0)->name, "animal_boar");
    EXPECT_FALSE(db->_armoredMonsters.empty());
    std::set<enums::WeaponTypes> kinds;
    for (const auto& w : db->_weapons) kinds.insert(w->type);
    // Sets count distinct kinds, not entries: two swords of one type count once, so all six weapon
    // types must be present.
    EXPECT_EQ(kinds.size(), 6u);
    std::set<enums::CollectebleTypes> goods;
    for (const auto& c : db->_collecteble) goods.insert(c->type);
    EXPECT_EQ(goods.size(), 3u);
    bool bed = false, chest = false;
    for (const auto& i : db->_intrObjs) {
        bed |= i->InterObjectTypeOfObj == enums::InterObjectTypes::bed;
        // Anything that is not a bed counts as a chest here.
        chest |= i->InterObjectTypeOfObj != enums::InterObjectTypes::bed;
    }
    EXPECT_TRUE(bed && chest);
    EXPECT_FALSE(db->_noTradebleObjs.empty());
    ASSERT_FALSE(db->_housesVolumes.empty());
    ASSERT_NE(db->_housesVolumes[0]->prefub.Get(), nullptr);
    // A house template needs at least one box, since a house tells what is inside it by its boxes.
    EXPECT_FALSE(HouseObject::CollectVolumes(*db->_housesVolumes[0]->prefub.Get()).empty());
}

// Templates making records go through the real registry.
class TemplateRecordsTest : public DatabaseTest {
  protected:
    // The base set-up comes first because it prepares the catalogue that the templates come from.
    // Emptying the manager afterwards makes identities start at 0 again and lets tests count
    // records exactly.
    void SetUp() override {
        DatabaseTest::SetUp();
        QVTPC::lookup::SetDirectory({});
        TPCObjectsManager::ResetForTests();
    }
    // Undone in the reverse order, so the records are gone before the base fixture takes down what
    // they refer to.
    void TearDown() override {
        TPCObjectsManager::ResetForTests();
        DatabaseTest::TearDown();
    }
};

// GenerateNew has to create the right class, register it and hand back the registered object
// itself. The table pairs one template of each block with the exact class expected.
TEST_F(TemplateRecordsTest, EachTemplateMakesARegisteredRecordOfItsKind) {
    struct Case {
        int templateId;
        // A type_index is used because a type_info can be neither copied nor stored in an array.
        std::type_index kind;
        bool headingOnly;  // living beings keep only the yaw of the rotation
    } cases[] = {
        {1, typeid(HumanoidObject), true},         {1000, typeid(CollectebleObjects), false},
        {2001, typeid(WeaponObject), false},       {3000, typeid(AllEatAnimalObj), true},
        {4000, typeid(FoodObject), false},         {5000, typeid(BedRepairIntrObj), false},
        {5001, typeid(LockedContainerObj), false}, {6000, typeid(ArmoredMonsterObject), true},
        {7000, typeid(NoTradebleObject), false},
    };
    const engine::Vector3 pos{3, 4, 5};
    const engine::Quaternion rot = engine::Quaternion::Euler(20, 90, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        BaseTPCGameObject* r = GameDataBase::Get(c.templateId)->GenerateNew(pos, rot);
        ASSERT_NE(r, nullptr);
        // This compares the exact dynamic type; a dynamic_cast would also accept a class derived
        // from the expected one.
        EXPECT_EQ(std::type_index(typeid(*r)), c.kind);
        EXPECT_EQ(TPCObjectsManager::Get(r->UniqID()), r);
        EXPECT_EQ(r->PrefubId(), c.templateId);
        EXPECT_EQ(r->Config(), GameDataBase::Get(c.templateId));
        EXPECT_LT(engine::Vector3::Distance(r->Position(), pos), 1e-4f);
        // For a living being the pitch of 20 and the roll of 10 are dropped and the yaw of 90
        // stays. Keeping the tilt would be off by more than 20 degrees, far beyond the 0.1 allowed
        // below.
        const engine::Quaternion want = c.headingOnly ? engine::Quaternion::Euler(0, 90, 0) : rot;
        EXPECT_LT(engine::Quaternion::Angle(r->Rotation(), want), 0.1f);
    }
    // A pile holds the template's count of its kind of goods.
    auto* pile = dynamic_cast<CollectebleObjects*>(GameDataBase::Get(1000)->GenerateNew(pos, rot));
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(pile->Type(), enums::CollectebleTypes::arrows);
    EXPECT_EQ(pile->Count(), 12);
}

// A house takes its place from its own template, so the position passed in has no effect. A
// template of the plain base class has no record class to make: it returns null and registers
// nothing.
TEST_F(TemplateRecordsTest, HouseVolumesIgnoreThePlaceAndTemplatesWithoutAKindMakeNothing) {
    auto* house = GameDataBase::Get(8000)->GenerateNew({50, 60, 70}, engine::Quaternion::Euler(0, 45, 0));
    ASSERT_NE(dynamic_cast<HouseObject*>(house), nullptr);
    EXPECT_EQ(house->PrefubId(), 8000);
    // The house stays at the origin, about 105 units from the requested point, so the limit of 1
    // leaves a wide margin.
    EXPECT_GT(engine::Vector3::Distance(house->Position(), {50, 60, 70}), 1.0f);

    GameDataBase::DataForRPGObject plain;
    EXPECT_EQ(plain.GenerateNew({}, engine::Quaternion::identity()), nullptr);
    // Only the house is counted, which shows that the plain template left no half-made record.
    EXPECT_EQ(TPCObjectsManager::Count(), 1u);
}

// A person whose template names its clothes is made wearing them: an armour record it
// carries and has equipped, which therefore protects it, is saved with it and is looted
// from its body; a template without clothes makes a person with nothing on.
TEST_F(TemplateRecordsTest, APersonIsMadeWearingTheClothesOfItsTemplate) {
    // The mail is the first weapon and so gets 2000, the number that Cloth refers to. Strength 3
    // meets the requirement of 3 exactly, so equality is enough to wear it.
    GameDataBase::SetInstance(GameDataBase::FromJson(json::parse(R"({
        "_chars": [{"name": "plain"}, {"name": "guard", "Strength": 3, "Cloth": 2000}],
        "_weapons": [{"name": "mail", "type": "armor", "paramBonus": 4,
                      "ParamRequirements": [{"Param": "strength", "Value": 3}]}]})"),
                                                     "x"));
    // The first record made is identity 0, the player's: the plain one takes it.
    auto* plain = dynamic_cast<HumanoidObject*>(GameDataBase::Get(0)->GenerateNew({3, 0, 3}, engine::Quaternion::identity()));
    ASSERT_NE(plain, nullptr);
    auto* guard = dynamic_cast<HumanoidObject*>(GameDataBase::Get(1)->GenerateNew({1, 0, 1}, engine::Quaternion::identity()));
    ASSERT_NE(guard, nullptr);
    const int armour = guard->GetCurrentEquipedID(enums::EquipTypes::armor);
    // Fatal because -1 means an empty slot, and the next line dereferences the record found under
    // this identity.
    ASSERT_GE(armour, 0) << "made without its clothes";
    EXPECT_EQ(TPCObjectsManager::Get(armour)->PrefubId(), 2000);
    // Worn items stay in the inventory as well; being equipped does not take the armour out of it.
    EXPECT_TRUE(guard->Contain(armour));
    EXPECT_EQ(plain->GetCurrentEquipedID(enums::EquipTypes::armor), -1);
    EXPECT_GT(guard->GetParametr(LifeObject::DependetParams::defenceMelee), plain->GetParametr(LifeObject::DependetParams::defenceMelee));
    EXPECT_EQ(TPCObjectsManager::Count(), 3u) << "the two people and the one armour";
}

}  // namespace
