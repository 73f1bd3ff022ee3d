// Enumerations of world-record fields. Their integer values are stored in save slots
// and never change. They live at namespace level so that templates and records can
// share them without including each other; each owning record class re-exports its
// own under the usual nested name (`WeaponObject::WeaponTypes`, `LifeObject::SpecifedParams`).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace QVTPC {

namespace enums {

enum class InterObjectTypes : std::int32_t {
    human = 0,
    animal = 1,
    bed = 2,
    food = 3,
    weapon = 4,
    activator = 5,
    door = 6,
    container = 7,
};

enum class InteractionType : std::int32_t {
    dialogAnswer01 = 0,
    dialogAnswer02 = 1,
    dialogAnswer03 = 2,
    dialogAnswer04 = 3,
    dialogAnswer05 = 4,
    none = 101,
    stopInteraction = 102,
    sleepToNight = 103,
    sleepToDay = 104,
    sleepToRepair = 105,
    tradeContainer = 106,
    tradeConfirm = 107,
    askToLearning = 108,
    askToLearningStrength = 109,
    askToLearningDexterity = 110,
    dialogInteraction = 111,
};

enum class FailureTypes : std::int32_t {
    needKey = 0,
    busy = 1,
    needExpPoint = 2,
    needGold = 3,
    needItem = 4,
    needStrengthPoint = 5,
    needDexterityPoint = 6,
};

enum class SpecifedParams : std::int32_t {
    hunger = 0,
    currentHealth = 1,
    expirence = 2,
    expPoints = 3,
    strength = 4,
    dexterity = 5,
    height = 6,
    energy = 8,
};

enum class DependetParams : std::int32_t {
    defenceCurrent = 0,
    defenceMelee = 1,
    defenceShoot = 2,
    attackCurrent = 3,
    maxHealth = 4,
    level = 5,
    attackTime = 6,
    attackDistCurrent = 7,
    attackMeele = 8,
    attackShoot = 9,
    attackDistMeele = 10,
    attackDistShoot = 11,
    maxEnergy = 12,
    maxMoveSpeed = 13,
    rangeAttackSpeed = 14,
    rangeAttackAccuracy = 15,
};

enum class FightingStates : std::int32_t {
    none = 0,
    melee = 1,
    shoot = 2,
};

enum class EquipTypes : std::int32_t {
    none = -1,
    meleeOneHand = 0,
    meleeTwoHand = 1,
    shield = 2,
    bow = 3,
    armor = 4,
};

// `Types` of `CollectebleObjects`.
enum class CollectebleTypes : std::int32_t {
    golds = 0,
    arrows = 5,
    bolts = 6,
};

enum class WeaponTypes : std::int32_t {
    oneHandMelee = 0,
    twoHandMelee = 1,
    bows = 2,
    crossBow = 3,
    shields = 4,
    armor = 5,
};

}  // namespace enums

enum class ArenaStates : std::int32_t {
    none = 0,
    initialized = 1,
    inProgress = 2,
};

// Names of the members as written in content and shown in logs and dumps; the
// parsers return nothing for an unknown name or value.
std::string_view EnumName(enums::InterObjectTypes v);
std::string_view EnumName(enums::InteractionType v);
std::string_view EnumName(enums::FailureTypes v);
std::string_view EnumName(enums::SpecifedParams v);
std::string_view EnumName(enums::DependetParams v);
std::string_view EnumName(enums::FightingStates v);
std::string_view EnumName(enums::EquipTypes v);
std::string_view EnumName(enums::CollectebleTypes v);
std::string_view EnumName(enums::WeaponTypes v);
std::string_view EnumName(ArenaStates v);

// Parses a member by name or checks that an integer is one of the defined values.
template <typename E>
std::optional<E> ParseEnum(std::string_view name);
template <typename E>
std::optional<E> EnumFromInt(std::int64_t value);

// The equipment slot a weapon of this kind goes into.
enums::EquipTypes EquipSlotFor(enums::WeaponTypes type);

}  // namespace QVTPC
