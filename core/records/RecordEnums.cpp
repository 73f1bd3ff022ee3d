// Names and value checks of the record enumerations.
#include "core/records/RecordEnums.hpp"

#include <array>
#include <utility>

namespace QVTPC {

namespace {

// Translates enumeration members to names and back, and checks raw integers against the defined
// values. One constant table per enumeration pairs its members with their names, and three small
// linear searches serve all the tables. EnumName picks its table by overload, while ParseEnum and
// EnumFromInt reach theirs through TableOf. A new enumeration therefore needs a table, a TableOf
// specialization, an EnumName overload and an instantiation line. EquipSlotFor stands apart and
// maps weapon kinds to equipment slots with a switch.
template <typename E, std::size_t N>
using Table = std::array<std::pair<E, std::string_view>, N>;

using namespace enums;

// The count must match the entries: one too many fails to compile, but one too few leaves a
// trailing pair with value 0 and no name, which a search for an empty name would then find.
constexpr Table<InterObjectTypes, 8> kInterObjectTypes{{{InterObjectTypes::human, "human"},
                                                        {InterObjectTypes::animal, "animal"},
                                                        {InterObjectTypes::bed, "bed"},
                                                        {InterObjectTypes::food, "food"},
                                                        {InterObjectTypes::weapon, "weapon"},
                                                        {InterObjectTypes::activator, "activator"},
                                                        {InterObjectTypes::door, "door"},
                                                        {InterObjectTypes::container, "container"}}};

// The values run from 0 to 4 and then from 101 to 111, so a position in the table is not the
// value: none is the sixth entry but has the value 101. Lookups therefore compare members instead
// of indexing.
constexpr Table<InteractionType, 16> kInteractionType{
    {{InteractionType::dialogAnswer01, "dialogAnswer01"},
     {InteractionType::dialogAnswer02, "dialogAnswer02"},
     {InteractionType::dialogAnswer03, "dialogAnswer03"},
     {InteractionType::dialogAnswer04, "dialogAnswer04"},
     {InteractionType::dialogAnswer05, "dialogAnswer05"},
     {InteractionType::none, "none"},
     {InteractionType::stopInteraction, "stopInteraction"},
     {InteractionType::sleepToNight, "sleepToNight"},
     {InteractionType::sleepToDay, "sleepToDay"},
     {InteractionType::sleepToRepair, "sleepToRepair"},
     {InteractionType::tradeContainer, "tradeContainer"},
     {InteractionType::tradeConfirm, "tradeConfirm"},
     {InteractionType::askToLearning, "askToLearning"},
     {InteractionType::askToLearningStrength, "askToLearningStrength"},
     {InteractionType::askToLearningDexterity, "askToLearningDexterity"},
     {InteractionType::dialogInteraction, "dialogInteraction"}}};

constexpr Table<FailureTypes, 7> kFailureTypes{{{FailureTypes::needKey, "needKey"},
                                                {FailureTypes::busy, "busy"},
                                                {FailureTypes::needExpPoint, "needExpPoint"},
                                                {FailureTypes::needGold, "needGold"},
                                                {FailureTypes::needItem, "needItem"},
                                                {FailureTypes::needStrengthPoint, "needStrengthPoint"},
                                                {FailureTypes::needDexterityPoint, "needDexterityPoint"}}};

// The value 7 is not defined between height (6) and energy (8), so EnumFromInt gives nothing for
// 7.
constexpr Table<SpecifedParams, 8> kSpecifedParams{{{SpecifedParams::hunger, "hunger"},
                                                    {SpecifedParams::currentHealth, "currentHealth"},
                                                    {SpecifedParams::expirence, "expirence"},
                                                    {SpecifedParams::expPoints, "expPoints"},
                                                    {SpecifedParams::strength, "strength"},
                                                    {SpecifedParams::dexterity, "dexterity"},
                                                    {SpecifedParams::height, "height"},
                                                    {SpecifedParams::energy, "energy"}}};

constexpr Table<DependetParams, 16> kDependetParams{
    {{DependetParams::defenceCurrent, "defenceCurrent"},
     {DependetParams::defenceMelee, "defenceMelee"},
     {DependetParams::defenceShoot, "defenceShoot"},
     {DependetParams::attackCurrent, "attackCurrent"},
     {DependetParams::maxHealth, "maxHealth"},
     {DependetParams::level, "level"},
     {DependetParams::attackTime, "attackTime"},
     {DependetParams::attackDistCurrent, "attackDistCurrent"},
     {DependetParams::attackMeele, "attackMeele"},
     {DependetParams::attackShoot, "attackShoot"},
     {DependetParams::attackDistMeele, "attackDistMeele"},
     {DependetParams::attackDistShoot, "attackDistShoot"},
     {DependetParams::maxEnergy, "maxEnergy"},
     {DependetParams::maxMoveSpeed, "maxMoveSpeed"},
     {DependetParams::rangeAttackSpeed, "rangeAttackSpeed"},
     {DependetParams::rangeAttackAccuracy, "rangeAttackAccuracy"}}};

constexpr Table<FightingStates, 3> kFightingStates{
    {{FightingStates::none, "none"}, {FightingStates::melee, "melee"}, {FightingStates::shoot, "shoot"}}};

// The member none has the value -1 and is listed like the others, so -1 is accepted as a defined
// slot value.
constexpr Table<EquipTypes, 6> kEquipTypes{{{EquipTypes::none, "none"},
                                            {EquipTypes::meleeOneHand, "meleeOneHand"},
                                            {EquipTypes::meleeTwoHand, "meleeTwoHand"},
                                            {EquipTypes::shield, "shield"},
                                            {EquipTypes::bow, "bow"},
                                            {EquipTypes::armor, "armor"}}};

// Only 0, 5 and 6 are defined here; a number such as 1 is rejected even though it lies inside the
// range.
constexpr Table<CollectebleTypes, 3> kCollectebleTypes{{{CollectebleTypes::golds, "golds"},
                                                        {CollectebleTypes::arrows, "arrows"},
                                                        {CollectebleTypes::bolts, "bolts"}}};

constexpr Table<WeaponTypes, 6> kWeaponTypes{{{WeaponTypes::oneHandMelee, "oneHandMelee"},
                                              {WeaponTypes::twoHandMelee, "twoHandMelee"},
                                              {WeaponTypes::bows, "bows"},
                                              {WeaponTypes::crossBow, "crossBow"},
                                              {WeaponTypes::shields, "shields"},
                                              {WeaponTypes::armor, "armor"}}};

// This enumeration sits directly in QVTPC, outside the enums namespace, but goes through the same
// lookups as the rest.
constexpr Table<ArenaStates, 3> kArenaStates{{{ArenaStates::none, "none"},
                                              {ArenaStates::initialized, "initialized"},
                                              {ArenaStates::inProgress, "inProgress"}}};

// Returns an empty view for a value that is not in the table, such as an integer cast to the
// enumeration unchecked. A found name points at a string literal, so it stays valid for the whole
// run.
template <typename E, std::size_t N>
std::string_view NameIn(const Table<E, N>& t, E v) {
    for (const auto& [e, n] : t)
        if (e == v) return n;
    return {};
}
// The comparison is exact and case-sensitive: "Bow" does not find bow. With a repeated name the
// first entry would win.
template <typename E, std::size_t N>
std::optional<E> ByName(const Table<E, N>& t, std::string_view name) {
    for (const auto& [e, n] : t)
        if (n == name) return e;
    return std::nullopt;
}
// The member is widened to 64 bits instead of the input being narrowed to 32. Narrowed, 4294967296
// would become 0 and pass as a defined member; compared this way it matches nothing.
template <typename E, std::size_t N>
std::optional<E> ByValue(const Table<E, N>& t, std::int64_t v) {
    for (const auto& [e, n] : t)
        if (static_cast<std::int64_t>(e) == v) return e;
    return std::nullopt;
}

// Lets a template that knows only the enumeration reach its table; the deduced return type hides
// the differing entry counts. There is no general body, so an enumeration without a specialization
// fails to compile. The specializations must stand before ParseEnum and EnumFromInt are
// instantiated.
template <typename E>
const auto& TableOf();
template <>
const auto& TableOf<InterObjectTypes>() {
    return kInterObjectTypes;
}
template <>
const auto& TableOf<InteractionType>() {
    return kInteractionType;
}
template <>
const auto& TableOf<FailureTypes>() {
    return kFailureTypes;
}
template <>
const auto& TableOf<SpecifedParams>() {
    return kSpecifedParams;
}
template <>
const auto& TableOf<DependetParams>() {
    return kDependetParams;
}
template <>
const auto& TableOf<FightingStates>() {
    return kFightingStates;
}
template <>
const auto& TableOf<EquipTypes>() {
    return kEquipTypes;
}
template <>
const auto& TableOf<CollectebleTypes>() {
    return kCollectebleTypes;
}
template <>
const auto& TableOf<WeaponTypes>() {
    return kWeaponTypes;
}
template <>
const auto& TableOf<ArenaStates>() {
    return kArenaStates;
}

}  // namespace

// These overloads name their table directly, so a call is resolved from the argument type and
// needs no template argument.
std::string_view EnumName(InterObjectTypes v) {
    return NameIn(kInterObjectTypes, v);
}
std::string_view EnumName(InteractionType v) {
    return NameIn(kInteractionType, v);
}
std::string_view EnumName(FailureTypes v) {
    return NameIn(kFailureTypes, v);
}
std::string_view EnumName(SpecifedParams v) {
    return NameIn(kSpecifedParams, v);
}
std::string_view EnumName(DependetParams v) {
    return NameIn(kDependetParams, v);
}
std::string_view EnumName(FightingStates v) {
    return NameIn(kFightingStates, v);
}
std::string_view EnumName(EquipTypes v) {
    return NameIn(kEquipTypes, v);
}
std::string_view EnumName(CollectebleTypes v) {
    return NameIn(kCollectebleTypes, v);
}
std::string_view EnumName(WeaponTypes v) {
    return NameIn(kWeaponTypes, v);
}
std::string_view EnumName(ArenaStates v) {
    return NameIn(kArenaStates, v);
}

// The caller has to name the enumeration, since it cannot be deduced from the text: none exists in
// several tables with different values, -1 for EquipTypes but 101 for InteractionType.
template <typename E>
std::optional<E> ParseEnum(std::string_view name) {
    return ByName(TableOf<E>(), name);
}
template <typename E>
std::optional<E> EnumFromInt(std::int64_t value) {
    return ByValue(TableOf<E>(), value);
}

// The header only declares the two templates, so their bodies must be instantiated here for other
// source files to link against. An enumeration left out of the list below compiles in its callers
// but fails at link time.
#define SKV_ENUM_INSTANTIATE(E)                               \
    template std::optional<E> ParseEnum<E>(std::string_view); \
    template std::optional<E> EnumFromInt<E>(std::int64_t);
SKV_ENUM_INSTANTIATE(InterObjectTypes)
SKV_ENUM_INSTANTIATE(InteractionType)
SKV_ENUM_INSTANTIATE(FailureTypes)
SKV_ENUM_INSTANTIATE(SpecifedParams)
SKV_ENUM_INSTANTIATE(DependetParams)
SKV_ENUM_INSTANTIATE(FightingStates)
SKV_ENUM_INSTANTIATE(EquipTypes)
SKV_ENUM_INSTANTIATE(CollectebleTypes)
SKV_ENUM_INSTANTIATE(WeaponTypes)
SKV_ENUM_INSTANTIATE(ArenaStates)
#undef SKV_ENUM_INSTANTIATE

EquipTypes EquipSlotFor(WeaponTypes type) {
    // The numbers of the two enumerations do not line up, so a cast cannot replace the switch:
    // shields is 4 as a weapon kind but 2 as a slot, and armor goes from 5 to 4.
    switch (type) {
        case WeaponTypes::oneHandMelee:
            return EquipTypes::meleeOneHand;
        case WeaponTypes::twoHandMelee:
            return EquipTypes::meleeTwoHand;
        case WeaponTypes::bows:
            return EquipTypes::bow;
        case WeaponTypes::crossBow:
            // Crossbows share the slot of bows, so the slot alone does not tell the two kinds
            // apart.
            return EquipTypes::bow;
        case WeaponTypes::shields:
            return EquipTypes::shield;
        case WeaponTypes::armor:
            return EquipTypes::armor;
    }
    // Reached only by a value outside the defined kinds. With no default label above, compilers
    // can warn when a new kind lacks a case.
    return EquipTypes::none;
}

}  // namespace QVTPC
