// The save file's bytes: a stored world written as the standard .NET binary
// formatter writes the game's list of world records, and read back from any
// stream the formatter could have written for it (list or array root).
// Reading accepts only the classes of the save schema; a byte-level fault is
// reported with its offset. Reading does not check the world's invariants:
// that is CheckInvariants (SaveCheck.hpp), which the loaders run next.
#pragma once

#include <cstdint>
#include <optional>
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
// Throws SaveError. Takes the direct road below when it can, the generic one
// otherwise; both give the same world for every file the direct one reads.
StoredWorld ReadSave(std::span<const std::uint8_t> bytes);
// Straight from the bytes to the stored world, for a file of the shape the
// writer gives (and the formatter: every object referenced before it comes,
// in that order; each class record one of the schema's own layouts). Answers
// nothing for any other shape and for any fault, reading it no further: the
// generic road reads every shape the formatter may write and names faults.
std::optional<StoredWorld> ReadSaveDirect(std::span<const std::uint8_t> bytes);
// The generic road alone: the stream parsed into an object graph, then the
// graph turned into records by member names. Throws SaveError.
StoredWorld ReadSaveThroughGraph(std::span<const std::uint8_t> bytes);

}  // namespace QVTPC::save
