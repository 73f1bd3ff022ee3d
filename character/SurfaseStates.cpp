// Names of the surface states, as commands and logs show them.
#include "character/SurfaseStates.hpp"

#include <array>
#include <utility>

namespace QVTPC {

namespace {
// Both lookups scan this one table, so a name written by one is understood by the other. A new
// state needs its own row and a larger array size.
constexpr std::array<std::pair<SurfaseStates, std::string_view>, 7> kNames{{
    {SurfaseStates::inAir, "inAir"},
    {SurfaseStates::onGround, "onGround"},
    {SurfaseStates::underWater, "underWater"},
    {SurfaseStates::onWater, "onWater"},
    {SurfaseStates::onVStair, "onVStair"},
    {SurfaseStates::onConerClimb, "onConerClimb"},
    {SurfaseStates::Interaction, "Interaction"},
}};
}  // namespace

std::string_view EnumName(SurfaseStates state) {
    for (const auto& [s, name] : kNames)
        if (s == state) return name;
    return "";
}

// The comparison is exact and case-sensitive: "onground" gives nullopt, not onGround.
std::optional<SurfaseStates> SurfaseStatesFromName(std::string_view name) {
    for (const auto& [s, n] : kNames)
        if (n == name) return s;
    return std::nullopt;
}

}  // namespace QVTPC
