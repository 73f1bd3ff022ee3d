// The stored form of a world: every record of a save slot exactly as the save
// file holds it, with nothing derived. It sits between the byte format
// (SaveFormat), the inspector's JSON (SaveJson) and the live records
// (WorldSaver). Reference members that a file may leave null are optional or
// shared pointers; lists and dictionaries keep the bookkeeping the runtime's
// collections write next to their elements so a saved world reads back the
// same.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/ObjSerializeblePosition.hpp"

namespace QVTPC::save {

// Every class that can be the concrete class of a world record in a slot.
enum class RecordClass : std::uint8_t {
    BaseTPCGameObject,
    InteractiveObject,
    ContainerObject,
    LockedContainerObj,
    LifeObject,
    HumanoidObject,
    Animals,
    AllEatAnimalObj,
    ArmoredMonsterObject,
    TakebleObject,
    EquipebleObject,
    WeaponObject,
    FoodObject,
    CollectebleObjects,
    NoTradebleObject,
    BedRepairIntrObj,
    HouseObject,
    ArenaObject,
    KillQuestHandlerObject,
    WeatherObject,
};
inline constexpr int kRecordClassCount = 20;

// Name in the stream ("QVTPC.HumanoidObject", "HouseObject").
std::string_view StreamName(RecordClass c);
// Class name without namespace, used for inherited member prefixes.
std::string_view ShortName(RecordClass c);
std::optional<RecordClass> RecordClassFromStreamName(std::string_view name);
// Direct base, nothing for the root.
std::optional<RecordClass> BaseOf(RecordClass c);
// Whether `c` is `ancestor` or derives from it.
bool IsA(RecordClass c, RecordClass ancestor);
// Bit k set for `c` and each class it derives from (k = the class's value).
std::uint32_t Lineage(RecordClass c);

// A generic list as the runtime writes it. capacity and version < 0 mean
// "as the runtime would have them after adding the items one by one to a
// new list".
template <typename T>
struct StoredList {
    std::vector<T> items;
    std::int32_t capacity = -1;
    std::int32_t version = -1;

    bool operator==(const StoredList& o) const { return items == o.items; }
};

// A generic dictionary's entries in its internal slot order. hashSize 0 is a
// dictionary that never held anything (it writes no entries at all); < 0
// means "as the runtime would have it after adding the entries in order".
template <typename K, typename V>
struct StoredDict {
    std::vector<std::pair<K, V>> entries;
    std::int32_t version = -1;
    std::int32_t hashSize = -1;

    bool operator==(const StoredDict& o) const { return entries == o.entries; }
};

using IntList = StoredList<std::int32_t>;
using Pose = ObjSerializeblePosition;

struct StoredJob {
    std::int32_t _jobType = 0;
    std::int32_t _targetID = -1;
    bool _useTargetRot = false;
    std::optional<Pose> _position;

    bool operator==(const StoredJob&) const = default;
};

struct StoredJournalLog {
    std::int32_t target = 0;
    std::optional<std::string> message;

    bool operator==(const StoredJournalLog&) const = default;
};

struct StoredKnowledgeBase {
    std::optional<IntList> activeQuests;
    std::optional<IntList> completedQuests;
    std::optional<IntList> completedDialogs;
    std::optional<StoredList<std::optional<StoredJournalLog>>> journalLogs;
    std::optional<std::vector<std::int32_t>> _activeAiTemplates;
    std::optional<IntList> _ownObjects;
    std::optional<StoredJob> _currentAIJob;
    std::optional<StoredList<std::optional<StoredJob>>> _aiJobsList;
    float _homePositionRandom = 5.0f;
    std::optional<Pose> _homePosition;
    std::optional<IntList> _lastUsedObjects;

