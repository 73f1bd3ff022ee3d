// Test world for the life, equipment and interaction rules: a small template catalogue
// installed as the game database, the real object registry (records are made through
// its creation operations), stored preferences in a temporary folder, a recording
// stand-in for the HUD's messages and a switchable conversation layer; every static
// table, event and clock is reset between tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/database/GameDataBase.hpp"
#include "core/records/DamageParameters.hpp"
#include "core/records/WorldClockLink.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Application.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "engine/platform/Random.hpp"
#include "objects/ObjectsLinks.hpp"
#include "tests/support/RecordsWorld.hpp"

namespace skvtest {

// chars 0 player, 1 merchant (level 3, defence 2), 2 strongman (strength 3);
// goods 1000 arrows x10, 1001 gold x50;
// weapons 2000 sword, 2001 shield, 2002 axe (two-handed), 2003 crossbow, 2004 bow,
//   2005 leather armour (2), 2006 plate armour (5), 2007 warhammer (needs strength 5),
//   2008 longbow (needs dexterity 4), 2009 dagger (1), 2010 spear (two-handed, 1);
// animals 3000 boar (level 7); foods 4000 bread (5), 4001 meat (8);
// 5000 bed, 5001 chest; 7000 key; 8000 house: a 4 x 2 x 4 box around (10, 0, 0);
// quests 0-3, none active at the start.
inline const char* kObjectsCatalogue = R"({
  "_chars": [
    {"name": "player", "paramBonus": 1},
    {"name": "merchant", "paramBonus": 3, "DefenseBonus": 2},
    {"name": "strongman", "paramBonus": 1, "Strength": 2}
  ],
  "_collecteble": [
    {"name": "arrows", "type": "arrows", "Count": 10},
    {"name": "gold", "type": "golds", "Count": 50}
  ],
  "_weapons": [
    {"name": "sword", "type": "oneHandMelee", "paramBonus": 3},
    {"name": "shield", "type": "shields", "paramBonus": 2},
    {"name": "axe", "type": "twoHandMelee", "paramBonus": 6},
    {"name": "crossbow", "type": "crossBow", "paramBonus": 4},
    {"name": "bow", "type": "bows", "paramBonus": 2},
    {"name": "leather", "type": "armor", "paramBonus": 2},
    {"name": "plate", "type": "armor", "paramBonus": 5},
    {"name": "warhammer", "type": "twoHandMelee", "paramBonus": 9,
     "ParamRequirements": [{"Param": "strength", "Value": 5}]},
    {"name": "longbow", "type": "bows", "paramBonus": 5,
     "ParamRequirements": [{"Param": "dexterity", "Value": 4}]},
    {"name": "dagger", "type": "oneHandMelee", "paramBonus": 1},
    {"name": "spear", "type": "twoHandMelee", "paramBonus": 1}
  ],
  "_animals": [{"name": "boar", "paramBonus": 7}],
  "_foods": [{"name": "bread", "paramBonus": 5}, {"name": "meat", "paramBonus": 8}],
  "_intrObjs": [{"name": "bed"}, {"name": "chest", "InterObjectTypeOfObj": "container"}],
  "_noTradebleObjs": [{"name": "key"}],
  "_housesVolumes": [{"name": "house", "prefub": {"name": "hall", "position": [10, 0, 0], "scale": [4, 2, 4]}}],
  "_questes": [{"name": "q0"}, {"name": "q1"}, {"name": "q2"}, {"name": "q3"}]
})";

namespace tmpl {
constexpr int player = 0, merchant = 1, strongman = 2;
constexpr int arrows = 1000, gold = 1001;
constexpr int sword = 2000, shield = 2001, axe = 2002, crossbow = 2003, bow = 2004, leather = 2005,
              plate = 2006, warhammer = 2007, longbow = 2008, dagger = 2009, spear = 2010;
constexpr int boar = 3000, bread = 4000, meat = 4001, bed = 5000, chest = 5001, key = 7000, house = 8000;
}  // namespace tmpl

struct ShownMessage {
    std::string text;
    QVTPC::CenterNotificationTypes type;
    bool backShadow;
};

