// Where a character's body is: the surface state decides which movement handler moves
// it, whether gravity pulls it and whether its capsule collides. The values are shared
// with the animator ("SurfaceType") and never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace QVTPC {

enum class SurfaseStates : std::int32_t {
    inAir = 0,         // falling or jumping
    onGround = 1,      // standing or walking
    underWater = 2,    // diving
    onWater = 3,       // swimming at the surface
    onVStair = 4,      // vertical stair; no detector enters it
    onConerClimb = 5,  // hanging on a ledge or climbing over it
    Interaction = 6,   // lying in a bed
};

// "onGround", ...; "" for a value outside the list.
std::string_view EnumName(SurfaseStates state);
std::optional<SurfaseStates> SurfaseStatesFromName(std::string_view name);

}  // namespace QVTPC