    bool operator==(const StoredKnowledgeBase&) const = default;
};

// One world record. Members of classes the record does not derive from keep
// their defaults and are neither written nor read.
struct StoredRecord {
    RecordClass cls = RecordClass::BaseTPCGameObject;
    // BaseTPCGameObject
    std::int32_t _uniqID = 0;
    std::int32_t _prefubID = -1;
    std::optional<Pose> _serializeblePosition;
    // ContainerObject
    std::optional<IntList> _inventory;
    std::optional<StoredDict<std::int32_t, std::int32_t>> _collectebleInventar;
    // LockedContainerObj
    std::int32_t _keyId = -1;
    bool _consumeKey = false;
    // LifeObject
    std::optional<StoredDict<std::int32_t, float>> _specifidParams;
    bool GodMode = false;
    std::int32_t _currentFightState = 0;
    // HumanoidObject
    std::int32_t _currentInterObject = -1;
    std::int32_t _currentInterInteractionHum = 101;
    std::optional<StoredDict<std::int32_t, std::int32_t>> _equipedAmmos;
    std::optional<StoredKnowledgeBase> _humAiKnowelegeBase;
    // Animals
    float _homePosX = 0, _homePosY = 0, _homePosZ = 0;
    // CollectebleObjects
    std::int32_t _type = 0;
    std::int32_t _count = 0;
    // ArenaObject
    std::int32_t State = 0;
    std::optional<IntList> Fighters;
    // KillQuestHandlerObject
    std::optional<std::vector<std::int32_t>> _targetIds;
    std::int32_t _targetQuest = 0;
    // WeatherObject
    std::int64_t _currentTime = 0;

    bool operator==(const StoredRecord&) const = default;
};

enum class RootKind : std::uint8_t { list, array };

struct StoredWorld {
    RootKind root = RootKind::list;
    // Null elements occur only in damaged or hand-made files; the invariant
    // check rejects them, the inspector shows them.
    std::vector<std::optional<StoredRecord>> records;

