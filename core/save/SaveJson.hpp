// The save inspector's JSON form of a stored world, and the way back:
//   {"root": "list" | "array", "records": [ {"class": ..., member: value, ...}, ... ]}
// Members appear under their field names, base classes first; integers and
// enumerations are JSON integers, floats the shortest decimal that reads back
// to the same float ("NaN", "Infinity", "-Infinity" as strings), lists are
// arrays of their elements, dictionaries arrays of [key, value] pairs in their
// stored order. The text layout (one record per line) is fixed so dumps made
// by different tools compare byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "core/save/StoredWorld.hpp"

namespace QVTPC::save {

std::string DumpJson(const StoredWorld& world);
// Throws SaveError naming the record and member (or the text position).
StoredWorld ParseJson(std::string_view text);

// Shortest round-trip decimal text of a float in the dump's layout.
std::string FormatFloat(float f);

}  // namespace QVTPC::save