class RecordingMessages : public QVTPC::IPlayerMessages {
  public:
    void ShowCenterNotification(const std::string& text, QVTPC::CenterNotificationTypes type,
                                bool useBackShadow) override {
        shown.push_back({text, type, useBackShadow});
    }
    std::string GetText(const std::string& key) override { return "<" + key + ">"; }
    std::vector<ShownMessage> shown;
};

class SwitchableConversation : public QVTPC::IConversationRules {
  public:
    bool DialogInProgress() override { return inDialog; }
    void StartConversation(QVTPC::HumanoidObject& target, QVTPC::HumanoidObject&) override {
        started.push_back(target.UniqID());
    }
    bool WouldConverse(QVTPC::HumanoidObject&, QVTPC::HumanoidObject&) override { return converses; }
    std::vector<ActionAndDescription> GenerateOptions(QVTPC::HumanoidObject&, int) override { return {}; }
    void ChooseAnswer(QVTPC::HumanoidObject&, int answerIndex) override { answers.push_back(answerIndex); }
    bool inDialog = false;
    bool converses = true;
    std::vector<int> started;
    std::vector<int> answers;
};

class ObjectsTest : public ::testing::Test {
  protected:
    using SP = QVTPC::LifeObject::SpecifedParams;
    using DP = QVTPC::LifeObject::DependetParams;
    using Slot = QVTPC::HumanoidObject::EquipTypes;
    using IT = QVTPC::InteractiveObject::InteractionType;
    using FT = QVTPC::InteractiveObject::FailureTypes;
    using Mgr = QVTPC::TPCObjectsManager;

    void SetUp() override {
        world_.Open("skv-objects", 77, kObjectsCatalogue, "objects test catalogue",
                    [] { QVTPC::WorldClockLink::Reset(); });
        QVTPC::ObjectsLinks::SetMessages(&messages);
        QVTPC::ObjectsLinks::SetConversation(&conversation);
    }
    void TearDown() override { world_.Close(); }

    // The player is always the first record made in a test, so it gets identity 0.
    QVTPC::HumanoidObject* Human(int prefub, engine::Vector3 pos = {0, 0, 0}) {
        return Mgr::CreatNewHuman(pos, 0.0f, prefub);
    }
    QVTPC::WeaponObject* Weapon(int prefub, engine::Vector3 pos = {0, 0, 0}) {
        return Mgr::CreatNewWeapon(pos, engine::Quaternion::identity(), prefub);
    }
    // A weapon made and picked up by `holder`.
    QVTPC::WeaponObject* Carried(QVTPC::HumanoidObject& holder, int prefub) {
        auto* w = Weapon(prefub, holder.Position());
        w->StartUse(holder.UniqID());
        return w;
    }
    QVTPC::BedRepairIntrObj* Bed(engine::Vector3 pos = {1, 0, 0},
                                 engine::Quaternion rot = engine::Quaternion::identity()) {
        return dynamic_cast<QVTPC::BedRepairIntrObj*>(Mgr::CreatNewInteractObject(
            QVTPC::InteractiveObject::InterObjectTypes::bed, pos, rot, tmpl::bed));
    }
    QVTPC::LockedContainerObj* Chest(engine::Vector3 pos = {1, 0, 0}) {
        return dynamic_cast<QVTPC::LockedContainerObj*>(
            Mgr::CreatNewInteractObject(QVTPC::InteractiveObject::InterObjectTypes::container, pos,
                                        engine::Quaternion::identity(), tmpl::chest));
    }
    static void SetHour(int hour, int minute = 0) {
        QVTPC::WorldClockLink::SetCurrentTicks(
            QVTPC::WorldClockLink::TicksFromDate(856, 5, 2, hour, minute, 0));
    }
    static int Hour() { return QVTPC::WorldClockLink::HourOf(QVTPC::WorldClockLink::CurrentTicks()); }

    RecordingMessages messages;
    SwitchableConversation conversation;

  private:
    RecordsWorld world_;
};

}  // namespace skvtest