    bool operator==(const StoredWorld&) const = default;
};

// The enumeration a 32-bit member (or a dictionary's key, or an array's
// element) is typed with in the stream; None for a plain integer.
enum class EnumType : std::uint8_t {
    None,
    InteractionType,
    SpecifedParams,
    FightingStates,
    EquipTypes,
    GoodsTypes,
    ArenaStates,
    AIJobTypes,
    HumAITemplates,
};
// "QVTPC.LifeObject+SpecifedParams" and so on.
std::string_view StreamName(EnumType e);

// Access of a declared member: decides how the formatter names it when it is
// inherited.
enum class Access : std::uint8_t { Private, Protected, Public };

// Calls v(declaringClass, access, "name", member, enumType) for every persisted member
// of the record's class chain, root first, each class in declaration order.
template <typename Rec, typename V>
void VisitMembers(Rec& r, V&& v) {
    using RC = RecordClass;
    using A = Access;
    using E = EnumType;
    const RC c = r.cls;
    v(RC::BaseTPCGameObject, A::Private, "_uniqID", r._uniqID, E::None);
    v(RC::BaseTPCGameObject, A::Protected, "_prefubID", r._prefubID, E::None);
    v(RC::BaseTPCGameObject, A::Protected, "_serializeblePosition", r._serializeblePosition, E::None);
    if (IsA(c, RC::ContainerObject)) {
        v(RC::ContainerObject, A::Private, "_inventory", r._inventory, E::None);
        v(RC::ContainerObject, A::Private, "_collectebleInventar", r._collectebleInventar, E::GoodsTypes);
    }
    if (IsA(c, RC::LockedContainerObj)) {
        v(RC::LockedContainerObj, A::Private, "_keyId", r._keyId, E::None);
        v(RC::LockedContainerObj, A::Private, "_consumeKey", r._consumeKey, E::None);
    }
    if (IsA(c, RC::LifeObject)) {
        v(RC::LifeObject, A::Private, "_specifidParams", r._specifidParams, E::SpecifedParams);
        v(RC::LifeObject, A::Public, "GodMode", r.GodMode, E::None);
        v(RC::LifeObject, A::Private, "_currentFightState", r._currentFightState, E::FightingStates);
    }
    if (IsA(c, RC::HumanoidObject)) {
        v(RC::HumanoidObject, A::Private, "_currentInterObject", r._currentInterObject, E::None);
        v(RC::HumanoidObject, A::Private, "_currentInterInteractionHum", r._currentInterInteractionHum,
          E::InteractionType);
        v(RC::HumanoidObject, A::Private, "_equipedAmmos", r._equipedAmmos, E::EquipTypes);
        v(RC::HumanoidObject, A::Private, "_humAiKnowelegeBase", r._humAiKnowelegeBase, E::None);
    }
    if (IsA(c, RC::Animals)) {
        v(RC::Animals, A::Private, "_homePosX", r._homePosX, E::None);
        v(RC::Animals, A::Private, "_homePosY", r._homePosY, E::None);
        v(RC::Animals, A::Private, "_homePosZ", r._homePosZ, E::None);
    }
    if (IsA(c, RC::CollectebleObjects)) {
        v(RC::CollectebleObjects, A::Private, "_type", r._type, E::GoodsTypes);
        v(RC::CollectebleObjects, A::Private, "_count", r._count, E::None);
    }
    if (c == RC::ArenaObject) {
        v(RC::ArenaObject, A::Public, "State", r.State, E::ArenaStates);
        v(RC::ArenaObject, A::Public, "Fighters", r.Fighters, E::None);
    }
    if (c == RC::KillQuestHandlerObject) {
        v(RC::KillQuestHandlerObject, A::Private, "_targetIds", r._targetIds, E::None);
        v(RC::KillQuestHandlerObject, A::Private, "_targetQuest", r._targetQuest, E::None);
    }
    if (c == RC::WeatherObject) v(RC::WeatherObject, A::Private, "_currentTime", r._currentTime, E::None);
}

// The nested classes have no inheritance; v(access, "name", member, enumType).
template <typename Job, typename V>
void VisitJob(Job& j, V&& v) {
    v(Access::Private, "_jobType", j._jobType, EnumType::AIJobTypes);
    v(Access::Private, "_targetID", j._targetID, EnumType::None);
    v(Access::Private, "_useTargetRot", j._useTargetRot, EnumType::None);
    v(Access::Private, "_position", j._position, EnumType::None);
}

template <typename Log, typename V>
void VisitJournalLog(Log& l, V&& v) {
    v(Access::Public, "target", l.target, EnumType::None);
    v(Access::Public, "message", l.message, EnumType::None);
}

template <typename Kb, typename V>
void VisitKnowledgeBase(Kb& k, V&& v) {
    v(Access::Public, "activeQuests", k.activeQuests, EnumType::None);
    v(Access::Public, "completedQuests", k.completedQuests, EnumType::None);
    v(Access::Public, "completedDialogs", k.completedDialogs, EnumType::None);
    v(Access::Public, "journalLogs", k.journalLogs, EnumType::None);
    v(Access::Private, "_activeAiTemplates", k._activeAiTemplates, EnumType::HumAITemplates);
    v(Access::Private, "_ownObjects", k._ownObjects, EnumType::None);
    v(Access::Private, "_currentAIJob", k._currentAIJob, EnumType::None);
    v(Access::Private, "_aiJobsList", k._aiJobsList, EnumType::None);
    v(Access::Private, "_homePositionRandom", k._homePositionRandom, EnumType::None);
    v(Access::Private, "_homePosition", k._homePosition, EnumType::None);
    v(Access::Private, "_lastUsedObjects", k._lastUsedObjects, EnumType::None);
}

template <typename P, typename V>
void VisitPose(P& p, V&& v) {
    v(Access::Public, "_posX", p._posX, EnumType::None);
    v(Access::Public, "_posY", p._posY, EnumType::None);
    v(Access::Public, "_posZ", p._posZ, EnumType::None);
    v(Access::Public, "_rotX", p._rotX, EnumType::None);
    v(Access::Public, "_rotY", p._rotY, EnumType::None);
    v(Access::Public, "_rotZ", p._rotZ, EnumType::None);
}

// Stream names of the nested classes.
inline constexpr std::string_view kPoseClass = "QVTPC.ObjSerializeblePosition";
inline constexpr std::string_view kKnowledgeBaseClass = "QVTPC.HumAIKnowelegeBase";
inline constexpr std::string_view kJournalLogClass = "QVTPC.HumAIKnowelegeBase+JournalLog";
inline constexpr std::string_view kJobClass = "QVTPC.AIJobData";
inline constexpr std::string_view kRecordBaseClass = "QVTPC.BaseTPCGameObject";

}  // namespace QVTPC::save
