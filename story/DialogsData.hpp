// The dialogs of the game: every conversation with its lines, the player's answers, the
// test that decides whether it can be started, the test that it can be paid for and the
// actions it applies once spoken, and the opening dialogs of each character template.
// Loaded once from the "DialogsData" resource and read-only for the run; a broken
// document (a start or next dialog that does not exist, a dialog without lines, answers
// that can never be chosen, a quest or template that is not in the game database) stops
// the load with a content error naming the dialog.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/RecordEnums.hpp"
#include "simulation/WorldTrigger.hpp"

namespace QVTPC {

class HumanoidObject;

class DialogData {
  public:
    enum class StartTypes : int {
        manualyOnce = 0,
        manualyRepiteble = 1,
        autoStartByUse = 2,
        autoStartIfVisible = 3,
        autoStartEvryware = 4,
    };

    struct CharItem {
        int prefubID = -1;
        int count = 0;
        // The user carries at least `count` items of each entry's template.
        static bool IsHumContain(const HumanoidObject& humUser, const std::vector<CharItem>& items);
    };
    struct CharCollectebleItem {
        enums::CollectebleTypes type = enums::CollectebleTypes::golds;
        int count = 0;
    };
    struct CharSpecParamValue {
        enums::SpecifedParams charParam = enums::SpecifedParams::dexterity;
        float charParamDelta = 0.0f;
    };
    struct Conditions {
        int activeQueste = -1;
        int completedQueste = -1;
        std::vector<CharItem> items;
        std::vector<CharCollectebleItem> CharCollectebelItemChanges;
        AreasTypes AreasType = AreasTypes::everywhere;
        int MaxClothPrice = -1;
        int MinClothPrice = -1;
    };
    struct Actions {
        bool trading = false;
        bool fighting = false;
        int activateQuest = -1;
        int completeQuest = -1;
        std::vector<CharSpecParamValue> CharSpecParamChanges;
        std::vector<CharCollectebleItem> CharCollectebleItemChanges;
        std::vector<CharItem> CharItemChanges;
    };
    struct ReplicDate {
        std::string replicKey;
        bool isPlayersReplic = false;
        bool addToLog = false;
    };
    struct Answer {
        std::string replicKey;
        int nextDialogID = -1;
        const DialogData* nextDialog() const;
    };

    int id = -1;
    StartTypes StartType = StartTypes::manualyOnce;
    Conditions conditionToStart;
    Actions actions;
    std::vector<ReplicDate> dialog;
    std::vector<Answer> answers;

    bool IsSelfStarting() const {
        return StartType == StartTypes::autoStartByUse || StartType == StartTypes::autoStartIfVisible ||
               StartType == StartTypes::autoStartEvryware;
    }

    bool CanBeStartedBy(HumanoidObject& humUser, HumanoidObject& humNPC, bool forceRepiteble) const;
    // Raises the user's interaction failure for missing experience points and gold.
    bool CheckActionsPosobility(HumanoidObject& humUser, HumanoidObject& humNPC) const;
    // The same test without telling anybody (what the command channel and the screens
    // show beside an answer).
    bool IsAffordable(HumanoidObject& humUser) const;
    void ApplyActions(HumanoidObject& humUser, HumanoidObject& humNPC) const;

  private:
    bool Affordable(HumanoidObject& humUser, bool report) const;
};

class DialogsData {
  public:
    struct NpcData {
        int NpcID = -1;
        std::vector<int> StartDialogs;
    };

    std::vector<DialogData> AllDialogs;
    std::vector<NpcData> NpcDatas;

    // The loaded asset (an empty one when the resource does not exist); a broken
    // resource throws a ContentError on every use until it is mended.
    static DialogsData& Inst();
    static const DialogData* GetDialog(int id);
    static std::vector<const DialogData*> GetCharDialogs(int idChar);

    // Reads and checks a document; errors name `fileLabel` and the place.
    static std::unique_ptr<DialogsData> FromJson(const nlohmann::json& doc, std::string_view fileLabel);
    static void SetInstance(std::unique_ptr<DialogsData> data);
    // Drops the loaded asset: the next use loads the resource again.
    static void Reset();

    // Authoring (content tools): each rebuilds the indices afterwards.
    int CreateDialog();
    void RemoveDialog(int id);
    void AddDialogToChar(int charId, int dialogId);
    static DialogData::ReplicDate CreateNewReplica();

    const DialogData* Find(int id) const;
    std::vector<const DialogData*> ForChar(int idChar) const;

  private:
    void BuildIndices();
    std::map<int, const DialogData*> _dialogs;
    std::map<int, std::vector<const DialogData*>> _dialogsByChars;
    static std::unique_ptr<DialogsData> inst;
};

}  // namespace QVTPC
