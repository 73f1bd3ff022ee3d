// Knowledge base bookkeeping: quests with automatic completion, journal, ownership,
// recently used objects and the after-load repair of missing members.
#include "core/records/HumAIKnowelegeBase.hpp"

#include <algorithm>

#include "core/database/GameDataBase.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/RecordLookup.hpp"

namespace QVTPC {

// Shared by all knowledge bases: a handler receives the quest index but not whose knowledge base
// changed.
Event<int> HumAIKnowelegeBase::OnQuestComplete;
Event<int> HumAIKnowelegeBase::OnQuestActivate;
std::function<void(int, const std::string&)> HumAIKnowelegeBase::QuestActivatedHook;
std::function<void(int, const std::string&)> HumAIKnowelegeBase::QuestCompletedHook;

void HumAIKnowelegeBase::ResetStaticEvents() {
    OnQuestComplete.Clear();
    OnQuestActivate.Clear();
    QuestActivatedHook = nullptr;
    QuestCompletedHook = nullptr;
}

namespace {
bool Has(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}
// An index outside the quest table, or no table at all, gives an empty name, so the hooks still
// run for it.
std::string QuestName(int quest) {
    const auto* q = GameDataBase::Questes();
    if (!q || quest < 0 || quest >= static_cast<int>(q->size())) return {};
    return (*q)[static_cast<std::size_t>(quest)].name;
}
}  // namespace

HumAIKnowelegeBase::HumAIKnowelegeBase(const engine::Vector3& homePos, const engine::Quaternion& homeRot)
    : _homePosition(homePos, homeRot) {}

void HumAIKnowelegeBase::Init(HumanoidObject* human) {
    _human = human;
    // A saved list may hold repeats or more than the limit: keep the newest, once each.
    std::vector<int> recent;
    // Walks from the newest end and inserts at the front, which keeps the order: [1, 2, 1, 3]
    // becomes [2, 1, 3].
    for (auto it = _lastUsedObjects.rbegin(); it != _lastUsedObjects.rend() && recent.size() < kLastUsedLimit; ++it)
        if (!Has(recent, *it)) recent.insert(recent.begin(), *it);
    _lastUsedObjects = std::move(recent);
    // Rebuilt by looking up each owned record, so those records must already be findable when Init
    // runs. The beds keep the order of _ownObjects, which decides which one MyBed offers first.
    _myBeds.clear();
    for (int id : _ownObjects)
        if (lookup::FindAs<BedRepairIntrObj>(id)) _myBeds.push_back(id);
    RefreshCurrentJob();
}

void HumAIKnowelegeBase::AddAIJob(AIJobData job) {
    _aiJobsList.push_back(std::move(job));
    RefreshCurrentJob();
}

void HumAIKnowelegeBase::SetCurrentAIJob(AIJobData job) {
    // The old job is queued before it is overwritten. With A current and [B] waiting, setting C
    // leaves C current and [A, B] waiting.
    if (_currentAIJob.JobType() != AIJobTypes::none) _aiJobsList.insert(_aiJobsList.begin(), _currentAIJob);
    _currentAIJob = std::move(job);
    // Matters when the given job is of type none: the job just queued at the front becomes current
    // again.
    RefreshCurrentJob();
}

void HumAIKnowelegeBase::CompleteCurrentAIJob() {
    _currentAIJob = AIJobData(AIJobTypes::none);
    RefreshCurrentJob();
}

// Fills only an idle slot, so a running job is never replaced here. The methods that change the
// current job or the queue end with this call, which keeps waiting jobs from being stranded behind
// an idle slot.
void HumAIKnowelegeBase::RefreshCurrentJob() {
    if (_currentAIJob.JobType() != AIJobTypes::none || _aiJobsList.empty()) return;
    _currentAIJob = std::move(_aiJobsList.front());
    _aiJobsList.erase(_aiJobsList.begin());
}

void HumAIKnowelegeBase::AddToLog(int idPrefubSource, std::string message) {
    journalLogs.insert(journalLogs.begin(), JournalLog{idPrefubSource, std::move(message)});
}

bool HumAIKnowelegeBase::IsQuestActive(int quest) const {
    return Has(activeQuests, quest);
}
bool HumAIKnowelegeBase::IsQuestCompleted(int quest) const {
    return Has(completedQuests, quest);
}

void HumAIKnowelegeBase::ActivateQuest(int quest) {
    // A quest is in one list at most: one done already (a kill quest whose creatures died
    // before anybody asked for them) is not started again.
    if (IsQuestActive(quest) || IsQuestCompleted(quest)) return;
    // Listed before the hook and the event run, so a handler that asks IsQuestActive already gets
    // true.
    activeQuests.push_back(quest);
    if (QuestActivatedHook) QuestActivatedHook(quest, QuestName(quest));
    OnQuestActivate(quest);
}

// A quest completes once; later calls do nothing. Without forced it must be active, while forced
// also completes one that was never activated.
void HumAIKnowelegeBase::CompleteQuest(int quest, bool forced) {
    if (IsQuestCompleted(quest)) return;
    if (!IsQuestActive(quest) && !forced) return;
    activeQuests.erase(std::remove(activeQuests.begin(), activeQuests.end(), quest), activeQuests.end());
    completedQuests.push_back(quest);
    // Both lists are already settled when the recalculation receives this object, and whatever it
    // changes here is in place before the hook and the listeners are told.
    GameDataBase::QuestData::RecalcQuestes(*this);
    if (QuestCompletedHook) QuestCompletedHook(quest, QuestName(quest));
    OnQuestComplete(quest);
}

void HumAIKnowelegeBase::AddOwnObject(int id) {
    if (Has(_ownObjects, id)) return;
    _ownObjects.push_back(id);
    // The bed test happens only at this moment: an identity that cannot be found yet is still
    // owned, but joins _myBeds only when Init rebuilds the list.
    if (lookup::FindAs<BedRepairIntrObj>(id)) _myBeds.push_back(id);
}

void HumAIKnowelegeBase::ForgetObject(int id) {
    std::erase(_ownObjects, id);
    std::erase(_myBeds, id);
    std::erase(_lastUsedObjects, id);
}

// Identities that no longer resolve to a bed are skipped. A bed the owner is using counts as taken
// too.
BedRepairIntrObj* HumAIKnowelegeBase::MyBed() const {
    for (int id : _myBeds)
        if (auto* bed = lookup::FindAs<BedRepairIntrObj>(id); bed && bed->CurrentUserID() < 0) return bed;
    return nullptr;
}

bool HumAIKnowelegeBase::IsRecentlyUsed(int id) const {
    return Has(_lastUsedObjects, id);
}

// Order is that of first use, since a repeat does not move an identity to the end. Past the limit
// the oldest goes: [1, 2, 3, 4, 5] and then 6 gives [2, 3, 4, 5, 6].
void HumAIKnowelegeBase::OnUseObject(int id) {
    if (Has(_lastUsedObjects, id)) return;
    _lastUsedObjects.push_back(id);
    while (_lastUsedObjects.size() > kLastUsedLimit) _lastUsedObjects.erase(_lastUsedObjects.begin());
}

}  // namespace QVTPC
