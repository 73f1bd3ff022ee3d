// Names and class tree of the save file's record classes.
#include "core/save/StoredWorld.hpp"

#include <array>

namespace QVTPC::save {

namespace {

// Answers name and ancestry questions about record classes from one constant table, where a
// class's enum value is its row number. Ancestry is found by following base from row to row until
// -1, and the lineage masks are built from the same walk.
struct ClassInfo {
    std::string_view stream;
    std::string_view shortName;
    int base;  // index into the table, -1 for the root
};

// Rows must stay in RecordClass order, and inserting one means renumbering each base that points
// past it. HumanoidObject, row 5, climbs 4, 2, 1, 0. A forgotten last row would still compile,
// with empty names and base 0.
constexpr std::array<ClassInfo, kRecordClassCount> kClasses{{
    {"QVTPC.BaseTPCGameObject", "BaseTPCGameObject", -1},
    {"QVTPC.InteractiveObject", "InteractiveObject", 0},
    {"QVTPC.ContainerObject", "ContainerObject", 1},
    {"LockedContainerObj", "LockedContainerObj", 2},
    {"QVTPC.LifeObject", "LifeObject", 2},
    {"QVTPC.HumanoidObject", "HumanoidObject", 4},
    {"QVTPC.Animals", "Animals", 4},
    {"QVTPC.AllEatAnimalObj", "AllEatAnimalObj", 6},
    {"QVTPC.ArmoredMonsterObject", "ArmoredMonsterObject", 6},
    {"QVTPC.TakebleObject", "TakebleObject", 1},
    {"QVTPC.EquipebleObject", "EquipebleObject", 9},
    {"QVTPC.WeaponObject", "WeaponObject", 10},
    {"QVTPC.FoodObject", "FoodObject", 9},
    {"QVTPC.CollectebleObjects", "CollectebleObjects", 9},
    {"QVTPC.NoTradebleObject", "NoTradebleObject", 9},
    {"QVTPC.BedRepairIntrObj", "BedRepairIntrObj", 1},
    {"HouseObject", "HouseObject", 0},
    {"QVTPC.ArenaObject", "ArenaObject", 0},
    {"QVTPC.KillQuestHandlerObject", "KillQuestHandlerObject", 0},
    {"QVTPC.WeatherObject", "WeatherObject", 0},
}};

// A value outside the table throws std::out_of_range here.
const ClassInfo& Info(RecordClass c) {
    return kClasses.at(static_cast<std::size_t>(c));
}

}  // namespace

std::string_view StreamName(RecordClass c) {
    return Info(c).stream;
}
std::string_view ShortName(RecordClass c) {
    return Info(c).shortName;
}

// The match is exact, so a namespace prefix counts: "HouseObject" is found, "QVTPC.HouseObject" is
// not.
std::optional<RecordClass> RecordClassFromStreamName(std::string_view name) {
    for (std::size_t i = 0; i < kClasses.size(); ++i)
        if (kClasses[i].stream == name) return static_cast<RecordClass>(i);
    return std::nullopt;
}

std::optional<RecordClass> BaseOf(RecordClass c) {
    int b = Info(c).base;
    if (b < 0) return std::nullopt;
    return static_cast<RecordClass>(b);
}

// The walk starts at c itself, so a class is its own ancestor. Indexing is unchecked, so c must be
// a declared value.
bool IsA(RecordClass c, RecordClass ancestor) {
    for (int i = static_cast<int>(c); i >= 0; i = kClasses[static_cast<std::size_t>(i)].base)
        if (i == static_cast<int>(ancestor)) return true;
    return false;
}

std::uint32_t Lineage(RecordClass c) {
    // Built once, on the first call; static initialisation makes that safe across threads. Twenty
    // classes fit the 32 bits.
    static const std::array<std::uint32_t, kRecordClassCount> masks = [] {
        std::array<std::uint32_t, kRecordClassCount> m{};
        // WeaponObject sets bits 11, 10, 9, 1 and 0, giving 0xE03.
        for (std::size_t c = 0; c < m.size(); ++c)
            for (int i = static_cast<int>(c); i >= 0; i = kClasses[static_cast<std::size_t>(i)].base)
                m[c] |= 1u << static_cast<unsigned>(i);
        return m;
    }();
    return masks.at(static_cast<std::size_t>(c));
}

std::string_view StreamName(EnumType e) {
    // With no default case, compilers can warn when a new enumerator lacks a name. The plus sign
    // separates a nested type from its enclosing class.
    switch (e) {
        case EnumType::None:
            return {};
        case EnumType::InteractionType:
            return "QVTPC.InteractiveObject+InteractionType";
        case EnumType::SpecifedParams:
            return "QVTPC.LifeObject+SpecifedParams";
        case EnumType::FightingStates:
            return "QVTPC.LifeObject+FightingStates";
        case EnumType::EquipTypes:
            return "QVTPC.HumanoidObject+EquipTypes";
        case EnumType::GoodsTypes:
            return "QVTPC.CollectebleObjects+Types";
        case EnumType::ArenaStates:
            return "QVTPC.ArenaStates";
        case EnumType::AIJobTypes:
            return "QVTPC.AIJobTypes";
        case EnumType::HumAITemplates:
            return "QVTPC.HumAIKnowelegeBase+HumAITemplates";
    }
    // Reached only by values outside the enumeration, which get the same empty name as None.
    return {};
}

}  // namespace QVTPC::save
