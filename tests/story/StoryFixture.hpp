// Test world for dialogs, quests and comics: a small catalogue installed as the game
// database, the real registry, dialog data read from a document of the test's own, the
// story's rules installed into the records' seams, the HUD's messages recorded (a key's
// text is the key itself unless the test gives one), every static reset between tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/database/GameDataBase.hpp"
#include "core/records/WorldRecords.hpp"
#include "core/registry/TPCObjectsManager.hpp"
#include "core/root/SaveConditions.hpp"
#include "core/settings/GlobalSettings.hpp"
#include "engine/platform/Random.hpp"
#include "objects/ObjectsLinks.hpp"
#include "story/Comix.hpp"
#include "story/DialogController.hpp"
#include "story/DialogsData.hpp"
#include "tests/support/RecordsWorld.hpp"

namespace storytest {

// chars 0 player, 1 innkeeper, 2 teacher; goods 1000 gold x10; weapons 2000 sword,
// 2001 leather armour, 2002 plate armour; 4000 meat; quests 0-5 where 4 completes by
// itself once 1 is done and 5 once 4 is.
inline const char* kStoryCatalogue = R"({
  "_chars": [{"name": "player", "paramBonus": 1}, {"name": "innkeeper", "paramBonus": 2},
             {"name": "teacher", "paramBonus": 2}],
  "_collecteble": [{"name": "gold", "type": "golds", "Count": 10}],
  "_weapons": [{"name": "sword", "type": "oneHandMelee", "paramBonus": 3},
               {"name": "leather", "type": "armor", "paramBonus": 2, "basePrice": 40},
               {"name": "plate", "type": "armor", "paramBonus": 9, "basePrice": 400}],
  "_foods": [{"name": "meat", "paramBonus": 8}],
  "_questes": [{"name": "q0"}, {"name": "q1"}, {"name": "q2"}, {"name": "q3"},
               {"name": "q4", "autoCompletConditions": [{"quests": [1]}]},
               {"name": "q5", "autoCompletConditions": [{"quests": [4]}]}]
})";

namespace tmpl {
constexpr int player = 0, innkeeper = 1, teacher = 2, gold = 1000, sword = 2000, leather = 2001, plate = 2002,
              meat = 4000;
}

class TextMessages : public QVTPC::IPlayerMessages {
  public:
    void ShowCenterNotification(const std::string& text, QVTPC::CenterNotificationTypes, bool) override {
        shown.push_back(text);
    }
    std::string GetText(const std::string& key) override {
        auto it = texts.find(key);
        return it == texts.end() ? key : it->second;
    }
    std::map<std::string, std::string> texts;
    std::vector<std::string> shown;
};

class StoryTest : public ::testing::Test {
  protected:
    using SP = QVTPC::LifeObject::SpecifedParams;
    using IT = QVTPC::InteractiveObject::InteractionType;
    using FT = QVTPC::InteractiveObject::FailureTypes;
    using Mgr = QVTPC::TPCObjectsManager;
    using DC = QVTPC::DialogController;

    void SetUp() override {
        world_.Open("skv-story", 11, kStoryCatalogue, "story test catalogue", ResetStoryStatics);
        InstallStory();
    }
    void TearDown() override { world_.Close(); }
    // The records' and the story's statics back to their start, the catalogue and the
    // story's rules installed again: a table case that begins afresh.
    void Restart() {
        world_.Reset();
        skvtest::RecordsWorld::InstallCatalogue(kStoryCatalogue, "story test catalogue");
        InstallStory();
    }
    static void ResetStoryStatics() {
        QVTPC::SaveConditions::dialogs = nullptr;
        QVTPC::DialogsData::Reset();
        DC::DetachRuntime();
        DC::OnNextStep.Clear();
        DC::OnSpeak.Clear();
        DC::OnClosedStuck.Clear();
    }
    // Dialog data from a document; `npcs` maps a template to its opening dialogs.
    static void Dialogs(const std::string& allDialogs, const std::string& npcs) {
        QVTPC::DialogsData::SetInstance(QVTPC::DialogsData::FromJson(
            nlohmann::json::parse("{\"AllDialogs\": " + allDialogs + ", \"NpcDatas\": " + npcs + "}"),
            "test dialogs"));
    }
    QVTPC::HumanoidObject* Human(int prefub, engine::Vector3 pos = {0, 0, 0}) {
        return Mgr::CreatNewHuman(pos, 0.0f, prefub);
    }
    // A player at the origin and an innkeeper beside it.
    void MakePair(int npcTemplate = tmpl::innkeeper) {
        player = Human(tmpl::player);
        npc = Human(npcTemplate, {1, 0, 0});
        DC::AttachRuntime();
        DC::BindPlayer();
    }
    QVTPC::HumAIKnowelegeBase& Kb() { return player->HumAiKnowelegeBase(); }
    // Runs the conversation's clock until no line is spoken (at most `seconds`).
    void SpeakAll(float seconds = 120) {
        for (float t = 0; t < seconds && DC::TalkingNow; t += 0.1f) DC::Tick(0.1f);
    }
    // Gives the player `n` items of a template.
    void Give(int prefub, int n) {
        for (int i = 0; i < n; ++i) {
            QVTPC::TakebleObject* item =
                prefub == tmpl::meat
                    ? static_cast<QVTPC::TakebleObject*>(Mgr::CreatNewFood({0, 0, 0}, engine::Quaternion::identity(), prefub))
                    : static_cast<QVTPC::TakebleObject*>(Mgr::CreatNewWeapon({0, 0, 0}, engine::Quaternion::identity(), prefub));
            item->StartUse(player->UniqID());
        }
    }

    TextMessages messages;
    QVTPC::HumanoidObject* player = nullptr;
    QVTPC::HumanoidObject* npc = nullptr;

  private:
    void InstallStory() {
        QVTPC::InstallStoryRules();
        QVTPC::ObjectsLinks::SetMessages(&messages);
    }

    skvtest::RecordsWorld world_;
};

}  // namespace storytest
