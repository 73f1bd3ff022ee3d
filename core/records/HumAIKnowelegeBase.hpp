// A humanoid's knowledge base: for the player the quest state, the dialogs held and
// the journal; for everyone the job in hand and the jobs waiting, home, owned objects
// (beds among them), recently used objects and the service roles (teacher, trader).
// Saved inside its humanoid. The job generator and the AI fill it; this class keeps
// the data and its small bookkeeping rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/AIJobData.hpp"
#include "core/records/Event.hpp"
#include "core/records/ObjSerializeblePosition.hpp"

namespace QVTPC {

class HumanoidObject;
class BedRepairIntrObj;

class HumAIKnowelegeBase {
  public:
    enum class HumAITemplates : std::int32_t {
        strengthTeacher = 0,
        dexterityTeacher = 1,
        trading = 2,
    };

    struct JournalLog {
        int target = 0;       // template identity of the speaker
        std::string message;  // localisation key
        bool operator==(const JournalLog&) const = default;
    };

    static constexpr std::size_t kLastUsedLimit = 5;
    static constexpr float kDefaultHomePositionRandom = 5.0f;

    // Blank, as the save reader makes it.
    HumAIKnowelegeBase() = default;
    // A new knowledge base whose home is the owner's pose at creation.
    HumAIKnowelegeBase(const engine::Vector3& homePos, const engine::Quaternion& homeRot);

    // Sets the owner, rebuilds the bed list from the owned identities, and creates the
    // job, the queue and the recently-used list where a saved file had none.
    void Init(HumanoidObject* human);

    // ---- quests, dialogs, journal -------------------------------------------------
    void AddToLog(int idPrefubSource, std::string message);
    bool IsQuestActive(int quest) const;
    bool IsQuestCompleted(int quest) const;
    void ActivateQuest(int quest);
    void CompleteQuest(int quest, bool forced);

    // ---- roles, ownership, recent use, jobs --------------------------------------
    const std::vector<HumAITemplates>& ActiveAiTemplates() const { return _activeAiTemplates; }
    void AddAITemplate(HumAITemplates role) { _activeAiTemplates.push_back(role); }
    const std::vector<int>& OwnObjects() const { return _ownObjects; }
    void AddOwnObject(int id);
    // A record that left the world (eaten, destroyed, removed) is forgotten: no longer
    // owned, no longer a bed to sleep in, no longer recently used.
    void ForgetObject(int id);
    const AIJobData& CurrentAiJob() const { return _currentAIJob; }
    AIJobData& CurrentAiJobMutable() { return _currentAIJob; }
    std::vector<AIJobData>& AiJobsList() { return _aiJobsList; }
    const std::vector<AIJobData>& AiJobsList() const { return _aiJobsList; }
    // Appends a job to the queue (it becomes current at once when idle).
    void AddAIJob(AIJobData job);
    // Pre-empts: the current job, unless none, goes back to the front of the queue.
    void SetCurrentAIJob(AIJobData job);
    // The current job is done (or dropped); the queue's front follows.
    void CompleteCurrentAIJob();
    const std::vector<int>& LastUsedObjects() const { return _lastUsedObjects; }
    const ObjSerializeblePosition& HomePosition() const { return _homePosition; }
    float HomePositionRandom() const { return _homePositionRandom; }
    void SetHomePositionRandom(float r) { _homePositionRandom = r; }
    // The first owned bed that nobody uses, or nullptr.
    BedRepairIntrObj* MyBed() const;
    bool IsRecentlyUsed(int id) const;
    void OnUseObject(int id);
    HumanoidObject* Human() const { return _human; }

    std::vector<int> activeQuests;
    std::vector<int> completedQuests;
    std::vector<int> completedDialogs;
    std::vector<JournalLog> journalLogs;  // newest first

    static Event<int> OnQuestComplete;
    static Event<int> OnQuestActivate;
    static void ResetStaticEvents();

    // Analytics of quest activation and completion are sent by the services layer,
    // which installs these (quest index, quest name); unset they do nothing.
    static std::function<void(int, const std::string&)> QuestActivatedHook;
    static std::function<void(int, const std::string&)> QuestCompletedHook;

  private:
    friend struct RecordAccess;
    void RefreshCurrentJob();

    std::vector<HumAITemplates> _activeAiTemplates;
    std::vector<int> _ownObjects;
    AIJobData _currentAIJob;
    std::vector<AIJobData> _aiJobsList;
    float _homePositionRandom = kDefaultHomePositionRandom;
    ObjSerializeblePosition _homePosition;
    std::vector<int> _lastUsedObjects;

    HumanoidObject* _human = nullptr;
    std::vector<int> _myBeds;  // identities of owned beds, rebuilt by Init
};

}  // namespace QVTPC
