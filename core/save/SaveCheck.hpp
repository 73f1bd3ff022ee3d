// The invariants every world the game writes keeps, checked on every world
// read from a slot or built from a dump before anything uses it: the player
// (a humanoid with identity 0), unique identities in the registry's range,
// links that name records of the same file, items carried by at most one
// container and then without a stored pose, the records that never store a
// pose, and the single arena and world clock.
//
// Two kinds of fault are mended rather than refused, because the game itself
// can leave them behind and a player must not lose a save to them: a link to
// a record that no longer exists (a cleared corpse still named by a kill
// quest, a removed key still named by its chest) and a float that is not
// finite. MendWorld repairs both; whatever the invariants still find after
// that makes the world one the game cannot load.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/save/StoredWorld.hpp"

namespace QVTPC::save {

// Every broken invariant, one line each, in record order; empty for a sound world.
std::vector<std::string> FindInvariantViolations(const StoredWorld& world);
// The first of them, or nothing for a sound world.
std::optional<std::string> FindInvariantViolation(const StoredWorld& world);
// Throws SaveError with the first of them.
void CheckInvariants(const StoredWorld& world);

struct WorldMend {
    enum class Kind { danglingReference, nonFiniteFloat };
    Kind kind;
    std::string text;  // "record 5 (LockedContainerObj): _keyId names identity 9, ...; ..."
};

// Mends the world in place, one line per repair:
// - a link to an identity that is not in the world is dropped: from an
//   inventory, an equipment slot, the owned objects, the kill-quest targets
//   (a target that no longer exists counts as dead, so dropping it keeps the
//   quest's meaning) and the arena's fighters; a chest whose key no longer
//   exists loses its lock (the game does the same when a key is used up); a
//   humanoid using an object that no longer exists uses nothing;
// - a non-finite float gets a sane value: a position the record's home, else
//   the player's spawn (the player's home), else the player's position, else
//   the origin; an angle 0; a home the record's position; a life parameter
//   its default (the entry goes, the record adds its default on first use);
//   the roaming radius of a knowledge base its start value 5.
std::vector<WorldMend> MendWorld(StoredWorld& world);

}  // namespace QVTPC::save
