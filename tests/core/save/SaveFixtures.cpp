// A small sound world built member by member.
#include "tests/core/save/SaveFixtures.hpp"

namespace savetest {

using namespace QVTPC::save;

// Builds nine records with identities 0 to 8 whose links all resolve: the player carries the sword
// and owns the bed, the chest holds the food and names the key, and the arena and the quest point
// back at the player. Tests find records by these numbers and break chosen links, so a changed
// identity, position or entry order here must be followed there. Each call returns a new world, so
// damage done in one case does not reach the next.
StoredWorld SmallWorld() {
    StoredWorld w;
    auto pose = [](float x, float y, float z) {
        Pose p;
        p._posX = x;
        p._posY = y;
        p._posZ = z;
        p._rotY = 90.5f;
        return p;
    };
    StoredRecord player;
    player.cls = RecordClass::HumanoidObject;
    player._uniqID = 0;
    player._prefubID = 2000;
    player._serializeblePosition = pose(1, 2, 3);
    player._inventory = IntList{{3}};
    player._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{{{0, 120}}};
    // The order matters: a test reaches key 2 as entries[1], and another appends a second key 1.
    player._specifidParams = StoredDict<std::int32_t, float>{{{1, 100.0f}, {2, 0.25f}}};
    // Slot 0 names the same sword that the inventory lists.
    player._equipedAmmos = StoredDict<std::int32_t, std::int32_t>{{{0, 3}}};
    StoredKnowledgeBase kb;
    kb.activeQuests = IntList{{1}};
    kb.completedQuests = IntList{};
    kb.completedDialogs = IntList{};
    kb.journalLogs =
        StoredList<std::optional<StoredJournalLog>>{{StoredJournalLog{2001, "Добро пожаловать"}}};
    kb._activeAiTemplates = std::vector<std::int32_t>{};
    kb._ownObjects = IntList{{2}};
    kb._currentAIJob = StoredJob{};
    kb._aiJobsList = StoredList<std::optional<StoredJob>>{};
    // Equal to the player's position; the mending tests count on it.
    kb._homePosition = pose(1, 2, 3);
    kb._lastUsedObjects = IntList{};
    player._humAiKnowelegeBase = kb;
    w.records.push_back(player);

    StoredRecord chest;
    chest.cls = RecordClass::LockedContainerObj;
    chest._uniqID = 1;
    chest._prefubID = 4002;
    chest._serializeblePosition = pose(5, 0, 5);
    chest._inventory = IntList{{4}};
    chest._collectebleInventar = StoredDict<std::int32_t, std::int32_t>{};
    chest._keyId = 5;
    chest._consumeKey = true;
    w.records.push_back(chest);

    StoredRecord bed;
    bed.cls = RecordClass::BedRepairIntrObj;
    bed._uniqID = 2;
    bed._prefubID = 4001;
    bed._serializeblePosition = pose(6, 0, 6);
    w.records.push_back(bed);

    // No pose, because the player carries it; the food in the chest has none for the same reason.
    StoredRecord sword;
    sword.cls = RecordClass::WeaponObject;
    sword._uniqID = 3;
    sword._prefubID = 1001;
    w.records.push_back(sword);

    StoredRecord food;
    food.cls = RecordClass::FoodObject;
    food._uniqID = 4;
    food._prefubID = 1500;
    w.records.push_back(food);

    StoredRecord key;
    key.cls = RecordClass::NoTradebleObject;
    key._uniqID = 5;
    key._prefubID = 1600;
    // In no inventory, so it lies in the world with a pose of its own.
    key._serializeblePosition = pose(7, 0, 7);
    w.records.push_back(key);

    StoredRecord arena;
    arena.cls = RecordClass::ArenaObject;
    arena._uniqID = 6;
    arena.Fighters = IntList{{0}};
    w.records.push_back(arena);

    StoredRecord clock;
    clock.cls = RecordClass::WeatherObject;
    clock._uniqID = 7;
    clock._currentTime = 637500123456789012LL;
    w.records.push_back(clock);

    StoredRecord quest;
    quest.cls = RecordClass::KillQuestHandlerObject;
    quest._uniqID = 8;
    quest._targetIds = std::vector<std::int32_t>{0};
    quest._targetQuest = 2;
    w.records.push_back(quest);
    return w;
}

}  // namespace savetest
