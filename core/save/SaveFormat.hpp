// The save file's bytes: a stored world written as the standard .NET binary
// formatter writes the game's list of world records, and read back from any
// stream the formatter could have written for it (list or array root).
// Reading accepts only the classes of the save schema; a byte-level fault is
// reported with its offset. Reading does not check the world's invariants:
// that is CheckInvariants (SaveCheck.hpp), which the loaders run next.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/save/StoredWorld.hpp"

namespace QVTPC::save {

inline constexpr std::string_view kGameAssembly =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

std::vector<std::uint8_t> WriteSave(const StoredWorld& world);
// The same bytes by the generic road: the world built as an object graph and
// written by the graph writer. Much slower; it is the independent check that
// the direct writer above keeps the formatter's rules.
std::vector<std::uint8_t> WriteSaveThroughGraph(const StoredWorld& world);
// Throws SaveError.
StoredWorld ReadSave(std::span<const std::uint8_t> bytes);

}  // namespace QVTPC::save
