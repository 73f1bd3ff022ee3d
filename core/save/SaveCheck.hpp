// The invariants every world the game writes keeps, checked on every world
// read from a slot or built from a dump before anything uses it: the player
// (a humanoid with identity 0), unique identities in the registry's range,
// links that name records of the same file, items carried by at most one
// container and then without a stored pose, the records that never store a
// pose, and the single arena and world clock.
#pragma once

#include <optional>
#include <string>

#include "core/save/StoredWorld.hpp"

namespace QVTPC::save {

// The first broken invariant as one line, or nothing for a sound world.
std::optional<std::string> FindInvariantViolation(const StoredWorld& world);
// Throws SaveError with that line.
void CheckInvariants(const StoredWorld& world);

}  // namespace QVTPC::save
